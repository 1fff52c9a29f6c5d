// Real music files from the shared corpus: every SNDH file (plain or
// ICE-packed) loads with the track count, title, composer and replay rate its
// manifest records; every Future Composer module loads as a one-track disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "player/ice.h"
#include "player/music_disk.h"
#include "tests/player/disk_test_support.h"
#include "tests/support.h"
#include "tools/icepack/icepack.h"

namespace {

namespace fs = std::filesystem;

const fs::path music_dir = fs::path(MOONSWEEP_SHARED_DIR) / "music";

struct ManifestRow {
    std::map<std::string, std::string> field;
    const std::string& operator[](const std::string& name) const {
        static const std::string none;
        auto it = field.find(name);
        return it == field.end() ? none : it->second;
    }
};

// A tab-separated field, its quotes undone ("" inside quotes is one ").
std::string unquote(const std::string& s) {
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return s;
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
        out += s[i];
        if (s[i] == '"' && s[i + 1] == '"') ++i;
    }
    return out;
}

std::vector<ManifestRow> read_manifest() {
    std::ifstream in(music_dir / "MANIFEST.tsv");
    std::vector<ManifestRow> rows;
    std::string line;
    std::vector<std::string> names;
    while (std::getline(in, line)) {
        std::vector<std::string> cells;
        std::stringstream ss(line);
        std::string cell;
        while (std::getline(ss, cell, '\t')) cells.push_back(unquote(cell));
        if (names.empty()) {
            names = cells;
            continue;
        }
        ManifestRow row;
        for (size_t i = 0; i < cells.size() && i < names.size(); ++i) row.field[names[i]] = cells[i];
        rows.push_back(row);
    }
    return rows;
}

// "TC50" or "!V50" → 50; none → the default 50 Hz.
int32_t rate_of(const std::string& timer) {
    const size_t digits = timer.find_first_of("0123456789");
    return digits == std::string::npos ? DISK_DEFAULT_REPLAY_HZ : std::stoi(timer.substr(digits));
}

int32_t count_of(const std::string& subtunes) {
    return subtunes.empty() ? 1 : std::stoi(subtunes);
}

// What the notes of a packed file say about its contents.
struct InnerTags {
    int32_t unpacked_size = -1;
    std::string subtunes, timer, title;
};
InnerTags inner_tags(const std::string& notes) {
    InnerTags t;
    auto after = [&](const std::string& key, char stop) -> std::string {
        const size_t at = notes.find(key);
        if (at == std::string::npos) return "";
        const size_t from = at + key.size();
        return notes.substr(from, notes.find(stop, from) - from);
    };
    const std::string size = after("unpacks to ", ' ');
    if (!size.empty()) t.unpacked_size = std::stoi(size);
    t.subtunes = after("##=", ' ');
    t.timer = after("timer=", ' ');
    t.title = after("title=\"", '"');
    return t;
}

class RealFilesTest : public EngineTest {
protected:
    void SetUp() override {
        if (!fs::exists(music_dir / "MANIFEST.tsv")) {
            GTEST_SKIP() << "no music corpus at " << music_dir << "; set MOONSWEEP_SHARED_DIR";
        }
        EngineTest::SetUp();
        rows = read_manifest();
    }
    std::vector<ManifestRow> of_kind(const std::string& kind) const {
        std::vector<ManifestRow> out;
        for (const ManifestRow& r : rows) {
            if (r["kind"] == kind) out.push_back(r);
        }
        return out;
    }
    std::vector<ManifestRow> rows;
};

// The first track's hardware: the STE too when its FLAG letters have 'e'.
uint32_t hardware_of(const std::string& flag) {
    return flag.find('e') == std::string::npos ? HW_YM2149 : HW_YM2149 | HW_STE_MICROWIRE;
}

void expect_disk(const MusicDisk* d, int32_t tracks, const std::string& title, int32_t hz,
                 uint32_t hardware = HW_YM2149) {
    ASSERT_NE(d, nullptr) << "the file did not load";
    EXPECT_EQ(d->track_count, tracks);
    EXPECT_EQ(d->disk_title, title);
    EXPECT_EQ(d->tracks[0].hardware, hardware);
    EXPECT_EQ(d->hardware & ~HW_STE_MICROWIRE, HW_YM2149);
    for (int i = 0; i < d->track_count; ++i) {
        EXPECT_EQ(d->tracks[i].replay_hz, hz) << "track " << i + 1;
        EXPECT_EQ(d->tracks[i].subsong, i + 1);
    }
}

