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

enum class ReadOutcome { Read, Missing, Failed };

ReadOutcome readWhole(const std::string& path, std::string& text, std::string& error) {
    std::error_code ec;
    auto fsPath = PathFromUtf8(path);
    if (!std::filesystem::exists(fsPath, ec) && !ec) return ReadOutcome::Missing;
    std::ifstream in(fsPath, std::ios::binary);
    std::stringstream buffer;
    if (in) buffer << in.rdbuf();
    if (!in || in.bad()) {
        error = fmt::format("open {}: cannot read the file", path);
        return ReadOutcome::Failed;
    }
    text = buffer.str();
    return ReadOutcome::Read;
}

}  // namespace

std::string App::configPath() const {
    return Home + "/launcher.json";
}

void App::LoadConfig() {
    const std::string path = configPath();
    std::string text, readError;
    switch (readWhole(path, text, readError)) {
        case ReadOutcome::Missing: SaveConfig(); return;
        case ReadOutcome::Failed: TLOG("Error reading config file {}: {}", path, readError); return;
        case ReadOutcome::Read: break;
    }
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
    std::lock_guard saving(saveMu_);
    Result<std::string> encoded;
    {
        std::lock_guard lock(mu_);
        auto& accounts = config_.Accounts.items();
        std::stable_sort(
            accounts.begin(), accounts.end(),
            [](const model::Account& a, const model::Account& b) { return b.Used < a.Used; });
        encoded = json::MarshalIndent(config_);
    }
    if (!encoded) {
        TLOG("Error marshalling config: {}", encoded.error());
        return;
    }
    const std::string path = configPath();
    // The saved accounts are nobody else's business; a file an older build
    // left readable to others is narrowed too.
    if (auto written = platform::WriteFileAtomic(path, *encoded, 0600); !written) {
        TLOG("Error saving config file {}: {}", path, written.error());
        return;
    }
    std::error_code ignored;
    std::filesystem::permissions(
        PathFromUtf8(path),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
        std::filesystem::perm_options::replace, ignored);
}

model::AppSettings App::AppGetSettings() {
    std::lock_guard lock(mu_);
    return {config_.AutoLogin, config_.CloseOnGameStart};
}

void App::AppSetSettings(const model::AppSettings& settings) {
    {
        std::lock_guard lock(mu_);
        config_.AutoLogin = settings.AutoLogin;
        config_.CloseOnGameStart = settings.CloseOnGameStart;
    }
    SaveConfig();
}

}  // namespace tarnholt::app
