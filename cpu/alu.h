// The arithmetic and logic unit shared by all instruction families, and the
// condition tests. Byte and word operands arrive aligned to bit 31 (shifted
// left by 24 or 16, low bits zero), so one function serves all three sizes;
// carries and signs are always taken at bit 31. Every function writes its
// condition codes straight into cpu.sr and leaves the system byte alone.
//
// Entry points: alu_add, alu_sub, alu_and, alu_or, alu_eor, alu_not,
// alu_mulu, alu_muls, alu_divu, alu_divs, set_logic_flags, condition_table,
// condition_true.
#pragma once

#include <cstdint>

#include "cpu/cpu.h"

constexpr uint32_t SR_CCR_MASK = 0x1F;

CPU_INLINE void set_ccr(uint32_t ccr) { cpu.sr = (cpu.sr & 0xFF00) | ccr; }
CPU_INLINE uint32_t x_flag() { return (cpu.sr >> 4) & 1; }

// N and Z of an aligned value; V and C clear, X kept.
CPU_INLINE void set_logic_flags(uint32_t aligned) {
    uint32_t ccr = (aligned >> 28) & SR_N;
    if (aligned == 0) ccr |= SR_Z;
    cpu.sr = (cpu.sr & 0xFF10) | ccr;
}

// destination + source + extend; the whole CCR is replaced, X = C.
CPU_INLINE uint32_t alu_add(uint32_t source, uint32_t destination, uint32_t extend) {
    const uint64_t wide = uint64_t(destination) + source + extend;
    const uint32_t r = uint32_t(wide);
    uint32_t ccr = (r >> 28) & SR_N;
    if (r == 0) ccr |= SR_Z;
    ccr |= (((source ^ r) & (destination ^ r)) >> 30) & SR_V;
    if (wide >> 32) ccr |= SR_C | SR_X;
    set_ccr(ccr);
    return r;
}

// destination - source - extend; the whole CCR is replaced, X = C (borrow).
CPU_INLINE uint32_t alu_sub(uint32_t source, uint32_t destination, uint32_t extend) {
    const uint32_t r = destination - source - extend;
    uint32_t ccr = (r >> 28) & SR_N;
    if (r == 0) ccr |= SR_Z;
    ccr |= (((source ^ destination) & (r ^ destination)) >> 30) & SR_V;
    if (uint64_t(source) + extend > destination) ccr |= SR_C | SR_X;
    set_ccr(ccr);
    return r;
}

CPU_INLINE uint32_t alu_and(uint32_t a, uint32_t b) {
    const uint32_t r = a & b;
    set_logic_flags(r);
    return r;
}
CPU_INLINE uint32_t alu_or(uint32_t a, uint32_t b) {
    const uint32_t r = a | b;
    set_logic_flags(r);
    return r;
}
CPU_INLINE uint32_t alu_eor(uint32_t a, uint32_t b) {
    const uint32_t r = a ^ b;
    set_logic_flags(r);
    return r;
}
// NOT of an operand aligned from size S: only its S bits are inverted.
template <int Bits> CPU_INLINE uint32_t alu_not(uint32_t a) {
    const uint32_t r = ~a & (0xFFFFFFFFu << (32 - Bits));
    set_logic_flags(r);
    return r;
}

// 16 x 16 -> 32 bit products; N and Z from the product, V = C = 0, X kept.
CPU_INLINE uint32_t alu_mulu(uint32_t source, uint32_t destination) {
    const uint32_t r = (source & 0xFFFF) * (destination & 0xFFFF);
    set_logic_flags(r);
    return r;
}
CPU_INLINE uint32_t alu_muls(uint32_t source, uint32_t destination) {
    const int32_t product = int32_t(int16_t(source)) * int32_t(int16_t(destination));
    const uint32_t r = uint32_t(product);
    set_logic_flags(r);
    return r;
}

