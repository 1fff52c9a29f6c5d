// Many engines in one process: each engine owns its CPU, RAM, chips and
// music, so engines rendering side by side, interleaved on one thread tick
// by tick or on threads of their own, give exactly the frames each gives
// alone. The files are our own fixtures, so that every chip is in play:
// Paula (Future Composer, JamCracker), the YM-2149, the MFP's timers and the
// STE's DMA sound, and a replay that writes random values to all of them.
// ThreadSanitizer runs the threaded case (make test-thread).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/player.h"
#include "tests/player/render_hash_support.h"

namespace {

const uint8_t chip_storm_sndh[] = {
#include "tests/player/fixtures/chip_storm.inc"
};
const uint8_t tone_rate_sndh[] = {
#include "tests/player/fixtures/tone_rate.inc"
};

// A tick of a 50 Hz replay: every render call is this long, so that a track
// that ends inside the checked time hashes alike alone and interleaved.
constexpr int32_t TICK_FRAMES = PLAYER_OUTPUT_RATE / 50;

struct Music {
    std::string name;
    std::vector<uint8_t> file;
};

// Eight different files; the first six have pinned hashes.
std::vector<Music> eight_files() {
    std::vector<Music> music;
    for (const char* name : {"own/song.fc14", "own/jc_example", "own/ym_tone.sndh", "own/subsongs.sndh",
                             "own/mfp_timer.sndh", "own/ste_dma.sndh"})
        music.push_back({name, entry_file(name)});
    music.push_back({"chip_storm.sndh", {chip_storm_sndh, chip_storm_sndh + sizeof chip_storm_sndh}});
    music.push_back({"tone_rate.sndh", {tone_rate_sndh, tone_rate_sndh + sizeof tone_rate_sndh}});
    return music;
}

const PinnedHash* pinned_entry(const std::string& name) {
    for (const PinnedHash& p : pinned)
        if (name == p.name) return &p;
    return nullptr;
}

// One engine of its own playing one file's default track, hashed as the
// pinned table is: the frames, and a failing or stopping render's result in
// place of the frames that did not come.
class HashedPlayer {
public:
    explicit HashedPlayer(const std::vector<uint8_t>& file) {
        PlayerParams params{};
        params.alloc = std::malloc;
        params.release = std::free;
        engine_ = player_new(&params);
        loaded_ = engine_ && player_load_memory_into(engine_, file.data(), int32_t(file.size())) == 0;
    }
    ~HashedPlayer() { player_shutdown(engine_); }
    HashedPlayer(const HashedPlayer&) = delete;
    HashedPlayer& operator=(const HashedPlayer&) = delete;

    bool loaded() const { return loaded_; }
    PlayerEngine* engine() const { return engine_; }
    uint64_t hash() const { return hash_; }
    int32_t frames() const { return frames_; }

