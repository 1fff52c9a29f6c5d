// SNDH header parsing: the magic search, decimal numbers, every tag, text
// cleaning, and headers that end badly.
#include "player/sndh.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "player/music_disk.h"
#include "tests/player/disk_test_support.h"

namespace {

TEST(SndhMagic, FoundAtItsOffsetOrNotAtAll) {
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t n;  // -1: the whole vector
        int32_t offset;
    } cases[] = {
        {"after three branches", sndh_start().text("COMM").v, -1, 12},
        {"right behind 6 bytes", Bytes{}.zeros(6).text("SNDH").v, -1, 6},
        {"at offset 1", Bytes{}.zeros(1).text("SNDH").zeros(4).v, -1, 1},
        {"at offset 5", Bytes{}.zeros(5).text("SNDH").v, -1, 5},
        {"at offset 0: no room for the branches", Bytes{}.text("SNDH").zeros(8).v, -1, 0},
        {"absent", Bytes{}.zeros(40).text("SNDh").v, -1, 0},
        {"cut by n", sndh_start().v, 15, 0},
        {"fewer than 6 bytes", Bytes{}.zeros(1).text("SNDH").v, 5, 0},
        {"late in a long file", Bytes{}.zeros(100).text("SNDH").v, -1, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int32_t n = c.n < 0 ? int32_t(c.bytes.size()) : c.n;
        EXPECT_EQ(sndh_find_magic(c.bytes.data(), n), c.offset);
    }
}

TEST(SndhDecimal, DigitsUpToTheEnd) {
    const std::string s = "##0123x99";
    const auto* b = reinterpret_cast<const uint8_t*>(s.data());
    int32_t v = -1;
    EXPECT_EQ(parse_decimal(2, &v, b, int32_t(s.size())), 6);
    EXPECT_EQ(v, 123);
    EXPECT_EQ(parse_decimal(2, &v, b, 4), 4) << "end stops the digits";
    EXPECT_EQ(v, 1);
    EXPECT_EQ(parse_decimal(6, &v, b, int32_t(s.size())), 6) << "no digits";
    EXPECT_EQ(v, 0);
    EXPECT_EQ(parse_decimal(7, nullptr, b, int32_t(s.size())), 9);
}

class SndhParseTest : public EngineTest {
protected:
    // The file in a fresh disk block, parsed (not validated).
    MusicDisk* parse(const std::vector<uint8_t>& file, int* result) {
        MusicDisk* d = disk_create(int32_t(file.size()));
        EXPECT_NE(d, nullptr);
        std::memcpy(d->file_data, file.data(), file.size());
        *result = sndh_parse(d, int32_t(file.size()));
        disks.push_back(d);
        return d;
    }
    MusicDisk* parse_ok(const std::vector<uint8_t>& file) {
        int result = -1;
        MusicDisk* d = parse(file, &result);
        EXPECT_EQ(result, 0);
        return d;
    }
    void TearDown() override {
        for (MusicDisk* d : disks) disk_free(d);
        EngineTest::TearDown();
    }
    std::vector<MusicDisk*> disks;
};

TEST_F(SndhParseTest, TypicalHeader) {
    const std::vector<uint8_t> file = sndh_file(
        Bytes{}.cstr("COMMComposer").cstr("TITLSong").text("##03").zeros(2).text("TC50").zeros(2));
    MusicDisk* d = parse_ok(file);
    ASSERT_EQ(d->track_count, 3);
    EXPECT_STREQ(d->disk_title, "Song");
    EXPECT_STREQ(d->tracks[0].composer, "Composer");
    EXPECT_EQ(d->tracks[0].data, d->file_data);
    EXPECT_EQ(d->tracks[0].data_size, int32_t(file.size()));
    EXPECT_STREQ(d->tracks[0].replay, "sndh_ice");
    EXPECT_EQ(d->tracks[1].replay, nullptr) << "only the first track places the wrapper";
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(d->tracks[i].subsong, i + 1);
        EXPECT_EQ(d->tracks[i].replay_hz, 50);
        EXPECT_EQ(d->tracks[i].loops, 1);
    }
    // The texts stay in place inside the file.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(d->disk_title), d->file_data + 12 + 4 + 13 + 4);
}

