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
constexpr size_t INPUT_MAX_BYTES = 1u << 20;

}  // namespace

extern "C" int FUZZ_ENTRY(const uint8_t* data, size_t size) {
    if (!fuzz_engine() || size > INPUT_MAX_BYTES) return 0;
    // An exact-size copy: the sanitizers see any read past the file.
    std::vector<uint8_t> file(data, data + size);
    if (file.size() < MAGIC_OFFSET + 4) file.resize(MAGIC_OFFSET + 4, 0);
    std::memcpy(file.data() + MAGIC_OFFSET, "SNDH", 4);
    const long before = fuzz_live_blocks;
    MusicDisk* disk = disk_load_memory(file.data(), int32_t(file.size()));
    if (disk) {
        // A loaded disk is complete: tracks in range, every text present and
        // ending inside the block (what a player shows), a playable rate, the
        // ST's chips, and data inside the file (unless the file was packed).
        if (disk->track_count < 1 || disk->track_count > DISK_MAX_TRACKS) std::abort();
        if (disk->default_track < 0 || disk->default_track >= disk->track_count) std::abort();
        volatile size_t sink = 0;
        const auto touch = [&sink](const char* text) {
            if (!text) std::abort();
            sink = sink + std::strlen(text);
        };
        touch(disk->disk_title);
        const bool packed = std::memcmp(file.data(), "ICE!", 4) == 0;
        for (int32_t i = 0; i < disk->track_count; ++i) {
            const TrackInfo& t = disk->tracks[i];
            for (const char* text : {t.track_title, t.composer, t.author, t.converter, t.ripper}) touch(text);
            if (t.replay_hz < 1 || t.replay_hz > DISK_MAX_REPLAY_HZ) std::abort();
            if ((t.hardware & HW_YM2149) == 0 || (t.hardware & ~HW_ALL) != 0) std::abort();
            if (!t.data || t.data_size < 0) std::abort();
            if (!packed && (t.data < disk->file_data || t.data + t.data_size > disk->file_data + file.size()))
                std::abort();
        }
    }
    disk_free(disk);
    if (fuzz_live_blocks != before) std::abort();  // a failure path forgot a block
    return 0;
}
