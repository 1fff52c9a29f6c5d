// The decode tables, built at compile time from the rows of every family,
// with decode checks that run in the compiler.
#include "cpu/decode_tables.h"

#include <algorithm>
#include <iterator>

#include "cpu/ops_arithmetic.h"
#include "cpu/ops_control.h"
#include "cpu/ops_logic.h"
#include "cpu/ops_move.h"

namespace {

// Line 0, bits 8-6 = 0ss: reg9 = 4 is the static bit operation of bits 7-6
// (bit number in an extension word); the rest is the immediate group.
template <int SizeField, int M> void op_immediate_group(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    if (reg9 == 4) op_bit<BitOp(SizeField), M, false>(reg9, reg0, cpu);
    else immediate_table[reg9][SizeField][M](reg9, reg0, cpu);
}

// Line 4, bits 8-6 = 0ss: the single-operand group.
template <int SizeField, int M> void op_single_operand(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    line4_table[M][SizeField][reg9](reg9, reg0, cpu);
}

// Line E, bits 7-6 = 11: memory shifts, kind in reg9 bits 1-0.
template <int Left, int M> void op_shift_memory_group(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    shift_memory_table[M][Left][reg9 & 3](reg9, reg0, cpu);
}

constexpr DecodeTables make_decode_tables() {
    DecodeTables t;
    t.op.fill(&op_illegal);
    for (auto& by_mode : t.immediate)
        for (auto& by_size : by_mode) by_size.fill(&op_illegal);
    for (auto& by_mode : t.line4)
        for (auto& by_size : by_mode) by_size.fill(&op_illegal);
    t.trap_group.fill(&op_illegal);
    t.control_group.fill(&op_illegal);

    add_move_rows(t);
    add_arithmetic_rows(t);
    add_logic_rows(t);
    add_control_rows(t);

    for_each_mode([&](auto m) {
        for_each_index<4>([&](auto sf) {
            t.op[slot(0, sf, m)] = &op_immediate_group<sf, m>;
            t.op[slot(4, sf, m)] = &op_single_operand<sf, m>;
        });
        t.line4[m][1][7] = t.trap_group[m];  // 0x4E40-0x4E7F
        t.op[slot(0xE, 3, m)] = &op_shift_memory_group<0, m>;
        t.op[slot(0xE, 7, m)] = &op_shift_memory_group<1, m>;
    });
    return t;
}

constexpr DecodeTables tables = make_decode_tables();

}  // namespace

constexpr OpcodeTable opcode_table = tables.op;
constexpr ImmediateTable immediate_table = tables.immediate;
constexpr Line4Table line4_table = tables.line4;
constexpr GroupTable trap_group_table = tables.trap_group;
constexpr GroupTable control_group_table = tables.control_group;
constexpr ShiftMemoryTable shift_memory_table = tables.shift_memory;

namespace {
constexpr CpuOpcodeHigh make_opcode_high() {
    CpuOpcodeHigh high{};
    for (uint32_t h = 0; h < 256; ++h) {
        high.row[h] = &opcode_table[(h >> 4) * 64 + (h & 1) * 32];
        high.reg9[h] = uint8_t((h >> 1) & 7);
    }
    return high;
}
}  // namespace

constexpr CpuOpcodeHigh opcode_high = make_opcode_high();

// --- decode checks ------------------------------------------------------------

