// The Amiga's analogue output stage: digital models of its filters, designed
// when the model or the rate changes and run per tick on the frames.
//
// Each filter keeps its analogue poles exactly (z = e^(sT)) and takes its
// zeros so that the magnitude equals the analogue one at 0 Hz, at the corner
// and at half the output rate; in between it follows the analogue curve to a
// small fraction of a dB, where a bilinear design would fall several dB below
// it towards half the rate.
//
// Arithmetic: single precision, bounded. The states are filtered copies of
// 16-bit input (the low-passes overshoot by a few per cent at most, the
// high-pass output stays within twice the input range), so nothing comes
// near the float range; their rounding error (2^-24 of at most 2^16) stays
// far below one output step. States that have decayed below 1e-20 are set to
// zero after each block, so that silence does not run on subnormal numbers.
// The stage's output is halved (6 dB): behind a high-pass a held level turns
// into a swing around zero, so the output can span twice the input's range
// (real modules reach 1.8 times full scale). The output is rounded to the
// nearest integer and saturated to 16 bits. The
// file is built without floating-point contraction, so the SSE2 pairs below
// and the plain code give the same bits.
#include "chips/paula_output.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Blocks of the high-pass run on AVX2 where the processor has it, the other
// chains on SSE2.
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define MOONSWEEP_OUTPUT_AVX2 1
#include <immintrin.h>
#else
#define MOONSWEEP_OUTPUT_AVX2 0
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The output coupling of the audio jacks: a first-order high-pass that is in
// the path on the A500 and the A1200 alike (vAmiga issue 789, after the
// English Amiga Board thread 112931). Its corner lies about 5 Hz.
const double PAULA_OUTPUT_HIGH_PASS_HZ = 5.0;
// The A500's fixed first-order low-pass: 360 ohm and 0.1 uF in its
// schematics, 1 / (2 pi R C) = 4,421 Hz (English Amiga Board thread 86880,
// "Audio filter mod", which also reports about 4 kHz measured on an A600 with
// the same parts).
const double PAULA_OUTPUT_A500_LOW_PASS_HZ = 1.0 / (2.0 * std::numbers::pi * 360.0 * 0.1e-6);
// The "LED" filter: a 12 dB per octave (second-order) Butterworth low-pass,
// "approximately 3.3 kHz" in Wikipedia's Amiga article; an A500 measurement
// matches a second-order Butterworth at about 3,040 Hz (MiSTer Minimig-AGA
// issue 104). 3.1 kHz lies between the two.
const double PAULA_OUTPUT_LED_HZ = 3100.0;

