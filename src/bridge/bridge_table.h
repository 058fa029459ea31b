// The table every front dispatches page calls through: method name to a
// handler taking the JSON argument array. Handlers are bound from plain
// functions; argument decoding and result encoding happen here, once.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "json/json.h"

namespace tarnholt::bridge {

struct BridgeReply {
    enum class Kind {
        kOk,          // `result` holds the JSON result ("null" when there is none)
        kRejected,    // the method ran and failed; `error` is its text
        kBadRequest,  // unknown method or undecodable arguments; nothing ran
    };
    Kind kind = Kind::kOk;
    std::string result = "null";
    std::string error;
};

class BridgeTable {
public:
    using Handler = std::function<BridgeReply(const nlohmann::json& args)>;

    // Binds a callable whose parameters are decoded from the arguments in
    // order and whose return is void, Status, Result<T> or a plain T.
    template <class F>
    void Bind(const std::string& name, F fn) {
        BindAs(name, std::move(fn), &F::operator());
    }

    BridgeReply Call(const std::string& method, const nlohmann::json& args) const;
    std::vector<std::string> Methods() const;

private:
    template <class F, class C, class R, class... Args>
    void BindAs(const std::string& name, F fn, R (C::*)(Args...) const) {
        handlers_[name] = [name, fn = std::move(fn)](const nlohmann::json& args) -> BridgeReply {
            if (!args.is_array() || args.size() != sizeof...(Args))
                return BadRequest(name, sizeof...(Args), args);
            std::tuple<std::decay_t<Args>...> values;
            if (auto decoded = DecodeAll(args, values, std::index_sequence_for<Args...>{});
                !decoded)
                return {BridgeReply::Kind::kBadRequest, "null", decoded.error().Message()};
            return Reply<R>([&] { return std::apply(fn, std::move(values)); });
        };
    }

    template <class Tuple, size_t... I>
    static Status DecodeAll(const nlohmann::json& args, Tuple& values, std::index_sequence<I...>) {
        Status status;
        ((status ? (status = json::Unmarshal(args[I].dump(), std::get<I>(values))) : status), ...);
        return status;
    }

    template <class T>
    static BridgeReply Encoded(const T& value) {
        auto text = json::Marshal(value);
        if (!text) return {BridgeReply::Kind::kRejected, "null", text.error().Message()};
        return {BridgeReply::Kind::kOk, *text, ""};
    }

    template <class R, class Invoke>
    static BridgeReply Reply(Invoke invoke) {
        if constexpr (std::is_void_v<R>) {
            invoke();
            return {};
        } else if constexpr (std::is_same_v<R, Status>) {
            Status s = invoke();
            if (!s) return {BridgeReply::Kind::kRejected, "null", s.error().Message()};
            return {};
        } else if constexpr (requires(R r) {
                                 r.error().Message();
                                 r.value();
                             }) {
            R r = invoke();
            if (!r) return {BridgeReply::Kind::kRejected, "null", r.error().Message()};
            return Encoded(*r);
        } else {
            return Encoded(invoke());
        }
    }

    static BridgeReply BadRequest(const std::string& name, size_t want, const nlohmann::json& args);

    std::map<std::string, Handler> handlers_;
};

}  // namespace tarnholt::bridge
