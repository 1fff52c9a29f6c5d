// Every one of the 65,536 opcode words, executed from random register states
// over random RAM: no host fault (the sanitizer build checks memory and
// undefined behaviour), and no write outside the registers the instruction
// set can name. Running every opcode also calls every entry of every
// decode table, so an empty slot would show up here as a crash.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "tests/cpu/cpu_test_support.h"

namespace {

uint32_t xorshift(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

bool writes_usp(uint32_t op) { return (op & 0xFFF8) == 0x4E60; }
bool is_reset(uint32_t op) { return op == 0x4E70; }  // reset clears the cycle stamp too

class OpcodeSweep : public CpuTest {};

TEST_F(OpcodeSweep, EveryOpcodeRunsFromRandomStates) {
    uint32_t seed = 0x9E3779B9;
    for (uint32_t i = 0; i < CPU_RAM_SIZE; ++i) ram[i] = uint8_t(xorshift(seed));
    constexpr int STATES = 8;
    int faults = 0;
    for (uint32_t op = 0; op < 0x10000; ++op) {
        for (int s = 0; s < STATES; ++s) {
            for (uint32_t& r : cpu.d) r = xorshift(seed);
            for (uint32_t& r : cpu.a) r = xorshift(seed);
            // Small values and the RAM edge are where counts and addresses bite.
            if (s % 2 == 1) cpu.d[xorshift(seed) & 7] = xorshift(seed) & 0x3F;
            if (s >= 2 && s % 2 == 0) cpu.a[xorshift(seed) & 7] = CPU_RAM_SIZE - 1 - (xorshift(seed) & 3);
            const uint32_t usp = xorshift(seed);
            cpu.usp = usp;
            cpu.sr = xorshift(seed) & 0xFFFF;
            cpu.cycle = 4321;
            const uint32_t pc = (xorshift(seed) & (CPU_RAM_MASK - 0xF)) & ~1u;
            load_words(pc, {uint16_t(op), uint16_t(xorshift(seed)), uint16_t(xorshift(seed)),
                            uint16_t(xorshift(seed)), uint16_t(xorshift(seed))});
            cpu.pc = pc;
            cpu_step(cpu);
            const bool ok = cpu.sr <= 0xFFFF && (cpu.cycle == 4321 || is_reset(op)) && cpu.mem == ram.data() &&
                            cpu.mem_mask == CPU_RAM_MASK && cpu.mem_size == CPU_RAM_SIZE &&
                            cpu.plugins == nullptr && cpu.irq_source == nullptr &&
                            (cpu.usp == usp || writes_usp(op)) && (!is_reset(op) || cpu.pc == 0);
            if (!ok && ++faults <= 10) ADD_FAILURE() << "opcode " << std::hex << op << " state " << s;
        }
    }
    EXPECT_EQ(faults, 0);
}

}  // namespace
