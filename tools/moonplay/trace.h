// moonplay trace: the chip state each replay tick leaves behind, one line per
// tick, for debugging modules and replays.
//
// Columns: the tick number (1 = the first play call after the track's init),
// then, for the chips the track uses, Paula's four voices (period, volume as
// Paula holds it: the low 7 bits of AUDxVOL, where 65-127 play as 64; DMA
// on/off, block length in words, sample start as a byte offset into the music
// data or -1 when it points elsewhere), the 14 YM-2149 registers, and the STE
// DMA sound control, frame start, frame end and mixer word.
#pragma once

#include <cstdio>
#include <string>

#include "player/player.h"

enum class TraceFormat { text, tsv };

// Plays `ticks` replay ticks of the track the engine has been asked to play and writes one
// line per tick (after a header) to out. False with *error set when the engine fails.
bool trace_write(PlayerEngine* engine, int ticks, TraceFormat format, std::FILE* out,
                 std::string* error);
