// Music disks: validation, identification, loading of SNDH, ICE-packed and
// Amiga module files, attaching to the engine, and malformed inputs.
#include "player/music_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "player/ice.h"
#include "tests/player/disk_test_support.h"
#include "tools/icepack/icepack.h"

namespace {

std::string text_or_null(const char* s) {
    return s ? std::string("\"") + s + "\"" : "null";
}

// A readable dump of a disk: what a loader made of a file.
std::string dump(const MusicDisk* d) {
    std::ostringstream out;
    out << "disk title=" << text_or_null(d->disk_title) << " tracks=" << d->track_count
        << " default=" << d->default_track << " total_ms=" << d->total_ms << " hardware=" << d->hardware
        << "\n";
    for (int i = 0; i < d->track_count; ++i) {
        const TrackInfo& t = d->tracks[i];
        out << "track " << i + 1 << ": subsong=" << t.subsong << " load=0x" << std::hex << t.load_address
            << std::dec << " hz=" << t.replay_hz << " start_ms=" << t.start_ms << " time_ms=" << t.time_ms
            << " frames=" << t.frames << " loops=" << t.loops << " hw=" << t.hardware
            << " title=" << text_or_null(t.track_title) << " composer=" << text_or_null(t.composer)
            << " author=" << text_or_null(t.author) << " replay=" << text_or_null(t.replay)
            << " converter=" << text_or_null(t.converter) << " ripper=" << text_or_null(t.ripper)
            << " data_size=" << t.data_size << "\n";
    }
    return out.str();
}

TEST(HardwareNames, EveryCombination) {
    const char* expected[] = {
        "none",
        "Yamaha-2149",
        "MicroWire (STE)",
        "Yamaha-2149 & MicroWire (STE)",
        "Amiga/Paula",
        "Yamaha-2149  & Amiga/Paula",
        "MicroWire (STE) & Amiga/Paula",
        "Yamaha-2149 & MicroWire (STE) & Amiga/Paula",
    };
    static_assert(std::size(expected) == std::size(hardware_names));
    for (size_t i = 0; i < std::size(expected); ++i) EXPECT_STREQ(hardware_names[i], expected[i]) << i;
}

class DiskTest : public EngineTest {
protected:
    MusicDisk* blank(int tracks) {
        MusicDisk* d = disk_create(16);
        EXPECT_NE(d, nullptr);
        d->track_count = tracks;
        owned.push_back(d);
        return d;
    }
    MusicDisk* keep(MusicDisk* d) {
        if (d) owned.push_back(d);
        return d;
    }
    void TearDown() override {
        for (MusicDisk* d : owned) disk_free(d);
        owned.clear();
        EXPECT_EQ(live_delta(), engine->disk ? 1 : 0) << "only an attached disk may stay";
        EngineTest::TearDown();
    }
    std::vector<MusicDisk*> owned;
};

TEST_F(DiskTest, ValidateDerivesTimesFromFramesAndBack) {
    MusicDisk* d = blank(3);
    d->tracks[0].frames = 100;
    d->tracks[0].data = d->file_data;
    d->tracks[1].replay_hz = 60;
    d->tracks[1].time_ms = 1500;
    d->tracks[2].replay_hz = 7;
    d->tracks[2].frames = 10;  // 1428.57 ms, truncated
    ASSERT_EQ(disk_validate(d), 0);
    EXPECT_EQ(d->tracks[0].time_ms, 2000u);
    EXPECT_EQ(d->tracks[0].replay_hz, 50);
    EXPECT_EQ(d->tracks[1].frames, 90u);
    EXPECT_EQ(d->tracks[2].time_ms, 1428u);
    EXPECT_EQ(d->tracks[1].start_ms, 2000u);
    EXPECT_EQ(d->tracks[2].start_ms, 3500u);
    EXPECT_EQ(d->total_ms, 4928u);

    MusicDisk* fast = blank(1);
    fast->tracks[0].data = fast->file_data;
    fast->tracks[0].replay_hz = DISK_MAX_REPLAY_HZ;
    fast->tracks[0].frames = 44100 * 3;
    ASSERT_EQ(disk_validate(fast), 0) << "the fastest rate allowed";
    EXPECT_EQ(fast->tracks[0].time_ms, 3000u);
}

TEST_F(DiskTest, ValidateCarriesTextsAndDataDownTheTracks) {
    MusicDisk* d = blank(3);
    d->default_track = 7;
    d->tracks[0].composer = "Jochen";
    d->tracks[0].data = d->file_data;
    d->tracks[0].data_size = 16;
    d->tracks[0].hardware = HW_STE_MICROWIRE;
    d->tracks[2].track_title = "Third";
    d->tracks[2].ripper = "Ripped";
    ASSERT_EQ(disk_validate(d), 0);
    EXPECT_EQ(dump(d),
              "disk title=\"N/A\" tracks=3 default=0 total_ms=0 hardware=3\n"
              "track 1: subsong=0 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 loops=0 hw=2 "
              "title=\"N/A\" composer=\"Jochen\" author=\"Jochen\" replay=null converter=\"N/A\" "
              "ripper=\"N/A\" data_size=16\n"
              "track 2: subsong=0 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 loops=0 hw=1 "
              "title=\"N/A\" composer=\"Jochen\" author=\"Jochen\" replay=null converter=\"N/A\" "
              "ripper=\"N/A\" data_size=16\n"
              "track 3: subsong=0 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 loops=0 hw=1 "
              "title=\"Third\" composer=\"Jochen\" author=\"Jochen\" replay=null converter=\"N/A\" "
              "ripper=\"Ripped\" data_size=16\n");
    EXPECT_EQ(d->tracks[2].data, d->file_data);
}

TEST_F(DiskTest, ValidateRefusesBrokenDisks) {
    const struct {
        const char* what;
        int tracks;
        bool data;
        int32_t hz;
    } cases[] = {
        {"no tracks", 0, true, 0},
        {"negative count", -3, true, 0},
        {"more than 99 tracks", 100, true, 0},
        {"no data anywhere", 2, false, 0},
        {"negative replay rate", 1, true, -50},
        {"replay rate above the output rate", 1, true, DISK_MAX_REPLAY_HZ + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MusicDisk* d = blank(c.tracks);
        if (c.data) d->tracks[0].data = d->file_data;
        d->tracks[0].replay_hz = c.hz;
        EXPECT_EQ(disk_validate(d), -1);
    }
    EXPECT_EQ(disk_validate(nullptr), -1);
}

// --- identification and loading --------------------------------------------

std::vector<uint8_t> typical_sndh() {
    return sndh_file(Bytes{}.cstr("COMMComposer").cstr("TITLSong").text("##03").zeros(2).text("TC50").zeros(2));
}

std::vector<uint8_t> ice(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(icepack_pack(data.data(), data.size(), IcePackOptions{}, &packed), ICEPACK_OK);
    return packed;
}

TEST_F(DiskTest, IdentifyByFirstBytes) {
    std::vector<uint8_t> late_magic = typical_sndh();
    late_magic.insert(late_magic.begin(), 30, 0x4E);  // magic at 42: beyond the first 32 bytes
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int32_t kind;
    } cases[] = {
        {"SNDH", typical_sndh(), KIND_SNDH},
        {"ICE", ice(typical_sndh()), KIND_ICE},
        {"SNDH too late", late_magic, KIND_UNKNOWN},
        {"ICE with nothing unpacked", Bytes{}.text("ICE!").be32(12).be32(0).v, KIND_UNKNOWN},
        {"short", Bytes{}.text("IC").v, KIND_UNKNOWN},
        {"empty", {}, KIND_UNKNOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ByteStream* s = memory_stream_base(memory_stream_create(c.file.data(), int32_t(c.file.size())));
        ASSERT_EQ(byte_stream_open(s), 0);
        EXPECT_EQ(identify_file(s), c.kind);
        byte_stream_close_destroy(s);
    }
    // A closed stream reads nothing.
    const std::vector<uint8_t> file = typical_sndh();
    ByteStream* s = memory_stream_base(memory_stream_create(file.data(), int32_t(file.size())));
    EXPECT_EQ(identify_file(s), KIND_UNKNOWN);
    byte_stream_close_destroy(s);
}

TEST_F(DiskTest, SndhFileLoads) {
    const std::vector<uint8_t> file = typical_sndh();
    MusicDisk* d = keep(disk_load_memory(file.data(), int32_t(file.size())));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(dump(d),
              "disk title=\"Song\" tracks=3 default=0 total_ms=0 hardware=1\n"
              "track 1: subsong=1 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 loops=1 hw=1 "
              "title=\"Song\" composer=\"Composer\" author=\"Composer\" replay=\"sndh_ice\" "
              "converter=\"N/A\" ripper=\"N/A\" data_size=" + std::to_string(file.size()) + "\n"
              "track 2: subsong=2 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 loops=1 hw=1 "
              "title=\"Song\" composer=\"Composer\" author=\"Composer\" replay=null "
              "converter=\"N/A\" ripper=\"N/A\" data_size=" + std::to_string(file.size()) + "\n"
              "track 3: subsong=3 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 loops=1 hw=1 "
              "title=\"Song\" composer=\"Composer\" author=\"Composer\" replay=null "
              "converter=\"N/A\" ripper=\"N/A\" data_size=" + std::to_string(file.size()) + "\n");
    EXPECT_EQ(std::memcmp(d->file_data, file.data(), file.size()), 0);
    EXPECT_EQ(d->tracks[2].data, d->file_data);
    EXPECT_EQ(live_delta(), 1) << "the disk is the only block left";
}

TEST_F(DiskTest, PackedFilesLoadLikeThePlainFile) {
    const std::vector<uint8_t> plain = typical_sndh();
    MusicDisk* expected = keep(disk_load_memory(plain.data(), int32_t(plain.size())));
    ASSERT_NE(expected, nullptr);
    const std::vector<uint8_t> once = ice(plain);
    const std::vector<uint8_t> twice = ice(once);
    for (const std::vector<uint8_t>* file : {&once, &twice}) {
        MusicDisk* d = keep(disk_load_memory(file->data(), int32_t(file->size())));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dump(d), dump(expected));
        EXPECT_EQ(std::memcmp(d->file_data, plain.data(), plain.size()), 0);
    }
    EXPECT_EQ(live_delta(), 3) << "the unpacked blocks are released";
}

TEST_F(DiskTest, PackingNestedTooDeepIsRefused) {
    std::vector<uint8_t> file = typical_sndh();
    for (int level = 1; level <= 5; ++level) {
        SCOPED_TRACE(level);
        file = ice(file);
        MusicDisk* d = disk_load_memory(file.data(), int32_t(file.size()));
        EXPECT_EQ(d != nullptr, level <= 4) << "four levels unwind, the fifth is refused";
        disk_free(d);
        EXPECT_EQ(live_delta(), 0);
    }
}

TEST_F(DiskTest, MalformedFilesGiveNoDisk) {
    const std::vector<uint8_t> good = typical_sndh();
    std::vector<uint8_t> corrupt_ice = ice(good);
    corrupt_ice.resize(corrupt_ice.size() - 5);  // the header now claims more than there is
    std::vector<uint8_t> lying_ice = ice(good);
    lying_ice[11] ^= 0x40;  // unpacked length changed: the stream no longer fits
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"32 bytes of SNDH", std::vector<uint8_t>(good.begin(), good.begin() + 32)},
        {"SNDH without tracks", sndh_file(Bytes{}.text("##00").zeros(2))},
        {"not music", std::vector<uint8_t>(200, 0x4E)},
        {"ICE of something else", ice(std::vector<uint8_t>(300, 0x4E))},
        {"ICE cut short", corrupt_ice},
        {"ICE lying about its size", lying_ice},
        {"twelve-byte ICE header claiming 2 GiB", Bytes{}.text("ICE!").be32(12).be32(0x7FFFFFFF).v},
        {"ICE header claiming a byte beyond the limit", Bytes{}.text("ICE!").be32(20).be32(ICE_MAX_UNPACKED + 1).zeros(8).v},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        allocation_log.largest_request = 0;
        EXPECT_EQ(disk_load_memory(c.file.data(), int32_t(c.file.size())), nullptr);
        EXPECT_EQ(live_delta(), 0);
        EXPECT_LT(allocation_log.largest_request, size_t(1) << 20) << "allocation out of proportion";
    }
    EXPECT_EQ(disk_load_memory(good.data(), -1), nullptr);
    EXPECT_EQ(disk_load_memory(nullptr, 40), nullptr);
}