namespace {

constexpr double BUTTERWORTH_Q = 0.70710678118654752;
constexpr float DECAYED = 1e-20f;
constexpr uint32_t DEFAULT_RATE = 44100;
// Headroom of the stage's output: half the level, so nothing clips.
constexpr float OUTPUT_GAIN = 0.5f;

bool valid_model(int32_t model) {
    const int32_t base = model & ~PAULA_OUTPUT_LED;
    if (base == PAULA_OUTPUT_RAW) return model == PAULA_OUTPUT_RAW;
    return base == PAULA_OUTPUT_A1200 || base == PAULA_OUTPUT_A500;
}

// sin^2 of half the digital frequency w (radians per frame): the variable in
// which |A(e^jw)|^2 of a polynomial A is linear in known terms.
double phi1(double w) {
    const double s = std::sin(w / 2);
    return s * s;
}

// First-order low-pass at fc: the analogue pole, and the zero that matches
// the analogue magnitude at 0 Hz and at half the rate.
FirstOrder design_low_pass(double fc, double rate) {
    const double p = std::exp(-2 * std::numbers::pi * fc / rate);  // A(z) = 1 - p z^-1
    const double a0 = (1 - p) * (1 - p), a1 = (1 + p) * (1 + p);
    const double nyquist = rate / 2 / fc;
    const double h1 = 1 / (1 + nyquist * nyquist);  // analogue |H|^2 there
    const double r0 = std::sqrt(a0), r1 = std::sqrt(h1 * a1);
    return {float((r0 + r1) / 2), float((r0 - r1) / 2), float(p)};
}

// Second-order low-pass at fc with quality q: the analogue poles, and the
// zeros that match the analogue magnitude at 0 Hz, at fc and at half the
// rate. |B|^2 = B0 phi0 + B1 phi1 + B2 phi2 with phi0 = 1 - phi1 and
// phi2 = 4 phi0 phi1; B0 = (b0 + b1 + b2)^2, B1 = (b0 - b1 + b2)^2,
// B2 = -4 b0 b2, and likewise for the poles' A.
SecondOrder design_second_order(double fc, double q, double rate) {
    const double w0 = 2 * std::numbers::pi * fc / rate;
    const double zeta = 1 / (2 * q);
    const double r = std::exp(-zeta * w0);
    const double a1 = -2 * r * std::cos(w0 * std::sqrt(1 - zeta * zeta));
    const double a2 = r * r;
    const double A0 = (1 + a1 + a2) * (1 + a1 + a2), A1 = (1 - a1 + a2) * (1 - a1 + a2), A2 = -4 * a2;
    auto analogue = [&](double f) {  // |H|^2 of the analogue prototype
        const double x = f / fc;
        return 1 / ((1 - x * x) * (1 - x * x) + x * x / (q * q));
    };
    const double B0 = A0;
    const double B1 = analogue(rate / 2) * A1;
    const double p1 = phi1(w0), p0 = 1 - p1, p2 = 4 * p0 * p1;
    const double B2 = (analogue(fc) * (A0 * p0 + A1 * p1 + A2 * p2) - B0 * p0 - B1 * p1) / p2;
    const double s0 = std::sqrt(B0), s1 = std::sqrt(B1);
    const double w = (s0 + s1) / 2;  // b0 + b2
    const double b0 = (w + std::sqrt(std::max(0.0, w * w + B2))) / 2;
    return {float(b0), float((s0 - s1) / 2), float(w - b0), float(-a1), float(-a2)};
}

void design(PaulaOutputState& output) {
    const double rate = output.rate ? double(output.rate) : double(DEFAULT_RATE);
    const double a = std::exp(-2 * std::numbers::pi * PAULA_OUTPUT_HIGH_PASS_HZ / rate);
    output.hp_a = float(a);
    output.hp_k = float(1 - a);
    output.blocks = {output.hp_k, output.hp_a, float(a * a), {float(a), float(a * a), float(a * a * a), float(a * a * a * a)}};
#if MOONSWEEP_OUTPUT_AVX2
    output.avx2 = __builtin_cpu_supports("avx2");
#endif
    output.lp = design_low_pass(std::min(PAULA_OUTPUT_A500_LOW_PASS_HZ, rate * 0.45), rate);
    output.led = design_second_order(std::min(PAULA_OUTPUT_LED_HZ, rate * 0.45), BUTTERWORTH_Q, rate);
    output.settle = true;
}

float left_of(uint32_t frame) { return float(int16_t(frame & 0xFFFF)); }
float right_of(uint32_t frame) { return float(int16_t(frame >> 16)); }

// Rounded to the nearest (ties to even, as the vector conversion does) and
// saturated: adding and taking away 1.5 x 2^23 leaves an integer.
uint32_t to_sample(float y) {
    constexpr float ROUNDER = 12582912.0f;
    y = std::min(32767.0f, std::max(-32768.0f, y));
    return uint32_t(int32_t((y + ROUNDER) - ROUNDER)) & 0xFFFF;
}

void settle_on(PaulaOutputState& output, uint32_t frame) {
    const float x[2] = {left_of(frame), right_of(frame)};
    for (int c = 0; c < 2; ++c) {
        ChannelState& s = output.channels[c];
        s.lp_x1 = s.lp_y1 = x[c];
        s.led_x1 = s.led_x2 = s.led_y1 = s.led_y2 = x[c];
        s.hp_s = x[c];
    }
    output.settle = false;
}

void flush_decayed(PaulaOutputState& output) {
    for (ChannelState& s : output.channels) {
        for (float* v : {&s.lp_x1, &s.lp_y1, &s.led_x1, &s.led_x2, &s.led_y1, &s.led_y2, &s.hp_s})
            if (std::fabs(*v) < DECAYED) *v = 0;
    }
}

// One frame of the high-pass on one channel, with the output gain.
float high_pass(PaulaOutputState& output, ChannelState& s, float x) {
    s.hp_s = output.hp_a * s.hp_s + output.hp_k * x;
    return (x - s.hp_s) * OUTPUT_GAIN;
}

// The A1200 without the LED filter: the high-pass alone, four frames at a
// time. With u = k x, for frames 0-3 of a block and the level s before it:
//   v0 = u0, v1 = u1 + a u0, v2 = u2, v3 = u3 + a u2;
//   w0 = v0, w1 = v1, w2 = v2 + a v1, w3 = v3 + a^2 v1;
//   s_j = w_j + a^(j+1) s,  y_j = (x_j - s_j) g,  and s_3 is the next s.
// Expanded, s_j = a^(j+1) s + sum of a^(j-i) u_i: the recursion itself. The
// AVX2 code holds a block in one register; the plain code does the same
// operations in the same order, lane by lane.
// Blocks of four frames from frames[0], plain code; returns the frames done.
int high_pass_blocks_plain(PaulaOutputState& output, uint32_t* frames, int count, const BlockConstants& b) {
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        float y[4][2];
        for (int c = 0; c < 2; ++c) {
            float& held = output.channels[c].hp_s;
            float x[4], v[4], w[4];
            for (int j = 0; j < 4; ++j) x[j] = c ? right_of(frames[i + j]) : left_of(frames[i + j]);
            v[0] = b.k * x[0];
            v[1] = b.k * x[1] + b.a * v[0];
            v[2] = b.k * x[2];
            v[3] = b.k * x[3] + b.a * v[2];
            w[0] = v[0];
            w[1] = v[1];
            w[2] = v[2] + b.a * v[1];
            w[3] = v[3] + b.a2 * v[1];
            for (int j = 0; j < 4; ++j) y[j][c] = (x[j] - (w[j] + b.c[j] * held)) * OUTPUT_GAIN;
            held = w[3] + b.c[3] * held;
        }
        for (int j = 0; j < 4; ++j) frames[i + j] = to_sample(y[j][0]) | to_sample(y[j][1]) << 16;
    }
    return i;
}

