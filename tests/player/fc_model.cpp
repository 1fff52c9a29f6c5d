// Playback rules of Future Composer 1.3/1.4 as plain C++ (see fc_model.h).
#include "tests/player/fc_model.h"

#include <algorithm>

namespace {

constexpr uint32_t kDmacon = 0xDFF096;
constexpr uint32_t kIntena = 0xDFF09A;
constexpr uint32_t kAud0 = 0xDFF0A0;
constexpr uint32_t kSilentSeq = 0xF0000000;  // outside the bus: the model's own copy
constexpr uint8_t kSilentBytes[8] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE1};
constexpr int kJumpLimit = 64;  // the 64th jump in one tick is not taken

// The period table: rows of twelve, chosen per octave of the note number.
constexpr uint16_t kRowA[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906};
constexpr uint16_t kRowB[12] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453};
constexpr uint16_t kRowC[12] = {428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};
constexpr uint16_t kRowD[12] = {214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
constexpr uint16_t kRowE[12] = {113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113, 113};
constexpr uint16_t kRowF[12] = {3424, 3232, 3048, 2880, 2712, 2560, 2416, 2280, 2152, 2032, 1920, 1812};
constexpr uint16_t kRowG[12] = {6848, 6464, 6096, 5760, 5424, 5120, 4832, 4560, 4304, 4064, 3840, 3624};
constexpr const uint16_t* kRows[11] = {kRowA, kRowB, kRowC, kRowD, kRowE, kRowF, kRowG,
                                       kRowA, kRowB, kRowC, kRowD};

uint16_t period_of(unsigned note) { return kRows[note / 12][note % 12]; }

}  // namespace

std::vector<uint8_t> fc_model_builtin_waves() {
    std::vector<uint8_t> w;
    const uint8_t head[16] = {0xC0, 0xC0, 0xD0, 0xD8, 0xE0, 0xE8, 0xF0, 0xF8,
                              0x00, 0xF8, 0xF0, 0xE8, 0xE0, 0xD8, 0xD0, 0xC8};
    const uint8_t g[16] = {0x3F, 0x37, 0x2F, 0x27, 0x1F, 0x17, 0x0F, 0x07,
                           0xFF, 0x07, 0x0F, 0x17, 0x1F, 0x27, 0x2F, 0x37};
    for (int k = 0; k < 16; ++k) {
        w.insert(w.end(), head, head + 16);
        for (int j = 0; j < 16; ++j) w.push_back(j < k ? uint8_t(g[j] - 0x7F) : g[j]);
    }
    auto run = [&](int n, uint8_t b) { w.insert(w.end(), size_t(n), b); };
    for (int k = 16; k < 30; ++k) { run(k, 0x81); run(32 - k, 0x7F); }
    for (int k = 30; k < 32; ++k) { run(k, 0x80); run(32 - k, 0x7F); }
    for (int k = 32; k < 39; ++k) { run(40 - k, 0x80); run(k - 24, 0x7F); }
    run(2, 0x80); run(14, 0x7F);  // 39 repeats 38
    std::vector<uint8_t> w40 = {0x80, 0x80}, w41 = {0x80, 0x80};
    for (int i = 2; i <= 30; ++i) w40.push_back(uint8_t(0x90 + 8 * (i - 2)));
    w40.push_back(0x7F);
    for (int i = 2; i <= 15; ++i) w41.push_back(uint8_t(0xA0 + 16 * (i - 2)));
    const uint8_t w42[32] = {0x45, 0x45, 0x79, 0x7D, 0x7A, 0x77, 0x70, 0x66, 0x61, 0x58, 0x53,
                             0x4D, 0x2C, 0x20, 0x18, 0x12, 0x04, 0xDB, 0xD3, 0xCD, 0xC6, 0xBC,
                             0xB5, 0xAE, 0xA8, 0xA3, 0x9D, 0x99, 0x93, 0x8E, 0x8B, 0x8A};
    const uint8_t w43[32] = {0x45, 0x45, 0x79, 0x7D, 0x7A, 0x77, 0x70, 0x66, 0x5B, 0x4B, 0x43,
                             0x37, 0x2C, 0x20, 0x18, 0x12, 0x04, 0xF8, 0xE8, 0xDB, 0xCF, 0xC6,
                             0xBE, 0xB0, 0xA8, 0xA4, 0x9E, 0x9A, 0x95, 0x94, 0x8D, 0x83};
    const uint8_t w44[16] = {0x00, 0x00, 0x40, 0x60, 0x7F, 0x60, 0x40, 0x20,
                             0x00, 0xE0, 0xC0, 0xA0, 0x80, 0xA0, 0xC0, 0xE0};
    w.insert(w.end(), w40.begin(), w40.end());
    w.insert(w.end(), w41.begin(), w41.end());
    w.insert(w.end(), w42, w42 + 32);
    w.insert(w.end(), w43, w43 + 32);
    w.insert(w.end(), w44, w44 + 16);
    w.insert(w.end(), w44, w44 + 16);
    w.insert(w.end(), w40.begin(), w40.end());
    w.insert(w.end(), w41.begin(), w41.end());
    return w;
}