TEST_F(DiskTest, EveryAllocationFailureIsReleased) {
    const std::vector<uint8_t> file = ice(ice(typical_sndh()));
    // Count the allocations of a successful load, then fail each in turn.
    const int64_t before = allocation_log.calls;
    disk_free(disk_load_memory(file.data(), int32_t(file.size())));
    const int64_t calls = allocation_log.calls - before;
    ASSERT_GE(calls, 7) << "streams, packed and unpacked blocks of two levels, the disk";
    for (int64_t n = 0; n < calls; ++n) {
        SCOPED_TRACE(n);
        fail_allocation(n);
        EXPECT_EQ(disk_load_memory(file.data(), int32_t(file.size())), nullptr);
        allow_allocations();
        EXPECT_EQ(live_delta(), 0);
    }
}

// Random blocks, and random damage to an SNDH file and to its packed form:
// a disk or no disk, never a crash or a leak.
TEST_F(DiskTest, RandomDamageIsHandled) {
    const std::vector<uint8_t> plain = typical_sndh();
    const std::vector<uint8_t> packed = ice(plain);
    std::mt19937 rng(21);
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> file = (round % 2 ? packed : plain);
        for (int i = 0; i < 1 + int(rng() % 6); ++i) file[rng() % file.size()] ^= uint8_t(1 + rng() % 255);
        if (round % 7 == 0) file.resize(rng() % file.size());
        disk_free(disk_load_memory(file.data(), int32_t(file.size())));
        ASSERT_EQ(live_delta(), 0) << "round " << round;
    }
}

