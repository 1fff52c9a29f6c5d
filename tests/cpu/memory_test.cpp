// Instructions that reach memory: the addressing modes, read-modify-write
// forms, MOVEM, MOVEP, stack operations, and accesses to the I/O window.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "tests/cpu/cpu_test_support.h"

namespace {

constexpr uint32_t SUP = 0x2700;

uint8_t pattern(uint32_t address) { return uint8_t(address * 7 + (address >> 8)); }

class Memory : public CpuTest {
protected:
    void SetUp() override {
        CpuTest::SetUp();
        for (uint32_t i = 0; i < CPU_RAM_SIZE; ++i) ram[i] = pattern(i);
    }
};

struct ModeCase {
    const char* what;
    std::vector<uint16_t> code;  // a read into D0 of the given size
    int size;                    // 1, 2, 4
    uint32_t a0, a1, d1, a7;
    uint32_t address;            // where the operand must come from
    uint32_t a0_after, a7_after;
    uint32_t length;
};

TEST_F(Memory, AddressingModesReadTheRightOperand) {
    const std::vector<ModeCase> cases = {
        {"move.b (a7)+,d0 steps A7 by 2", {0x101F}, 1, 0x3000, 0, 0, 0x2100, 0x2100, 0x3000, 0x2102, 2},
        {"move.b (a0)+,d0 steps A0 by 1", {0x1018}, 1, 0x3000, 0, 0, 0x2100, 0x3000, 0x3001, 0x2100, 2},
        {"move.b -(a7),d0 steps A7 by 2", {0x1027}, 1, 0x3000, 0, 0, 0x2100, 0x20FE, 0x3000, 0x20FE, 2},
        {"move.l -(a0),d0", {0x2020}, 4, 0x3000, 0, 0, 0x2100, 0x2FFC, 0x2FFC, 0x2100, 2},
        {"move.w 4(a0,a1.w): low word of A1, sign-extended", {0x3030, 0x9004}, 2, 0x3000, 0x0001FFF0, 0, 0,
         0x3000 + 4 - 16, 0x3000, 0, 4},
        {"move.w 4(a0,a1.l): all of A1", {0x3030, 0x9804}, 2, 0x3000, 0x0001FFF0, 0, 0, 0x3000 + 4 + 0x1FFF0,
         0x3000, 0, 4},
        {"move.w -2(a0,d1.w) with a negative byte displacement", {0x3030, 0x10FE}, 2, 0x3000, 0, 0x10, 0,
         0x3000 - 2 + 0x10, 0x3000, 0, 4},
        {"move.w 6(pc),d0 counts from the extension word", {0x303A, 0x0006}, 2, 0, 0, 0, 0, CODE_BASE + 2 + 6, 0,
         0, 4},
        {"move.w 2(pc,d1.w),d0", {0x303B, 0x1002}, 2, 0, 0, 0xFFFF0010, 0, CODE_BASE + 2 + 2 + 0x10, 0, 0, 4},
        {"move.l $1234.w,d0", {0x2038, 0x1234}, 4, 0, 0, 0, 0, 0x1234, 0, 0, 4},
        {"move.l $12345.l,d0", {0x2039, 0x0001, 0x2345}, 4, 0, 0, 0, 0, 0x12345, 0, 0, 6},
        {"move.l $92345.l,d0 mirrors RAM", {0x2039, 0x0009, 0x2345}, 4, 0, 0, 0, 0, 0x12345, 0, 0, 6},
        {"move.b #$12,d0 reads the low byte of its word", {0x103C, 0x0012}, 1, 0, 0, 0, 0, CODE_BASE + 3, 0, 0, 4},
        {"move.l #imm,d0", {0x203C, 0x1234, 0x5678}, 4, 0, 0, 0, 0, CODE_BASE + 2, 0, 0, 6},
        {"mode 7 register 5 reads address 1", {0x303D}, 2, 0, 0, 0, 0, 1, 0, 0, 2},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        load_words(CODE_BASE, c.code);
        cpu.d[0] = 0;
        cpu.a[0] = c.a0;
        cpu.a[1] = c.a1;
        cpu.d[1] = c.d1;
        cpu.a[7] = c.a7;
        uint32_t expect = 0;
        for (int i = 0; i < c.size; ++i) expect = (expect << 8) | ram[c.address + i];
        cpu.pc = CODE_BASE;
        cpu_step(cpu);
        EXPECT_EQ(cpu.d[0], expect) << std::hex << cpu.d[0];
        EXPECT_EQ(cpu.a[0], c.a0_after);
        EXPECT_EQ(cpu.a[7], c.a7_after);
        EXPECT_EQ(cpu.pc, CODE_BASE + c.length);
    }
}

TEST_F(Memory, MoveToImmediateOverwritesItsExtensionWord) {
    cpu.d[0] = 0xBEEF;
    step_code({0x39C0, 0x1111});  // move.w d0,#imm
    EXPECT_EQ(word_at(CODE_BASE + 2), 0xBEEFu);
    EXPECT_EQ(cpu.pc, CODE_BASE + 4);
}

struct RmwCase {
    const char* what;
    std::vector<uint16_t> code;
    uint32_t d0, ccr_in;
    uint16_t before;  // word at 0x2000
    uint16_t after;
    uint32_t ccr_mask, ccr;  // expected CCR bits under mask
};

TEST_F(Memory, ReadModifyWriteForms) {
    constexpr uint32_t X = SR_X, N = SR_N, Z = SR_Z, V = SR_V, C = SR_C, ALL = 0x1F;
    const std::vector<RmwCase> cases = {
        {"add.w d0,(a0)", {0xD150}, 0x0001, 0, 0xFFFF, 0x0000, ALL, Z | C | X},
        {"neg.w (a0)", {0x4450}, 0, 0, 0x0001, 0xFFFF, ALL, N | C | X},
        {"clr.l writes zero", {0x4290}, 0, 0, 0xFFFF, 0x0000, ALL, Z},
        {"asr (a0) by one", {0xE0D0}, 0, 0, 0x8001, 0xC000, ALL, N | C | X},
        {"lsl (a0) by one, V stays 0", {0xE3D0}, 0, 0, 0x4000, 0x8000, ALL, N},
        {"asl (a0) by one: the sign changes, V", {0xE1D0}, 0, 0, 0x4000, 0x8000, ALL, N | V},
        {"asl (a0) by one keeps the sign", {0xE1D0}, 0, V, 0xC000, 0x8000, ALL, N | C | X},
        {"negx.w (a0) of zero keeps Z", {0x4050}, 0, Z, 0x0000, 0x0000, ALL, Z},
        {"roxl (a0) takes X in", {0xE5D0}, 0, X, 0x0000, 0x0001, ALL, 0},
        {"ror (a0) leaves X", {0xE6D0}, 0, X, 0x0001, 0x8000, ALL, X | N | C},
        {"bset d0,(a0): bit number modulo 8", {0x01D0}, 9, 0, 0x0000, 0x0200, Z, Z},
        {"bchg #9,(a0) acts on bit 1", {0x0850, 0x0009}, 0, 0, 0x0200, 0x0000, Z, 0},
        {"sne (a0) writes the byte", {0x56D0}, 0, 0, 0x1234, 0xFF34, 0, 0},
        {"nbcd (a0)", {0x4810}, 0, 0, 0x0100, 0x9900, C | X, C | X},
        {"ori.b #1,(a0)", {0x0010, 0x0001}, 0, 0, 0x8000, 0x8100, ALL & ~X, N},
        {"subi.b #1,(a0)", {0x0410, 0x0001}, 0, 0, 0x0000, 0xFF00, ALL, N | C | X},
        {"cmpi.l #1,(a0) writes nothing", {0x0C90, 0x0000, 0x0001}, 0, 0, 0x0000, 0x0000, C, C},
        {"tas (a0)", {0x4AD0}, 0, V | C, 0x0500, 0x8500, N | Z | V | C, 0},
        {"not.w (a0)", {0x4650}, 0, 0, 0x00FF, 0xFF00, N | Z, N},
    };
    for (const RmwCase& c : cases) {
        SCOPED_TRACE(c.what);
        load_words(0x2000, {c.before});
        cpu.a[0] = 0x2000;
        cpu.d[0] = c.d0;
        cpu.sr = SUP | c.ccr_in;
        step_code(c.code);
        EXPECT_EQ(word_at(0x2000), c.after) << std::hex << word_at(0x2000);
        EXPECT_EQ(cpu.sr & c.ccr_mask, c.ccr) << std::hex << cpu.sr;
        EXPECT_EQ(cpu.sr & 0xFF00, SUP);
    }
}

TEST_F(Memory, ExtendAndCompareMemoryFormsPredecrementAndPostincrement) {
    // addx.b -(a7),-(a7): A7 stays even, 2 + 2 bytes down.
    cpu.a[7] = 0x2104;
    ram[0x2102] = 0x10;
    ram[0x2100] = 0x22;
    cpu.sr = SUP | SR_X;
    step_code({0xDF0F});
    EXPECT_EQ(cpu.a[7], 0x2100u);
    EXPECT_EQ(ram[0x2100], 0x33);
    // abcd -(a0),-(a1)
    cpu.a[0] = 0x2011;
    cpu.a[1] = 0x2021;
    ram[0x2010] = 0x19;
    ram[0x2020] = 0x23;
    cpu.sr = SUP;
    step_code({0xC308});
    EXPECT_EQ(ram[0x2020], 0x42);
    EXPECT_EQ(cpu.a[0], 0x2010u);
    EXPECT_EQ(cpu.a[1], 0x2020u);
    // cmpm.b (a7)+,(a0)+
    cpu.a[7] = 0x2200;
    cpu.a[0] = 0x2300;
    ram[0x2200] = 5;
    ram[0x2300] = 5;
    step_code({0xB10F});
    EXPECT_EQ(cpu.a[7], 0x2202u);
    EXPECT_EQ(cpu.a[0], 0x2301u);
    EXPECT_EQ(cpu.sr & SR_Z, SR_Z);
}

TEST_F(Memory, MovemTransfersInMaskOrder) {
    load_words(0x2000, {0x8001, 0x0002});
    cpu.a[0] = 0x2000;
    step_code({0x4C98, 0x0201});  // movem.w (a0)+,d0/a1
    EXPECT_EQ(cpu.d[0], 0xFFFF8001u);
    EXPECT_EQ(cpu.a[1], 2u);
    EXPECT_EQ(cpu.a[0], 0x2004u);

    cpu.d[0] = 0x11111111;
    cpu.d[1] = 0x22222222;
    cpu.a[6] = 0x66666666;
    cpu.a[7] = 0x3000;
    step_code({0x48E7, 0xC002});  // movem.l d0-d1/a6,-(a7)
    EXPECT_EQ(cpu.a[7], 0x3000u - 12);
    EXPECT_EQ(long_at(0x2FF4), 0x11111111u);
    EXPECT_EQ(long_at(0x2FF8), 0x22222222u);
    EXPECT_EQ(long_at(0x2FFC), 0x66666666u);

    // Loading the base register itself with (An)+: the final address wins.
    set_long(0x2400, 0xDEADBEEF);
    cpu.a[0] = 0x2400;
    step_code({0x4CD8, 0x0100});  // movem.l (a0)+,a0
    EXPECT_EQ(cpu.a[0], 0x2404u);

    // An empty mask moves nothing and leaves the register alone.
    cpu.a[0] = 0x2400;
    step_code({0x48A0, 0x0000});  // movem.w <none>,-(a0)
    EXPECT_EQ(cpu.a[0], 0x2400u);
    EXPECT_EQ(cpu.pc, CODE_BASE + 4);
}

TEST_F(Memory, MovepSpreadsBytesOverEveryOtherAddress) {
    cpu.d[0] = 0x11223344;
    cpu.a[0] = 0x2000;
    step_code({0x01C8, 0x0000});  // movep.l d0,0(a0)
    const uint8_t expect[7] = {0x11, pattern(0x2001), 0x22, pattern(0x2003), 0x33, pattern(0x2005), 0x44};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(ram[0x2000 + i], expect[i]) << i;
    cpu.d[1] = 0xFFFFFFFF;
    step_code({0x0308, 0x0002});  // movep.w 2(a0),d1
    EXPECT_EQ(cpu.d[1], 0xFFFF2233u);
}

TEST_F(Memory, StackFramesOfCallsLinkAndReturns) {
    cpu.a[7] = 0x3000;
    cpu.a[0] = 0x4000;
    step_code({0x4EA8, 0x0008});  // jsr 8(a0)
    EXPECT_EQ(cpu.pc, 0x4008u);
    EXPECT_EQ(long_at(0x2FFC), CODE_BASE + 4);

    cpu.a[7] = 0x3000;
    step_code({0x6100, 0x00FE});  // bsr.w
    EXPECT_EQ(cpu.pc, CODE_BASE + 0x100);
    EXPECT_EQ(long_at(0x2FFC), CODE_BASE + 4);

    cpu.a[7] = 0x3000;
    step_code({0x61FF});  // bsr.s with displacement -1: an odd target
    EXPECT_EQ(cpu.pc, CODE_BASE + 1);
    EXPECT_EQ(long_at(0x2FFC), CODE_BASE + 2);

    cpu.a[7] = 0x3000;
    step_code({0x4868, 0x0004});  // pea 4(a0)
    EXPECT_EQ(long_at(0x2FFC), 0x4004u);

    cpu.a[6] = 0x12345678;
    cpu.a[7] = 0x3000;
    step_code({0x4E56, 0xFFF8});  // link a6,#-8
    EXPECT_EQ(cpu.a[6], 0x2FFCu);
    EXPECT_EQ(cpu.a[7], 0x2FF4u);
    EXPECT_EQ(long_at(0x2FFC), 0x12345678u);
    step_code({0x4E5E});  // unlk a6
    EXPECT_EQ(cpu.a[6], 0x12345678u);
    EXPECT_EQ(cpu.a[7], 0x3000u);

    load_words(0x3000, {0xFF1F, 0x0000, 0x5000});
    cpu.a[7] = 0x3000;
    cpu.sr = 0x2700;
    step_code({0x4E77});  // rtr
    EXPECT_EQ(cpu.sr, 0x271Fu);
    EXPECT_EQ(cpu.pc, 0x5000u);
    EXPECT_EQ(cpu.a[7], 0x3006u);

    load_words(0x3000, {0x0011, 0x0000, 0x6000});
    cpu.a[7] = 0x3000;
    step_code({0x4E73});  // rte restores all of SR
    EXPECT_EQ(cpu.sr, 0x0011u);
    EXPECT_EQ(cpu.pc, 0x6000u);
    EXPECT_EQ(cpu.a[7], 0x3006u);

    cpu.a[0] = 0xCAFE;
    step_code({0x4E60});  // move a0,usp
    EXPECT_EQ(cpu.usp, 0xCAFEu);
    step_code({0x4E69});  // move usp,a1
    EXPECT_EQ(cpu.a[1], 0xCAFEu);
}

// A chip on page 0x80 that records what reaches it.
struct Recorder {
    std::vector<uint32_t> addresses, values;
} recorder;
uint32_t record_read(uint32_t address, uint32_t) {
    recorder.addresses.push_back(address);
    return 0x1234;
}
void record_write(uint32_t address, uint32_t value, uint32_t) {
    recorder.addresses.push_back(address);
    recorder.values.push_back(value);
}
int no_reset() { return 0; }
IoPlugin recorder_chip = {
    .next = nullptr, .chip = nullptr, .name = "recorder", .addr_lo = 0xFFFF8000, .addr_hi = 0xFFFF80FF,
    .read_byte = io_read_of<record_read>, .read_word = io_read_of<record_read>, .read_long = io_read_of<record_read>,
    .write_byte = io_write_of<record_write>, .write_word = io_write_of<record_write>, .write_long = io_write_of<record_write>,
    .interrupt = io_interrupt_none, .next_interrupt = io_next_interrupt_none,
    .adjust_cycle = io_adjust_none, .reset = io_reset_of<no_reset>,
};

TEST_F(Memory, IoWindowGetsWholeAddressesAndUnmaskedMovepBytes) {
    cpu_attach_plugin(cpu, &recorder_chip);
    recorder = {};
    step_code({0x3038, 0x8010});  // move.w $8010.w,d0 (sign-extends to $FFFF8010)
    EXPECT_EQ(cpu.d[0], 0x1234u);
    ASSERT_EQ(recorder.addresses.size(), 1u);
    EXPECT_EQ(recorder.addresses[0], 0xFFFF8010u);

    recorder = {};
    cpu.d[0] = 0x11223344;
    cpu.a[0] = 0xFFFF8001;
    step_code({0x01C8, 0x0000});  // movep.l d0,0(a0)
    EXPECT_EQ(recorder.addresses, (std::vector<uint32_t>{0xFFFF8001, 0xFFFF8003, 0xFFFF8005, 0xFFFF8007}));
    EXPECT_EQ(recorder.values, (std::vector<uint32_t>{0x11, 0x1122, 0x112233, 0x11223344}));

    // Opcodes are fetched from RAM even when PC has bit 23 set.
    load_words(0x000100, {0x7007});  // moveq #7,d0
    cpu.pc = 0x800100;
    cpu_step(cpu);
    EXPECT_EQ(cpu.d[0], 7u);
}

}  // namespace