FcWavePlace fc_model_builtin_wave_place(int k) {
    if (k < 32) return {uint32_t(32 * k), 16};
    if (k < 40) return {uint32_t(1024 + 16 * (k - 32)), 8};
    constexpr FcWavePlace tail[7] = {{1152, 16}, {1184, 8}, {1200, 16}, {1232, 16},
                                     {1264, 8},  {1280, 8}, {1296, 24}};
    return tail[k - 40];
}

FcModel::FcModel(const uint8_t* ram, uint32_t module_address, uint32_t waves_address)
    : ram_(ram), module_(module_address), waves_(waves_address) {}

uint8_t FcModel::byte(uint32_t a) const {
    if (a - kSilentSeq < 8) return kSilentBytes[a - kSilentSeq];
    if (a & 0x800000) return 0;  // chip pages: the recorder reads 0
    return ram_[a & 0x7FFFF];
}
uint16_t FcModel::word(uint32_t a) const { return uint16_t(byte(a) << 8 | byte(a + 1)); }
uint32_t FcModel::dword(uint32_t a) const { return uint32_t(word(a)) << 16 | word(a + 2); }

void FcModel::emit(uint32_t address, uint32_t size, uint32_t value) {
    const uint32_t mask = size == 4 ? 0xFFFFFFFFu : size == 2 ? 0xFFFFu : 0xFFu;
    out_->push_back({tick_, address, size, value & mask});
}

void FcModel::init(std::vector<RecordedWrite>& out) {
    out_ = &out;
    tick_ = 0;
    playing_ = true;
    const bool old_layout = dword(module_) == 0x534D4F44;  // "SMOD"
    const uint32_t seq = module_ + (old_layout ? 100 : 180);
    patterns_ = module_ + dword(module_ + 8);
    freq_seqs_ = module_ + dword(module_ + 16);
    vol_seqs_ = module_ + dword(module_ + 24);
    const uint32_t steps = dword(module_ + 4) / 13;

    uint32_t address = module_ + dword(module_ + 32);
    for (int i = 0; i < 10; ++i) {
        const uint32_t d = module_ + 40 + 6 * uint32_t(i);
        samples_[i] = {address, word(d), word(d + 2), word(d + 4)};
        address += 2u * samples_[i].length + 2;
    }
    for (int i = 10; i < 90; ++i) samples_[i] = {};
    if (old_layout) {
        for (int k = 0; k < 47; ++k) {
            const FcWavePlace p = fc_model_builtin_wave_place(k);
            samples_[10 + k] = {waves_ + p.offset, uint16_t(p.words), 0, uint16_t(p.words)};
        }
    } else {
        address = module_ + dword(module_ + 36);
        for (int k = 0; k < 80; ++k) {
            const uint16_t len = byte(module_ + 100 + uint32_t(k));
            samples_[10 + k] = {address, len, 0, len};
            address += 2u * len;
        }
    }
    speed = byte(seq + 12) ? byte(seq + 12) : 3;
    speed_count_ = speed;
    dma_on_ = 0;
    emit(kDmacon, 2, 0x000F);
    emit(kIntena, 2, 0x0780);
    for (uint32_t n = 0; n < 4; ++n) {
        Voice& v = voice[n];
        v = Voice{};
        v.freq_seq = v.vol_data = kSilentSeq;
        v.next_step = 13;
        v.vol_counter = v.vol_speed = 1;
        v.paula = kAud0 + 0x10 * n;
        v.dma_bit = uint16_t(1u << n);
        emit(v.paula, 4, 0);
        emit(v.paula + 4, 2, 0x0100);
        emit(v.paula + 6, 2, 0);
        emit(v.paula + 8, 2, 0);
        v.seq_column = seq + 3 * n;
        v.seq_end = v.seq_column + steps * 13;
        v.pattern = patterns_ + 64u * byte(v.seq_column);
        v.transpose = byte(v.seq_column + 1);
        v.sound_transpose = byte(v.seq_column + 2);
    }
}

void FcModel::exit(std::vector<RecordedWrite>& out) {
    out_ = &out;
    for (const Voice& v : voice) emit(v.paula + 6, 4, 0);
    emit(kDmacon, 2, 0x000F);
    playing_ = false;
}

