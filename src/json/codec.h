// Codec<T> is how a value type is written and read. A value type plugs in by
// specialising it (in namespace tarnholt::json or one enclosing it):
//
//   template <> struct json::Codec<Token> {
//       static Status Write(json::Writer&, const Token&);   // an error fails the whole Marshal
//       static Status Read(const json::Value&, Token&, json::ReadContext&);
//       static bool IsEmpty(const Token&);                   // optional: for OmitEmpty
//       static std::string TypeName();                       // optional: for decode errors
//   };
//
// Read gets the value still as text (value.h), to decode what it needs; an
// object's members come in document order through ObjectMembers (members.h).
// Read sees every JSON value including null (Go leaves scalars alone on null
// and makes pointers, slices and maps nil). A JSON value of the wrong type is
// reported with ctx.typeMismatch(...) and Read returns success, so decoding
// goes on; an error returned from Read aborts the whole decode.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/error.h"
#include "json/literal.h"
#include "json/members.h"
#include "json/reader.h"
#include "json/type_name.h"
#include "json/value.h"
#include "json/writer.h"

namespace tarnholt::json {

template <class T>
struct Codec;

template <class T>
concept Encodable = requires(Writer& w, const T& v, const Value& j, T& out, ReadContext& ctx) {
    { Codec<T>::Write(w, v) } -> std::same_as<Status>;
    { Codec<T>::Read(j, out, ctx) } -> std::same_as<Status>;
};

// The name a decode error gives T.
template <class T>
std::string TypeNameOf() {
    if constexpr (requires { Codec<T>::TypeName(); })
        return std::string(Codec<T>::TypeName());
    else
        return ShortTypeName(typeid(T));
}

// Whether OmitEmpty leaves the value out; a codec without IsEmpty is never empty.
template <class T>
bool IsEmptyValue(const T& value) {
    if constexpr (requires { Codec<T>::IsEmpty(value); })
        return Codec<T>::IsEmpty(value);
    else
        return false;
}

template <>
struct Codec<bool> {
    static Status Write(Writer& w, bool v) {
        w.Boolean(v);
        return {};
    }
    static Status Read(const Value& j, bool& out, ReadContext& ctx) {
        if (j.IsBool())
            out = j.Boolean();
        else if (!j.IsNull())
            ctx.TypeMismatch(j, TypeName());
        return {};
    }
    static bool IsEmpty(bool v) { return !v; }
    static std::string TypeName() { return "bool"; }
};

// Integers proper: not bool and not the character types.
template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                  !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> &&
                  !std::same_as<T, char16_t> && !std::same_as<T, char32_t>;

template <Integer T>
struct Codec<T> {
    static Status Write(Writer& w, T v) {
        w.Integer(v);
        return {};
    }
    // Like Go, only an integer literal in range will do: 1.0, 1e3 and, for
    // unsigned types, -0 are mismatches.
    static Status Read(const Value& j, T& out, ReadContext& ctx) {
        if (j.IsNumber()) {
            bool fits = false;
            if constexpr (std::is_signed_v<T>) {
                auto v = detail::ParseSigned(j.Text());
                if ((fits = v && std::in_range<T>(*v))) out = static_cast<T>(*v);
            } else {
                auto v = detail::ParseUnsigned(j.Text());
                if ((fits = v && std::in_range<T>(*v))) out = static_cast<T>(*v);
            }
            if (!fits) ctx.NumberMismatch(j, TypeName());
        } else if (!j.IsNull()) {
            ctx.TypeMismatch(j, TypeName());
        }
        return {};
    }
    static bool IsEmpty(T v) { return v == 0; }
    static std::string TypeName() {
        return (std::is_signed_v<T> ? "int" : "uint") + std::to_string(sizeof(T) * 8);
    }
};

template <std::floating_point T>
requires(std::same_as<T, double> || std::same_as<T, float>) struct Codec<T> {
    static Status Write(Writer& w, T v) { return w.Number(v); }
    // Rounded once to T, as Go's strconv.ParseFloat does for 64 or 32 bits.
    static Status Read(const Value& j, T& out, ReadContext& ctx) {
        if (j.IsNumber()) {
            std::optional<T> v;
            if constexpr (std::same_as<T, double>)
                v = detail::ParseDouble(j.Text());
            else
                v = detail::ParseFloat(j.Text());
            if (v)
                out = *v;
            else
                ctx.NumberMismatch(j, TypeName());
        } else if (!j.IsNull()) {
            ctx.TypeMismatch(j, TypeName());
        }
        return {};
    }
    static bool IsEmpty(T v) { return v == 0; }
    static std::string TypeName() { return std::same_as<T, double> ? "float64" : "float32"; }
};

template <>
struct Codec<std::string> {
    static Status Write(Writer& w, const std::string& v) {
        w.String(v);
        return {};
    }
    static Status Read(const Value& j, std::string& out, ReadContext& ctx) {
        if (j.IsString())
            j.ReadString(out);
        else if (!j.IsNull())
            ctx.TypeMismatch(j, TypeName());
        return {};
    }
    static bool IsEmpty(const std::string& v) { return v.empty(); }
    static std::string TypeName() { return "string"; }
};

namespace detail {

// Decodes a JSON array into consecutive elements, the existing ones first
// (as Go does for a slice), then fresh ones; the size follows the array. An
// element that fails stops it there, as in Go: the list keeps that element,
// half decoded, gets none of the later ones and is not cut back.
template <class Vec>
Status ReadElements(const Value& j, Vec& out, ReadContext& ctx) {
    using T = typename Vec::value_type;
    out.reserve(j.size());
    ItemReader elements(j);
    std::size_t i = 0;
    for (; auto element = elements.NextElement(); ++i) {
        if (i == out.size()) out.emplace_back();
        Status st;
        if constexpr (std::same_as<T, bool>) {  // std::vector<bool> has no bool&
            bool value = out[i];
            st = Codec<bool>::Read(*element, value, ctx);
            out[i] = value;
        } else {
            st = Codec<T>::Read(*element, out[i], ctx);
        }
        if (!st) return st;
    }
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(i), out.end());
    return {};
}

template <class Range>
Status WriteElements(Writer& w, const Range& range) {
    using T = std::remove_cvref_t<decltype(*std::begin(range))>;
    w.BeginArray();
    for (const T& element : range) TARNHOLT_RETURN_IF_ERROR(Codec<T>::Write(w, element));
    w.EndArray();
    return {};
}

}  // namespace detail

