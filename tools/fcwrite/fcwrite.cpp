// fcwrite: text source to Future Composer module (see fcwrite.h).
#include "tools/fcwrite/fcwrite.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

namespace {

constexpr int kSamples = 10;
constexpr int kWaves = 80;
constexpr int kSeqBytes = 64;      // frequency and volume sequences, patterns
constexpr int kVolHeader = 5;      // speed, frequency sequence, vibrato x3
constexpr int kPackSubsamples = 20;
constexpr int kPackHeader = 4 + 16 * kPackSubsamples;

struct Loop {
    bool set = false;
    uint32_t start = 0, bytes = 0;
};

struct Sound {
    bool defined = false;
    std::vector<uint8_t> data;
    Loop loop;
};

struct Sample {
    Sound sound;
    bool pack = false;
    std::vector<Sound> subsamples;
};

// A sequence under construction: bytes plus labels and forward jumps.
struct ByteSeq {
    bool defined = false;
    int line = 0;  // where it was first defined
    std::vector<uint8_t> bytes;
    std::map<std::string, int> labels;
    struct Fixup { size_t at; std::string label; int line; };
    std::vector<Fixup> fixups;
};

struct Instrument {
    bool defined = false;
    int line = 0;
    uint8_t header[kVolHeader] = {1, 0, 0, 0, 0};
    ByteSeq data;
};

struct Row { uint8_t note = 0, info = 0; };

struct Pattern {
    bool defined = false;
    std::vector<Row> rows;
    bool ended = false;
};

struct Step { uint8_t bytes[13] = {}; int line = 0; };

std::string lower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
    return r;
}

std::vector<std::string> split_words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
        size_t j = i;
        while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
        if (j > i) words.emplace_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

std::optional<long> parse_number(std::string_view w) {
    if (w.empty()) return std::nullopt;
    bool negative = false;
    size_t i = 0;
    if (w[0] == '-' || w[0] == '+') {
        negative = w[0] == '-';
        i = 1;
    }
    int base = 10;
    if (w.substr(i, 1) == "$") {
        base = 16;
        i += 1;
    } else if (lower(w.substr(i, 2)) == "0x") {
        base = 16;
        i += 2;
    }
    if (i >= w.size()) return std::nullopt;
    long v = 0;
    for (; i < w.size(); ++i) {
        const int c = std::tolower(static_cast<unsigned char>(w[i]));
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0 || d >= base) return std::nullopt;
        v = v * base + d;
        if (v > 0xFFFFFFFL) return std::nullopt;
    }
    return negative ? -v : v;
}

// C-3, C#3, db3 style note names: 12 x octave + semitone.
std::optional<int> parse_note(std::string_view w) {
    if (w.size() != 3) return std::nullopt;
    static constexpr std::array<int, 7> base = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    const int letter = std::tolower(static_cast<unsigned char>(w[0]));
    if (letter < 'a' || letter > 'g') return std::nullopt;
    int semitone = base[size_t(letter - 'a')];
    if (w[1] == '#') semitone += 1;
    else if (w[1] == 'b' && letter != 'b') semitone -= 1;
    else if (w[1] != '-') return std::nullopt;
    if (!std::isdigit(static_cast<unsigned char>(w[2]))) return std::nullopt;
    const int note = 12 * (w[2] - '0') + semitone;
    if (note < 1 || note > 127) return std::nullopt;
    return note;
}

