// STE DMA sound and MicroWire: the register page 0xFF8900, the frame
// playback of ste_mix, and the LMC1992 commands that reach the mixer setting.
//
// The DMA position is RAM address * 256 plus a fraction of 1/256 byte. Time
// inside a tick is the output frame of a cycle stamp: a write that changes
// what the DMA plays starts a segment of the tick at its frame, and ste_mix
// plays each segment from its own state. The position between segments is
// worked out in whole DMA frames, so reads of the frame counter and the frame
// ends told to the MFP's timer A agree with what is mixed.
//
// Not modelled: the LMC1992's bass, treble, master and channel volumes
// (commands are accepted and dropped), the DMA end-of-frame interrupt of the
// GPIP, the output filters of the STE, and 8-bit samples beyond
// the emulated RAM: every DMA read is confined to RAM by the RAM mask, so a
// frame above the RAM plays the RAM it mirrors.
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
constexpr uint32_t MICROWIRE_CYCLES_PER_BIT = 8;

constexpr int STE_DMA_RATE_MAX = 50'066;
constexpr int STE_DEFAULT_RATE = 44'100;
constexpr uint64_t STE_CPU_HZ = CPU_CLOCK_HZ;
constexpr int64_t STE_LOOKAHEAD_FRAMES = 1 << 17;

struct MixerGain {
    int64_t dma_gain;
    int64_t ym_gain;
};

