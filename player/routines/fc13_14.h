// "fc13_14": the Future Composer 1.3/1.4 replay routine, 68000 code held as
// data (fc13_14.inc, assembled from fc13_14.s). Entries by the routine
// convention: +0 init (A0 = module), +4 exit, +8 play once per tick.
//
// The routine keeps all its state (voice records, sample_table, period_table,
// the built-in waves) inside its own bytes, behind the code, and its code is
// position independent: it needs no RAM beyond its bytes and may be placed at
// any even address. The module follows it in RAM.
#pragma once

#include <cstdint>

constexpr uint32_t FC13_14_ENTRY_INIT = 0;
constexpr uint32_t FC13_14_ENTRY_EXIT = 4;
constexpr uint32_t FC13_14_ENTRY_PLAY = 8;
// Work area the routine needs beyond its own bytes.
constexpr uint32_t FC13_14_EXTRA_RAM_BYTES = 0;