class Compiler {
public:
    explicit Compiler(std::string base_dir) : base_dir_(std::move(base_dir)) {}
    bool compile(std::string_view source);
    void write(std::vector<uint8_t>* out) const;
    std::string error;

private:
    bool fail(const std::string& message) {
        error = line_ ? "line " + std::to_string(line_) + ": " + message : message;
        return false;
    }
    bool number(const std::vector<std::string>& w, size_t i, long lo, long hi, long* v,
                const char* what);
    bool line(const std::vector<std::string>& w);
    bool sound(const std::vector<std::string>& w, size_t i, Sound* s, bool allow_loop);
    bool shape(const std::string& name, long bytes, std::vector<uint8_t>* data);
    bool record(const std::string& w, long* v);
    bool freq_tokens(ByteSeq& seq, const std::vector<std::string>& w, size_t i);
    bool vol_tokens(ByteSeq& seq, const std::vector<std::string>& w, size_t i);
    bool label_or_jump(ByteSeq& seq, const std::vector<std::string>& w, size_t* i,
                       int position_bias);
    bool pattern_row(const std::vector<std::string>& w);
    bool step(const std::vector<std::string>& w);
    bool finish_seq(ByteSeq& seq, size_t capacity, int label_bias, const char* what, int n);
    bool check_references();

    std::string base_dir_;
    int line_ = 0;
    bool smod_ = false;
    Sample samples_[kSamples];
    Sound waves_[kWaves];
    std::vector<ByteSeq> freqs_;
    std::vector<Instrument> instrs_;
    std::vector<Pattern> patterns_;
    std::vector<Step> steps_;
    Pattern* open_pattern_ = nullptr;
    uint32_t noise_ = 0x2545F491;
};

bool Compiler::number(const std::vector<std::string>& w, size_t i, long lo, long hi, long* v,
                      const char* what) {
    if (i >= w.size()) return fail(std::string("missing ") + what);
    const auto n = parse_number(w[i]);
    if (!n || *n < lo || *n > hi) {
        return fail(std::string(what) + " must be a number from " + std::to_string(lo) + " to " +
                    std::to_string(hi) + ", not \"" + w[i] + "\"");
    }
    *v = *n;
    return true;
}

bool Compiler::compile(std::string_view source) {
    size_t pos = 0;
    while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        std::string_view text = source.substr(pos, end - pos);
        ++line_;
        // '#' opens a comment at the start of a word; inside one it is a sharp (C#3).
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])))) {
                text = text.substr(0, i);
                break;
            }
        }
        const std::vector<std::string> w = split_words(text);
        if (!w.empty() && !line(w)) return false;
        pos = end + 1;
    }
    for (size_t n = 0; n < freqs_.size(); ++n)
        if (freqs_[n].defined && !finish_seq(freqs_[n], kSeqBytes, 0, "frequency sequence", int(n)))
            return false;
    for (size_t n = 0; n < instrs_.size(); ++n)
        if (instrs_[n].defined &&
            !finish_seq(instrs_[n].data, kSeqBytes - kVolHeader, kVolHeader, "volume sequence",
                        int(n)))
            return false;
    line_ = 0;
    if (steps_.empty()) return fail("the module has no step");
    return check_references();
}

// Everything the sequence plays must exist: the replay would read on into
// whatever lies behind its tables.
bool Compiler::check_references() {
    for (int n = 0; n < kSamples; ++n) {
        size_t bytes = kPackHeader;
        for (const Sound& sub : samples_[n].subsamples) bytes += sub.data.size() + 2;
        if (samples_[n].pack && bytes > 0x1FFFE)
            return fail("sample pack " + std::to_string(n) + " holds more than 65,535 words");
    }
    for (size_t n = 0; n < instrs_.size(); ++n) {
        const Instrument& in = instrs_[n];
        const uint8_t f = in.header[1];
        if (in.defined && (f >= freqs_.size() || !freqs_[f].defined)) {
            line_ = in.line;
            return fail("instrument " + std::to_string(n) + " uses frequency sequence " +
                        std::to_string(f) + ", which is not defined");
        }
    }
    for (const Step& s : steps_) {
        line_ = s.line;
        for (int v = 0; v < 4; ++v) {
            const uint8_t p = s.bytes[3 * v];
            if (p >= patterns_.size() || !patterns_[p].defined)
                return fail("pattern " + std::to_string(p) + " is not defined");
            const Pattern& pat = patterns_[p];
            for (size_t r = 0; r < pat.rows.size(); ++r) {
                const Row& row = pat.rows[r];
                if (row.note == 0x49 || (row.note & 0x7F) == 0) continue;
                const uint8_t i = uint8_t((row.info & 0x3F) + s.bytes[3 * v + 2]);
                if (i >= instrs_.size() || !instrs_[i].defined) {
                    return fail("pattern " + std::to_string(p) + " row " + std::to_string(r) +
                                " plays instrument " + std::to_string(i) + ", which is not defined");
                }
            }
        }
    }
    return true;
}

