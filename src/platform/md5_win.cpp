/*
 * Computes MD5 with Windows' CNG library. A provider opened once is shared by the hashers, and
 * each State adds a running hash and the buffers CNG works in. Update feeds the running hash;
 * HexDigest finishes a duplicate of it, because a finished hash takes no more data. Any failure to
 * set up or to feed leaves ok false, after which updates do nothing and the digest is empty.
 */
#include <windows.h>

#include <bcrypt.h>

#include <algorithm>
#include <limits>
#include <vector>

#include "platform/md5.h"

namespace tarnholt::platform {
namespace {

constexpr ULONG kDigestSize = 16;

// One provider for the whole process; opening it is the costly part.
struct Provider {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    ULONG object_size = 0;

    Provider() {
        if (!BCRYPT_SUCCESS(
                BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
            // A null algorithm is the one sign of failure that State looks at.
            algorithm = nullptr;
            return;
        }
        ULONG written = 0;
        if (!BCRYPT_SUCCESS(BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH,
                                              reinterpret_cast<PUCHAR>(&object_size),
                                              sizeof object_size, &written, 0))) {
            BCryptCloseAlgorithmProvider(algorithm, 0);
            algorithm = nullptr;
        }
    }
};

const Provider& SharedProvider() {
    // Opened on first use, with initialisation guarded by the language when threads race. It has
    // no destructor that closes the handle, so it stays open until the process ends.
    static const Provider kProvider;
    return kProvider;
}

}  // namespace

struct Md5::State {
    BCRYPT_HASH_HANDLE running = nullptr;
    // CNG keeps the running hash inside this buffer, so it must not be resized or freed while the
    // handle lives. ~State destroys the hash in its body, before the members go, and moving an Md5
    // moves just the pointer to State.
    std::vector<UCHAR> running_object;
    std::vector<UCHAR> scratch_object;  // for the copy HexDigest finalises, so feeding can go on
    bool ok = false;

    State() {
        const Provider& p = SharedProvider();
        if (!p.algorithm) return;
        running_object.resize(p.object_size);
        scratch_object.resize(p.object_size);
        ok = BCRYPT_SUCCESS(BCryptCreateHash(p.algorithm, &running, running_object.data(),
                                             p.object_size, nullptr, 0, 0));
        if (!ok) running = nullptr;
    }
    ~State() {
        if (running) BCryptDestroyHash(running);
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
    if (!Ok()) return;
    // BCryptHashData counts in ULONG, 32 bits even on 64-bit Windows.
    while (!data.empty()) {
        // A span of 5368709120 bytes goes in as 4294967295 and then 1073741825.
        const size_t chunk = std::min<size_t>(data.size(), std::numeric_limits<ULONG>::max());
        // The parameter is not const, though CNG only reads the input.
        auto* bytes = reinterpret_cast<PUCHAR>(const_cast<std::byte*>(data.data()));
        if (!BCRYPT_SUCCESS(BCryptHashData(state_->running, bytes, static_cast<ULONG>(chunk), 0))) {
            state_->ok = false;
            return;
        }
        data = data.subspan(chunk);
    }
}

std::string Md5::HexDigest() {
    if (!Ok()) return {};
    BCRYPT_HASH_HANDLE copy = nullptr;
    if (!BCRYPT_SUCCESS(BCryptDuplicateHash(state_->running, &copy, state_->scratch_object.data(),
                                            static_cast<ULONG>(state_->scratch_object.size()), 0)))
        return {};
    UCHAR digest[kDigestSize];
    const bool finished = BCRYPT_SUCCESS(BCryptFinishHash(copy, digest, kDigestSize, 0));
    // Destroyed on success and failure alike, before the next call reuses the scratch buffer.
    BCryptDestroyHash(copy);
    if (!finished) return {};
    return detail::LowerHex(digest, kDigestSize);
}

}  // namespace tarnholt::platform
