// tarnholt-tool: the launcher's file rules, templates and recipes, run from a
// shell by network operators checking what they publish.
#include <cstdio>
#include <string_view>

#include "commands.h"

namespace {

constexpr std::string_view kUsage =
    "usage:\n"
    "  tarnholt-tool glob match PATTERN PATH\n"
    "  tarnholt-tool glob split PATTERN\n"
    "  tarnholt-tool template [-data FILE.json] TEXT\n"
    "  tarnholt-tool manifest [-data FILE.json] MANIFEST\n"
    "  tarnholt-tool prepare -dir HOME -cdn BASE [-switch ID=true|false]... CLIENT\n"
    "  tarnholt-tool publish -src DIR -out DIR -base URL\n"
    "  tarnholt-tool check-cdn -cdn BASE [-arch LIST] CLIENT...\n";

}  // namespace

int main(int argc, char** argv) {
    tarnholt::tool::Args args(argv + 1, argv + argc);
    if (args.empty()) {
        // data() can serve as a C string here because the view covers a whole literal, whose
        // terminating null follows it. A view of part of a string would not do.
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    // Copied, not referenced: the erase below shifts the remaining arguments down, and a reference
    // would then name a different one. "glob match P F" leaves "match P F" for RunGlob.
    const std::string command = args.front();
    args.erase(args.begin());
    // Requested help goes to standard output with code 0; a missing or unknown command puts the
    // same text on standard error with 2.
    if (command == "-h" || command == "-help" || command == "--help" || command == "help") {
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    if (command == "glob") return tarnholt::tool::RunGlob(args);
    if (command == "template") return tarnholt::tool::RunTemplate(args);
    if (command == "manifest") return tarnholt::tool::RunManifest(args);
    if (command == "prepare") return tarnholt::tool::RunPrepare(args);
    if (command == "publish") return tarnholt::tool::RunPublish(args);
    if (command == "check-cdn") return tarnholt::tool::RunCheckCdn(args);
    std::fprintf(stderr, "unknown command %s\n%s", command.c_str(), kUsage.data());
    return 2;
}