bool Compiler::finish_seq(ByteSeq& seq, size_t capacity, int label_bias, const char* what, int n) {
    const uint8_t last_command = seq.bytes.size() >= 2 ? seq.bytes[seq.bytes.size() - 2] : 0;
    const bool closed = (!seq.bytes.empty() && seq.bytes.back() == 0xE1) ||
                        last_command == 0xE0 || last_command == 0xE7;
    if (!closed) seq.bytes.push_back(0xE1);
    line_ = seq.line;
    if (seq.bytes.size() > capacity) {
        return fail(std::string(what) + " " + std::to_string(n) + " has " +
                    std::to_string(seq.bytes.size()) + " bytes; " + std::to_string(capacity) +
                    " fit");
    }
    for (const ByteSeq::Fixup& f : seq.fixups) {
        const auto it = seq.labels.find(f.label);
        if (it == seq.labels.end()) {
            line_ = f.line;
            return fail("unknown label \"" + f.label + "\"");
        }
        seq.bytes[f.at] = uint8_t(it->second + label_bias);
    }
    return true;
}

template <class T> T& grow(std::vector<T>& v, long n) {
    if (v.size() <= size_t(n)) v.resize(size_t(n) + 1);
    return v[size_t(n)];
}

bool Compiler::line(const std::vector<std::string>& w) {
    const std::string key = lower(w[0]);
    long n = 0;
    if (open_pattern_ && (key == "rest" || key == "end" || key == "---" || key == "reset" ||
                          key[0] == '$' || parse_note(w[0]))) {
        return pattern_row(w);
    }
    open_pattern_ = nullptr;
    if (key == "layout") {
        if (w.size() != 2 || (lower(w[1]) != "fc14" && lower(w[1]) != "smod"))
            return fail("layout is fc14 or smod");
        smod_ = lower(w[1]) == "smod";
        return true;
    }
    if (key == "sample") {
        if (!number(w, 1, 0, kSamples - 1, &n, "sample number")) return false;
        Sample& s = samples_[n];
        if (s.sound.defined) return fail("sample " + std::to_string(n) + " is defined twice");
        if (w.size() == 3 && lower(w[2]) == "pack") {
            s.pack = true;
            s.sound.defined = true;
            return true;
        }
        return sound(w, 2, &s.sound, true);
    }
    if (key == "subsample") {
        if (!number(w, 1, 0, kSamples - 1, &n, "sample number")) return false;
        Sample& s = samples_[n];
        if (!s.pack) return fail("sample " + std::to_string(n) + " is not a pack");
        if (s.subsamples.size() == kPackSubsamples) return fail("a pack holds 20 subsamples");
        s.subsamples.emplace_back();
        return sound(w, 2, &s.subsamples.back(), true);
    }
    if (key == "wave") {
        if (!number(w, 1, 0, kWaves - 1, &n, "waveform number")) return false;
        if (waves_[n].defined) return fail("waveform " + std::to_string(n) + " is defined twice");
        if (!sound(w, 2, &waves_[n], false)) return false;
        if (waves_[n].data.size() > 2 * 255) return fail("a waveform holds 510 bytes at most");
        return true;
    }
    if (key == "freq") {
        if (!number(w, 1, 0, 255, &n, "frequency sequence number")) return false;
        ByteSeq& seq = grow(freqs_, n);
        if (!seq.defined) seq.line = line_;
        seq.defined = true;
        return freq_tokens(seq, w, 2);
    }
    if (key == "instr") {
        if (!number(w, 1, 0, 255, &n, "instrument number")) return false;
        Instrument& in = grow(instrs_, n);
        if (in.defined) return fail("instrument " + std::to_string(n) + " is defined twice");
        in.defined = true;
        in.line = line_;
        in.data.defined = true;
        in.data.line = line_;
        for (size_t i = 2; i < w.size();) {
            const std::string k = lower(w[i]);
            long v = 0;
            if (k == "speed" || k == "freq") {
                if (!number(w, i + 1, 0, 255, &v, k.c_str())) return false;
                in.header[k == "speed" ? 0 : 1] = uint8_t(v);
                i += 2;
            } else if (k == "vibrato") {
                for (int j = 0; j < 3; ++j) {
                    static constexpr const char* what[3] = {"vibrato speed", "vibrato depth",
                                                            "vibrato delay"};
                    if (!number(w, i + 1 + size_t(j), 0, 255, &v, what[j])) return false;
                    in.header[2 + j] = uint8_t(v);
                }
                i += 4;
            } else {
                return fail("unknown instrument field \"" + w[i] + "\"");
            }
        }
        return true;
    }
    if (key == "vol") {
        if (!number(w, 1, 0, 255, &n, "instrument number")) return false;
        Instrument& in = grow(instrs_, n);
        if (!in.defined) return fail("vol before its instr line");
        return vol_tokens(in.data, w, 2);
    }
    if (key == "pattern") {
        if (!number(w, 1, 0, 255, &n, "pattern number")) return false;
        Pattern& p = grow(patterns_, n);
        if (p.defined) return fail("pattern " + std::to_string(n) + " is defined twice");
        p.defined = true;
        open_pattern_ = &p;
        return w.size() == 2 || fail("rows go on the lines after \"pattern N\"");
    }
    if (key == "step") return step(w);
    return fail("unknown keyword \"" + w[0] + "\"");
}

