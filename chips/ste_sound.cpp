// STE DMA sound and MicroWire: the register page 0xFF8900, the frame
// playback of ste_mix, and the LMC1992 commands that reach the mixer setting.
//
// The DMA position is RAM address * 256 plus a fraction of 1/256 byte. It
// advances only when a tick is mixed; within a tick the register writes of the
// replay take effect at once.
//
// Not modelled: the LMC1992's bass, treble, master and channel volumes
// (commands are accepted and dropped), the DMA end-of-frame interrupt and the
// Timer A event line, the output filters of the STE, and 8-bit samples beyond
// the emulated RAM: every DMA read is confined to RAM by the RAM mask, so a
// frame above 512 KiB plays the RAM it mirrors.
#include "chips/ste_sound.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Register offsets (address AND 0x3F).
constexpr int STE_CONTROL = 0x01;         // bit 0 play, bit 1 loop
constexpr int STE_FRAME_START = 0x03;     // 0x03, 0x05, 0x07: bits 16-23, 8-15, 0-7
constexpr int STE_COUNTER_HIGH = 0x09;    // 0x09, 0x0B, 0x0D: read-only
constexpr int STE_COUNTER_LOW = 0x0D;
constexpr int STE_FRAME_END = 0x0F;       // 0x0F, 0x11, 0x13
constexpr int STE_MODE = 0x21;            // bit 7 mono, bits 0-1 rate
constexpr int STE_MICROWIRE_DATA = 0x22;  // word at 0x22-0x23
constexpr int STE_MICROWIRE_MASK = 0x24;  // word at 0x24-0x25
constexpr int STE_RESET_BYTES = 0x26;     // bytes cleared by a reset

// A MicroWire transfer clocks the 16 data bits out at 1 MHz, one bit per 8
// CPU cycles. Mask and data rotate left one place per bit, so both read back
// their written value again once the transfer is over.
constexpr int MICROWIRE_BITS = 16;
constexpr uint32_t MICROWIRE_CYCLES_PER_BIT = 8;

constexpr int STE_DMA_RATE_MAX = 50'066;
constexpr int STE_DEFAULT_RATE = 44'100;

struct MixerGain {
    int64_t dma_gain;
    int64_t ym_gain;
};

