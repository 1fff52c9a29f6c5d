// Locking a span of a sound ring held in host memory: the span split where it
// runs past the ring's end, spans outside the ring refused.
#include "platform/memory_ring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(MemoryRing, SpansSplitAtTheEndAndOutsideSpansAreRefused) {
    constexpr uint32_t SIZE = 64;
    std::vector<uint8_t> ring(SIZE);
    const struct {
        uint32_t at, bytes;
        bool ok;
        uint32_t first_bytes, second_bytes;  // second_bytes 0: no second region
    } cases[] = {
        {0, 16, true, 16, 0},      // inside
        {48, 16, true, 16, 0},     // ends exactly at the end
        {60, 12, true, 4, 8},      // runs past the end
        {0, SIZE, true, SIZE, 0},  // the whole ring from its start
        {32, SIZE, true, 32, 32},  // the whole ring from the middle
        {0, 0, true, 0, 0},        // nothing
        {SIZE, 4, false, 0, 0},    // starts at the end
        {8, SIZE + 4, false, 0, 0},  // longer than the ring
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "at " << c.at << ", " << c.bytes << " bytes");
        RingRegion first{nullptr, 7}, second{nullptr, 7};
        ASSERT_EQ(memory_ring_lock(ring.data(), SIZE, c.at, c.bytes, &first, &second), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(first.data, ring.data() + c.at);
        EXPECT_EQ(first.bytes, c.first_bytes);
        if (c.second_bytes == 0) {
            EXPECT_EQ(second.data, nullptr);
            EXPECT_EQ(second.bytes, 0u);
        } else {
            EXPECT_EQ(second.data, ring.data());
            EXPECT_EQ(second.bytes, c.second_bytes);
        }
    }
}

}  // namespace
