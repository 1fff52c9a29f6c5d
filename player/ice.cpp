// ICE depacker.
//
// The packed file is consumed from its end towards its start: bit-buffer
// refills and literal bytes are taken from the same backward-moving read
// position. The output is written from its end towards its start, as literal
// runs and strings copied from the bytes already written above the write
// position. Positions are kept as offsets so that a hostile file can move
// them anywhere without forming a pointer outside its block; every byte
// access is checked first and a violation sets an error flag.
#include "player/ice.h"

#include <cstring>
#include <iterator>

#include "cpu/big_endian.h"
#include "player/byte_stream.h"
#include "player/engine_memory.h"

namespace {

constexpr uint8_t ICE_MAGIC[4] = {'I', 'C', 'E', '!'};

constexpr auto read_be32 = be32_read;

bool has_ice_magic(const uint8_t* p) {
    return std::memcmp(p, ICE_MAGIC, sizeof ICE_MAGIC) == 0;
}

// The next packed byte below the read position; 0 and ICE_ERR_INPUT when the
// read position would leave the packed file.
uint32_t fetch_byte(IceState* s) {
    if (s->r <= 0 || s->r > s->packed_size) {
        s->errors |= ICE_ERR_INPUT;
        return 0;
    }
    s->r -= 1;
    return s->packed[s->r];
}

// Literal run length after its first bit (1): one more bit 0 gives a single
// byte, otherwise the fields below are tried in turn until one is not all
// ones; the last field is always taken.
struct LiteralStep {
    int bits;
    uint32_t all_ones;
    uint32_t base;
};
constexpr LiteralStep literal_steps[] = {
    // bits  all ones  base
    {2, 3, 1},
    {2, 3, 4},
    {3, 7, 7},
    {8, 255, 14},
    {15, 0x7FFF, 269},
};

uint32_t literal_run_length(IceState* s) {
    if (ice_read_bit(s) == 0) return 1;
    for (const LiteralStep& step : literal_steps) {
        const uint32_t v = ice_read_bits(s, step.bits - 1);
        if (v != step.all_ones || &step == &literal_steps[std::size(literal_steps) - 1]) {
            return v + step.base + 1;
        }
    }
    return 0;  // not reached: the last step always returns
}

// String lengths by the run of 1-bits before a 0-bit (at most four 1-bits).
struct StringLength {
    int extra_bits;
    uint32_t base;
};
constexpr StringLength string_lengths[] = {
    // extra  base        bits
    {0, 2},            // 0
    {0, 3},            // 10
    {1, 4},            // 110
    {2, 6},            // 1110
    {10, 10},          // 1111
};

// String offsets for lengths of 3 or more, by the run of 1-bits before a
// 0-bit (at most two 1-bits).
struct StringOffset {
    int extra_bits;
    int32_t base;
};
constexpr StringOffset string_offsets[] = {
    // extra  base      bits
    {8, 31},          // 0
    {5, -1},          // 10
    {12, 287},        // 11
};

// Number of 1-bits read before a 0-bit, at most limit of them.
int count_ones(IceState* s, int limit) {
    int ones = 0;
    while (ones < limit && ice_read_bit(s) == 1) ++ones;
    return ones;
}

uint32_t read_field(IceState* s, int bits) {
    return bits > 0 ? ice_read_bits(s, bits - 1) : 0;
}

uint32_t string_length(IceState* s) {
    const StringLength& entry = string_lengths[count_ones(s, int(std::size(string_lengths)) - 1)];
    return entry.base + read_field(s, entry.extra_bits);
}

int32_t string_offset(IceState* s, uint32_t length) {
    if (length == 2) {
        if (ice_read_bit(s) == 0) return int32_t(ice_read_bits(s, 5)) - 1;
        return int32_t(ice_read_bits(s, 8)) + 63;
    }
    const StringOffset& entry = string_offsets[count_ones(s, int(std::size(string_offsets)) - 1)];
    const int32_t offset = int32_t(read_field(s, entry.extra_bits)) + entry.base;
    // -1 means "the byte just written", repeated over the whole string.
    return offset == -1 ? -1 - int32_t(length - 2) : offset;
}

void copy_literals(IceState* s, uint32_t n) {
    if (s->w - n < 0) s->errors |= ICE_ERR_OUTPUT;
    if (s->r - n < 0) s->errors |= ICE_ERR_INPUT;
    if (s->errors) return;
    for (uint32_t i = 0; i < n; ++i) {
        s->r -= 1;
        s->w -= 1;
        s->output[s->w] = s->packed[s->r];
    }
}

void copy_string(IceState* s, uint32_t length, int32_t offset) {
    int64_t source = s->w + length + offset;
    if (s->w - int64_t(length) < 0 || source > s->output_size) s->errors |= ICE_ERR_OUTPUT;
    if (s->errors) return;
    // One byte at a time, downwards: a source just above the write position
    // repeats what was just written.
    for (uint32_t i = 0; i < length; ++i) {
        source -= 1;
        s->w -= 1;
        s->output[s->w] = s->output[source];
    }
}

constexpr auto read_be16_at = be16_read;
constexpr auto write_be16_at = be16_write;

// Picture step: groups of four words at the end of the output are turned
// into four bit planes. Bit 15-k, 11-k, 7-k, 3-k of each word (the word
// nearest the end first) go to plane k, most significant first.
void picture_step(IceState* s) {
    s->b = 0x9F;
    ice_read_bit(s);
    const uint32_t groups = ice_read_bits(s, 15) + 1;
    if (s->errors) return;
    int64_t q = s->output_size;
    for (uint32_t g = 0; g < groups; ++g) {
        if (q - 8 < 0) {
            s->errors |= ICE_ERR_OUTPUT;
            return;
        }
        uint32_t words[4];
        for (int i = 0; i < 4; ++i) {
            q -= 2;
            words[i] = read_be16_at(s->output + q);
        }
        uint32_t planes[4] = {0, 0, 0, 0};
        for (int i = 0; i < 4; ++i) {
            for (int bit = 15; bit >= 0; --bit) {
                const int plane = 3 - (bit & 3);
                planes[plane] = (planes[plane] << 1) | ((words[i] >> bit) & 1);
            }
        }
        for (int k = 0; k < 4; ++k) write_be16_at(s->output + q + 2 * k, planes[k]);
    }
}

}  // namespace

