// Byte streams: the one small interface through which the engine reads music
// files and its built-in routines. A stream is a record that begins with ten
// operation slots; a stream kind may leave any slot empty. The engine has one
// kind, the MemoryStream, a read-only view of a block of memory it does not
// own.
//
// Entry points: memory_stream_create and the byte_stream_* wrappers.
// Every operation reports failure as -1 and changes nothing when it fails.
#pragma once

#include <cstdint>

struct ByteStream;

using ByteStreamNameFn = const char* (*)(ByteStream* stream);
using ByteStreamOpenFn = int32_t (*)(ByteStream* stream);
using ByteStreamCloseFn = int32_t (*)(ByteStream* stream);
using ByteStreamReadFn = int32_t (*)(ByteStream* stream, void* buffer, int32_t count);
using ByteStreamWriteFn = int32_t (*)(ByteStream* stream, const void* buffer, int32_t count);
using ByteStreamLengthFn = int32_t (*)(ByteStream* stream);
using ByteStreamTellFn = int32_t (*)(ByteStream* stream);
using ByteStreamSeekFn = int32_t (*)(ByteStream* stream, int32_t delta);
using ByteStreamDestroyFn = void (*)(ByteStream* stream);

struct ByteStream {
    ByteStreamNameFn name_fn;                // name text, or null
    ByteStreamOpenFn open_fn;                // 0 or -1
    ByteStreamCloseFn close_fn;              // 0 or -1
    ByteStreamReadFn read_fn;                // bytes read, or -1
    ByteStreamWriteFn write_fn;              // bytes written, or -1
    ByteStreamLengthFn length_fn;            // total length, or -1
    ByteStreamTellFn tell_fn;                // current position, or -1
    ByteStreamSeekFn seek_forward_fn;        // used for delta > 0; 0 or -1
    ByteStreamSeekFn seek_backward_fn;       // used for delta < 0; 0 or -1
    ByteStreamDestroyFn destroy_fn;          // releases the stream record
};

// Access modes of a stream.
constexpr uint32_t STREAM_MODE_READ = 1;
constexpr uint32_t STREAM_MODE_WRITE = 2;

constexpr int STREAM_LABEL_CHARS = 64;

struct MemoryStream {
    ByteStream ops;                          // the ten slots come first
    uint8_t* base;                           // first byte of the block (not owned)
    int32_t byte_count;                      // size of the block
    int32_t offset;                          // current position, 0 to byte_count
    uint32_t modes;                          // access the stream allows: always read only
    uint32_t open_mode;                      // the allowed modes while open, 0 while closed
    char label[STREAM_LABEL_CHARS + 1];      // "mem://<start>:<end>"
};

// A read-only stream over size bytes at block, or null when block is null
// with a non-zero size, size is negative, or the record cannot be allocated.
// The record comes from engine_alloc and is released by its destroy_fn.
MemoryStream* memory_stream_create(const void* block, int32_t size);

// Wrappers: -1 for a null stream or an empty slot, else the slot's result.
int32_t byte_stream_open(ByteStream* stream);
int32_t byte_stream_close(ByteStream* stream);
int32_t byte_stream_read(ByteStream* stream, void* buffer, int32_t count);
int32_t byte_stream_length(ByteStream* stream);

// position + delta after seeking by delta, position itself when it is -1 or
// delta is 0 (no seek is made), -1 when the seek fails.
int32_t byte_stream_seek_relative(int32_t position, ByteStream* stream, int32_t delta);

// Back to position 0: 0 or -1.
int32_t byte_stream_rewind(ByteStream* stream);

// close_fn, then destroy_fn, each if present; nothing for a null stream.
void byte_stream_close_destroy(ByteStream* stream);

inline ByteStream* memory_stream_base(MemoryStream* stream) {
    return stream ? &stream->ops : nullptr;
}
