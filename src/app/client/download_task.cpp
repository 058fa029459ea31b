/*
 * Decides whether a transfer may continue a partial file, and keeps the small JSON record that
 * says how far it got. LoadResume turns a record left on disk into resume and resume_offset,
 * SaveResume moves both forward once a new record is written, and RemoveResume clears both and
 * deletes the record. None of the three does anything for a task that fails CanResume, and
 * RemainingBytes relies on the two fields they share.
 */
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

bool ReadWhole(const fs::path& path, std::string& text) {
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) return false;
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad()) return false;
    text = std::move(content).str();
    return true;
}

}  // namespace

const model::CdnFile* DownloadTask::DeflateVariant() const {
    auto it = in.versions.find(kDeflate);
    return it == in.versions.end() ? nullptr : &it->second;
}

bool DownloadTask::CanResume() const {
    return in.versions.empty() && in.size >= kResumeMinSize;
}

int64_t DownloadTask::RemainingBytes() const {
    const model::CdnFile* variant = DeflateVariant();
    // For a 10 MiB file without variants and a resume_offset of 4 MiB, the result is 6 MiB.
    int64_t size = variant ? variant->size : in.size;
    if (resume) size -= resume_offset;
    return size;
}

void DownloadTask::LoadResume() {
    if (!CanResume()) return;
    try {
        const fs::path file = PathFromUtf8(out);
        const fs::path record = PathFromUtf8(ResumePath());
        std::error_code ec;
        if (!fs::exists(file, ec)) return;
        std::string text;
        if (!ReadWhole(record, text)) return;

        ResumeData data;
        // A record with another MD5 describes different content under the same path, so its offset
        // means nothing for the file wanted now.
        bool valid = json::Unmarshal(text, data).has_value() && data.md5 == in.md5;
        if (valid) {
            const auto size = fs::file_size(file, ec);
            // Longer is fine: data written after the last record is cut
            // off when the transfer resumes.
            valid = !ec && data.saved > 0 && static_cast<int64_t>(size) >= data.saved;
        }
        if (!valid) {
            fs::remove(record, ec);
            return;
        }
        resume = true;
        resume_offset = data.saved;
    } catch (const std::exception&) {
        // Without a usable record the file is simply fetched from the start.
    }
}

bool DownloadTask::SaveResume(int64_t offset) {
    if (!CanResume()) return false;
    try {
        std::error_code ec;
        if (!fs::exists(PathFromUtf8(out), ec)) return false;
        auto encoded = json::Marshal(ResumeData{in.md5, offset});
        if (!encoded) return false;
        // Whole or not at all: a kill while it is written leaves the last one.
        if (!platform::WriteFileAtomic(ResumePath(), *encoded)) return false;
    } catch (const std::exception&) {
        return false;
    }
    // Changed only after the record is on disk, so a failed save leaves the fields at the previous
    // offset.
    resume = true;
    resume_offset = offset;
    return true;
}

void DownloadTask::RemoveResume() {
    if (!CanResume()) return;
    resume = false;
    resume_offset = 0;
    try {
        std::error_code ec;
        fs::remove(PathFromUtf8(ResumePath()), ec);
    } catch (const std::exception&) {
    }
}

}  // namespace tarnholt::client
