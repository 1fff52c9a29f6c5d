// jcwrite: the module layout it produces and the errors it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/jcwrite/jcwrite.h"

namespace {

TEST(JcWrite, LayoutOfRecordsSongRowsAndSamples) {
    const std::string source =
        "instr 0 hex 1 2 -1 4 loop name lead   # four bytes\n"
        "instr 1 square 4 wave\n"
        "pattern 1 rows 3\n"
        "row 16:1 speed=3 glide abs arp=$47 vib=$42 phase=4 vol=$85 porta=3 | --- | 36 | raw=0102030405060708\n"
        "pattern 0\n"
        "rest 2\n"
        "row | | | 1:0\n"
        "song 1 0\n"
        "song 1\n";
    std::vector<uint8_t> m;
    std::string error;
    ASSERT_EQ(jc_write_module(source, ".", &m, &error), 0) << error;
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "BeEp");
    ASSERT_EQ(be16_at(m, 4), 2u);
    EXPECT_EQ(std::string(m.begin() + 6, m.begin() + 10), "lead");
    EXPECT_EQ(m[10], 0);
    EXPECT_EQ(m[6 + 31], JC_FLAG_LOOP);
    EXPECT_EQ(be32_at(m, 6 + 32), 4u);
    EXPECT_EQ(be32_at(m, 6 + 36), 0u);
    EXPECT_EQ(m[46 + 31], JC_FLAG_WAVE);
    EXPECT_EQ(be32_at(m, 46 + 32), 4u);
    const size_t patterns = 86;
    ASSERT_EQ(be16_at(m, patterns), 2u);
    EXPECT_EQ(be16_at(m, patterns + 2), 3u);      // pattern 0: rest 2 + one row
    EXPECT_EQ(be16_at(m, patterns + 8), 3u);      // pattern 1: rows word 3
    const size_t song = patterns + 2 + 12;
    ASSERT_EQ(be16_at(m, song), 3u);
    EXPECT_EQ(be16_at(m, song + 2), 1u);
    EXPECT_EQ(be16_at(m, song + 4), 0u);
    EXPECT_EQ(be16_at(m, song + 6), 1u);
    const size_t data = song + 8;
    // Pattern 0 first: two empty rows, then voice 3 plays note 1.
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + long(data), m.begin() + long(data) + 64), std::vector<uint8_t>(64, 0));
    EXPECT_EQ(m[data + 2 * 32 + 24], 1);
    const size_t p1 = data + 3 * 32;
    const std::vector<uint8_t> voice0 = {16, 1, 0xC3, 0x47, 0x42, 4, 0x85, 3};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + long(p1), m.begin() + long(p1) + 8), voice0);
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + long(p1) + 8, m.begin() + long(p1) + 16), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(m[p1 + 16], 36);
    const std::vector<uint8_t> raw = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + long(p1) + 24, m.begin() + long(p1) + 32), raw);
    const size_t samples = p1 + 3 * 32;
    ASSERT_EQ(m.size(), samples + 8);
    const std::vector<uint8_t> s = {1, 2, 0xFF, 4, 127, 127, 0x80, 0x80};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + long(samples), m.end()), s);
}

TEST(JcWrite, RejectsBadSourcesWithTheirLine) {
    const struct { const char* source; const char* error; } cases[] = {
        {"instr 0 square 4\npattern 0\nrow 1:0\nsong 1\n", "line 4: pattern 1 is not defined"},
        {"instr 0 square 4\npattern 0\nrow 1:2\nsong 0\n", "line 3: instrument 2 is not defined"},
        {"instr 1 square 4\npattern 0\nrow 1:1\nsong 0\n", "instrument 0 is not defined"},
        {"instr 0 square 4\npattern 0\nrow 1:0\n", "no song positions"},
        {"instr 0 wobble 4\n", "line 1: unknown shape 'wobble'"},
        {"instr 0 square 4\ninstr 0 saw 4\n", "line 2: instrument 0 defined twice"},
        {"instr 0 square 4\npattern 0\nrow 0:0\n", "line 3: bad note '0' (1-255)"},
        {"instr 0 square 4\npattern 0\nrow 1 speed=16\n", "line 3: bad speed '16' (1-15)"},
        {"instr 0 square 4\npattern 0\nrow 1 | | | | 1\n", "line 3: more than four cells"},
        {"instr 0 square 4\npattern 0\nrow 1 wobble=2\n", "line 3: unknown command 'wobble'"},
        {"instr 0 square 4\npattern 0\nrow raw=0102\n", "line 3: raw= takes 16 hex digits"},
        {"instr 0 square 4\npattern 0 rows 1\nrow 1\nrow 2\nsong 0\n", "line 2: more rows than the pattern's rows word"},
        {"instr 0 square 4\npattern 0\nsong 0\n", "line 2: pattern without rows"},
        {"rest 2\n", "line 1: rest outside a pattern"},
        {"instr 0 file no-such-file.raw\n", "line 1: cannot read no-such-file.raw"},
        {"tempo 3\n", "line 1: unknown keyword 'tempo'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<uint8_t> m;
        std::string error;
        EXPECT_EQ(jc_write_module(c.source, ".", &m, &error), -1);
        EXPECT_EQ(error, c.error);
    }
}

TEST(JcWrite, RecordsTooLargeForTheFormatAreRefused) {
    JcModule big_name;
    big_name.instruments = {{std::string(32, 'x'), 0, {0, 0}}};
    JcModule overfull;
    overfull.patterns = {{1, std::vector<JcRow>(2)}};
    JcModule many;
    many.song.resize(65536);
    for (const JcModule* m : {&big_name, &overfull, &many}) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_EQ(jc_module_bytes(*m, &out, &error), -1);
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
