// ICE packer: writes files that the engine's ICE depacker (and the 68000
// depacker of the SNDH wrapper) unpack. It exists so that the depackers can be
// checked on round trips of any data we like.
//
// The packed stream is produced in the order the depacker consumes it: the
// data is parsed from its end towards its start into literal runs and
// strings, and bit-buffer bytes and literal bytes are interleaved exactly as
// the depacker fetches them. The optional picture step stores the tail of the
// data in the interleaved-word form that the depacker turns into bit planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int ICEPACK_OK = 0;
constexpr int ICEPACK_TOO_LARGE = -1;     // unpacked length beyond 32 bits
constexpr int ICEPACK_UNPACKABLE = -2;    // a literal run too long to split
constexpr int ICEPACK_BAD_PICTURE = -3;   // picture groups outside what the format can say

// Groups the picture step can be told to process (8 bytes each).
constexpr uint32_t ICEPACK_PICTURE_MIN_GROUPS = 0x3C01;
constexpr uint32_t ICEPACK_PICTURE_MAX_GROUPS = 0x4000;

struct IcePackOptions {
    // Strings are searched among this many earlier places per position; 0
    // packs literals only (and still has to find a string every 33,037 bytes).
    int search_depth = 128;
    // Number of 8-byte picture groups at the end of the data, 0 for none.
    uint32_t picture_groups = 0;
};

// Packs size bytes at data into out (header included): ICEPACK_OK or a
// negative ICEPACK_ code, with out emptied on failure.
int icepack_pack(const uint8_t* data, size_t size, const IcePackOptions& options,
                 std::vector<uint8_t>* out);

// The picture groups to use for size bytes: the most that fit, or 0 when
// the data is too short for the picture step.
uint32_t icepack_picture_groups_for(size_t size);
