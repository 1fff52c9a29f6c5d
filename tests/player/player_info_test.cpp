// The embedder's view of the engine through player/player.h alone: version,
// result texts, file identification, disk and track details, playback status,
// setting a track up at once and the chips' registers after a tick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/ym2149.h"
#include "player/player.h"
#include "tests/player/disk_test_support.h"
#include "tests/support.h"
#include "tools/icepack/icepack.h"

namespace {

const uint8_t trace_steps_sndh[] = {
#include "tests/tools/trace/fixtures/trace_steps.inc"
};

std::vector<uint8_t> ice_packed(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(icepack_pack(data.data(), data.size(), IcePackOptions{}, &packed), ICEPACK_OK);
    return packed;
}

std::vector<uint8_t> own_song() { return read_file(std::string(MOONSWEEP_SOURCE_DIR) + "/assets/song.fc14"); }

// The engine for one test, released at its end.
struct Engine {
    PlayerEngine* engine = standard_engine();
    ~Engine() { player_shutdown(engine); }
};

TEST(PlayerInfo, VersionMacrosAndFunctionAgree) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d.%d.%d", MOONSWEEP_VERSION_MAJOR, MOONSWEEP_VERSION_MINOR,
                  MOONSWEEP_VERSION_PATCH);
    EXPECT_STREQ(MOONSWEEP_VERSION, expected);
    EXPECT_STREQ(player_version(), MOONSWEEP_VERSION);
    EXPECT_EQ(player_version_code(), MOONSWEEP_VERSION_MAJOR << 16 | MOONSWEEP_VERSION_MINOR << 8 | MOONSWEEP_VERSION_PATCH);
    EXPECT_EQ(player_version_code(), MOONSWEEP_VERCODE);
}

TEST(PlayerInfo, EveryResultCodeHasItsOwnText) {
    const int codes[] = {PLAYER_OK, PLAYER_ERROR, PLAYER_UNSUPPORTED_KIND, PLAYER_INVALID_DISK};
    const std::string unknown = player_error_text(12345);
    EXPECT_EQ(unknown, "unknown result code");
    EXPECT_EQ(std::string(player_error_text(-2)), unknown);
    std::vector<std::string> seen;
    for (int code : codes) {
        SCOPED_TRACE(code);
        const std::string text = player_error_text(code);
        EXPECT_FALSE(text.empty());
        EXPECT_NE(text, unknown);
        for (const std::string& other : seen) EXPECT_NE(text, other);
        seen.push_back(text);
    }
}

