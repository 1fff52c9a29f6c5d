// Header checks of Future Composer and JamCracker modules. Sizes are summed
// in 64 bits, so no header value can wrap a check.
#include "player/module_check.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Future Composer: the 1.3 layout's header is 100 bytes, the 1.4 layout's
// 180 (80 waveform lengths more); the sequence follows it.
constexpr int64_t FC13_HEADER = 100;
constexpr int64_t FC14_HEADER = 180;
constexpr int FC_SAMPLES = 10;
constexpr int64_t FC_SAMPLE_RECORDS = 40;  // 10 records of 6 bytes
constexpr int FC_WAVES = 80;
constexpr int64_t FC_WAVE_LENGTHS = 100;   // one byte each, 1.4 layout

// Header fields: offset of a table and, 4 bytes on, its length.
struct FcTable {
    int64_t field;
    const char* name;
};
constexpr FcTable fc_tables[] = {
    {8, "patterns"},
    {16, "frequency sequences"},
    {24, "volume sequences"},
};
constexpr int64_t FC_SEQUENCE_LENGTH = 4;
constexpr int64_t FC_SAMPLE_DATA = 32;
constexpr int64_t FC_WAVE_DATA = 36;

// JamCracker: "BeEp", then counted tables of fixed-size records.
constexpr int64_t JC_MAGIC = 4;
constexpr int64_t JC_INSTRUMENT = 40;
constexpr int64_t JC_INSTRUMENT_SIZE = 32;  // long: sample bytes
constexpr int64_t JC_PATTERN = 6;
constexpr int64_t JC_ROW = 32;              // four voices of 8 bytes

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }

int refuse(ModuleFault* fault, const char* format, ...) __attribute__((format(printf, 2, 3)));
int refuse(ModuleFault* fault, const char* format, ...) {
    if (fault) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(fault->reason, sizeof fault->reason, format, args);
        va_end(args);
    }
    return -1;
}

int pass(ModuleFault* fault) {
    if (fault) fault->reason[0] = '\0';
    return 0;
}

// "its <what> end at byte <end>, the file has <size>".
int truncated(ModuleFault* fault, const char* what, int64_t end, int32_t size) {
    return refuse(fault, "the module is truncated: its %s end at byte %lld, the file has %d", what,
                  static_cast<long long>(end), size);
}

int header_short(ModuleFault* fault, int64_t header, int32_t size) {
    return refuse(fault, "the module is truncated: its header needs %lld bytes, the file has %d",
                  static_cast<long long>(header), size);
}

}  // namespace

int fc_check_module(const uint8_t* data, int32_t size, ModuleFault* fault) {
    const bool v13 = data && size >= 4 && std::memcmp(data, "SMOD", 4) == 0;
    const int64_t header = v13 ? FC13_HEADER : FC14_HEADER;
    if (!data || size < header) return header_short(fault, header, size);

    const int64_t sequence_end = header + be32(data + FC_SEQUENCE_LENGTH);
    if (sequence_end > size) return truncated(fault, "sequence steps", sequence_end, size);
    for (const FcTable& t : fc_tables) {
        const int64_t end = int64_t(be32(data + t.field)) + be32(data + t.field + 4);
        if (end > size) return truncated(fault, t.name, end, size);
    }

    // The samples lie one after another from their offset, each 2 x its
    // length in words; a loop lies inside its sample.
    int64_t samples_end = be32(data + FC_SAMPLE_DATA);
    for (int i = 0; i < FC_SAMPLES; ++i) {
        const uint8_t* record = data + FC_SAMPLE_RECORDS + 6 * i;
        const int64_t bytes = 2 * int64_t(be16(record));
        const int64_t loop_end = int64_t(be16(record + 2)) + 2 * int64_t(be16(record + 4));
        // A loop of one word is the format's "no loop".
        if (bytes > 0 && be16(record + 4) > 1 && loop_end > bytes) {
            return refuse(fault,
                          "sample %d is damaged: its loop ends at byte %lld of the sample, which has %lld bytes",
                          i + 1, static_cast<long long>(loop_end), static_cast<long long>(bytes));
        }
        samples_end += bytes;
    }
    if (samples_end > size) return truncated(fault, "samples", samples_end, size);

    if (!v13) {
        int64_t waves_end = be32(data + FC_WAVE_DATA);
        for (int i = 0; i < FC_WAVES; ++i) waves_end += 2 * int64_t(data[FC_WAVE_LENGTHS + i]);
        if (waves_end > size) return truncated(fault, "waveforms", waves_end, size);
    }
    return pass(fault);
}

int jc_check_module(const uint8_t* data, int32_t size, ModuleFault* fault) {
    int64_t at = JC_MAGIC;
    // A count word, then that many records of record bytes.
    auto table = [&](int64_t record, const char* name, uint32_t* count) {
        if (at + 2 > size) return truncated(fault, name, at + 2, size);
        *count = be16(data + at);
        at += 2 + int64_t(*count) * record;
        if (at > size) return truncated(fault, name, at, size);
        return 0;
    };
    if (!data || size < JC_MAGIC + 2) return header_short(fault, JC_MAGIC + 2, size);
    uint32_t instruments = 0, patterns = 0, positions = 0;
    if (table(JC_INSTRUMENT, "instruments", &instruments) != 0) return -1;
    const int64_t instruments_at = JC_MAGIC + 2;
    if (table(JC_PATTERN, "pattern records", &patterns) != 0) return -1;
    const int64_t patterns_at = at - int64_t(patterns) * JC_PATTERN;
    const int64_t song_at = at + 2;
    if (table(2, "song positions", &positions) != 0) return -1;
    if (positions == 0) return refuse(fault, "the module is damaged: its song has no positions");
    for (uint32_t p = 0; p < positions; ++p) {
        const uint32_t pattern = be16(data + song_at + 2 * p);
        if (pattern >= patterns) {
            return refuse(fault, "the module is damaged: song position %u plays pattern %u, the module has %u",
                          p + 1, pattern, patterns);
        }
    }
    for (uint32_t i = 0; i < patterns; ++i) at += int64_t(be16(data + patterns_at + JC_PATTERN * i)) * JC_ROW;
    if (at > size) return truncated(fault, "patterns", at, size);
    for (uint32_t i = 0; i < instruments; ++i)
        at += be32(data + instruments_at + JC_INSTRUMENT * i + JC_INSTRUMENT_SIZE);
    if (at > size) return truncated(fault, "samples", at, size);
    return pass(fault);
}
