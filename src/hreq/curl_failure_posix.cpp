#include <openssl/x509_vfy.h>

#include <cstring>
#include <string>

#include "hreq/curl_failure.h"

namespace tarnholt::hreq {

namespace {

std::string LowerFirst(std::string text) {
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z')
        text[0] = static_cast<char>(text[0] - 'A' + 'a');
    return text;
}

// The host (and port) of the last address curl went to, after redirects.
std::string HostOfEffectiveUrl(CURL* easy, bool with_port) {
    char* url = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
    std::string result;
    CURLU* parsed = curl_url();
    if (parsed && url && curl_url_set(parsed, CURLUPART_URL, url, 0) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) result = host;
        if (with_port &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            result += std::string(":") + port;
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return result;
}

}  // namespace

// Go's net/http texts for the failures a launcher meets; curl's own text
// for the rest.
Error DescribeCurlFailure(CURL* easy, CURLcode result, const char* error_text) {
    std::string curl_text = error_text && error_text[0] ? error_text : curl_easy_strerror(result);
    auto dialed_address = [&] {
        char* ip = nullptr;
        long port = 0;
        if (curl_easy_getinfo(easy, CURLINFO_PRIMARY_IP, &ip) == CURLE_OK && ip && *ip &&
            curl_easy_getinfo(easy, CURLINFO_PRIMARY_PORT, &port) == CURLE_OK && port > 0) {
            std::string host = std::strchr(ip, ':') ? "[" + std::string(ip) + "]" : std::string(ip);
            return host + ":" + std::to_string(port);
        }
        return HostOfEffectiveUrl(easy, true);
    };
    switch (result) {
        case CURLE_COULDNT_CONNECT: {
            long os_error = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &os_error);
            if (os_error == 0) return Error("dial tcp " + dialed_address() + ": " + curl_text);
            char text[256] = {};
            const char* message = strerror_r(static_cast<int>(os_error), text, sizeof text);
            return Error("dial tcp " + dialed_address() + ": connect: " + LowerFirst(message));
        }
        case CURLE_OPERATION_TIMEDOUT:  // only the connect time-out is set
            return Error("dial tcp " + dialed_address() + ": i/o timeout");
        case CURLE_COULDNT_RESOLVE_HOST:
            return Error("dial tcp: lookup " + HostOfEffectiveUrl(easy, false) + ": no such host");
        case CURLE_PEER_FAILED_VERIFICATION: {
            long verify = X509_V_OK;
            curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
            std::string cause;
            switch (verify) {
                case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
                case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
                case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
                case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
                case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
                    cause = "x509: certificate signed by unknown authority";
                    break;
                case X509_V_ERR_CERT_HAS_EXPIRED:
                case X509_V_ERR_CERT_NOT_YET_VALID:
                    cause = "x509: certificate has expired or is not yet valid";
                    break;
                case X509_V_OK:  // the chain is trusted, so the name did not match
                    cause = "x509: certificate is not valid for " + HostOfEffectiveUrl(easy, false);
                    break;
                default: cause = "x509: " + curl_text;
            }
            return Error("tls: failed to verify certificate: " + cause);
        }
        case CURLE_TOO_MANY_REDIRECTS: return Error("stopped after 10 redirects");
        case CURLE_GOT_NOTHING: return Error("EOF");
        case CURLE_PARTIAL_FILE: return Error("unexpected EOF");
        default: return Error(curl_text);
    }
}

}  // namespace tarnholt::hreq
