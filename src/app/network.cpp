/*
 * Keeps the one table of base addresses for the process, filled on the first call of Net and
 * handed out by copy under a lock. Filling it starts from the compiled table and, in a development
 * build, lays a JSON file over it. A test that sets its own table before the first Net call keeps
 * the file from being read at all.
 */
#include "app/network.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

#include "base/path.h"
#include "build/build_info.h"
#include "logger/logger.h"
#include "platform/self_process.h"

namespace tarnholt::app {
namespace {

build::Network LoadActive() {
    const build::Network& compiled = build::CompiledNetwork();
    const std::string file = platform::GetEnv("TARNHOLT_NETWORK").value_or("");
    if (!build::IsDevBuild() || file.empty()) return compiled;
    std::ifstream in(PathFromUtf8(file), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A file that did not open leaves the input stream failed. An empty file does not: it reaches
    // the decoder as empty text.
    if (!in) {
        TLOG("Error reading network file {}: cannot read the file", file);
        return compiled;
    }
    auto applied = ApplyNetworkOverrides(compiled, text.str());
    if (!applied) {
        TLOG("Error reading network file {}: {}", file, applied.error());
        return compiled;
    }
    return *applied;
}

}  // namespace

Result<build::Network> ApplyNetworkOverrides(const build::Network& base,
                                             std::string_view json_text) {
    NetworkOverrides merged;
    // The base is copied in before decoding, so a key missing from the JSON leaves its address as
    // it was.
    static_cast<build::Network&>(merged) = base;
    TARNHOLT_RETURN_IF_ERROR(json::Unmarshal(json_text, merged));
    return static_cast<build::Network>(merged);
}

namespace {

struct Active {
    std::mutex mu;
    std::optional<build::Network> network;
};

Active& ActiveNetwork() {
    static Active instance;
    return instance;
}

}  // namespace

build::Network Net() {
    auto& a = ActiveNetwork();
    std::lock_guard lock(a.mu);
    // Loading under the lock makes other first callers wait for this result rather than read the
    // file again.
    if (!a.network) a.network = LoadActive();
    return *a.network;
}

void SetNetworkForTesting(const build::Network& network) {
    auto& a = ActiveNetwork();
    std::lock_guard lock(a.mu);
    a.network = network;
}

}  // namespace tarnholt::app
