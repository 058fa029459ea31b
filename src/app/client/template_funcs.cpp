/*
 * Builds the table of functions that launch recipes call, each a closure that checks its arguments
 * and returns a value or an error. The functions that join text pass through TextArgs, which
 * refuses non-strings, and then JoinNonEmpty, which drops empty parts. Paths go on to CleanPath,
 * which sets a Windows volume aside and resolves the remaining elements purely as text, without
 * looking at the disk. The one piece of lasting state is the switch map, owned by the closure it
 * is moved into.
 */
#include "app/client/template_funcs.h"

#include <filesystem>

#include "base/base64.h"
#include "platform/target.h"

namespace tarnholt::client {

namespace {

// The library's constant is a wchar_t on Windows, hence the cast; either separator fits a char.
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

Result<std::vector<std::string>> TextArgs(std::string_view fn, std::span<const tmpl::Value> args) {
    std::vector<std::string> texts;
    texts.reserve(args.size());
    for (size_t i = 0; i < args.size(); ++i) {
        if (!args[i].IsString())
            return Fail(Errorf("wrong type for value; expected string; got {} (argument {} of {})",
                               args[i].IsNil() ? "nil" : "non-string", i + 1, fn));
        texts.push_back(args[i].AsString());
    }
    return texts;
}

// An empty text brings no separator with it: "a", "", "b" with ";" give "a;b".
std::string JoinNonEmpty(const std::vector<std::string>& texts, std::string_view sep) {
    std::string out;
    bool first = true;
    for (const std::string& t : texts) {
        if (t.empty()) continue;
        if (!first) out += sep;
        out += t;
        first = false;
    }
    return out;
}

// The length of the leading volume name of a Windows path, as Go counts it:
// a drive ("C:"), a share ("\\host\share") or a device path ("\\.\C:",
// "\\?\UNC\host\share"). Separators are already backslashes.
size_t VolumeNameLength(std::string_view path) {
    if (path.size() < 2) return 0;
    if (path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) return 2;
    if (path[0] != '\\' || path[1] != '\\') return 0;
    std::string_view rest = path.substr(2);
    // Cuts the next element off `rest`; false when no separator followed it.
    auto cut = [&rest](std::string_view& element) {
        const size_t at = rest.find('\\');
        element = rest.substr(0, at);
        rest = at == std::string_view::npos ? std::string_view() : rest.substr(at + 1);
        return at != std::string_view::npos;
    };
    std::string_view first, second;
    // This result can be ignored: with no separator after the first element, `rest` is empty and
    // the next cut fails too.
    cut(first);
    if (!cut(second)) return path.size();
    // What has been consumed, less the separator after the last element: `\\host\share\a` has 14
    // characters and leaves "a", so 14 - 1 - 1 = 12, the length of `\\host\share`. It reads `rest`
    // when called, so it also holds after the further cuts below.
    const auto up_to = [&] { return path.size() - rest.size() - 1; };
    if (first != "." && first != "?") return up_to();
    // In the UNC device form the host and share belong to the volume as well, so two more elements
    // are consumed.
    if (second.size() == 3 && std::toupper(static_cast<unsigned char>(second[0])) == 'U' &&
        std::toupper(static_cast<unsigned char>(second[1])) == 'N' &&
        std::toupper(static_cast<unsigned char>(second[2])) == 'C') {
        std::string_view host, share;
        cut(host);
        if (!cut(share)) return path.size();
    }
    return up_to();
}

}  // namespace

std::string CleanPath(std::string_view path, char sep) {
    const bool windows = sep == '\\';
    std::string text(path);
    // Must come before the volume is measured, which recognises backslashes only.
    if (windows) std::replace(text.begin(), text.end(), '/', '\\');
    std::string volume;
    if (windows) {
        volume = text.substr(0, VolumeNameLength(text));
        text.erase(0, volume.size());
        // A share with nothing after it is whole as it stands.
        if (text.empty() && volume.starts_with("\\\\")) return volume;
    }
    if (text.empty()) return volume + ".";
    // Judged after the volume is removed: `C:\a` is rooted, while `C:a` is relative to the drive's
    // current folder.
    const bool rooted = text[0] == sep;
    // These views point into `text`, which must not change from here on.
    std::vector<std::string_view> kept;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t cut = rest.find(sep);
        std::string_view element = rest.substr(0, cut);
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (element.empty() || element == ".") continue;
        if (element == "..") {
            // A ".." cancels the element before it, unless that is itself a ".." that had nothing
            // to cancel. Left over, it is kept in a relative path and dropped at a root:
            // "a/../../b" becomes "../b", but "/../b" becomes "/b".
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (!rooted) {
                kept.push_back(element);
            }
            continue;
        }
        kept.push_back(element);
    }
    std::string out = volume;
    if (rooted) out += sep;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0) out += sep;
        out += kept[i];
    }
    // Only an unrooted path can end up with nothing after its volume: "a/.." becomes "." and
    // `C:a\..` becomes "C:.", while "/" already has its separator.
    if (out == volume) out += ".";
    return out;
}

