// moonplay trace: one line of chip state per replay tick. Future Composer
// modules built in code, the YM tone program of the player tests, an STE
// program of our own, and a real module of the corpus.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "player/engine.h"
#include "player/player.h"
#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"
#include "tools/moonplay/trace.h"

namespace {

const uint8_t ym_tone_sndh[] = {
#include "tests/player/fixtures/ym_tone.inc"
};
const uint8_t trace_steps_sndh[] = {
#include "tests/tools/trace/fixtures/trace_steps.inc"
};

// One voice plays C-3 (note 36, period 214 in the FC period table) from the
// first row, at speed 1, so the row is read by the first play call. The
// instrument's volume steps 40, 30, 20 one tick apart; the sample loops its
// second half, whose registers the replay writes a tick after the start.
constexpr const char* first_row_module =
    "sample 0 square 64 loop 32 32\n"
    "freq 0 sample s0 0\n"
    "instr 0 speed 1 freq 0\n"
    "vol 0 40 30 20\n"
    "pattern 0\nC-3 0\nrest 31\n"
    "pattern 1\nrest 32\n"
    "step 0 1 1 1 speed 1\n";

std::vector<uint8_t> fc_module(const char* source) {
    std::vector<uint8_t> module;
    std::string error;
    EXPECT_EQ(fc_write_module(source, ".", &module, &error), 0) << error;
    return module;
}

struct TraceRun {
    bool ok = false;
    std::string error;
    std::string output;
};

std::string contents(std::FILE* file) {
    std::string text;
    std::rewind(file);
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    return text;
}

// A fresh engine loads data, is asked for track (0: the default) for passes
// passes and traces ticks ticks. instruction_limit, when non-zero, lowers the
// CPU's runaway guard.
TraceRun trace(const void* data, size_t size, int track, int ticks, TraceFormat format,
               int32_t passes = -1, uint32_t instruction_limit = 0) {
    TraceRun run;
    PlayerEngine* engine = standard_engine();
    if (!engine) {
        run.error = "no engine";
        return run;
    }
    std::FILE* out = std::tmpfile();
    if (out && player_load_memory(data, int32_t(size)) == 0 && player_play_track(engine, track, passes) == 0) {
        const uint32_t limit = engine->cpu.run_max_instructions;
        if (instruction_limit) engine->cpu.run_max_instructions = instruction_limit;
        run.ok = trace_write(engine, ticks, format, out, &run.error);
        engine->cpu.run_max_instructions = limit;
        run.output = contents(out);
    } else {
        run.error = "set-up of the test failed";
    }
    if (out) std::fclose(out);
    player_shutdown(engine);
    return run;
}

TraceRun trace(const std::vector<uint8_t>& data, int ticks, TraceFormat format) {
    return trace(data.data(), data.size(), 0, ticks, format);
}

std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

// A tsv trace: its column names and its lines of numbers.
struct Table {
    std::vector<std::string> header;
    std::vector<std::vector<long long>> rows;

    long long at(size_t row, const std::string& column) const {
        for (size_t i = 0; i < header.size(); ++i)
            if (header[i] == column) return rows.at(row).at(i);
        ADD_FAILURE() << "no column " << column;
        return -999;
    }
};

Table parse_tsv(const std::string& text) {
    Table table;
    const std::vector<std::string> lines = split(text, '\n');
    if (lines.empty()) return table;
    table.header = split(lines[0], '\t');
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<long long> row;
        for (const std::string& field : split(lines[i], '\t')) {
            size_t used = 0;
            row.push_back(std::stoll(field, &used));
            EXPECT_EQ(used, field.size()) << "not a plain integer: " << field;
        }
        EXPECT_EQ(row.size(), table.header.size()) << "line " << i;
        table.rows.push_back(row);
    }
    return table;
}

