// Any block of bytes through the loaders: identification, ICE depacking
// (through the loader, and directly into an output of exactly the size the
// header claims), SNDH header parsing and disk validation. Each input must
// end in a disk or in no disk, with everything it allocated released.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "player/ice.h"
#include "player/music_disk.h"
#include "player/player.h"

namespace {

long live_blocks = 0;

void* counted_alloc(size_t size) {
    void* block = std::malloc(size);
    if (block) ++live_blocks;
    return block;
}

void counted_release(void* block) {
    if (block) --live_blocks;
    std::free(block);
}

PlayerEngine* fuzz_engine() {
    static PlayerEngine* engine = [] {
        PlayerParams params{};
        params.alloc = counted_alloc;
        params.release = counted_release;
        return player_init(&params);
    }();
    return engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!fuzz_engine() || size > (1u << 22)) return 0;
    const long before = live_blocks;
    disk_free(disk_load_memory(data, int32_t(size)));

    if (size >= size_t(ICE_HEADER_SIZE)) {
        int32_t payload = 0;
        const int32_t unpacked = ice_check_header(&payload, data);
        if (unpacked >= 0 && unpacked <= (1 << 22) && size_t(payload) + ICE_HEADER_SIZE <= size) {
            std::vector<uint8_t> packed(data, data + ICE_HEADER_SIZE + payload);
            std::vector<uint8_t> output(static_cast<size_t>(unpacked));
            ice_depack(packed.data(), output.data());
        }
    }
    if (live_blocks != before) std::abort();  // a failure path forgot a block
    return 0;
}
