// SNDH music end to end: our own small programs measured for what they
// should sound like, and the real files of the shared corpus (SNDH, plain and
// ICE-packed, and Future Composer modules), each of which
// must play a minute of sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "player/engine.h"
#include "player/playback.h"
#include "player/routines.h"
#include "tests/player/engine_programs.h"
#include "tests/support.h"

namespace {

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
const uint8_t ym_reads_sndh[] = {
#include "tests/player/fixtures/ym_reads.inc"
};
const uint8_t st_memory_sndh[] = {
#include "tests/player/fixtures/st_memory.inc"
};
const uint8_t midi_wait_sndh[] = {
#include "tests/player/fixtures/midi_wait.inc"
};
const uint8_t tone_rate_sndh[] = {
#include "tests/player/fixtures/tone_rate.inc"
};

class SndhPlay : public EngineTest {
protected:
    void load(const uint8_t* data, size_t size) {
        ASSERT_EQ(player_load_memory(data, int32_t(size)), 0);
    }
};

TEST_F(SndhPlay, YmToneSoundsAtItsPeriod) {
    load(ym_tone_sndh, sizeof ym_tone_sndh);
    const std::vector<uint32_t> frames = render_frames(44100);
    ASSERT_EQ(frames.size(), 44100u);
    EXPECT_NEAR(measured_frequency(frames, 0), 440.1, 2.0);
    for (uint32_t f : frames) ASSERT_EQ(left_of(f), right_of(f)) << "the YM-2149 alone is mono";
    EXPECT_GT(peak_to_peak(frames, 0), 8000);
    // Play ran once per 50 Hz tick: one second is 50 ticks of 882 frames.
    const uint32_t ticks = ram_long(engine, PLAYBACK_SNDH_MUSIC_ADDRESS + 0x100);
    EXPECT_EQ(ticks, 50u);
}

TEST_F(SndhPlay, OtherOutputRatesKeepPitchAndTempo) {
    for (int32_t rate : {22050, 48000}) {
        SCOPED_TRACE(rate);
        player_shutdown(engine);
        PlayerParams params{};
        params.sampling_rate = rate;
        params.alloc = counting_alloc;
        params.release = counting_release;
        engine = player_init(&params);
        ASSERT_NE(engine, nullptr);
        load(ym_tone_sndh, sizeof ym_tone_sndh);
        const std::vector<uint32_t> frames = render_frames(rate);   // one second
        ASSERT_EQ(frames.size(), size_t(rate));
        const double scale = double(rate) / double(PLAYER_OUTPUT_RATE);
        EXPECT_NEAR(measured_frequency(frames, 0) * scale, 440.1, 2.0);
        EXPECT_NEAR(double(ram_long(engine, PLAYBACK_SNDH_MUSIC_ADDRESS + 0x100)), 50.0, 1.0) << "ticks in a second";
    }
}

// The tone fixture at the rates of real replays: one pass of its ten
// seconds lasts ten seconds to the frame and the tone keeps its pitch to a
// cent, however short the ticks.
TEST_F(SndhPlay, AnyReplayRateKeepsTempoAndPitch) {
    for (const char* rate : {"TC50", "TC303", "TC1000", "TC10000"}) {
        SCOPED_TRACE(rate);
        std::vector<uint8_t> file(tone_rate_sndh, tone_rate_sndh + sizeof tone_rate_sndh);
        const char* written = "TC50";
        const auto tag = std::search(file.begin(), file.end(), written, written + 4);
        ASSERT_NE(tag, file.end());
        std::memcpy(&*tag, rate, std::strlen(rate));
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        load(file.data(), file.size());
        ASSERT_EQ(player_play_track(engine, 1, 1), 0);
        // Tick by tick up to the one that completes the pass.
        std::vector<uint32_t> frames;
        std::vector<uint32_t> tick(1);
        int result = 0;
        while (!(result & PLAYER_RENDER_PASS_DONE) && frames.size() < 12 * 44100) {
            result = player_render(tick.data(), 1);
            ASSERT_GE(result, 0);
            tick.resize(size_t(1 + engine->pending_count));
            ASSERT_GE(player_render(tick.data() + 1, engine->pending_count), 0);
            frames.insert(frames.end(), tick.begin(), tick.end());
            tick.resize(1);
        }
        EXPECT_NEAR(double(frames.size()), 10.0 * 44100, 1.0) << "one pass in frames";
        const double hz = measured_frequency(frames, 0);
        EXPECT_NEAR(1200.0 * std::log2(hz / 1953.125), 0.0, 1.0) << hz << " Hz";
    }
}

// The ST answers reads of the YM-2149 at the select address only; the
// other addresses of each four read 0xFF. The noise period takes five bits.
TEST_F(SndhPlay, YmReadsAndNoisePeriodAreTheChips) {
    std::vector<uint32_t> tracks[2];
    for (int32_t track = 1; track <= 2; ++track) {
        SCOPED_TRACE(track);
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        load(ym_reads_sndh, sizeof ym_reads_sndh);
        ASSERT_EQ(player_play_track(engine, track, -1), 0);
        tracks[track - 1] = render_frames(44100);
        ASSERT_EQ(tracks[track - 1].size(), 44100u);
        const uint32_t reads = playback_data_address(*engine->track) + 0x100;
        EXPECT_EQ(ram_long(engine, reads), 0x37FFFFFFu) << "R7, then $FF8801-$FF8803";
        EXPECT_EQ(ram_long(engine, reads + 4) >> 16, 0x37FFu) << "word at $FF8800";
    }
    EXPECT_GT(peak_to_peak(tracks[0], 0), 8000);
    EXPECT_TRUE(tracks[0] == tracks[1]) << "R6 = 63 must sound as R6 = 31";
}

// SNDH music finds itself where TOS loads programs and low memory as TOS
// leaves it: the ROM's first bytes at 0, phystop, the screen, _sysbase, and
// vectors that return.
TEST_F(SndhPlay, MusicFindsTheMachineAsTosLeavesIt) {
    load(st_memory_sndh, sizeof st_memory_sndh);
    ASSERT_EQ(player_render(nullptr, 0), PLAYER_RENDER_STARTED);
    const uint32_t at = PLAYBACK_SNDH_MUSIC_ADDRESS;
    EXPECT_EQ(ram_long(engine, at + 0x100), at) << "where the music runs";
    EXPECT_EQ(ram_long(engine, at + 0x104), 0x602E0206u) << "address 0";
    EXPECT_EQ(ram_long(engine, at + 0x108), 0x00E00030u) << "address 4: the reset address in the ROM";
    EXPECT_EQ(ram_long(engine, at + 0x10C), CPU_RAM_SIZE) << "phystop";
    EXPECT_EQ(ram_long(engine, at + 0x110), LOWMEM_SCREEN) << "_v_bas_ad";
    EXPECT_EQ(ram_long(engine, at + 0x114), 0x02060001u) << "TOS version through _sysbase, then back from TRAP #3 through its vector into the ROM";
}

// The ACIAs answer with nothing connected: a tune that waits for the MIDI
// transmitter goes on and plays.
TEST_F(SndhPlay, MusicWaitingForTheMidiPortPlays) {
    load(midi_wait_sndh, sizeof midi_wait_sndh);
    const std::vector<uint32_t> frames = render_frames(44100);
    ASSERT_EQ(frames.size(), 44100u) << "the init never got past the MIDI port";
    EXPECT_NEAR(measured_frequency(frames, 0), 440.1, 2.0);
    EXPECT_EQ(engine->ram[PLAYBACK_SNDH_MUSIC_ADDRESS + 0x100], 0x02) << "keyboard ACIA: transmitter ready";
}

// The engine tells whether a track's first ten seconds were silent once
// they have been played, or that they were not once it sounds: the
// st_memory fixture makes no sound, ym_tone does.
TEST_F(SndhPlay, SilentOpeningIsReportedAfterTenSeconds) {
    const struct { const uint8_t* file; size_t size; int at_9s; int silent; } cases[] = {
        {st_memory_sndh, sizeof st_memory_sndh, -1, 1},
        {ym_tone_sndh, sizeof ym_tone_sndh, 0, 0},   // known as soon as it sounds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.silent);
        player_shutdown(engine);
        engine = counting_engine();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(playback_opening_silent(engine), -1) << "no track yet";
        load(c.file, c.size);
        ASSERT_EQ(render_frames(9 * 44100).size(), 9u * 44100);
        EXPECT_EQ(playback_opening_silent(engine), c.at_9s) << "nine seconds in";
        ASSERT_EQ(render_frames(44100 + 4096).size(), 44100u + 4096);
        EXPECT_EQ(playback_opening_silent(engine), c.silent);
    }
}

TEST_F(SndhPlay, EachSubsongPlaysItsOwnTone) {
    load(subsongs_sndh, sizeof subsongs_sndh);
    ASSERT_EQ(engine->disk->track_count, 3);
    const double expected[] = {220.1, 440.1, 880.3};
    for (int32_t track = 1; track <= 3; ++track) {
        SCOPED_TRACE(track);
        ASSERT_EQ(player_play_track(engine, track, -1), 0);
        const std::vector<uint32_t> frames = render_frames(22050);
        ASSERT_EQ(frames.size(), 22050u);
        EXPECT_EQ(engine->track_number, track);
        EXPECT_NEAR(measured_frequency(frames, 0), expected[track - 1], expected[track - 1] / 200);
    }
}

TEST_F(SndhPlay, MfpTimerSetUpThroughXbtimerDrivesTheSound) {
    load(mfp_timer_sndh, sizeof mfp_timer_sndh);
    const std::vector<uint32_t> frames = render_frames(44100 * 2);
    ASSERT_EQ(frames.size(), 44100u * 2);
    // 256 interrupts a second flip the level: a 128 Hz square wave.
    EXPECT_NEAR(measured_frequency(frames, 0), 128.0, 1.0);
    EXPECT_GT(peak_to_peak(frames, 0), 8000);
    EXPECT_NE(ram_long(engine, 0x134), 0u)
        << "the timer A vector was not set from the vector register";
}

TEST_F(SndhPlay, SteDmaSoundPlaysItsFrame) {
    load(ste_dma_sndh, sizeof ste_dma_sndh);
    // SNDH tracks are YM-2149 tracks; this one also needs the STE.
    engine->disk->tracks[0].hardware = HW_YM2149 | HW_STE_MICROWIRE;
    ASSERT_EQ(player_play_track(engine, 1, -1), 0);
    const std::vector<uint32_t> frames = render_frames(44100);
    ASSERT_EQ(frames.size(), 44100u);
    // A 64-byte frame at 25,033 Hz, mono: 391.1 Hz, in both halves.
    EXPECT_NEAR(measured_frequency(frames, 0), 25033.0 / 64, 2.0);
    EXPECT_NEAR(measured_frequency(frames, 1), 25033.0 / 64, 2.0);
    // Mixer setting 1: a sample of 96 counts 96 x 64 (measured once the
    // YM-2149's DC blocker has settled).
    const std::vector<uint32_t> settled(frames.begin() + 22050, frames.end());
    EXPECT_NEAR(peak_to_peak(settled, 0), 2 * 96 * 64, 200);
}

// --- the shared corpus -------------------------------------------------------

std::filesystem::path music_dir() { return std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music"; }

std::vector<std::string> corpus_files() {
    std::vector<std::string> files;
    std::error_code ec;
    for (const char* kind : {"sndh", "sndh_ice", "fc13", "fc14", "jam"}) {
        for (const auto& entry : std::filesystem::directory_iterator(music_dir() / kind, ec))
            if (entry.is_regular_file()) files.push_back(std::string(kind) + "/" + entry.path().filename().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) files.push_back("absent");
    return files;
}

std::string test_name(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// Files that cannot play here, with the reason: they render their minute
// without a fault, silent.
struct CorpusExclusion {
    const char* file;
    const char* reason;
};
const CorpusExclusion corpus_exclusions[] = {
    {"sndh_ice/the_core_1ac4ee17.sndh",
     "starts only when the cookie jar names an STE, and its header has no FLAG asking for one"},
};

const CorpusExclusion* exclusion_of(const std::string& file) {
    for (const CorpusExclusion& e : corpus_exclusions)
        if (file == e.file) return &e;
    return nullptr;
}

class MusicCorpus : public EngineTest, public testing::WithParamInterface<std::string> {};

TEST_P(MusicCorpus, TrackOnePlaysAMinuteOfSound) {
    const std::filesystem::path path = music_dir() / GetParam();
    if (GetParam() == "absent" || !std::filesystem::exists(path))
        GTEST_SKIP() << "no music corpus at " << music_dir() << " (set MOONSWEEP_SHARED_DIR)";
    const std::vector<uint8_t> file = read_file(path);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), 0) << "not loaded";
    ASSERT_EQ(player_play_track(engine, 1, -1), 0);
    const CorpusExclusion* excluded = exclusion_of(GetParam());
    constexpr int32_t chunk = 44100;
    std::vector<uint32_t> second(chunk);
    int lo = 32767, hi = -32768;
    for (int s = 0; s < 60; ++s) {
        const int r = player_render(second.data(), chunk);
        ASSERT_GE(r, 0) << "render failed after " << s << " s (a routine that never returns?)";
        if (s == 0) continue;   // the YM-2149's DC blocker settles in the first second
        for (uint32_t f : second) {
            lo = std::min({lo, int(left_of(f)), int(right_of(f))});
            hi = std::max({hi, int(left_of(f)), int(right_of(f))});
        }
    }
    if (excluded) {
        EXPECT_LE(hi - lo, 256) << "listed as silent but plays now: take it off the list";
        std::printf("known silent: %s\n", excluded->reason);
        return;
    }
    EXPECT_GT(hi - lo, 256) << "a minute of (near) silence";
}

INSTANTIATE_TEST_SUITE_P(Music, MusicCorpus, testing::ValuesIn(corpus_files()), test_name);

// A replay whose mixer runs from MFP timer A counting DMA frame ends (event
// mode), each handler queueing the next buffer: on an STE it plays.
TEST_F(SndhPlay, TimerADrivenByDmaFrameEndsPlaysOnTheSte) {
    const std::filesystem::path path = music_dir() / "sndh_ice/the_core_1ac4ee17.sndh";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "no music corpus at " << music_dir() << " (set MOONSWEEP_SHARED_DIR)";
    const std::vector<uint8_t> file = read_file(path);
    load(file.data(), file.size());
    engine->disk->tracks[0].hardware = HW_YM2149 | HW_STE_MICROWIRE;
    ASSERT_EQ(player_play_track(engine, 1, -1), 0);
    const std::vector<uint32_t> frames = render_frames(44100 * 10);
    ASSERT_EQ(frames.size(), 44100u * 10);
    for (int s = 1; s < 10; ++s) {
        SCOPED_TRACE(s);
        const std::vector<uint32_t> second(frames.begin() + s * 44100, frames.begin() + (s + 1) * 44100);
        // The tune opens on the left-hand voices.
        EXPECT_GT(peak_to_peak(second, 0), 2000) << "every second sounds";
    }
}

}  // namespace