// --- Amiga modules and attaching ---------------------------------------------

// A module whose header fits the file: empty tables (JamCracker: one
// pattern of no rows, played once).
std::vector<uint8_t> module(const char* magic, size_t size) {
    std::vector<uint8_t> m(size, 0);
    std::memcpy(m.data(), magic, std::strlen(magic));
    if (std::strcmp(magic, "BeEp") == 0) {
        m[7] = 1;   // one pattern record (rows 0)
        m[15] = 1;  // one song position: pattern 0
    }
    return m;
}

TEST_F(DiskTest, ModulesBecomeGenericDisks) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* title;
        const char* replay;
    } cases[] = {
        {"FC 1.4", module("FC14", 2000), "Generic FC tune", "fc13_14"},
        {"any FC1", module("FC1x", 200), "Generic FC tune", "fc13_14"},
        {"FC 1.3 layout", module("SMOD", 500), "Generic FC tune", "fc13_14"},
        {"JamCracker", module("BeEp", 800), "Generic JamCrackerPro tune", "JamCrackerPro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(player_load_memory(c.file.data(), int32_t(c.file.size())), 0);
        const MusicDisk* d = engine->disk;
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(dump(d), std::string("disk title=\"") + c.title +
                               "\" tracks=1 default=0 total_ms=0 hardware=4\n"
                               "track 1: subsong=0 load=0x8000 hz=50 start_ms=0 time_ms=0 frames=0 "
                               "loops=-1 hw=4 title=\"" + c.title + "\" composer=\"unknown\" "
                               "author=\"unknown\" replay=\"" + c.replay + "\" converter=\"N/A\" "
                               "ripper=\"N/A\" data_size=" + std::to_string(c.file.size()) + "\n");
        EXPECT_EQ(std::memcmp(d->file_data, c.file.data(), c.file.size()), 0);
        EXPECT_EQ(d->tracks[0].data, d->file_data);
        EXPECT_EQ(engine->request, 1) << "the default track is requested";
        EXPECT_EQ(engine->loops_requested, -1);
        EXPECT_EQ(engine->track, nullptr);
        // The engine has one disk for life; make room for the next case.
        disk_free(engine->disk);
        engine->disk = nullptr;
    }
}

