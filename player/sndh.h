// SNDH header parsing: an SNDH file is one 68000 program whose first 12 bytes
// are three branches (init, exit, play), followed by the letters "SNDH" and a
// header of tags. sndh_parse reads the tags into a disk that has just been
// loaded with the file; the texts stay in place inside the disk's file_data.
#pragma once

#include <cstdint>

struct MusicDisk;

constexpr uint32_t SNDH_MAGIC = 0x534E4448;  // "SNDH"

// Offset of "SNDH" within the first n bytes, 0 when it is not there.
int32_t sndh_find_magic(const uint8_t* bytes, int32_t n);

// Decimal digits from position up to end; the value goes through out (when
// not null). Returns the position after the digits.
int32_t parse_decimal(int32_t position, int32_t* out, const uint8_t* bytes, int32_t end);

// Reads the header of the size-byte file in disk->file_data: 0, or -1 when
// there is no "SNDH".
int sndh_parse(MusicDisk* disk, int32_t size);
