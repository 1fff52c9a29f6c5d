// Gain, mono mix-down and resampling of rendered frames. The work is done in
// floats: the gain and the mix-down on the engine's frames, then the
// resampler (libsamplerate's medium sinc converter), then rounding and
// clipping back to 16 bits.
#include "tools/moonplay/pcm_convert.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

#include "tools/moonplay/session.h"

namespace {

constexpr int PCM_CONVERTER = SRC_SINC_MEDIUM_QUALITY;
// Output room per call beyond the rate ratio: the resampler may hand out a
// little more than its share while it drains.
constexpr int64_t PCM_OUT_SLACK = 64;

int16_t to_pcm(float v) {
    const long r = std::lrint(v);
    return int16_t(std::clamp<long>(r, -32768, 32767));
}

double rate_ratio(int rate) { return double(rate) / double(SESSION_RATE); }

}  // namespace

int64_t pcm_output_frames(int64_t in_frames, int rate) {
    return rate == SESSION_RATE ? in_frames : std::llround(double(in_frames) * rate_ratio(rate));
}

bool pcm_open(PcmConvert* c, int rate, int channels, double gain_db, int64_t in_frames, std::string* error) {
    c->rate = rate;
    c->channels = channels;
    c->gain = float(std::pow(10.0, gain_db / 20.0));
    c->plain = rate == SESSION_RATE && channels == 2 && gain_db == 0.0;
    c->in_total = in_frames;
    c->in_done = 0;
    c->out_total = pcm_output_frames(in_frames, rate);
    c->out_done = 0;
    if (rate != SESSION_RATE) {
        int code = 0;
        c->resampler = src_new(PCM_CONVERTER, channels, &code);
        if (!c->resampler) {
            *error = std::string("the resampler could not be set up: ") + src_strerror(code);
            return false;
        }
    }
    return true;
}

bool pcm_convert(PcmConvert* c, const uint32_t* frames, int32_t count, std::string* error) {
    const size_t ch = size_t(c->channels);
    c->in_done += count;
    const bool last = c->in_done >= c->in_total;
    c->pcm.clear();
    if (c->plain) {
        c->pcm.resize(size_t(count) * 2);
        for (int32_t i = 0; i < count; ++i) {
            c->pcm[2 * size_t(i)] = int16_t(frames[i] & 0xFFFF);
            c->pcm[2 * size_t(i) + 1] = int16_t(frames[i] >> 16);
        }
        c->out_done += count;
        return true;
    }
    c->in.resize(size_t(count) * ch);
    for (int32_t i = 0; i < count; ++i) {
        const float l = float(int16_t(frames[i] & 0xFFFF)) * c->gain;
        const float r = float(int16_t(frames[i] >> 16)) * c->gain;
        if (ch == 1) {
            c->in[size_t(i)] = (l + r) * 0.5f;
        } else {
            c->in[2 * size_t(i)] = l;
            c->in[2 * size_t(i) + 1] = r;
        }
    }
    if (!c->resampler) {
        c->pcm.resize(c->in.size());
        std::transform(c->in.begin(), c->in.end(), c->pcm.begin(), to_pcm);
        c->out_done += count;
        return true;
    }
    // Feed the block, and at the end drain the resampler until the length
    // is reached (or it has nothing more: the rest is silence).
    const float* in = c->in.data();
    long in_left = count;
    for (;;) {
        const int64_t want = std::min<int64_t>(c->out_total - c->out_done,
                                               std::llround(double(in_left) * rate_ratio(c->rate)) + PCM_OUT_SLACK);
        if (want <= 0) break;
        c->out.resize(size_t(want) * ch);
        SRC_DATA d{};
        d.data_in = in;
        d.input_frames = in_left;
        d.data_out = c->out.data();
        d.output_frames = long(want);
        d.end_of_input = last ? 1 : 0;
        d.src_ratio = rate_ratio(c->rate);
        if (const int code = src_process(c->resampler, &d); code != 0) {
            *error = std::string("resampling failed: ") + src_strerror(code);
            return false;
        }
        for (long i = 0; i < d.output_frames_gen * long(ch); ++i) c->pcm.push_back(to_pcm(c->out[size_t(i)]));
        c->out_done += d.output_frames_gen;
        in += d.input_frames_used * long(ch);
        in_left -= d.input_frames_used;
        if (!last && in_left == 0) break;
        if (last && in_left == 0 && d.output_frames_gen == 0) break;
    }
    if (last && c->out_done < c->out_total) {
        c->pcm.resize(c->pcm.size() + size_t(c->out_total - c->out_done) * ch, 0);
        c->out_done = c->out_total;
    }
    return true;
}

void pcm_close(PcmConvert* c) {
    if (c->resampler) src_delete(c->resampler);
    c->resampler = nullptr;
}
