/*
 * Picks the operation by the first word together with the exact argument count, so an unknown word
 * and a missing path both end at the usage text with code 2.
 */
#include <cstdio>

#include "commands.h"
#include "glob/glob.h"

namespace tarnholt::tool {

int RunGlob(const Args& args) {
    if (args.size() == 3 && args[0] == "match") {
        // Checked before matching, so that a malformed pattern gives 2 and is not taken for a
        // plain "no match".
        if (!glob::ValidatePattern(args[1])) {
            std::puts("invalid pattern");
            return 2;
        }
        // Like grep: 1 for "no match", so the command serves in a shell `if`.
        const bool matched = glob::Match(args[1], args[2]);
        std::puts(matched ? "match" : "no match");
        return matched ? 0 : 1;
    }
    if (args.size() == 2 && args[0] == "split") {
        auto [base, rest] = glob::SplitPattern(args[1]);
        std::printf("%s\n%s\n", base.c_str(), rest.c_str());
        return 0;
    }
    std::fputs("usage: tarnholt-tool glob match PATTERN PATH | glob split PATTERN\n", stderr);
    return 2;
}

}  // namespace tarnholt::tool