TEST_F(DiskTest, BlocksThatAreNotModules) {
    const struct {
        const char* what;
        std::vector<uint8_t> file;
    } cases[] = {
        {"two bytes", {'F', 'C'}},
        {"FC without the 1", module("FC2", 100)},
        {"lower case", module("beep", 100)},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(player_load_memory(c.file.data(), int32_t(c.file.size())), -1);
        EXPECT_EQ(engine->disk, nullptr);
        EXPECT_EQ(live_delta(), 0);
    }
}

TEST_F(DiskTest, SecondLoadIsRefusedAndTheFirstStays) {
    const std::vector<uint8_t> first = typical_sndh();
    ASSERT_EQ(player_load_memory(first.data(), int32_t(first.size())), 0);
    MusicDisk* attached = engine->disk;
    ASSERT_NE(attached, nullptr);
    const std::vector<uint8_t> fc = module("FC14", 300);
    EXPECT_EQ(player_load_memory(fc.data(), int32_t(fc.size())), -1);
    EXPECT_EQ(player_load_memory(first.data(), int32_t(first.size())), -1);
    EXPECT_EQ(engine->disk, attached);
    EXPECT_STREQ(engine->disk->disk_title, "Song");
    EXPECT_EQ(live_delta(), 1) << "the refused disks are released";
}

