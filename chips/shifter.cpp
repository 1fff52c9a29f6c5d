// Atari ST shifter: the sync-mode and shift-mode bytes.
#include "chips/shifter.h"

namespace {

struct ShifterState {
    uint8_t sync_mode;   // 0xFF820A, bit 1 set = 50 Hz
    uint8_t shift_mode;  // 0xFF8260, screen resolution
};

// The sync mode reads 50 Hz before the first reset too.
ShifterState shifter = {SHIFTER_SYNC_RESET, 0};

}  // namespace

IoPlugin shifter_plugin = {
    .next = nullptr,
    .chip = nullptr,
    .name = "Shifter",
    .addr_lo = 0xFFFF8200,
    .addr_hi = 0xFFFF82FF,
    .read_byte = io_read_of<shifter_read_byte>,
    .read_word = io_read_of<shifter_read_word>,
    .read_long = io_read_of<shifter_read_long>,
    .write_byte = io_write_of<shifter_write_byte>,
    .write_word = io_write_of<shifter_write_word>,
    .write_long = io_write_of<shifter_write_long>,
    .interrupt = io_interrupt_none,
    .next_interrupt = io_next_interrupt_none,
    .adjust_cycle = io_adjust_none,
    .reset = io_reset_of<shifter_reset>,
};

uint32_t shifter_read_byte(uint32_t address, uint32_t) {
    switch (address & 0xFF) {
    case SHIFTER_SYNC_MODE: return shifter.sync_mode;
    case SHIFTER_SHIFT_MODE: return shifter.shift_mode;
    default: return 0;
    }
}

uint32_t shifter_read_word(uint32_t address, uint32_t cycle) {
    return shifter_read_byte(address, cycle) << 8 | shifter_read_byte(address + 1, cycle);
}

uint32_t shifter_read_long(uint32_t address, uint32_t cycle) {
    return io_read_long_as_words(shifter_read_word, address, cycle);
}

void shifter_write_byte(uint32_t address, uint32_t value, uint32_t) {
    switch (address & 0xFF) {
    case SHIFTER_SYNC_MODE: shifter.sync_mode = uint8_t(value); break;
    case SHIFTER_SHIFT_MODE: shifter.shift_mode = uint8_t(value); break;
    default: break;
    }
}

void shifter_write_word(uint32_t address, uint32_t value, uint32_t cycle) {
    shifter_write_byte(address, (value >> 8) & 0xFF, cycle);
    shifter_write_byte(address + 1, value & 0xFF, cycle);
}

void shifter_write_long(uint32_t address, uint32_t value, uint32_t cycle) {
    io_write_long_as_words(shifter_write_word, address, value, cycle);
}

int shifter_reset() {
    shifter = ShifterState{SHIFTER_SYNC_RESET, 0};
    return 0;
}