#if MOONSWEEP_OUTPUT_AVX2
// Lanes: L0 R0 L1 R1 | L2 R2 L3 R3; a frame is one 64-bit element.
struct Avx2Blocks {
    __m256 k, a, gain, spread, c;
    __m256 held;  // the level before the next block, in every frame
};

// One block: its output frames (32-bit lanes) from its input frames x.
__attribute__((target("avx2"), always_inline)) inline __m256i high_pass_block_avx2(Avx2Blocks& b, __m256 x) {
    const __m256 u = _mm256_mul_ps(b.k, x);
    const __m256 u_before = _mm256_castsi256_ps(_mm256_slli_si256(_mm256_castps_si256(u), 8));
    const __m256 v = _mm256_add_ps(u, _mm256_mul_ps(b.a, u_before));
    const __m256 v1 = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0b01'01'01'01));
    const __m256 w = _mm256_add_ps(v, _mm256_mul_ps(b.spread, v1));
    const __m256 s = _mm256_add_ps(w, _mm256_mul_ps(b.c, b.held));
    b.held = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(s), 0b11'11'11'11));
    return _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_sub_ps(x, s), b.gain));
}

__attribute__((target("avx2"), always_inline)) inline __m256 load_block_avx2(const uint32_t* frames) {
    return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(frames))));
}

