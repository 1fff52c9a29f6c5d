// jcwrite: builds JamCracker ("BeEp") modules, either from a JcModule record
// filled in code or from a readable text source.
//
// The text source is line oriented; '#' starts a comment; numbers are
// decimal, $hex or 0xhex. Keywords:
//
//   instr N SOUND [loop] [wave] [name TEXT]   instrument N (0-based; every
//          number below the highest must be defined). SOUND is one of
//            SHAPE BYTES [cycle C]   square, saw, triangle, sine, noise or
//                                    silence, one cycle every C bytes
//                                    (default: BYTES)
//            hex B B B ...           literal bytes (signed values allowed)
//            file PATH               raw 8-bit data, PATH relative to the
//                                    source's folder
//          loop: the sample loops; wave: a wave instrument (its voice plays
//          the 64 bytes at 0x80 + 0x40 x voice, so give it 384 bytes or more)
//   pattern N [rows R]     pattern N; its rows follow, one a line:
//     row CELL | CELL | CELL | CELL    voices 0-3; a missing cell is empty
//     rest K                           K empty rows
//          R is the rows word (1-65535, default: the rows given; 256 plays
//          256 rows, its low byte being 0); rows left out are empty.
//   song P P P ...         song positions, pattern numbers; more lines append
//
// A cell is a list of tokens (none, or "---", for an empty cell):
//   NOTE:INSTR   note 1-255 (1-36 play jc_period_table, 1 = period 1019)
//                and instrument; NOTE alone keeps instrument 0
//   speed=S      ticks per row 1-15       glide   portamento to the note
//   abs          vol= is an absolute volume
//   arp=X vib=X phase=X vol=X porta=X     the entry's bytes 3-7 as they are
//   raw=B0B1B2B3B4B5B6B7                  all 8 bytes, 16 hex digits
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

constexpr uint8_t JC_FLAG_LOOP = 0x01;
constexpr uint8_t JC_FLAG_WAVE = 0x02;
constexpr uint8_t JC_SPEED_GLIDE = 0x40;     // byte 2: portamento to the note
constexpr uint8_t JC_SPEED_ABSOLUTE = 0x80;  // byte 2: byte 6 is an absolute volume

// One voice's 8-byte entry of a row.
struct JcEntry {
    uint8_t note = 0, instrument = 0, speed = 0, arpeggio = 0;
    uint8_t vibrato = 0, phase = 0, volume = 0, porta = 0;
};
using JcRow = std::array<JcEntry, 4>;

struct JcInstrument {
    std::string name;  // 31 bytes at most
    uint8_t flags = 0;
    std::vector<uint8_t> sample;
};

struct JcPattern {
    uint16_t rows = 0;          // the rows word: rows x 32 bytes of data
    std::vector<JcRow> data;    // at most rows; the rest are empty
};

struct JcModule {
    std::vector<JcInstrument> instruments;
    std::vector<JcPattern> patterns;
    std::vector<uint16_t> song;  // pattern numbers, not checked
};

// Module bytes of m: header, records, song, pattern data, samples. Pattern
// and instrument numbers are written as given, so hostile modules can be
// built too. Returns 0, or -1 with a message (a count over 65,535, a name
// over 31 bytes, more data rows than the rows word).
int jc_module_bytes(const JcModule& m, std::vector<uint8_t>* out, std::string* error);

// Parses a text source (above); base_dir resolves "file" paths. Checks that
// song positions name defined patterns and rows name defined instruments.
// Returns 0, or -1 with "line N: ..." in *error.
int jc_parse_module(std::string_view source, const std::string& base_dir, JcModule* m,
                    std::string* error);

// jc_parse_module, then jc_module_bytes.
int jc_write_module(std::string_view source, const std::string& base_dir,
                    std::vector<uint8_t>* module, std::string* error);
