// Header checks of the Amiga modules the built-in replays play: Future
// Composer 1.3 ("SMOD") and 1.4 ("FC14"), and JamCracker ("BeEp"). A replay
// trusts its module's numbers; a module whose header points past the end of
// the file is damaged, and is refused with the reason before it is played.
//
// Only the header is checked: every offset and length it holds, and the
// sample records, against the file. What the replay later reads through
// pattern and sequence numbers is not (some real modules read past their
// tables, and play as they did on the machine).
//
// Entry points: fc_check_module, jc_check_module.
#pragma once

#include <cstdint>

constexpr int MODULE_REASON_BYTES = 160;

// Why a module was refused: one line of text, empty when it passed.
struct ModuleFault {
    char reason[MODULE_REASON_BYTES];
};

// 0 when the Future Composer module in data (size bytes) is whole, else -1
// with the reason in *fault (may be null).
int fc_check_module(const uint8_t* data, int32_t size, ModuleFault* fault);
// The same for a JamCracker module.
int jc_check_module(const uint8_t* data, int32_t size, ModuleFault* fault);