TEST(PlayerInfo, IdentifyNamesEachKindAndWhyTheEngineWouldRefuseIt) {
    Engine e;
    ASSERT_NE(e.engine, nullptr);
    const std::vector<uint8_t> sndh(trace_steps_sndh, trace_steps_sndh + sizeof trace_steps_sndh);
    const std::vector<uint8_t> packed = ice_packed(sndh);
    std::vector<uint8_t> deep = sndh;
    for (int i = 0; i < 5; ++i) deep = ice_packed(deep);
    std::vector<uint8_t> huge_claim = packed;
    huge_claim[8] = 0x7F;  // the unpacked length: about 2 GiB
    std::vector<uint8_t> truncated = packed;
    truncated.resize(truncated.size() / 2);
    std::vector<uint8_t> corrupt = packed;
    for (size_t i = 12; i < corrupt.size(); ++i) corrupt[i] = uint8_t(0xA5 ^ i);
    const std::vector<uint8_t> short_sndh(sndh.begin(), sndh.begin() + 32);
    std::vector<uint8_t> old_ice(packed.size(), 0x11);
    std::memcpy(old_ice.data(), "Ice!", 4);
    std::vector<uint8_t> sndh_behind_ice = sndh;
    std::memcpy(sndh_behind_ice.data(), "Ice!", 4);  // the loader still finds "SNDH" at byte 12

    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t format;
        const char* name;
        int32_t ice_levels;
        int32_t problem;
    } cases[] = {
        {"FC 1.4", {'F', 'C', '1', '4', 0, 0}, PLAYER_FORMAT_FUTURE_COMPOSER_14, "Future Composer 1.4", 0, PLAYER_FILE_MODULE_DAMAGED},
        {"FC1 other digit", {'F', 'C', '1', '7'}, PLAYER_FORMAT_FUTURE_COMPOSER_14, "Future Composer 1.7", 0, PLAYER_FILE_MODULE_DAMAGED},
        {"FC1 no digit", {'F', 'C', '1'}, PLAYER_FORMAT_FUTURE_COMPOSER_14, "Future Composer 1.x", 0, PLAYER_FILE_MODULE_DAMAGED},
        {"SMOD", {'S', 'M', 'O', 'D', 1}, PLAYER_FORMAT_FUTURE_COMPOSER_13, "Future Composer 1.3", 0, PLAYER_FILE_MODULE_DAMAGED},
        {"BeEp", {'B', 'e', 'E', 'p'}, PLAYER_FORMAT_JAMCRACKER, "JamCracker", 0, PLAYER_FILE_MODULE_DAMAGED},
        {"SNDH", sndh, PLAYER_FORMAT_SNDH, "SNDH", 0, PLAYER_FILE_LOADABLE},
        {"ICE SNDH", packed, PLAYER_FORMAT_SNDH, "SNDH", 1, PLAYER_FILE_LOADABLE},
        {"ICE 5 deep", deep, PLAYER_FORMAT_UNKNOWN, "ICE-packed data", 4, PLAYER_FILE_ICE_TOO_DEEP},
        {"ICE 2 GiB", huge_claim, PLAYER_FORMAT_UNKNOWN, "ICE-packed data", 0, PLAYER_FILE_ICE_TOO_LARGE},
        {"ICE cut", truncated, PLAYER_FORMAT_UNKNOWN, "ICE-packed data", 0, PLAYER_FILE_ICE_TRUNCATED},
        {"ICE corrupt", corrupt, PLAYER_FORMAT_UNKNOWN, "ICE-packed data", 0, PLAYER_FILE_ICE_CORRUPT},
        {"Ice!", old_ice, PLAYER_FORMAT_UNKNOWN, "ICE-packed data", 0, PLAYER_FILE_OLD_ICE},
        {"Ice! over SNDH", sndh_behind_ice, PLAYER_FORMAT_UNKNOWN, "ICE-packed data", 0, PLAYER_FILE_OLD_ICE},
        {"SNDH 32 bytes", short_sndh, PLAYER_FORMAT_SNDH, "SNDH", 0, PLAYER_FILE_SNDH_TRUNCATED},
        {"text", {'h', 'e', 'l', 'l', 'o'}, PLAYER_FORMAT_UNKNOWN, "", 0, PLAYER_FILE_UNKNOWN},
        {"empty", {}, PLAYER_FORMAT_UNKNOWN, "", 0, PLAYER_FILE_UNKNOWN},
        {"too large", std::vector<uint8_t>(PLAYER_MAX_FILE_BYTES + 1), PLAYER_FORMAT_UNKNOWN, "", 0, PLAYER_FILE_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerFileKind kind;
        std::memset(&kind, 0xEE, sizeof kind);
        const uint8_t none = 0;
        ASSERT_EQ(player_identify(c.bytes.empty() ? &none : c.bytes.data(), int32_t(c.bytes.size()), &kind), PLAYER_OK);
        EXPECT_EQ(kind.format, c.format);
        EXPECT_STREQ(kind.format_name, c.name);
        EXPECT_EQ(kind.ice_levels, c.ice_levels);
        EXPECT_EQ(kind.problem, c.problem);
        // Only a damaged module comes with a text, and it names what is wrong.
        if (c.problem == PLAYER_FILE_MODULE_DAMAGED) {
            ASSERT_NE(kind.problem_text, nullptr);
            EXPECT_GT(std::strlen(kind.problem_text), 10u);
        } else {
            EXPECT_EQ(kind.problem_text, nullptr);
        }
        // What identify calls loadable, the engine loads; what it refuses, the engine refuses.
        // (Not the older packing: the loader's SNDH search may find the magic among its bytes.)
        if (!c.bytes.empty() && c.bytes.size() < 64 * 1024 && c.problem != PLAYER_FILE_OLD_ICE &&
            c.format != PLAYER_FORMAT_FUTURE_COMPOSER_14 &&
            c.format != PLAYER_FORMAT_FUTURE_COMPOSER_13 && c.format != PLAYER_FORMAT_JAMCRACKER) {
            player_shutdown(e.engine);
            e.engine = standard_engine();
            const int loaded = player_load_memory(c.bytes.data(), int32_t(c.bytes.size()));
            EXPECT_EQ(loaded == PLAYER_OK, c.problem == PLAYER_FILE_LOADABLE) << loaded;
        }
    }
    PlayerFileKind kind{};
    EXPECT_EQ(player_identify(nullptr, 4, &kind), PLAYER_ERROR);
    EXPECT_EQ(player_identify(sndh.data(), int32_t(sndh.size()), nullptr), PLAYER_ERROR);
    player_shutdown(e.engine);
    e.engine = nullptr;
    EXPECT_EQ(player_identify(sndh.data(), int32_t(sndh.size()), &kind), PLAYER_ERROR) << "no engine";
}

