// The log file: appended to across runs, set aside under a timestamped name
// once it would grow past its size limit, with the oldest copies pruned on a
// background task.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>

#include "base/writer.h"
#include "logger/background_task.h"
#include "logger/backup_name.h"
#include "logger/old_copies.h"

namespace tarnholt::logger {

class RotatingFile : public WriteCloser {
public:
    using Clock = std::function<TimePoint()>;
    static constexpr std::int64_t kMaxSize = 5 * 1024 * 1024;

    // Opens nothing yet: the file is opened (and its folder made) by the first
    // write. `clock` (the system clock when empty) names rotated copies and
    // ages them; it is also called from the clean-up thread.
    explicit RotatingFile(std::filesystem::path path, Clock clock = {});
    ~RotatingFile() override;

    // Writes the whole block to the file, rotating first when the block
    // would take the file past kMaxSize. A block longer than kMaxSize is
    // refused.
    Progress<std::size_t> Write(std::string_view block) override;
    // Closes the file; the next write opens it again.
    Status Close() override;

    const std::filesystem::path& Path() const { return path_; }

    // Returns once no clean-up of old copies is waiting or running.
    void WaitForCleanupForTest();

private:
    Status OpenExistingOrNew(std::size_t block_length);
    Status OpenNew();
    Status Rotate();
    Status CloseFile();
    void RequestCleanup();

    const std::filesystem::path path_;
    const Clock clock_;
    std::mutex mu_;
    std::unique_ptr<std::filebuf> file_;
    std::int64_t size_ = 0;
    // Declared last: destroyed first, so no clean-up outlives the members it reads.
    BackgroundTask cleanup_;
};

}  // namespace tarnholt::logger
