// Single instructions on registers: results, condition codes and PC, family
// by family, as tables of cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/cpu.h"
#include "tests/cpu/cpu_test_support.h"

namespace {

constexpr uint32_t X = SR_X, N = SR_N, Z = SR_Z, V = SR_V, C = SR_C;
constexpr uint32_t SUP = 0x2700;  // supervisor, mask 7: the reset state

struct Regs {
    uint32_t d0, d1, a0, sr;
};

struct RegisterCase {
    const char* what;
    std::vector<uint16_t> code;
    Regs in;
    Regs out;
    uint32_t length;  // bytes from the opcode to the next PC
};

class Instructions : public CpuTest {
protected:
    void run_cases(const std::vector<RegisterCase>& cases) {
        for (const RegisterCase& c : cases) {
            SCOPED_TRACE(c.what);
            cpu.d[0] = c.in.d0;
            cpu.d[1] = c.in.d1;
            cpu.a[0] = c.in.a0;
            cpu.sr = c.in.sr;
            step_code(c.code);
            EXPECT_EQ(cpu.d[0], c.out.d0) << std::hex << cpu.d[0];
            EXPECT_EQ(cpu.d[1], c.out.d1) << std::hex << cpu.d[1];
            EXPECT_EQ(cpu.a[0], c.out.a0) << std::hex << cpu.a[0];
            EXPECT_EQ(cpu.sr, c.out.sr) << std::hex << cpu.sr;
            EXPECT_EQ(cpu.pc, CODE_BASE + c.length);
        }
    }
};

TEST_F(Instructions, DataMovement) {
    run_cases({
        {"move.w #$8000,d0 keeps the upper word, X kept", {0x303C, 0x8000}, {0x12345678, 0, 0, SUP | X | V | C},
         {0x12348000, 0, 0, SUP | X | N}, 4},
        {"move.b d1,d0 of zero", {0x1001}, {0xFFFFFFFF, 0x100, 0, SUP}, {0xFFFFFF00, 0x100, 0, SUP | Z}, 2},
        {"movea.w #$8000,a0 sign-extends, flags kept", {0x307C, 0x8000}, {0, 0, 0, SUP | Z | C},
         {0, 0, 0xFFFF8000, SUP | Z | C}, 4},
        {"movea.b d1,a0 (byte form) sign-extends", {0x1041}, {0, 0x80, 0, SUP}, {0, 0x80, 0xFFFFFF80, SUP}, 2},
        {"moveq #-1,d0", {0x70FF}, {0, 0, 0, SUP | Z | V}, {0xFFFFFFFF, 0, 0, SUP | N}, 2},
        {"moveq with bit 8 set behaves alike", {0x71FF}, {0, 0, 0, SUP}, {0xFFFFFFFF, 0, 0, SUP | N}, 2},
        {"swap d0", {0x4840}, {0x12348765, 0, 0, SUP}, {0x87651234, 0, 0, SUP | N}, 2},
        {"exg d0,d1", {0xC141}, {1, 2, 0, SUP}, {2, 1, 0, SUP}, 2},
        {"exg d0,a0", {0xC188}, {1, 2, 3, SUP}, {3, 2, 1, SUP}, 2},
        {"exg d1,d1 leaves it", {0xC341}, {1, 2, 3, SUP}, {1, 2, 3, SUP}, 2},
        {"clr.w d0", {0x4240}, {0x12345678, 0, 0, SUP | X | N | C}, {0x12340000, 0, 0, SUP | X | Z}, 2},
        {"clr with mode 1 clears Dn", {0x4288}, {0x12345678, 0, 7, SUP}, {0, 0, 7, SUP | Z}, 2},
        {"move sr,d0", {0x40C0}, {0xFFFFFFFF, 0, 0, 0x2715}, {0xFFFF2715, 0, 0, 0x2715}, 2},
        {"move #$ff04,ccr sets Z only", {0x44FC, 0xFF04}, {0, 0, 0, 0x2713}, {0, 0, 0, 0x2704}, 4},
        {"move #$ffff,ccr: bits 5-7 stay clear", {0x44FC, 0xFFFF}, {0, 0, 0, 0x2700}, {0, 0, 0, 0x271F}, 4},
        {"move d0,sr keeps only the bits the 68000 has", {0x46C0}, {0xFFFFFFFF, 0, 0, SUP},
         {0xFFFFFFFF, 0, 0, 0xA71F}, 2},
        {"move d0,sr then move sr,d1 shows no bit 12", {0x46C0}, {0x5A1F, 0, 0, SUP}, {0x5A1F, 0, 0, 0x021F}, 2},
        {"lea 8(a0),a0", {0x41E8, 0x0008}, {0, 0, 0x100, SUP}, {0, 0, 0x108, SUP}, 4},
        {"lea (a0),a0 is movea.l", {0x41D0}, {0, 0, 0x100, SUP}, {0, 0, 0x100, SUP}, 2},
        {"lea #imm skips the long", {0x41FC, 0x1234, 0x5678}, {0, 0, 0, SUP}, {0, 0, CODE_BASE + 2, SUP}, 6},
    });
}

TEST_F(Instructions, IntegerArithmetic) {
    run_cases({
        {"add.b #1,d0 wraps to zero", {0xD03C, 0x0001}, {0xFF, 0, 0, SUP}, {0, 0, 0, SUP | Z | C | X}, 4},
        {"add.b #1,d0 overflows to negative", {0xD03C, 0x0001}, {0x7F, 0, 0, SUP}, {0x80, 0, 0, SUP | N | V}, 4},
        {"add.w d1,d0 keeps the upper word", {0xD041}, {0xAAAA0001, 0xFFFF, 0, SUP}, {0xAAAA0000, 0xFFFF, 0, SUP | Z | C | X}, 2},
        {"add.b a0,d0 uses the low byte of a0", {0xD008}, {0x01, 0, 0x1FF, SUP}, {0x00, 0, 0x1FF, SUP | Z | C | X}, 2},
        {"sub.w #1,d1 borrows", {0x927C, 0x0001}, {0, 0xFFFF0000, 0, SUP}, {0, 0xFFFFFFFF, 0, SUP | N | C | X}, 4},
        {"subq.l #1 from $80000000 overflows", {0x5380}, {0x80000000, 0, 0, SUP}, {0x7FFFFFFF, 0, 0, SUP | V}, 2},
        {"cmp.l d0,d1 with d0 > d1 sets C, not X", {0xB280}, {5, 3, 0, SUP}, {5, 3, 0, SUP | N | C}, 2},
        {"cmp.w equal keeps X", {0xB240}, {0x1234, 0xFFFF1234, 0, SUP | X}, {0x1234, 0xFFFF1234, 0, SUP | X | Z}, 2},
        {"cmpi.b without borrow keeps X", {0x0C00, 0x0001}, {5, 0, 0, SUP | X | C}, {5, 0, 0, SUP | X}, 4},
        {"cmpa.w sign-extends the source, keeps X", {0xB0FC, 0xFFFF}, {0, 0, 0xFFFFFFFF, SUP | X},
         {0, 0, 0xFFFFFFFF, SUP | X | Z}, 4},
        {"cmpa.l borrows, X stays clear", {0xB1C0}, {1, 0, 0, SUP}, {1, 0, 0, SUP | N | C}, 2},
        {"addq.w #8,a0 changes all 32 bits, no flags", {0x5048}, {0, 0, 0xFFFF, SUP | N}, {0, 0, 0x10007, SUP | N}, 2},
        {"subq.b #8,d0 (0 encodes 8)", {0x5100}, {0x10, 0, 0, SUP}, {0x08, 0, 0, SUP}, 2},
        {"adda.w sign-extends", {0xD0FC, 0x8000}, {0, 0, 0x10000, SUP | Z}, {0, 0, 0x8000, SUP | Z}, 4},
        {"suba.l", {0x91C1}, {0, 2, 1, SUP}, {0, 2, 0xFFFFFFFF, SUP}, 2},
        {"addx.l d0,d1 with X", {0xD380}, {0, 0xFFFFFFFF, 0, SUP | X | Z}, {0, 0, 0, SUP | Z | C | X}, 2},
        {"addx.b: a non-zero result clears Z", {0xD300}, {1, 1, 0, SUP | Z}, {1, 2, 0, SUP}, 2},
        {"addx.b: a zero result keeps Z set", {0xD300}, {0xFF, 0, 0, SUP | Z | X}, {0xFF, 0, 0, SUP | Z | C | X}, 2},
        {"addx.b: a zero result does not set Z", {0xD300}, {0xFF, 0, 0, SUP | X}, {0xFF, 0, 0, SUP | C | X}, 2},
        {"subx.w d0,d1 with X", {0x9340}, {1, 0x10003, 0, SUP | X}, {1, 0x10001, 0, SUP}, 2},
        {"subx.l of equal values keeps Z", {0x9380}, {7, 7, 0, SUP | Z}, {7, 0, 0, SUP | Z}, 2},
        {"neg.l of $80000000", {0x4480}, {0x80000000, 0, 0, SUP}, {0x80000000, 0, 0, SUP | N | V | C | X}, 2},
        {"neg.b of zero", {0x4400}, {0x100, 0, 0, SUP | X | C}, {0x100, 0, 0, SUP | Z}, 2},
        {"negx.w subtracts X too", {0x4040}, {0, 0, 0, SUP | X | Z}, {0xFFFF, 0, 0, SUP | N | C | X}, 2},
        {"negx.l of zero keeps Z as it was", {0x4080}, {0, 0, 0, SUP | Z}, {0, 0, 0, SUP | Z}, 2},
        {"negx.l of zero does not set Z", {0x4080}, {0, 0, 0, SUP}, {0, 0, 0, SUP}, 2},
        {"neg.b with mode 1 negates Dn", {0x4408}, {0x01, 0, 0x55, SUP}, {0xFF, 0, 0x55, SUP | N | C | X}, 2},
        {"tst.l", {0x4A80}, {0x80000000, 0, 0, SUP | X | V | C}, {0x80000000, 0, 0, SUP | X | N}, 2},
        {"mulu.w #$ffff,d0", {0xC0FC, 0xFFFF}, {0xABCDFFFF, 0, 0, SUP}, {0xFFFE0001, 0, 0, SUP | N}, 4},
        {"muls.w #-1,d0 of 2", {0xC1FC, 0xFFFF}, {0x00000002, 0, 0, SUP | X}, {0xFFFFFFFE, 0, 0, SUP | X | N}, 4},
        {"muls.w of -32768 squared", {0xC1C0}, {0x8000, 0, 0, SUP}, {0x40000000, 0, 0, SUP}, 2},
        {"divu #2 of $10001", {0x80FC, 0x0002}, {0x00010001, 0, 0, SUP}, {0x00018000, 0, 0, SUP | N}, 4},
        {"divu #1 of $10000 overflows: N, V", {0x80FC, 0x0001}, {0x00010000, 0, 0, SUP | C | Z | X},
         {0x00010000, 0, 0, SUP | X | N | V}, 4},
        {"divu a0 (mode 1) divides by its low word", {0x80C8}, {100, 0, 0x10007, SUP}, {0x0002000E, 0, 0x10007, SUP}, 2},
        {"divs #-2 of 7", {0x81FC, 0xFFFE}, {7, 0, 0, SUP}, {0x0001FFFD, 0, 0, SUP | N}, 4},
        {"divs #2 of -7: remainder takes the dividend's sign", {0x81FC, 0x0002}, {0xFFFFFFF9, 0, 0, SUP},
         {0xFFFFFFFD, 0, 0, SUP | N}, 4},
        {"divs of -2^31 by -1 overflows", {0x81FC, 0xFFFF}, {0x80000000, 0, 0, SUP | Z}, {0x80000000, 0, 0, SUP | N | V}, 4},
        {"divs quotient 32768 overflows", {0x81FC, 0x0001}, {0x8000, 0, 0, SUP | X}, {0x8000, 0, 0, SUP | X | N | V}, 4},
        {"divs quotient -40000 overflows", {0x81FC, 0xFFFF}, {40000, 0, 0, SUP | C}, {40000, 0, 0, SUP | N | V}, 4},
        {"ext.w", {0x4880}, {0x12345680, 0, 0, SUP}, {0x1234FF80, 0, 0, SUP | N}, 2},
        {"ext.l", {0x48C0}, {0x12340080, 0, 0, SUP | N}, {0x00000080, 0, 0, SUP}, 2},
        {"chk #10 with 10 passes: N, Z from Dn, V and C cleared, X kept", {0x41BC, 0x000A},
         {10, 0, 0, SUP | X | N | Z | V | C}, {10, 0, 0, SUP | X}, 4},
        {"chk #10 with 0 passes and sets Z", {0x41BC, 0x000A}, {0xFFFF0000, 0, 0, SUP | N | C},
         {0xFFFF0000, 0, 0, SUP | Z}, 4},
    });
}

TEST_F(Instructions, LogicShiftsAndBits) {
    run_cases({
        {"and.b #$0f,d0", {0xC03C, 0x000F}, {0x123456F3, 0, 0, SUP | X | V | C}, {0x12345603, 0, 0, SUP | X}, 4},
        {"andi.b #$0f,d0", {0x0200, 0x000F}, {0x123456F3, 0, 0, SUP}, {0x12345603, 0, 0, SUP}, 4},
        {"or.w d1,d0 into Dm (mode 0 of Dn,<ea>)", {0x8340}, {0x00F0, 0x0F00, 0, SUP}, {0x0FF0, 0x0F00, 0, SUP}, 2},
        {"and.l d1,d0 into Dm", {0xC380}, {0xF0F0F0F0, 0xFF00FF00, 0, SUP}, {0xF000F000, 0xFF00FF00, 0, SUP | N}, 2},
        {"eor.l d0,d0", {0xB180}, {0x12345678, 0, 0, SUP | X | N}, {0, 0, 0, SUP | X | Z}, 2},
        {"not.b", {0x4600}, {0x123456FF, 0, 0, SUP}, {0x12345600, 0, 0, SUP | Z}, 2},
        {"andi #$f8ff,sr", {0x027C, 0xF8FF}, {0, 0, 0, 0x2700}, {0, 0, 0, 0x2000}, 4},
        {"ori #$10,ccr sets only X", {0x003C, 0x0010}, {0, 0, 0, 0x2700}, {0, 0, 0, 0x2710}, 4},
        {"andi #$fe,ccr keeps the system byte", {0x023C, 0x00FE}, {0, 0, 0, 0x271F}, {0, 0, 0, 0x271E}, 4},
        {"eori #$ffff,sr flips only the bits the 68000 has", {0x0A7C, 0xFFFF}, {0, 0, 0, 0x2700}, {0, 0, 0, 0x801F}, 4},
        {"ori #$ffff,sr", {0x007C, 0xFFFF}, {0, 0, 0, 0x0000}, {0, 0, 0, 0xA71F}, 4},
        {"ori #$ff,ccr: bits 5-7 stay clear", {0x003C, 0x00FF}, {0, 0, 0, 0x2700}, {0, 0, 0, 0x271F}, 4},
        {"eori #$e0,ccr changes nothing", {0x0A3C, 0x00E0}, {0, 0, 0, 0x2705}, {0, 0, 0, 0x2705}, 4},
        {"asr.w #1 of $8001", {0xE240}, {0x8001, 0, 0, SUP}, {0xC000, 0, 0, SUP | X | N | C}, 2},
        {"asl.b #1 of $40: the sign changes, V", {0xE300}, {0x40, 0, 0, SUP}, {0x80, 0, 0, SUP | N | V}, 2},
        {"lsl.b #1 of $40: V stays 0", {0xE308}, {0x40, 0, 0, SUP}, {0x80, 0, 0, SUP | N}, 2},
        {"asl.b #1 of $c0 keeps the sign", {0xE300}, {0xC0, 0, 0, SUP | V}, {0x80, 0, 0, SUP | N | X | C}, 2},
        {"asl.w #3 of $f000: sign kept through every step", {0xE740}, {0xF000, 0, 0, SUP}, {0x8000, 0, 0, SUP | N | X | C}, 2},
        {"asl.w #4 of $f000: the sign changes at the end", {0xE940}, {0xF000, 0, 0, SUP}, {0x0000, 0, 0, SUP | Z | V | X | C}, 2},
        {"asl.l d1,d0 by 40 of a non-zero value", {0xE3A0}, {0xFFFFFFFF, 40, 0, SUP}, {0, 40, 0, SUP | Z | V}, 2},
        {"asl.l d1,d0 by 40 of zero", {0xE3A0}, {0, 40, 0, SUP | X}, {0, 40, 0, SUP | Z}, 2},
        {"asl.l d1,d0 by 1 of $80000000", {0xE3A0}, {0x80000000, 1, 0, SUP}, {0, 1, 0, SUP | Z | V | X | C}, 2},
        {"lsl.l d1,d0 by 0 keeps X, clears C", {0xE3A8}, {0x80000001, 0, 0, SUP | X | C}, {0x80000001, 0, 0, SUP | X | N}, 2},
        {"asr.l d1,d0 by 0 keeps X, clears C and V", {0xE2A0}, {0, 0, 0, SUP | X | C | V}, {0, 0, 0, SUP | X | Z}, 2},
        {"rol.l d1,d0 by 0 keeps X", {0xE3B8}, {0x80000001, 0, 0, SUP | X | C}, {0x80000001, 0, 0, SUP | X | N}, 2},
        {"roxl.l d1,d0 by 0 copies X into C", {0xE3B0}, {1, 0, 0, SUP | X}, {1, 0, 0, SUP | X | C}, 2},
        {"roxr.w d1,d0 by 0 with X clear clears C", {0xE270}, {0x8000, 0, 0, SUP | C}, {0x8000, 0, 0, SUP | N}, 2},
        {"lsr.l d1,d0 by 40", {0xE2A8}, {0xFFFFFFFF, 40, 0, SUP | X}, {0, 40, 0, SUP | Z}, 2},
        {"lsr.l d1,d0 by 32", {0xE2A8}, {0x80000000, 32, 0, SUP}, {0, 32, 0, SUP | Z | X | C}, 2},
        {"lsl.w d1,d0 by 16 moves out bit 0", {0xE368}, {0xAAAA0001, 16, 0, SUP}, {0xAAAA0000, 16, 0, SUP | Z | X | C}, 2},
        {"asr.b d1,d0 by 63 fills with the sign", {0xE220}, {0x80, 63, 0, SUP}, {0xFF, 63, 0, SUP | N | X | C}, 2},
        {"shift count is Dn modulo 64", {0xE3A8}, {1, 65, 0, SUP}, {2, 65, 0, SUP}, 2},
        {"rol.w #4", {0xE958}, {0x1234, 0, 0, SUP}, {0x2341, 0, 0, SUP | C}, 2},
        {"ror.l d1,d0 by 32", {0xE2B8}, {0x80000000, 32, 0, SUP}, {0x80000000, 32, 0, SUP | N | C}, 2},
        {"roxl.b #1 through X", {0xE310}, {0x80, 0, 0, SUP | X}, {0x01, 0, 0, SUP | X | C}, 2},
        {"roxr.b #8 with X clear", {0xE010}, {0x01, 0, 0, SUP}, {0x02, 0, 0, SUP}, 2},
        {"roxr.l d1,d0 by 33 is a full turn", {0xE2B0}, {0x12345678, 33, 0, SUP | X}, {0x12345678, 33, 0, SUP | X | C}, 2},
        {"bset #3,d0", {0x08C0, 0x0003}, {0, 0, 0, SUP}, {8, 0, 0, SUP | Z}, 4},
        {"bset #35,d0 acts on bit 3", {0x08C0, 0x0023}, {8, 0, 0, SUP | Z}, {8, 0, 0, SUP}, 4},
        {"bchg d1,d0 on bit 31", {0x0340}, {0x80000000, 31, 0, SUP}, {0, 31, 0, SUP}, 2},
        {"bclr d1,d0", {0x0380}, {0xFF, 4, 0, SUP}, {0xEF, 4, 0, SUP}, 2},
        {"btst #0,d0 of zero sets Z only", {0x0800, 0x0000}, {0, 0, 0, SUP | N | C}, {0, 0, 0, SUP | N | C | Z}, 4},
        {"tas d0", {0x4AC0}, {0x05, 0, 0, SUP | V}, {0x85, 0, 0, SUP}, 2},
    });
}

TEST_F(Instructions, ProgramControlAndDecimal) {
    run_cases({
        {"bra.s * branches to itself", {0x60FE}, {0, 0, 0, SUP}, {0, 0, 0, SUP}, 0},
        {"bne.w with Z set skips its displacement", {0x6600, 0x00FE}, {0, 0, 0, SUP | Z}, {0, 0, 0, SUP | Z}, 4},
        {"bne.w with Z clear", {0x6600, 0x00FE}, {0, 0, 0, SUP}, {0, 0, 0, SUP}, 0x100},
        {"bgt with N and V set is taken", {0x6E10}, {0, 0, 0, SUP | N | V}, {0, 0, 0, SUP | N | V}, 0x12},
        {"ble with N only is taken", {0x6F10}, {0, 0, 0, SUP | N}, {0, 0, 0, SUP | N}, 0x12},
        {"bhi with C set is not taken", {0x6210}, {0, 0, 0, SUP | C}, {0, 0, 0, SUP | C}, 2},
        {"bcs backwards", {0x65F0}, {0, 0, 0, SUP | C}, {0, 0, 0, SUP | C}, uint32_t(-14)},
        {"dbf d0 at zero runs out", {0x51C8, 0xFFFE}, {0xABCD0000, 0, 0, SUP}, {0xABCDFFFF, 0, 0, SUP}, 4},
        {"dbf d0 at 5 branches", {0x51C8, 0xFFFE}, {5, 0, 0, SUP}, {4, 0, 0, SUP}, 0},
        {"dbeq with Z set does nothing", {0x57C8, 0xFFFE}, {5, 0, 0, SUP | Z}, {5, 0, 0, SUP | Z}, 4},
        {"sne d0 with Z clear", {0x56C0}, {0x12345600, 0, 0, SUP}, {0x123456FF, 0, 0, SUP}, 2},
        {"seq d0 with Z clear", {0x57C0}, {0x123456FF, 0, 0, SUP}, {0x12345600, 0, 0, SUP}, 2},
        {"stop #$2000 loads SR and goes on", {0x4E72, 0x2000}, {0, 0, 0, 0x2700}, {0, 0, 0, 0x2000}, 4},
        {"trapv with V clear", {0x4E76}, {0, 0, 0, SUP}, {0, 0, 0, SUP}, 2},
        {"nop", {0x4E71}, {1, 2, 3, SUP | C}, {1, 2, 3, SUP | C}, 2},
        {"abcd d1,d0", {0xC101}, {0x45, 0x38, 0, SUP | Z}, {0x83, 0x38, 0, SUP | N | V}, 2},
        {"abcd carries out of 99", {0xC101}, {0x99, 0x01, 0, SUP | Z | X}, {0x01, 0x01, 0, SUP | X | C}, 2},
        {"abcd of zeros keeps Z", {0xC101}, {0, 0, 0, SUP | Z}, {0, 0, 0, SUP | Z}, 2},
        {"sbcd d1,d0 borrows", {0x8101}, {0x10, 0x11, 0, SUP}, {0x99, 0x11, 0, SUP | N | X | C}, 2},
        {"sbcd with X", {0x8101}, {0x42, 0x12, 0, SUP | X}, {0x29, 0x12, 0, SUP}, 2},
        {"nbcd d0", {0x4800}, {0x01, 0, 0, SUP}, {0x99, 0, 0, SUP | N | X | C}, 2},
        {"nbcd of zero without X", {0x4800}, {0, 0, 0, SUP | Z}, {0, 0, 0, SUP | Z}, 2},
    });
}

}  // namespace

