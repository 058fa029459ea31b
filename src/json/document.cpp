#include "json/document.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <iterator>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "json/syntax.h"
#include "json/utf8.h"

namespace tarnholt::json {
namespace {

using Json = nlohmann::json;

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xc0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xe0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (cp & 0x3f));
    }
}

std::uint32_t hex4(std::string_view s) {
    std::uint32_t v = 0;
    for (char h : s.substr(0, 4)) v = v * 16 + static_cast<std::uint32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
    return v;
}

// Length of the prefix of a string literal's body that decodes to itself.
std::size_t plainPrefix(std::string_view body) {
    std::size_t i = 0;
    while (i < body.size()) {
        auto c = static_cast<unsigned char>(body[i]);
        if (c == '\\') break;
        if (c < 0x80) {
            ++i;
        } else if (std::size_t len = detail::utf8SequenceLength(body, i)) {
            i += len;
        } else {
            break;
        }
    }
    return i;
}

bool isPlain(std::string_view body) { return plainPrefix(body) == body.size(); }

// The contents of a (syntax-checked) string literal, decoded as Go does.
std::string unquote(std::string_view body) {
    std::size_t i = plainPrefix(body);
    if (i == body.size()) return std::string(body);

    std::string out(body.substr(0, i));
    while (i < body.size()) {
        auto c = static_cast<unsigned char>(body[i]);
        if (c >= 0x80) {
            std::size_t len = detail::utf8SequenceLength(body, i);
            if (len) out.append(body.substr(i, len));
            else out += "\xef\xbf\xbd";
            i += len ? len : 1;
            continue;
        }
        if (c != '\\') {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        char e = body[i + 1];
        i += 2;
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = hex4(body.substr(i));
                i += 4;
                if (cp >= 0xd800 && cp < 0xe000) {
                    std::uint32_t low = body.substr(i, 2) == "\\u" ? hex4(body.substr(i + 2)) : 0;
                    if (cp < 0xdc00 && low >= 0xdc00 && low < 0xe000) {
                        cp = 0x10000 + ((cp - 0xd800) << 10) + (low - 0xdc00);
                        i += 6;
                    } else {
                        cp = 0xfffd;
                    }
                }
                appendUtf8(out, cp);
                break;
            }
            default: out += e; break;  // \" \\ \/
        }
    }
    return out;
}

// A literal beyond double range: Go rounds what is too small to zero and
// reports what is too large; infinity makes the number codecs report it.
double outOfRange(std::string_view token) {
    bool negative = token.starts_with('-');
    if (negative) token.remove_prefix(1);
    std::size_t e = token.find_first_of("eE");
    std::int64_t exponent = 0;
    if (e != std::string_view::npos) {
        std::string_view digits = token.substr(e + 1);
        bool down = digits.starts_with('-');
        if (down || digits.starts_with('+')) digits.remove_prefix(1);
        for (char d : digits) exponent = std::min<std::int64_t>(exponent * 10 + (d - '0'), 1 << 30);
        if (down) exponent = -exponent;
        token = token.substr(0, e);
    }
    std::size_t dot = token.find('.');
    std::string_view whole = token.substr(0, dot);
    std::int64_t magnitude = 0;  // decimal exponent of the first significant digit
    if (auto nz = whole.find_first_not_of('0'); nz != std::string_view::npos) {
        magnitude = static_cast<std::int64_t>(whole.size() - nz) - 1;
    } else if (dot != std::string_view::npos) {
        auto fz = token.substr(dot + 1).find_first_not_of('0');
        magnitude = -static_cast<std::int64_t>(fz) - 1;
    }
    double value = magnitude + exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
    return negative ? -value : value;
}

Json number(std::string_view token) {
    const char* first = token.data();
    const char* last = first + token.size();
    if (token.find_first_of(".eE") == std::string_view::npos) {
        if (token.starts_with('-')) {
            std::int64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
        } else {
            std::uint64_t v = 0;
            if (std::from_chars(first, last, v).ec == std::errc()) return Json(v);
        }
    }
    double v = 0;
    if (std::from_chars(first, last, v).ec == std::errc::result_out_of_range) v = outOfRange(token);
    return Json(v);
}

// Reads tokens of a syntax-checked text.
struct Lexer {
    std::string_view text;
    std::size_t pos = 0;

