// SNDH headers: the input is an SNDH file whose magic is forced into place at
// byte 12 (behind the three branches), so that mutations go into the tags
// behind it. The disk is loaded and validated, never played. Loading must end
// in a disk or in no disk, with every block released.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_engine.h"
#include "player/music_disk.h"

namespace {

constexpr size_t MAGIC_OFFSET = 12;
constexpr size_t MAX_INPUT = 1u << 20;

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    if (!fuzz_engine() || size > MAX_INPUT) return 0;
    // An exact-size copy: the sanitizers see any read past the file.
    std::vector<uint8_t> file(data, data + size);
    if (file.size() < MAGIC_OFFSET + 4) file.resize(MAGIC_OFFSET + 4, 0);
    std::memcpy(file.data() + MAGIC_OFFSET, "SNDH", 4);
    const long before = fuzz_live_blocks;
    MusicDisk* disk = disk_load_memory(file.data(), int32_t(file.size()));
    if (disk) {
        // What a player shows of the disk: every text must end inside the block.
        volatile size_t sink = 0;
        const auto touch = [&sink](const char* text) {
            if (text) sink = sink + std::strlen(text);
        };
        touch(disk->disk_title);
        for (int32_t i = 0; i < disk->track_count; ++i) {
            const TrackInfo& t = disk->tracks[i];
            for (const char* text : {t.track_title, t.composer, t.author, t.converter, t.ripper}) touch(text);
        }
    }
    disk_free(disk);
    if (fuzz_live_blocks != before) std::abort();  // a failure path forgot a block
    return 0;
}