void FcModel::play(std::vector<RecordedWrite>& out) {
    out_ = &out;
    ++tick_;
    if (!playing_) return;
    if (--speed_count_ == 0) {
        speed_count_ = speed;
        for (Voice& v : voice) new_row(v);
    }
    dma_on_ = 0;
    for (Voice& v : voice) {
        const uint16_t period = voice_tick(v);
        emit(v.paula + 6, 4, uint32_t(period) << 16 | v.volume);
    }
    emit(kDmacon, 2, 0x8000 | dma_on_);
    for (Voice& v : voice) {
        if (v.loop_delay == 0) continue;
        const uint16_t before = v.loop_delay--;
        if (before == 2) {
            v.loop_delay = 0;
            emit(v.paula, 4, v.sample_start + v.loop_start);
            emit(v.paula + 4, 2, v.loop_length);
        }
    }
}

void FcModel::new_row(Voice& v) {
    uint32_t row = v.pattern + v.row_pos;
    if (v.row_pos == 64 || byte(row) == 0x49) {
        v.row_pos = 0;
        uint32_t step = v.seq_column + v.next_step;
        if (step == v.seq_end) {
            v.next_step = 0;
            step = v.seq_column;
        }
        if (++step_count == 5) {
            step_count = 1;
            if (const uint8_t s = byte(step + 12)) speed = speed_count_ = s;
        }
        v.pattern = patterns_ + 64u * byte(step);
        v.transpose = byte(step + 1);
        v.sound_transpose = byte(step + 2);
        v.next_step = uint16_t(v.next_step + 13);
        row = v.pattern;
    }
    const uint8_t n = byte(row), info = byte(row + 1);
    if (n != 0 || (info & 0xC0) != 0) {
        if (n != 0) v.pitch_offset = 0;
        v.porta = (info & 0x80) ? byte(row + 3) : 0;
        if (n & 0x7F) {
            v.note = n & 0x7F;
            emit(kDmacon, 2, v.dma_bit);
            const uint8_t instrument = uint8_t((info & 0x3F) + v.sound_transpose);
            const uint32_t vs = vol_seqs_ + 64u * instrument;
            v.vol_pos = 0;
            v.vol_counter = v.vol_speed = byte(vs);
            v.vib_speed = byte(vs + 2);
            v.vib_depth = v.vib_value = byte(vs + 3);
            v.vib_rising = false;
            v.vib_delay = byte(vs + 4);
            v.vol_data = vs + 5;
            v.freq_seq = freq_seqs_ + 64u * byte(vs + 1);
            v.freq_pos = 0;
            v.vol_sustain = v.freq_sustain = 0;
        }
    }
    v.row_pos = uint16_t(v.row_pos + 2);
}

uint16_t FcModel::voice_tick(Voice& v) {
    frequency_part(v);
    volume_part(v);
    return period_part(v);
}

FcModel::SampleRecord FcModel::sample_record(uint8_t number) {
    if (number < 90) return samples_[number];
    unmodelled = true;  // the routine would read its own tables behind sample_table
    return {};
}

void FcModel::set_sample(Voice& v, const SampleRecord& r) {
    emit(v.paula, 4, r.address);
    emit(v.paula + 4, 2, r.length);
    v.sample_start = r.address;
    v.loop_start = r.loop_start;
    v.loop_length = r.loop_length;
    v.loop_delay = 3;
}

void FcModel::voice_off(Voice& v) {
    emit(kDmacon, 2, v.dma_bit);
    dma_on_ |= v.dma_bit;
}