TEST_F(SndhParseTest, ReplayRates) {
    const struct {
        const char* what;
        Bytes tags;
        int32_t hz;
    } cases[] = {
        {"!V then TC", Bytes{}.text("!V50").zeros(2).text("TC200").zeros(1), 200},
        {"TC then !V", Bytes{}.text("TC200").zeros(1).text("!V50").zeros(2), 200},
        {"!V alone", Bytes{}.text("!V60").zeros(2), 60},
        {"first !V wins over a later one", Bytes{}.text("!V60").zeros(2).text("!V70").zeros(2), 60},
        {"timer A", Bytes{}.text("TA120").zeros(1), 120},
        {"timer D", Bytes{}.text("TD99").zeros(2), 99},
        {"TITL and TIME are not timers", Bytes{}.cstr("TITLx").text("TIME").be16(5), 0},
        {"none", Bytes{}.cstr("COMMx"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_ok(sndh_file(Bytes{}.text("##01").zeros(2).raw(c.tags.v)))->tracks[0].replay_hz,
                  c.hz);
    }
}

// TIME holds a word of seconds per track and FRMS a long of replay ticks per
// track (0: no end); FRMS wins where both give a length. #!SN names the
// tracks through a table of offsets from its '#'. YEAR is kept for the disk.
TEST_F(SndhParseTest, PerTrackLengthsNamesAndYear) {
    const struct {
        const char* what;
        Bytes tags;
        std::vector<uint32_t> time_ms;  // by track, after validation at 50 Hz
    } cases[] = {
        {"TIME per track", Bytes{}.text("##03").zeros(2).text("TIME").be16(31).be16(93).be16(2),
         {31'000, 93'000, 2'000}},
        {"FRMS per track", Bytes{}.text("##03").zeros(2).text("FRMS").be32(481).be32(0).be32(50),
         {9'620, 0, 1'000}},
        {"FRMS wins over TIME",
         Bytes{}.text("##02").zeros(2).text("TIME").be16(10).be16(20).text("FRMS").be32(100).be32(0),
         {2'000, 20'000}},
        {"TIME before the track count: one word", Bytes{}.text("TIME").be16(7).text("##02").zeros(2),
         {7'000, 0}},
        {"no track count: one track", Bytes{}.text("TIME").be16(0xC1), {193'000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MusicDisk* d = parse_ok(sndh_file(Bytes{}.raw(c.tags.v).cstr("TITLafter")));
        ASSERT_EQ(d->track_count, int32_t(c.time_ms.size()));
        ASSERT_EQ(disk_validate(d), 0);
        for (size_t i = 0; i < c.time_ms.size(); ++i) EXPECT_EQ(d->tracks[i].time_ms, c.time_ms[i]) << i;
    }
    // Three names behind a table of three offsets (10 bytes from the '#').
    MusicDisk* d = parse_ok(sndh_file(Bytes{}
                                          .cstr("TITLDisk")
                                          .cstr("YEAR1989 ")
                                          .text("##03")
                                          .zeros(2)
                                          .text("#!SN")
                                          .be16(10)
                                          .be16(16)
                                          .be16(22)
                                          .cstr("Intro")
                                          .cstr("Level")
                                          .cstr("")
                                          .cstr("COMMafter")));
    ASSERT_EQ(disk_validate(d), 0);
    EXPECT_STREQ(d->tracks[0].track_name, "Intro");
    EXPECT_STREQ(d->tracks[1].track_name, "Level");
    EXPECT_EQ(d->tracks[2].track_name, nullptr) << "an empty name is none";
    EXPECT_STREQ(d->tracks[2].track_title, "Disk") << "the disk's title stays every track's title";
    EXPECT_STREQ(d->year, "1989");
    EXPECT_STREQ(d->tracks[0].composer, "after") << "the header goes on behind the names";
}

TEST_F(SndhParseTest, TimeGivesEveryTrackItsLength) {
    MusicDisk* d = parse_ok(sndh_file(Bytes{}.text("##02").zeros(2).text("TIME").be16(0x00B4).be16(0x003C)));
    EXPECT_EQ(d->tracks[0].time_ms, 180'000u);
    EXPECT_EQ(d->tracks[1].time_ms, 60'000u);
    ASSERT_EQ(disk_validate(d), 0);
    EXPECT_EQ(d->tracks[0].frames, 9000u) << "at the default 50 Hz";
    EXPECT_EQ(d->tracks[1].start_ms, 180'000u);
    EXPECT_EQ(d->total_ms, 240'000u);
}

TEST_F(SndhParseTest, TextsAreCleanedInPlace) {
    const struct {
        const char* what;
        std::string raw;
        const char* clean;
    } cases[] = {
        {"control characters and trailing blanks", "  Mad\tMax \r", "  Mad Max"},
        {"only blanks", " \t ", ""},
        {"untouched", "Mad Max", "Mad Max"},
        {"high characters are kept", "K\xf6hl", "K\xf6hl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A tag after the text proves the position advanced by the raw length.
        MusicDisk* d = parse_ok(sndh_file(Bytes{}.cstr("COMM" + c.raw).cstr("TITLnext").text("##01").zeros(2)));
        EXPECT_STREQ(d->tracks[0].composer, c.clean);
        EXPECT_STREQ(d->disk_title, "next");
    }
}

TEST_F(SndhParseTest, TrackCounts) {
    const struct {
        const char* what;
        Bytes tags;
        int32_t count;
    } cases[] = {
        {"120 is cut to 99", Bytes{}.text("##120").zeros(1), 99},
        {"two digits", Bytes{}.text("##12").zeros(2), 12},
        {"no count: a single tune", Bytes{}.cstr("TITLx"), 1},
        {"zero stays zero", Bytes{}.text("##00").zeros(2), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_ok(sndh_file(c.tags))->track_count, c.count);
    }
}

TEST_F(SndhParseTest, OtherTagsArePassedOver) {
    MusicDisk* d = parse_ok(sndh_file(Bytes{}
                                          .cstr("YEAR1991  ")
                                          .text("MuMo")
                                          .text("**")
                                          .zeros(2)
                                          .cstr("FLAG~ay")
                                          .cstr("RIPPRipper")
                                          .cstr("CONVConverter")
                                          .text("##02")
                                          .zeros(2)));
    EXPECT_EQ(d->track_count, 2);
    EXPECT_STREQ(d->tracks[0].ripper, "Ripper");
    EXPECT_STREQ(d->tracks[0].converter, "Converter");
    EXPECT_EQ(d->disk_title, nullptr);
}

// The hardware tag: one string of flag letters for every track ("FLAG~"), or
// a word per track with the offset, from the tag's 'F', of that track's
// letters. The letter 'e' asks for the STE's DMA sound.
TEST_F(SndhParseTest, FlagTagGivesTracksTheirHardware) {
    constexpr uint32_t ST = HW_YM2149, STE = HW_YM2149 | HW_STE_MICROWIRE;
    const struct {
        const char* what;
        Bytes tags;
        std::vector<uint32_t> hardware;  // by track
        bool well_formed = true;         // false: passed over like an unknown tag
    } cases[] = {
        {"no tag", Bytes{}.text("##02").zeros(2), {ST, ST}},
        {"shared, with e", Bytes{}.text("##02").zeros(2).cstr("FLAG~ey"), {STE, STE}},
        {"shared, DMA only", Bytes{}.text("##01").zeros(2).cstr("FLAG~e").zeros(1), {STE}},
        {"shared, without e", Bytes{}.text("##02").zeros(2).cstr("FLAG~abdy"), {ST, ST}},
        {"before the track count", Bytes{}.cstr("FLAG~ey").text("##02").zeros(2), {STE, STE}},
        // Three offsets (table of 6 bytes behind the tag), then "y", "ey", "ey".
        {"per track", Bytes{}.text("##03").zeros(2).text("FLAG").be16(10).be16(12).be16(12)
                          .cstr("y").cstr("ey").zeros(1), {ST, STE, STE}},
        {"per track, table shorter than the count",
         Bytes{}.text("##03").zeros(2).text("FLAG").be16(8).be16(10).cstr("e").cstr("y"), {STE, ST, ST}},
        {"offset beyond the header", Bytes{}.text("##01").zeros(2).text("FLAG").be16(0x7000).cstr("e"),
         {ST}, false},
        {"offset into the table", Bytes{}.text("##01").zeros(2).text("FLAG").be16(2).cstr("e"), {ST}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MusicDisk* d = parse_ok(sndh_file(Bytes{}.raw(c.tags.v).cstr("TITLafter")));
        ASSERT_EQ(d->track_count, int32_t(c.hardware.size()));
        for (size_t i = 0; i < c.hardware.size(); ++i) EXPECT_EQ(d->tracks[i].hardware, c.hardware[i]) << i;
        if (c.well_formed) {
            EXPECT_STREQ(d->disk_title, "after") << "the header goes on behind the tag";
        }
        ASSERT_EQ(disk_validate(d), 0);
        EXPECT_EQ(d->tracks[0].hardware, c.hardware[0]) << "validation keeps the flags";
    }
}

TEST_F(SndhParseTest, HeaderEnds) {
    const struct {
        const char* what;
        Bytes tags;
        const char* title;  // null: the TITL behind the end is not read
    } cases[] = {
        {"HDNS", Bytes{}.text("HDNS").cstr("TITLlate"), nullptr},
        // Zero bytes behind numbers are skipped, so the four zeros follow "**".
        {"four zero bytes", Bytes{}.text("**ab").zeros(4).cstr("TITLlate"), nullptr},
        {"eight unknown tags", Bytes{}.cstr("XXa1").cstr("XXa2").cstr("XXa3").cstr("XXa4").cstr("XXa5")
                                   .cstr("XXa6").cstr("XXa7").cstr("XXa8").cstr("TITLlate"), nullptr},
        {"seven unknown tags", Bytes{}.cstr("XXa1").cstr("XXa2").cstr("XXa3").cstr("XXa4").cstr("XXa5")
                                   .cstr("XXa6").cstr("XXa7").cstr("TITLlate"), "late"},
        {"a known tag resets the count", Bytes{}.cstr("XXa1").cstr("XXa2").cstr("XXa3").cstr("XXa4")
                                   .cstr("XXa5").cstr("XXa6").cstr("XXa7").text("**").zeros(2).cstr("XXa8")
                                   .cstr("TITLlate"), "late"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MusicDisk* d = parse_ok(sndh_file(Bytes{}.text("##01").zeros(2).raw(c.tags.v)));
        if (c.title) {
            EXPECT_STREQ(d->disk_title, c.title);
        } else {
            EXPECT_EQ(d->disk_title, nullptr);
        }
    }
}

TEST_F(SndhParseTest, TextRunningToTheEndOfTheFileStopsAtTheZerosBehindIt) {
    const std::vector<uint8_t> file = sndh_start().text("##01").zeros(2).text("TITLno end here").v;
    MusicDisk* d = parse_ok(file);
    EXPECT_STREQ(d->disk_title, "no end here");
}

TEST_F(SndhParseTest, MissingMagicFails) {
    int result = 0;
    parse(Bytes{}.zeros(40).v, &result);
    EXPECT_EQ(result, -1);
}

// Hostile headers: digits and texts up to the very end, counts that wrap.
TEST_F(SndhParseTest, HostileHeadersStayInsideTheFile) {
    const std::vector<std::vector<uint8_t>> files = {
        sndh_start().text("##").text(std::string(40, '9')).v,
        sndh_start().text("TC").text(std::string(30, '7')).v,
        sndh_start().text("COMM").v,
        sndh_start().text("TIME").v,
        sndh_start().text("XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX").v,
        sndh_start().v,
    };
    for (size_t i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(i);
        int result = -1;
        MusicDisk* d = parse(files[i], &result);
        EXPECT_EQ(result, 0);
        EXPECT_LE(d->track_count, DISK_MAX_TRACKS);
    }
}

}  // namespace
