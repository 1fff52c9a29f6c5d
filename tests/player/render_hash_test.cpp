// Pinned output: every real music file of the shared corpus and every module
// of our own renders exactly the PCM it rendered when the table in
// render_hashes.inc was taken. Speed work on the CPU, the chips and the
// playback loop must not change a single sample; a deliberate change of what
// the engine plays takes a new table (the test prints it, below).
//
// Each entry holds two 64-bit FNV-1a hashes of the little-endian frames of
// the default track: the first 2 seconds and the first 10 seconds. Optimised
// builds check both; unoptimised and sanitizer builds check the first 2
// seconds only, so the test stays quick there while the same table holds.
//
// With MOONSWEEP_PRINT_RENDER_HASHES=1 in the environment the test prints
// the lines of a new table for the files it finds and checks nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/jcwrite/jcwrite.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || !defined(__OPTIMIZE__)
constexpr bool check_long = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool check_long = false;
#else
constexpr bool check_long = true;
#endif
#else
constexpr bool check_long = true;
#endif

constexpr int32_t SHORT_FRAMES = 2 * PLAYER_OUTPUT_RATE;
constexpr int32_t LONG_FRAMES = 10 * PLAYER_OUTPUT_RATE;
// Frames per player_render call: a tenth of a second, not a tick's worth, so
// that calls end inside ticks as they do in the sound stream.
constexpr int32_t CHUNK_FRAMES = 4410;

struct PinnedHash {
    const char* name;    // "<corpus folder>/<file>" or "own/<fixture>"
    uint64_t first_2s;
    uint64_t first_10s;
};

constexpr PinnedHash pinned[] = {
#include "tests/player/render_hashes.inc"
};

const uint8_t ym_tone_sndh[] = {
#include "tests/player/fixtures/ym_tone.inc"
};
const uint8_t subsongs_sndh[] = {
#include "tests/player/fixtures/subsongs.inc"
};
const uint8_t mfp_timer_sndh[] = {
#include "tests/player/fixtures/mfp_timer.inc"
};
const uint8_t ste_dma_sndh[] = {
#include "tests/player/fixtures/ste_dma.inc"
};

constexpr uint64_t FNV_OFFSET = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;

uint64_t fnv1a(uint64_t h, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * FNV_PRIME;
    return h;
}

struct RenderHashes {
    bool loaded = false;
    uint64_t first_2s = FNV_OFFSET;
    uint64_t first_10s = FNV_OFFSET;
};

// Loads the file into a fresh engine and hashes the frames of its default
// track. A render that fails or stops ends the output: its result code is
// hashed in place of the frames that did not come, so the ending is pinned
// too.
RenderHashes render_hashes(const std::vector<uint8_t>& file, int32_t frames) {
    RenderHashes out;
    PlayerEngine* engine = standard_engine();
    if (!engine) return out;
    out.loaded = !file.empty() && player_load_memory(file.data(), int32_t(file.size())) == 0;
    std::vector<uint32_t> chunk(CHUNK_FRAMES);
    uint64_t h = FNV_OFFSET;
    for (int32_t done = 0; out.loaded && done < frames; done += CHUNK_FRAMES) {
        std::fill(chunk.begin(), chunk.end(), 0u);
        const int r = player_render(chunk.data(), CHUNK_FRAMES);
        if (r < 0 || r == PLAYER_RENDER_STOPPED) {
            h = fnv1a(h, &r, sizeof r);
            if (done < SHORT_FRAMES) out.first_2s = h;
            out.first_10s = h;
            break;
        }
        h = fnv1a(h, chunk.data(), chunk.size() * sizeof(uint32_t));
        if (done + CHUNK_FRAMES == SHORT_FRAMES) out.first_2s = h;
        if (done + CHUNK_FRAMES == LONG_FRAMES) out.first_10s = h;
    }
    player_shutdown(engine);
    return out;
}

