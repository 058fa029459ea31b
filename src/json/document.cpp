#include "json/document.h"

#include <limits>
#include <string>
#include <vector>

#include "json/literal.h"
#include "json/syntax.h"

namespace tarnholt::json {
namespace {

using Json = nlohmann::json;

std::string Unquote(std::string_view body) {
    if (detail::IsPlainString(body)) return std::string(body);
    std::string out;
    detail::AppendUnquoted(out, body);
    return out;
}

// Integers as Go's tools see them when they fit 64 bits; a literal beyond
// double range is kept as an infinity, or a signed zero when too small.
Json Number(std::string_view token) {
    if (token.starts_with('-')) {
        if (auto v = detail::ParseSigned(token)) return Json(*v);
    } else if (auto v = detail::ParseUnsigned(token)) {
        return Json(*v);
    }
    if (auto v = detail::ParseDouble(token)) return Json(*v);
    double inf = std::numeric_limits<double>::infinity();
    return Json(token.starts_with('-') ? -inf : inf);
}

// Reads tokens of a syntax-checked text.
struct Lexer {
    std::string_view text;
    std::size_t pos = 0;

    char Peek() const { return text[pos]; }
    void SkipSpace() {
        while (pos < text.size() &&
               (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
    // The body of the string literal at pos; pos moves past its closing quote.
    std::string_view StringBody() {
        std::size_t start = ++pos;
        while (text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
        return text.substr(start, pos++ - start);
    }
    // `"name" :` — leaves pos at the member value. The name is the text
    // itself unless it needs decoding into `buffer`.
    std::string_view MemberName(std::string& buffer) {
        SkipSpace();
        std::string_view body = StringBody();
        SkipSpace();
        ++pos;
        if (detail::IsPlainString(body)) return body;
        buffer = Unquote(body);
        return buffer;
    }
    Json Scalar() {
        switch (text[pos]) {
            case '"': return Json(Unquote(StringBody()));
            case 't': pos += 4; return Json(true);
            case 'f': pos += 5; return Json(false);
            case 'n': pos += 4; return Json(nullptr);
            default: break;
        }
        std::size_t start = pos;
        while (pos < text.size() &&
               std::string_view("+-.0123456789eE").find(text[pos]) != std::string_view::npos)
            ++pos;
        return Number(text.substr(start, pos - start));
    }
    // After a complete value inside a container: true at ',', false at the
    // closing bracket; either way pos moves past it.
    bool Next() {
        SkipSpace();
        return text[pos++] == ',';
    }
};

Json Build(std::string_view text) {
    Lexer lx{text};
    Json root;
    std::vector<Json*> open;  // containers being filled, innermost last
    std::string buffer;
    std::string_view key;  // member name of the next value in an object
    auto place = [&](Json value) -> Json& {
        if (open.empty()) return root = std::move(value);
        Json& parent = *open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return parent.back();
        }
        // A repeated key: the last value stays.
        return parent.get_ref<Json::object_t&>()
            .insert_or_assign(std::string(key), std::move(value))
            .first->second;
    };
    for (;;) {
        lx.SkipSpace();
        char c = lx.Peek();
        if (c == '{' || c == '[') {
            ++lx.pos;
            Json& node = place(c == '{' ? Json::object() : Json::array());
            lx.SkipSpace();
            if (lx.Peek() == '}' || lx.Peek() == ']') {
                ++lx.pos;
            } else {
                open.push_back(&node);
                if (c == '{') key = lx.MemberName(buffer);
                continue;
            }
        } else {
            place(lx.Scalar());
        }
        for (;;) {
            if (open.empty()) return root;
            if (lx.Next()) {
                if (open.back()->is_object()) key = lx.MemberName(buffer);
                break;
            }
            open.pop_back();
        }
    }
}

}  // namespace

Result<nlohmann::json> ParseDocument(std::string_view text) {
    TARNHOLT_RETURN_IF_ERROR(CheckSyntax(text));
    return Build(text);
}

}  // namespace tarnholt::json
