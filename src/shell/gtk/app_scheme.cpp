/*
 * Answers the web view's requests for the app scheme from the embedded assets. Registration ties
 * the callback to a context and marks the scheme as secure and open to CORS requests. Each request
 * then ends in a not-found error or in a 200 response that streams the asset's bytes.
 */
#include "shell/gtk/app_scheme.h"

#include <string>

#include "shell/assets.h"

namespace tarnholt::shell::gtk {
namespace {

void ServeAsset(WebKitURISchemeRequest* request, gpointer) {
    const char* path = webkit_uri_scheme_request_get_path(request);
    const Asset* asset = FindAsset(path ? path : "/");
    if (!asset) {
        GError* error =
            g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path ? path : "");
        webkit_uri_scheme_request_finish_error(request, error);
        // Finishing the request does not take the error over, so it is freed here.
        g_error_free(error);
        return;
    }
    // The bytes live in the executable for its whole life: no copy.
    GBytes* bytes = g_bytes_new_static(asset->bytes.data(), asset->bytes.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(asset->bytes.size()));
    // The asset's type is a string_view, while the C calls below need a terminated string.
    const std::string mime(asset->mime);
    // The type reaches the page only through the headers as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", mime.c_str());
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    webkit_uri_scheme_response_set_http_headers(response, headers);
    // Parameters are cut off: "text/html; charset=utf-8" becomes "text/html". Without a semicolon,
    // find returns npos and the whole type is kept.
    const std::string bare_type = mime.substr(0, mime.find(';'));
    webkit_uri_scheme_response_set_content_type(response, bare_type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, "OK");
    webkit_uri_scheme_request_finish_with_response(request, response);
    // The headers are missing from these releases because the response took ownership of them.
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

}  // namespace

void RegisterAppScheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, kAppScheme, ServeAsset, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace tarnholt::shell::gtk