__attribute__((target("avx2"))) int high_pass_blocks_avx2(PaulaOutputState& output, uint32_t* frames, int count,
                                                          const BlockConstants& c) {
    const float l = output.channels[0].hp_s, r = output.channels[1].hp_s;
    Avx2Blocks b = {
        _mm256_set1_ps(c.k),
        _mm256_set1_ps(c.a),
        _mm256_set1_ps(OUTPUT_GAIN),
        _mm256_setr_ps(0, 0, 0, 0, c.a, c.a, c.a2, c.a2),
        _mm256_setr_ps(c.c[0], c.c[0], c.c[1], c.c[1], c.c[2], c.c[2], c.c[3], c.c[3]),
        _mm256_setr_ps(l, r, l, r, l, r, l, r),
    };
    int i = 0;
    // Two blocks at a time: their frames packed to 16 bits in one store
    // (the pack works within 128-bit halves; the permute puts the frames
    // back in order).
    for (; i + 8 <= count; i += 8) {
        const __m256i y0 = high_pass_block_avx2(b, load_block_avx2(frames + i));
        const __m256i y1 = high_pass_block_avx2(b, load_block_avx2(frames + i + 4));
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(y0, y1), 0b11'01'10'00);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(frames + i), packed);
    }
    for (; i + 4 <= count; i += 4) {
        const __m256i y = high_pass_block_avx2(b, load_block_avx2(frames + i));
        const __m128i packed = _mm_packs_epi32(_mm256_castsi256_si128(y), _mm256_extracti128_si256(y, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(frames + i), packed);
    }
    const __m128 held = _mm256_castps256_ps128(b.held);
    output.channels[0].hp_s = _mm_cvtss_f32(held);
    output.channels[1].hp_s = _mm_cvtss_f32(_mm_shuffle_ps(held, held, 1));
    return i;
}
#endif

void high_pass_only(PaulaOutputState& output, uint32_t* frames, int count) {
    const BlockConstants& b = output.blocks;
#if MOONSWEEP_OUTPUT_AVX2
    int i = output.avx2 ? high_pass_blocks_avx2(output, frames, count, b)
                        : high_pass_blocks_plain(output, frames, count, b);
#else
    int i = high_pass_blocks_plain(output, frames, count, b);
#endif
    // The last frames one by one: the blocks' first frame alone.
    for (; i < count; ++i) {
        const float yl = high_pass(output, output.channels[0], left_of(frames[i]));
        const float yr = high_pass(output, output.channels[1], right_of(frames[i]));
        frames[i] = to_sample(yl) | to_sample(yr) << 16;
    }
}

#if !defined(__SSE2__)
float low_pass(PaulaOutputState& output, ChannelState& s, float x) {
    const FirstOrder& f = output.lp;
    const float y = f.b0 * x + f.b1 * s.lp_x1 + f.c1 * s.lp_y1;
    s.lp_x1 = x;
    s.lp_y1 = y;
    return y;
}

float led_filter(PaulaOutputState& output, ChannelState& s, float x) {
    const SecondOrder& f = output.led;
    const float y = f.b0 * x + f.b1 * s.led_x1 + f.b2 * s.led_x2 + f.c1 * s.led_y1 + f.c2 * s.led_y2;
    s.led_x2 = s.led_x1;
    s.led_x1 = x;
    s.led_y2 = s.led_y1;
    s.led_y1 = y;
    return y;
}

// Every other chain, frame by frame: Paula's DAC, the A500's low-pass, the
// LED filter, the output coupling.
template <bool A500, bool Led>
void full_chain_plain(PaulaOutputState& output, uint32_t* frames, int count) {
    ChannelState& l = output.channels[0];
    ChannelState& r = output.channels[1];
    for (int i = 0; i < count; ++i) {
        float xl = left_of(frames[i]), xr = right_of(frames[i]);
        if constexpr (A500) {
            xl = low_pass(output, l, xl);
            xr = low_pass(output, r, xr);
        }
        if constexpr (Led) {
            xl = led_filter(output, l, xl);
            xr = led_filter(output, r, xr);
        }
        frames[i] = to_sample(high_pass(output, l, xl)) | to_sample(high_pass(output, r, xr)) << 16;
    }
}
#endif

#if defined(__SSE2__)
// The same chain with both sides in the low two lanes of one register: the
// same operations in the same order as the plain code.
template <bool A500, bool Led>
void full_chain_sse2(PaulaOutputState& output, uint32_t* frames, int count) {
    ChannelState& l = output.channels[0];
    ChannelState& r = output.channels[1];
    auto pair = [](float a, float b) { return _mm_setr_ps(a, b, 0, 0); };
    auto all = [](float v) { return _mm_set1_ps(v); };
    const FirstOrder& lp = output.lp;
    const SecondOrder& led = output.led;
    const __m128 lp_b0 = all(lp.b0), lp_b1 = all(lp.b1), lp_c1 = all(lp.c1);
    const __m128 led_b0 = all(led.b0), led_b1 = all(led.b1), led_b2 = all(led.b2), led_c1 = all(led.c1),
                 led_c2 = all(led.c2);
    const __m128 hp_a = all(output.hp_a), hp_k = all(output.hp_k), gain = all(OUTPUT_GAIN);
    __m128 lp_x1 = pair(l.lp_x1, r.lp_x1), lp_y1 = pair(l.lp_y1, r.lp_y1);
    __m128 led_x1 = pair(l.led_x1, r.led_x1), led_x2 = pair(l.led_x2, r.led_x2);
    __m128 led_y1 = pair(l.led_y1, r.led_y1), led_y2 = pair(l.led_y2, r.led_y2);
    __m128 hp_s = pair(l.hp_s, r.hp_s);
    for (int i = 0; i < count; ++i) {
        const __m128i in = _mm_cvtsi32_si128(int(frames[i]));
        __m128 x = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(in, in), 16));
        if constexpr (A500) {
            const __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(lp_b0, x), _mm_mul_ps(lp_b1, lp_x1)), _mm_mul_ps(lp_c1, lp_y1));
            lp_x1 = x;
            lp_y1 = y;
            x = y;
        }
        if constexpr (Led) {
            __m128 y = _mm_add_ps(_mm_mul_ps(led_b0, x), _mm_mul_ps(led_b1, led_x1));
            y = _mm_add_ps(y, _mm_mul_ps(led_b2, led_x2));
            y = _mm_add_ps(y, _mm_mul_ps(led_c1, led_y1));
            y = _mm_add_ps(y, _mm_mul_ps(led_c2, led_y2));
            led_x2 = led_x1;
            led_x1 = x;
            led_y2 = led_y1;
            led_y1 = y;
            x = y;
        }
        hp_s = _mm_add_ps(_mm_mul_ps(hp_a, hp_s), _mm_mul_ps(hp_k, x));
        const __m128i y = _mm_cvtps_epi32(_mm_mul_ps(_mm_sub_ps(x, hp_s), gain));
        frames[i] = uint32_t(_mm_cvtsi128_si32(_mm_packs_epi32(y, y)));
    }
    auto store = [](__m128 v, float* left, float* right) {
        *left = _mm_cvtss_f32(v);
        *right = _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1));
    };
    store(lp_x1, &l.lp_x1, &r.lp_x1);
    store(lp_y1, &l.lp_y1, &r.lp_y1);
    store(led_x1, &l.led_x1, &r.led_x1);
    store(led_x2, &l.led_x2, &r.led_x2);
    store(led_y1, &l.led_y1, &r.led_y1);
    store(led_y2, &l.led_y2, &r.led_y2);
    store(hp_s, &l.hp_s, &r.hp_s);
}
#endif