TEST(PlayerInfo, IcePackedSndhDiskAndItsTracks) {
    Engine e;
    ASSERT_NE(e.engine, nullptr);
    PlayerDiskInfo disk{};
    EXPECT_EQ(player_disk_info(&disk), PLAYER_ERROR) << "nothing loaded";
    const std::vector<uint8_t> packed =
        ice_packed(std::vector<uint8_t>(trace_steps_sndh, trace_steps_sndh + sizeof trace_steps_sndh));
    ASSERT_EQ(player_load_memory(packed.data(), int32_t(packed.size())), PLAYER_OK);

    ASSERT_EQ(player_disk_info(&disk), PLAYER_OK);
    EXPECT_EQ(disk.format, PLAYER_FORMAT_SNDH);
    EXPECT_STREQ(disk.format_name, "SNDH");
    EXPECT_EQ(disk.ice_levels, 1);
    EXPECT_STREQ(disk.title, "Trace steps");
    EXPECT_EQ(disk.year, nullptr);
    EXPECT_EQ(disk.track_count, 2);
    EXPECT_EQ(disk.default_track, 1);
    EXPECT_EQ(disk.total_ms, 2000u);
    EXPECT_NE(disk.hardware & PLAYER_HW_STE_MICROWIRE, 0u);
    EXPECT_NE(disk.hardware_name, nullptr);

    for (int32_t number : {1, 2}) {
        SCOPED_TRACE(number);
        PlayerTrackInfo t{};
        ASSERT_EQ(player_track_info(number, &t), PLAYER_OK);
        EXPECT_EQ(t.number, number);
        EXPECT_STREQ(t.title, "Trace steps");
        EXPECT_EQ(t.replay_hz, 50);
        EXPECT_EQ(t.tick_cycles, 160000u);  // 8,000,000 / 50
        EXPECT_EQ(t.length_ms, 1000u);
        EXPECT_EQ(t.length_ticks, 50u);
        EXPECT_EQ(t.start_ms, number == 1 ? 0u : 1000u);
        if (number == 1) {
            EXPECT_NE(t.replay, nullptr) << "the SNDH wrapper routine goes ahead of the file";
        }
        EXPECT_EQ(t.load_address, 0x8000u);
        // The data lies behind the routine (if any), on a word boundary.
        if (t.replay) {
            EXPECT_GT(t.data_address, t.load_address);
        } else {
            EXPECT_EQ(t.data_address, t.load_address);
        }
        EXPECT_EQ(t.data_address % 2, 0u);
        EXPECT_EQ(t.data_bytes, sizeof trace_steps_sndh);
    }
    PlayerTrackInfo t{};
    EXPECT_EQ(player_track_info(0, &t), PLAYER_OK);
    EXPECT_EQ(t.number, 1) << "0 is the default track";
    EXPECT_EQ(player_track_info(3, &t), PLAYER_ERROR);
    EXPECT_EQ(player_track_info(-1, &t), PLAYER_ERROR);
    EXPECT_EQ(player_track_info(1, nullptr), PLAYER_ERROR);
}

