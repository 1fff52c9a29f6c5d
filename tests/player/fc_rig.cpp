// Recorder rig for the fc13_14 routine (see fc_rig.h).
#include "tests/player/fc_rig.h"

#include <algorithm>

#include "tests/player/fc_model.h"

namespace {

const uint8_t routine_code[] = {
#include "player/routines/fc13_14.inc"
};

}  // namespace

std::vector<uint8_t> fc_rig_routine() {
    return {routine_code, routine_code + sizeof routine_code};
}

FcRig::FcRig() : RoutineRig(routine_code, sizeof routine_code, FC_RIG_ROUTINE_ADDRESS) {}

uint32_t FcRig::waves_address() const {
    const std::vector<uint8_t> waves = fc_model_builtin_waves();
    const auto* begin = routine_code;
    const auto* end = routine_code + sizeof routine_code;
    const auto* at = std::search(begin, end, waves.begin(), waves.end());
    return at == end ? 0 : FC_RIG_ROUTINE_ADDRESS + uint32_t(at - begin);
}