bool Compiler::shape(const std::string& name, long bytes, std::vector<uint8_t>* data) {
    const double pi = 3.14159265358979323846;
    for (long i = 0; i < bytes; ++i) {
        const double phase = double(i) / double(bytes);
        double v = 0;
        if (name == "square") v = phase < 0.5 ? 1.0 : -1.0;
        else if (name == "saw") v = 2.0 * phase - 1.0;
        else if (name == "triangle") v = phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase;
        else if (name == "sine") v = std::sin(2.0 * pi * phase);
        else if (name == "noise") {
            noise_ = noise_ * 1103515245u + 12345u;
            v = double(int8_t(noise_ >> 16)) / 127.0;
        } else if (name == "silence") v = 0;
        else return fail("unknown shape \"" + name + "\"");
        data->push_back(uint8_t(int8_t(std::lround(v * 127.0))));
    }
    return true;
}

bool Compiler::sound(const std::vector<std::string>& w, size_t i, Sound* s, bool allow_loop) {
    if (i >= w.size()) return fail("missing shape, hex or file");
    const std::string kind = lower(w[i]);
    size_t next = i + 1;
    if (kind == "hex") {
        for (; next < w.size() && lower(w[next]) != "loop"; ++next) {
            const auto b = parse_number(std::string("$").append(w[next].substr(w[next][0] == '$' ? 1 : 0)));
            if (!b || *b > 255) return fail("\"" + w[next] + "\" is not a hex byte");
            s->data.push_back(uint8_t(*b));
        }
    } else if (kind == "file") {
        if (next >= w.size()) return fail("missing file name");
        const std::string path = w[next][0] == '/' ? w[next] : base_dir_ + "/" + w[next];
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return fail("cannot open \"" + path + "\"");
        for (int c; (c = std::fgetc(f)) != EOF && s->data.size() < 0x1FFFE;)
            s->data.push_back(uint8_t(c));
        std::fclose(f);
        ++next;
    } else {
        long bytes = 0;
        if (!number(w, next, 2, 0x1FFFE, &bytes, "length in bytes")) return false;
        if (!shape(kind, bytes, &s->data)) return false;
        ++next;
    }
    if (s->data.size() & 1) s->data.push_back(0);
    if (s->data.empty()) return fail("a sound needs at least 2 bytes");
    if (next < w.size()) {
        if (!allow_loop || lower(w[next]) != "loop") return fail("unexpected \"" + w[next] + "\"");
        long start = 0, bytes = 0;
        if (!number(w, next + 1, 0, long(s->data.size()) - 2, &start, "loop start") ||
            !number(w, next + 2, 2, long(s->data.size()) - start, &bytes, "loop length"))
            return false;
        if ((start | bytes) & 1) return fail("loop start and length must be even");
        if (next + 3 != w.size()) return fail("unexpected \"" + w[next + 3] + "\"");
        s->loop = {true, uint32_t(start), uint32_t(bytes)};
    }
    s->defined = true;
    return true;
}

