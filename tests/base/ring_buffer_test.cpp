/*
 * Checks that RingBuffer retains the newest bytes up to its capacity while reporting full success
 * for each write, and that WriterFunc hands blocks to a callback. The table test writes through
 * the Writer interface, reads contents and counters back, then resets the buffer and writes again.
 * Another test runs two writers and a reader at once.
 */
#include "base/ring_buffer.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/writer_func.h"

namespace tarnholt {
namespace {

struct RingCase {
    const char* name;
    size_t capacity;
    std::vector<std::string> writes;
    std::string kept;
};

TEST(RingBuffer, KeepsTheNewestBytes) {
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyz";
    // In the repeated wrap case the contents go from abc to cdef, efgh, fghi and finally ijkl.
    const RingCase cases[] = {
        {"fits", 8, {"abc", "de"}, "abcde"},
        {"exactly full", 4, {"ab", "cd"}, "abcd"},
        {"wraps once", 5, {"abcd", "efg"}, "cdefg"},
        {"wraps repeatedly", 4, {"abc", "def", "gh", "i", "jkl"}, "ijkl"},
        {"block as large as capacity", 4, {"ab", "wxyz"}, "wxyz"},
        {"big block keeps its tail", 5, {"ab", alphabet}, "vwxyz"},
        {"big block then small", 5, {alphabet, "12"}, "xyz12"},
        {"small after wrap then big", 3, {"ab", "cd", alphabet, "!"}, "yz!"},
        {"empty writes", 3, {"", "ab", ""}, "ab"},
        {"zero capacity", 0, {"abc"}, ""},
    };
    for (const auto& c : cases) {
        RingBuffer ring(c.capacity);
        Writer& sink = ring;
        size_t total = 0;
        for (const auto& w : c.writes) {
            auto [n, status] = sink.Write(w);
            // Dropped bytes still count as written, so an oversized block or a zero capacity
            // reports the full length.
            EXPECT_EQ(n, w.size()) << c.name;
            EXPECT_TRUE(status) << c.name;
            total += w.size();
        }
        EXPECT_EQ(ring.Bytes(), c.kept) << c.name;
        EXPECT_EQ(ring.Size(), c.kept.size()) << c.name;
        EXPECT_EQ(ring.TotalWritten(), total) << c.name;

        ring.Reset();
        EXPECT_EQ(ring.Bytes(), "") << c.name;
        EXPECT_EQ(ring.TotalWritten(), 0u) << c.name;
        EXPECT_TRUE(ring.Write("XY").status) << c.name;
        // Capacity 0 gives substr(2), an empty string, while capacity 3 or more gives substr(0),
        // the whole of XY.
        EXPECT_EQ(ring.Bytes(), std::string("XY").substr(2 - std::min<size_t>(2, c.capacity)))
            << c.name;
    }
}

TEST(RingBuffer, ConcurrentWritersKeepWholeBytes) {
    RingBuffer ring(64);
    constexpr int kBlocks = 2000;
    auto writer = [&](char fill) {
        for (int i = 0; i < kBlocks; ++i) EXPECT_TRUE(ring.Write(std::string(7, fill)).status);
    };
    std::thread a(writer, 'a'), b(writer, 'b');
    for (int i = 0; i < 100; ++i) (void)ring.Bytes();
    a.join();
    b.join();

    EXPECT_EQ(ring.TotalWritten(), 2u * 7 * kBlocks);
    const std::string kept = ring.Bytes();
    ASSERT_EQ(kept.size(), 64u);
    // Writes are atomic: the newest byte ends a complete 7-byte block.
    const char last = kept.back();
    // Since 64 is nine blocks of 7 plus 1, the oldest byte is left from a cut block.
    EXPECT_EQ(kept.substr(64 - 7), std::string(7, last));
}

TEST(WriterFunc, HandsOverWholeBlocksAndReportsTheFunctionsStatus) {
    std::string seen;
    util::WriterFunc sink([&](std::string_view block) -> Status {
        if (block == "bad") return Fail("refused");
        seen.append(block);
        return {};
    });
    Writer& writer = sink;
    auto [n, status] = writer.Write("hello ");
    EXPECT_EQ(n, 6u);
    EXPECT_TRUE(status);
    auto [n2, status2] = writer.Write("bad");
    // The length is reported in full even on refusal, so only the status tells of the failure.
    EXPECT_EQ(n2, 3u);
    ASSERT_FALSE(status2);
    EXPECT_EQ(status2.error().Message(), "refused");
    EXPECT_EQ(seen, "hello ");
}

}  // namespace
}  // namespace tarnholt
