// MC6850 ACIAs of the ST with nothing connected: status and data reads,
// writes dropped. The ACIAs sit on the upper half of the data bus, so only
// even addresses answer; odd ones and the rest of the page read 0xFF.
#include "chips/acia6850.h"

namespace {

uint32_t acia_read_byte(uint32_t address, uint32_t) {
    switch (address & 0xFF) {
    case ACIA_KEYBOARD_CONTROL:
    case ACIA_MIDI_CONTROL: return ACIA_STATUS_IDLE;
    case ACIA_KEYBOARD_DATA:
    case ACIA_MIDI_DATA: return 0;
    default: return 0xFF;
    }
}

uint32_t acia_read_word(uint32_t address, uint32_t cycle) {
    return acia_read_byte(address, cycle) << 8 | acia_read_byte(address + 1, cycle);
}

uint32_t acia_read_long(uint32_t address, uint32_t cycle) {
    return acia_read_word(address, cycle) << 16 | acia_read_word(address + 2, cycle + 4);
}

void acia_write_byte(uint32_t, uint32_t, uint32_t) {}
void acia_write_word(uint32_t, uint32_t, uint32_t) {}
void acia_write_long(uint32_t, uint32_t, uint32_t) {}
int acia_reset() { return 0; }

}  // namespace

IoPlugin acia_io_plugin() {
    return {
        .next = nullptr,
        .chip = nullptr,
        .name = "ACIA",
        .addr_lo = 0xFFFFFC00,
        .addr_hi = 0xFFFFFCFF,
        .read_byte = io_read_of<acia_read_byte>,
        .read_word = io_read_of<acia_read_word>,
        .read_long = io_read_of<acia_read_long>,
        .write_byte = io_write_of<acia_write_byte>,
        .write_word = io_write_of<acia_write_word>,
        .write_long = io_write_of<acia_write_long>,
        .interrupt = io_interrupt_none,
        .next_interrupt = io_next_interrupt_none,
        .adjust_cycle = io_adjust_none,
        .reset = io_reset_of<acia_reset>,
    };
}
