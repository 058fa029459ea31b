// A file server on 127.0.0.1 for tests of the download workers: serves files
// by path, optionally honouring ranges, and misbehaves on request (error
// statuses, dropped connections, corrupted bytes, bodies held mid-way). It
// records every request and how many were being answered at once.
//
// Header-only: the test build compiles only *_test.cpp files in this folder.
#pragma once

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/cdn.h"
#include "platform/md5.h"
#include "support/slow_server.h"

namespace tarnholt::testing {

// Deterministic, poorly compressible bytes: byte `offset` of a pattern file.
inline char PatternByte(int64_t offset) {
    uint64_t x = static_cast<uint64_t>(offset) * 0x9E3779B97F4A7C15ull;
    x ^= x >> 29;
    x *= 0xBF58476D1CE4E5B9ull;
    return static_cast<char>(x >> 56);
}

inline std::string PatternBytes(int64_t size) {
    std::string out(static_cast<size_t>(size), '\0');
    for (int64_t i = 0; i < size; ++i) out[static_cast<size_t>(i)] = PatternByte(i);
    return out;
}

struct ServedFile {
    int64_t size = 0;
    // Fills `out` with `n` bytes from `offset`.
    std::function<void(int64_t offset, char* out, size_t n)> fill;

    bool accept_ranges = false;  // "Accept-Ranges: bytes"; "Range: bytes=N-" answered with 206
    bool ignore_range = false;   // a range request gets 200 and the whole file
    std::vector<int> statuses;   // request i gets statuses[i] and no body, when that is not 0
    int64_t cut_after =
        -1;  // the first `cut_count` bodies stop after this many bytes (connection dropped)
    int cut_count = 0;
    int corrupt_count =
        0;  // the first `corrupt_count` bodies from offset 0 have their first byte changed
    int64_t hold_after = -1;   // each body waits after this many bytes until Release(path)
    bool hold_answer = false;  // each request waits before its answer until Release(path)
    std::chrono::milliseconds piece_pause{0};  // between 64 KiB pieces: a slow line

    static ServedFile Bytes(std::string content) {
        auto data = std::make_shared<const std::string>(std::move(content));
        ServedFile file;
        file.size = static_cast<int64_t>(data->size());
        file.fill = [data](int64_t offset, char* out, size_t n) {
            std::copy_n(data->data() + offset, n, out);
        };
        return file;
    }
    // Generated as it is sent: any size without the memory.
    static ServedFile Pattern(int64_t size) {
        ServedFile file;
        file.size = size;
        file.fill = [](int64_t offset, char* out, size_t n) {
            for (size_t i = 0; i < n; ++i) out[i] = PatternByte(offset + static_cast<int64_t>(i));
        };
        return file;
    }
};

struct SeenRequest {
    std::string path;
    std::string range;  // the Range header, "" when absent
};

class TransferServer {
public:
    TransferServer() {
        server_.Http().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            Respond(req, res);
        });
        server_.Start();
    }

    ~TransferServer() {
        std::lock_guard lock(mu_);
        stopping_ = true;
        cv_.notify_all();
    }

    TransferServer(const TransferServer&) = delete;
    TransferServer& operator=(const TransferServer&) = delete;

    // `path` starts with "/".
    void Serve(const std::string& path, ServedFile file) {
        std::lock_guard lock(mu_);
        files_[path] = std::make_shared<Entry>(Entry{std::move(file)});
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

    // Lets the requests held for `path` go on, and all later ones.
    void Release(const std::string& path) {
        std::lock_guard lock(mu_);
        if (auto it = files_.find(path); it != files_.end()) it->second->released = true;
        cv_.notify_all();
    }
    // Waits until `count` requests for `path` are being held.
    bool WaitHeld(const std::string& path, int count = 1,
                  std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, timeout, [&] {
            auto it = files_.find(path);
            return it != files_.end() && it->second->held >= count;
        });
    }
    bool WaitInFlight(int count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, timeout, [&] { return in_flight_ >= count; });
    }

    std::vector<SeenRequest> Requests(const std::string& path) const {
        std::lock_guard lock(mu_);
        std::vector<SeenRequest> out;
        for (const auto& seen : seen_)
            if (seen.path == path) out.push_back(seen);
        return out;
    }
    size_t RequestCount() const {
        std::lock_guard lock(mu_);
        return seen_.size();
    }
    // The most requests answered at the same time so far. A request counts
    // until the last byte of its answer is handed to the connection.
    int PeakInFlight() const {
        std::lock_guard lock(mu_);
        return peak_;
    }