bool Compiler::record(const std::string& w, long* v) {
    const std::string k = lower(w);
    if (k.size() >= 2 && (k[0] == 's' || k[0] == 'w')) {
        const auto n = parse_number(k.substr(1));
        const long limit = k[0] == 's' ? kSamples : kWaves;
        if (!n || *n < 0 || *n >= limit) return fail("no such sound \"" + w + "\"");
        *v = k[0] == 's' ? *n : kSamples + *n;
        return true;
    }
    const auto n = parse_number(k);
    if (!n || *n < 0 || *n > 255) return fail("\"" + w + "\" is not a sound (s0-s9, w0-w79)");
    *v = *n;
    return true;
}

bool Compiler::label_or_jump(ByteSeq& seq, const std::vector<std::string>& w, size_t* i,
                             int position_bias) {
    const std::string& t = w[*i];
    if (t.size() > 1 && t.back() == ':') {
        seq.labels[t.substr(0, t.size() - 1)] = int(seq.bytes.size());
        *i += 1;
        return true;
    }
    // jump LABEL|POS
    if (*i + 1 >= w.size()) return fail("jump needs a label or a position");
    seq.bytes.push_back(0xE0);
    if (const auto n = parse_number(w[*i + 1])) {
        if (*n < 0 || *n > 63 - position_bias) return fail("jump position out of range");
        seq.bytes.push_back(uint8_t(*n + position_bias));
    } else {
        seq.fixups.push_back({seq.bytes.size(), w[*i + 1], line_});
        seq.bytes.push_back(0);
    }
    *i += 2;
    return true;
}