TEST_F(DiskTest, GenericDiskFailures) {
    const std::vector<uint8_t> fc = module("FC14", 300);
    EXPECT_EQ(make_generic_disk(engine, fc.data(), int32_t(fc.size()), 2), -2001);
    EXPECT_EQ(make_generic_disk(engine, fc.data(), int32_t(fc.size()), -1), -2001);
    for (int n = 0; n < 2; ++n) {  // the disk block, then the stream record
        SCOPED_TRACE(n);
        fail_allocation(n);
        EXPECT_LT(make_generic_disk(engine, fc.data(), int32_t(fc.size()), 0), 0);
        allow_allocations();
        EXPECT_EQ(live_delta(), 0);
        EXPECT_EQ(engine->disk, nullptr);
    }
}

TEST_F(DiskTest, AttachTakesTheDiskInEveryCase) {
    EXPECT_EQ(player_attach_disk(engine, nullptr), -1);
    MusicDisk* orphan = disk_create(8);
    EXPECT_EQ(player_attach_disk(nullptr, orphan), -1);
    EXPECT_EQ(live_delta(), 0) << "refused disks are released";

    MusicDisk* d = disk_create(8);
    d->track_count = 2;
    d->default_track = 1;
    d->tracks[0].data = d->file_data;
    ASSERT_EQ(disk_validate(d), 0);
    engine->track_number = 5;
    EXPECT_EQ(player_attach_disk(engine, d), 0);
    EXPECT_EQ(engine->disk, d);
    EXPECT_EQ(engine->track_number, 0);
    EXPECT_EQ(engine->request, 2) << "default track 1 (0-based) is track 2";
    EXPECT_EQ(player_attach_disk(engine, disk_create(8)), -1);
    EXPECT_EQ(engine->disk, d);
}

TEST(DiskWithoutEngine, LoadingNeedsAnEngine) {
    allocation_log = AllocationLog{};
    player_shutdown(counting_engine());  // leaves the callbacks stored
    ASSERT_EQ(allocation_log.live_blocks, 0);
    const std::vector<uint8_t> file = typical_sndh();
    EXPECT_EQ(player_load_memory(file.data(), int32_t(file.size())), -1);
    const std::vector<uint8_t> fc = module("FC14", 300);
    EXPECT_EQ(player_load_memory(fc.data(), int32_t(fc.size())), -1);
    EXPECT_EQ(allocation_log.live_blocks, 0);
}

}  // namespace
