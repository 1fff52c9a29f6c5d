// ICE on arbitrary bytes, two ways:
// - the input as a packed file through ice_depack_stream and, when its
//   header is sound, straight through ice_depack into an output of exactly
//   the length the header claims: refused or unpacked, the same way both
//   times, never a read or a write outside the blocks, every block released;
// - the input as data for our packer: packed, unpacked again and compared.
//   The first byte picks the search depth and whether the picture step is
//   used.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_engine.h"
#include "player/byte_stream.h"
#include "player/engine.h"
#include "player/ice.h"
#include "tools/icepack/icepack.h"

namespace {

constexpr size_t INPUT_MAX_BYTES = 1u << 22;

void depack_as_file(const uint8_t* data, size_t size) {
    MemoryStream* memory = memory_stream_create(data, int32_t(size));
    ByteStream* stream = memory_stream_base(memory);
    uint8_t* streamed = nullptr;
    int32_t streamed_size = -1;
    if (stream && byte_stream_open(stream) == 0) {
        streamed = ice_depack_stream(stream, &streamed_size);
        if (streamed ? streamed_size < 0 : streamed_size != 0) std::abort();
    }
    byte_stream_close_destroy(stream);

    int32_t payload = 0;
    const int32_t unpacked = size < size_t(ICE_HEADER_SIZE) ? -1 : ice_check_header(&payload, data);
    if (unpacked >= 0 && unpacked <= (1 << 22) && size_t(payload) + ICE_HEADER_SIZE <= size) {
        // Copies of exactly the claimed sizes, so that the sanitizers see
        // any access beyond them.
        std::vector<uint8_t> packed(data, data + ICE_HEADER_SIZE + payload);
        std::vector<uint8_t> output(static_cast<size_t>(unpacked));
        const bool direct = ice_depack(packed.data(), output.data()) == 0;
        // Both ways unpack the same file: the same verdict, the same bytes.
        if (direct != (streamed != nullptr)) std::abort();
        if (streamed && (streamed_size != unpacked || !std::equal(output.begin(), output.end(), streamed)))
            std::abort();
    }
    engine_free(streamed);
}

void pack_round_trip(const uint8_t* data, size_t size) {
    if (size < 1) return;
    IcePackOptions options;
    options.search_depth = data[0] & 0x3F;
    const uint8_t* plain = data + 1;
    const size_t plain_size = size - 1;
    if (data[0] & 0x80) options.picture_groups = icepack_picture_groups_for(plain_size);
    std::vector<uint8_t> packed;
    if (icepack_pack(plain, plain_size, options, &packed) != ICEPACK_OK) {
        if (!packed.empty()) std::abort();  // a failed pack leaves nothing behind
        return;
    }
    int32_t payload = 0;
    if (packed.size() < size_t(ICE_HEADER_SIZE) ||
        ice_check_header(&payload, packed.data()) != int32_t(plain_size) ||
        size_t(payload) + ICE_HEADER_SIZE != packed.size())
        std::abort();
    std::vector<uint8_t> output(plain_size);
    if (ice_depack(packed.data(), output.data()) != 0) std::abort();
    if (plain_size && std::memcmp(output.data(), plain, plain_size) != 0) std::abort();
}

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    if (!fuzz_engine() || size > INPUT_MAX_BYTES) return 0;
    const long before = fuzz_live_blocks;
    depack_as_file(data, size);
    if (fuzz_live_blocks != before) std::abort();  // a failure path forgot a block
    pack_round_trip(data, size);
    return 0;
}
