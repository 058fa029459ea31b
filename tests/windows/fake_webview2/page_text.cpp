/*
 * Scans HTML, CSS, addresses and JSON as plain text, without building a document tree. Targets
 * found by HtmlReferences and CssReferences are meant for ResolveInOrigin, which turns each into a
 * normalised address on the page's origin or drops it. JsonParser only checks syntax and tracks a
 * position; TopLevelMember uses those positions to cut raw text out of the input, and MessageId
 * reads its number from that. No state is kept between calls. OriginOf and PathOf can return views
 * into their argument, so that text must outlive the result.
 */
#include "page_text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

namespace fake_webview2 {
namespace {

char Lower(char c) {
    // The cast matters for bytes above 127, which may be negative as char and are then outside
    // what tolower accepts.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Only the text is lower-cased, so the prefix must be given in lower case. The min keeps the
// subtraction from wrapping when `at` lies past the end.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[at + i]) != prefix[i]) return false;
    return true;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
    return s;
}

// Decodes this one entity in a single pass, so "&amp;amp;" becomes "&amp;" and is not decoded
// again. Adding 4, plus the loop's own step, skips its five characters.
std::string DecodeAmpersands(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s.compare(i, 5, "&amp;") == 0) {
            out += '&';
            i += 4;
        } else {
            out += s[i];
        }
    }
    return out;
}

// The scheme of an absolute reference, lower-cased; empty for a relative one.
std::string SchemeOf(std::string_view ref) {
    size_t colon = ref.find(':');
    if (colon == 0 || colon == std::string_view::npos) return "";
    std::string scheme;
    for (char c : ref.substr(0, colon)) {
        // A character no scheme can hold shows that the colon belongs to a path or query: "a/b:c"
        // is relative.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
            return "";
        scheme += Lower(c);
    }
    return scheme;
}

