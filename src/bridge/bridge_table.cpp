/*
 * Finds a call's handler by exact name and words the replies for calls that cannot run; bound
 * handlers use BadRequest when the arguments are not a list of the expected length.
 */
#include "bridge/bridge_table.h"

#include <fmt/format.h>

namespace tarnholt::bridge {

BridgeReply BridgeTable::Call(const std::string& method, const nlohmann::json& args) const {
    auto it = handlers_.find(method);
    if (it == handlers_.end())
        return {BridgeReply::Kind::kBadRequest, "null", fmt::format("unknown method {}", method)};
    return it->second(args);
}

std::vector<std::string> BridgeTable::Methods() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    return names;
}

BridgeReply BridgeTable::BadRequest(const std::string& name, size_t want,
                                    const nlohmann::json& args) {
    // Tested first because size() is 1 for a string and 0 for null, so a count would mislead.
    if (!args.is_array())
        return {BridgeReply::Kind::kBadRequest, "null",
                fmt::format("arguments of {} must be a list", name)};
    return {BridgeReply::Kind::kBadRequest, "null",
            fmt::format("{} takes {} arguments, got {}", name, want, args.size())};
}

}  // namespace tarnholt::bridge
