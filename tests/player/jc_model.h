// A plain C++ model of the JamCracker replay, written from the format's
// playback rules rather than from the 68000 routine, to check the routine
// write for write. It keeps its own image of emulated RAM with the module in
// it, fixes up the module's addresses as the routine's init does, mixes wave
// instruments in that image, and produces the Paula register writes (and
// the filter-byte writes) the routine must make.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/player/paula_recorder.h"

class JcModel {
public:
    // module: the module bytes as placed at module_address behind a routine
    // whose first byte is at routine_address.
    JcModel(const std::vector<uint8_t>& module, uint32_t routine_address, uint32_t module_address);
    void init(std::vector<RecordedWrite>& out);
    void play(std::vector<RecordedWrite>& out);
    void exit(std::vector<RecordedWrite>& out);

    struct Voice {
        uint16_t wave_offset = 0, dma_bit = 0;
        uint32_t paula = 0;
        uint16_t length = 0;
        uint32_t sample = 0;
        int note_index = 0;  // entry of the period table the note plays
        uint16_t period[3] = {};
        int16_t porta_offset = 0, porta_speed = 0, porta_target = 0;
        int16_t vib_offset = 0, vib_speed = 0;
        uint16_t volume = 0;
        int16_t vol_slide = 0;
        uint16_t set_volume = 0;
        uint16_t phase_pos = 0;
        int16_t phase_speed = 0;
        uint8_t vib_count = 0, vib_period = 0, flags = 0;
    };
    Voice voice[4];
    uint8_t speed = 0, speed_count = 0, rows_left = 0;
    uint32_t row_ptr = 0, song_pos = 0;
    uint16_t positions_left = 0;
    // Set once the module made the routine read or write where the model
    // cannot follow: the routine's own block (a note above 52, or an
    // arpeggio reaching beyond the period table), the chip pages, or past
    // the end of RAM. Writes may differ from then on.
    bool unmodelled = false;

    // The model's RAM image (512 KiB); the routine's block is not in it.
    const std::vector<uint8_t>& ram() const { return ram_; }
    uint32_t silent_sample() const { return routine_ + 0x6F4; }

private:
    uint8_t byte(uint32_t address);
    uint16_t word(uint32_t address);
    uint32_t dword(uint32_t address);
    void put_byte(uint32_t address, uint8_t value);
    void put_dword(uint32_t address, uint32_t value);
    uint16_t period_at(int index);
    void emit(uint32_t address, uint32_t size, uint32_t value);
    void enter_pattern();
    void new_row();
    void read_voice_row(Voice& v, uint32_t entry);
    void voice_tick(Voice& v);

    std::vector<uint8_t> ram_;
    uint32_t routine_, module_;
    std::vector<RecordedWrite>* out_ = nullptr;
    uint32_t tick_ = 0;
    uint16_t song_length_ = 0;
    uint32_t song_table_ = 0, instruments_ = 0, patterns_ = 0;
    uint16_t dma_new_ = 0;
};
