// An io.Writer (as in Go) over a fixed-size ring that keeps only the newest
// bytes written: a child process's last lines of output stay available for
// error reports however much it prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "base/writer.h"

namespace tarnholt {

// Safe for concurrent writers (stdout and stderr copiers share one).
class RingBuffer : public Writer {
public:
    explicit RingBuffer(size_t capacity);

    // Takes all of `block`, dropping the oldest bytes beyond capacity; of a
    // block longer than the capacity only its tail is kept. Never fails.
    Progress<std::size_t> Write(std::string_view block) override;

    // The kept bytes, oldest first.
    std::string Bytes() const;
    size_t Size() const;
    // Every byte ever written, kept or not.
    uint64_t TotalWritten() const;
    void Reset();

private:
    mutable std::mutex mu_;
    std::string buffer_;
    size_t start_ = 0;  // index of the oldest kept byte
    size_t size_ = 0;
    uint64_t total_ = 0;
};

}  // namespace tarnholt
