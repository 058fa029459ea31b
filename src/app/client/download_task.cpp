#include "app/client/download_task.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "base/path.h"
#include "platform/atomic_file.h"

namespace tarnholt::client {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kResumeMinSize = 5 * 1024 * 1024;
constexpr const char* kDeflate = "deflate";

bool readWhole(const fs::path& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return false;
    text = std::move(content).str();
    return true;
}

}  // namespace

const model::CdnFile* downtask::deflateVariant() const {
    auto it = in.Versions.find(kDeflate);
    return it == in.Versions.end() ? nullptr : &it->second;
}

bool downtask::canResume() const {
    return in.Versions.empty() && in.Size >= kResumeMinSize;
}

int64_t downtask::remainingBytes() const {
    const model::CdnFile* variant = deflateVariant();
    int64_t size = variant ? variant->Size : in.Size;
    if (resume) size -= resumeOffset;
    return size;
}

void downtask::loadResume() {
    if (!canResume()) return;
    try {
        const fs::path file = PathFromUtf8(out);
        const fs::path record = PathFromUtf8(resumePath());
        std::error_code ec;
        if (!fs::exists(file, ec)) return;
        std::string text;
        if (!readWhole(record, text)) return;

        resumeData data;
        bool valid = json::Unmarshal(text, data).has_value() && data.MD5 == in.MD5;
        if (valid) {
            const auto size = fs::file_size(file, ec);
            // Longer is fine: data written after the last record is cut
            // off when the transfer resumes.
            valid = !ec && data.Saved > 0 && static_cast<int64_t>(size) >= data.Saved;
        }
        if (!valid) {
            fs::remove(record, ec);
            return;
        }
        resume = true;
        resumeOffset = data.Saved;
    } catch (const std::exception&) {
        // Without a usable record the file is simply fetched from the start.
    }
}

bool downtask::saveResume(int64_t offset) {
    if (!canResume()) return false;
    try {
        std::error_code ec;
        if (!fs::exists(PathFromUtf8(out), ec)) return false;
        auto encoded = json::Marshal(resumeData{in.MD5, offset});
        if (!encoded) return false;
        // Whole or not at all: a kill while it is written leaves the last one.
        if (!platform::WriteFileAtomic(resumePath(), *encoded)) return false;
    } catch (const std::exception&) {
        return false;
    }
    resume = true;
    resumeOffset = offset;
    return true;
}

void downtask::removeResume() {
    if (!canResume()) return;
    resume = false;
    resumeOffset = 0;
    try {
        std::error_code ec;
        fs::remove(PathFromUtf8(resumePath()), ec);
    } catch (const std::exception&) {
    }
}

}  // namespace tarnholt::client
