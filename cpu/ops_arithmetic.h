// Integer arithmetic: ADD, SUB, CMP and their A, X, I, Q and M forms, NEG,
// NEGX, MULU, MULS, DIVU, DIVS, EXT, CHK, TST. The two-operand handler shapes
// here also serve AND, OR and EOR (ops_logic.h).
//
// Entry point: add_arithmetic_rows (table rows of this family).
#pragma once

#include "cpu/alu.h"
#include "cpu/decode_tables.h"

// <ea>,Dn: result into the low bits of D(reg9); CMP writes nothing.
template <AluOp Op, Size S, int M> void op_alu_ea_dn(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    constexpr int sh = operand_shift<S>;
    read_operand_then<S, M>(cpu, reg0, [&cpu, reg9](uint32_t source) {
        const uint32_t r = alu_apply<Op>(cpu, source << sh, cpu.d[reg9] << sh);
        if constexpr (Op != AluOp::Cmp) write_dreg<S>(cpu, reg9, r >> sh);
    });
}

// Dn,<ea>: D(reg9) is the source; mode 0 works on D(reg0).
template <AluOp Op, Size S, int M> void op_alu_dn_ea(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    constexpr int sh = operand_shift<S>;
    const uint32_t source = cpu.d[reg9] << sh;
    modify_operand<S, M>(cpu, reg0, [&cpu, source](uint32_t v) { return alu_apply<Op>(cpu, source, v << sh) >> sh; });
}

// #imm,<ea>: the immediate comes before the destination's extension words.
template <AluOp Op, Size S, int M> void op_alu_immediate(CpuRegField, CpuRegField reg0, CpuState& cpu) {
    constexpr int sh = operand_shift<S>;
    const uint32_t source = fetch_immediate<S>(cpu) << sh;
    if constexpr (Op == AluOp::Cmp) {
        alu_apply<Op>(cpu, source, read_operand<S, M>(cpu, reg0) << sh);
    } else {
        modify_operand<S, M>(cpu, reg0,
                             [&cpu, source](uint32_t v) { return alu_apply<Op>(cpu, source, v << sh) >> sh; });
    }
}

// ADDA, SUBA, CMPA: word sources sign-extended, all 32 bits of A(reg9).
template <AluOp Op, Size S, int M> void op_alu_address(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    read_operand_then<S, M>(cpu, reg0, [&cpu, reg9](uint32_t value) {
        const uint32_t source = sign_extend<S>(value);
        if constexpr (Op == AluOp::Add) cpu.a[reg9] += source;
        else if constexpr (Op == AluOp::Sub) cpu.a[reg9] -= source;
        else alu_cmp(cpu, source, cpu.a[reg9]);
    });
}

// ADDX, SUBX with Dy,Dx (Memory false) or -(Ay),-(Ax). A non-zero result
// clears Z, a zero one leaves it.
template <AluOp Op, Size S, bool Memory> void op_alu_extend(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    constexpr int sh = operand_shift<S>;
    const uint32_t x = x_flag(cpu) << sh;
    if constexpr (Memory) {
        const uint32_t source = bus_read_sized<S>(cpu, ea_address<S, 4>(cpu, reg0)) << sh;
        const uint32_t at = ea_address<S, 4>(cpu, reg9);
        const uint32_t destination = bus_read_sized<S>(cpu, at) << sh;
        const uint32_t r =
            Op == AluOp::Add ? alu_addx(cpu, source, destination, x) : alu_subx(cpu, source, destination, x);
        bus_write_sized<S>(cpu, at, r >> sh);
    } else {
        const uint32_t source = cpu.d[reg0] << sh;
        const uint32_t destination = cpu.d[reg9] << sh;
        const uint32_t r =
            Op == AluOp::Add ? alu_addx(cpu, source, destination, x) : alu_subx(cpu, source, destination, x);
        write_dreg<S>(cpu, reg9, r >> sh);
    }
}

// ADDQ, SUBQ: data 1-8 from reg9. On An the whole register changes and no
// flag does.
template <AluOp Op, Size S, int M> void op_alu_quick(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    const uint32_t data = uint32_t(((reg9 - 1) & 7) + 1);
    if constexpr (M == 1) {
        if constexpr (Op == AluOp::Add) cpu.a[reg0] += data;
        else cpu.a[reg0] -= data;
    } else {
        constexpr int sh = operand_shift<S>;
        modify_operand<S, M>(cpu, reg0,
                             [&cpu, data](uint32_t v) { return alu_apply<Op>(cpu, data << sh, v << sh) >> sh; });
    }
}

// CMPM (Ay)+,(Ax)+.
template <Size S> void op_cmpm(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    constexpr int sh = operand_shift<S>;
    const uint32_t source = bus_read_sized<S>(cpu, ea_address<S, 3>(cpu, reg0)) << sh;
    const uint32_t destination = bus_read_sized<S>(cpu, ea_address<S, 3>(cpu, reg9)) << sh;
    alu_cmp(cpu, source, destination);
}

// NEG and NEGX (WithExtend): 0 - operand (- X); NEGX only ever clears Z.
template <Size S, int M, bool WithExtend> void op_neg(CpuRegField, CpuRegField reg0, CpuState& cpu) {
    constexpr int sh = operand_shift<S>;
    modify_operand<S, M>(cpu, reg0, [&cpu](uint32_t v) {
        if constexpr (WithExtend) return alu_subx(cpu, v << sh, 0, x_flag(cpu) << sh) >> sh;
        else return alu_sub(cpu, v << sh, 0, 0) >> sh;
    });
}

template <Size S, int M> void op_tst(CpuRegField, CpuRegField reg0, CpuState& cpu) {
    read_operand_then<S, M>(cpu, reg0, [&cpu](uint32_t value) { set_logic_flags(cpu, value << operand_shift<S>); });
}

