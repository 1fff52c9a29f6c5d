// JamCracker replay model (see jc_model.h).
#include "tests/player/jc_model.h"

#include <algorithm>
#include <array>

namespace {

// Notes 1-36, fifteen copies of the top period for arpeggios above it, and
// the closing 0.
constexpr std::array<uint16_t, 52> kPeriods = {
    1019, 962, 908, 857, 809, 763, 720, 680, 642, 606, 572, 540,
    509,  481, 454, 428, 404, 381, 360, 340, 321, 303, 286, 270,
    254,  240, 227, 214, 202, 190, 180, 170, 160, 151, 143, 135,
    135,  135, 135, 135, 135, 135, 135, 135, 135, 135, 135, 135,
    135,  135, 135, 0};

constexpr uint32_t kDmacon = 0xDFF096;
constexpr uint32_t kAud0 = 0xDFF0A0;
constexpr uint32_t kFilter = 0xBFE001;
constexpr int16_t kPeriodMin = 135, kPeriodMax = 1019;

template <class T> T clamp(int value, int lo, int hi) { return T(std::clamp(value, lo, hi)); }

}  // namespace

JcModel::JcModel(const std::vector<uint8_t>& module, uint32_t routine_address, uint32_t module_address)
    : ram_(CPU_RAM_SIZE, 0), routine_(routine_address), module_(module_address) {
    const size_t n = std::min<size_t>(module.size(), CPU_RAM_SIZE - std::min(module_address, CPU_RAM_SIZE));
    std::copy_n(module.begin(), n, ram_.begin() + long(module_address));
}

uint8_t JcModel::byte(uint32_t address) {
    const uint32_t a = address & CPU_RAM_MASK;
    if ((address & BUS_IO_BIT) || (a >= routine_ && a < module_)) {
        unmodelled = true;
        return 0;
    }
    return ram_[a];
}

uint16_t JcModel::word(uint32_t address) { return uint16_t(byte(address) << 8 | byte(address + 1)); }

uint32_t JcModel::dword(uint32_t address) { return uint32_t(word(address)) << 16 | word(address + 2); }

void JcModel::put_byte(uint32_t address, uint8_t value) {
    const uint32_t a = address & CPU_RAM_MASK;
    if ((address & BUS_IO_BIT) || (a >= routine_ && a < module_)) {
        unmodelled = true;
        return;
    }
    ram_[a] = value;
}

void JcModel::put_dword(uint32_t address, uint32_t value) {
    for (uint32_t i = 0; i < 4; ++i) put_byte(address + i, uint8_t(value >> (24 - 8 * i)));
}

uint16_t JcModel::period_at(int index) {
    if (index < 0 || index >= int(kPeriods.size())) {
        unmodelled = true;  // the words behind the table are the routine's state
        return 0;
    }
    return kPeriods[size_t(index)];
}

void JcModel::emit(uint32_t address, uint32_t size, uint32_t value) {
    out_->push_back({tick_, address, size, value});
}

void JcModel::init(std::vector<RecordedWrite>& out) {
    out_ = &out;
    tick_ = 0;
    uint32_t a = module_ + 4;  // the signature is not checked
    const uint16_t instrument_count = word(a);
    instruments_ = a + 2;
    a = instruments_ + 40u * instrument_count;
    const uint16_t pattern_count = word(a);
    patterns_ = a + 2;
    a = patterns_ + 6u * pattern_count;
    song_length_ = word(a);
    song_table_ = a + 2;
    a = song_table_ + 2u * song_length_;
    for (uint32_t p = 0; p < pattern_count; ++p) {
        const uint32_t record = patterns_ + 6 * p;
        put_dword(record + 2, a);
        a += 32u * word(record);
    }
    for (uint32_t i = 0; i < instrument_count; ++i) {
        const uint32_t record = instruments_ + 40 * i;
        put_dword(record + 36, a);
        a += dword(record + 32);
    }
    song_pos = song_table_;
    positions_left = song_length_;
    enter_pattern();
    speed = 6;
    speed_count = 1;
    dma_new_ = 0;

    emit(kDmacon, 2, 0x000F);
    for (int v = 0; v < 4; ++v) {
        Voice& voice_v = voice[v];
        voice_v = Voice{};
        emit(kAud0 + 0x10u * uint32_t(v) + 8, 2, 0);
        voice_v.wave_offset = uint16_t(0x80 + 0x40 * v);
        voice_v.dma_bit = uint16_t(1 << v);
        voice_v.paula = kAud0 + 0x10u * uint32_t(v);
        voice_v.note_index = 0;
        voice_v.period[0] = 1019;
        voice_v.set_volume = 64;
    }
    emit(kFilter, 1, 0x02);  // bit 1 set; nothing answers the read before it
}

