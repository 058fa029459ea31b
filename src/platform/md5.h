// MD5 for checking files against the delivery service's lists; fed block by
// block while a download is received or a file is read.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tarnholt::platform {

class Md5 {
public:
    Md5();
    ~Md5();
    Md5(Md5&&) noexcept;
    Md5& operator=(Md5&&) noexcept;
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    // No allocation: safe on the path of every received block.
    void Update(std::span<const std::byte> data) noexcept;
    void Update(std::string_view data) noexcept;

    // 32 lower-case hex digits of everything fed so far; feeding may go on
    // afterwards (like Go's hash.Sum). Empty when !ok().
    std::string HexDigest();

    // False when the system offers no MD5 (a crypto library restricted to
    // approved algorithms) or after a move; nothing is hashed then.
    bool Ok() const noexcept;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// MD5 of `data` as 32 lower-case hex digits; empty when !Md5().ok().
std::string Md5Hex(std::string_view data);

namespace detail {

inline std::string LowerHex(const unsigned char* bytes, std::size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(size * 2, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        out[2 * i] = kDigits[bytes[i] >> 4];
        out[2 * i + 1] = kDigits[bytes[i] & 0x0f];
    }
    return out;
}

}  // namespace detail

inline void Md5::Update(std::string_view data) noexcept {
    Update(std::as_bytes(std::span<const char>(data.data(), data.size())));
}

inline std::string Md5Hex(std::string_view data) {
    Md5 md5;
    md5.Update(data);
    return md5.HexDigest();
}

}  // namespace tarnholt::platform
