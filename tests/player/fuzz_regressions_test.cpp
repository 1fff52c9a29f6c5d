// Inputs that once made a fuzz target fail, replayed through the same entry
// points (fuzz/*_fuzz.cpp), with checks of the faults they showed. The
// entries abort on a broken invariant; the sanitizer build sees the memory
// faults.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu.h"
#include "fuzz/fuzz_engine.h"
#include "player/playback.h"
#include "tests/support.h"

extern "C" int fuzz_player_entry(const uint8_t* data, size_t size);
extern "C" int fuzz_ice_entry(const uint8_t* data, size_t size);
extern "C" int fuzz_sndh_entry(const uint8_t* data, size_t size);
extern "C" int fuzz_cpu_entry(const uint8_t* data, size_t size);

namespace {

using FuzzEntry = int (*)(const uint8_t* data, size_t size);

// The entry of the target an input was found with: its file name starts
// with the target's name.
FuzzEntry entry_for(const std::string& file_name) {
    const struct {
        const char* prefix;
        FuzzEntry entry;
    } targets[] = {{"player_fuzz-", fuzz_player_entry},
                   {"ice_fuzz-", fuzz_ice_entry},
                   {"sndh_fuzz-", fuzz_sndh_entry},
                   {"cpu_fuzz-", fuzz_cpu_entry}};
    for (const auto& t : targets)
        if (file_name.rfind(t.prefix, 0) == 0) return t.entry;
    return nullptr;
}

TEST(FuzzRegressions, EveryInputNamesItsTargetAndReplays) {
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(FUZZ_INPUTS_DIR)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".bin") continue;
        SCOPED_TRACE(name);
        const FuzzEntry run = entry_for(name);
        ASSERT_NE(run, nullptr) << "the file name does not start with a fuzz target's name";
        const std::vector<uint8_t> bytes = read_file(entry.path());
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(run(bytes.data(), bytes.size()), 0);
        ++replayed;
    }
    if (replayed == 0) GTEST_SKIP() << "no inputs in " << FUZZ_INPUTS_DIR;
}

// The minimised corpus kept in the tree (fuzz/corpus/<target>) replays
// through its target without a fault, every input within the engine's
// bounds.
TEST(FuzzRegressions, KeptCorpusReplays) {
    int replayed = 0;
    for (const char* target : {"player_fuzz", "ice_fuzz", "sndh_fuzz", "cpu_fuzz"}) {
        const std::filesystem::path dir = std::filesystem::path(FUZZ_CORPUS_DIR) / target;
        if (!std::filesystem::is_directory(dir)) continue;
        const FuzzEntry run = entry_for(std::string(target) + "-");
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            SCOPED_TRACE(entry.path().string());
            const std::vector<uint8_t> bytes = read_file(entry.path());
            EXPECT_EQ(run(bytes.data(), bytes.size()), 0);
            ++replayed;
        }
    }
    if (replayed == 0) GTEST_SKIP() << "no corpus in " << FUZZ_CORPUS_DIR;
}

std::vector<uint8_t> fuzz_input(const std::string& name) {
    return read_file(std::filesystem::path(FUZZ_INPUTS_DIR) / name);
}

// Six SNDH tracks whose play routine counts D0 down from 50,000 (100,000
// instructions a tick) and returns: 200 ticks of each were 120 million
// instructions (a mutated file of this kind took 20 s in the fuzz build).
// A 50 Hz tick may run 80,000 instructions: the engine ends every track in
// its first tick, and the target plays its first three tracks.
TEST(FuzzRegressions, LoadAndPlayEndsTicksOverTheirBound) {
    const std::vector<uint8_t> file = fuzz_input("player_fuzz-costly-ticks.bin");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(fuzz_player_entry(file.data(), file.size()), 0);
    // The count starts again with the RAM of the entry's engine.
    const uint64_t executed = fuzz_player_instructions;
    const uint64_t tick_bound = playback_tick_instruction_bound(playback_tick_timing(50, PLAYER_OUTPUT_RATE).cycles_per_tick);
    EXPECT_GE(executed, 3 * tick_bound);
    EXPECT_LT(executed, 3 * tick_bound + 1000);
}

// The harnesses lower the run loop's instruction bound; the bound is what
// stops a routine that never returns, after exactly that many instructions.
TEST(FuzzRegressions, LoweredInstructionBoundStopsARunawayRoutine) {
    CpuState cpu;
    EXPECT_EQ(cpu.run_max_instructions, CPU_RUN_MAX_INSTRUCTIONS);
    std::vector<uint8_t> ram(CPU_RAM_ALLOC, 0);
    ASSERT_EQ(cpu_attach_memory(cpu, ram.data()), 0);
    ram[0x1000] = 0x60;  // BRA.S to itself
    ram[0x1001] = 0xFE;
    const uint32_t saved = cpu.run_max_instructions;
    cpu.run_max_instructions = 1234;
    cpu.pc = 0x1000;
    cpu.a[7] = 0x7FF00;
    const uint64_t before = cpu.instructions_executed;
    EXPECT_EQ(cpu_run_routine(cpu, 160'256), CPU_RUN_RUNAWAY);
    EXPECT_EQ(cpu.instructions_executed - before, 1234u);
    EXPECT_EQ(cpu.pc, 0x1000u);
    EXPECT_EQ(cpu.a[7], 0x7FF00u);
    cpu.run_max_instructions = saved;
    cpu = CpuState{};
}

}  // namespace
