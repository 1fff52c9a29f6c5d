// Test support for the loaders: an engine created with counting allocator
// callbacks (so that every test can check that nothing leaks and that no
// request is out of proportion), allocation failure injection, and builders
// for SNDH headers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "player/engine.h"
#include "player/player.h"

struct AllocationLog {
    int64_t live_blocks = 0;
    int64_t calls = 0;
    int64_t fail_at_call = -1;  // this allocation call (counted from 0) fails
    size_t largest_request = 0;
    size_t live_bytes = 0;
    size_t peak_bytes = 0;                        // most bytes live at once
    std::unordered_map<void*, size_t> sizes;      // of the live blocks
};
inline AllocationLog allocation_log;

inline void* counting_alloc(size_t size) {
    const int64_t call = allocation_log.calls++;
    if (size > allocation_log.largest_request) allocation_log.largest_request = size;
    if (call == allocation_log.fail_at_call) return nullptr;
    void* block = std::malloc(size);
    if (!block) return nullptr;
    ++allocation_log.live_blocks;
    allocation_log.sizes[block] = size;
    allocation_log.live_bytes += size;
    if (allocation_log.live_bytes > allocation_log.peak_bytes) allocation_log.peak_bytes = allocation_log.live_bytes;
    return block;
}

inline void counting_release(void* block) {
    if (block) --allocation_log.live_blocks;
    if (const auto it = allocation_log.sizes.find(block); it != allocation_log.sizes.end()) {
        allocation_log.live_bytes -= it->second;
        allocation_log.sizes.erase(it);
    }
    std::free(block);
}

// An engine whose memory comes from the counting callbacks.
inline PlayerEngine* counting_engine(int32_t sampling_rate = 0) {
    PlayerParams params{};
    params.sampling_rate = sampling_rate;
    params.alloc = counting_alloc;
    params.release = counting_release;
    return player_init(&params);
}

// One engine per test; its own record and RAM are counted before the test
// body starts, so live_delta() is what the test itself left behind.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        allocation_log = AllocationLog{};
        engine = counting_engine();
        ASSERT_NE(engine, nullptr) << "the engine could not be created";
        baseline_blocks = allocation_log.live_blocks;
        allocation_log.largest_request = 0;
    }
    void TearDown() override {
        player_shutdown(engine);
        EXPECT_EQ(allocation_log.live_blocks, 0) << "blocks left after shutdown";
    }
    int64_t live_delta() const { return allocation_log.live_blocks - baseline_blocks; }
    // Every allocation from the next one on fails at call number n (0-based).
    void fail_allocation(int64_t n) { allocation_log.fail_at_call = allocation_log.calls + n; }
    void allow_allocations() { allocation_log.fail_at_call = -1; }

    PlayerEngine* engine = nullptr;
    int64_t baseline_blocks = 0;
};

// Builds files byte by byte.
struct Bytes {
    std::vector<uint8_t> v;
    Bytes& text(const std::string& s) {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& cstr(const std::string& s) { return text(s).byte(0); }
    Bytes& byte(uint8_t b) {
        v.push_back(b);
        return *this;
    }
    Bytes& zeros(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
    Bytes& be16(uint32_t x) { return byte(uint8_t(x >> 8)).byte(uint8_t(x)); }
    Bytes& be32(uint32_t x) { return be16(x >> 16).be16(x & 0xFFFF); }
    Bytes& raw(const std::vector<uint8_t>& other) {
        v.insert(v.end(), other.begin(), other.end());
        return *this;
    }
    int32_t size() const { return int32_t(v.size()); }
};

// The start of an SNDH program: three BRA.W (init, exit, play) then the magic.
inline Bytes sndh_start() {
    Bytes b;
    b.be16(0x6000).be16(0x0100).be16(0x6000).be16(0x0100).be16(0x6000).be16(0x0100);
    return b.text("SNDH");
}

// A complete small SNDH file: the header tags given, "HDNS", and some code
// behind it so that the file is longer than the 32 bytes the loader insists on.
inline std::vector<uint8_t> sndh_file(const Bytes& tags) {
    Bytes b = sndh_start();
    b.raw(tags.v).text("HDNS");
    for (int i = 0; i < 16; ++i) b.be16(0x4E75);  // rts
    return b.v;
}