bool Compiler::freq_tokens(ByteSeq& seq, const std::vector<std::string>& w, size_t i) {
    while (i < w.size()) {
        const std::string t = lower(w[i]);
        long a = 0, b = 0;
        auto args = [&](const char* what_a, long lo_a, long hi_a, const char* what_b, long lo_b,
                        long hi_b) {
            return number(w, i + 1, lo_a, hi_a, &a, what_a) &&
                   (!what_b || number(w, i + 2, lo_b, hi_b, &b, what_b));
        };
        if (t.back() == ':' || t == "jump") {
            if (!label_or_jump(seq, w, &i, 0)) return false;
        } else if (t == "end") {
            seq.bytes.push_back(0xE1);
            i += 1;
        } else if (t == "sample" || t == "change") {
            if (i + 1 >= w.size()) return fail("missing sound");
            if (!record(w[i + 1], &a)) return false;
            seq.bytes.insert(seq.bytes.end(), {uint8_t(t == "sample" ? 0xE2 : 0xE4), uint8_t(a)});
            i += 2;
        } else if (t == "pack") {
            if (i + 1 >= w.size()) return fail("missing sound");
            if (!record(w[i + 1], &a) || !number(w, i + 2, 0, 255, &b, "subsample")) return false;
            seq.bytes.insert(seq.bytes.end(), {0xE9, uint8_t(a), uint8_t(b)});
            i += 3;
        } else if (t == "vibrato" || t == "bend") {
            const bool vib = t == "vibrato";
            if (!args(vib ? "vibrato speed" : "bend speed", vib ? 0 : -128, vib ? 255 : 127,
                      vib ? "vibrato depth" : "bend time", 0, 255))
                return false;
            seq.bytes.insert(seq.bytes.end(), {uint8_t(vib ? 0xE3 : 0xEA), uint8_t(a), uint8_t(b)});
            i += 3;
        } else if (t == "hold" || t == "goto") {
            if (!args(t == "hold" ? "hold ticks" : "sequence number", 0, 255, nullptr, 0, 0))
                return false;
            seq.bytes.insert(seq.bytes.end(), {uint8_t(t == "hold" ? 0xE8 : 0xE7), uint8_t(a)});
            i += 2;
        } else if (const auto note = parse_note(t)) {
            seq.bytes.push_back(uint8_t(0x80 | *note));
            i += 1;
        } else if (t[0] == '$') {
            if (!number(w, i, 0, 255, &a, "raw byte")) return false;
            seq.bytes.push_back(uint8_t(a));
            i += 1;
        } else if (const auto n = parse_number(t)) {
            if (*n < -127 || *n > 127) return fail("transpose out of range");
            seq.bytes.push_back(uint8_t(*n & 0x7F));  // -N wraps within the 7-bit note space
            i += 1;
        } else {
            return fail("unknown frequency token \"" + w[i] + "\"");
        }
    }
    return true;
}

bool Compiler::vol_tokens(ByteSeq& seq, const std::vector<std::string>& w, size_t i) {
    while (i < w.size()) {
        const std::string t = lower(w[i]);
        long a = 0, b = 0;
        if (t.back() == ':' || t == "jump") {
            if (!label_or_jump(seq, w, &i, kVolHeader)) return false;
        } else if (t == "end") {
            seq.bytes.push_back(0xE1);
            i += 1;
        } else if (t == "slide") {
            if (!number(w, i + 1, -128, 127, &a, "slide speed") ||
                !number(w, i + 2, 0, 255, &b, "slide time"))
                return false;
            seq.bytes.insert(seq.bytes.end(), {0xEA, uint8_t(a), uint8_t(b)});
            i += 3;
        } else if (t == "hold") {
            if (!number(w, i + 1, 0, 255, &a, "hold ticks")) return false;
            seq.bytes.insert(seq.bytes.end(), {0xE8, uint8_t(a)});
            i += 2;
        } else if (t[0] == '$') {
            if (!number(w, i, 0, 255, &a, "raw byte")) return false;
            seq.bytes.push_back(uint8_t(a));
            i += 1;
        } else {
            if (!number(w, i, 0, 64, &a, "volume")) return false;
            seq.bytes.push_back(uint8_t(a));
            i += 1;
        }
    }
    return true;
}

