// AES-256-GCM under a random key kept per user (mode 0600) in the user's config
// folder. Blob: version byte, 12-byte nonce, cipher text, 16-byte tag. A blob
// from another user or machine meets another key and fails authentication.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>

#include "base/base64.h"
#include "platform/protect.h"
#include "platform/user_dirs.h"

namespace tarnholt::platform {
namespace {

// First byte of each blob; Open refuses any other value, so a change of layout needs a new number
// and a branch for the old one.
constexpr unsigned char kBlobVersion = 1;
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr const char* kKeyFile = "protect.key";

struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// Accepts a key of exactly 32 bytes; a shorter, longer or unreadable file is reported as damaged
// rather than padded or cut.
Result<std::string> ReadKeyFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Fail(Errorf("open {}: {}", path, std::strerror(errno)));
    // One byte more than a key, so that a file that is too long shows up as a read of 33.
    std::string key(kKeySize + 1, '\0');
    ssize_t n = ::read(fd, key.data(), key.size());
    ::close(fd);
    if (n != ssize_t(kKeySize)) return Fail(Errorf("key file {} is damaged", path));
    key.resize(kKeySize);
    return key;
}

// Creates the key once; a concurrent creator in another process wins the link
// and everyone then reads its key.
Result<std::string> CreateKeyFile(const std::string& path) {
    std::string key(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(kKeySize)) != 1)
        return Fail("random source failed");
    // The process id and a random number keep concurrent creators from writing to the same
    // temporary file.
    std::string temp =
        path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(Errorf("create {}: {}", temp, std::strerror(errno)));
    // Synced before the link, so the final name does not appear ahead of the key's bytes.
    bool written = ::write(fd, key.data(), key.size()) == ssize_t(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return Fail(Errorf("write {}: {}", temp, std::strerror(errno)));
    }
    // Unlike rename, link fails when the name exists, so a key that may already have sealed tokens
    // is not replaced.
    int linked = ::link(temp.c_str(), path.c_str());
    // Saved at once, as the unlink may overwrite errno.
    int link_err = errno;
    ::unlink(temp.c_str());
    if (linked != 0 && link_err != EEXIST)
        return Fail(Errorf("create {}: {}", path, std::strerror(link_err)));
    // Reads the file back instead of returning its own bytes, since after EEXIST the valid key is
    // the other creator's.
    return ReadKeyFile(path);
}

// The key is read on every use (a handful of tokens per save): the file, not a
// cache, decides which user's blobs open.
Result<std::string> UserKey(bool create) {
    TARNHOLT_ASSIGN_OR_RETURN(auto dir, UserConfigDir());
    std::string path = dir + "/" + kKeyFile;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return ReadKeyFile(path);
    // A fresh key could not open a blob that already exists, so opening reports the lack of one
    // instead of creating it.
    if (!create) return Fail("no protection key for this user");
    return CreateKeyFile(path);
}

const unsigned char* Bytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

// Lays out the whole blob first and encrypts in place. For "abc" it has 1 + 12 + 3 + 16 = 32
// bytes, with the cipher text at offset 13 and the tag at 16.
Result<std::string> Seal(const std::string& key, std::string_view plain) {
    std::string blob(1 + kNonceSize + plain.size() + kTagSize, '\0');
    auto* out = reinterpret_cast<unsigned char*>(blob.data());
    out[0] = kBlobVersion;
    unsigned char* nonce = out + 1;
    unsigned char* cipher = nonce + kNonceSize;
    // GCM needs a new nonce for each message under the same key. As a result, sealing the same
    // text twice gives different blobs.
    if (RAND_bytes(nonce, int(kNonceSize)) != 1) return Fail("random source failed");
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // GCM adds no padding, so the cipher text is as long as the plain text and the tag belongs
    // right behind it. The 12-byte nonce is GCM's default length and needs no extra call.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), cipher, &len,
                          reinterpret_cast<const unsigned char*>(plain.data()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, int(kTagSize),
                            cipher + plain.size()) != 1)
        return Fail("encryption failed");
    return blob;
}

Result<std::string> Open(const std::string& key, const std::string& blob) {
    // The smallest blob is 29 bytes, with no cipher text. This check also keeps the subtraction
    // for cipher_len from wrapping around.
    if (blob.size() < 1 + kNonceSize + kTagSize || uint8_t(blob[0]) != kBlobVersion)
        return Fail("the data is invalid");
    const unsigned char* nonce = Bytes(blob) + 1;
    const unsigned char* cipher = nonce + kNonceSize;
    size_t cipher_len = blob.size() - 1 - kNonceSize - kTagSize;
    std::string plain(cipher_len, '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    // Copied out because the control call takes a non-const pointer.
    std::string tag = blob.substr(blob.size() - kTagSize);
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The update step already writes plain text, but only the final step compares the tag. Nothing
    // in plain may be used until that step has returned 1.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, Bytes(key), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len, cipher, int(cipher_len)) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + len, &len) != 1) {
        // Wipes what was decrypted before the tag check failed.
        OPENSSL_cleanse(plain.data(), plain.size());
        return Fail("the data cannot be opened by this user (authentication failed)");
    }
    return plain;
}

}  // namespace

Result<std::string> ProtectString(std::string_view plain) {
    // Returns before UserKey, so saving an empty token creates no key file.
    if (plain.empty()) return std::string();
    auto key = UserKey(/*create=*/true);
    // A failure to get the key goes through the same macro as one from Seal, so both receive the
    // same prefix.
    TARNHOLT_ASSIGN_OR_RETURN(auto blob,
                              key ? Seal(*key, plain) : Result<std::string>(Fail(key.error())),
                              "encryptbytes: procencryptdata: {}");
    return Base64Encode(blob);
}

Result<std::string> UnprotectString(std::string_view protected_text) {
    if (protected_text.empty()) return std::string();
    // Decoded before the key is looked up, so malformed text is reported as such even for a user
    // without a key.
    TARNHOLT_ASSIGN_OR_RETURN(auto blob, Base64Decode(protected_text), "decodestring: {}");
    auto key = UserKey(/*create=*/false);
    auto plain = key ? Open(*key, blob) : Result<std::string>(Fail(key.error()));
    if (!plain) return Fail(Wrapf(plain.error(), "decryptbytes: procdecryptdata: {}"));
    return plain;
}

}  // namespace tarnholt::platform
