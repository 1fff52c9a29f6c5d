// Atari ST shifter: the sync-mode and shift-mode bytes.
#include "chips/shifter.h"

namespace {

// The sync mode reads 50 Hz before the first reset too.

}  // namespace

IoPlugin shifter_io_plugin(ShifterState& shifter) {
    return {
        .next = nullptr,
        .chip = &shifter,
        .name = "Shifter",
        .addr_lo = 0xFFFF8200,
        .addr_hi = 0xFFFF82FF,
        .read_byte = io_read_on<ShifterState, shifter_read_byte>,
        .read_word = io_read_on<ShifterState, shifter_read_word>,
        .read_long = io_read_on<ShifterState, shifter_read_long>,
        .write_byte = io_write_on<ShifterState, shifter_write_byte>,
        .write_word = io_write_on<ShifterState, shifter_write_word>,
        .write_long = io_write_on<ShifterState, shifter_write_long>,
        .interrupt = io_interrupt_none,
        .next_interrupt = io_next_interrupt_none,
        .adjust_cycle = io_adjust_none,
        .reset = io_reset_on<ShifterState, shifter_reset>,
    };
}

uint32_t shifter_read_byte(ShifterState& shifter, uint32_t address, uint32_t) {
    switch (address & 0xFF) {
    case SHIFTER_SYNC_MODE: return shifter.sync_mode;
    case SHIFTER_SHIFT_MODE: return shifter.shift_mode;
    default: return 0;
    }
}

uint32_t shifter_read_word(ShifterState& shifter, uint32_t address, uint32_t cycle) {
    return shifter_read_byte(shifter, address, cycle) << 8 | shifter_read_byte(shifter, address + 1, cycle);
}

uint32_t shifter_read_long(ShifterState& shifter, uint32_t address, uint32_t cycle) {
    const auto read_word = [&shifter](uint32_t a, uint32_t c) { return shifter_read_word(shifter, a, c); };
    return io_read_long_as_words(read_word, address, cycle);
}

void shifter_write_byte(ShifterState& shifter, uint32_t address, uint32_t value, uint32_t) {
    switch (address & 0xFF) {
    case SHIFTER_SYNC_MODE: shifter.sync_mode = uint8_t(value); break;
    case SHIFTER_SHIFT_MODE: shifter.shift_mode = uint8_t(value); break;
    default: break;
    }
}

void shifter_write_word(ShifterState& shifter, uint32_t address, uint32_t value, uint32_t cycle) {
    shifter_write_byte(shifter, address, (value >> 8) & 0xFF, cycle);
    shifter_write_byte(shifter, address + 1, value & 0xFF, cycle);
}

void shifter_write_long(ShifterState& shifter, uint32_t address, uint32_t value, uint32_t cycle) {
    const auto write_word = [&shifter](uint32_t a, uint32_t v, uint32_t c) { shifter_write_word(shifter, a, v, c); };
    io_write_long_as_words(write_word, address, value, cycle);
}

int shifter_reset(ShifterState& shifter) {
    shifter = ShifterState{SHIFTER_SYNC_RESET, 0};
    return 0;
}
