#include "logger/logger.h"

#include <chrono>
#include <mutex>

#include "base/path.h"
#include "logger/line_format.h"
#include "logger/rotating_file.h"
#include "logger/stderr_writer.h"
#include "logger/tee_writer.h"
#include "platform/local_time.h"

namespace tarnholt::logger {

namespace {

struct State {
    std::mutex mu;
    std::shared_ptr<RotatingFile> file;  // set by Init
    std::shared_ptr<WriteCloser> output = std::make_shared<StderrWriter>();
};

// Never destroyed, so that code running during static destruction can still log.
State& Shared() {
    static State* s = new State;
    return *s;
}

// Swaps the wiring in; the replaced file is released outside the lock, since
// releasing it may wait for its clean-up task.
void Install(std::shared_ptr<RotatingFile> file, std::shared_ptr<WriteCloser> output) {
    State& s = Shared();
    std::lock_guard lock(s.mu);
    std::swap(s.file, file);
    std::swap(s.output, output);
}

}  // namespace

void Init(const std::string& path) {
    InitWithOutputs(std::make_shared<RotatingFile>(PathFromUtf8(path)), nullptr);
}

void InitWithOutputs(std::shared_ptr<RotatingFile> file,
                     std::shared_ptr<WriteCloser> error_output) {
    if (!error_output) error_output = std::make_shared<StderrWriter>();
    auto tee = std::make_shared<FailSafeTeeWriterCloser>(
        std::vector<std::shared_ptr<WriteCloser>>{file, std::move(error_output)});
    Install(std::move(file), std::move(tee));
}

void ResetForTest(std::shared_ptr<WriteCloser> error_output) {
    if (!error_output) error_output = std::make_shared<StderrWriter>();
    Install(nullptr, std::move(error_output));
}

void Close() {
    try {
        State& s = Shared();
        std::lock_guard lock(s.mu);
        if (s.file) (void)s.file->Close();
    } catch (...) {
    }
}

void Print(std::source_location where, std::string_view message) noexcept {
    try {
        auto now = std::chrono::system_clock::now();
        auto unix_seconds =
            std::chrono::floor<std::chrono::seconds>(now).time_since_epoch().count();
        std::int32_t offset = platform::LocalUtcOffset(unix_seconds);
        State& s = Shared();
        std::lock_guard lock(s.mu);
        std::optional<std::source_location> location;
        if (s.file) location = where;
        // One write per line, under the lock: lines never interleave.
        (void)s.output->Write(FormatLine(now, offset, location, message));
    } catch (...) {
        // Logging must not fail the caller.
    }
}

}  // namespace tarnholt::logger
