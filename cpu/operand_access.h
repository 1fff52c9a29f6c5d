// Operand access shared by every instruction handler: operand sizes and their
// alignment to bit 31, the register file as one array of sixteen, the
// effective-address calculators of the eight addressing modes, and sized bus
// access. Handlers are templates on size and mode, so each one reaches its
// calculator through `if constexpr` and never looks at the mode bits.
//
// Entry points: cpu_reg, ea_address, read_operand, write_dreg, bus_read_sized,
// bus_write_sized, the ea_*_table and ea_*_mode7_table calculator tables.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "cpu/cpu.h"

enum class Size : int { Byte = 1, Word = 2, Long = 4 };

// Byte and word operands are shifted up so that their sign is bit 31.
template <Size S> constexpr int operand_shift = 32 - 8 * int(S);  // 24, 16, 0
template <Size S> constexpr uint32_t operand_mask = 0xFFFFFFFFu >> operand_shift<S>;
template <Size S> constexpr int operand_bits = 8 * int(S);

// Handlers receive bits 11-9 and bits 2-0 of the opcode word.
using Handler = CpuHandler;
using EaFn = uint32_t (*)(CpuState& cpu, CpuRegField reg);
using EaMode7Fn = uint32_t (*)(CpuState& cpu);

// D0-D7 then A0-A7, as the index field of an extension word numbers them.
static_assert(offsetof(CpuState, a) == offsetof(CpuState, d) + 8 * sizeof(uint32_t));
CPU_INLINE uint32_t& cpu_reg(CpuState& cpu, CpuRegField n) {
    auto* base = reinterpret_cast<unsigned char*>(&cpu) + offsetof(CpuState, d);
    return reinterpret_cast<uint32_t*>(base)[n];
}

constexpr uint32_t sign_extend_byte(uint32_t v) { return uint32_t(int32_t(int8_t(uint8_t(v)))); }
constexpr uint32_t sign_extend_word(uint32_t v) { return uint32_t(int32_t(int16_t(uint16_t(v)))); }
template <Size S> constexpr uint32_t sign_extend(uint32_t v) {
    if constexpr (S == Size::Byte) return sign_extend_byte(v);
    else if constexpr (S == Size::Word) return sign_extend_word(v);
    else return v;
}

template <Size S> CPU_INLINE uint32_t bus_read_sized(CpuState& cpu, uint32_t address) {
    if constexpr (S == Size::Byte) return bus_read_byte(cpu, address);
    else if constexpr (S == Size::Word) return bus_read_word(cpu, address);
    else return bus_read_long(cpu, address);
}

template <Size S> CPU_INLINE void bus_write_sized(CpuState& cpu, uint32_t address, uint32_t value) {
    if constexpr (S == Size::Byte) bus_write_byte(cpu, address, value);
    else if constexpr (S == Size::Word) bus_write_word(cpu, address, value);
    else bus_write_long(cpu, address, value);
}

template <Size S> CPU_INLINE uint32_t ram_read_sized(CpuState& cpu, uint32_t address) {
    if constexpr (S == Size::Byte) return *ram_at(cpu, address);
    else if constexpr (S == Size::Word) return ram_read_be16(cpu, address);
    else return ram_read_be32(cpu, address);
}

template <Size S> CPU_INLINE void ram_write_sized(CpuState& cpu, uint32_t address, uint32_t value) {
    if constexpr (S == Size::Byte) *ram_at(cpu, address) = uint8_t(value);
    else if constexpr (S == Size::Word) ram_write_be16(cpu, address, value);
    else ram_write_be32(cpu, address, value);
}

// A byte or word result replaces only the low 8 or 16 bits of Dn: on a
// little-endian host it is stored over them in place, so the register is
// neither loaded nor merged.
template <Size S> CPU_INLINE void write_dreg(CpuState& cpu, CpuRegField reg, uint32_t value) {
    if constexpr (S != Size::Long && std::endian::native == std::endian::little) {
        using Part = std::conditional_t<S == Size::Byte, uint8_t, uint16_t>;
        const Part part = Part(value);
        std::memcpy(&cpu.d[reg], &part, sizeof part);
    } else {
        constexpr uint32_t m = operand_mask<S>;
        cpu.d[reg] = (cpu.d[reg] & ~m) | (value & m);
    }
}

// The immediate operand of an instruction (not an addressing mode): one
// extension word for byte and word (a byte uses its low byte), two for long.
template <Size S> CPU_INLINE uint32_t fetch_immediate(CpuState& cpu) {
    if constexpr (S == Size::Long) return fetch_long(cpu);
    else return fetch_word(cpu) & operand_mask<S>;
}

// Brief extension word: bits 15-12 index register (D0-D7, A0-A7), bit 11 long
// index, bits 7-0 signed displacement. Scale bits and bit 8 are ignored.
CPU_INLINE uint32_t ea_indexed(CpuState& cpu, uint32_t base) {
    const uint32_t ext = fetch_word(cpu);
    uint32_t index = cpu_reg(cpu, (ext >> 12) & 15);
    if (!(ext & 0x800)) index = sign_extend_word(index);
    return base + sign_extend_byte(ext) + index;
}

// (An)+ and -(An) step by the operand size; A7 stays even for bytes.
template <Size S> CPU_INLINE uint32_t address_step(CpuRegField reg) {
    if constexpr (S == Size::Byte) return reg == 7 ? 2 : 1;
    else return uint32_t(S);
}

