// fcwrite: the module layout it produces and the errors it reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"

namespace {

TEST(FcWrite, MinimalFc14Layout) {
    const std::string source =
        "sample 1 hex 01 02 03 04 loop 2 2\n"
        "wave 3 square 8\n"
        "freq 0 sample s1 C-2 +3 -12 end\n"
        "instr 0 speed 2 freq 0 vibrato 1 2 3\n"
        "vol 0 64 slide -4 8 end\n"
        "instr 1 speed 1 freq 0\n"   // rows play 5 and 1, on voice 2 with sound transpose 2
        "instr 3 speed 1 freq 0\n"
        "instr 5 speed 1 freq 0\n"
        "instr 7 speed 1 freq 0\n"
        "pattern 0\n"
        "C-3 5\n"
        "---\n"
        "D#2 1 porta 4\n"
        "end\n"
        "step 0 0/12 0/-1/2 0 speed 6\n";
    std::vector<uint8_t> m;
    std::string error;
    ASSERT_EQ(fc_write_module(source, ".", &m, &error), 0) << error;
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "FC14");
    EXPECT_EQ(be32_at(m, 4), 13u);
    const std::vector<uint8_t> step = {0, 0, 0, 0, 12, 0, 0, 0xFF, 2, 0, 0, 0, 6};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + 180, m.begin() + 193), step);

    const uint32_t patterns = be32_at(m, 8);
    EXPECT_EQ(patterns, 193u);
    EXPECT_EQ(be32_at(m, 12), 64u);
    const std::vector<uint8_t> rows = {36, 5, 0, 0, 27, 0x81, 0, 4, 0x49, 0};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + patterns, m.begin() + patterns + 10), rows);

    const uint32_t freq = be32_at(m, 16);
    const std::vector<uint8_t> f = {0xE2, 1, 0x80 | 24, 3, 116, 0xE1};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + freq, m.begin() + freq + 6), f);
    const uint32_t vol = be32_at(m, 24);
    const std::vector<uint8_t> v = {2, 0, 1, 2, 3, 64, 0xEA, 0xFC, 8, 0xE1};
    EXPECT_EQ(std::vector<uint8_t>(m.begin() + vol, m.begin() + vol + 10), v);

    // One step leaves the tables at odd offsets; the sounds start on a word
    // (Paula would play one byte early from an odd one). Sample 1 follows the
    // two bytes that stand in for the empty sample 0.
    const uint32_t samples = be32_at(m, 32);
    EXPECT_EQ(samples % 2, 0u);
    EXPECT_EQ(samples, vol + 8 * 64 + 1);   // eight instruments end at an odd offset: one pad byte
    EXPECT_EQ(be16_at(m, 40), 0u);
    EXPECT_EQ(be16_at(m, 46), 2u);       // length in words
    EXPECT_EQ(be16_at(m, 48), 2u);       // loop start in bytes
    EXPECT_EQ(be16_at(m, 50), 1u);       // loop length in words
    EXPECT_EQ(m[samples + 2], 0x01);
    EXPECT_EQ(m[samples + 5], 0x04);
    // Waveform 3: 4 words, behind the ten samples, each with its two bytes.
    const uint32_t waves = be32_at(m, 36);
    EXPECT_EQ(waves, samples + 2 + (4 + 2) + 8 * 2);
    EXPECT_EQ(m[100 + 3], 4);
    EXPECT_EQ(m[waves], 0x7F);
    EXPECT_EQ(m[waves + 7], 0x81);
    EXPECT_EQ(m.size(), waves + 8u);
}

TEST(FcWrite, SmodLayoutAndSamplePack) {
    const std::string source =
        "layout smod\n"
        "sample 0 pack\n"
        "subsample 0 hex 10 20\n"
        "subsample 0 saw 6 loop 2 4\n"
        "freq 0 pack s0 1 0\n"
        "instr 0 speed 1 freq 0\n"
        "pattern 0\nC-1 0\n"
        "step 0 0 0 0\n";
    std::vector<uint8_t> m;
    std::string error;
    ASSERT_EQ(fc_write_module(source, ".", &m, &error), 0) << error;
    EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "SMOD");
    EXPECT_EQ(be32_at(m, 8), 100u + 13u);  // the sequence starts at 100
    const uint32_t s = be32_at(m, 32);
    EXPECT_EQ(std::string(m.begin() + s, m.begin() + s + 4), "SSMP");
    // Second description: offset 4 (2 bytes of the first + its 2 silent bytes).
    EXPECT_EQ(be32_at(m, s + 20), 4u);
    EXPECT_EQ(be16_at(m, s + 24), 3u);
    EXPECT_EQ(be16_at(m, s + 26), 2u);
    EXPECT_EQ(be16_at(m, s + 28), 2u);
    EXPECT_EQ(m[s + 324], 0x10);
    // Without a loop a sound loops on the silent word behind it.
    EXPECT_EQ(be16_at(m, s + 10), 2u);
    EXPECT_EQ(be16_at(m, s + 12), 1u);
    EXPECT_EQ(be16_at(m, 40), (324 + 4 + 8) / 2);
}