void FcModel::frequency_part(Voice& v) {
    int jumps_left = kJumpLimit;
    auto at = [&](uint32_t k) { return byte(v.freq_seq + v.freq_pos + k); };
step1:
    if (v.freq_sustain) {
        --v.freq_sustain;
        return;
    }
step2:
    uint8_t b = at(0);
    if (b == 0xE1) return;  // end: freq_value stays
    bool command = true;
    if (b == 0xE0) {
        if (--jumps_left == 0) return;
        v.freq_pos = at(1) & 0x3F;
        b = at(0);
        command = b != 0xE0 && b != 0xE1;  // at the target these two are values
    }
    if (command) {
        switch (b) {
        case 0xE2:
            voice_off(v);
            set_sample(v, sample_record(at(1)));
            v.vol_pos = 0;
            v.vol_counter = 1;
            v.freq_pos = uint16_t(v.freq_pos + 2);
            break;
        case 0xE4:
            set_sample(v, sample_record(at(1)));
            v.freq_pos = uint16_t(v.freq_pos + 2);
            break;
        case 0xE9: {
            voice_off(v);
            const uint32_t data = sample_record(at(1)).address;
            if (dword(data) == 0x53534D50) {  // "SSMP"
                const uint32_t d = data + 4 + 16u * at(2);
                const uint32_t start = data + 4 + 320 + dword(d);
                emit(v.paula, 4, start);
                emit(v.paula + 4, 4, dword(d + 4));
                v.sample_start = start;
                v.loop_start = word(d + 6);
                v.loop_length = word(d + 8);
                v.vol_pos = 0;
                v.vol_counter = 1;
                v.loop_delay = 3;
            }
            v.freq_pos = uint16_t(v.freq_pos + 3);
            break;
        }
        case 0xE7:
            if (--jumps_left == 0) return;
            v.freq_seq = freq_seqs_ + 64u * at(1);
            v.freq_pos = 0;
            goto step2;
        case 0xEA:
            v.bend_speed = int8_t(at(1));
            v.bend_time = at(2);
            v.freq_pos = uint16_t(v.freq_pos + 3);
            break;
        case 0xE8:
            if (--jumps_left == 0) return;
            v.freq_sustain = at(1);
            v.freq_pos = uint16_t(v.freq_pos + 2);
            goto step1;
        case 0xE3:
            v.vib_speed = at(1);
            v.vib_depth = at(2);
            v.freq_pos = uint16_t(v.freq_pos + 3);
            break;
        default:
            break;
        }
    }
    v.freq_value = at(0);
    v.freq_pos = uint16_t(v.freq_pos + 1);
}

void FcModel::volume_part(Voice& v) {
    if (v.vol_sustain) {
        --v.vol_sustain;
        return;
    }
    if (v.slide_time) {
        slide(v);
        return;
    }
    if (--v.vol_counter != 0) return;
    v.vol_counter = v.vol_speed;
    auto at = [&](uint32_t k) { return byte(v.vol_data + v.vol_pos + k); };
    for (int jumps_left = kJumpLimit;;) {
        switch (const uint8_t b = at(0)) {
        case 0xE1:
            return;
        case 0xEA:
            v.slide_speed = int8_t(at(1));
            v.slide_time = at(2);
            v.vol_pos = uint16_t(v.vol_pos + 3);
            slide(v);
            return;
        case 0xE8:
            v.vol_sustain = at(1);
            v.vol_pos = uint16_t(v.vol_pos + 2);
            return;
        case 0xE0:
            if (--jumps_left == 0) return;
            v.vol_pos = uint8_t((at(1) & 0x3F) - 5);  // counted from the sequence start
            continue;
        default:
            v.volume = b;
            v.vol_pos = uint16_t(v.vol_pos + 1);
            return;
        }
    }
}

void FcModel::slide(Voice& v) {
    v.slide_toggle = !v.slide_toggle;
    if (!v.slide_toggle) return;
    --v.slide_time;
    v.volume = uint8_t(v.volume + v.slide_speed);
    if (v.volume & 0x80) {
        v.volume = 0;
        v.slide_time = 0;
    }
}

uint16_t FcModel::period_part(Voice& v) {
    const unsigned note = (v.freq_value & 0x80) ? v.freq_value & 0x7Fu
                                                : uint8_t(v.freq_value + v.note + v.transpose) & 0x7Fu;
    uint16_t period = period_of(note);
    if (v.vib_delay) {
        --v.vib_delay;
    } else {
        if (!v.vib_rising) {
            if (v.vib_speed > v.vib_value) {
                v.vib_value = 0;
                v.vib_rising = true;
            } else {
                v.vib_value = uint8_t(v.vib_value - v.vib_speed);
            }
        } else {
            const uint8_t top = uint8_t(2 * v.vib_depth);
            v.vib_value = uint8_t(v.vib_value + v.vib_speed);
            if (v.vib_value >= top) {
                v.vib_value = top;
                v.vib_rising = false;
            }
        }
        const int octaves_below = note >= 48 ? 0 : 4 - int(note / 12);
        const int16_t offset = int16_t((v.vib_value - v.vib_depth) * (1 << octaves_below));
        period = uint16_t(period + offset);
    }
    v.porta_toggle = !v.porta_toggle;
    if (v.porta_toggle && v.porta) {
        const int amount = v.porta <= 0x1F ? v.porta : -(v.porta & 0x1F);
        v.pitch_offset = int16_t(v.pitch_offset - amount);
    }
    v.bend_toggle = !v.bend_toggle;
    if (v.bend_toggle && v.bend_time) {
        --v.bend_time;
        v.pitch_offset = int16_t(v.pitch_offset - v.bend_speed);
    }
    period = uint16_t(period + v.pitch_offset);
    if (period <= 0x70) return 0x71;
    if (period > 0xD60) return 0xD60;
    return period;
}
