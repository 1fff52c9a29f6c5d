// A plain C++ model of the Future Composer replay, written from the format's
// playback rules rather than from the 68000 routine, to check the routine
// write for write. It reads the module from a snapshot of emulated RAM and
// produces the Paula register writes the routine must make.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/player/paula_recorder.h"

// The 47 waveforms of the 1.3 layout as one 1,344-byte block, and where each
// one lies in it.
std::vector<uint8_t> fc_model_builtin_waves();
struct FcWavePlace { uint32_t offset, words; };
FcWavePlace fc_model_builtin_wave_place(int wave);

class FcModel {
public:
    // ram: 512 KiB snapshot holding the module at module_address; waves_address:
    // where the routine keeps its copy of the built-in waves.
    FcModel(const uint8_t* ram, uint32_t module_address, uint32_t waves_address);
    void init(std::vector<RecordedWrite>& out);
    void play(std::vector<RecordedWrite>& out);
    void exit(std::vector<RecordedWrite>& out);

    struct Voice {
        uint32_t seq_column = 0;
        int8_t bend_speed = 0;
        uint8_t bend_time = 0;
        uint16_t next_step = 0;
        uint8_t note = 0;
        uint32_t vol_data = 0;
        int8_t slide_speed = 0;
        uint8_t slide_time = 0;
        uint16_t vol_pos = 0;
        uint32_t freq_seq = 0;
        uint8_t sound_transpose = 0;
        uint8_t vol_counter = 0, vol_speed = 0;
        uint8_t vol_sustain = 0, freq_sustain = 0;
        uint8_t vib_speed = 0, vib_depth = 0, vib_value = 0, vib_delay = 0;
        uint16_t dma_bit = 0;
        uint32_t pattern = 0;
        bool slide_toggle = false, porta_toggle = false;
        uint16_t row_pos = 0;
        bool bend_toggle = false;
        uint8_t freq_value = 0;
        uint8_t transpose = 0;
        uint8_t volume = 0;
        bool vib_rising = false;
        uint8_t porta = 0;
        uint16_t freq_pos = 0;
        uint32_t seq_end = 0;
        int16_t pitch_offset = 0;
        uint32_t paula = 0;
        uint16_t loop_start = 0, loop_length = 0;
        uint32_t sample_start = 0;
        uint16_t loop_delay = 0;
    };
    Voice voice[4];
    uint8_t step_count = 0;
    uint16_t speed = 0;
    // Set when the module made the routine read beyond the tables the model
    // knows (a sample number of 90 or more): writes may differ from then on.
    bool unmodelled = false;

private:
    struct SampleRecord { uint32_t address; uint16_t length, loop_start, loop_length; };
    uint8_t byte(uint32_t address) const;
    uint16_t word(uint32_t address) const;
    uint32_t dword(uint32_t address) const;
    void emit(uint32_t address, uint32_t size, uint32_t value);
    void new_row(Voice& v);
    uint16_t voice_tick(Voice& v);
    SampleRecord sample_record(uint8_t number);
    void set_sample(Voice& v, const SampleRecord& r);
    void voice_off(Voice& v);
    void frequency_part(Voice& v);
    void volume_part(Voice& v);
    void slide(Voice& v);
    uint16_t period_part(Voice& v);

    const uint8_t* ram_;
    uint32_t module_, waves_;
    std::vector<RecordedWrite>* out_ = nullptr;
    uint32_t tick_ = 0;
    bool playing_ = false;
    uint16_t speed_count_ = 0;
    uint16_t dma_on_ = 0;
    uint32_t patterns_ = 0, freq_seqs_ = 0, vol_seqs_ = 0;
    SampleRecord samples_[90] = {};
};
