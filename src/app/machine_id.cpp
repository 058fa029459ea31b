/*
 * Finds an identifier for this machine by trying the cache, the system's registry value, the
 * per-user stored value and finally a new UUID, in that order. GetGuid supplies the real registry
 * sources and a process-wide cache; LookUpGuid runs the same search on whatever sources it is
 * given and turns exceptions into an empty result. A registry value counts only if it is a valid
 * UUID, otherwise the reason is logged and the next source is tried.
 */
#include "app/machine_id.h"

#include <exception>

#include "base/uuid.h"
#include "logger/logger.h"
#include "platform/registry.h"

namespace tarnholt::app {
namespace {

Result<std::string> LookUp(const GuidSources& sources, GuidCache& cache) {
    // An empty string is the cache's mark for nothing found yet.
    if (auto cached = cache.Get(); !cached.empty()) return cached;

    auto machine = sources.read_machine_guid();
    if (machine && IsValidUuid(*machine)) {
        cache.Set(*machine);
        return *machine;
    }
    if (!machine)
        TLOG("Failed to get MachineGuid: {}", machine.error());
    else
        TLOG("MachineGuid is invalid UUID: {}", *machine);

    auto stored = sources.read_stored_uuid();
    if (stored && IsValidUuid(*stored)) {
        cache.Set(*stored);
        return *stored;
    }
    if (!stored)
        TLOG("Failed to get Tarnholt/osuuid: {}", stored.error());
    else
        TLOG("Tarnholt/osuuid is invalid UUID: {}", *stored);

    std::string fresh = sources.new_uuid();
    // Stored before it is cached: if the write fails, the caller gets the error and the next call
    // searches again, instead of this run using an identifier that a later run could not find.
    TARNHOLT_RETURN_IF_ERROR(sources.store_uuid(fresh), "unable to generate and save uuid {}");
    cache.Set(fresh);
    return fresh;
}

}  // namespace

Result<std::string> LookUpGuid(const GuidSources& sources, GuidCache& cache) {
    // A fault deep in a source (a failing random device, say) must not end the
    // program: the caller gets an empty identifier and nothing is cached.
    try {
        return LookUp(sources, cache);
    } catch (const std::exception& e) {
        TLOG("(panic) Failed to get GUID: {}", e.what());
    } catch (...) {
        TLOG("(panic) Failed to get GUID: unknown fault");
    }
    // This counts as a success, so a caller that tests only for an error carries on with an empty
    // identifier.
    return std::string();
}

Result<std::string> GetGuid() {
    static GuidCache cache;
    static const GuidSources kSystem{
        [] {
            return platform::ReadRegistryString(platform::Hive::kLocalMachine,
                                                platform::kCryptographyKey, "MachineGuid");
        },
        [] {
            return platform::ReadRegistryString(platform::Hive::kCurrentUser,
                                                platform::kTarnholtKey, "osuuid");
        },
        [](const std::string& id) {
            return platform::WriteRegistryString(platform::Hive::kCurrentUser,
                                                 platform::kTarnholtKey, "osuuid", id);
        },
        NewUuidV4,
    };
    return LookUpGuid(kSystem, cache);
}

}  // namespace tarnholt::app
