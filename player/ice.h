// ICE depacker. An ICE-packed file is a 12-byte header ("ICE!", packed length
// including the header, unpacked length; big-endian) and a bit stream that is
// decoded backwards: read from the end of the packed file towards its start,
// written from the end of the output towards its start. An optional final
// picture step converts 8-byte groups at the end of the output from four
// interleaved words into four bit planes.
//
// Entry points: ice_check_header, ice_depack_stream, ice_depack and the bit
// readers. No byte is read outside the packed file and none is written
// outside the output; every violation fails the depack.
#pragma once

#include <cstdint>

struct ByteStream;

constexpr int ICE_HEADER_SIZE = 12;

// Largest unpacked length the loader accepts: the 1 MiB of emulated RAM,
// which everything it unpacks has to fit into. Packed files inside packed
// files each hold a block this large while the next level unpacks, so the
// limit also bounds what a small file nested a few levels deep can claim.
constexpr uint32_t ICE_MAX_UNPACKED = 1u << 20;
// Largest packed length: packing can grow incompressible data a little.
constexpr uint32_t ICE_MAX_PACKED = ICE_MAX_UNPACKED + (ICE_MAX_UNPACKED >> 3);

// Error flags of one run.
constexpr uint32_t ICE_ERR_OUTPUT = 1;    // an output position left the output
constexpr uint32_t ICE_ERR_INPUT = 2;     // a read position left the packed file
constexpr uint32_t ICE_ERR_BITCOUNT = 4;  // more than 16 bits asked for at once

struct IceState {
    const uint8_t* packed;   // packed file, header included
    int64_t packed_size;     // packed end = packed + packed_size
    uint8_t* output;
    int64_t output_size;     // output end = output + output_size
    int64_t r;               // read position, moves down from packed_size
    int64_t w;               // write position, moves down from output_size
    uint32_t b;              // bit buffer; its lowest set bit is the marker
    uint32_t errors;         // ICE_ERR_ flags
};

// Unpacked length from a 12-byte header; -1 when it is not an ICE header (or
// *known is non-zero and below 12), -2 when the packed length is below 12.
// When known is not null, packed length - 12 is stored through it; if *known
// was non-zero and differs, the unpacked length comes back inverted.
int32_t ice_check_header(int32_t* known, const uint8_t* header);

// Reads and unpacks the whole packed file from stream. Returns the unpacked
// block (from engine_alloc) and stores its length through size_out, or
// returns null and stores 0.
uint8_t* ice_depack_stream(ByteStream* stream, int32_t* size_out);

// Unpacks packed (the whole file, as long as its header says) into output
// (room for the unpacked length): 0, or -1 on any error.
int ice_depack(const uint8_t* packed, uint8_t* output);

int ice_read_bit(IceState* state);
// n + 1 bits, most significant first; n above 15 sets ICE_ERR_BITCOUNT.
uint32_t ice_read_bits(IceState* state, int n);
