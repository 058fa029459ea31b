// The credentials a game was given, replaced by "hidden" wherever its output
// leaves the launcher: the report attachment, the paste upload, and a
// development build's standard error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tarnholt::app {

std::string HideSecrets(std::string text, const std::vector<std::string>& secrets);

// HideSecrets over a stream: a secret split between two chunks is held back
// until it is whole, and nothing else is.
class StreamScrubber {
public:
    explicit StreamScrubber(std::vector<std::string> secrets) : secrets_(std::move(secrets)) {}
    // What of the output so far may be shown.
    std::string Feed(std::string_view chunk);

private:
    size_t PartialSecretAtEnd() const;

    std::vector<std::string> secrets_;
    std::string pending_;
};

}  // namespace tarnholt::app
