// jcwrite: JamCracker modules from a record or a text source (see jcwrite.h).
#include "tools/jcwrite/jcwrite.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

namespace {

constexpr size_t kNameBytes = 31;
constexpr size_t kRowBytes = 32;
constexpr uint32_t kMaxCount = 0xFFFF;
constexpr uint32_t kMaxSampleBytes = 0x40000;  // a quarter of the Amiga's 1 MiB chip RAM

void put_be16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void put_be32(std::vector<uint8_t>& out, uint32_t v) {
    put_be16(out, v >> 16);
    put_be16(out, v & 0xFFFF);
}

// Numbers: decimal, $hex or 0xhex, optionally negative.
std::optional<long> number(std::string_view w) {
    bool negative = false;
    if (!w.empty() && w[0] == '-') {
        negative = true;
        w.remove_prefix(1);
    }
    int base = 10;
    if (w.starts_with("$")) {
        base = 16;
        w.remove_prefix(1);
    } else if (w.starts_with("0x") || w.starts_with("0X")) {
        base = 16;
        w.remove_prefix(2);
    }
    long v = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), v, base);
    if (w.empty() || ec != std::errc() || end != w.data() + w.size() || v > 0xFFFFFF)
        return std::nullopt;
    return negative ? -v : v;
}

std::vector<std::string> words_of(std::string_view line) {
    std::istringstream in{std::string(line)};
    return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

// One cycle of a shape over `cycle` bytes, signed 8-bit, repeated to `bytes`.
std::optional<std::vector<uint8_t>> shape(const std::string& name, long bytes, long cycle) {
    constexpr double kPi = 3.14159265358979323846;
    std::vector<uint8_t> out(static_cast<size_t>(bytes));
    uint32_t noise = 0x1234567;
    for (long i = 0; i < bytes; ++i) {
        const double x = double(i % cycle) / double(cycle);  // 0 .. 1
        int v;
        if (name == "square") v = x < 0.5 ? 127 : -128;
        else if (name == "saw") v = int(std::lround(-128.0 + 255.0 * x));
        else if (name == "triangle") v = int(std::lround(x < 0.5 ? -128.0 + 510.0 * x : 382.0 - 510.0 * x));
        else if (name == "sine") v = int(std::lround(127.0 * std::sin(2.0 * kPi * x)));
        else if (name == "noise") {
            noise = noise * 1103515245u + 12345u;
            v = int(int8_t(noise >> 16));
        } else if (name == "silence") v = 0;
        else return std::nullopt;
        out[size_t(i)] = uint8_t(v);
    }
    return out;
}

class Parser {
public:
    Parser(const std::string& base_dir, JcModule* m) : base_dir_(base_dir), m_(m) {}

    bool line(int number, std::string_view text) {
        line_ = number;
        const size_t hash = text.find('#');
        if (hash != std::string_view::npos) text = text.substr(0, hash);
        const std::vector<std::string> w = words_of(text);
        if (w.empty()) return true;
        if (w[0] == "instr") return instrument(w);
        if (w[0] == "pattern") return pattern(w);
        if (w[0] == "row") return row(text.substr(text.find("row") + 3));
        if (w[0] == "rest") return rest(w);
        if (w[0] == "song") return song(w);
        return fail("unknown keyword '" + w[0] + "'");
    }

    bool finish() {
        line_ = 0;
        if (!close_pattern()) return false;
        for (size_t i = 0; i < defined_instruments_.size(); ++i)
            if (!defined_instruments_[i]) return fail("instrument " + std::to_string(i) + " is not defined");
        for (size_t i = 0; i < defined_patterns_.size(); ++i)
            if (!defined_patterns_[i]) return fail("pattern " + std::to_string(i) + " is not defined");
        if (m_->song.empty()) return fail("no song positions");
        for (const Use& u : pattern_uses_)
            if (u.number >= m_->patterns.size()) return fail_at(u.line, "pattern " + std::to_string(u.number) + " is not defined");
        for (const Use& u : instrument_uses_)
            if (u.number >= m_->instruments.size()) return fail_at(u.line, "instrument " + std::to_string(u.number) + " is not defined");
        return true;
    }

    std::string error;

private:
    struct Use { size_t number; int line; };

    bool fail(const std::string& message) { return fail_at(line_, message); }
    bool fail_at(int line, const std::string& message) {
        error = line > 0 ? "line " + std::to_string(line) + ": " + message : message;
        return false;
    }

    std::optional<long> ranged(const std::string& w, long lo, long hi, const char* what) {
        const std::optional<long> v = number(w);
        if (!v || *v < lo || *v > hi) {
            fail(std::string("bad ") + what + " '" + w + "' (" + std::to_string(lo) + "-" + std::to_string(hi) + ")");
            return std::nullopt;
        }
        return v;
    }

    bool instrument(const std::vector<std::string>& w) {
        if (!close_pattern()) return false;
        if (w.size() < 3) return fail("instr N SOUND ...");
        const auto n = ranged(w[1], 0, 255, "instrument number");
        if (!n) return false;
        if (size_t(*n) < defined_instruments_.size() && defined_instruments_[size_t(*n)])
            return fail("instrument " + w[1] + " defined twice");
        JcInstrument ins;
        size_t i = 2;
        if (w[2] == "hex") {
            for (i = 3; i < w.size() && number(w[i]); ++i) {
                const auto b = ranged(w[i], -128, 255, "byte");
                if (!b) return false;
                ins.sample.push_back(uint8_t(*b));
            }
        } else if (w[2] == "file") {
            if (w.size() < 4) return fail("instr N file PATH");
            std::ifstream in(base_dir_ + "/" + w[3], std::ios::binary);
            if (!in) return fail("cannot read " + w[3]);
            ins.sample.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            i = 4;
        } else {
            if (w.size() < 4) return fail("instr N SHAPE BYTES");
            const auto bytes = ranged(w[3], 2, kMaxSampleBytes, "sample size");
            if (!bytes) return false;
            long cycle = *bytes;
            i = 4;
            if (i + 1 < w.size() && w[i] == "cycle") {
                const auto c = ranged(w[i + 1], 2, *bytes, "cycle");
                if (!c) return false;
                cycle = *c;
                i += 2;
            }
            auto data = shape(w[2], *bytes, cycle);
            if (!data) return fail("unknown shape '" + w[2] + "'");
            ins.sample = std::move(*data);
        }
        if (ins.sample.size() > kMaxSampleBytes) return fail("sample larger than 256 KiB");
        for (; i < w.size(); ++i) {
            if (w[i] == "loop") ins.flags |= JC_FLAG_LOOP;
            else if (w[i] == "wave") ins.flags |= JC_FLAG_WAVE;
            else if (w[i] == "name" && i + 1 < w.size()) ins.name = w[++i];
            else return fail("unexpected '" + w[i] + "'");
        }
        if (ins.name.size() > kNameBytes) return fail("name longer than 31 bytes");
        if (m_->instruments.size() <= size_t(*n)) {
            m_->instruments.resize(size_t(*n) + 1);
            defined_instruments_.resize(size_t(*n) + 1);
        }
        m_->instruments[size_t(*n)] = std::move(ins);
        defined_instruments_[size_t(*n)] = true;
        return true;
    }

    bool pattern(const std::vector<std::string>& w) {
        if (!close_pattern()) return false;
        if (w.size() != 2 && !(w.size() == 4 && w[2] == "rows")) return fail("pattern N [rows R]");
        const auto n = ranged(w[1], 0, long(kMaxCount) - 1, "pattern number");
        if (!n) return false;
        if (size_t(*n) < defined_patterns_.size() && defined_patterns_[size_t(*n)])
            return fail("pattern " + w[1] + " defined twice");
        rows_word_ = 0;
        if (w.size() == 4) {
            const auto r = ranged(w[3], 1, kMaxCount, "rows");
            if (!r) return false;
            rows_word_ = int(*r);
        }
        if (m_->patterns.size() <= size_t(*n)) {
            m_->patterns.resize(size_t(*n) + 1);
            defined_patterns_.resize(size_t(*n) + 1);
        }
        defined_patterns_[size_t(*n)] = true;
        open_ = &m_->patterns[size_t(*n)];
        open_line_ = line_;
        return true;
    }

    bool close_pattern() {
        if (!open_) return true;
        JcPattern& p = *open_;
        open_ = nullptr;
        if (rows_word_ == 0) {
            if (p.data.empty()) return fail_at(open_line_, "pattern without rows");
            if (p.data.size() > kMaxCount) return fail_at(open_line_, "more than 65,535 rows");
            p.rows = uint16_t(p.data.size());
        } else {
            if (p.data.size() > size_t(rows_word_))
                return fail_at(open_line_, "more rows than the pattern's rows word");
            p.rows = uint16_t(rows_word_);
        }
        return true;
    }

    bool rest(const std::vector<std::string>& w) {
        if (!open_) return fail("rest outside a pattern");
        if (w.size() != 2) return fail("rest K");
        const auto k = ranged(w[1], 1, kMaxCount, "row count");
        if (!k) return false;
        open_->data.resize(open_->data.size() + size_t(*k));
        return true;
    }

    bool row(std::string_view cells) {
        if (!open_) return fail("row outside a pattern");
        JcRow r;
        size_t voice = 0;
        for (;;) {
            const size_t bar = cells.find('|');
            if (voice == 4) return fail("more than four cells");
            if (!cell(words_of(cells.substr(0, bar)), &r[voice])) return false;
            ++voice;
            if (bar == std::string_view::npos) break;
            cells.remove_prefix(bar + 1);
        }
        open_->data.push_back(r);
        return true;
    }

    bool cell(const std::vector<std::string>& tokens, JcEntry* e) {
        for (const std::string& t : tokens) {
            if (t == "---") continue;
            if (t == "glide") { e->speed |= JC_SPEED_GLIDE; continue; }
            if (t == "abs") { e->speed |= JC_SPEED_ABSOLUTE; continue; }
            const size_t eq = t.find('=');
            if (eq == std::string::npos) {
                const size_t colon = t.find(':');
                const auto note = ranged(t.substr(0, colon), 1, 255, "note");
                if (!note) return false;
                e->note = uint8_t(*note);
                if (colon != std::string::npos) {
                    const auto ins = ranged(t.substr(colon + 1), 0, 255, "instrument");
                    if (!ins) return false;
                    e->instrument = uint8_t(*ins);
                }
                instrument_uses_.push_back({e->instrument, line_});
                continue;
            }
            const std::string key = t.substr(0, eq), value = t.substr(eq + 1);
            if (key == "raw") {
                if (value.size() != 16) return fail("raw= takes 16 hex digits");
                uint8_t b[8];
                for (int i = 0; i < 8; ++i) {
                    const auto v = number(std::string("$").append(value, size_t(2 * i), 2));
                    if (!v) return fail("bad raw bytes '" + value + "'");
                    b[i] = uint8_t(*v);
                }
                *e = {b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]};
                continue;
            }
            if (key == "speed") {
                const auto s = ranged(value, 1, 15, "speed");
                if (!s) return false;
                e->speed = uint8_t((e->speed & 0xF0) | *s);
                continue;
            }
            uint8_t* field = key == "arp"     ? &e->arpeggio
                             : key == "vib"   ? &e->vibrato
                             : key == "phase" ? &e->phase
                             : key == "vol"   ? &e->volume
                             : key == "porta" ? &e->porta
                                              : nullptr;
            if (!field) return fail("unknown command '" + key + "'");
            const auto v = ranged(value, 0, 255, key.c_str());
            if (!v) return false;
            *field = uint8_t(*v);
        }
        return true;
    }

    bool song(const std::vector<std::string>& w) {
        if (!close_pattern()) return false;
        for (size_t i = 1; i < w.size(); ++i) {
            const auto p = ranged(w[i], 0, long(kMaxCount) - 1, "pattern number");
            if (!p) return false;
            m_->song.push_back(uint16_t(*p));
            pattern_uses_.push_back({size_t(*p), line_});
        }
        if (m_->song.size() > kMaxCount) return fail("more than 65,535 song positions");
        return true;
    }

    const std::string& base_dir_;
    JcModule* m_;
    int line_ = 0;
    std::vector<bool> defined_instruments_, defined_patterns_;
    std::vector<Use> pattern_uses_, instrument_uses_;
    JcPattern* open_ = nullptr;
    int open_line_ = 0;
    int rows_word_ = 0;
};

}  // namespace

