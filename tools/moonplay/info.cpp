// moonplay info: the disk and its tracks as a table, or as JSON: one object
// for one file, an array for several, or one object a line (JSON Lines).
//
// The texts are shown as the file gives them. What the loaders fill in where
// a file says nothing ("N/A", "unknown", the generic titles of Amiga
// modules, an author copied from the composer) is left out of the table and
// is null in JSON. SNDH files name the STE in their flags when they remember
// to; a file that does not is played for a moment, and DMA sound heard in
// that moment adds the STE to its hardware.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "chips/ste_sound.h"
#include "player/music_disk.h"
#include "tools/moonplay/atari_text.h"
#include "tools/moonplay/batch.h"
#include "tools/moonplay/commands.h"
#include "tools/moonplay/session.h"

namespace {

// How long the default track is played to hear whether it uses DMA sound.
constexpr int64_t INFO_STE_PROBE_FRAMES = 3 * SESSION_RATE;
constexpr int32_t INFO_STE_PROBE_BLOCK = 441;   // 10 ms: DMA sound is checked this often

const char* given(const char* s) { return session_given_text(s); }

// The author, or null when it is the composer copied by the loader.
const char* given_author(const TrackInfo& t) { return t.author == t.composer ? nullptr : given(t.author); }

std::string format_text(const FileKind& kind) {
    std::string text = kind.format;
    if (kind.ice_levels == 1) text += ", ICE-packed";
    if (kind.ice_levels > 1) text += ", ICE-packed " + std::to_string(kind.ice_levels) + " times";
    return text;
}

std::string length_text(const TrackInfo& t) { return t.time_ms ? clock_text_ms(t.time_ms) : "endless"; }

// True when the default track plays DMA sound within its first seconds.
bool plays_dma_sound(Session& s) {
    if (session_request_track(&s, 0, -1) != 0) return false;
    static uint32_t block[INFO_STE_PROBE_BLOCK];
    for (int64_t done = 0; done < INFO_STE_PROBE_FRAMES; done += INFO_STE_PROBE_BLOCK) {
        if (player_render(block, INFO_STE_PROBE_BLOCK) < 0) return false;
        if (ste_dma_played()) return true;
    }
    return false;
}

// The disk's hardware, the STE added when the music is heard to use it.
uint32_t hardware_of(Session& s) {
    uint32_t hw = s.disk->hardware;
    if (s.kind.format == "SNDH" && !(hw & HW_STE_MICROWIRE) && plays_dma_sound(s)) hw |= HW_STE_MICROWIRE;
    return hw;
}

std::string hardware_text(uint32_t hw) {
    std::string text;
    for (uint32_t bit : {HW_YM2149, HW_STE_MICROWIRE, HW_AMIGA_PAULA}) {
        if (!(hw & bit)) continue;
        if (!text.empty()) text += " & ";
        text += hardware_names[bit];
    }
    return text.empty() ? hardware_names[0] : text;
}

// Characters, not bytes, of UTF-8 text.
size_t display_width(const std::string& s) {
    return size_t(std::count_if(s.begin(), s.end(), [](char c) { return (uint8_t(c) & 0xC0) != 0x80; }));
}

// Prints rows as columns; a column empty below its heading is left out.
void print_table(const std::vector<std::vector<std::string>>& rows) {
    const size_t columns = rows[0].size();
    std::vector<size_t> widths(columns, 0);
    std::vector<bool> used(columns, false);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t c = 0; c < columns; ++c) {
            widths[c] = std::max(widths[c], display_width(rows[r][c]));
            if (r > 0 && !rows[r][c].empty()) used[c] = true;
        }
    }
    used[0] = true;   // the default track's mark
    for (const auto& row : rows) {
        std::string line;
        for (size_t c = 0; c < columns; ++c) {
            if (!used[c]) continue;
            if (!line.empty() || c > 0) line += "  ";
            line += row[c];
            line += std::string(widths[c] - display_width(row[c]), ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::printf("%s\n", line.c_str());
    }
}

std::string shown(const char* s) { return atari_text_utf8(s); }

void print_text(Session& s) {
    const MusicDisk& d = *s.disk;
    const char* title = given(d.disk_title);
    std::printf("File:      %s\nFormat:    %s\nTitle:     %s\nHardware:  %s\nTracks:    %d (default %d)\n\n",
                s.path.c_str(), format_text(s.kind).c_str(), title ? shown(title).c_str() : "-",
                hardware_text(hardware_of(s)).c_str(), d.track_count, d.default_track + 1);
    std::vector<std::vector<std::string>> rows = {
        {"", "#", "title", "composer", "author", "ripper", "converter", "Hz", "length"}};
    for (int i = 0; i < d.track_count; ++i) {
        const TrackInfo& t = d.tracks[i];
        rows.push_back({i == d.default_track ? "*" : "", std::to_string(i + 1), shown(given(t.track_title)),
                        shown(given(t.composer)), shown(given_author(t)), shown(given(t.ripper)),
                        shown(given(t.converter)), std::to_string(t.replay_hz), length_text(t)});
    }
    print_table(rows);
    std::printf("\n* default track\n");
}

std::string json_text(const char* s) { return given(s) ? atari_text_json(s) : "null"; }

// One file as a JSON object; on one line when compact.
void print_json(Session& s, bool compact, const char* indent) {
    const MusicDisk& d = *s.disk;
    const std::string nl = compact ? "" : "\n";
    const std::string in1 = compact ? "" : std::string(indent) + "  ";
    const std::string in2 = compact ? "" : std::string(indent) + "    ";
    const char* sp = compact ? "" : " ";
    std::string out = "{" + nl;
    auto field = [&](const std::string& name, const std::string& value, bool last = false) {
        out += in1 + "\"" + name + "\":" + sp + value + (last ? "" : ",") + (last ? "" : compact ? "" : "\n");
    };
    field("file", atari_text_json(s.path.c_str()));
    field("format", atari_text_json(s.kind.format.c_str()));
    field("ice_packed", s.kind.ice_levels > 0 ? "true" : "false");
    field("title", json_text(d.disk_title));
    field("hardware", atari_text_json(hardware_text(hardware_of(s)).c_str()));
    field("default_track", std::to_string(d.default_track + 1));
    std::string tracks = "[";
    for (int i = 0; i < d.track_count; ++i) {
        const TrackInfo& t = d.tracks[i];
        const std::string length = t.time_ms ? std::to_string(t.time_ms) : "null";
        const char* author = given_author(t);
        tracks += std::string(i ? "," : "") + nl + in2 + "{\"number\":" + sp + std::to_string(i + 1) + "," + sp +
                  "\"title\":" + sp + json_text(t.track_title) + "," + sp + "\"composer\":" + sp +
                  json_text(t.composer) + "," + sp + "\"author\":" + sp + (author ? atari_text_json(author) : "null") +
                  "," + sp + "\"ripper\":" + sp + json_text(t.ripper) + "," + sp + "\"converter\":" + sp +
                  json_text(t.converter) + "," + sp + "\"replay_hz\":" + sp + std::to_string(t.replay_hz) + "," + sp +
                  "\"length_ms\":" + sp + length + "}";
    }
    tracks += nl + in1 + "]";
    field("tracks", tracks, true);
    out += nl + std::string(compact ? "" : indent) + "}";
    std::fputs(out.c_str(), stdout);
}

}  // namespace

int run_info(const InfoOptions& o) {
    const std::vector<std::string> files = batch_expand_inputs(o.files);
    // One file named as such gives one object; several, or a folder, an array.
    const bool array = o.json && !o.jsonl && (files.size() != 1 || o.files.size() != 1 || files[0] != o.files[0]);
    if (array) std::printf("[");
    int worst = 0;
    size_t shown_count = 0;
    for (const std::string& path : files) {
        const int rc = session_run(path, [&](Session& s) {
            if (o.jsonl) {
                print_json(s, true, "");
                std::printf("\n");
            } else if (o.json) {
                if (array) std::printf("%s\n  ", shown_count ? "," : "");
                print_json(s, false, array ? "  " : "");
                if (!array) std::printf("\n");
            } else {
                if (shown_count) std::printf("\n");
                print_text(s);
            }
            ++shown_count;
            return 0;
        });
        worst = std::max(worst, rc);
        // Messages about the next file come after this one's listing.
        std::fflush(stdout);
    }
    if (array) std::printf("%s]\n", shown_count ? "\n" : "");
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (errno == EPIPE) return worst;   // the reader left: nothing to tell it
        return session_report("", "cannot write standard output", EXIT_OUTPUT);
    }
    return worst;
}
