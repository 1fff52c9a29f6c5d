// The bus: RAM byte order and mirroring, guard bytes, the I/O window and
// chip attachment.
#include "cpu/cpu.h"

#include <gtest/gtest.h>

#include <vector>

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

std::vector<uint8_t> ram(CPU_RAM_ALLOC);

struct Access {
    uint32_t address;
    uint32_t cycle;
};
Access last_read{};
int resets = 0;

uint32_t probe_read_byte(uint32_t address, uint32_t cycle) {
    last_read = {address, cycle};
    return 0x5A;
}
int probe_reset() { return ++resets; }

IoPlugin probe = {
    .next = nullptr, .chip = nullptr, .name = "probe", .addr_lo = 0xFFFF8800, .addr_hi = 0xFFFF88FF,
    .read_byte = io_read_of<probe_read_byte>, .read_word = nullptr, .read_long = nullptr,
    .write_byte = nullptr, .write_word = nullptr, .write_long = nullptr,
    .interrupt = io_interrupt_none, .next_interrupt = io_next_interrupt_none,
    .adjust_cycle = io_adjust_none, .reset = io_reset_of<probe_reset>,
};

class Bus : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cpu_attach_memory(cpu, ram.data()), 0); }
    void TearDown() override { cpu_detach_plugins(cpu); }
};

TEST_F(Bus, AttachResetsStateAndClearsRam) {
    ram[0x100] = 0xFF;
    ram[CPU_RAM_SIZE + 2] = 0xFF;
    cpu.usp = 0x1234;
    ASSERT_EQ(cpu_attach_memory(cpu, ram.data()), 0);
    EXPECT_EQ(ram[0x100], 0);
    EXPECT_EQ(ram[CPU_RAM_SIZE + 2], 0);
    EXPECT_EQ(cpu.sr, 0x2700u);
    EXPECT_EQ(cpu.a[7], CPU_RAM_SIZE - 4);
    EXPECT_EQ(cpu.pc, 0u);
    EXPECT_EQ(cpu.usp, 0u);
    EXPECT_EQ(cpu.mem_mask, CPU_RAM_SIZE - 1);
    EXPECT_EQ(cpu_attach_memory(cpu, nullptr), -1);
    EXPECT_EQ(cpu.mem, nullptr);
}

TEST_F(Bus, WordsAndLongsAreBigEndianAndUnaligned) {
    bus_write_word(cpu, 0x1001, 0xABCD);
    EXPECT_EQ(ram[0x1001], 0xAB);
    EXPECT_EQ(ram[0x1002], 0xCD);
    EXPECT_EQ(bus_read_word(cpu, 0x1001), 0xABCDu);
    bus_write_long(cpu, 0x2000, 0x12345678);
    EXPECT_EQ(bus_read_byte(cpu, 0x2000), 0x12u);
    EXPECT_EQ(bus_read_byte(cpu, 0x2003), 0x78u);
    EXPECT_EQ(bus_read_long(cpu, 0x2000), 0x12345678u);
    bus_write_byte(cpu, 0x3000, 0x1FF);  // only the low 8 bits reach RAM
    EXPECT_EQ(ram[0x3000], 0xFF);
    EXPECT_EQ(ram[0x3001], 0x00);
}

TEST_F(Bus, TailOfRamRunsIntoGuardBytesNotAddressZero) {
    ram[0] = 0x11;
    ram[1] = 0x22;
    constexpr uint32_t last = CPU_RAM_SIZE - 1;
    ram[last - 1] = 0xAA;
    ram[last] = 0xBB;
    EXPECT_EQ(bus_read_long(cpu, last - 1), 0xAABB0000u);
    bus_write_long(cpu, last, 0x01020304);
    EXPECT_EQ(ram[last], 0x01);
    EXPECT_EQ(ram[CPU_RAM_SIZE + 2], 0x04);
    EXPECT_EQ(ram[0], 0x11);
}

TEST_F(Bus, RamMirrorsBelowBit23AndIoWindowAbove) {
    ram[0x10] = 0x77;
    EXPECT_EQ(bus_read_byte(cpu, CPU_RAM_SIZE + 0x10), 0x77u);
    EXPECT_EQ(bus_read_byte(cpu, BUS_IO_BIT - CPU_RAM_SIZE + 0x10), 0x77u);
    EXPECT_EQ(bus_read_byte(cpu, 0x800010), 0u);  // unmapped I/O page 0x00
    bus_write_long(cpu, 0x800010, 0xFFFFFFFF);
    EXPECT_EQ(ram[0x10], 0x77);
}

TEST_F(Bus, AttachedChipSeesWholeAddressAndCycle) {
    cpu_attach_plugin(cpu, &probe);
    cpu.cycle = 4321;
    EXPECT_EQ(bus_read_byte(cpu, 0x00FF8801), 0x5Au);
    EXPECT_EQ(last_read.address, 0x00FF8801u);
    EXPECT_EQ(last_read.cycle, 4321u);
    EXPECT_EQ(bus_read_byte(cpu, 0xFFFF88FF), 0x5Au);
    EXPECT_EQ(bus_read_word(cpu, 0xFFFF8800), 0u);  // null slot reads as nothing
    cpu_detach_plugins(cpu);
    EXPECT_EQ(bus_read_byte(cpu, 0xFFFF8800), 0u);
}

TEST_F(Bus, SamePluginLinksOnceAndResetsOnce) {
    cpu_attach_plugin(cpu, &probe);
    cpu_attach_plugin(cpu, &probe);
    EXPECT_EQ(cpu.plugins, &probe);
    EXPECT_EQ(probe.next, nullptr);
    resets = 0;
    cpu.usp = 0xCAFE;
    cpu.d[3] = 9;
    cpu_reset(cpu);
    EXPECT_EQ(resets, 1);
    EXPECT_EQ(cpu.usp, 0xCAFEu);
    EXPECT_EQ(cpu.d[3], 0u);
    EXPECT_EQ(cpu.sr, 0x2700u);
    EXPECT_EQ(cpu.a[7], CPU_RAM_SIZE - 4);
}

TEST_F(Bus, CheckRangeRefusesWrapAndOversize) {
    constexpr uint32_t size = CPU_RAM_SIZE;
    EXPECT_EQ(cpu_check_range(cpu, 0x1000, size - 0x1000), -1);
    EXPECT_EQ(cpu_check_range(cpu, 0x1000, size - 0x2000), 0);
    EXPECT_EQ(cpu_check_range(cpu, size + 1, 0), -1);
    EXPECT_EQ(cpu_check_range(cpu, size, 0), 0);
    EXPECT_EQ(cpu_check_range(cpu, size, 0x100), -1);   // wraps onto its own start
    EXPECT_EQ(cpu_check_range(cpu, 0x10, size + 0x100), -1);   // starts beyond RAM
}

TEST_F(Bus, RegisterImageRoundTrips) {
    CpuRegisters in{};
    for (int i = 0; i < 19; ++i) in.r[i] = 0x1000u + i;
    in.r[18] = 0x2704;
    cpu_load_registers(cpu, &in);
    EXPECT_EQ(cpu.d[0], 0x1000u);
    EXPECT_EQ(cpu.a[7], 0x100Fu);
    EXPECT_EQ(cpu.usp, 0x1010u);
    EXPECT_EQ(cpu.pc, 0x1011u);
    CpuRegisters out{};
    cpu_save_registers(cpu, &out);
    for (int i = 0; i < 19; ++i) EXPECT_EQ(out.r[i], in.r[i]) << i;
    cpu_load_registers(cpu, nullptr);
    EXPECT_EQ(cpu.pc, 0x1011u);
}

}  // namespace
