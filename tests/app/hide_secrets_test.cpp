/*
 * Checks that StreamScrubber gives the same text for output arriving in pieces as HideSecrets
 * gives for the whole, while holding back no more than a possible start of a secret.
 */
#include "app/hide_secrets.h"

#include <gtest/gtest.h>

namespace tarnholt::app {
namespace {

const std::vector<std::string> kSecrets{"sess-1234", "tok-abcdef"};

TEST(StreamScrubber, ASecretSplitAnywhereIsStillHiddenAndNothingElseIsHeldBack) {
    const std::string output = "login sess-1234 as tok-abcdef; sess-12 is not one\ndone\n";
    const std::string shown = HideSecrets(output, kSecrets);
    ASSERT_EQ(shown, "login hidden as hidden; sess-12 is not one\ndone\n");
    // Cuts the output into three pieces; with a == b the middle one is empty.
    for (size_t a = 0; a <= output.size(); ++a) {
        for (size_t b = a; b <= output.size(); b += 3) {
            StreamScrubber scrubber(kSecrets);
            std::string seen = scrubber.Feed(output.substr(0, a));
            seen += scrubber.Feed(output.substr(a, b - a));
            seen += scrubber.Feed(output.substr(b));
            ASSERT_EQ(seen, shown) << "cut at " << a << " and " << b;
        }
    }
}

TEST(StreamScrubber, OnlyWhatMayStillBecomeASecretWaits) {
    StreamScrubber scrubber(kSecrets);
    EXPECT_EQ(scrubber.Feed("line\n"), "line\n");
    EXPECT_EQ(scrubber.Feed("x tok-ab"), "x ");
    // X rules out tok-abcdef, so the held tok-ab is released with it.
    EXPECT_EQ(scrubber.Feed("X"), "tok-abX");
    EXPECT_EQ(scrubber.Feed(""), "");
}

}  // namespace
}  // namespace tarnholt::app
