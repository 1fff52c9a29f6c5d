// The table of built-in 68000 routines. Their bytes are the generated
// includes beside their sources (player/routines/*.inc).
#include "player/routines.h"

#include <cstring>
#include <iterator>

namespace {

const uint8_t xbios_code[] = {
#include "player/routines/xbios.inc"
};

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
