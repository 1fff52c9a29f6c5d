// A machine for CPU tests: RAM attached, code placed at CODE_BASE, helpers to
// run one instruction or a whole routine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cpu/cpu.h"

constexpr uint32_t CODE_BASE = 0x1000;

class CpuTest : public ::testing::Test {
protected:
    CpuState cpu;
    std::vector<uint8_t> ram = std::vector<uint8_t>(CPU_RAM_ALLOC);

    void SetUp() override { ASSERT_EQ(cpu_attach_memory(cpu, ram.data()), 0); }
    void TearDown() override {
        cpu_detach_plugins(cpu);
        cpu.irq_source = nullptr;
    }

    void load_words(uint32_t at, const std::vector<uint16_t>& words) {
        for (uint16_t w : words) {
            ram[at] = uint8_t(w >> 8);
            ram[at + 1] = uint8_t(w);
            at += 2;
        }
    }
    uint32_t word_at(uint32_t at) const { return (uint32_t(ram[at]) << 8) | ram[at + 1]; }
    uint32_t long_at(uint32_t at) const { return (word_at(at) << 16) | word_at(at + 2); }
    void set_long(uint32_t at, uint32_t v) { load_words(at, {uint16_t(v >> 16), uint16_t(v)}); }

    // Places the code at CODE_BASE and executes its first instruction.
    void step_code(const std::vector<uint16_t>& code) {
        load_words(CODE_BASE, code);
        cpu.pc = CODE_BASE;
        cpu_step(cpu);
    }
};
