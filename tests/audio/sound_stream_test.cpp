// The sound stream's refill against a fake ring: how much is written where,
// what a failed cursor read or lock does, and how the thread ends.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "audio/sound_stream.h"
#include "tests/audio/fake_ring.h"

namespace {

struct FillCall {
    uint32_t offset;  // from the start of the ring
    uint32_t bytes;
};

std::vector<FillCall> fill_calls;

// Records each region and marks its bytes, so unwritten ones stay zero.
void recording_callback(void* region, uint32_t bytes) {
    const auto* at = static_cast<uint8_t*>(region);
    fill_calls.push_back({uint32_t(at - fake_ring.memory.data()), bytes});
    std::memset(region, 0xA5, bytes);
}

class SoundStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_ring_reset();
        stream_reset();
        sound_stream.callback = recording_callback;
        fill_calls.clear();
    }
    void TearDown() override {
        stream_reset();
        sound_stream.callback = nullptr;
    }
};

struct FillCase {
    const char* name;
    uint32_t write_pos;
    uint32_t cursor;
    bool cursor_fails;
    bool primed;  // an earlier refill has filled the ring
    std::vector<FillCall> calls;
    uint32_t next_write_pos;
};

const FillCase fill_cases[] = {
    {"first refill: the whole ring", 0, 0, false, false, {{0, 32768}}, 0},
    {"up to the cursor", 4000, 9292, false, true, {{4000, 5292}}, 9292},
    {"across the end: two regions", 30000, 4000, false, true, {{30000, 2768}, {0, 4000}}, 4000},
    {"cursor still at write_pos: nothing played, nothing written", 12000, 12000, false, true, {}, 12000},
    {"cursor still at 0 after the first refill", 0, 0, false, true, {}, 0},
    {"failed cursor read counts as 0", 12000, 20000, true, true, {{12000, 20768}}, 0},
    {"half a frame of cursor is not written", 100, 1002, false, true, {{100, 900}}, 1000},
    {"cursor outside the ring counts as 0", 32000, 40000, false, true, {{32000, 768}}, 0},
};

TEST_F(SoundStreamTest, RefillWritesFromWritePosUpToThePlayCursor) {
    for (const FillCase& c : fill_cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        sound_stream.write_pos = c.write_pos;
        sound_stream.primed = c.primed;
        fake_ring.cursor = c.cursor;
        fake_ring.cursor_failures = c.cursor_fails ? 1 : 0;
        EXPECT_TRUE(stream_fill());
        ASSERT_EQ(fill_calls.size(), c.calls.size());
        uint32_t total = 0;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(fill_calls[i].offset, c.calls[i].offset) << "call " << i;
            EXPECT_EQ(fill_calls[i].bytes, c.calls[i].bytes) << "call " << i;
            total += c.calls[i].bytes;
        }
        // Nothing to write takes no lock.
        ASSERT_EQ(fake_ring.locks.size(), total ? 1u : 0u);
        if (total) {
            EXPECT_EQ(fake_ring.locks[0].at, c.write_pos);
            EXPECT_EQ(fake_ring.locks[0].bytes, total);
        }
        EXPECT_EQ(fake_ring.unlocks, total ? 1 : 0);
        EXPECT_EQ(sound_stream.write_pos, c.next_write_pos);
        EXPECT_TRUE(sound_stream.primed);
        // Exactly the locked span was written.
        size_t marked = 0;
        for (uint8_t b : fake_ring.memory) marked += b == 0xA5;
        EXPECT_EQ(marked, total);
    }
}

// A device (or sound server) that takes its time to start plays nothing for
// many refills: what the first refill wrote stays until it has been played,
// and the stream goes on from there once the cursor moves.
TEST_F(SoundStreamTest, StalledCursorKeepsTheRingAsWrittenUntilItMoves) {
    sound_stream.running = true;
    for (int refill = 0; refill < 60; ++refill) {  // 1.8 s of 30 ms refills
        ASSERT_TRUE(stream_fill());
    }
    ASSERT_EQ(fill_calls.size(), 1u);
    EXPECT_EQ(fill_calls[0].bytes, 32768u);
    fake_ring.cursor = 1024;
    ASSERT_TRUE(stream_fill());
    ASSERT_EQ(fill_calls.size(), 2u);
    EXPECT_EQ(fill_calls[1].offset, 0u);
    EXPECT_EQ(fill_calls[1].bytes, 1024u);
    EXPECT_EQ(sound_stream.write_pos, 1024u);
    // A stop asked for while there is nothing to write still ends the thread.
    sound_stream.stop_requested = true;
    EXPECT_FALSE(stream_fill());
    EXPECT_FALSE(sound_stream.running);
}

TEST_F(SoundStreamTest, UnlockReturnsTheRegionsAsLocked) {
    sound_stream.primed = true;
    sound_stream.write_pos = 30000;
    fake_ring.cursor = 4000;
    ASSERT_TRUE(stream_fill());
    EXPECT_EQ(fake_ring.unlocked_first.data, fake_ring.memory.data() + 30000);
    EXPECT_EQ(fake_ring.unlocked_first.bytes, 2768u);
    EXPECT_EQ(fake_ring.unlocked_second.data, fake_ring.memory.data());
    EXPECT_EQ(fake_ring.unlocked_second.bytes, 4000u);
}

TEST_F(SoundStreamTest, WithoutACallbackTheRingIsLockedButNotWritten) {
    sound_stream.callback = nullptr;
    ASSERT_TRUE(stream_fill());
    EXPECT_EQ(fake_ring.unlocks, 1);
    for (uint8_t b : fake_ring.memory) ASSERT_EQ(b, 0);
}