// Removes "." and ".." segments from an absolute path (query kept aside).
std::string NormalisePath(std::string_view path_and_query) {
    // The query is split off first, so dots and slashes inside it are left alone and it is
    // appended unchanged.
    size_t q = path_and_query.find('?');
    std::string_view path = path_and_query.substr(0, q);
    std::vector<std::string_view> kept;
    size_t start = 1;
    // Starts past the leading slash, which the path must have. The <= admits one last empty
    // segment after a trailing slash, so "/a/" keeps its slash.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view seg = path.substr(start, end - start);
        bool last = end == path.size();
        if (seg == "..") {
            // At the root there is nothing to remove, so extra ".." segments vanish. A final ".."
            // names a directory and keeps a closing slash: "/a/b/.." becomes "/a/".
            if (!kept.empty()) kept.pop_back();
            if (last) kept.push_back("");
        } else if (seg == ".") {
            if (last) kept.push_back("");
        } else {
            kept.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (auto seg : kept) out.append("/").append(seg);
    if (out.empty()) out = "/";
    if (q != std::string_view::npos) out.append(path_and_query.substr(q));
    return out;
}

// A recursive-descent checker: each method moves p_ over what it accepts and returns whether the
// text fitted. A failed method does not put p_ back, so callers give up at the first false.
class JsonParser {
public:
    explicit JsonParser(std::string_view t) : t_(t) {}

    bool Value(int depth = 0) {
        Ws();
        // Bounds the recursion so that deep nesting is refused before it exhausts the stack.
        // Depths 0 to 512 pass: 513 nested arrays are accepted, a 514th is not.
        if (depth > 512 || p_ >= t_.size()) return false;
        switch (t_[p_]) {
            case '{': return Object(depth);
            case '[': return Array(depth);
            case '"': return String();
            case 't': return Word("true");
            case 'f': return Word("false");
            case 'n': return Word("null");
            default: return Number();
        }
    }
    bool AtEnd() {
        Ws();
        return p_ == t_.size();
    }
    // Skips white space even when the character does not match, but consumes the character only on
    // a match, so a caller can try '}' and then go on.
    bool Eat(char c) {
        Ws();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Does not skip leading white space itself. On success p_ is just past the closing quote,
    // which TopLevelMember relies on to cut out the name.
    bool String() {
        if (p_ >= t_.size() || t_[p_] != '"') return false;
        for (++p_; p_ < t_.size(); ++p_) {
            unsigned char c = static_cast<unsigned char>(t_[p_]);
            if (c == '"') {
                ++p_;
                return true;
            }
            if (c < 0x20) return false;
            if (c == '\\') {
                // Each escape leaves p_ on its last character, and the loop's own step then moves
                // past it. An escaped quote therefore never ends the string.
                if (++p_ >= t_.size()) return false;
                char e = t_[p_];
                if (e == 'u') {
                    for (int i = 0; i < 4; ++i)
                        if (++p_ >= t_.size() || !std::isxdigit(static_cast<unsigned char>(t_[p_])))
                            return false;
                } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                    return false;
                }
            }
        }
        return false;
    }
    void Ws() {
        while (p_ < t_.size() &&
               (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }
    size_t Pos() const { return p_; }

private:
    bool Object(int depth) {
        ++p_;
        if (Eat('}')) return true;
        do {
            Ws();
            // A comma leads back here and demands another member, so a trailing comma as in
            // {"a":1,} is refused.
            if (!String() || !Eat(':') || !Value(depth + 1)) return false;
        } while (Eat(','));
        return Eat('}');
    }
    bool Array(int depth) {
        ++p_;
        if (Eat(']')) return true;
        do {
            if (!Value(depth + 1)) return false;
        } while (Eat(','));
        return Eat(']');
    }
    bool Word(std::string_view w) {
        if (t_.substr(p_, w.size()) != w) return false;
        p_ += w.size();
        return true;
    }
    bool Digits() {
        size_t s = p_;
        while (p_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p_]))) ++p_;
        return p_ > s;
    }
    bool Number() {
        if (p_ < t_.size() && t_[p_] == '-') ++p_;
        // A leading zero stands alone: for 012 this accepts the 0, and the caller then fails on
        // the leftover 12.
        if (p_ < t_.size() && t_[p_] == '0') {
            ++p_;
        } else if (!Digits()) {
            return false;
        }
        // The comma expression steps over the dot, then requires a digit, so "1." is refused.
        if (p_ < t_.size() && t_[p_] == '.' && (++p_, !Digits())) return false;
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            if (!Digits()) return false;
        }
        return true;
    }

    std::string_view t_;
    size_t p_ = 0;
};

}  // namespace

std::vector<std::string> HtmlReferences(std::string_view html) {
    std::vector<std::string> out;
    for (size_t i = 1; i < html.size(); ++i) {
        // The attribute must follow white space, so data-src= does not count as src=. Tags are not
        // looked at.
        if (!IsSpace(html[i - 1])) continue;
        size_t name_length = StartsWithNoCase(html, i, "src=")    ? 4
                             : StartsWithNoCase(html, i, "href=") ? 5
                                                                  : 0;
        if (name_length == 0) continue;
        size_t v = i + name_length;
        if (v >= html.size()) break;
        size_t end;
        if (html[v] == '"' || html[v] == '\'') {
            end = html.find(html[v], v + 1);
            // An unclosed quote ends the scan; what was found before it is still returned.
            if (end == std::string_view::npos) break;
            ++v;
        } else {
            end = v;
            while (end < html.size() && !IsSpace(html[end]) && html[end] != '>') ++end;
        }
        out.push_back(DecodeAmpersands(Trim(html.substr(v, end - v))));
        i = end;
    }
    return out;
}

std::vector<std::string> CssReferences(std::string_view css) {
    std::vector<std::string> out;
    for (size_t i = 0; i < css.size(); ++i) {
        if (!StartsWithNoCase(css, i, "url(")) continue;
        size_t v = i + 4;
        while (v < css.size() && IsSpace(css[v])) ++v;
        if (v >= css.size()) break;
        size_t end;
        if (css[v] == '"' || css[v] == '\'') {
            // A quoted target ends at its matching quote, so it may contain a closing bracket; an
            // unquoted one ends at the first bracket.
            end = css.find(css[v], v + 1);
            if (end == std::string_view::npos) break;
            ++v;
        } else {
            end = css.find(')', v);
            if (end == std::string_view::npos) break;
        }
        out.emplace_back(Trim(css.substr(v, end - v)));
        i = end;
    }
    return out;
}