namespace {

struct DecodeCase {
    uint16_t op;
    Handler expect;
};

constexpr DecodeCase decode_cases[] = {
    {0xD041, &op_alu_ea_dn<AluOp::Add, Size::Word, 0>},      // ADD.W D1,D0
    {0x1018, &op_move<Size::Byte, 0, 3>},                    // MOVE.B (A0)+,D0
    {0x31C0, &op_move<Size::Word, 7, 0>},                    // MOVE.W D0,abs.W / #imm
    {0x3040, &op_move<Size::Word, 1, 0>},                    // MOVEA.W D0,A0
    {0x70FF, &op_moveq<31>},                                 // MOVEQ #-1,D0
    {0x71FF, &op_moveq<31>},                                 // bit 8 ignored
    {0x4E75, &op_single_operand<1, 6>},                      // RTS via line 4
    {0x08D0, &op_immediate_group<3, 2>},                     // BSET #n,(A0)
    {0x0810, &op_immediate_group<0, 2>},                     // BTST #n,(A0)
    {0x0188, &op_movep<2>},                                  // MOVEP.W D0,d16(A0)
    {0x41D0, &op_move<Size::Long, 1, 1>},                    // LEA (A0),A0 is MOVEA.L
    {0x4180, &op_chk<0>},                                    // CHK D0,D0
    {0x4188, &op_illegal},                                   // CHK with An
    {0x4400, &op_single_operand<0, 0>},                      // NEG.B D0
    {0x5048, &op_alu_quick<AluOp::Add, Size::Word, 1>},      // ADDQ.W #8,A0
    {0x5008, &op_illegal},                                   // ADDQ.B to An
    {0x51C8, &op_dbcc<1>},                                   // DBF D0
    {0x56C0, &op_scc<0, 0>},                                 // SNE D0
    {0x60FE, &op_branch<0, 31>},                             // BRA.S *
    {0x6100, &op_branch<1, 0>},                              // BSR.W
    {0x8100, &op_bcd<true, false>},                          // SBCD D0,D0
    {0x8140, &op_alu_dn_ea<AluOp::Or, Size::Word, 0>},       // OR.W D0,D0 into Dm
    {0x8008, &op_illegal},                                   // OR.B A0,D0
    {0x80C8, &op_div<false, 1>},                             // DIVU A0,D0
    {0x9108, &op_alu_extend<AluOp::Sub, Size::Byte, true>},  // SUBX.B -(A0),-(A0)
    {0xA000, &op_line_a},
    {0xF000, &op_line_f},
    {0xB108, &op_cmpm<Size::Byte>},                          // CMPM.B
    {0xB100, &op_alu_dn_ea<AluOp::Eor, Size::Byte, 0>},      // EOR.B D0,D0
    {0xC100, &op_bcd<false, false>},                         // ABCD D0,D0
    {0xC140, &op_exg_data},                                  // EXG D0,D0
    {0xC148, &op_exg_address},                               // EXG A0,A0
    {0xC188, &op_exg_mixed},                                 // EXG D0,A0
    {0xC048, &op_exg_address},                               // AND.W A0,D0 runs EXG
    {0xC088, &op_exg_mixed},                                 // AND.L A0,D0 runs EXG
    {0xC008, &op_illegal},                                   // AND.B A0,D0
    {0xC180, &op_alu_dn_ea<AluOp::And, Size::Long, 0>},      // AND.L D0,D0 into Dm
    {0xE148, &op_shift_register<ShiftKind::Logical, true, Size::Word, false>},  // LSL.W #8
    {0xE140, &op_shift_register<ShiftKind::Arithmetic, true, Size::Word, false>},  // ASL.W #8
    {0xE0D0, &op_shift_memory_group<0, 2>},                  // ASR.W (A0)
};

static_assert(std::all_of(std::begin(decode_cases), std::end(decode_cases), [](const DecodeCase& c) {
    return opcode_table[table_index(c.op)] == c.expect;
}));
static_assert(table_index(0x4E75) == 270);
// The byte-wise decode gives the index and reg9 of the whole word for every opcode.
static_assert([] {
    for (uint32_t op = 0; op < 0x10000; ++op) {
        const uint32_t high = op >> 8;
        if (opcode_high.row[high] + ((op & 0xFF) >> 3) != &opcode_table[table_index(op)]) return false;
        if (opcode_high.reg9[high] != ((op >> 9) & 7)) return false;
    }
    return true;
}());
static_assert(line4_table[6][1][7] == &op_control_group && trap_group_table[6] == &op_control_group &&
              control_group_table[5] == &op_rts);
static_assert(control_group_table[4] == &op_illegal && trap_group_table[7] == &op_illegal);
static_assert(line4_table[1][2][2] == &op_neg<Size::Long, 0, false>);  // NEG.L with mode 1: on Dn
static_assert(line4_table[7][3][5] == &op_tas_mode7);
static_assert(immediate_table[7][0][0] == &op_illegal && immediate_table[0][3][0] == &op_illegal &&
              immediate_table[0][0][1] == &op_illegal);
static_assert(shift_memory_table[2][1][0] == &op_shift_memory<ShiftKind::Arithmetic, true, 2>);  // ASL (A0)

// GT with N = V = 1 and Z = 0: the test gives 0, so the even condition holds.
static_assert(condition_table[7](SR_N | SR_V) == 0 && condition_table[7](SR_N) == 1);

// Shift unit corner cases (value, count, X in; result and CCR out).
static_assert(shift_compute<ShiftKind::Arithmetic, false, Size::Word>(0x8001, 1, 0).value == 0xC000);
static_assert(shift_compute<ShiftKind::Arithmetic, false, Size::Word>(0x8001, 1, 0).ccr == (SR_X | SR_C | SR_N));
static_assert(shift_compute<ShiftKind::Logical, true, Size::Byte>(0x40, 1, 0).ccr == SR_N);  // LSL: V = 0
static_assert(shift_compute<ShiftKind::Arithmetic, true, Size::Byte>(0x40, 1, 0).ccr == (SR_N | SR_V));
static_assert(shift_compute<ShiftKind::Arithmetic, true, Size::Byte>(0xC0, 1, 0).ccr == (SR_N | SR_X | SR_C));
static_assert(shift_compute<ShiftKind::Arithmetic, true, Size::Byte>(0xE0, 3, 0).ccr == (SR_V | SR_Z | SR_X | SR_C));
static_assert(shift_compute<ShiftKind::Logical, false, Size::Long>(0x80000000, 32, 0).ccr == (SR_X | SR_C | SR_Z));
static_assert(shift_compute<ShiftKind::Logical, false, Size::Long>(0xFFFFFFFF, 40, 1).ccr == SR_Z);
static_assert(shift_compute<ShiftKind::Rotate, true, Size::Word>(0x1234, 4, 0).value == 0x2341);
static_assert(shift_compute<ShiftKind::Rotate, false, Size::Long>(0x80000001, 32, 1).ccr == (SR_X | SR_N | SR_C));
static_assert(shift_compute<ShiftKind::RotateExtend, true, Size::Byte>(0x80, 1, 1).value == 0x01);
static_assert(shift_compute<ShiftKind::RotateExtend, false, Size::Byte>(0x01, 8, 0).value == 0x02);
static_assert(shift_compute<ShiftKind::Rotate, true, Size::Long>(0x5, 0, 1).ccr == SR_X);  // count 0 keeps X
static_assert(shift_compute<ShiftKind::Logical, true, Size::Long>(0x5, 0, 1).ccr == SR_X);
static_assert(shift_compute<ShiftKind::RotateExtend, true, Size::Long>(0x5, 0, 1).ccr == (SR_X | SR_C));  // C = X

}  // namespace
