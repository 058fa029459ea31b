/*
 * Feeds blocks to an MD5, either directly in Hand or through a ring that the caller fills and
 * HashAside drains on thread_. The caller alternates Next and Hand, then calls Finish. handed_ and
 * hashed_ only grow, under mu_; each modulo the ring size gives the next slot to fill or to hash.
 */
#include "app/client/block_hasher.h"

#include <span>

namespace tarnholt::client {
namespace {

// Enough for the network to run ahead of the hash by a moment's worth.
constexpr size_t kRingBlocks = 4;

}  // namespace

BlockHasher::BlockHasher(platform::Md5& md5, size_t block_size, bool aside)
    : md5_(md5), block_size_(block_size) {
    const size_t count = aside ? kRingBlocks : 1;
    for (size_t i = 0; i < count; ++i)
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
    lengths_.assign(count, 0);
    if (aside) thread_ = std::thread([this] { HashAside(); });
}

BlockHasher::~BlockHasher() {
    Finish();
}

char* BlockHasher::Next() {
    std::unique_lock lock(mu_);
    // With four blocks, handed_ 6 and hashed_ 2 make the caller wait; once hashed_ is 3, slot 2 is
    // free.
    cv_.wait(lock, [&] { return handed_ - hashed_ < blocks_.size(); });
    return blocks_[handed_ % blocks_.size()].get();
}

void BlockHasher::Hand(size_t n) {
    if (!thread_.joinable()) {
        md5_.Update(std::as_bytes(std::span<const char>(blocks_.front().get(), n)));
        return;
    }
    {
        std::lock_guard lock(mu_);
        lengths_[handed_ % blocks_.size()] = n;
        ++handed_;
    }
    cv_.notify_all();
}

void BlockHasher::Finish() {
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    cv_.notify_all();
    thread_.join();
}

void BlockHasher::HashAside() {
    std::unique_lock lock(mu_);
    for (;;) {
        cv_.wait(lock, [&] { return hashed_ < handed_ || stopping_; });
        // stopping_ alone does not end the loop: blocks still in the ring are hashed first.
        if (hashed_ == handed_) return;
        const size_t slot = hashed_ % blocks_.size();
        const size_t n = lengths_[slot];
        // The MD5 runs unlocked so Next and Hand can go on; the slot stays reserved because
        // hashed_ moves only afterwards.
        lock.unlock();
        md5_.Update(std::as_bytes(std::span<const char>(blocks_[slot].get(), n)));
        lock.lock();
        ++hashed_;
        cv_.notify_all();
    }
}

}  // namespace tarnholt::client