std::string JoinPath(const std::vector<std::string>& parts) {
    // A later part with a leading separator does not restart the path: "a" and "/b" join to
    // "a//b", which is cleaned to "a/b".
    std::string joined = JoinNonEmpty(parts, std::string_view(&kSeparator, 1));
    // CleanPath would turn an empty text into ".".
    if (joined.empty()) return "";
    return CleanPath(joined, kSeparator);
}

tmpl::FuncMap LauncherFuncs(std::map<std::string, bool> switches) {
    tmpl::FuncMap funcs;
    funcs["path"] = [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        TARNHOLT_ASSIGN_OR_RETURN(auto texts, TextArgs("path", args));
        return tmpl::Value(JoinPath(texts));
    };
    funcs["join"] = [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        if (args.empty()) return Fail("wrong number of args for join: want at least 1 got 0");
        TARNHOLT_ASSIGN_OR_RETURN(auto texts, TextArgs("join", args));
        // A copy, since the erase below shifts the remaining texts into the first place.
        std::string sep = texts.front();
        texts.erase(texts.begin());
        return tmpl::Value(JoinNonEmpty(texts, sep));
    };
    funcs["pathlist"] = [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        TARNHOLT_ASSIGN_OR_RETURN(auto texts, TextArgs("pathlist", args));
        const char sep = platform::kPathListSeparator;
        return tmpl::Value(JoinNonEmpty(texts, std::string_view(&sep, 1)));
    };
    funcs["ifecho"] = [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        if (args.empty()) return Fail("wrong number of args for ifecho: want at least 1 got 0");
        if (!args[0].IsBool()) return Fail("wrong type for value; expected bool");
        if (!args[0].AsBool()) return tmpl::Value(std::string());
        std::string out;
        // The arguments after the condition need not be strings; each is formatted and put on a
        // line of its own.
        for (size_t i = 1; i < args.size(); ++i) {
            if (i > 1) out += '\n';
            out += tmpl::FormatDefault(args[i]);
        }
        return tmpl::Value(std::move(out));
    };
    funcs["switch"] =
        [switches = std::move(switches)](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        if (args.size() != 1)
            return Fail(Errorf("wrong number of args for switch: want 1 got {}", args.size()));
        if (!args[0].IsString()) return Fail("wrong type for value; expected string");
        auto found = switches.find(args[0].AsString());
        // A name that is not in the map answers false, just like a switch that is off.
        return tmpl::Value(found != switches.end() && found->second);
    };
    funcs["b64enc"] = [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        if (args.size() != 1)
            return Fail(Errorf("wrong number of args for b64enc: want 1 got {}", args.size()));
        if (!args[0].IsString()) return Fail("wrong type for value; expected string");
        return tmpl::Value(Base64Encode(args[0].AsString()));
    };
    funcs["b64dec"] = [](std::span<const tmpl::Value> args) -> Result<tmpl::Value> {
        if (args.size() != 1)
            return Fail(Errorf("wrong number of args for b64dec: want 1 got {}", args.size()));
        if (!args[0].IsString()) return Fail("wrong type for value; expected string");
        auto decoded = Base64Decode(args[0].AsString());
        // The recipe sees the decoder's complaint as text rather than a failed run.
        return tmpl::Value(decoded ? std::move(*decoded) : decoded.error().Message());
    };
    return funcs;
}

}  // namespace tarnholt::client