bool Compiler::pattern_row(const std::vector<std::string>& w) {
    Pattern& p = *open_pattern_;
    if (p.ended) return fail("rows after the end of the pattern");
    const std::string key = lower(w[0]);
    if (key == "end") {
        if (w.size() != 1) return fail("end stands alone");
        if (p.rows.size() == 32) return fail("a pattern holds 32 rows");
        p.rows.push_back({0x49, 0});
        p.ended = true;
        return true;
    }
    if (key == "rest") {
        long n = 0;
        if (!number(w, 1, 1, 32, &n, "rest rows")) return false;
        if (p.rows.size() + size_t(n) > 32) return fail("a pattern holds 32 rows");
        p.rows.resize(p.rows.size() + size_t(n));
        return true;
    }
    if (p.rows.size() == 32) return fail("a pattern holds 32 rows");
    Row row;
    long v = 0;
    if (const auto note = parse_note(w[0])) row.note = uint8_t(*note);
    else if (key == "---") row.note = 0;
    else if (key == "reset") row.note = 0x80;
    else if (!number(w, 0, 0, 255, &v, "note byte")) return false;
    else row.note = uint8_t(v);
    size_t i = 1;
    if (i < w.size() && parse_number(w[i])) {
        if (!number(w, i, 0, 63, &v, "instrument")) return false;
        row.info = uint8_t(v);
        ++i;
    }
    long amount = -1;
    for (; i < w.size(); ++i) {
        const std::string k = lower(w[i]);
        if (k == "porta") {
            if (!number(w, i + 1, 0, 255, &amount, "portamento amount")) return false;
            row.info |= 0x80;
            ++i;
        } else if (k == "portaoff") {
            row.info |= 0x40;
        } else {
            return fail("unexpected \"" + w[i] + "\" in a row");
        }
    }
    p.rows.push_back(row);
    if (amount >= 0) {
        // The amount is the info byte of the following row, which is added
        // here as an empty row.
        if (p.rows.size() == 32) return fail("porta on the last row has no row for its amount");
        p.rows.push_back({0, uint8_t(amount)});
    }
    return true;
}

bool Compiler::step(const std::vector<std::string>& w) {
    Step s;
    size_t i = 1;
    for (int v = 0; v < 4; ++v, ++i) {
        if (i >= w.size()) return fail("a step names four patterns");
        long field[3] = {0, 0, 0};
        size_t start = 0;
        const std::string& t = w[i];
        for (int f = 0; f < 3; ++f) {
            const size_t slash = t.find('/', start);
            const std::string part = t.substr(start, slash == std::string::npos ? slash : slash - start);
            const auto n = parse_number(part);
            const long lo = f == 0 ? 0 : -128, hi = 255;
            if (!n || *n < lo || *n > hi) return fail("bad pattern/transpose \"" + t + "\"");
            field[f] = *n;
            if (slash == std::string::npos) break;
            if (f == 2) return fail("bad pattern/transpose \"" + t + "\"");
            start = slash + 1;
        }
        for (int f = 0; f < 3; ++f) s.bytes[3 * v + f] = uint8_t(field[f]);
    }
    if (i < w.size()) {
        long speed = 0;
        if (lower(w[i]) != "speed" || !number(w, i + 1, 1, 255, &speed, "speed"))
            return error.empty() ? fail("unexpected \"" + w[i] + "\"") : false;
        if (i + 2 != w.size()) return fail("unexpected \"" + w[i + 2] + "\"");
        s.bytes[12] = uint8_t(speed);
    }
    s.line = line_;
    steps_.push_back(s);
    return true;
}

void put32(std::vector<uint8_t>& m, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
}
void put16(std::vector<uint8_t>& m, size_t at, uint32_t v) {
    m[at] = uint8_t(v >> 8);
    m[at + 1] = uint8_t(v);
}

// Description fields of a sound: loop start in bytes, loop length in words.
// Without a loop the voice loops on the two silent bytes behind the sound.
void loop_fields(const Sound& s, uint32_t* start, uint32_t* words) {
    *start = s.loop.set ? s.loop.start : uint32_t(s.data.size());
    *words = s.loop.set ? s.loop.bytes / 2 : 1;
}

