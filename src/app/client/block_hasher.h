// Where a copy's blocks come from and go to be hashed. A large download's MD5
// can run on a thread of its own, so that its next bytes arrive while the last
// ones are hashed instead of waiting for them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/md5.h"

namespace tarnholt::client {

class BlockHasher {
public:
    // `aside`: hash on a thread of its own through a small ring of blocks;
    // otherwise hash each block at once on the caller's thread.
    BlockHasher(platform::Md5& md5, size_t block_size, bool aside);
    // Stops the thread; blocks handed over before are still hashed.
    ~BlockHasher();
    BlockHasher(const BlockHasher&) = delete;
    BlockHasher& operator=(const BlockHasher&) = delete;

    // A block free to fill, waiting while every block is still being hashed.
    char* Next();
    // The block `next` gave holds `n` bytes to hash; it must not be touched again.
    void Hand(size_t n);
    // Returns once everything handed over is in the MD5.
    void Finish();

private:
    void HashAside();

    platform::Md5& md5_;
    const size_t block_size_;
    std::vector<std::unique_ptr<char[]>> blocks_;

    std::mutex mu_;
    std::condition_variable cv_;
    uint64_t handed_ = 0;  // blocks handed over so far
    uint64_t hashed_ = 0;  // of them, in the MD5
    std::vector<size_t> lengths_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace tarnholt::client
