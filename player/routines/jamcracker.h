// "JamCrackerPro": the JamCracker ("BeEp") replay routine, 68000 code held as
// data (jamcracker.inc, assembled from jamcracker.s). Entries by the routine
// convention: +0 init (A0 = module), +4 exit, +8 play once per tick.
//
// The routine keeps its state at fixed offsets inside its own 1,782 bytes,
// behind the code; it reaches them through a PC-relative base, so the engine's
// placement at 0x8000 is the usual one but not a requirement. jc_init writes
// the pattern and sample addresses into the module's records in RAM.
#pragma once

#include <cstdint>

constexpr uint32_t JAMCRACKER_ENTRY_INIT = 0;
constexpr uint32_t JAMCRACKER_ENTRY_EXIT = 4;
constexpr uint32_t JAMCRACKER_ENTRY_PLAY = 8;
// Work area the routine needs beyond its own bytes.
constexpr uint32_t JAMCRACKER_EXTRA_RAM_BYTES = 0;