void Compiler::write(std::vector<uint8_t>* out) const {
    std::vector<uint8_t>& m = *out;
    const size_t header = smod_ ? 100 : 180;
    m.assign(header, 0);
    const char* magic = smod_ ? "SMOD" : "FC14";
    for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(magic[i]);
    for (const Step& s : steps_) m.insert(m.end(), s.bytes, s.bytes + 13);
    put32(m, 4, uint32_t(13 * steps_.size()));

    auto section = [&](size_t offset_field, size_t length_field, size_t count, auto&& fill) {
        put32(m, offset_field, uint32_t(m.size()));
        const size_t start = m.size();
        m.resize(start + kSeqBytes * count, 0);
        for (size_t n = 0; n < count; ++n) fill(n, &m[start + kSeqBytes * n]);
        if (length_field) put32(m, length_field, uint32_t(kSeqBytes * count));
    };
    section(8, 12, patterns_.size(), [&](size_t n, uint8_t* p) {
        const Pattern& pat = patterns_[n];
        size_t r = 0;
        for (; r < pat.rows.size(); ++r) {
            p[2 * r] = pat.rows[r].note;
            p[2 * r + 1] = pat.rows[r].info;
        }
        if (r < 32 && !pat.ended) p[2 * r] = 0x49;
    });
    section(16, 20, freqs_.size(), [&](size_t n, uint8_t* p) {
        const ByteSeq& s = freqs_[n];
        if (!s.defined) p[0] = 0xE1;
        for (size_t i = 0; i < s.bytes.size(); ++i) p[i] = s.bytes[i];
    });
    section(24, 28, instrs_.size(), [&](size_t n, uint8_t* p) {
        const Instrument& in = instrs_[n];
        for (int i = 0; i < kVolHeader; ++i) p[i] = in.header[i];
        p[kVolHeader] = 0xE1;
        for (size_t i = 0; i < in.data.bytes.size(); ++i) p[kVolHeader + i] = in.data.bytes[i];
    });

    // Paula fetches words: the sounds (and the waves behind them) start on an
    // even offset, whatever the odd number of sequence steps left before them.
    if (m.size() & 1) m.push_back(0);
    put32(m, 32, uint32_t(m.size()));
    for (int n = 0; n < kSamples; ++n) {
        const Sample& s = samples_[n];
        std::vector<uint8_t> data = s.sound.data;
        if (s.pack) {
            data.assign(kPackHeader, 0);
            data[0] = 'S', data[1] = 'S', data[2] = 'M', data[3] = 'P';
            uint32_t offset = 0;
            for (size_t k = 0; k < s.subsamples.size(); ++k) {
                const Sound& sub = s.subsamples[k];
                uint32_t ls = 0, lw = 0;
                loop_fields(sub, &ls, &lw);
                const size_t d = 4 + 16 * k;
                put32(data, d, offset);
                put16(data, d + 4, uint32_t(sub.data.size() / 2));
                put16(data, d + 6, ls);
                put16(data, d + 8, lw);
                data.insert(data.end(), sub.data.begin(), sub.data.end());
                data.insert(data.end(), {0, 0});
                offset += uint32_t(sub.data.size()) + 2;
            }
        }
        const size_t d = 40 + 6 * size_t(n);
        uint32_t ls = 0, lw = 0;
        Sound shaped{true, data, s.pack ? Loop{} : s.sound.loop};
        loop_fields(shaped, &ls, &lw);
        put16(m, d, uint32_t(data.size() / 2));
        put16(m, d + 2, data.empty() ? 0 : ls);
        put16(m, d + 4, data.empty() ? 0 : lw);
        m.insert(m.end(), data.begin(), data.end());
        m.insert(m.end(), {0, 0});
    }
    if (!smod_) {
        if (m.size() & 1) m.push_back(0);
        put32(m, 36, uint32_t(m.size()));
        for (int n = 0; n < kWaves; ++n) {
            m[100 + size_t(n)] = uint8_t(waves_[n].data.size() / 2);
            m.insert(m.end(), waves_[n].data.begin(), waves_[n].data.end());
        }
    }
}

}  // namespace

int fc_write_module(std::string_view source, const std::string& base_dir,
                    std::vector<uint8_t>* module, std::string* error) {
    Compiler c(base_dir.empty() ? std::string(".") : base_dir);
    if (!c.compile(source)) {
        if (error) *error = c.error;
        return -1;
    }
    if (module) c.write(module);
    return 0;
}
