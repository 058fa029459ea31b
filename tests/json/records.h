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

// An empty version is left out, so Mod{"bare", ""} is written as {"name":"bare"} and reads back
// equal, because the absent member keeps its empty default.
struct Mod {
    std::string name;
    std::string version;
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("name", &Mod::name),
                               Field("version", &Mod::version, kOmitEmpty));
    }
    bool operator==(const Mod&) const = default;
};

// Neither member has kOmitEmpty, so a zero window is still written in full, as
// {"width":0,"height":0}.
struct Window {
    std::int32_t width = 0;
    std::int32_t height = 0;
    static constexpr auto JsonFields() {
        return std::make_tuple(Field("width", &Window::width), Field("height", &Window::height));
    }
    bool operator==(const Window&) const = default;
};

struct Profile {
    std::string name;
    std::int64_t memory = 0;
    bool full_screen = false;
    double scale = 0;
    std::map<std::string, bool> switches;
    std::map<std::string, std::int32_t> ports;
    std::vector<std::string> args;
    // A List tells nil from empty, written as null and []. The vector above has no nil state and
    // writes [] when empty.
    List<Mod> mods;
    List<std::string> tags;
    std::optional<std::string> token;
    std::optional<std::int64_t> last_played;
    Window win;
    Raw extra;
    // Members are written in the order of this tuple, so moving an entry changes the expected
    // texts. The JSON name comes from Field and may differ from the C++ one, as with "window" and
    // win.
    static constexpr auto JsonFields() {
        return std::make_tuple(
            Field("name", &Profile::name), Field("memory", &Profile::memory, kOmitEmpty),
            Field("full_screen", &Profile::full_screen),
            Field("scale", &Profile::scale, kOmitEmpty),
            Field("switches", &Profile::switches, kOmitEmpty), Field("ports", &Profile::ports),
            Field("args", &Profile::args), Field("mods", &Profile::mods),
            Field("tags", &Profile::tags), Field("token", &Profile::token),
            Field("last_played", &Profile::last_played, kOmitEmpty), Field("window", &Profile::win),
            Field("extra", &Profile::extra, kOmitEmpty));
    }
    bool operator==(const Profile&) const = default;
};

}  // namespace tarnholt::json::testing