void JcModel::exit(std::vector<RecordedWrite>& out) {
    out_ = &out;
    for (int v = 0; v < 4; ++v) emit(kAud0 + 0x10u * uint32_t(v) + 8, 2, 0);
    emit(kDmacon, 2, 0x000F);
    emit(kFilter, 1, 0x00);
}

void JcModel::play(std::vector<RecordedWrite>& out) {
    out_ = &out;
    ++tick_;
    if (--speed_count == 0) {
        new_row();
        speed_count = speed;
    }
    for (Voice& v : voice) voice_tick(v);
}

void JcModel::enter_pattern() {
    const uint32_t record = patterns_ + 6u * word(song_pos);
    rows_left = byte(record + 1);
    row_ptr = dword(record + 2);
}

void JcModel::new_row() {
    const uint32_t row = row_ptr;
    row_ptr += 32;
    if (--rows_left == 0) {
        song_pos += 2;
        if (--positions_left == 0) {
            song_pos = song_table_;
            positions_left = song_length_;
        }
        enter_pattern();
    }
    dma_new_ = 0;
    for (uint32_t v = 0; v < 4; ++v) read_voice_row(voice[v], row + 8 * v);

    emit(kDmacon, 2, dma_new_);
    for (Voice& v : voice) {
        if (!(dma_new_ & v.dma_bit)) continue;
        emit(v.paula, 4, v.sample);
        emit(v.paula + 4, 2, v.length);
        emit(v.paula + 6, 2, v.period[0]);
        if (!(v.flags & 1)) {
            v.sample = silent_sample();
            v.length = 1;
        }
    }
    dma_new_ |= 0x8000;
    emit(kDmacon, 2, dma_new_);
    for (const Voice& v : voice) {
        emit(v.paula, 4, v.sample);
        emit(v.paula + 4, 2, v.length);
    }
}

