// sink_compare: finds the music of a reference WAV file in a recording of a
// sound device (raw 16-bit stereo at 44,100 Hz, as parec writes it) and says
// whether the listener heard it as rendered: the music's first second whole
// and in order, starting soon enough, at the right speed.
//
//   sink_compare RECORDING.raw REFERENCE.wav [--max-start S] [--clock S]
//
// The reference's first second is located by normalised cross-correlation
// (first on both signals averaged down by 8, then frame by frame around the
// best match); its four quarters must follow one another within 2 ms. Then
// one quarter-second piece a second of the reference, as far as the
// recording holds music, is located near where the first match puts it:
// the spread between the first and the last gives the speed error (drift).
//   --max-start S   fail when the music starts more than S seconds into the
//                   recording
//   --clock S       the player's clock at the end: fail unless it shows the
//                   music heard (first match to the last sound recorded),
//                   at most 0.03 s ahead of it and 0.25 s behind
// Prints the figures; exits 0 when every check passes, 1 otherwise, 2 on a
// wrong command line or unreadable file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 44100;
constexpr int DECIMATE = 8;
constexpr double MIN_CORRELATION = 0.9;
constexpr double MAX_DRIFT = 0.005;         // 0.5 %
constexpr double ORDER_TOLERANCE_S = 0.002;
// The clock shown last is up to one status refresh (0.1 s) old when the
// player stops, so it may lag what was heard; it must never run ahead of it
// (a clock of what was rendered runs a whole ring, 0.19 s, ahead).
constexpr double CLOCK_MAX_LAG_S = 0.25;
constexpr double CLOCK_MAX_LEAD_S = 0.03;
constexpr int16_t SILENCE_LEVEL = 16;       // sample magnitude still counted as silence

