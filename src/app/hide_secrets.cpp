/*
 * Swaps secrets for the word hidden, in a finished text or in one arriving in chunks. Feed adds
 * each chunk to pending_, holds back the tail that PartialSecretAtEnd says may still grow into a
 * secret, and passes the rest through HideSecrets, so chunks must come in stream order.
 */
#include "app/hide_secrets.h"

#include <algorithm>

namespace tarnholt::app {

std::string HideSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // The step of 6 is the length of "hidden"; resuming after it keeps a secret such as "hid"
        // from matching its own replacement forever.
        for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 6))
            text.replace(at, secret.size(), "hidden");
    }
    return text;
}

std::string StreamScrubber::Feed(std::string_view chunk) {
    pending_ += chunk;
    size_t cut = pending_.size() - PartialSecretAtEnd();
    for (const std::string& secret : secrets_) {
        if (secret.empty()) continue;
        // A whole secret may end like its own start: with "abcab" pending, "ab" is held and cut is
        // 3, but the match at 0 moves cut to 5.
        for (size_t at = pending_.find(secret); at != std::string::npos && at < cut;
             at = pending_.find(secret, at + 1))
            cut = std::max(cut, at + secret.size());
    }
    std::string out = HideSecrets(pending_.substr(0, cut), secrets_);
    pending_.erase(0, cut);
    return out;
}

// The longest end of what is pending that begins some secret.
size_t StreamScrubber::PartialSecretAtEnd() const {
    size_t keep = 0;
    for (const std::string& secret : secrets_) {
        if (secret.empty()) continue;
        for (size_t k = std::min(secret.size() - 1, pending_.size()); k > keep; --k) {
            if (pending_.compare(pending_.size() - k, k, secret, 0, k) == 0) {
                keep = k;
                break;
            }
        }
    }
    return keep;
}

}  // namespace tarnholt::app
