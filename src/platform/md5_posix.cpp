#include <openssl/evp.h>

#include "platform/md5.h"

namespace tarnholt::platform {
namespace {

// MD5 is a checksum here, not a security measure: ask for it even where the
// default properties insist on FIPS-approved algorithms.
const EVP_MD* Md5Algorithm() {
    static const EVP_MD* const kAlgorithm = []() -> const EVP_MD* {
        if (EVP_MD* fetched = EVP_MD_fetch(nullptr, "MD5", "-fips")) return fetched;
        return EVP_md5();
    }();
    return kAlgorithm;
}

}  // namespace

struct Md5::State {
    EVP_MD_CTX* running = nullptr;
    EVP_MD_CTX* scratch = nullptr;  // a copy finalised by HexDigest, so feeding can go on
    bool ok = false;

    State() : running(EVP_MD_CTX_new()), scratch(EVP_MD_CTX_new()) {
        ok = running && scratch && EVP_DigestInit_ex(running, Md5Algorithm(), nullptr) == 1;
    }
    ~State() {
        EVP_MD_CTX_free(running);
        EVP_MD_CTX_free(scratch);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
};

Md5::Md5() : state_(std::make_unique<State>()) {}
Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

bool Md5::Ok() const noexcept {
    return state_ && state_->ok;
}

void Md5::Update(std::span<const std::byte> data) noexcept {
    if (!Ok() || data.empty()) return;
    if (EVP_DigestUpdate(state_->running, data.data(), data.size()) != 1) state_->ok = false;
}

std::string Md5::HexDigest() {
    if (!Ok()) return {};
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_MD_CTX_copy_ex(state_->scratch, state_->running) != 1 ||
        EVP_DigestFinal_ex(state_->scratch, digest, &size) != 1)
        return {};
    return detail::LowerHex(digest, size);
}

}  // namespace tarnholt::platform