template <bool A500, bool Led>
void full_chain(PaulaOutputState& output, uint32_t* frames, int count) {
#if defined(__SSE2__)
    full_chain_sse2<A500, Led>(output, frames, count);
#else
    full_chain_plain<A500, Led>(output, frames, count);
#endif
}

}  // namespace

int paula_output_set_model(PaulaOutputState& output, int32_t model) {
    if (!valid_model(model)) return -1;
    output.model = model;
    output.settle = true;
    return 0;
}

int32_t paula_output_model(PaulaOutputState& output) { return output.model; }

void paula_output_set_rate(PaulaOutputState& output, uint32_t rate) {
    if (rate == 0) return;
    output.rate = rate;
    design(output);
}

void paula_output_reset(PaulaOutputState& output) {
    if (output.rate == 0) design(output);
    output.settle = true;
}

void paula_output_process(PaulaOutputState& output, uint32_t* frames, int count) {
    if (count <= 0 || output.model == PAULA_OUTPUT_RAW) return;
    if (output.hp_a == 0) design(output);
    if (output.settle) settle_on(output, frames[0]);
    switch (output.model) {
    case PAULA_OUTPUT_A1200: high_pass_only(output, frames, count); break;
    case PAULA_OUTPUT_A1200 | PAULA_OUTPUT_LED: full_chain<false, true>(output, frames, count); break;
    case PAULA_OUTPUT_A500: full_chain<true, false>(output, frames, count); break;
    default: full_chain<true, true>(output, frames, count); break;
    }
    flush_decayed(output);
}