template <bool Signed, int M> void op_mul(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    read_operand_then<Size::Word, M>(cpu, reg0, [&cpu, reg9](uint32_t source) {
        cpu.d[reg9] = Signed ? alu_muls(cpu, source, cpu.d[reg9]) : alu_mulu(cpu, source, cpu.d[reg9]);
    });
}

constexpr uint32_t VECTOR_ZERO_DIVIDE = 0x14;
constexpr uint32_t VECTOR_CHK = 0x18;

template <bool Signed, int M> void op_div(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    const uint32_t divisor = read_operand<Size::Word, M>(cpu, reg0);
    if (divisor == 0) {
        raise_exception(cpu, VECTOR_ZERO_DIVIDE);
        return;
    }
    cpu.d[reg9] = Signed ? alu_divs(cpu, divisor, cpu.d[reg9]) : alu_divu(cpu, divisor, cpu.d[reg9]);
}

// CHK <ea>,Dn: traps when D(reg9).W < 0 or > bound (signed). Either way the
// flags are those of the 68000: N and Z from D(reg9).W, V = C = 0, X kept.
template <int M> void op_chk(CpuRegField reg9, CpuRegField reg0, CpuState& cpu) {
    uint32_t bound;
    if constexpr (M == 0) bound = cpu.d[reg0] & 0xFFFF;
    else bound = bus_read_word(cpu, ea_address<Size::Word, M>(cpu, reg0));
    const int32_t value = int16_t(uint16_t(cpu.d[reg9]));
    set_logic_flags(cpu, cpu.d[reg9] << 16);
    if (value < 0 || value > int16_t(uint16_t(bound))) raise_exception(cpu, VECTOR_CHK);
}

// EXT.W and EXT.L, in the mode-0 slots of MOVEM registers to memory.
void op_ext_word(CpuRegField reg9, CpuRegField reg0, CpuState& cpu);
void op_ext_long(CpuRegField reg9, CpuRegField reg0, CpuState& cpu);

constexpr void add_arithmetic_rows(DecodeTables& t) {
    for_each_mode([&](auto m) {
        for_each_index<3>([&](auto sf) {
            constexpr Size s = size_of_field<sf>;
            // Lines D, 9, B: <ea>,Dn for every mode (bytes of An use its low byte).
            t.op[slot(0xD, sf, m)] = &op_alu_ea_dn<AluOp::Add, s, m>;
            t.op[slot(0x9, sf, m)] = &op_alu_ea_dn<AluOp::Sub, s, m>;
            t.op[slot(0xB, sf, m)] = &op_alu_ea_dn<AluOp::Cmp, s, m>;
            if constexpr (m >= 2) {
                t.op[slot(0xD, 4 + sf, m)] = &op_alu_dn_ea<AluOp::Add, s, m>;
                t.op[slot(0x9, 4 + sf, m)] = &op_alu_dn_ea<AluOp::Sub, s, m>;
            }
            if constexpr (m != 1) {
                t.immediate[2][sf][m] = &op_alu_immediate<AluOp::Sub, s, m>;
                t.immediate[3][sf][m] = &op_alu_immediate<AluOp::Add, s, m>;
                t.immediate[6][sf][m] = &op_alu_immediate<AluOp::Cmp, s, m>;
            }
            if constexpr (m != 1 || sf != 0) {
                t.op[slot(0x5, sf, m)] = &op_alu_quick<AluOp::Add, s, m>;
                t.op[slot(0x5, 4 + sf, m)] = &op_alu_quick<AluOp::Sub, s, m>;
            }
            constexpr int dm = register_mode_as_data(m);
            t.line4[m][sf][0] = &op_neg<s, dm, true>;
            t.line4[m][sf][2] = &op_neg<s, dm, false>;
            t.line4[m][sf][5] = &op_tst<s, dm>;
        });
        t.op[slot(0xD, 3, m)] = &op_alu_address<AluOp::Add, Size::Word, m>;
        t.op[slot(0xD, 7, m)] = &op_alu_address<AluOp::Add, Size::Long, m>;
        t.op[slot(0x9, 3, m)] = &op_alu_address<AluOp::Sub, Size::Word, m>;
        t.op[slot(0x9, 7, m)] = &op_alu_address<AluOp::Sub, Size::Long, m>;
        t.op[slot(0xB, 3, m)] = &op_alu_address<AluOp::Cmp, Size::Word, m>;
        t.op[slot(0xB, 7, m)] = &op_alu_address<AluOp::Cmp, Size::Long, m>;
        t.op[slot(0xC, 3, m)] = &op_mul<false, m>;
        t.op[slot(0xC, 7, m)] = &op_mul<true, m>;
        t.op[slot(0x8, 3, m)] = &op_div<false, m>;
        t.op[slot(0x8, 7, m)] = &op_div<true, m>;
        if constexpr (m != 1) t.op[slot(0x4, 6, m)] = &op_chk<m>;
    });
    for_each_index<3>([&](auto sf) {
        constexpr Size s = size_of_field<sf>;
        t.op[slot(0xD, 4 + sf, 0)] = &op_alu_extend<AluOp::Add, s, false>;
        t.op[slot(0xD, 4 + sf, 1)] = &op_alu_extend<AluOp::Add, s, true>;
        t.op[slot(0x9, 4 + sf, 0)] = &op_alu_extend<AluOp::Sub, s, false>;
        t.op[slot(0x9, 4 + sf, 1)] = &op_alu_extend<AluOp::Sub, s, true>;
        t.op[slot(0xB, 4 + sf, 1)] = &op_cmpm<s>;
    });
    t.line4[0][2][4] = &op_ext_word;
    t.line4[0][3][4] = &op_ext_long;
}