bool read_file(const char* path, std::vector<uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Mono (left + right) / 2 of 16-bit stereo frames.
std::vector<float> mono(const uint8_t* pcm, size_t bytes) {
    std::vector<float> m(bytes / 4);
    for (size_t i = 0; i < m.size(); ++i) {
        const auto l = int16_t(pcm[4 * i] | pcm[4 * i + 1] << 8);
        const auto r = int16_t(pcm[4 * i + 2] | pcm[4 * i + 3] << 8);
        m[i] = (float(l) + float(r)) * 0.5f;
    }
    return m;
}

// The samples of a 16-bit stereo PCM WAV file; false when it is not one.
bool read_wav(const char* path, std::vector<float>* out) {
    std::vector<uint8_t> f;
    if (!read_file(path, &f) || f.size() < 12 || std::memcmp(f.data(), "RIFF", 4) != 0 ||
        std::memcmp(f.data() + 8, "WAVE", 4) != 0) {
        return false;
    }
    for (size_t at = 12; at + 8 <= f.size();) {
        const uint32_t size = le32(f.data() + at + 4);
        if (std::memcmp(f.data() + at, "data", 4) == 0) {
            *out = mono(f.data() + at + 8, std::min<size_t>(size, f.size() - at - 8));
            return true;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

std::vector<float> averaged_down(const std::vector<float>& s) {
    std::vector<float> d(s.size() / DECIMATE);
    for (size_t i = 0; i < d.size(); ++i) {
        float sum = 0;
        for (int k = 0; k < DECIMATE; ++k) sum += s[i * DECIMATE + size_t(k)];
        d[i] = sum / DECIMATE;
    }
    return d;
}

struct Match {
    long lag = -1;          // where piece[0] lies in the recording
    double correlation = 0;
};

// Normalised correlation of piece (piece_len samples from piece) against the
// recording at lag.
double correlation_at(const std::vector<float>& rec, long lag, const float* piece, size_t piece_len,
                      double piece_energy) {
    double dot = 0;
    double energy = 0;
    for (size_t i = 0; i < piece_len; ++i) {
        const long at = lag + long(i);
        const double r = at >= 0 && at < long(rec.size()) ? rec[size_t(at)] : 0.0;
        dot += r * piece[i];
        energy += r * r;
    }
    return energy > 0 && piece_energy > 0 ? dot / std::sqrt(energy * piece_energy) : 0;
}

double energy_of(const float* p, size_t n) {
    double e = 0;
    for (size_t i = 0; i < n; ++i) e += double(p[i]) * p[i];
    return e;
}

// The best lag in [from, to] for piece.
Match best_match(const std::vector<float>& rec, long from, long to, const float* piece, size_t n) {
    const double pe = energy_of(piece, n);
    Match best;
    for (long lag = from; lag <= to; ++lag) {
        const double c = correlation_at(rec, lag, piece, n, pe);
        if (c > best.correlation) best = {lag, c};
    }
    return best;
}

// The reference piece [at, at + n) near expected in the recording.
Match find_piece(const std::vector<float>& rec, const std::vector<float>& ref, size_t at, size_t n,
                 long expected, long slack) {
    return best_match(rec, expected - slack, expected + slack, ref.data() + at, n);
}

int usage() {
    std::fprintf(stderr, "usage: sink_compare RECORDING.raw REFERENCE.wav [--max-start S] [--clock S]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    double max_start = -1;
    double clock = -1;
    for (int i = 3; i < argc; ++i) {
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "--max-start") == 0) {
            max_start = std::atof(argv[++i]);
        } else if (std::strcmp(argv[i], "--clock") == 0) {
            clock = std::atof(argv[++i]);
        } else {
            return usage();
        }
    }
    std::vector<uint8_t> raw;
    std::vector<float> ref;
    if (!read_file(argv[1], &raw)) {
        std::fprintf(stderr, "sink_compare: cannot read %s\n", argv[1]);
        return 2;
    }
    if (!read_wav(argv[2], &ref) || ref.size() < size_t(RATE)) {
        std::fprintf(stderr, "sink_compare: %s is not a WAV file of at least a second\n", argv[2]);
        return 2;
    }
    const std::vector<float> rec = mono(raw.data(), raw.size());
    std::printf("recording: %.3f s; reference: %.3f s\n", double(rec.size()) / RATE, double(ref.size()) / RATE);

    // The first second, coarse then frame by frame. A recording that begins
    // a few frames into the music (a server that drops the first ones) still
    // matches: lags before the recording read as silence.
    const std::vector<float> rec_d = averaged_down(rec);
    const std::vector<float> ref_d = averaged_down(ref);
    const size_t second_d = size_t(RATE / DECIMATE);
    const long early = 4096 / DECIMATE;
    const Match coarse = best_match(rec_d, -early, long(rec_d.size()) - long(second_d) / 2, ref_d.data(), second_d);
    const Match first = find_piece(rec, ref, 0, size_t(RATE), coarse.lag * DECIMATE, 2 * DECIMATE);
    int failed = 0;
    if (first.correlation < MIN_CORRELATION) {
        std::printf("FAIL: the music's first second is not in the recording (best correlation %.3f at %.3f s)\n",
                    first.correlation, double(first.lag) / RATE);
        return 1;
    }
    const double start_s = double(first.lag) / RATE;
    std::printf("first second: at %.3f s of the recording, correlation %.4f\n", start_s, first.correlation);
    if (max_start >= 0 && start_s > max_start) {
        std::printf("FAIL: the music starts %.3f s into the recording, more than %.3f s\n", start_s, max_start);
        failed = 1;
    }

    // In order: each quarter of the first second where the first match says.
    const size_t quarter = RATE / 4;
    for (size_t q = 0; q < 4; ++q) {
        const long expected = first.lag + long(q * quarter);
        const Match m = find_piece(rec, ref, q * quarter, quarter, expected, RATE / 20);
        const double off_ms = 1000.0 * double(m.lag - expected) / RATE;
        if (m.correlation < MIN_CORRELATION || std::fabs(off_ms) > 1000 * ORDER_TOLERANCE_S) {
            std::printf("FAIL: quarter %zu of the first second: correlation %.3f, %+.1f ms from its place\n", q,
                        m.correlation, off_ms);
            failed = 1;
        }
    }

    // The last sound in the recording ends what was heard.
    long last_sound = long(rec.size()) - 1;
    while (last_sound > first.lag && std::fabs(rec[size_t(last_sound)]) <= SILENCE_LEVEL) --last_sound;
    const double heard_s = double(last_sound + 1 - first.lag) / RATE;

    // Speed: a quarter-second piece each second while recording and
    // reference both go on.
    const double span_s = std::min(heard_s, double(ref.size()) / RATE) - 0.25;
    double drift = 0;
    double drift_over = 0;
    for (int t = 1; t <= int(span_s); ++t) {
        const size_t at = size_t(t) * RATE;
        const long expected = first.lag + long(at);
        const long slack = long(2 * MAX_DRIFT * double(at)) + 64;
        const Match m = find_piece(rec, ref, at, quarter, expected, slack);
        if (m.correlation < MIN_CORRELATION) {
            std::printf("FAIL: the music at %d s is not where it belongs (correlation %.3f)\n", t, m.correlation);
            failed = 1;
            break;
        }
        drift = double(m.lag - expected) / double(at);
        drift_over = t;
    }
    std::printf("heard: %.3f s of music; drift %+.3f %% over %.0f s\n", heard_s, 100 * drift, drift_over);
    if (drift_over < 1) {
        std::printf("FAIL: less than 1.25 s of music recorded: no speed to measure\n");
        failed = 1;
    } else if (std::fabs(drift) >= MAX_DRIFT) {
        std::printf("FAIL: the music plays at the wrong speed (drift %+.3f %%)\n", 100 * drift);
        failed = 1;
    }
    if (clock >= 0) {
        std::printf("clock: %.3f s shown, %.3f s heard (%+.3f s)\n", clock, heard_s, clock - heard_s);
        if (clock - heard_s > CLOCK_MAX_LEAD_S || heard_s - clock > CLOCK_MAX_LAG_S) {
            std::printf("FAIL: the clock does not show what was heard\n");
            failed = 1;
        }
    }
    return failed;
}