// Gains by LMC1992 mixer setting; the mixed sum is shifted right by 10.
//                                     dma      ym
constexpr MixerGain mixer_gains[3] = {{4'135, 768},     // DMA at -24 dB
                                      {65'536, 768},    // DMA * 64, YM * 0.75
                                      {262'144, 0}};    // DMA at full scale, YM off

uint32_t address24(SteState& ste, int offset) {
    return (uint32_t(ste.regs[offset]) << 16) | (uint32_t(ste.regs[offset + 2]) << 8) |
           ste.regs[offset + 4];
}

uint32_t frame_start(SteState& ste) { return address24(ste, STE_FRAME_START) << 8; }
uint32_t frame_end(SteState& ste) { return address24(ste, STE_FRAME_END) << 8; }

// Any write to the control register rewinds to the frame start, even one that
// stops playback.
void write_control(SteState& ste, uint32_t value) {
    ste.position = frame_start(ste);
    ste.frame_end = frame_end(ste);
    ste.regs[STE_CONTROL] = uint8_t(value & 3);
}

int output_rate(SteState& ste) { return ste.rate > 0 ? ste.rate : STE_DEFAULT_RATE; }

DmaState live_state(SteState& ste) {
    return {ste.position, ste.frame_end, frame_start(ste), frame_end(ste), ste.regs[STE_CONTROL],
            ste.regs[STE_MODE], ste.mixer};
}

// Position step per output frame, in 1/256 byte.
uint32_t dma_step(SteState& ste, uint8_t mode) {
    const uint32_t dma_rate = uint32_t(STE_DMA_RATE_MAX >> (3 - (mode & 3)));
    return dma_rate * ((mode & 0x80) ? 256u : 512u) / uint32_t(output_rate(ste));
}

// Output frame of the tick at a cycle stamp, and the first stamp of a frame.
int64_t frame_at(SteState& ste, uint32_t cycle) {
    return int64_t(uint64_t(cycle) * uint64_t(output_rate(ste)) / STE_CPU_HZ);
}
uint64_t cycle_of_frame(SteState& ste, int64_t frame) {
    return (uint64_t(frame) * STE_CPU_HZ + uint64_t(output_rate(ste)) - 1) / uint64_t(output_rate(ste));
}

// The end of a frame without loop stops playback and rewinds.
void stop_at_frame_end(DmaState& s) {
    s.control = 0;
    s.position = s.start;
    s.frame_end = s.end;
}

// Reaching the frame end: with loop the next frame starts from the registers
// as they are, carrying the overshoot; otherwise playback stops.
void reach_frame_end(DmaState& s) {
    if (s.control & 2) {
        s.position = s.position + s.start - s.frame_end;
        s.frame_end = s.end;
    } else {
        stop_at_frame_end(s);
    }
}

// Moves s on by frames output frames, as the mixer steps through them, whole
// frames at a time. at_end(k) is told of each frame end, k frames on; it
// returns false to stop the walk there.
template <typename AtEnd>
void dma_advance(SteState& ste, DmaState& s, int64_t frames, AtEnd&& at_end) {
    if (!(s.control & 1) || frames <= 0) return;
    if (s.position >= s.frame_end) {
        reach_frame_end(s);
        if (!(s.control & 1)) return;
    }
    const uint32_t step = dma_step(ste, s.mode);
    int64_t done = 0;
    while (done < frames) {
        // The mixer plays at least one output frame before it looks again.
        const uint64_t left = s.position < s.frame_end ? s.frame_end - s.position : 0;
        const int64_t k = step ? std::max<int64_t>(1, int64_t((left + step - 1) / step)) : frames - done;
        if (!step || done + k > frames) {
            s.position += uint32_t(uint64_t(frames - done) * step);
            return;
        }
        done += k;
        s.position += uint32_t(uint64_t(k) * step);
        reach_frame_end(s);
        if (!at_end(done) || !(s.control & 1)) return;
    }
}

// Brings the position forward to output frame f of the tick.
void settle(SteState& ste, int64_t f) {
    if (f <= ste.ref_frame) return;
    DmaState s = live_state(ste);
    dma_advance(ste, s, f - ste.ref_frame, [](int64_t) { return true; });
    ste.position = s.position;
    ste.frame_end = s.frame_end;
    ste.regs[STE_CONTROL] = s.control;
    ste.ref_frame = int32_t(f);
}

// The tick's history starts over from the present state at frame 0.
void restart_segments(SteState& ste) {
    ste.ref_frame = 0;
    ste.segment_count = 1;
    ste.segments[0] = {0, live_state(ste)};
}

// After a write at frame f: the mixer plays on from here with the new state.
void record_segment(SteState& ste, int64_t f) {
    DmaSegment& last = ste.segments[ste.segment_count - 1];
    if (last.frame >= f || ste.segment_count == STE_MAX_SEGMENTS) {
        last.state = live_state(ste);
        return;
    }
    ste.segments[ste.segment_count++] = {int32_t(f), live_state(ste)};
}

void microwire_command(SteState& ste, uint32_t c) {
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
void microwire_send(SteState& ste, uint32_t cycle) {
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
    microwire_command(ste, (data >> 7) & 0x1FF);
}

bool touches(uint32_t address, int bytes, int first_offset, int last_offset) {
    const int first = int(address & 0x3F);
    return first + bytes > first_offset && first <= last_offset;
}

// The CPU counts no cycles inside a routine, so a loop that polls the mask
// sees one stamp throughout: each poll is taken as at least one bit time, and
// a later stamp (an interrupt handler) as the bits that fit in between.
void microwire_poll(SteState& ste, uint32_t cycle) {
    if (ste.microwire_shifted >= STE_MICROWIRE_BITS) return;
    const uint32_t elapsed = cycle >= ste.microwire_cycle ? cycle - ste.microwire_cycle : UINT32_MAX;
    const uint32_t by_time = std::min<uint32_t>(elapsed / MICROWIRE_CYCLES_PER_BIT, STE_MICROWIRE_BITS);
    ste.microwire_shifted = std::max(ste.microwire_shifted + 1, int(by_time));
    if (ste.microwire_shifted > STE_MICROWIRE_BITS) ste.microwire_shifted = STE_MICROWIRE_BITS;
}

// A new run starts a new tick: its DMA history begins at frame 0, and a
// transfer still running is long over.
void ste_adjust_cycle(SteState& ste, uint32_t) {
    ste.microwire_shifted = STE_MICROWIRE_BITS;
    restart_segments(ste);
}

// Byte of the MicroWire data or mask word as it stands in the transfer.
uint32_t microwire_byte(SteState& ste, int offset) {
    const int word_offset = offset & ~1;
    const uint32_t word = (uint32_t(ste.regs[word_offset]) << 8) | ste.regs[word_offset + 1];
    const int k = ste.microwire_shifted % STE_MICROWIRE_BITS;
    const uint32_t rotated = ((word << k) | (word >> (STE_MICROWIRE_BITS - k))) & 0xFFFF;
    return (offset & 1) ? rotated & 0xFF : rotated >> 8;
}

uint32_t register_byte(SteState& ste, int offset) {
    if (offset >= STE_COUNTER_HIGH && offset <= STE_COUNTER_LOW && (offset & 1))
        return (ste.position >> (8 * (3 - (offset - STE_COUNTER_HIGH) / 2))) & 0xFF;
    if (offset < STE_MICROWIRE_DATA && (offset & 1) == 0) return 0;
    if (offset >= STE_MICROWIRE_DATA && offset < STE_MICROWIRE_MASK + 2) return microwire_byte(ste, offset);
    return ste.regs[offset];
}

// --- bus access ---------------------------------------------------------------

// Before a read: the frame counter shows the position at the read's stamp,
// and a MicroWire poll moves the transfer on (once per bus access, however
// many bytes it reads).
void before_read(SteState& ste, uint32_t address, int bytes, uint32_t cycle) {
    if (touches(address, bytes, STE_COUNTER_HIGH, STE_COUNTER_LOW)) settle(ste, frame_at(ste, cycle));
    if (touches(address, bytes, STE_MICROWIRE_DATA, STE_MICROWIRE_MASK + 1)) microwire_poll(ste, cycle);
}

uint32_t ste_read_byte(SteState& ste, uint32_t address, uint32_t cycle) {
    before_read(ste, address, 1, cycle);
    return register_byte(ste, int(address & 0x3F));
}

void write_register(SteState& ste, int offset, uint32_t value, uint32_t cycle) {
    if (offset < STE_MICROWIRE_DATA && (offset & 1) == 0) return;
    if (offset == STE_CONTROL) {
        write_control(ste, value);
        return;
    }
    if (offset >= STE_COUNTER_HIGH && offset <= STE_COUNTER_LOW) return;
    ste.regs[offset] = uint8_t(value);
    if (offset == STE_MICROWIRE_DATA + 1) microwire_send(ste, cycle);
}

// A write that changes what the DMA plays takes effect at its stamp: the
// position is brought up to then, and the mixer goes on from there with the
// new state.
void ste_write_byte(SteState& ste, uint32_t address, uint32_t value, uint32_t cycle) {
    const int offset = int(address & 0x3F);
    const bool dma = offset < STE_MICROWIRE_DATA || offset == STE_MICROWIRE_DATA + 1;
    const int64_t f = dma ? frame_at(ste, cycle) : 0;
    if (dma) settle(ste, f);
    write_register(ste, offset, value, cycle);
    if (dma) record_segment(ste, f);
}

uint32_t ste_read_word(SteState& ste, uint32_t address, uint32_t cycle) {
    before_read(ste, address, 2, cycle);
    return (register_byte(ste, int(address & 0x3F)) << 8) | register_byte(ste, int((address + 1) & 0x3F));
}

uint32_t ste_read_long(SteState& ste, uint32_t address, uint32_t cycle) {
    before_read(ste, address, 4, cycle);
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) value = (value << 8) | register_byte(ste, int((address + i) & 0x3F));
    return value;
}

void ste_write_word(SteState& ste, uint32_t address, uint32_t value, uint32_t cycle) {
    ste_write_byte(ste, address, (value >> 8) & 0xFF, cycle);
    ste_write_byte(ste, address + 1, value & 0xFF, cycle);
}

void ste_write_long(SteState& ste, uint32_t address, uint32_t value, uint32_t cycle) {
    const auto write_word = [&ste](uint32_t a, uint32_t v, uint32_t c) { ste_write_word(ste, a, v, c); };
    io_write_long_as_words(write_word, address, value, cycle);
}

// Each half keeps the low 16 bits of its value.
uint32_t stereo_frame(int64_t left, int64_t right) {
    return (uint32_t(left) & 0xFFFF) | (uint32_t(right) << 16);
}

}  // namespace

IoPlugin ste_io_plugin(SteState& ste) {
    return {
        .next = nullptr,
        .chip = &ste,
        .name = "STE-MicroWire",
        .addr_lo = 0xFFFF8900,
        .addr_hi = 0xFFFF8925,
        .read_byte = io_read_on<SteState, ste_read_byte>,
        .read_word = io_read_on<SteState, ste_read_word>,
        .read_long = io_read_on<SteState, ste_read_long>,
        .write_byte = io_write_on<SteState, ste_write_byte>,
        .write_word = io_write_on<SteState, ste_write_word>,
        .write_long = io_write_on<SteState, ste_write_long>,
        .interrupt = io_interrupt_none,
        .next_interrupt = io_next_interrupt_none,
        .adjust_cycle = io_adjust_on<SteState, ste_adjust_cycle>,
        .reset = io_reset_on<SteState, ste_reset>,
    };
}

int ste_reset(SteState& ste) {
    std::memset(ste.regs, 0, STE_RESET_BYTES);
    ste.position = 0;
    ste.frame_end = 0;
    ste.mixer = 1;
    ste.microwire_shifted = STE_MICROWIRE_BITS;
    restart_segments(ste);
    return 0;
}

int ste_set_sampling_rate(SteState& ste, int rate) {
    if (rate < 6'000) rate = 6'000;
    if (rate > 50'000) rate = 50'000;
    ste.rate = rate;
    return rate;
}

int ste_sampling_rate(SteState& ste) { return ste.rate; }

bool ste_dma_playing(SteState& ste) { return (ste.regs[STE_CONTROL] & 1) != 0; }

SteDmaRegisters ste_dma_registers(SteState& ste) {
    return {ste.regs[STE_CONTROL], address24(ste, STE_FRAME_START), address24(ste, STE_FRAME_END), ste.mixer};
}

namespace {

void ym_only(uint32_t* frames, int count, int64_t ym_gain) {
    for (int i = 0; i < count; ++i) {
        const int64_t v = (int32_t(frames[i]) * ym_gain) >> 10;
        frames[i] = stereo_frame(v, v);
    }
}

// Mixes count frames from state s, which moves on with them.
void mix_from(SteState& ste, DmaState& s, uint32_t* frames, int count, const uint8_t* memory) {
    const MixerGain gain = mixer_gains[s.mixer];
    int i = 0;
    if ((s.control & 1) && s.position >= s.frame_end) reach_frame_end(s);
    if (s.control & 1) {
        const bool mono = (s.mode & 0x80) != 0;
        const uint32_t step = dma_step(ste, s.mode);
        uint32_t p = s.position;
        uint32_t m = s.frame_end;
        while (i < count) {
            const int64_t y = int32_t(frames[i]) * gain.ym_gain;
            const uint32_t at = p >> 8;
            if (mono) {
                const int64_t v = (int8_t(memory[at & CPU_RAM_MASK]) * gain.dma_gain + y) >> 10;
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
                // The overshoot carries into the next frame; without loop the
                // rest is YM only.
                s.position = p;
                reach_frame_end(s);
                if (!(s.control & 1)) break;
                p = s.position;
                m = s.frame_end;
            }
        }
        if (s.control & 1) s.position = p;
    }
    ym_only(frames + i, count - i, gain.ym_gain);
}

}  // namespace

void ste_mix_ym_only(SteState& ste, uint32_t* frames, int count) {
    ym_only(frames, count, mixer_gains[ste.mixer].ym_gain);
}

void ste_mix(SteState& ste, uint32_t* frames, int count, const uint8_t* memory) {
    DmaState s = ste.segments[0].state;
    for (int k = 0; k < ste.segment_count; ++k) {
        const int from = std::min(ste.segments[k].frame, count);
        const int to = k + 1 < ste.segment_count ? std::min(ste.segments[k + 1].frame, count) : count;
        s = ste.segments[k].state;
        mix_from(ste, s, frames + from, to - from, memory);
    }
    ste.position = s.position;
    ste.frame_end = s.frame_end;
    ste.regs[STE_CONTROL] = s.control;
    restart_segments(ste);
}

bool ste_dma_played(SteState& ste) {
    for (int k = 0; k < ste.segment_count; ++k)
        if (ste.segments[k].state.control & 1) return true;
    return false;
}

uint32_t ste_next_frame_end(SteState& ste, uint32_t cycle) {
    const DmaState live = live_state(ste);
    FrameEndWalk& w = ste.frame_end_walk;
    const bool resume = w.valid && w.live == live && w.ref_frame == ste.ref_frame &&
                        w.rate == output_rate(ste) && cycle_of_frame(ste, w.frame) < cycle;
    DmaState s = resume ? w.state : live;
    const int64_t base = resume ? w.frame : ste.ref_frame;
    uint32_t found = STE_NO_FRAME_END;
    // Far enough to pass the longest tick.
    const int64_t horizon = std::max<int64_t>(frame_at(ste, cycle) - base, 0) + STE_LOOKAHEAD_FRAMES;
    int64_t found_frame = 0;
    dma_advance(ste, s, horizon, [&](int64_t k) {
        const uint64_t at = cycle_of_frame(ste, base + k);
        if (at < cycle) return true;
        found = at < STE_NO_FRAME_END ? uint32_t(at) : STE_NO_FRAME_END;
        found_frame = base + k;
        return false;
    });
    w = {found != STE_NO_FRAME_END, live, ste.ref_frame, output_rate(ste), s, found_frame};
    return found;
}

uint32_t ste_frame_end_source(void* chip, uint32_t cycle) {
    return ste_next_frame_end(*static_cast<SteState*>(chip), cycle);
}