private:
    struct Entry {
        ServedFile file;
        int requests = 0;
        int held = 0;
        bool released = false;
    };

    // One answer's progress, shared by its provider calls.
    struct Answer {
        std::shared_ptr<Entry> entry;
        int64_t start = 0;  // first byte offset sent
        int64_t end = 0;    // one past the last
        int64_t sent = 0;
        bool cut = false;
        bool corrupt = false;
        bool left = false;  // no longer counted in flight
        std::vector<char> buffer = std::vector<char>(64 * 1024);
    };

    void Leave(Answer& answer) {
        std::lock_guard lock(mu_);
        if (answer.left) return;
        answer.left = true;
        --in_flight_;
        cv_.notify_all();
    }

    // Waits for Release unless the server is going away; false then.
    bool Hold(Entry& entry) {
        std::unique_lock lock(mu_);
        ++entry.held;
        cv_.notify_all();
        cv_.wait(lock, [&] { return entry.released || stopping_; });
        --entry.held;
        return !stopping_;
    }

    void Respond(const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<Entry> entry;
        auto answer = std::make_shared<Answer>();
        int request = 0;
        {
            std::lock_guard lock(mu_);
            seen_.push_back({req.path, req.get_header_value("Range")});
            if (++in_flight_ > peak_) peak_ = in_flight_;
            cv_.notify_all();
            if (auto it = files_.find(req.path); it != files_.end()) {
                entry = it->second;
                request = entry->requests++;
            }
        }
        if (!entry) {
            res.status = 404;
            Leave(*answer);
            return;
        }
        answer->entry = entry;
        const ServedFile& file = entry->file;
        if (file.hold_answer && !Hold(*entry)) {
            res.status = 503;
            Leave(*answer);
            return;
        }
        if (request < static_cast<int>(file.statuses.size()) && file.statuses[request] != 0) {
            res.status = file.statuses[request];
            Leave(*answer);
            return;
        }
        answer->cut = request < file.cut_count;
        if (file.accept_ranges) res.set_header("Accept-Ranges", "bytes");

        const bool ranged = req.ranges.size() == 1;
        if (ranged && file.accept_ranges && !file.ignore_range) {
            // httplib answers 206 with Content-Range and asks the provider for the range only.
            answer->start = std::clamp<int64_t>(req.ranges[0].first, 0, file.size);
        }
        answer->end = file.size;
        answer->corrupt = answer->start == 0 && request < file.corrupt_count;

        auto release = [this, answer](bool) { Leave(*answer); };
        if (ranged && !(file.accept_ranges && !file.ignore_range)) {
            // Chunked, so that httplib cannot slice the range out by itself.
            res.status = 200;
            res.set_chunked_content_provider(
                "application/octet-stream",
                [this, answer](size_t, httplib::DataSink& sink) {
                    return Pump(*answer, sink, true);
                },
                release);
        } else {
            res.set_content_provider(
                static_cast<size_t>(file.size), "application/octet-stream",
                [this, answer](size_t, size_t, httplib::DataSink& sink) {
                    return Pump(*answer, sink, false);
                },
                release);
        }
    }

    // Sends the next piece of an answer; false drops the connection.
    bool Pump(Answer& answer, httplib::DataSink& sink, bool chunked) {
        const ServedFile& file = answer.entry->file;
        const int64_t left = answer.end - answer.start - answer.sent;
        if (left <= 0) {
            Leave(answer);
            if (chunked) sink.done();
            return true;
        }
        int64_t n = std::min<int64_t>(left, static_cast<int64_t>(answer.buffer.size()));
        if (answer.cut) {
            n = std::min(n, file.cut_after - answer.sent);
            if (n <= 0) {
                Leave(answer);
                return false;
            }
        }
        if (file.hold_after >= 0) {
            if (answer.sent == file.hold_after && !Hold(*answer.entry)) {
                Leave(answer);
                return false;
            }
            if (answer.sent < file.hold_after) n = std::min(n, file.hold_after - answer.sent);
        }
        if (file.piece_pause.count() > 0) std::this_thread::sleep_for(file.piece_pause);
        const int64_t offset = answer.start + answer.sent;
        file.fill(offset, answer.buffer.data(), static_cast<size_t>(n));
        if (answer.corrupt && offset == 0) answer.buffer[0] = static_cast<char>(~answer.buffer[0]);
        // Counted out before the client can see its last byte, so that the
        // client's next request can never overlap this one in the count.
        if (n == left && !chunked) Leave(answer);
        if (!sink.write(answer.buffer.data(), static_cast<size_t>(n))) {
            Leave(answer);
            return false;
        }
        answer.sent += n;
        return true;
    }

    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::map<std::string, std::shared_ptr<Entry>> files_;
    std::vector<SeenRequest> seen_;
    int in_flight_ = 0;
    int peak_ = 0;
    bool stopping_ = false;
    SlowServer server_;  // last: stops before the state its handlers use goes away
};

// Serves `content` at /files/PATH and returns the file-list entry naming it.
inline model::CdnFile ServeListed(TransferServer& server, const std::string& path,
                                  const std::string& content) {
    model::CdnFile f;
    f.path = path;
    f.size = static_cast<int64_t>(content.size());
    f.md5 = platform::Md5Hex(content);
    f.url = server.Url("/files/" + path);
    server.Serve("/files/" + path, ServedFile::Bytes(content));
    return f;
}

}  // namespace tarnholt::testing