TEST_F(RealFilesTest, PlainSndhFilesLoadAsTheirHeadersSay) {
    const std::vector<ManifestRow> files = of_kind("sndh");
    ASSERT_FALSE(files.empty());
    for (const ManifestRow& r : files) {
        SCOPED_TRACE(r["file"]);
        const std::vector<uint8_t> file = read_file(music_dir / "sndh" / r["file"]);
        ASSERT_EQ(file.size(), std::stoul(r["size"]));
        MusicDisk* d = disk_load_memory(file.data(), int32_t(file.size()));
        expect_disk(d, count_of(r["subtunes(##)"]), r["TITL"], rate_of(r["timer(TA/TB/TC/TD/!V)"]),
                    hardware_of(r["FLAG"]));
        if (d) {
            EXPECT_EQ(d->tracks[0].composer, r["COMM"]);
        }
        disk_free(d);
        EXPECT_EQ(live_delta(), 0);
    }
}

TEST_F(RealFilesTest, PackedSndhFilesUnpackAndLoad) {
    const std::vector<ManifestRow> files = of_kind("sndh_ice");
    ASSERT_FALSE(files.empty());
    for (const ManifestRow& r : files) {
        SCOPED_TRACE(r["file"]);
        const InnerTags inner = inner_tags(r["notes"]);
        const std::vector<uint8_t> file = read_file(music_dir / "sndh_ice" / r["file"]);
        ASSERT_EQ(file.size(), std::stoul(r["size"]));

        ByteStream* s = memory_stream_base(memory_stream_create(file.data(), int32_t(file.size())));
        ASSERT_EQ(byte_stream_open(s), 0);
        int32_t unpacked_size = 0;
        uint8_t* unpacked = ice_depack_stream(s, &unpacked_size);
        byte_stream_close_destroy(s);
        ASSERT_NE(unpacked, nullptr) << "the file did not unpack";
        EXPECT_EQ(unpacked_size, inner.unpacked_size);

        MusicDisk* d = disk_load_memory(file.data(), int32_t(file.size()));
        expect_disk(d, count_of(inner.subtunes), inner.title, rate_of(inner.timer));
        if (d) {
            EXPECT_EQ(std::memcmp(d->file_data, unpacked, size_t(unpacked_size)), 0);
        }

        // Our packer's version of the same contents loads the same disk.
        std::vector<uint8_t> repacked;
        ASSERT_EQ(icepack_pack(unpacked, size_t(unpacked_size), IcePackOptions{}, &repacked), ICEPACK_OK);
        MusicDisk* again = disk_load_memory(repacked.data(), int32_t(repacked.size()));
        ASSERT_NE(again, nullptr);
        if (d) {
            EXPECT_STREQ(again->disk_title, d->disk_title);
            EXPECT_EQ(again->track_count, d->track_count);
        }

        disk_free(again);
        disk_free(d);
        engine_free(unpacked);
        EXPECT_EQ(live_delta(), 0);
    }
}

TEST_F(RealFilesTest, FutureComposerModulesLoadAsOneTrack) {
    int loaded = 0;
    for (const char* kind : {"fc13", "fc14"}) {
        for (const ManifestRow& r : of_kind(kind)) {
            SCOPED_TRACE(r["file"]);
            const std::vector<uint8_t> file = read_file(music_dir / kind / r["file"]);
            ASSERT_EQ(file.size(), std::stoul(r["size"]));
            ASSERT_EQ(player_load_memory(file.data(), int32_t(file.size())), 0);
            const MusicDisk* d = engine->disk;
            ASSERT_NE(d, nullptr);
            EXPECT_EQ(d->track_count, 1);
            EXPECT_STREQ(d->disk_title, "Generic FC tune");
            EXPECT_STREQ(d->tracks[0].replay, "fc13_14");
            EXPECT_EQ(d->tracks[0].data_size, int32_t(file.size()));
            ++loaded;
            // A fresh engine for the next module: one disk per engine.
            player_shutdown(engine);
            engine = counting_engine();
            ASSERT_NE(engine, nullptr);
        }
    }
    EXPECT_EQ(loaded, 14);
}

}  // namespace
