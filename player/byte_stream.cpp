// Byte streams and the read-only memory stream.
//
// The memory stream is a view of a block it does not own; its record comes
// from engine_alloc. Reads and writes share one transfer routine, although a
// memory stream only ever allows reading.
#include "player/byte_stream.h"

#include <cstdio>
#include <cstring>

#include "player/engine_memory.h"

namespace {

MemoryStream* as_memory(ByteStream* stream) {
    // The slots are the first member, so the record starts where they do.
    return reinterpret_cast<MemoryStream*>(stream);
}

const char* memory_name(ByteStream* stream) {
    if (!stream) return nullptr;
    MemoryStream* m = as_memory(stream);
    return m->label[0] ? m->label : nullptr;
}

int32_t memory_open(ByteStream* stream) {
    if (!stream) return -1;
    MemoryStream* m = as_memory(stream);
    if (m->modes == 0 || m->open_mode != 0) return -1;
    m->offset = 0;
    m->open_mode = m->modes;
    return 0;
}

int32_t memory_close(ByteStream* stream) {
    if (!stream) return -1;
    MemoryStream* m = as_memory(stream);
    if (m->open_mode == 0) return -1;
    m->open_mode = 0;
    return 0;
}

// Moves count bytes between buffer and the block at the current position;
// direction is STREAM_MODE_READ or STREAM_MODE_WRITE. A transfer across the
// end of the block is cut at the end.
int32_t memory_transfer(MemoryStream* m, uint8_t* to_buffer, const uint8_t* from_buffer,
                        int32_t count, uint32_t direction) {
    if ((m->open_mode & direction) == 0 || count < 0) return -1;
    if (count == 0) return 0;
    const int32_t room = m->byte_count - m->offset;
    if (count > room) count = room;
    if (count > 0) {
        if (direction == STREAM_MODE_READ) {
            std::memcpy(to_buffer, m->base + m->offset, size_t(count));
        } else {
            std::memcpy(m->base + m->offset, from_buffer, size_t(count));
        }
    }
    m->offset += count;
    return count;
}

int32_t memory_read(ByteStream* stream, void* buffer, int32_t count) {
    if (!stream) return -1;
    return memory_transfer(as_memory(stream), static_cast<uint8_t*>(buffer), nullptr, count,
                           STREAM_MODE_READ);
}

int32_t memory_write(ByteStream* stream, const void* buffer, int32_t count) {
    if (!stream) return -1;
    return memory_transfer(as_memory(stream), nullptr, static_cast<const uint8_t*>(buffer), count,
                           STREAM_MODE_WRITE);
}

int32_t memory_length(ByteStream* stream) {
    if (!stream) return -1;
    MemoryStream* m = as_memory(stream);
    return m->open_mode ? m->byte_count : -1;
}

int32_t memory_tell(ByteStream* stream) {
    if (!stream) return -1;
    MemoryStream* m = as_memory(stream);
    return m->open_mode ? m->offset : -1;
}

// Forward and backward seeks are the same operation on a memory block.
int32_t memory_seek(ByteStream* stream, int32_t delta) {
    if (!stream) return -1;
    MemoryStream* m = as_memory(stream);
    if (m->open_mode == 0) return -1;
    const int64_t target = int64_t(m->offset) + delta;
    if (target < 0 || target > m->byte_count) return -1;
    m->offset = int32_t(target);
    return 0;
}

void memory_destroy(ByteStream* stream) {
    engine_free(stream);
}

constexpr ByteStream memory_stream_ops = {
    .name_fn = memory_name,
    .open_fn = memory_open,
    .close_fn = memory_close,
    .read_fn = memory_read,
    .write_fn = memory_write,
    .length_fn = memory_length,
    .tell_fn = memory_tell,
    .seek_forward_fn = memory_seek,
    .seek_backward_fn = memory_seek,
    .destroy_fn = memory_destroy,
};

}  // namespace

MemoryStream* memory_stream_create(const void* block, int32_t size) {
    if (size < 0 || (!block && size != 0)) return nullptr;
    auto* m = static_cast<MemoryStream*>(engine_alloc(sizeof(MemoryStream)));
    if (!m) return nullptr;
    std::memset(m, 0, sizeof *m);
    m->ops = memory_stream_ops;
    // The block is never written: modes allows reading only.
    m->base = static_cast<uint8_t*>(const_cast<void*>(block));
    m->byte_count = size;
    m->offset = 0;
    m->modes = STREAM_MODE_READ;
    m->open_mode = 0;
    const auto* start = static_cast<const uint8_t*>(block);
    std::snprintf(m->label, sizeof m->label, "mem://%p:%p", block,
                  static_cast<const void*>(start ? start + size : nullptr));
    return m;
}

int32_t byte_stream_open(ByteStream* stream) {
    return stream && stream->open_fn ? stream->open_fn(stream) : -1;
}

int32_t byte_stream_close(ByteStream* stream) {
    return stream && stream->close_fn ? stream->close_fn(stream) : -1;
}

int32_t byte_stream_read(ByteStream* stream, void* buffer, int32_t count) {
    return stream && stream->read_fn ? stream->read_fn(stream, buffer, count) : -1;
}

int32_t byte_stream_length(ByteStream* stream) {
    return stream && stream->length_fn ? stream->length_fn(stream) : -1;
}

int32_t byte_stream_seek_relative(int32_t position, ByteStream* stream, int32_t delta) {
    if (position == -1 || delta == 0) return position;
    if (!stream) return -1;
    ByteStreamSeekFn seek = delta > 0 ? stream->seek_forward_fn : stream->seek_backward_fn;
    if (!seek || seek(stream, delta) == -1) return -1;
    return int32_t(int64_t(position) + delta);
}

int32_t byte_stream_rewind(ByteStream* stream) {
    const int32_t position = stream && stream->tell_fn ? stream->tell_fn(stream) : -1;
    return byte_stream_seek_relative(position, stream, -position);
}

void byte_stream_close_destroy(ByteStream* stream) {
    if (!stream) return;
    if (stream->close_fn) stream->close_fn(stream);
    if (stream->destroy_fn) stream->destroy_fn(stream);
}