void JcModel::read_voice_row(Voice& v, uint32_t entry) {
    uint8_t e[8];
    for (uint32_t i = 0; i < 8; ++i) e[i] = byte(entry + i);

    if (e[0] != 0) {
        const int index = e[0] - 1;
        const uint16_t p = period_at(index);
        if (e[2] & 0x40) {
            v.porta_target = int16_t(p);
        } else {
            dma_new_ |= v.dma_bit;
            v.note_index = index;
            v.period[0] = v.period[1] = v.period[2] = p;
            v.porta_offset = 0;
            const uint32_t record = instruments_ + 40u * e[1];
            const uint32_t address = dword(record + 36);
            if (address == 0) {
                v.sample = silent_sample();
                v.length = 1;
                v.flags = 0;
            } else {
                const uint8_t flags = byte(record + 31);
                if (flags & 2) {
                    v.sample = address + v.wave_offset;
                    v.length = 32;
                } else {
                    v.sample = address;
                    v.length = uint16_t(dword(record + 32) / 2);
                }
                v.flags = flags;
                v.volume = v.set_volume;
            }
        }
    }

    if (e[2] & 0x0F) speed = e[2] & 0x0F;

    if (e[3] == 0xFF) {
        v.period[0] = v.period[1] = v.period[2] = period_at(v.note_index);
    } else if (e[3] != 0) {
        v.period[2] = period_at(v.note_index + (e[3] & 0x0F));
        v.period[1] = period_at(v.note_index + (e[3] >> 4));
        v.period[0] = period_at(v.note_index);
    }

    if (e[4] == 0xFF) {
        v.vib_offset = v.vib_speed = 0;
        v.vib_count = 0;
    } else if (e[4] != 0) {
        v.vib_offset = 0;
        v.vib_speed = e[4] & 0x0F;
        v.vib_period = e[4] >> 4;
        v.vib_count = uint8_t(v.vib_period / 2);
    }

    if (e[5] == 0xFF) {
        v.phase_pos = 0;
        v.phase_speed = -1;
    } else if (e[5] != 0) {
        v.phase_speed = e[5] & 0x0F;
        v.phase_pos = 0;
    }

    const uint8_t x = e[6];
    const bool absolute = e[2] & 0x80;
    if (x == 0xFF) {
        v.vol_slide = 0;
    } else if (absolute) {
        v.volume = v.set_volume = x;
        v.vol_slide = 0;
    } else if (x != 0) {
        v.vol_slide = int16_t((x & 0x80) ? -(x & 0x7F) : x);
    }

    const uint8_t y = e[7];
    if (y == 0xFF) {
        v.porta_offset = v.porta_speed = 0;
    } else if (y != 0) {
        v.porta_offset = 0;
        if (e[2] & 0x40) {
            v.porta_speed = v.porta_target > int16_t(v.period[0]) ? int16_t(int8_t(y))
                                                                   : int16_t(int8_t(uint8_t(-y)));
        } else if (y & 0x80) {
            v.porta_speed = int16_t(y & 0x7F);
            v.porta_target = kPeriodMax;
        } else {
            v.porta_speed = int16_t(-y);
            v.porta_target = kPeriodMin;
        }
    }
}

void JcModel::voice_tick(Voice& v) {
    auto rotate = [&v] {
        const uint16_t first = v.period[0];
        v.period[0] = v.period[1];
        v.period[1] = v.period[2];
        v.period[2] = first;
    };
    // At most two rotations find a non-zero period; with all three 0 the
    // voice plays on from period 0.
    for (int i = 0; i < 2 && v.period[0] == 0; ++i) rotate();

    int16_t d = int16_t(v.period[0] + v.porta_offset);
    if (v.porta_offset < 0 && d < v.porta_target) d = v.porta_target;
    if (v.porta_offset > 0 && d > v.porta_target) d = v.porta_target;
    d = int16_t(d + v.vib_offset);
    d = std::clamp(d, kPeriodMin, kPeriodMax);
    emit(v.paula + 6, 2, uint16_t(d));
    rotate();

    v.porta_offset = clamp<int16_t>(v.porta_offset + v.porta_speed, -kPeriodMax, kPeriodMax);

    if (v.vib_count != 0) {
        v.vib_offset = int16_t(v.vib_offset + v.vib_speed);
        if (--v.vib_count == 0) {
            v.vib_speed = int16_t(-v.vib_speed);
            v.vib_count = v.vib_period;
        }
    }

    emit(v.paula + 8, 2, v.volume);
    v.volume = clamp<uint16_t>(int16_t(v.volume + v.vol_slide), 0, 64);

    if ((v.flags & 2) && v.phase_speed != 0) {
        if (v.phase_speed < 0) v.phase_speed = 0;
        // A voice that has gone over to the silent sample mixes nothing.
        if (v.sample != silent_sample()) {
            const uint32_t a = v.sample - v.wave_offset;
            const uint32_t b = a + v.phase_pos / 4u;
            for (uint32_t i = 0; i < 64; ++i) {
                const int sum = int8_t(byte(a + i)) + int8_t(byte(b + i));
                put_byte(v.sample + i, uint8_t(sum >> 1));
            }
        }
        v.phase_pos = uint16_t(v.phase_pos + v.phase_speed);
        if (v.phase_pos >= 256) v.phase_pos = uint16_t(v.phase_pos - 256);
    }
}
