// LoadConfig / SaveConfig: launcher.json in the home directory.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/app.h"
#include "base/path.h"
#include "json/json.h"
#include "logger/logger.h"
#include "platform/atomic_file.h"

namespace tarnholt::app {
namespace {

// Missing and failed are kept apart because LoadConfig writes a new file only for the first; a
// file that exists but cannot be read is not overwritten there.
enum class ReadOutcome { kRead, kMissing, kFailed };

ReadOutcome ReadWhole(const std::string& path, std::string& text, std::string& error) {
    std::error_code ec;
    auto fs_path = PathFromUtf8(path);
    // If the lookup itself fails, the file is not taken for missing; the open below decides.
    if (!std::filesystem::exists(fs_path, ec) && !ec) return ReadOutcome::kMissing;
    std::ifstream in(fs_path, std::ios::binary);
    std::stringstream buffer;
    // An empty file sets the fail bit on buffer, not on in, so it counts as read, with empty text.
    if (in) buffer << in.rdbuf();
    if (!in || in.bad()) {
        error = fmt::format("open {}: cannot read the file", path);
        return ReadOutcome::kFailed;
    }
    text = buffer.str();
    return ReadOutcome::kRead;
}

}  // namespace

std::string App::ConfigPath() const {
    return home + "/launcher.json";
}

void App::LoadConfig() {
    const std::string path = ConfigPath();
    std::string text, read_error;
    switch (ReadWhole(path, text, read_error)) {
        case ReadOutcome::kMissing: SaveConfig(); return;
        case ReadOutcome::kFailed:
            TLOG("Error reading config file {}: {}", path, read_error);
            return;
        case ReadOutcome::kRead: break;
    }
    // Decoded into a local object, so mu_ is held only for the move into config_.
    model::Config loaded;
    auto decoded = json::Unmarshal(text, loaded);
    {
        std::lock_guard lock(mu_);
        config_ = std::move(loaded);
    }
    // Values decoded before a failure stay; the file is replaced at the next save.
    if (!decoded) TLOG("Error reading config file {}: {}", path, decoded.error());
}

void App::SaveConfig() {
    // Held from encoding to the end of writing, so a slower save cannot put older contents over
    // newer ones. mu_ is taken inside it and released before the disk is touched; callers must not
    // hold mu_.
    std::lock_guard saving(save_mu_);
    Result<std::string> encoded;
    {
        std::lock_guard lock(mu_);
        auto& accounts = config_.accounts.Items();
        // Reorders config_ itself, latest used first; accounts with equal `used` keep their order.
        std::stable_sort(
            accounts.begin(), accounts.end(),
            [](const model::Account& a, const model::Account& b) { return b.used < a.used; });
        encoded = json::MarshalIndent(config_);
    }
    if (!encoded) {
        TLOG("Error marshalling config: {}", encoded.error());
        return;
    }
    const std::string path = ConfigPath();
    // The saved accounts are nobody else's business; a file an older build
    // left readable to others is narrowed too.
    if (auto written = platform::WriteFileAtomic(path, *encoded, 0600); !written) {
        TLOG("Error saving config file {}: {}", path, written.error());
        return;
    }
    // The contents are already saved, so a failure to narrow the permissions is ignored.
    std::error_code ignored;
    std::filesystem::permissions(
        PathFromUtf8(path),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ignored);
}

model::AppSettings App::AppGetSettings() {
    std::lock_guard lock(mu_);
    return {config_.auto_login, config_.close_on_game_start};
}

void App::AppSetSettings(const model::AppSettings& settings) {
    {
        // The block ends before SaveConfig, which locks mu_ itself.
        std::lock_guard lock(mu_);
        config_.auto_login = settings.auto_login;
        config_.close_on_game_start = settings.close_on_game_start;
    }
    SaveConfig();
}

}  // namespace tarnholt::app