int32_t ice_check_header(int32_t* known, const uint8_t* header) {
    const int32_t k = known ? *known : 0;
    if (k != 0 && k < ICE_HEADER_SIZE) return -1;
    if (!header || !has_ice_magic(header)) return -1;
    const uint32_t packed = read_be32(header + 4);
    if (packed < uint32_t(ICE_HEADER_SIZE)) return -2;
    const int32_t unpacked = int32_t(read_be32(header + 8));
    const int32_t payload = int32_t(packed - ICE_HEADER_SIZE);
    if (known) *known = payload;
    if (k != 0 && payload != k) return ~unpacked;
    return unpacked;
}

int ice_read_bit(IceState* s) {
    uint32_t t = s->b * 2;
    if ((t & 0xFF) == 0) {
        // The marker has reached the top: the byte is used up.
        t = fetch_byte(s) * 2 + (t >> 8);
    }
    s->b = t & 0xFF;
    return int((t >> 8) & 1);
}

uint32_t ice_read_bits(IceState* s, int n) {
    if (n > 15) {
        s->errors |= ICE_ERR_BITCOUNT;
        return 0;
    }
    uint32_t value = 0;
    for (int i = 0; i <= n; ++i) value = value * 2 + uint32_t(ice_read_bit(s));
    return value;
}

int ice_depack(const uint8_t* packed, uint8_t* output) {
    if (!packed || !has_ice_magic(packed)) return -1;
    IceState s{};
    s.packed = packed;
    s.packed_size = read_be32(packed + 4);
    s.output = output;
    s.output_size = read_be32(packed + 8);
    if (s.packed_size < ICE_HEADER_SIZE || (!output && s.output_size != 0)) return -1;
    // The last byte of the file is the first bit buffer, used unshifted.
    s.r = s.packed_size - 1;
    s.b = packed[s.r];
    s.w = s.output_size;

    while (s.errors == 0) {
        if (ice_read_bit(&s) == 1) copy_literals(&s, literal_run_length(&s));
        if (s.errors || s.w <= 0) break;
        const uint32_t length = string_length(&s);
        const int32_t offset = string_offset(&s, length);
        if (s.errors) break;
        copy_string(&s, length, offset);
    }
    if (s.errors == 0 && ice_read_bit(&s) == 1) picture_step(&s);
    return s.errors ? -1 : 0;
}

uint8_t* ice_depack_stream(ByteStream* stream, int32_t* size_out) {
    if (size_out) *size_out = 0;
    uint8_t header[ICE_HEADER_SIZE];
    if (byte_stream_read(stream, header, ICE_HEADER_SIZE) != ICE_HEADER_SIZE) return nullptr;
    int32_t payload = 0;
    const int32_t unpacked = ice_check_header(&payload, header);
    if (unpacked < 0) return nullptr;
    // Refuse what cannot be right before anything is allocated: an unpacked
    // length no music could use, and a packed length beyond the stream.
    if (uint32_t(unpacked) > ICE_MAX_UNPACKED) return nullptr;
    if (uint32_t(payload) > ICE_MAX_PACKED - ICE_HEADER_SIZE) return nullptr;
    const int32_t length = byte_stream_length(stream);
    if (length >= 0 && int64_t(payload) + ICE_HEADER_SIZE > length) return nullptr;

    auto* packed = static_cast<uint8_t*>(engine_alloc(size_t(payload) + ICE_HEADER_SIZE));
    if (!packed) return nullptr;
    std::memcpy(packed, header, ICE_HEADER_SIZE);
    uint8_t* output = nullptr;
    if (byte_stream_read(stream, packed + ICE_HEADER_SIZE, payload) == payload) {
        // One byte more than needed, so that an empty output is still a block.
        output = static_cast<uint8_t*>(engine_alloc(size_t(unpacked) + 1));
        if (output && ice_depack(packed, output) != 0) {
            engine_free(output);
            output = nullptr;
        }
    }
    engine_free(packed);
    if (output && size_out) *size_out = unpacked;
    return output;
}
