// Text handling the fake runtime needs to play a page: the assets an HTML
// document and its style sheets reference, addresses resolved against the
// page, the wildcard filters WebResourceRequested uses, and just enough JSON to
// check what the client posts and to find a message's id. Kept free of Windows
// so the self-test exercises it directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fake_webview2 {

// The values of every src= and href= attribute, in document order.
std::vector<std::string> HtmlReferences(std::string_view html);

// The targets of every url(...) in a style sheet, in order.
std::vector<std::string> CssReferences(std::string_view css);

// `ref` resolved against the absolute address `base`, without its fragment;
// nothing when it leaves base's origin (scheme and host) or is not a fetchable
// address (data:, javascript:, mailto:, a bare fragment).
std::optional<std::string> ResolveInOrigin(std::string_view base, std::string_view ref);

// The scheme://host[:port] part of an absolute address.
std::string_view OriginOf(std::string_view uri);

// The path and query of an absolute address ("/" when it has none).
std::string_view PathOf(std::string_view uri);

// WebResourceRequested's filter language: '*' is any run, '?' one character,
// a backslash escapes either; the whole address must match.
bool WildcardMatch(std::string_view pattern, std::string_view text);

// The COREWEBVIEW2_WEB_RESOURCE_CONTEXT a browser gives a request for this
// address, going by its extension.
int ResourceContextFor(std::string_view uri);
std::string_view ResourceContextName(int context);

// JSON text for a UTF-8 string, quotes included.
std::string JsonQuote(std::string_view text);

// Whether `text` is one complete JSON value.
bool JsonValid(std::string_view text);

// The raw text of member `key` of the top-level object in `json`.
std::optional<std::string> TopLevelMember(std::string_view json, std::string_view key);

// A top-level "id" that is a whole number, as calls and replies carry.
std::optional<long long> MessageId(std::string_view json);

}  // namespace fake_webview2
