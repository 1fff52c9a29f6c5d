// Reader for the single-instruction 68000 test vectors: binary files of
// cases, each one instruction executed from a random machine state, with the
// state before and after it and the bus cycles the real chip made.
//
// Entry points: vector_file_parse, vector_file_read.
//
// Everything in the file is little-endian. The reader checks every length
// against the block that holds it, so a truncated or corrupt file yields an
// error message, never a read past the buffer or an allocation the file's
// own sizes do not justify.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One machine state as the file records it: the real chip's registers (two
// stack pointers, PC = address of the next prefetch) and the listed memory.
struct VectorState {
    uint32_t d[8];
    uint32_t a[7];  // A0-A6; A7 is usp or ssp, chosen by SR bit 13
    uint32_t usp;
    uint32_t ssp;
    uint32_t sr;
    uint32_t pc;
    uint32_t prefetch[2];  // words at pc - 4 (the opcode) and pc - 2
    struct Word {
        uint32_t address;  // even, 24-bit
        uint16_t value;    // high byte at address, low byte at address + 1
    };
    std::vector<Word> ram;
};

// Kinds of bus cycle recorded for a case.
enum BusKind : uint8_t {
    BUS_IDLE = 0,
    BUS_WRITE = 1,
    BUS_READ = 2,
    BUS_READ_MODIFY_WRITE = 3,
    BUS_READ_ADDRESS_ERROR = 4,
    BUS_WRITE_ADDRESS_ERROR = 5,
};

struct BusCycle {
    uint8_t kind;
    uint32_t cycles;
    uint32_t function_code;  // the remaining fields are 0 for idle cycles
    uint32_t address;
    uint32_t data;
    uint32_t uds;
    uint32_t lds;
};

struct VectorCase {
    std::string name;  // "000 ADD.w 1, D4 5244": index, mnemonic, operands, opcode
    VectorState initial;
    VectorState final;
    uint32_t cycles;
    std::vector<BusCycle> bus;
};

// Parses a whole file image. Returns 0 and fills cases, or -1 with a message
// in error (cases then holds the cases read before the fault).
int vector_file_parse(const uint8_t* data, size_t size, std::vector<VectorCase>& cases,
                      std::string& error);

// Reads and parses a file; -1 with a message when it cannot be read or parsed.
int vector_file_read(const std::string& path, std::vector<VectorCase>& cases, std::string& error);