TEST(FcWrite, ErrorsNameTheLine) {
    const struct { const char* source; const char* message; } cases[] = {
        {"step 0 0 0\n", "line 1: a step names four patterns"},
        {"\nfrob 1\n", "line 2: unknown keyword \"frob\""},
        {"sample 10 square 8\n", "line 1: sample number must be a number from 0 to 9, not \"10\""},
        {"sample 0 square 8 loop 4 8\n", "line 1: loop length must be a number from 2 to 4, not \"8\""},
        {"freq 0 jump nowhere\nstep 0 0 0 0\n", "line 1: unknown label \"nowhere\""},
        {"instr 0 speed 1\nvol 0 65\n", "line 2: volume must be a number from 0 to 64, not \"65\""},
        {"vol 3 10\n", "line 1: vol before its instr line"},
        {"pattern 0\nrest 32\nC-3 1\n", "line 3: a pattern holds 32 rows"},
        {"pattern 0\nrest 31\nC-3 1 porta 2\n", "line 3: porta on the last row has no row for its amount"},
        {"freq 0 sample s12\n", "line 1: no such sound \"s12\""},
        {"", "the module has no step"},
        {"pattern 0\nstep 0 0 3 0\n", "line 2: pattern 3 is not defined"},
        {"freq 0 end\ninstr 0 speed 1 freq 0\npattern 0\nrest 4\nC-3 1\nstep 0 0 0 0\n",
         "line 6: pattern 0 row 4 plays instrument 1, which is not defined"},
        {"freq 0 end\ninstr 1 speed 1 freq 0\npattern 0\nC-3 0\nstep 0 0/0/1 0/0/1 0/0/1\n",
         "line 5: pattern 0 row 0 plays instrument 0, which is not defined"},
        {"instr 0 speed 1 freq 4\npattern 0\nstep 0 0 0 0\n",
         "line 1: instrument 0 uses frequency sequence 4, which is not defined"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<uint8_t> m;
        std::string error;
        EXPECT_EQ(fc_write_module(c.source, ".", &m, &error), -1);
        EXPECT_EQ(error, c.message);
    }
}

TEST(FcWrite, OverlongSequenceIsRejected) {
    std::string source = "freq 0";
    for (int i = 0; i < 64; ++i) source += " 1";
    source += "\npattern 0\nstep 0 0 0 0\n";
    std::string error;
    EXPECT_EQ(fc_write_module(source, ".", nullptr, &error), -1);
    EXPECT_EQ(error, "line 1: frequency sequence 0 has 65 bytes; 64 fit");
}

// The bytes each token of a frequency sequence or of volume data becomes.
TEST(FcWrite, SequenceTokensBecomeTheirCommandBytes) {
    const struct {
        const char* line;
        std::vector<uint8_t> bytes;
    } freq_cases[] = {
        {"sample s3 0", {0xE2, 3, 0, 0xE1}},
        {"change w2 0", {0xE4, 12, 0, 0xE1}},
        {"sample 57 0", {0xE2, 57, 0, 0xE1}},
        {"pack s1 4 0", {0xE9, 1, 4, 0, 0xE1}},
        {"vibrato 3 4 0", {0xE3, 3, 4, 0, 0xE1}},
        {"bend -2 9 0", {0xEA, 0xFE, 9, 0, 0xE1}},
        {"hold 5 0", {0xE8, 5, 0, 0xE1}},
        {"0 goto 7", {0, 0xE7, 7}},                 // goto closes the sequence
        {"1 x: 2 jump x", {1, 2, 0xE0, 1}},        // jumps count from the sequence start
        {"jump 9", {0xE0, 9}},
        {"C#2 +3 -1 $E1", {0x80 | 25, 3, 0x7F, 0xE1}},
        {"end", {0xE1}},
    };
    for (const auto& c : freq_cases) {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> m;
        std::string error;
        ASSERT_EQ(fc_write_module(std::string("freq 0 ") + c.line + "\npattern 0\nstep 0 0 0 0\n", ".", &m, &error), 0)
            << error;
        const uint32_t at = be32_at(m, 16);
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + at, m.begin() + at + long(c.bytes.size())), c.bytes);
    }
    const struct {
        const char* line;
        std::vector<uint8_t> bytes;
    } vol_cases[] = {
        {"64 slide -1 4 end", {64, 0xEA, 0xFF, 4, 0xE1}},
        {"hold 2 a: 3 jump a", {0xE8, 2, 3, 0xE0, 5 + 2}},  // volume jumps count the 5 header bytes
        {"$E0 $05", {0xE0, 5}},
        {"0", {0, 0xE1}},
    };
    for (const auto& c : vol_cases) {
        SCOPED_TRACE(c.line);
        std::vector<uint8_t> m;
        std::string error;
        ASSERT_EQ(fc_write_module(std::string("freq 2 end\ninstr 0 speed 3 freq 2 vibrato 4 5 6\nvol 0 ") +
                                      c.line + "\npattern 0\nstep 0 0 0 0\n",
                                  ".", &m, &error),
                  0)
            << error;
        const uint32_t at = be32_at(m, 24);
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + at, m.begin() + at + 5), (std::vector<uint8_t>{3, 2, 4, 5, 6}));
        EXPECT_EQ(std::vector<uint8_t>(m.begin() + at + 5, m.begin() + at + 5 + long(c.bytes.size())), c.bytes);
    }
}

}  // namespace
