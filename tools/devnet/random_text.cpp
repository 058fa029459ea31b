/*
 * Draws text from one process-wide generator, seeded once and guarded by a mutex; `alphabet` must
 * not be empty, as its size less one is the highest index.
 */
#include "random_text.h"

#include <mutex>
#include <random>

namespace tarnholt::devnet {

std::string RandomText(size_t length, std::string_view alphabet) {
    static std::mutex mu;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mu);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::string text(length, '\0');
    for (char& c : text) c = alphabet[pick(engine)];
    return text;
}

}  // namespace tarnholt::devnet