// Mode 7, selected by the register field.
CPU_INLINE uint32_t ea7_absolute_word(CpuState& cpu) { return fetch_word(cpu); }
CPU_INLINE uint32_t ea7_absolute_long(CpuState& cpu) { return fetch_long(cpu); }
CPU_INLINE uint32_t ea7_pc_displacement(CpuState& cpu) {
    const uint32_t base = cpu.pc;  // address of the extension word
    return base + fetch_word(cpu);
}
CPU_INLINE uint32_t ea7_pc_indexed(CpuState& cpu) { return ea_indexed(cpu, cpu.pc); }
// The immediate is addressed in place: byte at PC + 1, word and long at PC.
template <Size S> CPU_INLINE uint32_t ea7_immediate(CpuState& cpu) {
    const uint32_t at = cpu.pc;
    if constexpr (S == Size::Long) {
        cpu.pc += 4;
        return at;
    } else {
        cpu.pc += 2;
        return S == Size::Byte ? at + 1 : at;
    }
}
// Modes without an address (registers, mode 7 registers 5-7) use address 1.
CPU_INLINE uint32_t ea_no_address(CpuState&) { return 1; }

template <Size S>
inline constexpr EaMode7Fn ea_mode7_table[8] = {
    ea7_absolute_word, ea7_absolute_long, ea7_pc_displacement, ea7_pc_indexed,
    ea7_immediate<S>,  ea_no_address,     ea_no_address,       ea_no_address,
};
inline constexpr const EaMode7Fn* ea_byte_mode7_table = ea_mode7_table<Size::Byte>;
inline constexpr const EaMode7Fn* ea_word_mode7_table = ea_mode7_table<Size::Word>;
inline constexpr const EaMode7Fn* ea_long_mode7_table = ea_mode7_table<Size::Long>;

// Address of the operand of mode M with register reg, side effects included.
template <Size S, int M> CPU_INLINE uint32_t ea_address(CpuState& cpu, CpuRegField reg) {
    static_assert(M >= 0 && M < 8);
    if constexpr (M == 0 || M == 1) {
        return ea_no_address(cpu);
    } else if constexpr (M == 2) {
        return cpu.a[reg];
    } else if constexpr (M == 3) {
        const uint32_t at = cpu.a[reg];
        cpu.a[reg] = at + address_step<S>(reg);
        return at;
    } else if constexpr (M == 4) {
        cpu.a[reg] -= address_step<S>(reg);
        return cpu.a[reg];
    } else if constexpr (M == 5) {
        return cpu.a[reg] + fetch_word(cpu);
    } else if constexpr (M == 6) {
        return ea_indexed(cpu, cpu.a[reg]);
    } else {
        return ea_mode7_table<S>[reg](cpu);
    }
}

template <Size S>
inline constexpr EaFn ea_table[8] = {
    ea_address<S, 0>, ea_address<S, 1>, ea_address<S, 2>, ea_address<S, 3>,
    ea_address<S, 4>, ea_address<S, 5>, ea_address<S, 6>, ea_address<S, 7>,
};
inline constexpr const EaFn* ea_byte_table = ea_table<Size::Byte>;
inline constexpr const EaFn* ea_word_table = ea_table<Size::Word>;
inline constexpr const EaFn* ea_long_table = ea_table<Size::Long>;

// Source operand: Dn, An (its low byte or word for smaller sizes), or memory.
template <Size S, int M> CPU_INLINE uint32_t read_operand(CpuState& cpu, CpuRegField reg) {
    if constexpr (M == 0) return cpu.d[reg] & operand_mask<S>;
    else if constexpr (M == 1) return cpu.a[reg] & operand_mask<S>;
    else return bus_read_sized<S>(cpu, ea_address<S, M>(cpu, reg));
}

// The source operand handed to `then`, the rest of the handler. A memory
// operand on the I/O side is read out of line and `then` runs there, as the
// handler's last call, so the RAM side saves no registers around the read.
template <Size S, class Then> [[gnu::noinline]] void read_io_then(CpuState& cpu, uint32_t at, Then then) {
    then(bus_read_sized<S>(cpu, at));
}

template <Size S, int M, class Then> CPU_INLINE void read_operand_then(CpuState& cpu, CpuRegField reg, Then then) {
    if constexpr (M == 0 || M == 1) {
        then(read_operand<S, M>(cpu, reg));
    } else {
        const uint32_t at = ea_address<S, M>(cpu, reg);
        if (at & BUS_IO_BIT) [[unlikely]] return read_io_then<S>(cpu, at, then);
        then(ram_read_sized<S>(cpu, at));
    }
}

// Read-modify-write of a data register (mode 0) or of memory (modes 2-7, and
// modes without an address, which reach address 1). `op` gets the operand
// value at its size and returns the new one.
// The I/O side of a memory read-modify-write stays out of line and is the
// handler's last call, so the RAM side keeps its values in scratch registers
// and saves none.
template <Size S, class Op> [[gnu::noinline]] void modify_io(CpuState& cpu, uint32_t at, Op op) {
    bus_write_sized<S>(cpu, at, op(bus_read_sized<S>(cpu, at)) & operand_mask<S>);
}

template <Size S, int M, class Op> CPU_INLINE void modify_operand(CpuState& cpu, CpuRegField reg, Op op) {
    if constexpr (M == 0) {
        write_dreg<S>(cpu, reg, op(cpu.d[reg] & operand_mask<S>));
    } else {
        const uint32_t at = ea_address<S, M>(cpu, reg);
        if (at & BUS_IO_BIT) [[unlikely]] return modify_io<S>(cpu, at, op);
        ram_write_sized<S>(cpu, at, op(ram_read_sized<S>(cpu, at)) & operand_mask<S>);
    }
}

// Store to a data register (mode 0) or memory, without reading first.
template <Size S, int M> CPU_INLINE void write_operand(CpuState& cpu, CpuRegField reg, uint32_t value) {
    if constexpr (M == 0) write_dreg<S>(cpu, reg, value);
    else bus_write_sized<S>(cpu, ea_address<S, M>(cpu, reg), value & operand_mask<S>);
}