TEST_F(SoundStreamTest, LostRingIsRestartedUntilTheLockSucceeds) {
    sound_stream.primed = true;
    sound_stream.write_pos = 8000;
    fake_ring.cursor = 16000;
    fake_ring.lock_failures = 3;
    sound_stream.running = true;
    EXPECT_TRUE(stream_fill());
    EXPECT_EQ(fake_ring.restarts, 3);
    ASSERT_EQ(fake_ring.locks.size(), 4u);
    for (const LockCall& lock : fake_ring.locks) {
        EXPECT_EQ(lock.at, 8000u);
        EXPECT_EQ(lock.bytes, 8000u);
    }
    ASSERT_EQ(fill_calls.size(), 1u);
    EXPECT_EQ(sound_stream.write_pos, 16000u);
    EXPECT_TRUE(sound_stream.running);
}

TEST_F(SoundStreamTest, RingThatStaysLostEndsTheThreadAfterABoundedRetry) {
    sound_stream.primed = true;
    sound_stream.write_pos = 8000;
    fake_ring.cursor = 16000;
    fake_ring.lock_failures = -1;
    sound_stream.running = true;
    EXPECT_FALSE(stream_fill());
    EXPECT_EQ(int(fake_ring.locks.size()), STREAM_LOCK_ATTEMPTS);
    EXPECT_EQ(fake_ring.restarts, STREAM_LOCK_ATTEMPTS);
    EXPECT_FALSE(sound_stream.running);
    EXPECT_TRUE(fill_calls.empty());
    EXPECT_EQ(fake_ring.unlocks, 0);
    EXPECT_EQ(sound_stream.write_pos, 8000u);
    // The thread gives up as well, and stream_close does not wait for it.
    stream_reset();
    fake_ring.lock_failures = -1;
    EXPECT_EQ(stream_thread(&sound_stream), 0);
    stream_close();
    EXPECT_EQ(fake_ring.closes, 1);
}

TEST_F(SoundStreamTest, StopRequestEndsTheThreadAfterItsLastRefill) {
    sound_stream.running = true;
    EXPECT_TRUE(stream_fill());
    EXPECT_TRUE(sound_stream.running);
    sound_stream.stop_requested = true;
    fake_ring.cursor = 5292;
    EXPECT_FALSE(stream_fill());
    EXPECT_FALSE(sound_stream.running);
    EXPECT_EQ(fill_calls.size(), 2u);  // the refill itself still happened
    EXPECT_EQ(sound_stream.write_pos, 5292u);
}

TEST_F(SoundStreamTest, ThreadRefillsEvery30MsUntilAskedToStop) {
    EXPECT_EQ(stream_thread(nullptr), 0);
    EXPECT_TRUE(fill_calls.empty());

    sound_stream.running = true;
    fake_ring.on_sleep = [](int ms) {
        EXPECT_EQ(ms, STREAM_REFILL_MS);
        fake_ring.cursor = (fake_ring.cursor + 5292) % 32768;
        if (fake_ring.sleeps == 3) sound_stream.stop_requested = true;
    };
    EXPECT_EQ(stream_thread(&sound_stream), 0);
    EXPECT_EQ(fake_ring.sleeps, 3);
    ASSERT_EQ(fill_calls.size(), 4u);
    EXPECT_EQ(fill_calls[0].bytes, 32768u);
    EXPECT_EQ(fill_calls[1].bytes, 5292u);
    EXPECT_EQ(fill_calls[3].offset, 2u * 5292u);
    EXPECT_FALSE(sound_stream.running);
}

TEST_F(SoundStreamTest, OpenStartsTheRingAndTheThreadInThatOrder) {
    fake_ring.refuse_open = true;
    EXPECT_FALSE(stream_open());
    EXPECT_EQ(fake_ring.threads_started, 0);
    EXPECT_FALSE(sound_stream.running);

    fake_ring.refuse_open = false;
    fake_ring.refuse_thread = true;
    EXPECT_FALSE(stream_open());
    EXPECT_FALSE(sound_stream.running);  // nothing for stream_close to wait on
    EXPECT_EQ(sound_stream.thread, nullptr);

    fake_ring.refuse_thread = false;
    EXPECT_TRUE(stream_open());
    EXPECT_EQ(fake_ring.open_bytes, STREAM_RING_BYTES);
    EXPECT_EQ(fake_ring.open_rate, 44100);
    EXPECT_TRUE(sound_stream.running);
    EXPECT_NE(sound_stream.thread, nullptr);
    // The recorded thread never runs: end it as it would end itself.
    sound_stream.running = false;
    stream_close();
    EXPECT_EQ(fake_ring.threads_closed, 1);
}

TEST_F(SoundStreamTest, CloseWaitsForTheThreadReleasesAndResetsOnce) {
    fake_ring.real_threads = true;
    ASSERT_TRUE(stream_open());
    while (fake_ring.sleeps < 3) {
    }
    stream_close();
    EXPECT_FALSE(sound_stream.running);
    EXPECT_FALSE(sound_stream.stop_requested);
    EXPECT_EQ(sound_stream.thread, nullptr);
    EXPECT_EQ(sound_stream.write_pos, 0u);
    EXPECT_EQ(fake_ring.threads_closed, 1);
    EXPECT_EQ(fake_ring.closes, 1);
    EXPECT_GE(fill_calls.size(), 3u);
    EXPECT_EQ(sound_stream.callback, recording_callback);  // kept by the reset

    stream_close();  // the second one, as at process exit
    EXPECT_EQ(fake_ring.threads_closed, 1);
}

}  // namespace