namespace {

int to_bcd(int n) { return ((n / 10) << 4) | (n % 10); }

// On valid packed digits ABCD and SBCD are decimal arithmetic modulo 100
// with the decimal carry in X and C, whatever the extend bit.
TEST_F(Instructions, DecimalArithmeticOnEveryPairOfValidDigits) {
    int faults = 0;
    for (int a = 0; a < 100; ++a) {
        for (int b = 0; b < 100; ++b) {
            for (int x = 0; x < 2; ++x) {
                struct {
                    uint16_t opcode;
                    int expect;
                    bool carry;
                } forms[] = {
                    {0xC101, (a + b + x) % 100, a + b + x >= 100},  // abcd d1,d0
                    {0x8101, (a - b - x + 200) % 100, a - b - x < 0},  // sbcd d1,d0
                };
                for (const auto& f : forms) {
                    cpu.d[0] = 0xABCDEF00 | uint32_t(to_bcd(a));
                    cpu.d[1] = uint32_t(to_bcd(b));
                    cpu.sr = 0x2700 | (x ? SR_X : 0) | SR_Z;
                    step_code({f.opcode});
                    const bool ok = cpu.d[0] == (0xABCDEF00 | uint32_t(to_bcd(f.expect))) &&
                                    bool(cpu.sr & SR_C) == f.carry && bool(cpu.sr & SR_X) == f.carry &&
                                    bool(cpu.sr & SR_Z) == (f.expect == 0);
                    if (!ok && ++faults <= 5)
                        ADD_FAILURE() << std::hex << f.opcode << std::dec << " a=" << a << " b=" << b << " x=" << x;
                }
            }
        }
    }
    EXPECT_EQ(faults, 0);
}

}  // namespace
