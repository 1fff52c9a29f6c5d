// The 68000 benchmark program must reproduce the reference figures of an
// independent emulator exactly: checksums, instructions per pass, and RAM.
#include <gtest/gtest.h>

#include <string>

#include "bench/cpu/bench_program.h"

namespace {

class BenchProgramRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        if (bench_program_load(bench_program_path(), error) < 0)
            GTEST_SKIP() << "benchmark program not available (" << error << ")";
    }
};

TEST_F(BenchProgramRun, FirstPassMatchesTheReference) {
    bench_program_run(1);
    EXPECT_EQ(bench_program.last_checksum, 0xB042B12Eu);
    EXPECT_EQ(bench_program.first_pass_instructions, 39'322u);
}

TEST_F(BenchProgramRun, FiveThousandPassesMatchTheReference) {
    bench_program_run(5000);
    EXPECT_EQ(bench_program.last_checksum, 0x71FD8CB4u);
    EXPECT_EQ(bench_program.checksum_fnv, 0xC9691ADAu);
    EXPECT_EQ(bench_program_ram_fnv(), 0x90E34E58u);
    EXPECT_EQ(bench_program.instructions, 170'615'200u);
    EXPECT_EQ(bench_program.pass_instructions, 34'122u);
    EXPECT_TRUE(bench_program.later_passes_equal);
}

}  // namespace