// Division of a 32-bit dividend by a non-zero 16-bit divisor. Returns the new
// register value: remainder in the upper word, quotient in the lower. On
// overflow the dividend comes back unchanged with V set.
CPU_INLINE uint32_t alu_divu(uint32_t divisor, uint32_t dividend) {
    divisor &= 0xFFFF;
    const uint32_t quotient = dividend / divisor;
    const uint32_t remainder = dividend % divisor;
    if (quotient > 0xFFFF) {
        set_ccr((cpu.sr & SR_X) | ((quotient >> 28) & SR_N) | SR_V);
        return dividend;
    }
    uint32_t ccr = (cpu.sr & SR_X) | ((quotient >> 12) & SR_N);
    if (quotient == 0) ccr |= SR_Z;
    set_ccr(ccr);
    return (remainder << 16) | quotient;
}

CPU_INLINE uint32_t alu_divs(uint32_t divisor, uint32_t dividend) {
    // 64-bit host arithmetic: -2^31 / -1 must not trap.
    const int64_t n = int32_t(dividend);
    const int64_t v = int16_t(uint16_t(divisor));
    const int64_t quotient = n / v;    // truncated toward zero
    const int64_t remainder = n % v;   // sign of the dividend
    if (quotient < -32768 || quotient > 32767) {
        set_ccr((cpu.sr & SR_X) | ((uint32_t(quotient) >> 28) & SR_N) | SR_Z | SR_V);
        return dividend;
    }
    const uint32_t q = uint32_t(quotient) & 0xFFFF;
    uint32_t ccr = (cpu.sr & SR_X) | ((q >> 12) & SR_N);
    if (q == 0) ccr |= SR_Z;
    set_ccr(ccr);
    return ((uint32_t(remainder) & 0xFFFF) << 16) | q;
}

// Condition tests indexed by condition bits 11-9. An even condition number
// (bit 8 clear) holds when its test gives 0, an odd one when it gives 1.
using ConditionFn = int (*)(uint32_t sr);
namespace condition {
constexpr int c(uint32_t sr) { return int(sr & SR_C) != 0; }
constexpr int v(uint32_t sr) { return int(sr & SR_V) != 0; }
constexpr int z(uint32_t sr) { return int(sr & SR_Z) != 0; }
constexpr int n(uint32_t sr) { return int(sr & SR_N) != 0; }
constexpr int never(uint32_t) { return 0; }                            // T / F
constexpr int c_or_z(uint32_t sr) { return c(sr) | z(sr); }            // HI / LS
constexpr int n_xor_v(uint32_t sr) { return n(sr) ^ v(sr); }           // GE / LT
constexpr int n_xor_v_or_z(uint32_t sr) { return n_xor_v(sr) | z(sr); } // GT / LE
}  // namespace condition

inline constexpr ConditionFn condition_table[8] = {
    condition::never, condition::c_or_z, condition::c,       condition::z,
    condition::v,     condition::n,      condition::n_xor_v, condition::n_xor_v_or_z,
};

// The tests folded into one bit per NZVC combination, so that a branch costs
// a shift instead of a call.
constexpr uint16_t make_condition_bits(ConditionFn test) {
    uint16_t bits = 0;
    for (uint32_t ccr = 0; ccr < 16; ++ccr)
        if (test(ccr)) bits = uint16_t(bits | (1u << ccr));
    return bits;
}
inline constexpr uint16_t condition_bits[8] = {
    make_condition_bits(condition_table[0]), make_condition_bits(condition_table[1]),
    make_condition_bits(condition_table[2]), make_condition_bits(condition_table[3]),
    make_condition_bits(condition_table[4]), make_condition_bits(condition_table[5]),
    make_condition_bits(condition_table[6]), make_condition_bits(condition_table[7]),
};

// Whether the condition numbered (reg9 << 1) | Odd holds now.
template <int Odd> CPU_INLINE bool condition_true(int reg9) {
    const int test = (condition_bits[reg9] >> (cpu.sr & 15)) & 1;
    return test == Odd;
}

// The two-operand operations that share handler shapes across families.
enum class AluOp { Add, Sub, Cmp, And, Or, Eor };

template <AluOp Op> CPU_INLINE uint32_t alu_apply(uint32_t source, uint32_t destination) {
    if constexpr (Op == AluOp::Add) return alu_add(source, destination, 0);
    else if constexpr (Op == AluOp::Sub || Op == AluOp::Cmp) return alu_sub(source, destination, 0);
    else if constexpr (Op == AluOp::And) return alu_and(source, destination);
    else if constexpr (Op == AluOp::Or) return alu_or(source, destination);
    else return alu_eor(source, destination);
}