// Gains by LMC1992 mixer setting; the mixed sum is shifted right by 10.
//                                     dma      ym
constexpr MixerGain mixer_gains[3] = {{4'135, 768},     // DMA at -24 dB
                                      {65'536, 768},    // DMA * 64, YM * 0.75
                                      {262'144, 0}};    // DMA at full scale, YM off

struct SteState {
    uint8_t regs[64];
    uint32_t position;   // address * 256 + fraction
    uint32_t frame_end;  // latched end, address * 256
    int mixer;
    int rate;
    int microwire_shifted;     // bits of the transfer clocked out; MICROWIRE_BITS when idle
    uint32_t microwire_cycle;  // cycle stamp of the write that started it
};

SteState ste = {{}, 0, 0, 1, 0, MICROWIRE_BITS, 0};

uint32_t address24(int offset) {
    return (uint32_t(ste.regs[offset]) << 16) | (uint32_t(ste.regs[offset + 2]) << 8) |
           ste.regs[offset + 4];
}

uint32_t frame_start() { return address24(STE_FRAME_START) << 8; }
uint32_t frame_end() { return address24(STE_FRAME_END) << 8; }

// Any write to the control register rewinds to the frame start, even one that
// stops playback.
void write_control(uint32_t value) {
    ste.position = frame_start();
    ste.frame_end = frame_end();
    ste.regs[STE_CONTROL] = uint8_t(value & 3);
}

void microwire_command(uint32_t c) {
    const uint32_t function = c & 0x1C0;
    const uint32_t argument = c & 0x3F;
    if (function == 0x000) {  // mixer
        const uint32_t s = argument & 3;
        if (s <= 2) ste.mixer = int(s);
    }
    // 0x040 bass, 0x080 treble, 0x0C0 master, 0x100 right, 0x140 left:
    // accepted, no effect on the output. 0x180 and 0x1C0 are not LMC1992 commands.
}

// Shifts data and mask together until the mask's top bits are all set;
// false if the mask runs out first.
bool align_mask(uint32_t& data, uint32_t& mask, uint32_t top) {
    while (mask != 0 && (mask & top) != top) {
        mask <<= 1;
        data <<= 1;
    }
    return mask != 0;
}

// A MicroWire transfer: the mask marks which data bits are clocked out, most
// significant first. The LMC1992 answers to device address 2 (binary 10)
// followed by nine command bits.
void microwire_send(uint32_t cycle) {
    ste.microwire_shifted = 0;
    ste.microwire_cycle = cycle;
    uint32_t data = (uint32_t(ste.regs[STE_MICROWIRE_DATA]) << 8) | ste.regs[STE_MICROWIRE_DATA + 1];
    uint32_t mask = (uint32_t(ste.regs[STE_MICROWIRE_MASK]) << 8) | ste.regs[STE_MICROWIRE_MASK + 1];
    if (!align_mask(data, mask, 0xC000)) return;
    if ((data & 0xC000) != 0x8000) return;
    mask <<= 2;
    data <<= 2;
    if (mask == 0) return;
    if (!align_mask(data, mask, 0xFF80)) return;
    microwire_command((data >> 7) & 0x1FF);
}

bool touches_microwire(uint32_t address, int bytes) {
    const int first = int(address & 0x3F);
    return first + bytes > STE_MICROWIRE_DATA && first < STE_MICROWIRE_MASK + 2;
}

// The CPU counts no cycles inside a routine, so a loop that polls the mask
// sees one stamp throughout: each poll is taken as at least one bit time, and
// a later stamp (an interrupt handler) as the bits that fit in between.
void microwire_poll(uint32_t cycle) {
    if (ste.microwire_shifted >= MICROWIRE_BITS) return;
    const uint32_t elapsed = cycle >= ste.microwire_cycle ? cycle - ste.microwire_cycle : UINT32_MAX;
    const uint32_t by_time = std::min<uint32_t>(elapsed / MICROWIRE_CYCLES_PER_BIT, MICROWIRE_BITS);
    ste.microwire_shifted = std::max(ste.microwire_shifted + 1, int(by_time));
    if (ste.microwire_shifted > MICROWIRE_BITS) ste.microwire_shifted = MICROWIRE_BITS;
}

// A transfer still running when the next routine starts is long over.
void ste_adjust_cycle(uint32_t) { ste.microwire_shifted = MICROWIRE_BITS; }

// Byte of the MicroWire data or mask word as it stands in the transfer.
uint32_t microwire_byte(int offset) {
    const int word_offset = offset & ~1;
    const uint32_t word = (uint32_t(ste.regs[word_offset]) << 8) | ste.regs[word_offset + 1];
    const int k = ste.microwire_shifted % MICROWIRE_BITS;
    const uint32_t rotated = ((word << k) | (word >> (MICROWIRE_BITS - k))) & 0xFFFF;
    return (offset & 1) ? rotated & 0xFF : rotated >> 8;
}

uint32_t register_byte(int offset) {
    if (offset >= STE_COUNTER_HIGH && offset <= STE_COUNTER_LOW && (offset & 1))
        return (ste.position >> (8 * (3 - (offset - STE_COUNTER_HIGH) / 2))) & 0xFF;
    if (offset < STE_MICROWIRE_DATA && (offset & 1) == 0) return 0;
    if (offset >= STE_MICROWIRE_DATA && offset < STE_MICROWIRE_MASK + 2) return microwire_byte(offset);
    return ste.regs[offset];
}

// --- bus access ---------------------------------------------------------------

uint32_t ste_read_byte(uint32_t address, uint32_t cycle) {
    if (touches_microwire(address, 1)) microwire_poll(cycle);
    return register_byte(int(address & 0x3F));
}

void ste_write_byte(uint32_t address, uint32_t value, uint32_t cycle) {
    const int offset = int(address & 0x3F);
    if (offset < STE_MICROWIRE_DATA && (offset & 1) == 0) return;
    if (offset == STE_CONTROL) {
        write_control(value);
        return;
    }
    if (offset >= STE_COUNTER_HIGH && offset <= STE_COUNTER_LOW) return;
    ste.regs[offset] = uint8_t(value);
    if (offset == STE_MICROWIRE_DATA + 1) microwire_send(cycle);
}

// One poll per bus access, however many bytes it reads.
uint32_t ste_read_word(uint32_t address, uint32_t cycle) {
    if (touches_microwire(address, 2)) microwire_poll(cycle);
    return (register_byte(int(address & 0x3F)) << 8) | register_byte(int((address + 1) & 0x3F));
}

uint32_t ste_read_long(uint32_t address, uint32_t cycle) {
    if (touches_microwire(address, 4)) microwire_poll(cycle);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | register_byte(int((address + i) & 0x3F));
    return value;
}

void ste_write_word(uint32_t address, uint32_t value, uint32_t cycle) {
    ste_write_byte(address, (value >> 8) & 0xFF, cycle);
    ste_write_byte(address + 1, value & 0xFF, cycle);
}

void ste_write_long(uint32_t address, uint32_t value, uint32_t cycle) {
    ste_write_word(address, value >> 16, cycle);
    ste_write_word(address + 2, value & 0xFFFF, cycle);
}

int output_rate() { return ste.rate > 0 ? ste.rate : STE_DEFAULT_RATE; }

// Each half keeps the low 16 bits of its value.
uint32_t stereo_frame(int64_t left, int64_t right) {
    return (uint32_t(left) & 0xFFFF) | (uint32_t(right) << 16);
}

}  // namespace

IoPlugin ste_plugin = {
    .next = nullptr,
    .name = "STE-MicroWire",
    .addr_lo = 0xFFFF8900,
    .addr_hi = 0xFFFF8925,
    .read_byte = ste_read_byte,
    .read_word = ste_read_word,
    .read_long = ste_read_long,
    .write_byte = ste_write_byte,
    .write_word = ste_write_word,
    .write_long = ste_write_long,
    .interrupt = io_interrupt_none,
    .next_interrupt = io_next_interrupt_none,
    .adjust_cycle = ste_adjust_cycle,
    .reset = ste_reset,
};

int ste_reset() {
    std::memset(ste.regs, 0, STE_RESET_BYTES);
    ste.position = 0;
    ste.frame_end = 0;
    ste.mixer = 1;
    ste.microwire_shifted = MICROWIRE_BITS;
    return 0;
}

int ste_set_sampling_rate(int rate) {
    if (rate < 6'000) rate = 6'000;
    if (rate > 50'000) rate = 50'000;
    ste.rate = rate;
    return rate;
}

int ste_sampling_rate() { return ste.rate; }

bool ste_dma_playing() { return (ste.regs[STE_CONTROL] & 1) != 0; }

void ste_mix_ym_only(uint32_t* frames, int count) {
    const int64_t ym_gain = mixer_gains[ste.mixer].ym_gain;
    for (int i = 0; i < count; ++i) {
        const int64_t v = (int32_t(frames[i]) * ym_gain) >> 10;
        frames[i] = stereo_frame(v, v);
    }
}

void ste_mix(uint32_t* frames, int count, const uint8_t* memory) {
    const bool loop = (ste.regs[STE_CONTROL] & 2) != 0;
    const bool mono = (ste.regs[STE_MODE] & 0x80) != 0;
    const uint32_t start = frame_start();
    const uint32_t end = frame_end();
    const MixerGain gain = mixer_gains[ste.mixer];
    uint32_t p = ste.position;
    uint32_t m = ste.frame_end;
    int i = 0;
    bool ended = false;

    if (p >= m) {
        if (loop) {
            p = p + start - m;
            m = end;
        } else {
            ended = true;
        }
    }
    if (!ended) {
        const uint32_t dma_rate = uint32_t(STE_DMA_RATE_MAX >> (3 - (ste.regs[STE_MODE] & 3)));
        const uint32_t step = dma_rate * (mono ? 256u : 512u) / uint32_t(output_rate());
        while (i < count) {
            const int64_t y = int32_t(frames[i]) * gain.ym_gain;
            const uint32_t at = p >> 8;
            if (mono) {
                const int64_t s = int8_t(memory[at & CPU_RAM_MASK]);
                const int64_t v = (s * gain.dma_gain + y) >> 10;
                frames[i] = stereo_frame(v, v);
            } else {
                const uint32_t a = at & ~1u & CPU_RAM_MASK;
                const int64_t left = (int8_t(memory[a]) * gain.dma_gain + y) >> 10;
                const int64_t right = (int8_t(memory[a + 1]) * gain.dma_gain + y) >> 10;
                frames[i] = stereo_frame(left, right);
            }
            ++i;
            p += step;
            if (p >= m) {
                if (loop) {
                    p = p + start - m;  // the overshoot carries into the next frame
                    m = end;
                } else {
                    ended = true;
                    break;
                }
            }
        }
    }
    if (ended) {
        // The frame ended without loop: playback stops and rewinds; the rest
        // of the tick is YM only.
        ste.regs[STE_CONTROL] = 0;
        p = start;
        m = end;
        ste_mix_ym_only(frames + i, count - i);
    }
    ste.position = p;
    ste.frame_end = m;
}
