// Byte streams: the memory stream's operations and the wrappers around the
// ten slots.
#include "player/byte_stream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "tests/player/disk_test_support.h"

namespace {

class MemoryStreamTest : public EngineTest {
protected:
    ByteStream* open_over(const void* block, int32_t size) {
        stream = memory_stream_base(memory_stream_create(block, size));
        EXPECT_NE(stream, nullptr);
        EXPECT_EQ(byte_stream_open(stream), 0);
        return stream;
    }
    void TearDown() override {
        byte_stream_close_destroy(stream);
        EXPECT_EQ(live_delta(), 0) << "the stream record was not released";
        EngineTest::TearDown();
    }
    ByteStream* stream = nullptr;
    uint8_t block[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
};

TEST_F(MemoryStreamTest, ReadStopsAtTheEndOfTheBlock) {
    open_over(block, 10);
    uint8_t buffer[32];
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(byte_stream_read(stream, buffer, 32), 10);
    EXPECT_EQ(std::memcmp(buffer, block, 10), 0);
    EXPECT_EQ(buffer[10], 0xEE) << "nothing may be written past the bytes read";
    EXPECT_EQ(byte_stream_read(stream, buffer, 32), 0);
    EXPECT_EQ(stream->tell_fn(stream), 10);
}

TEST_F(MemoryStreamTest, ReadsContinueWhereTheLastEnded) {
    open_over(block, 10);
    uint8_t a[4], b[4];
    EXPECT_EQ(byte_stream_read(stream, a, 4), 4);
    EXPECT_EQ(byte_stream_read(stream, b, 4), 4);
    EXPECT_EQ(b[0], 4);
    EXPECT_EQ(byte_stream_read(stream, a, 0), 0);
    EXPECT_EQ(byte_stream_read(stream, a, -1), -1);
    EXPECT_EQ(stream->tell_fn(stream), 8) << "failed and empty reads do not move";
}

TEST_F(MemoryStreamTest, WritingIsRefused) {
    open_over(block, 10);
    const uint8_t data[2] = {0xAA, 0xBB};
    EXPECT_EQ(stream->write_fn(stream, data, 2), -1);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(stream->tell_fn(stream), 0);
}

TEST_F(MemoryStreamTest, OpenCloseStateGuardsEveryOperation) {
    open_over(block, 10);
    EXPECT_EQ(byte_stream_open(stream), -1) << "already open";
    EXPECT_EQ(byte_stream_length(stream), 10);
    EXPECT_EQ(byte_stream_close(stream), 0);
    EXPECT_EQ(byte_stream_close(stream), -1) << "already closed";
    uint8_t buffer[4];
    EXPECT_EQ(byte_stream_length(stream), -1);
    EXPECT_EQ(stream->tell_fn(stream), -1);
    EXPECT_EQ(byte_stream_read(stream, buffer, 4), -1);
    EXPECT_EQ(stream->seek_forward_fn(stream, 1), -1);
    // Opening again starts from the beginning.
    EXPECT_EQ(byte_stream_open(stream), 0);
    EXPECT_EQ(stream->tell_fn(stream), 0);
}

TEST_F(MemoryStreamTest, SeeksStayInsideTheBlock) {
    open_over(block, 10);
    constexpr struct {
        int32_t delta;
        int32_t result;
        int32_t offset_after;
    } steps[] = {
        {10, 0, 10},    // exactly to the end
        {1, -1, 10},    // one further fails, offset unchanged
        {-11, -1, 10},  // before the start fails
        {-10, 0, 0},
        {3, 0, 3},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "delta " << s.delta);
        ByteStreamSeekFn seek = s.delta > 0 ? stream->seek_forward_fn : stream->seek_backward_fn;
        EXPECT_EQ(seek(stream, s.delta), s.result);
        EXPECT_EQ(stream->tell_fn(stream), s.offset_after);
    }
}

TEST_F(MemoryStreamTest, CreationRules) {
    MemoryStream* empty = memory_stream_create(nullptr, 0);
    ASSERT_NE(empty, nullptr) << "a null block of size 0 is a valid empty stream";
    ByteStream* e = memory_stream_base(empty);
    EXPECT_EQ(byte_stream_open(e), 0);
    uint8_t buffer[4];
    EXPECT_EQ(byte_stream_read(e, buffer, 4), 0);
    EXPECT_EQ(byte_stream_length(e), 0);
    byte_stream_close_destroy(e);

    EXPECT_EQ(memory_stream_create(nullptr, 5), nullptr);
    EXPECT_EQ(memory_stream_create(block, -1), nullptr);
    EXPECT_EQ(live_delta(), 0);

    fail_allocation(0);
    EXPECT_EQ(memory_stream_create(block, 10), nullptr);
    allow_allocations();
}

TEST_F(MemoryStreamTest, NameIsTheBlockRange) {
    open_over(block, 10);
    MemoryStream* m = reinterpret_cast<MemoryStream*>(stream);
    char expected[80];
    std::snprintf(expected, sizeof expected, "mem://%p:%p", static_cast<void*>(block),
                  static_cast<void*>(block + 10));
    ASSERT_NE(stream->name_fn(stream), nullptr);
    EXPECT_STREQ(stream->name_fn(stream), expected);
    EXPECT_EQ(m->modes, STREAM_MODE_READ);
    EXPECT_EQ(m->open_mode, STREAM_MODE_READ);
}

// A stream kind that records the seeks made through it.
struct SeekLog {
    ByteStream ops;
    int32_t position;
    int32_t forward_calls, backward_calls, last_delta;
};
int32_t log_tell(ByteStream* s) {
    return reinterpret_cast<SeekLog*>(s)->position;
}
int32_t log_seek_forward(ByteStream* s, int32_t delta) {
    auto* l = reinterpret_cast<SeekLog*>(s);
    ++l->forward_calls;
    l->last_delta = delta;
    l->position += delta;
    return 0;
}
int32_t log_seek_backward(ByteStream* s, int32_t delta) {
    auto* l = reinterpret_cast<SeekLog*>(s);
    ++l->backward_calls;
    l->last_delta = delta;
    if (l->position + delta < 0) return -1;
    l->position += delta;
    return 0;
}

TEST(ByteStream, RewindSeeksBackByThePosition) {
    SeekLog log{};
    log.ops.tell_fn = log_tell;
    log.ops.seek_forward_fn = log_seek_forward;
    log.ops.seek_backward_fn = log_seek_backward;
    log.position = 12;
    EXPECT_EQ(byte_stream_rewind(&log.ops), 0);
    EXPECT_EQ(log.backward_calls, 1);
    EXPECT_EQ(log.last_delta, -12);
    EXPECT_EQ(log.position, 0);
    // At 0 already: no seek is made.
    EXPECT_EQ(byte_stream_rewind(&log.ops), 0);
    EXPECT_EQ(log.backward_calls, 1);
    EXPECT_EQ(log.forward_calls, 0);
}

TEST(ByteStream, SeekRelativePicksTheSlotByDirection) {
    SeekLog log{};
    log.ops.seek_forward_fn = log_seek_forward;
    log.ops.seek_backward_fn = log_seek_backward;
    log.position = 5;
    EXPECT_EQ(byte_stream_seek_relative(5, &log.ops, 3), 8);
    EXPECT_EQ(log.forward_calls, 1);
    EXPECT_EQ(byte_stream_seek_relative(8, &log.ops, -2), 6);
    EXPECT_EQ(log.backward_calls, 1);
    EXPECT_EQ(byte_stream_seek_relative(6, &log.ops, -100), -1) << "the slot's failure passes on";
    EXPECT_EQ(byte_stream_seek_relative(-1, &log.ops, 4), -1);
    EXPECT_EQ(byte_stream_seek_relative(7, &log.ops, 0), 7);
    EXPECT_EQ(log.forward_calls, 1) << "position -1 and delta 0 make no call";
    log.ops.seek_forward_fn = nullptr;
    EXPECT_EQ(byte_stream_seek_relative(6, &log.ops, 1), -1);
}

TEST(ByteStream, WrappersRefuseNullStreamsAndEmptySlots) {
    ByteStream empty{};
    uint8_t buffer[4];
    for (ByteStream* s : {static_cast<ByteStream*>(nullptr), &empty}) {
        EXPECT_EQ(byte_stream_open(s), -1);
        EXPECT_EQ(byte_stream_close(s), -1);
        EXPECT_EQ(byte_stream_read(s, buffer, 4), -1);
        EXPECT_EQ(byte_stream_length(s), -1);
        EXPECT_EQ(byte_stream_rewind(s), -1);
        byte_stream_close_destroy(s);  // nothing to call, nothing to crash
    }
}

}  // namespace