TEST(PlayerInfo, StartTrackStatusAndYmAndSteRegistersTickByTick) {
    Engine e;
    ASSERT_NE(e.engine, nullptr);
    PlayerStatus status{};
    PlayerChipState chips{};
    ASSERT_EQ(player_load_memory(trace_steps_sndh, int32_t(sizeof trace_steps_sndh)), PLAYER_OK);
    ASSERT_EQ(player_status(&status), PLAYER_OK);
    EXPECT_EQ(status.track, 0) << "loading only requests the default track";
    EXPECT_EQ(status.request, 1);

    ASSERT_EQ(player_start_track(e.engine, 1, 1), PLAYER_OK);
    ASSERT_EQ(player_status(&status), PLAYER_OK);
    EXPECT_EQ(status.track, 1);
    EXPECT_EQ(status.request, 0);
    EXPECT_EQ(status.passes_requested, 1);
    EXPECT_EQ(status.ticks_played, 0u);
    EXPECT_EQ(status.pending_frames, 0);
    EXPECT_EQ(status.sampling_rate, PLAYER_OUTPUT_RATE);
    ASSERT_EQ(player_chip_state(&chips), PLAYER_OK);
    EXPECT_EQ(chips.hardware & (PLAYER_HW_YM2149 | PLAYER_HW_STE_MICROWIRE), PLAYER_HW_YM2149 | PLAYER_HW_STE_MICROWIRE);
    EXPECT_EQ(chips.ste_mixer, 2) << "init set the LMC1992 mixer";

    // One frame computes a tick; the rest of its block is pending.
    std::vector<uint32_t> frames(4096);
    for (uint32_t tick = 1; tick <= 50; ++tick) {
        SCOPED_TRACE(tick);
        ASSERT_GE(player_render(frames.data(), 1), 0);
        ASSERT_EQ(player_status(&status), PLAYER_OK);
        EXPECT_EQ(status.ticks_played, tick);
        ASSERT_GT(status.pending_frames, 800);
        ASSERT_EQ(player_chip_state(&chips), PLAYER_OK);
        EXPECT_EQ(chips.ym[YM_TONE_A_FINE], 0x1C) << "init set voice A's period 284";
        EXPECT_EQ(chips.ym[YM_TONE_A_COARSE], 0x01);
        EXPECT_EQ(chips.ym[YM_MIXER], 0x3E);
        EXPECT_EQ(chips.ym[YM_LEVEL_A], 15);
        EXPECT_EQ(chips.ym[YM_LEVEL_B], uint8_t(tick)) << "play writes its call count into R9";
        EXPECT_NE(chips.ste_frame_end, chips.ste_frame_start);
        if (tick == 50) break;
        ASSERT_GE(player_render(frames.data(), status.pending_frames), 0);
        ASSERT_EQ(player_status(&status), PLAYER_OK);
        EXPECT_EQ(status.pending_frames, 0);
        EXPECT_EQ(status.request, 0);
    }
    // The one pass asked for is done: track 2 is requested, to be set up by
    // the next render.
    EXPECT_EQ(status.passes_done, 1u);
    EXPECT_EQ(status.tick_in_pass, 0u);
    EXPECT_EQ(status.request, 2);
    EXPECT_EQ(status.track, 1);

    EXPECT_EQ(player_start_track(e.engine, 3, 1), PLAYER_ERROR);
    EXPECT_EQ(player_start_track(nullptr, 1, 1), PLAYER_ERROR);
    EXPECT_EQ(player_status(nullptr), PLAYER_ERROR);
    EXPECT_EQ(player_chip_state(nullptr), PLAYER_ERROR);
}

TEST(PlayerInfo, FutureComposerDiskAndPaulaVoicesInsideItsData) {
    const std::vector<uint8_t> song = own_song();
    ASSERT_FALSE(song.empty());
    Engine e;
    ASSERT_NE(e.engine, nullptr);
    ASSERT_EQ(player_load_memory(song.data(), int32_t(song.size())), PLAYER_OK);
    PlayerDiskInfo disk{};
    ASSERT_EQ(player_disk_info(&disk), PLAYER_OK);
    EXPECT_EQ(disk.format, PLAYER_FORMAT_FUTURE_COMPOSER_14);
    EXPECT_STREQ(disk.format_name, "Future Composer 1.4");
    EXPECT_EQ(disk.ice_levels, 0);
    EXPECT_EQ(disk.hardware, uint32_t(PLAYER_HW_AMIGA_PAULA));
    EXPECT_EQ(disk.track_count, 1);
    PlayerTrackInfo t{};
    ASSERT_EQ(player_track_info(1, &t), PLAYER_OK);
    EXPECT_STREQ(t.replay, "fc13_14");
    EXPECT_EQ(t.length_ms, 0u) << "endless";
    EXPECT_GT(t.data_address, t.load_address) << "the data lies behind the replay";
    EXPECT_EQ(t.data_bytes, song.size());

    ASSERT_EQ(player_start_track(e.engine, 1, -1), PLAYER_OK);
    std::vector<uint32_t> frames(44100);
    ASSERT_GE(player_render(frames.data(), int32_t(frames.size())), 0);
    PlayerChipState chips{};
    ASSERT_EQ(player_chip_state(&chips), PLAYER_OK);
    EXPECT_EQ(chips.hardware, uint32_t(PLAYER_HW_AMIGA_PAULA));
    int playing = 0;
    for (const PlayerPaulaVoice& v : chips.paula) {
        if (!v.dma_on) continue;
        ++playing;
        EXPECT_GE(v.period, 113u);
        EXPECT_LE(v.volume, 64u);
        EXPECT_GE(v.address & 0xFFFFFF, t.data_address);
        EXPECT_LT(v.address & 0xFFFFFF, t.data_address + t.data_bytes);
    }
    EXPECT_GT(playing, 0) << "a second into the tune some voice plays";
}

}  // namespace
