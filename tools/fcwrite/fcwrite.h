// fcwrite: builds a Future Composer module from a readable text source.
//
// The source is line oriented; a word starting with '#' starts a comment (a
// '#' inside a word is a sharp: C#3); numbers are decimal, $hex or 0xhex. Keywords:
//
//   layout fc14 | smod                 module layout (default fc14)
//   sample N SHAPE BYTES [loop START BYTES]   sample 0-9; SHAPE is square,
//          saw, triangle, sine, noise or silence (one cycle over BYTES), or
//   sample N hex B B B ... [loop ...]  literal signed bytes, or
//   sample N file PATH [loop ...]      raw signed 8-bit data (relative path
//                                      from the source's folder), or
//   sample N pack                      an "SSMP" sample pack, filled by
//   subsample N SHAPE BYTES [loop ...] (or hex/file) lines, 20 at most
//   wave N SHAPE BYTES | wave N hex ...   waveform 0-79 (fc14 layout)
//   freq N TOKENS...                   frequency sequence N; more lines with
//          the same N append. Tokens: a note name (C-3, F#2: absolute note),
//          +N / N (transpose up), -N (down), sample REC, change REC,
//          pack REC SUB, vibrato SPEED DEPTH, bend SPEED TIME, hold TICKS,
//          goto SEQ, jump LABEL|POS, end, $xx (raw byte), LABEL: (a label).
//          REC is s0-s9 (sample), w0-w79 (waveform), or a record number.
//   instr N speed S freq F [vibrato SPEED DEPTH DELAY]   volume sequence N
//   vol N TOKENS...                    its volume data: volumes 0-64,
//          slide SPEED TIME, hold TICKS, jump LABEL|POS, end, $xx, LABEL:
//   pattern N                          then one row a line, 32 at most:
//          NOTE [INSTR] [porta AMOUNT | portaoff], where NOTE is a note name,
//          --- (no note), reset (pitch reset, no note) or $xx; porta adds
//          the empty row whose info byte carries the amount;
//          rest N (N empty rows); end (end of pattern here)
//   step P0 P1 P2 P3 [speed S]         one sequence step; each Pn may carry
//          /TRANSPOSE/SOUND_TRANSPOSE, as in 4/-12/1
//
// Every pattern a step names, every instrument a played row names (after the
// step's sound transpose) and every frequency sequence an instrument names
// must be defined.
// Notes are numbered 12 x octave + semitone, so C-1 is note 12 (period 856).
// Sequences that do not end in end, jump or goto get an end appended. Pattern
// rows left out after the last one are cut by an end-of-pattern mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Compiles source into module bytes. base_dir resolves "file" paths.
// Returns 0, or -1 with a message "line N: ..." in *error.
int fc_write_module(std::string_view source, const std::string& base_dir,
                    std::vector<uint8_t>* module, std::string* error);
