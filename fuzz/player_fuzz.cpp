// The engine on hostile input: the bytes are a music file (or, behind an SNDH
// header, the 68000 code of one) loaded and rendered for a few ticks. Loading
// must fail cleanly or play; a routine that never returns ends the track.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "player/player.h"

namespace {

// Three BRA.W to just behind the header, "SNDH", and the end of the header.
const uint8_t sndh_head[] = {0x60, 0x00, 0x00, 0x18, 0x60, 0x00, 0x00, 0x14, 0x60, 0x00, 0x00, 0x10,
                             'S', 'N', 'D', 'H', 'T', 'C', '5', '0', 0, 0, 'H', 'D', 'N', 'S'};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    PlayerParams params{};
    params.alloc = std::malloc;
    params.release = std::free;
    PlayerEngine* engine = player_init(&params);
    if (!engine) return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1) {   // the rest is the music's init code; play re-enters it
        file.assign(std::begin(sndh_head), std::end(sndh_head));
        file.insert(file.end(), data + 1, data + size);
        file.resize(std::max<size_t>(file.size(), 64), 0x4E);
    } else {
        file.assign(data + 1, data + size);
    }
    if (player_load_memory(file.data(), int32_t(file.size())) == 0) {
        std::vector<uint32_t> out(883 * 4);
        for (int i = 0; i < 4; ++i)
            if (player_render(out.data(), int32_t(out.size())) < 0) break;
    }
    player_shutdown(engine);
    return 0;
}
