// Drives the YM-2149, the MFP-68901 and the STE DMA sound with arbitrary bus
// accesses, cycle stamps and tick lengths, as a hostile replay routine could,
// and mixes every tick. Nothing may crash, hang or read outside its buffers.
//
// Input: records of 8 bytes: operation, chip, register offset, then a
// 32-bit value (big-endian) and a cycle byte scaled to the tick.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chips/mfp68901.h"
#include "chips/ste_sound.h"
#include "chips/ym2149.h"

// The 68000 and the chips these tests drive.
namespace {
CpuState cpu;
YmState ym;
IoPlugin ym_plugin = ym_io_plugin(ym);
SteState ste;
IoPlugin ste_plugin = ste_io_plugin(ste);
MfpState mfp;
IoPlugin mfp_plugin = mfp_io_plugin(mfp);
}  // namespace

namespace {

constexpr uint32_t chip_base[3] = {0xFFFF8800, 0xFFFFFA00, 0xFFFF8900};

uint32_t tick_cycles(uint32_t value) {
    // Mostly replay-like ticks, sometimes anything up to far beyond the longest.
    return (value & 0x80000000u) ? (value & 0x3FFFFFF) : 32 * (1 + (value & 0x3FFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<uint8_t> ram(CPU_RAM_ALLOC);
    static bool ready = false;
    if (!ready) {
        cpu_attach_memory(cpu, ram.data());
        ready = true;
    }
    cpu_detach_plugins(cpu);
    cpu_attach_plugin(cpu, &ym_plugin);
    cpu_attach_plugin(cpu, &mfp_plugin);
    cpu_attach_plugin(cpu, &ste_plugin);
    cpu.irq_source = &mfp_plugin;
    cpu_reset(cpu);
    ym_set_sampling_rate(ym, 6'000 + int(size % 45'000));
    ste_set_sampling_rate(ste, 44'100);

    uint32_t tick = 160'256;
    for (size_t at = 0; at + 8 <= size; at += 8) {
        const uint8_t* r = data + at;
        const uint32_t address = chip_base[r[1] % 3] + r[2];
        const uint32_t value = (uint32_t(r[3]) << 24) | (uint32_t(r[4]) << 16) | (uint32_t(r[5]) << 8) | r[6];
        cpu.cycle = uint32_t(uint64_t(tick) * r[7] / 256);
        switch (r[0] % 8) {
        case 0: bus_write_byte(cpu, address, value); break;
        case 1: bus_write_word(cpu, address, value); break;
        case 2: bus_write_long(cpu, address, value); break;
        case 3: bus_read_byte(cpu, address); bus_read_word(cpu, address); bus_read_long(cpu, address); break;
        case 4: {
            // The interrupts of the tick, the CPU ready again after each for
            // a handler time the record gives (0-255 cycles).
            uint32_t ready = 0;
            for (int guard = 0; guard < 100'000; ++guard) {
                const IrqRequest* q = mfp_plugin.interrupt(mfp_plugin.chip, ready, tick);
                if (!q) break;
                ready = uint32_t(q->cycle) + (value & 0xFF);
            }
            break;
        }
        case 5: tick = tick_cycles(value); break;
        default: {
            // End the tick as the run loop and the engine do.
            for (IoPlugin* p = cpu.plugins; p; p = p->next) p->adjust_cycle(p->chip, tick);
            const int n = ym_render(ym, tick);
            uint32_t* buffer = ym_mix_buffer(ym) + ym_carry(ym);
            if (ste_dma_playing(ste))
                ste_mix(ste, buffer, n, ram.data());
            else if (r[0] & 8)
                ste_mix_ym_only(ste, buffer, n);
            else
                mix_mono_to_stereo(buffer, n, buffer);
            break;
        }
        }
    }
    cpu.irq_source = nullptr;
    return 0;
}