// Always a JSON list, [] when empty (it has no nil; see json::List).
template <class T>
struct Codec<std::vector<T>> {
    static Status Write(Writer& w, const std::vector<T>& v) { return detail::WriteElements(w, v); }
    static Status Read(const Value& j, std::vector<T>& out, ReadContext& ctx) {
        if (j.IsNull())
            out.clear();
        else if (!j.IsArray())
            ctx.TypeMismatch(j, TypeName());
        else
            return detail::ReadElements(j, out, ctx);
        return {};
    }
    static bool IsEmpty(const std::vector<T>& v) { return v.empty(); }
    static std::string TypeName() { return "[]" + TypeNameOf<T>(); }
};

// Always a JSON object, {} when empty; members in byte order of the keys.
// Reading adds to the map (Go keeps the entries a map already has), each
// value decoded fresh in document order, so that a repeated key ends with
// its last value; null empties it.
template <class T, class Less>
requires(std::same_as<Less, std::less<std::string>> ||
         std::same_as<Less, std::less<>>) struct Codec<std::map<std::string, T, Less>> {
    using Map = std::map<std::string, T, Less>;
    static Status Write(Writer& w, const Map& v) {
        w.BeginObject();
        for (const auto& [key, value] : v) {
            w.Key(key);
            TARNHOLT_RETURN_IF_ERROR(Codec<T>::Write(w, value));
        }
        w.EndObject();
        return {};
    }
    static Status Read(const Value& j, Map& out, ReadContext& ctx) {
        if (j.IsNull()) {
            out.clear();
        } else if (!j.IsObject()) {
            ctx.TypeMismatch(j, TypeName());
        } else {
            ObjectMembers members(j);
            while (auto member = members.Next()) {
                T element{};
                TARNHOLT_RETURN_IF_ERROR(Codec<T>::Read(member->value, element, ctx));
                out.insert_or_assign(std::string(member->name), std::move(element));
            }
        }
        return {};
    }
    static bool IsEmpty(const Map& v) { return v.empty(); }
    static std::string TypeName() { return "map[string]" + TypeNameOf<T>(); }
};

// Go's pointer: nullopt is null.
template <class T>
struct Codec<std::optional<T>> {
    static Status Write(Writer& w, const std::optional<T>& v) {
        if (!v) {
            w.Null();
            return {};
        }
        return Codec<T>::Write(w, *v);
    }
    static Status Read(const Value& j, std::optional<T>& out, ReadContext& ctx) {
        if (j.IsNull()) {
            out.reset();
            return {};
        }
        if (!out) out.emplace();
        return Codec<T>::Read(j, *out, ctx);
    }
    static bool IsEmpty(const std::optional<T>& v) { return !v.has_value(); }
    static std::string TypeName() { return "*" + TypeNameOf<T>(); }
};

}  // namespace tarnholt::json
