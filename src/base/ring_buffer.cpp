/*
 * Keeps the newest bytes of a stream in fixed storage, with one mutex guarding all state. The kept
 * bytes begin at start_ and run for size_ bytes, wrapping past the end of storage; Write moves
 * that window forward and Bytes unrolls it into order.
 */
#include "base/ring_buffer.h"

#include <algorithm>
#include <cstring>

namespace tarnholt {

RingBuffer::RingBuffer(size_t capacity) : buffer_(capacity, '\0') {}

Progress<std::size_t> RingBuffer::Write(std::string_view block) {
    std::lock_guard lock(mu_);
    // Counted before the early return, so a buffer of capacity 0 still tracks its total.
    total_ += block.size();
    const size_t capacity = buffer_.size();
    if (capacity == 0 || block.empty()) return {block.size(), {}};

    if (block.size() >= capacity) {
        std::memcpy(buffer_.data(), block.data() + block.size() - capacity, capacity);
        start_ = 0;
        size_ = capacity;
        return {block.size(), {}};
    }

    // Copy in at most two pieces: up to the end of storage, then from its start.
    const size_t end = (start_ + size_) % capacity;
    // With capacity 8, start_ 0 and size_ 6, writing 5 bytes puts 2 at index 6 and 3 at index 0;
    // grown is 11, so start_ moves to 3.
    const size_t first = std::min(block.size(), capacity - end);
    std::memcpy(buffer_.data() + end, block.data(), first);
    std::memcpy(buffer_.data(), block.data() + first, block.size() - first);

    const size_t grown = size_ + block.size();
    if (grown > capacity) {
        start_ = (start_ + grown - capacity) % capacity;
        size_ = capacity;
    } else {
        size_ = grown;
    }
    return {block.size(), {}};
}

std::string RingBuffer::Bytes() const {
    std::lock_guard lock(mu_);
    std::string out;
    out.reserve(size_);
    const size_t first = std::min(size_, buffer_.size() - start_);
    out.append(buffer_, start_, first);
    out.append(buffer_, 0, size_ - first);
    return out;
}

size_t RingBuffer::Size() const {
    std::lock_guard lock(mu_);
    return size_;
}

uint64_t RingBuffer::TotalWritten() const {
    std::lock_guard lock(mu_);
    return total_;
}

void RingBuffer::Reset() {
    std::lock_guard lock(mu_);
    // The old bytes stay in storage, but a size_ of 0 hides them.
    start_ = 0;
    size_ = 0;
    total_ = 0;
}

}  // namespace tarnholt
