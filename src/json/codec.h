// Codec<T> is how a value type is written and read. A value type plugs in by
// specialising it (in namespace tarnholt::json or one enclosing it):
//
//   template <> struct json::Codec<Token> {
//       static Status Write(json::Writer&, const Token&);   // an error fails the whole Marshal
//       static Status Read(const nlohmann::json&, Token&, json::ReadContext&);
//       static bool IsEmpty(const Token&);                   // optional: for OmitEmpty
//       static std::string TypeName();                       // optional: for decode errors
//   };
//
// Read sees every JSON value including null (Go leaves scalars alone on null
// and makes pointers, slices and maps nil). A JSON value of the wrong type is
// reported with ctx.typeMismatch(...) and Read returns success, so decoding
// goes on; an error returned from Read aborts the whole decode.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "json/reader.h"
#include "json/type_name.h"
#include "json/writer.h"

namespace tarnholt::json {

template <class T>
struct Codec;

template <class T>
concept Encodable = requires(Writer& w, const T& v, const nlohmann::json& j, T& out, ReadContext& ctx) {
    { Codec<T>::Write(w, v) } -> std::same_as<Status>;
    { Codec<T>::Read(j, out, ctx) } -> std::same_as<Status>;
};

// The name a decode error gives T.
template <class T>
std::string typeName() {
    if constexpr (requires { Codec<T>::TypeName(); })
        return std::string(Codec<T>::TypeName());
    else
        return shortTypeName(typeid(T));
}

// Whether OmitEmpty leaves the value out; a codec without IsEmpty is never empty.
template <class T>
bool isEmptyValue(const T& value) {
    if constexpr (requires { Codec<T>::IsEmpty(value); })
        return Codec<T>::IsEmpty(value);
    else
        return false;
}

template <>
struct Codec<bool> {
    static Status Write(Writer& w, bool v) {
        w.boolean(v);
        return {};
    }
    static Status Read(const nlohmann::json& j, bool& out, ReadContext& ctx) {
        if (j.is_boolean()) out = j.get<bool>();
        else if (!j.is_null()) ctx.typeMismatch(j, TypeName());
        return {};
    }
    static bool IsEmpty(bool v) { return !v; }
    static std::string TypeName() { return "bool"; }
};

// Integers proper: not bool and not the character types.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                  !std::same_as<T, char32_t>;

template <Integer T>
struct Codec<T> {
    static Status Write(Writer& w, T v) {
        w.integer(v);
        return {};
    }
    // Like Go, only an integer literal in range will do: 1.0 and 1e3 are mismatches.
    static Status Read(const nlohmann::json& j, T& out, ReadContext& ctx) {
        switch (j.type()) {
            case nlohmann::json::value_t::null: break;
            case nlohmann::json::value_t::number_integer:
                if (auto v = j.get<std::int64_t>(); std::in_range<T>(v)) out = static_cast<T>(v);
                else ctx.numberMismatch(j, TypeName());
                break;
            case nlohmann::json::value_t::number_unsigned:
                if (auto v = j.get<std::uint64_t>(); std::in_range<T>(v)) out = static_cast<T>(v);
                else ctx.numberMismatch(j, TypeName());
                break;
            case nlohmann::json::value_t::number_float: ctx.numberMismatch(j, TypeName()); break;
            default: ctx.typeMismatch(j, TypeName()); break;
        }
        return {};
    }
    static bool IsEmpty(T v) { return v == 0; }
    static std::string TypeName() {
        return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
    }
};

template <std::floating_point T>
    requires(std::same_as<T, double> || std::same_as<T, float>)
struct Codec<T> {
    static Status Write(Writer& w, T v) { return w.number(v); }
    static Status Read(const nlohmann::json& j, T& out, ReadContext& ctx) {
        if (j.is_number()) {
            double v = j.get<double>();  // out-of-range literals parse as infinity
            if (std::isfinite(v) && std::fabs(v) <= std::numeric_limits<T>::max()) out = static_cast<T>(v);
            else ctx.numberMismatch(j, TypeName());
        } else if (!j.is_null()) {
            ctx.typeMismatch(j, TypeName());
        }
        return {};
    }
    static bool IsEmpty(T v) { return v == 0; }
    static std::string TypeName() { return std::same_as<T, double> ? "float64" : "float32"; }
};

template <>
struct Codec<std::string> {
    static Status Write(Writer& w, const std::string& v) {
        w.string(v);
        return {};
    }
    static Status Read(const nlohmann::json& j, std::string& out, ReadContext& ctx) {
        if (j.is_string()) out = j.get_ref<const std::string&>();
        else if (!j.is_null()) ctx.typeMismatch(j, TypeName());
        return {};
    }
    static bool IsEmpty(const std::string& v) { return v.empty(); }
    static std::string TypeName() { return "string"; }
};

namespace detail {

// Decodes a JSON array into consecutive elements, the existing ones first
// (as Go does for a slice), then fresh ones; the size follows the array.
template <class Vec>
Status readElements(const nlohmann::json& j, Vec& out, ReadContext& ctx) {
    using T = typename Vec::value_type;
    out.resize(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
        Status st;
        if constexpr (std::same_as<T, bool>) {  // std::vector<bool> has no bool&
            bool element = out[i];
            st = Codec<bool>::Read(j[i], element, ctx);
            out[i] = element;
        } else {
            st = Codec<T>::Read(j[i], out[i], ctx);
        }
        if (!st) return st;
    }
    return {};
}

template <class Range>
Status writeElements(Writer& w, const Range& range) {
    using T = std::remove_cvref_t<decltype(*std::begin(range))>;
    w.beginArray();
    for (const T& element : range)
        if (auto st = Codec<T>::Write(w, element); !st) return st;
    w.endArray();
    return {};
}

}  // namespace detail

// Always a JSON list, [] when empty (it has no nil; see json::List).
template <class T>
struct Codec<std::vector<T>> {
    static Status Write(Writer& w, const std::vector<T>& v) { return detail::writeElements(w, v); }
    static Status Read(const nlohmann::json& j, std::vector<T>& out, ReadContext& ctx) {
        if (j.is_null()) out.clear();
        else if (!j.is_array()) ctx.typeMismatch(j, TypeName());
        else return detail::readElements(j, out, ctx);
        return {};
    }
    static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
    static std::string TypeName() { return "[]" + typeName<T>(); }
};

// Always a JSON object, {} when empty; members in byte order of the keys.
// Reading adds to the map (Go keeps the entries a map already has), each
// value decoded fresh; null empties it.
template <class T, class Less>
    requires(std::same_as<Less, std::less<std::string>> || std::same_as<Less, std::less<>>)
struct Codec<std::map<std::string, T, Less>> {
    using Map = std::map<std::string, T, Less>;
    static Status Write(Writer& w, const Map& v) {
        w.beginObject();
        for (const auto& [key, value] : v) {
            w.key(key);
            if (auto st = Codec<T>::Write(w, value); !st) return st;
        }
        w.endObject();
        return {};
    }
    static Status Read(const nlohmann::json& j, Map& out, ReadContext& ctx) {
        if (j.is_null()) {
            out.clear();
        } else if (!j.is_object()) {
            ctx.typeMismatch(j, TypeName());
        } else {
            for (const auto& [key, value] : j.items()) {
                T element{};
                if (auto st = Codec<T>::Read(value, element, ctx); !st) return st;
                out.insert_or_assign(key, std::move(element));
            }
        }
        return {};
    }
    static bool IsEmpty(const Map& v) { return v.empty(); }
    static std::string TypeName() { return "map[string]" + typeName<T>(); }
};

// Go's pointer: nullopt is null.
template <class T>
struct Codec<std::optional<T>> {
    static Status Write(Writer& w, const std::optional<T>& v) {
        if (!v) {
            w.null();
            return {};
        }
        return Codec<T>::Write(w, *v);
    }
    static Status Read(const nlohmann::json& j, std::optional<T>& out, ReadContext& ctx) {
        if (j.is_null()) {
            out.reset();
            return {};
        }
        if (!out) out.emplace();
        return Codec<T>::Read(j, *out, ctx);
    }
    static bool IsEmpty(const std::optional<T>& v) { return !v.has_value(); }
    static std::string TypeName() { return "*" + typeName<T>(); }
};

}  // namespace tarnholt::json