std::string_view OriginOf(std::string_view uri) {
    size_t sep = uri.find("://");
    if (sep == std::string_view::npos) return {};
    size_t end = uri.find_first_of("/?#", sep + 3);
    return uri.substr(0, end == std::string_view::npos ? uri.size() : end);
}

std::string_view PathOf(std::string_view uri) {
    std::string_view origin = OriginOf(uri);
    std::string_view rest = uri.substr(origin.size());
    rest = rest.substr(0, rest.find('#'));
    return rest.empty() || rest.front() != '/' ? std::string_view("/") : rest;
}

std::optional<std::string> ResolveInOrigin(std::string_view base, std::string_view ref) {
    ref = Trim(ref);
    // Dropping the fragment first leaves a bare "#top" empty, and the next test refuses it.
    ref = ref.substr(0, ref.find('#'));
    std::string_view origin = OriginOf(base);
    if (ref.empty() || origin.empty()) return std::nullopt;
    std::string scheme = SchemeOf(ref);
    std::string absolute;
    if (!scheme.empty()) {
        if (scheme != "http" && scheme != "https") return std::nullopt;
        absolute = ref;
    } else if (ref.starts_with("//")) {
        absolute = std::string(origin.substr(0, origin.find("//"))).append(ref);
    } else if (ref.front() == '/') {
        absolute = std::string(origin).append(ref);
    } else {
        // Relative to the base's directory: from "/a/b.html?x", dir becomes "/a/", so "../c.css"
        // gives "/a/../c.css", which is normalised to "/c.css".
        std::string_view dir = PathOf(base);
        dir = dir.substr(0, dir.find('?'));
        dir = dir.substr(0, dir.rfind('/') + 1);
        absolute = std::string(origin).append(dir).append(ref);
    }
    std::string_view new_origin = OriginOf(absolute);
    // The sizes must agree first because std::equal reads as many characters from new_origin as
    // origin has. Ports are compared as text, so an explicit :443 differs from none.
    if (new_origin.size() != origin.size() ||
        !std::equal(origin.begin(), origin.end(), new_origin.begin(),
                    [](char a, char b) { return Lower(a) == Lower(b); }))
        return std::nullopt;
    // Keeps the base's spelling of the origin, so references that differ only in host case give
    // one address.
    return std::string(origin).append(NormalisePath(PathOf(absolute)));
}

// Works greedily and backs up only to the latest '*', which is enough because an earlier one never
// needs to take more. With "*ab" on "aab", the star first takes nothing, fails at the second
// character, then takes one and matches.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    struct Token {
        char kind;  // 'c' one literal character, '*' any run, '?' any one
        char c;
    };
    // Splitting the pattern first keeps an escaped star apart from a wildcard. A backslash before
    // any other character is a literal backslash.
    std::vector<Token> tokens;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\\' && i + 1 < pattern.size() &&
            (pattern[i + 1] == '*' || pattern[i + 1] == '?'))
            tokens.push_back({'c', pattern[++i]});
        else if (pattern[i] == '*' || pattern[i] == '?')
            tokens.push_back({pattern[i], 0});
        else
            tokens.push_back({'c', pattern[i]});
    }
    size_t t = 0, p = 0, star_p = std::string_view::npos, star_t = 0;
    while (t < text.size()) {
        if (p < tokens.size() &&
            (tokens[p].kind == '?' || (tokens[p].kind == 'c' && tokens[p].c == text[t]))) {
            ++p;
            ++t;
        } else if (p < tokens.size() && tokens[p].kind == '*') {
            star_p = p++;
            star_t = t;
        } else if (star_p != std::string_view::npos) {
            p = star_p + 1;
            t = ++star_t;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == '*') ++p;
    return p == tokens.size();
}

