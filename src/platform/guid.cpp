/*
 * Finds a lasting identifier for this machine, trying the cache, then the machine-wide registry
 * value, then one stored for the user, and at last making and storing a new one. A candidate from
 * the registry counts only if it passes IsValidUuid; otherwise the reason is logged and the search
 * goes on. The sources come in as callables, so the search itself does not touch the registry.
 * LookUpGuid wraps the search to stop exceptions, and GetGuid binds it to the real sources and one
 * process-wide cache.
 */
#include "platform/guid.h"

#include <exception>
#include <random>

#include "logger/logger.h"
#include "platform/host.h"
#include "platform/registry.h"

namespace tarnholt::platform {
namespace {

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isCanonical(std::string_view s) {
    if (s.size() != 36) return false;
    for (size_t i = 0; i < s.size(); ++i) {
        // The dashes of the 8-4-4-4-12 form: 8, then 8+1+4 = 13, 18 and 23.
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? s[i] != '-' : !isHex(s[i])) return false;
    }
    return true;
}

// The casts matter: std::tolower is undefined for negative char values other than EOF.
bool equalFoldAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

Result<std::string> lookUp(const GuidSources& sources, GuidCache& cache) {
    if (auto cached = cache.Get(); !cached.empty()) return cached;

    auto machine = sources.readMachineGuid();
    if (machine && IsValidUuid(*machine)) {
        cache.Set(*machine);
        return *machine;
    }
    if (!machine) TLOG("Failed to get MachineGuid: {}", machine.error());
    else TLOG("MachineGuid is invalid UUID: {}", *machine);

    auto stored = sources.readStoredUuid();
    if (stored && IsValidUuid(*stored)) {
        cache.Set(*stored);
        return *stored;
    }
    if (!stored) TLOG("Failed to get Tarnholt/osuuid: {}", stored.error());
    else TLOG("Tarnholt/osuuid is invalid UUID: {}", *stored);

    std::string fresh = sources.newUuid();
    // Stored before it is cached: an identifier that could not be saved would differ on the next
    // start, so the caller gets an error instead.
    if (auto saved = sources.storeUuid(fresh); !saved)
        return Fail(Wrapf(saved.error(), "unable to generate and save uuid {}"));
    cache.Set(fresh);
    return fresh;
}

}  // namespace

// The length alone picks the form: 36 plain, 32 without dashes, 38 in braces, 45 with the
// 9-character URN prefix. Text is accepted as it stands and not normalised, so callers may receive
// any of these forms.
bool IsValidUuid(std::string_view s) {
    switch (s.size()) {
        case 36:
            return isCanonical(s);
        case 32:
            for (char c : s)
                if (!isHex(c)) return false;
            return true;
        case 38:
            return s.front() == '{' && s.back() == '}' && isCanonical(s.substr(1, 36));
        case 45:
            return equalFoldAscii(s.substr(0, 9), "urn:uuid:") && isCanonical(s.substr(9));
        default:
            return false;
    }
}

std::string NewUuidV4() {
    std::random_device rd;
    unsigned char b[16];
    for (int i = 0; i < 16; i += 4) {
        uint32_t r = rd();
        for (int j = 0; j < 4; ++j) b[i + j] = static_cast<unsigned char>(r >> (8 * j));
    }
    // Keeps the low four bits and forces the high ones: 0xAB becomes 0x4B.
    b[6] = (b[6] & 0x0F) | 0x40;  // version 4
    // Keeps the low six bits, so the digit here is 8, 9, a or b: 0xFF becomes 0xBF.
    b[8] = (b[8] & 0x3F) | 0x80;  // RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Dashes go before these bytes, not characters; four bytes make eight digits, which puts
        // the first dash at index 8.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += kHex[b[i] >> 4];
        out += kHex[b[i] & 15];
    }
    return out;
}

Result<std::string> LookUpGuid(const GuidSources& sources, GuidCache& cache) {
    // A fault deep in a source (a failing random device, say) must not end the
    // program: the caller gets an empty identifier and nothing is cached.
    try {
        return lookUp(sources, cache);
    } catch (const std::exception& e) {
        TLOG("(panic) Failed to get GUID: {}", e.what());
    } catch (...) {
        TLOG("(panic) Failed to get GUID: unknown fault");
    }
    return std::string();
}

Result<std::string> GetGuid() {
    static GuidCache cache;
    static const GuidSources system{
        [] { return readRegistryString(Hive::LocalMachine, kCryptographyKey, "MachineGuid"); },
        [] { return readRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid"); },
        [](const std::string& id) {
            return writeRegistryString(Hive::CurrentUser, kTarnholtKey, "osuuid", id);
        },
        NewUuidV4,
    };
    return LookUpGuid(system, cache);
}

}  // namespace tarnholt::platform