int jc_module_bytes(const JcModule& m, std::vector<uint8_t>* out, std::string* error) {
    auto fail = [&](const std::string& message) {
        if (error) *error = message;
        return -1;
    };
    if (m.instruments.size() > kMaxCount) return fail("more than 65,535 instruments");
    if (m.patterns.size() > kMaxCount) return fail("more than 65,535 patterns");
    if (m.song.size() > kMaxCount) return fail("more than 65,535 song positions");
    std::vector<uint8_t> b = {'B', 'e', 'E', 'p'};
    put_be16(b, uint32_t(m.instruments.size()));
    for (const JcInstrument& ins : m.instruments) {
        if (ins.name.size() > kNameBytes) return fail("instrument name over 31 bytes: " + ins.name);
        b.insert(b.end(), ins.name.begin(), ins.name.end());
        b.resize(b.size() + kNameBytes - ins.name.size(), 0);  // the name, zero-padded
        b.push_back(ins.flags);
        put_be32(b, uint32_t(ins.sample.size()));
        put_be32(b, 0);  // sample address, set by the replay's init
    }
    put_be16(b, uint32_t(m.patterns.size()));
    for (const JcPattern& p : m.patterns) {
        if (p.data.size() > p.rows) return fail("pattern with more data rows than its rows word");
        put_be16(b, p.rows);
        put_be32(b, 0);  // address of its rows, set by the replay's init
    }
    put_be16(b, uint32_t(m.song.size()));
    for (uint16_t s : m.song) put_be16(b, s);
    for (const JcPattern& p : m.patterns) {
        const size_t at = b.size();
        b.resize(at + size_t(p.rows) * kRowBytes, 0);
        for (size_t r = 0; r < p.data.size(); ++r)
            for (size_t v = 0; v < 4; ++v) {
                const JcEntry& e = p.data[r][v];
                const uint8_t bytes[8] = {e.note, e.instrument, e.speed, e.arpeggio,
                                          e.vibrato, e.phase, e.volume, e.porta};
                std::copy(bytes, bytes + 8, b.begin() + long(at + r * kRowBytes + v * 8));
            }
    }
    for (const JcInstrument& ins : m.instruments) b.insert(b.end(), ins.sample.begin(), ins.sample.end());
    *out = std::move(b);
    return 0;
}

int jc_parse_module(std::string_view source, const std::string& base_dir, JcModule* m,
                    std::string* error) {
    *m = JcModule{};
    Parser parser(base_dir, m);
    int number = 0;
    while (!source.empty()) {
        const size_t nl = source.find('\n');
        ++number;
        if (!parser.line(number, source.substr(0, nl))) {
            if (error) *error = parser.error;
            return -1;
        }
        if (nl == std::string_view::npos) break;
        source.remove_prefix(nl + 1);
    }
    if (!parser.finish()) {
        if (error) *error = parser.error;
        return -1;
    }
    return 0;
}

int jc_write_module(std::string_view source, const std::string& base_dir,
                    std::vector<uint8_t>* module, std::string* error) {
    JcModule m;
    if (jc_parse_module(source, base_dir, &m, error) < 0) return -1;
    return jc_module_bytes(m, module, error);
}
