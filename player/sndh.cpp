// SNDH header parsing.
//
// Besides the tags every header has, per-track ones: "TIME" (a word of
// seconds per track), "FRMS" (a long of replay ticks per track, 0 for a track
// without an end) and "#!SN" (a word per track with the offset, from the
// tag's '#', of its zero-terminated name). Their tables are as long as the
// track count read before them ("##" comes first in real files).
//
// The tags follow the letters "SNDH". Texts are zero-terminated and are
// cleaned in place (control characters become spaces, trailing blanks go);
// numbers are decimal digits, the time a big-endian word. The header ends at
// "HDNS", at four zero bytes, or after eight unrecognised tags in a row. The
// disk's file_data is followed by four zero bytes, so a text that runs to
// the end of the file still ends inside the block.
#include "player/sndh.h"

#include <algorithm>
#include <cstring>

#include "cpu/big_endian.h"
#include "player/music_disk.h"
#include "player/playback.h"

namespace {

constexpr int SNDH_MAX_UNRECOGNISED = 8;

enum class TextTag { Composer, Title, Ripper, Converter, Year };

struct TextTagName {
    char name[5];
    TextTag tag;
};
constexpr TextTagName text_tags[] = {
    {"COMM", TextTag::Composer},
    {"TITL", TextTag::Title},
    {"RIPP", TextTag::Ripper},
    {"CONV", TextTag::Converter},
    {"YEAR", TextTag::Year},
};

bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool tag_is(const uint8_t* p, const char* name, size_t letters) {
    return std::memcmp(p, name, letters) == 0;
}

// Control characters and blanks (codes up to 0x20) become spaces; the text
// is cut after its last visible character. Returns the length it had before.
int32_t clean_text(uint8_t* text, int32_t limit) {
    int32_t length = 0;
    int32_t visible_end = 0;
    while (length < limit && text[length] != 0) {
        if (text[length] <= 0x20) {
            text[length] = ' ';
        } else {
            visible_end = length + 1;
        }
        ++length;
    }
    if (visible_end < length) text[visible_end] = 0;
    return length;
}

int32_t skip_zeros(const uint8_t* bytes, int32_t p, int32_t end) {
    while (p < end && bytes[p] == 0) ++p;
    return p;
}

int32_t skip_text(const uint8_t* bytes, int32_t p, int32_t end) {
    while (p < end && bytes[p] != 0) ++p;
    return p + 1;
}

constexpr auto be16_at = be16_read;

// The hardware tag "FLAG" comes in two forms. "FLAG~" and a string of flag
// letters holds for every track. "FLAG" and a word per track holds offsets,
// from the 'F' of the tag, of each track's zero-terminated letters; the
// strings follow the table. The letter 'e' marks music for the STE's DMA
// sound.
struct FlagTag {
    int32_t at = -1;          // position of the tag; -1: none
    bool shared = false;      // one string for every track
    int32_t table_words = 0;  // offset form: words in the table
};

bool is_flag_letter(uint8_t c) { return c >= 'a' && c <= 'z'; }

// A table of words behind a four-letter tag at p, each the offset from the
// tag's first letter of a zero-terminated string that follows the table.
// Returns the position behind the last string and stores the number of
// words, or -1 when the table is not well formed: the table ends where the
// first string begins, and every offset must point behind the table and
// inside the header.
int32_t read_offset_table(const uint8_t* bytes, int32_t p, int32_t end, int32_t* table_words) {
    const int32_t body = p + 4;
    int32_t strings = end - p;
    int32_t last = 0;
    int32_t words = 0;
    for (int32_t q = body; q + 1 < end && q < p + strings; q += 2, ++words) {
        const auto offset = int32_t(be16_at(bytes + q));
        if (offset < 6 || offset >= end - p) return -1;
        strings = std::min(strings, offset);
        last = std::max(last, offset);
    }
    if (words == 0 || body + 2 * words > p + strings) return -1;
    *table_words = words;
    return skip_zeros(bytes, skip_text(bytes, p + last, end), end);
}

// Reads the tag at p and returns the position behind it, or -1 when it has
// neither form (it is then passed over like an unknown tag).
int32_t read_flag_tag(const uint8_t* bytes, int32_t p, int32_t end, FlagTag* tag) {
    const int32_t body = p + 4;
    if (body < end && (bytes[body] == '~' || is_flag_letter(bytes[body]))) {
        *tag = {p, true, 0};
        return skip_zeros(bytes, skip_text(bytes, body, end), end);
    }
    int32_t words = 0;
    const int32_t next = read_offset_table(bytes, p, end, &words);
    if (next >= 0) *tag = {p, false, words};
    return next;
}

uint32_t be32_at(const uint8_t* p) { return (be16_at(p) << 16) | be16_at(p + 2); }

// A table of one entry per track behind a tag ("TIME": words of seconds,
// "FRMS": longs of replay ticks), sized by the track count read so far.
struct TrackTable {
    int32_t at = -1;     // first entry; -1: no tag
    int32_t entries = 0;
};

// Reads such a table at p with entries of size bytes; the position behind it.
int32_t read_track_table(int32_t p, int32_t end, int32_t tracks, int32_t size, TrackTable* table) {
    const int32_t room = std::max(0, (end - (p + 4)) / size);
    table->at = p + 4;
    table->entries = std::min(std::max(tracks, 1), room);
    return p + 4 + table->entries * size;
}

// The flag letters of track i (0-based), or null when the tag names none.
const uint8_t* flags_of_track(const uint8_t* bytes, const FlagTag& tag, int32_t i) {
    if (tag.at < 0) return nullptr;
    if (tag.shared) return bytes + tag.at + 4;
    if (i >= tag.table_words) return nullptr;
    return bytes + tag.at + int32_t(be16_at(bytes + tag.at + 4 + 2 * i));
}

// Every SNDH track runs on the ST's YM-2149; the flag 'e' adds the STE.
uint32_t hardware_of_flags(const uint8_t* flags, int32_t limit) {
    uint32_t hardware = HW_YM2149;
    for (int32_t k = 0; flags && k < limit && flags[k] != 0; ++k)
        if (flags[k] == 'e') hardware |= HW_STE_MICROWIRE;
    return hardware;
}

}  // namespace