std::vector<std::string> numbered(const std::vector<std::string>& names, int count) {
    std::vector<std::string> columns;
    for (int i = 0; i < count; ++i)
        for (const std::string& name : names) columns.push_back(name + std::to_string(i));
    return columns;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(Trace, TsvHeaderNamesTheColumnsOfTheChipsTheTrackUses) {
    const std::vector<uint8_t> fc = fc_module(first_row_module);
    const std::vector<std::string> ym = numbered({"r"}, 14);
    const struct {
        const char* name;
        const uint8_t* data;
        size_t size;
        std::vector<std::string> columns;
    } cases[] = {
        {"FC module: Paula", fc.data(), fc.size(),
         std::vector<std::string>{"tick"} + numbered({"per", "vol", "dma", "len", "start"}, 4)},
        {"YM tone: YM-2149", ym_tone_sndh, sizeof ym_tone_sndh, std::vector<std::string>{"tick"} + ym},
        {"STE program: YM-2149 and DMA sound", trace_steps_sndh, sizeof trace_steps_sndh,
         std::vector<std::string>{"tick"} + ym + std::vector<std::string>{"ste_ctrl", "ste_start", "ste_end", "ste_mixer"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TraceRun run = trace(c.data, c.size, 0, 3, TraceFormat::tsv);
        ASSERT_TRUE(run.ok) << run.error;
        const Table table = parse_tsv(run.output);
        EXPECT_EQ(table.header, c.columns);
        ASSERT_EQ(table.rows.size(), 3u);
        for (size_t i = 0; i < table.rows.size(); ++i) EXPECT_EQ(table.at(i, "tick"), static_cast<long long>(i + 1));
    }
}

// Tick 1 is the first play call after init: the first row's note is there,
// with the first volume of its instrument, and tick 2 has the next volume
// and the loop the replay writes one tick after a sample start.
TEST(Trace, FcModuleTickOneHoldsTheFirstRowsNote) {
    const std::vector<uint8_t> module = fc_module(first_row_module);
    const TraceRun run = trace(module, 3, TraceFormat::tsv);
    ASSERT_TRUE(run.ok) << run.error;
    const Table t = parse_tsv(run.output);
    ASSERT_EQ(t.rows.size(), 3u);
    const long long sample = be32_at(module, 32);  // sample 0 lies at the sample data offset
    const struct {
        const char* column;
        long long tick1, tick2;
    } expected[] = {
        {"per0", 214, 214},
        {"vol0", 40, 30},
        {"dma0", 1, 1},
        {"len0", 32, 16},
        {"start0", sample, sample + 32},
        {"dma1", 0, 0},
        {"start1", -1, -1},  // the replay's silent voices point at address 0
        {"start3", -1, -1},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.column);
        EXPECT_EQ(t.at(0, e.column), e.tick1);
        EXPECT_EQ(t.at(1, e.column), e.tick2);
    }
    EXPECT_EQ(t.at(2, "vol0"), 20);
}

// A real module whose replay writes AUDxVOL words above 127 (255 among
// them): the trace shows the 7 bits Paula holds.
TEST(Trace, VolumeColumnsHoldWhatPaulaHolds) {
    const std::filesystem::path real =
        std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music" / "fc14" / "heal_e2744cb9.fc14";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "no music corpus file " << real;
    const TraceRun run = trace(read_file(real), 300, TraceFormat::tsv);
    ASSERT_TRUE(run.ok) << run.error;
    const Table t = parse_tsv(run.output);
    ASSERT_EQ(t.rows.size(), 300u);
    long long highest = 0;
    for (size_t row = 0; row < t.rows.size(); ++row) {
        for (const std::string& column : numbered({"vol"}, 4)) {
            const long long v = t.at(row, column);
            EXPECT_GE(v, 0);
            EXPECT_LE(v, 127) << column << " at tick " << row + 1;
            highest = std::max(highest, v);
        }
    }
    EXPECT_GT(highest, 64) << "the module no longer writes volumes above Paula's range";
}

// A track that has played for a while (and is half-way through a tick's
// block) is set up again: its trace is that of a fresh start.
TEST(Trace, TrackAlreadyPlayingIsTracedFromItsStart) {
    const std::vector<uint8_t> module = fc_module(first_row_module);
    const TraceRun fresh = trace(module, 10, TraceFormat::tsv);
    ASSERT_TRUE(fresh.ok) << fresh.error;

    PlayerEngine* engine = standard_engine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(player_load_memory(module.data(), int32_t(module.size())), 0);
    std::vector<uint32_t> frames(10'000);
    ASSERT_GE(player_render(frames.data(), int32_t(frames.size())), 0);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    std::string error;
    EXPECT_TRUE(trace_write(engine, 10, TraceFormat::tsv, out, &error)) << error;
    EXPECT_EQ(contents(out), fresh.output);
    std::fclose(out);
    player_shutdown(engine);
}

TEST(Trace, YmRegistersAreThoseTheTickLeft) {
    // The tone program's init sets voice A to period 284 (0x11C) at full
    // volume with tone A alone; R13 keeps its power-on shape 0x0A.
    const TraceRun tone = trace(ym_tone_sndh, sizeof ym_tone_sndh, 0, 2, TraceFormat::tsv);
    ASSERT_TRUE(tone.ok) << tone.error;
    const Table t = parse_tsv(tone.output);
    const long long tick1[14] = {0x1C, 0x01, 0, 0, 0, 0, 0, 0x3E, 15, 0, 0, 0, 0, 0x0A};
    for (int r = 0; r < 14; ++r) EXPECT_EQ(t.at(0, std::string("r").append(std::to_string(r))), tick1[r]) << "r" << r;

    // The STE program writes its call count into R9 on every tick.
    const TraceRun steps = trace(trace_steps_sndh, sizeof trace_steps_sndh, 0, 5, TraceFormat::tsv);
    ASSERT_TRUE(steps.ok) << steps.error;
    const Table s = parse_tsv(steps.output);
    ASSERT_EQ(s.rows.size(), 5u);
    for (size_t i = 0; i < s.rows.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(s.at(i, "r9"), static_cast<long long>(i + 1));
        EXPECT_EQ(s.at(i, "r0"), 0x1C);
        EXPECT_EQ(s.at(i, "r8"), 15);
        EXPECT_EQ(s.at(i, "ste_ctrl"), 3);   // playing, looped
        EXPECT_EQ(s.at(i, "ste_end") - s.at(i, "ste_start"), 64);
        EXPECT_EQ(s.at(i, "ste_start"), s.at(0, "ste_start"));
        EXPECT_EQ(s.at(i, "ste_mixer"), 2);  // set through the MicroWire
    }
}

TEST(Trace, TextFormatAlignsItsColumnsAndShowsRegistersInHex) {
    const TraceRun tone = trace(ym_tone_sndh, sizeof ym_tone_sndh, 0, 2, TraceFormat::text);
    ASSERT_TRUE(tone.ok) << tone.error;
    const std::vector<std::string> lines = split(tone.output, '\n');
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "  tick  r0 r1 r2 r3 r4 r5 r6 r7 r8 r9 r10 r11 r12 r13");
    EXPECT_EQ(lines[1], "     1  1C 01 00 00 00 00 00 3E 0F 00  00  00  00  0A");

    // Paula: every line as wide as the header; voice 0 with its note and
    // sample, voice 1 silent with the replay's 256-word block outside the module.
    const std::vector<uint8_t> module = fc_module(first_row_module);
    const TraceRun fc = trace(module, 4, TraceFormat::text);
    ASSERT_TRUE(fc.ok) << fc.error;
    const std::vector<std::string> fc_lines = split(fc.output, '\n');
    ASSERT_EQ(fc_lines.size(), 5u);
    for (const std::string& line : fc_lines) {
        EXPECT_EQ(line.size(), fc_lines[0].size()) << line;
        EXPECT_LE(line.size(), 160u);
    }
    char voice0[64];
    std::snprintf(voice0, sizeof voice0, "  214    40   on    32  %05X ", unsigned(be32_at(module, 32)));
    EXPECT_NE(fc_lines[1].find(voice0), std::string::npos) << fc_lines[1];
    EXPECT_NE(fc_lines[1].find("  off   256      -"), std::string::npos) << fc_lines[1];
}

TEST(Trace, TwoRunsGiveTheSameTrace) {
    std::vector<std::vector<uint8_t>> modules = {fc_module(first_row_module)};
    const std::filesystem::path real =
        std::filesystem::path(MOONSWEEP_SHARED_DIR) / "music" / "fc14" / "astaroth_c9bcff27.fc14";
    if (std::filesystem::exists(real)) modules.push_back(read_file(real));
    for (const std::vector<uint8_t>& module : modules) {
        for (TraceFormat format : {TraceFormat::tsv, TraceFormat::text}) {
            const TraceRun first = trace(module, 200, format);
            const TraceRun second = trace(module, 200, format);
            ASSERT_TRUE(first.ok) << first.error;
            EXPECT_EQ(first.output, second.output);
            EXPECT_EQ(split(first.output, '\n').size(), 201u);
        }
    }
    if (modules.size() == 1) GTEST_SKIP() << "no music corpus at " << real << ": real module not traced";
}

// Subsong 2 of the STE program never returns from its third play call: the
// trace keeps the two good ticks and reports the third.
TEST(Trace, PlayRoutineThatNeverReturnsEndsTheTraceWithAnError) {
    const TraceRun run = trace(trace_steps_sndh, sizeof trace_steps_sndh, 2, 5, TraceFormat::tsv, -1, 100'000);
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.error.find("tick 3"), std::string::npos) << run.error;
    const Table t = parse_tsv(run.output);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.at(1, "r9"), 2);
}

// Played for one pass, the STE program's track ends after 50 ticks, where the
// engine moves on to the next track: the trace stops there.
TEST(Trace, TraceStopsWhereThePassCountEndsTheTrack) {
    const TraceRun tsv = trace(trace_steps_sndh, sizeof trace_steps_sndh, 1, 80, TraceFormat::tsv, 1);
    ASSERT_TRUE(tsv.ok) << tsv.error;
    const Table t = parse_tsv(tsv.output);
    ASSERT_EQ(t.rows.size(), 50u);
    EXPECT_EQ(t.at(49, "tick"), 50);
    EXPECT_EQ(t.at(49, "r9"), 50);

    const TraceRun text = trace(trace_steps_sndh, sizeof trace_steps_sndh, 1, 80, TraceFormat::text, 1);
    ASSERT_TRUE(text.ok) << text.error;
    const std::vector<std::string> lines = split(text.output, '\n');
    ASSERT_EQ(lines.size(), 52u);
    EXPECT_EQ(lines.back(), "the track ends after tick 50");
}

TEST(Trace, NothingToTraceIsAnError) {
    std::string error;
    EXPECT_FALSE(trace_write(nullptr, 5, TraceFormat::tsv, stdout, &error));
    EXPECT_FALSE(error.empty());

    PlayerEngine* engine = standard_engine();
    ASSERT_NE(engine, nullptr);
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    error.clear();
    EXPECT_FALSE(trace_write(engine, 5, TraceFormat::tsv, out, &error)) << "no music loaded";
    EXPECT_NE(error.find("no track"), std::string::npos) << error;
    EXPECT_EQ(std::ftell(out), 0L) << "nothing written";
    std::fclose(out);
    player_shutdown(engine);
}

}  // namespace
