// Records shared by the json tests; their Go twins produced the expected texts.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "json/json.h"

namespace tarnholt::json::testing {

struct Mod {
    std::string Name;
    std::string Version;
    static constexpr auto jsonFields() {
        return std::make_tuple(field("name", &Mod::Name),
                               field("version", &Mod::Version, OmitEmpty));
    }
    bool operator==(const Mod&) const = default;
};

struct Window {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    static constexpr auto jsonFields() {
        return std::make_tuple(field("width", &Window::Width), field("height", &Window::Height));
    }
    bool operator==(const Window&) const = default;
};

struct Profile {
    std::string Name;
    std::int64_t Memory = 0;
    bool FullScreen = false;
    double Scale = 0;
    std::map<std::string, bool> Switches;
    std::map<std::string, std::int32_t> Ports;
    std::vector<std::string> Args;
    List<Mod> Mods;
    List<std::string> Tags;
    std::optional<std::string> Token;
    std::optional<std::int64_t> LastPlayed;
    Window Win;
    Raw Extra;
    static constexpr auto jsonFields() {
        return std::make_tuple(
            field("name", &Profile::Name), field("memory", &Profile::Memory, OmitEmpty),
            field("full_screen", &Profile::FullScreen), field("scale", &Profile::Scale, OmitEmpty),
            field("switches", &Profile::Switches, OmitEmpty), field("ports", &Profile::Ports),
            field("args", &Profile::Args), field("mods", &Profile::Mods),
            field("tags", &Profile::Tags), field("token", &Profile::Token),
            field("last_played", &Profile::LastPlayed, OmitEmpty), field("window", &Profile::Win),
            field("extra", &Profile::Extra, OmitEmpty));
    }
    bool operator==(const Profile&) const = default;
};

}  // namespace tarnholt::json::testing