    // Renders count more frames (nothing once the track has ended), through
    // the current engine when current is set.
    void render(int32_t count, bool current = false) {
        if (ended_) return;
        std::vector<uint32_t> out(size_t(count), 0u);
        const int r = current ? player_render(out.data(), count) : player_render_from(engine_, out.data(), count);
        if (r < 0 || r == PLAYER_RENDER_STOPPED) {
            hash_ = fnv1a(hash_, &r, sizeof r);
            ended_ = true;
            return;
        }
        hash_ = fnv1a(hash_, out.data(), out.size() * sizeof(uint32_t));
        frames_ += count;
    }

private:
    PlayerEngine* engine_ = nullptr;
    bool loaded_ = false;
    bool ended_ = false;
    uint64_t hash_ = FNV_OFFSET;
    int32_t frames_ = 0;
};

// Renders frames frames (or up to the track's end) in calls of a tick each.
void render_ticks(HashedPlayer& player, int32_t frames, bool current = false) {
    for (int32_t done = 0; done < frames; done += TICK_FRAMES) player.render(std::min(TICK_FRAMES, frames - done), current);
}

// The hash of frames frames of the file, rendered by an engine alone.
uint64_t alone(const std::vector<uint8_t>& file, int32_t frames) {
    HashedPlayer player(file);
    EXPECT_TRUE(player.loaded());
    render_ticks(player, frames);
    return player.hash();
}

const int32_t checked_frames = check_long ? LONG_FRAMES : SHORT_FRAMES;

TEST(MultiEngine, EnginesInterleavedTickByTickRenderWhatEachRendersAlone) {
    const std::vector<Music> music = eight_files();
    std::vector<uint64_t> expected;
    for (const Music& m : music) expected.push_back(alone(m.file, checked_frames));

    std::vector<std::unique_ptr<HashedPlayer>> players;
    for (const Music& m : music) {
        players.push_back(std::make_unique<HashedPlayer>(m.file));
        ASSERT_TRUE(players.back()->loaded()) << m.name;
    }
    // The last engine plays through the calls without an engine: current,
    // while the others are alive and rendering around it.
    player_make_current(players.back()->engine());
    EXPECT_EQ(player_current(), players.back()->engine());
    for (int32_t done = 0; done < checked_frames; done += TICK_FRAMES) {
        const int32_t n = std::min(TICK_FRAMES, checked_frames - done);
        for (size_t i = 0; i < players.size(); ++i) players[i]->render(n, i + 1 == players.size());
    }
    for (size_t i = 0; i < music.size(); ++i) {
        SCOPED_TRACE(music[i].name);
        EXPECT_EQ(players[i]->hash(), expected[i]);
        if (const PinnedHash* p = pinned_entry(music[i].name)) {
            EXPECT_EQ(players[i]->hash(), check_long ? p->first_10s : p->first_2s) << "the pinned hash";
        }
    }
    player_make_current(nullptr);
    EXPECT_EQ(player_current(), nullptr);
}

TEST(MultiEngine, EightEnginesOnEightThreadsRenderWhatEachRendersAlone) {
    const std::vector<Music> music = eight_files();
    ASSERT_EQ(music.size(), 8u);
    std::vector<uint64_t> expected;
    for (const Music& m : music) expected.push_back(alone(m.file, SHORT_FRAMES));

    std::vector<uint64_t> threaded(music.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < music.size(); ++i) {
        threads.emplace_back([&, i] {
            // Each thread's allocator state and engine are its own.
            HashedPlayer player(music[i].file);
            if (!player.loaded()) return;
            render_ticks(player, SHORT_FRAMES);
            threaded[i] = player.hash();
        });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < music.size(); ++i) {
        SCOPED_TRACE(music[i].name);
        EXPECT_EQ(threaded[i], expected[i]);
        if (const PinnedHash* p = pinned_entry(music[i].name)) {
            EXPECT_EQ(threaded[i], p->first_2s) << "the pinned hash";
        }
    }
}

// The calls without an engine act on the current one; player_init refuses
// while there is one, and an engine of player_new is not made current.
TEST(MultiEngine, CurrentEngineIsTheOneTheCallsWithoutAnEngineUse) {
    const std::vector<uint8_t> fc = entry_file("own/song.fc14");
    const std::vector<uint8_t> ym(ym_tone_sndh, ym_tone_sndh + sizeof ym_tone_sndh);
    PlayerEngine* first = standard_engine();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(player_current(), first);
    EXPECT_EQ(standard_engine(), nullptr) << "a current engine exists";
    PlayerParams params{};
    params.alloc = std::malloc;
    params.release = std::free;
    PlayerEngine* second = player_new(&params);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(player_current(), first) << "player_new does not make its engine current";
    ASSERT_EQ(player_load_memory(fc.data(), int32_t(fc.size())), 0);
    ASSERT_EQ(player_load_memory_into(second, ym.data(), int32_t(ym.size())), 0);
    PlayerDiskInfo disk{};
    ASSERT_EQ(player_disk_info(&disk), 0);
    EXPECT_EQ(disk.hardware, uint32_t(PLAYER_HW_AMIGA_PAULA));
    ASSERT_EQ(player_disk_info_of(second, &disk), 0);
    EXPECT_EQ(disk.hardware, uint32_t(PLAYER_HW_YM2149));
    player_make_current(second);
    ASSERT_EQ(player_disk_info(&disk), 0);
    EXPECT_EQ(disk.hardware, uint32_t(PLAYER_HW_YM2149));
    player_shutdown(second);
    EXPECT_EQ(player_current(), nullptr) << "the current engine went";
    ASSERT_EQ(player_disk_info_of(first, &disk), 0) << "the other engine lives on";
    EXPECT_EQ(disk.hardware, uint32_t(PLAYER_HW_AMIGA_PAULA));
    player_shutdown(first);
}

}  // namespace
