// What a second start sends the running launcher: its arguments and working
// folder as one small JSON object, the same on every system.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

#include "shell/single_instance.h"

namespace tarnholt::shell {

inline std::string EncodeHandOver(const HandOver& hand_over) {
    return nlohmann::json{{"args", hand_over.args}, {"dir", hand_over.working_dir}}.dump();
}

// Anything malformed gives an empty hand-over: the holder still comes forward.
inline HandOver DecodeHandOver(std::string_view text) {
    auto message = nlohmann::json::parse(text, nullptr, false);
    HandOver hand_over;
    if (!message.is_object()) return hand_over;
    for (const auto& arg : message.value("args", nlohmann::json::array()))
        if (arg.is_string()) hand_over.args.push_back(arg.get<std::string>());
    if (auto dir = message.find("dir"); dir != message.end() && dir->is_string())
        hand_over.working_dir = *dir;
    return hand_over;
}

}  // namespace tarnholt::shell
