// ST shifter: the two stored bytes through the bus, their reset values, and
// the 60 Hz set-up write undone by a CPU reset.
#include "chips/shifter.h"

#include <gtest/gtest.h>

#include <vector>

// The chips these tests drive.
namespace {
ShifterState shifter;
IoPlugin shifter_plugin = shifter_io_plugin(shifter);
}  // namespace

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

class Shifter : public ::testing::Test {
protected:
    void SetUp() override {
        ram_.assign(CPU_RAM_ALLOC, 0);
        ASSERT_EQ(cpu_attach_memory(cpu, ram_.data()), 0);
        cpu_attach_plugin(cpu, &shifter_plugin);
        cpu_reset(cpu);
    }
    void TearDown() override { cpu_detach_plugins(cpu); }
    std::vector<uint8_t> ram_;
};

TEST_F(Shifter, PluginRecord) {
    EXPECT_STREQ(shifter_plugin.name, "Shifter");
    EXPECT_EQ(shifter_plugin.addr_lo, 0xFFFF8200u);
    EXPECT_EQ(shifter_plugin.addr_hi, 0xFFFF82FFu);
    EXPECT_EQ(shifter_plugin.interrupt(shifter_plugin.chip, 0, 0xFFFFFFFF), nullptr);
    EXPECT_EQ(shifter_plugin.next_interrupt(shifter_plugin.chip, 0), int32_t(0x80000000u));
}

TEST_F(Shifter, ReadsAfterReset) {
    constexpr struct { uint32_t address; int size; uint32_t value; } reads[] = {
        {0xFF820A, 1, 0xFE},       {0xFF820B, 1, 0x00},     {0xFF8260, 1, 0x00},
        {0xFF820A, 2, 0xFE00},     {0xFF8209, 2, 0x00FE},   {0xFF8208, 4, 0x0000FE00},
        {0xFF8200, 1, 0x00},       {0xFFFF820A, 1, 0xFE},   {0xFF82FF, 1, 0x00},
    };
    for (const auto& r : reads) {
        SCOPED_TRACE(testing::Message() << std::hex << r.address << " size " << r.size);
        const uint32_t got = r.size == 1 ? bus_read_byte(cpu, r.address)
                             : r.size == 2 ? bus_read_word(cpu, r.address) : bus_read_long(cpu, r.address);
        EXPECT_EQ(got, r.value);
    }
}

TEST_F(Shifter, WritesReachOnlyTheTwoBytes) {
    bus_write_word(cpu, 0xFF8260, 0x0203);  // 0x61 is no register
    EXPECT_EQ(bus_read_byte(cpu, 0xFF8260), 0x02u);
    EXPECT_EQ(bus_read_byte(cpu, 0xFF8261), 0x00u);
    bus_write_byte(cpu, 0xFF8200, 0x55);
    bus_write_word(cpu, 0xFF820C, 0x6666);
    EXPECT_EQ(bus_read_long(cpu, 0xFF8200), 0u);
    bus_write_long(cpu, 0xFF8208, 0x1234FC56);  // 0x0A gets 0xFC
    EXPECT_EQ(bus_read_byte(cpu, 0xFF820A), 0xFCu);
    EXPECT_EQ(bus_read_word(cpu, 0xFF8208), 0u);
    bus_write_byte(cpu, 0xFF820A, 0x1FE);  // only the low 8 bits count
    EXPECT_EQ(bus_read_byte(cpu, 0xFF820A), 0xFEu);
}

TEST_F(Shifter, SixtyHertzSetUpLastsUntilTheNextReset) {
    shifter_write_byte(shifter, 0xFF820A, 0xFC, 0);
    bus_write_byte(cpu, 0xFF8260, 0x01);
    EXPECT_EQ(bus_read_byte(cpu, 0xFF820A), 0xFCu);
    EXPECT_EQ(bus_read_byte(cpu, 0xFF820A) & 0x02, 0u) << "bit 1 clear: 60 Hz";
    cpu_reset(cpu);
    EXPECT_EQ(bus_read_byte(cpu, 0xFF820A), 0xFEu);
    EXPECT_EQ(bus_read_byte(cpu, 0xFF8260), 0x00u);
}

}  // namespace
