// Big-endian bytes, the order of the 68000's memory and of every music
// format the engine reads: one definition of reading and writing 16- and
// 32-bit values at a byte pointer, for the bus's portable path and the
// loaders alike.
//
// Entry points: be16_read, be32_read, be16_write, be32_write.
#pragma once

#include <cstdint>

constexpr uint32_t be16_read(const uint8_t* p) { return (uint32_t(p[0]) << 8) | p[1]; }
constexpr uint32_t be32_read(const uint8_t* p) { return (be16_read(p) << 16) | be16_read(p + 2); }
constexpr void be16_write(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
constexpr void be32_write(uint8_t* p, uint32_t v) {
    be16_write(p, v >> 16);
    be16_write(p + 2, v);
}