// The magic at offset 0 would leave no room for the branches ahead of it, so
// 0 can stand for "not found".
int32_t sndh_find_magic(const uint8_t* bytes, int32_t n) {
    if (!bytes || n < 6) return 0;
    uint32_t w = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) |
                 (uint32_t(bytes[2]) << 8) | bytes[3];
    if (w == SNDH_MAGIC) return 0;
    int32_t i = 4;
    while (w != SNDH_MAGIC && i < n) {
        w = (w << 8) | bytes[i];
        i += 1;
    }
    return w == SNDH_MAGIC ? i - 4 : 0;
}

int32_t parse_decimal(int32_t position, int32_t* out, const uint8_t* bytes, int32_t end) {
    uint32_t value = 0;
    while (position < end && is_digit(bytes[position])) {
        value = value * 10 + uint32_t(bytes[position] - '0');
        position += 1;
    }
    if (out) *out = int32_t(value);
    return position;
}

int sndh_parse(MusicDisk* disk, int32_t size) {
    if (!disk || size < 0) return -1;
    uint8_t* bytes = disk->file_data;
    TrackInfo& first = disk->tracks[0];
    disk->track_count = 0;
    first.data = bytes;
    first.data_size = size;
    first.replay = PLAYBACK_SNDH_WRAPPER;

    const int32_t magic = sndh_find_magic(bytes, size);
    if (magic == 0) return -1;
    int32_t p = magic + 4;
    const int32_t end = size - 4;
    // Texts may run into the zero bytes behind the file, never further.
    const int32_t text_limit = size + DISK_TAIL_ZEROS;
    int32_t rate_hz = 0;
    TrackTable times, frames;
    int32_t names_at = -1;
    int32_t name_words = 0;
    int unrecognised = 0;
    bool has_track_count = false;
    FlagTag flag_tag;

    while (p < end) {
        const uint8_t* tag = bytes + p;
        const TextTagName* text = nullptr;
        for (const TextTagName& t : text_tags) {
            if (tag_is(tag, t.name, 4)) text = &t;
        }
        if (text) {
            unrecognised = 0;
            auto* start = reinterpret_cast<const char*>(bytes + p + 4);
            switch (text->tag) {
            case TextTag::Composer: first.composer = start; break;
            case TextTag::Title: disk->disk_title = start; break;
            case TextTag::Ripper: first.ripper = start; break;
            case TextTag::Converter: first.converter = start; break;
            case TextTag::Year: disk->year = start; break;
            }
            p += 4 + clean_text(bytes + p + 4, text_limit - (p + 4)) + 1;
            if (p >= end) break;
            p = skip_zeros(bytes, p, end);
        } else if (tag_is(tag, "MuMo", 4) || tag_is(tag, "**", 2)) {
            unrecognised = 0;
            p += 4;
        } else if (tag_is(tag, "TIME", 4)) {
            unrecognised = 0;
            p = read_track_table(p, end, disk->track_count, 2, &times);
        } else if (tag_is(tag, "FRMS", 4)) {
            unrecognised = 0;
            p = read_track_table(p, end, disk->track_count, 4, &frames);
        } else if (const int32_t next = tag_is(tag, "#!SN", 4) ? read_offset_table(bytes, p, end, &name_words) : -1;
                   next >= 0) {
            unrecognised = 0;
            names_at = p;
            p = next;
        } else if (tag_is(tag, "##", 2)) {
            unrecognised = 0;
            p = skip_zeros(bytes, parse_decimal(p + 2, &disk->track_count, bytes, end), end);
            has_track_count = true;
        } else if (tag_is(tag, "!V", 2)) {
            unrecognised = 0;
            int32_t value = 0;
            p = skip_zeros(bytes, parse_decimal(p + 2, &value, bytes, end), end);
            if (rate_hz == 0) rate_hz = value;
        } else if (tag[0] == 'T' && tag[1] >= 'A' && tag[1] <= 'D') {
            unrecognised = 0;
            p = skip_zeros(bytes, parse_decimal(p + 2, &rate_hz, bytes, end), end);
        } else if ((tag[0] | tag[1] | tag[2] | tag[3]) == 0 || tag_is(tag, "HDNS", 4)) {
            break;
        } else if (const int32_t next = tag_is(tag, "FLAG", 4) ? read_flag_tag(bytes, p, end, &flag_tag) : -1;
                   next >= 0) {
            unrecognised = 0;
            p = next;
        } else {
            p += 4;
            while (p < end && bytes[p] != 0) ++p;
            p += 1;
            if (++unrecognised >= SNDH_MAX_UNRECOGNISED) break;
        }
    }

    // A header without a track count describes a single tune.
    if (!has_track_count) disk->track_count = 1;
    if (disk->track_count > DISK_MAX_TRACKS) disk->track_count = DISK_MAX_TRACKS;
    for (int32_t i = 0; i < disk->track_count; ++i) {
        TrackInfo& track = disk->tracks[i];
        track.replay_hz = rate_hz;
        track.subsong = i + 1;
        track.loops = 1;
        // TIME gives each track its seconds, FRMS its replay ticks; ticks
        // win where both are known (disk_validate makes the time of them).
        if (i < times.entries) track.time_ms = be16_at(bytes + times.at + 2 * i) * 1000;
        if (i < frames.entries) track.frames = be32_at(bytes + frames.at + 4 * i);
        if (i < name_words) {
            auto* name = bytes + names_at + int32_t(be16_at(bytes + names_at + 4 + 2 * i));
            clean_text(name, text_limit - int32_t(name - bytes));
            if (name[0] != 0) track.track_name = reinterpret_cast<const char*>(name);
        }
        const uint8_t* flags = flags_of_track(bytes, flag_tag, i);
        track.hardware = hardware_of_flags(flags, flags ? int32_t(text_limit - (flags - bytes)) : 0);
    }
    return 0;
}
