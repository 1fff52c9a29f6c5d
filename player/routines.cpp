// The table of built-in 68000 routines. Their bytes are the generated
// includes beside their sources (player/routines/*.inc).
#include "player/routines.h"

#include <cstring>
#include <iterator>

namespace {

constexpr uint8_t xbios_code[] = {
#include "player/routines/xbios.inc"
};
// The TRAP #14 handler fills XBIOS_HANDLER_SIZE bytes (".org 308" in
// xbios.s); the GEMDOS heap's two longs follow, then the TRAP #1 handler,
// which opens with CMP.W #$48,6(SP) (0x0C6F 0x0048 0x0006).
constexpr uint32_t XBIOS_GEMDOS_OFFSET = GEMDOS_HANDLER_ADDRESS - XBIOS_ADDRESS;
static_assert(sizeof(xbios_code) > XBIOS_GEMDOS_OFFSET + 6);
static_assert(xbios_code[XBIOS_GEMDOS_OFFSET] == 0x0C && xbios_code[XBIOS_GEMDOS_OFFSET + 1] == 0x6F &&
              xbios_code[XBIOS_GEMDOS_OFFSET + 2] == 0x00 && xbios_code[XBIOS_GEMDOS_OFFSET + 3] == 0x48 &&
              xbios_code[XBIOS_GEMDOS_OFFSET + 4] == 0x00 && xbios_code[XBIOS_GEMDOS_OFFSET + 5] == 0x06);

const uint8_t sndh_ice_code[] = {
#include "player/routines/sndh_ice.inc"
};

const uint8_t fc13_14_code[] = {
#include "player/routines/fc13_14.inc"
};

const uint8_t jamcracker_code[] = {
#include "player/routines/jamcracker.inc"
};

const ReplayRoutine named_routines[] = {
    {"fc13_14", fc13_14_code, sizeof(fc13_14_code)},
    {"JamCrackerPro", jamcracker_code, sizeof(jamcracker_code)},
    {"sndh_ice", sndh_ice_code, sizeof(sndh_ice_code)},
};

}  // namespace

const ReplayRoutine xbios_routine = {"xbios", xbios_code, sizeof(xbios_code)};

const ReplayRoutine* player_find_routine(const char* name) {
    if (!name) return nullptr;
    for (const ReplayRoutine& r : named_routines)
        if (std::strcmp(r.routine_name, name) == 0) return &r;
    return nullptr;
}

int player_routine_count() { return int(std::size(named_routines)); }

const ReplayRoutine* player_routine_at(int index) {
    if (index < 0 || index >= player_routine_count()) return nullptr;
    return &named_routines[index];
}