std::vector<uint8_t> jc_example_module() {
    const std::string dir = std::string(MOONSWEEP_SOURCE_DIR) + "/tools/jcwrite";
    std::vector<uint8_t> module;
    std::string error;
    if (jc_write_module(read_text(dir + "/example.jcs"), dir, &module, &error) < 0) module.clear();
    return module;
}

// The bytes of a table entry's file; empty when it is absent.
std::vector<uint8_t> entry_file(const std::string& name) {
    const std::string own = "own/";
    if (name.rfind(own, 0) != 0)
        return read_file(std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music" / name);
    const std::string fixture = name.substr(own.size());
    const auto bytes = [](const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); };
    if (fixture == "song.fc14") return read_file(std::string(MOONSWEEP_SOURCE_DIR) + "/assets/song.fc14");
    if (fixture == "jc_example") return jc_example_module();
    if (fixture == "ym_tone.sndh") return bytes(ym_tone_sndh, sizeof ym_tone_sndh);
    if (fixture == "subsongs.sndh") return bytes(subsongs_sndh, sizeof subsongs_sndh);
    if (fixture == "mfp_timer.sndh") return bytes(mfp_timer_sndh, sizeof mfp_timer_sndh);
    if (fixture == "ste_dma.sndh") return bytes(ste_dma_sndh, sizeof ste_dma_sndh);
    return {};
}

// Prints the table lines for every file present: the own fixtures, then the
// corpus folders in name order.
void print_table() {
    std::vector<std::string> names = {"own/song.fc14", "own/jc_example", "own/ym_tone.sndh",
                                      "own/subsongs.sndh", "own/mfp_timer.sndh", "own/ste_dma.sndh"};
    for (const char* folder : {"fc13", "fc14", "sndh", "sndh_ice"}) {
        const auto dir = std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music" / folder;
        std::vector<std::string> files;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(dir, ec))
            if (e.is_regular_file()) files.push_back(std::string(folder) + "/" + e.path().filename().string());
        std::sort(files.begin(), files.end());
        names.insert(names.end(), files.begin(), files.end());
    }
    for (const std::string& name : names) {
        const RenderHashes h = render_hashes(entry_file(name), LONG_FRAMES);
        if (!h.loaded) {
            std::printf("// %s does not load\n", name.c_str());
            continue;
        }
        std::printf("{\"%s\", 0x%016llxull, 0x%016llxull},\n", name.c_str(),
                    (unsigned long long)h.first_2s, (unsigned long long)h.first_10s);
    }
}

class RenderHash : public ::testing::TestWithParam<std::string> {};

TEST_P(RenderHash, EveryFileRendersItsPinnedFrames) {
    if (const char* p = std::getenv("MOONSWEEP_PRINT_RENDER_HASHES"); p && std::string(p) == "1") {
        if (GetParam() == "own") print_table();
        GTEST_SKIP() << "printed the table instead of checking it";
    }
    const std::string prefix = GetParam() + "/";
    int checked = 0, absent = 0;
    for (const PinnedHash& entry : pinned) {
        const std::string name = entry.name;
        if (name.rfind(prefix, 0) != 0) continue;
        SCOPED_TRACE(name);
        const std::vector<uint8_t> file = entry_file(name);
        if (file.empty()) {
            ++absent;
            continue;
        }
        const RenderHashes h = render_hashes(file, check_long ? LONG_FRAMES : SHORT_FRAMES);
        ASSERT_TRUE(h.loaded) << "the engine no longer loads it";
        EXPECT_EQ(h.first_2s, entry.first_2s) << "first 2 s differ";
        if (check_long) {
            EXPECT_EQ(h.first_10s, entry.first_10s) << "first 10 s differ";
        }
        ++checked;
    }
    if (checked == 0 && absent > 0)
        GTEST_SKIP() << "none of the " << absent << " files of " << GetParam()
                     << " found (set MOONSWEEP_SHARED_DIR to the shared data)";
    EXPECT_GT(checked, 0) << "the table has no entries for " << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Corpus, RenderHash,
                         ::testing::Values("own", "fc13", "fc14", "sndh", "sndh_ice"),
                         [](const auto& info) { return info.param; });

}  // namespace
