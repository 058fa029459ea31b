// Records: a type lists its members once, in a static constexpr member
// function JsonFields(), and that one list drives writing and reading:
//
//   struct ClientOptions {
//       std::int64_t Memory = 0;
//       bool FullScreen = false;
//       static constexpr auto JsonFields() {
//           return std::make_tuple(json::field("memory", &ClientOptions::Memory, json::OmitEmpty),
//                                  json::field("full_screen", &ClientOptions::FullScreen));
//       }
//   };
//
// Members are written in list order. A type that cannot be edited joins by
// specialising json::Fields<T> with the same `value` tuple.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "json/codec.h"
#include "json/members.h"

namespace tarnholt::json {

enum FieldOption : unsigned {
    kOmitEmpty = 1,  // leave the member out when its value is empty (Go's omitempty)
};

template <class C, class M>
struct FieldDescriptor {
    static_assert(!std::is_function_v<M>, "a JSON field names a data member");
    using Member = M;
    std::string_view name;
    M C::*member;
    bool omit_empty;
};

template <class C, class M>
constexpr FieldDescriptor<C, M> Field(std::string_view name, M C::*member) {
    return {name, member, false};
}

template <class C, class M>
constexpr FieldDescriptor<C, M> Field(std::string_view name, M C::*member, FieldOption option) {
    return {name, member, (option & kOmitEmpty) != 0};
}

template <class T>
struct Fields;

template <class T>
requires requires {
    T::JsonFields();
}
struct Fields<T> {
    static constexpr auto value = T::JsonFields();
};

template <class T>
concept Record = requires {
    Fields<T>::value;
};

namespace detail {

inline constexpr std::size_t kNoField = static_cast<std::size_t>(-1);

// The declared member a JSON key selects, as Go picks it: the exact name,
// else the first name equal to it under case folding. kNoField when none.
std::size_t FindField(std::span<const std::string_view> names, std::string_view key);

template <std::size_t N>
constexpr bool AllAscii(const std::array<std::string_view, N>& names) {
    for (std::string_view name : names)
        for (char c : name)
            if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace detail

// A record is a JSON object; it is never "empty" for OmitEmpty. Reading
// decodes into the existing value: absent members stay as they were; the
// others are decoded in document order, each time they come (so that two
// objects under one name add up, as in Go).
template <Record T>
struct Codec<T> {
    static Status Write(Writer& w, const T& value) {
        w.BeginObject();
        Status st;
        std::apply(
            [&](const auto&... f) {
                (void)(static_cast<bool>(st = WriteField(w, value, f)) && ...);
            },
            Fields<T>::value);
        if (!st) return st;
        w.EndObject();
        return {};
    }

    static Status Read(const Value& j, T& out, ReadContext& ctx) {
        if (j.IsNull()) return {};
        if (!j.IsObject()) {
            ctx.TypeMismatch(j, TypeName());
            return {};
        }
        ReadContext::RecordScope scope(ctx, &TypeNameOf<T>);
        ObjectMembers members(j);
        while (auto member = members.Next()) {
            std::size_t index = detail::FindField(kNames, member->name);
            if (index == detail::kNoField) continue;
            TARNHOLT_RETURN_IF_ERROR(
                ReadAt(index, member->value, out, ctx, std::make_index_sequence<kNames.size()>()));
        }
        return {};
    }

    static bool IsEmpty(const T&) { return false; }
    static std::string TypeName() { return ShortTypeName(typeid(T)); }

private:
    static constexpr auto kNames = std::apply(
        [](const auto&... f) { return std::array<std::string_view, sizeof...(f)>{f.name...}; },
        Fields<T>::value);
    static_assert(detail::AllAscii(kNames),
                  "JSON member names are ASCII, which key folding relies on");

    template <class F>
    static Status WriteField(Writer& w, const T& value, const F& f) {
        using M = typename F::Member;
        static_assert(Encodable<M>, "no json::Codec for this member type");
        const M& member = value.*(f.member);
        if (f.omit_empty && IsEmptyValue(member)) return {};
        w.Key(f.name);
        return Codec<M>::Write(w, member);
    }

    template <std::size_t... I>
    static Status ReadAt(std::size_t index, const Value& j, T& out, ReadContext& ctx,
                         std::index_sequence<I...>) {
        Status st;
        (void)((I == index ? (st = ReadField(std::get<I>(Fields<T>::value), j, out, ctx), true)
                           : false) ||
               ...);
        return st;
    }

    template <class F>
    static Status ReadField(const F& f, const Value& j, T& out, ReadContext& ctx) {
        using M = typename F::Member;
        ReadContext::FieldScope scope(ctx, f.name);
        return Codec<M>::Read(j, out.*(f.member), ctx);
    }
};

}  // namespace tarnholt::json
