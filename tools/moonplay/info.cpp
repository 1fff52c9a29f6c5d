// moonplay info: the disk and its tracks as a table, or as one JSON object.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "player/music_disk.h"
#include "tools/moonplay/atari_text.h"
#include "tools/moonplay/commands.h"
#include "tools/moonplay/session.h"

namespace {

constexpr size_t INFO_MAX_COLUMN = 32;  // longer texts are cut in the table

std::string format_text(const FileKind& kind) {
    std::string text = kind.format;
    if (kind.ice_levels == 1) text += ", ICE-packed";
    if (kind.ice_levels > 1) text += ", ICE-packed " + std::to_string(kind.ice_levels) + " times";
    return text;
}

std::string length_text(const TrackInfo& t) { return t.time_ms ? clock_text_ms(t.time_ms) : "endless"; }

// Characters, not bytes, of UTF-8 text.
size_t display_width(const std::string& s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

std::string cut(const std::string& s, size_t width) {
    std::string out;
    size_t chars = 0;
    for (char c : s) {
        const bool starts_char = (uint8_t(c) & 0xC0) != 0x80;
        if (starts_char && ++chars > width) break;
        out.push_back(c);
    }
    return out;
}

void print_table(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], std::min(display_width(row[c]), INFO_MAX_COLUMN));
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < row.size(); ++c) {
            const std::string cell = cut(row[c], INFO_MAX_COLUMN);
            line += cell;
            if (c + 1 < row.size()) line += std::string(widths[c] - display_width(cell) + 2, ' ');
        }
        std::printf("%s\n", line.c_str());
    }
}

void print_text(const Session& s) {
    const MusicDisk& d = *s.disk;
    std::printf("File:      %s\nFormat:    %s\nTitle:     %s\nHardware:  %s\nTracks:    %d (default %d)\n\n",
                s.path.c_str(), format_text(s.kind).c_str(), atari_text_utf8(d.disk_title).c_str(),
                hardware_names[d.hardware & HW_ALL], d.track_count, d.default_track + 1);
    std::vector<std::vector<std::string>> rows = {
        {"", "#", "title", "composer", "author", "ripper", "converter", "Hz", "length"}};
    for (int i = 0; i < d.track_count; ++i) {
        const TrackInfo& t = d.tracks[i];
        rows.push_back({i == d.default_track ? "*" : "", std::to_string(i + 1), atari_text_utf8(t.track_title),
                        atari_text_utf8(t.composer), atari_text_utf8(t.author), atari_text_utf8(t.ripper),
                        atari_text_utf8(t.converter), std::to_string(t.replay_hz), length_text(t)});
    }
    print_table(rows);
    std::printf("\n* default track\n");
}

void print_json(const Session& s) {
    const MusicDisk& d = *s.disk;
    std::printf("{\n  \"format\": %s,\n  \"ice_packed\": %s,\n  \"title\": %s,\n  \"hardware\": %s,\n"
                "  \"default_track\": %d,\n  \"tracks\": [",
                atari_text_json(s.kind.format.c_str()).c_str(), s.kind.ice_levels > 0 ? "true" : "false",
                atari_text_json(d.disk_title).c_str(), atari_text_json(hardware_names[d.hardware & HW_ALL]).c_str(),
                d.default_track + 1);
    for (int i = 0; i < d.track_count; ++i) {
        const TrackInfo& t = d.tracks[i];
        const std::string length = t.time_ms ? std::to_string(t.time_ms) : "null";
        std::printf("%s\n    {\"number\": %d, \"title\": %s, \"composer\": %s, \"author\": %s, \"ripper\": %s, "
                    "\"converter\": %s, \"replay_hz\": %d, \"length_ms\": %s}",
                    i ? "," : "", i + 1, atari_text_json(t.track_title).c_str(), atari_text_json(t.composer).c_str(),
                    atari_text_json(t.author).c_str(), atari_text_json(t.ripper).c_str(),
                    atari_text_json(t.converter).c_str(), t.replay_hz, length.c_str());
    }
    std::printf("\n  ]\n}\n");
}

}  // namespace

int run_info(const InfoOptions& o) {
    return session_run(o.file, [&](Session& s) {
        if (o.json) {
            print_json(s);
        } else {
            print_text(s);
        }
        return std::fflush(stdout) == 0 ? 0 : session_report("", "cannot write standard output", EXIT_OUTPUT);
    });
}
