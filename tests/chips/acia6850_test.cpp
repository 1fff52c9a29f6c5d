// The ST's two ACIAs with nothing connected: status and data through the
// bus, writes that change nothing.
#include "chips/acia6850.h"

#include <gtest/gtest.h>

#include <vector>

// The chips these tests drive.
namespace {
IoPlugin acia_plugin = acia_io_plugin();
}  // namespace

// The 68000 these tests drive.
namespace {
CpuState cpu;
}  // namespace

namespace {

class Acia : public ::testing::Test {
protected:
    void SetUp() override {
        ram_.assign(CPU_RAM_ALLOC, 0);
        ASSERT_EQ(cpu_attach_memory(cpu, ram_.data()), 0);
        cpu_attach_plugin(cpu, &acia_plugin);
        cpu_reset(cpu);
    }
    void TearDown() override { cpu_detach_plugins(cpu); }
    std::vector<uint8_t> ram_;
};

TEST_F(Acia, TransmitterReadyNothingReceivedWritesDropped) {
    constexpr struct { uint32_t address; int size; uint32_t value; } reads[] = {
        {0xFFFC00, 1, 0x02}, {0xFFFC02, 1, 0x00}, {0xFFFC04, 1, 0x02}, {0xFFFC06, 1, 0x00},
        {0xFFFC01, 1, 0xFF}, {0xFFFC05, 1, 0xFF}, {0xFFFC08, 1, 0xFF}, {0xFFFC04, 2, 0x02FF},
        {0xFFFC00, 4, 0x02FF00FF}, {0xFFFFFC04, 1, 0x02},
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& r : reads) {
            SCOPED_TRACE(testing::Message() << std::hex << r.address << " size " << r.size << " pass " << pass);
            const uint32_t got = r.size == 1 ? bus_read_byte(cpu, r.address)
                                 : r.size == 2 ? bus_read_word(cpu, r.address) : bus_read_long(cpu, r.address);
            EXPECT_EQ(got, r.value);
        }
        // Control writes (a master reset, a setting) and data writes change nothing.
        for (uint32_t a : {0xFFFC00u, 0xFFFC02u, 0xFFFC04u, 0xFFFC06u}) bus_write_byte(cpu, a, pass ? 0x03 : 0x96);
    }
}

}  // namespace