int ResourceContextFor(std::string_view uri) {
    std::string_view path = PathOf(uri);
    path = path.substr(0, path.find('?'));
    size_t dot = path.rfind('.');
    // No dot, or a slash after the last one, means no extension: "/v1.2/app" counts as a document.
    if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos) return 1;
    std::string ext(path.substr(dot + 1));
    std::transform(ext.begin(), ext.end(), ext.begin(), Lower);
    struct Kind {
        std::string_view ext;
        int context;
    };
    static constexpr std::array<Kind, 21> kKinds = {{
        {"html", 1}, {"htm", 1},  {"css", 2},          {"png", 3},   {"jpg", 3},  {"jpeg", 3},
        {"gif", 3},  {"svg", 3},  {"ico", 3},          {"webp", 3},  {"avif", 3}, {"mp3", 4},
        {"mp4", 4},  {"webm", 4}, {"woff", 5},         {"woff2", 5}, {"ttf", 5},  {"otf", 5},
        {"js", 6},   {"mjs", 6},  {"webmanifest", 12},
    }};
    for (const auto& k : kKinds)
        if (k.ext == ext) return k.context;
    // An extension missing from the table is "other", while "/a.js?v=1.2" is still a script
    // because the query was cut off.
    return 16;
}

std::string_view ResourceContextName(int context) {
    // Indexed by the context number, so the order must follow the
    // COREWEBVIEW2_WEB_RESOURCE_CONTEXT values.
    static constexpr std::array<std::string_view, 17> kNames = {
        "all",          "document",
        "stylesheet",   "image",
        "media",        "font",
        "script",       "xhr",
        "fetch",        "text_track",
        "event_source", "websocket",
        "manifest",     "signed_exchange",
        "ping",         "csp_violation_report",
        "other"};
    return context >= 0 && context < static_cast<int>(kNames.size()) ? kNames[context] : "unknown";
}

std::string JsonQuote(std::string_view text) {
    std::string out = "\"";
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    out += buf;
                } else {
                    out += ch;
                }
        }
    }
    return out + "\"";
}

bool JsonValid(std::string_view text) {
    JsonParser p(text);
    return p.Value() && p.AtEnd();
}

std::optional<std::string> TopLevelMember(std::string_view json, std::string_view key) {
    JsonParser p(json);
    if (!p.Eat('{') || p.Eat('}')) return std::nullopt;
    do {
        p.Ws();
        size_t key_start = p.Pos();
        if (!p.String()) return std::nullopt;
        // Strips both quotes: a name starting at 5 with Pos() at 9 leaves the 2 characters of id.
        // Escapes in names are not decoded before the comparison.
        std::string_view name = json.substr(key_start + 1, p.Pos() - key_start - 2);
        if (!p.Eat(':')) return std::nullopt;
        p.Ws();
        size_t value_start = p.Pos();
        if (!p.Value()) return std::nullopt;
        // The first match wins and returns at once, so text after it is not checked. Value has
        // passed over nested objects whole, so their members never match.
        if (name == key) return std::string(json.substr(value_start, p.Pos() - value_start));
    } while (p.Eat(','));
    return std::nullopt;
}

std::optional<long long> MessageId(std::string_view json) {
    auto raw = TopLevelMember(json, "id");
    // At most 18 characters cannot overflow a long long, so the loop needs no check. Quoted,
    // fractional and exponent forms fail the digit test.
    if (!raw || raw->empty() || raw->size() > 18) return std::nullopt;
    long long value = 0;
    size_t i = (*raw)[0] == '-' ? 1 : 0;
    if (i == raw->size()) return std::nullopt;
    for (; i < raw->size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>((*raw)[i]))) return std::nullopt;
        value = value * 10 + ((*raw)[i] - '0');
    }
    return (*raw)[0] == '-' ? -value : value;
}

}  // namespace fake_webview2