    char peek() const { return text[pos]; }
    void skipSpace() {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\r' || text[pos] == '\n'))
            ++pos;
    }
    // The body of the string literal at pos; pos moves past its closing quote.
    std::string_view stringBody() {
        std::size_t start = ++pos;
        while (text[pos] != '"') pos += text[pos] == '\\' ? 2 : 1;
        return text.substr(start, pos++ - start);
    }
    // `"name" :` — leaves pos at the member value. The name is the text
    // itself unless it needs decoding into `buffer`.
    std::string_view memberName(std::string& buffer) {
        skipSpace();
        std::string_view body = stringBody();
        skipSpace();
        ++pos;
        if (isPlain(body)) return body;
        buffer = unquote(body);
        return buffer;
    }
    Json scalar() {
        switch (text[pos]) {
            case '"': return Json(unquote(stringBody()));
            case 't': pos += 4; return Json(true);
            case 'f': pos += 5; return Json(false);
            case 'n': pos += 4; return Json(nullptr);
            default: break;
        }
        std::size_t start = pos;
        while (pos < text.size() && std::string_view("+-.0123456789eE").find(text[pos]) != std::string_view::npos) ++pos;
        return number(text.substr(start, pos - start));
    }
    void skipScalar() {
        if (text[pos] == '"') {
            stringBody();
            return;
        }
        while (pos < text.size() && std::string_view(" \t\r\n,]}").find(text[pos]) == std::string_view::npos) ++pos;
    }
    // After a complete value inside a container: true at ',', false at the
    // closing bracket; either way pos moves past it.
    bool next() {
        skipSpace();
        return text[pos++] == ',';
    }
};

Json build(std::string_view text) {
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
        return parent.get_ref<Json::object_t&>().insert_or_assign(std::string(key), std::move(value)).first->second;
    };
    for (;;) {
        lx.skipSpace();
        char c = lx.peek();
        if (c == '{' || c == '[') {
            ++lx.pos;
            Json& node = place(c == '{' ? Json::object() : Json::array());
            lx.skipSpace();
            if (lx.peek() == '}' || lx.peek() == ']') {
                ++lx.pos;
            } else {
                open.push_back(&node);
                if (c == '{') key = lx.memberName(buffer);
                continue;
            }
        } else {
            place(lx.scalar());
        }
        for (;;) {
            if (open.empty()) return root;
            if (lx.next()) {
                if (open.back()->is_object()) key = lx.memberName(buffer);
                break;
            }
            open.pop_back();
        }
    }
}

}  // namespace

Result<nlohmann::json> parseDocument(std::string_view text) {
    if (auto ok = checkSyntax(text); !ok) return Fail(ok.error());
    return build(text);
}

SpanIndex::SpanIndex(std::string_view text, const nlohmann::json& root) {
    struct Frame {
        const Json* node;  // null where the DOM has no node (an earlier duplicate of another shape)
        bool object;
        std::size_t start;
        std::size_t index;
    };
    auto member = [](const Json* node, std::string_view name) -> const Json* {
        if (!node || !node->is_object()) return nullptr;
        auto it = node->find(name);
        return it == node->end() ? nullptr : &*it;
    };
    auto element = [](const Json* node, std::size_t i) -> const Json* {
        return node && node->is_array() && i < node->size() ? &(*node)[i] : nullptr;
    };

    Lexer lx{text};
    std::string buffer;
    std::vector<Frame> open;
    const Json* current = &root;  // node of the value about to be read
    for (;;) {
        lx.skipSpace();
        std::size_t start = lx.pos;
        char c = lx.peek();
        if (c == '{' || c == '[') {
            ++lx.pos;
            lx.skipSpace();
            if (lx.peek() == '}' || lx.peek() == ']') {
                ++lx.pos;
            } else {
                open.push_back({current, c == '{', start, 0});
                current = c == '{' ? member(current, lx.memberName(buffer)) : element(current, 0);
                continue;
            }
        } else {
            lx.skipScalar();
        }
        // Duplicates are walked in order, so the last occurrence's spans stay.
        if (current) spans_.emplace_back(current, text.substr(start, lx.pos - start));
        for (;;) {
            if (open.empty()) {
                // Equal nodes keep their walk order, the last one counting.
                std::stable_sort(spans_.begin(), spans_.end(),
                                 [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });
                return;
            }
            Frame& frame = open.back();
            if (lx.next()) {
                current = frame.object ? member(frame.node, lx.memberName(buffer)) : element(frame.node, ++frame.index);
                break;
            }
            if (frame.node) spans_.emplace_back(frame.node, text.substr(frame.start, lx.pos - frame.start));
            open.pop_back();
        }
    }
}

std::optional<std::string_view> SpanIndex::find(const nlohmann::json& node) const {
    auto it = std::upper_bound(spans_.begin(), spans_.end(), &node,
                               [](const nlohmann::json* p, const auto& entry) { return std::less<>()(p, entry.first); });
    if (it == spans_.begin() || std::prev(it)->first != &node) return std::nullopt;
    return std::prev(it)->second;
}

}  // namespace tarnholt::json
