// Stereo helpers: the cross-blend (fixed points: unchanged, equal, swapped;
// clamping, rounding down, a sweep against the blend computed in floating
// point) and mono samples spread to both sides.
#include "chips/stereo_mix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

namespace {

uint32_t frame(int l, int r) { return uint32_t(uint16_t(int16_t(r))) << 16 | uint16_t(int16_t(l)); }

const std::vector<uint32_t> samples = {
    frame(0, 0),           frame(1000, -1000), frame(32767, -32768), frame(-32768, 32767),
    frame(-1, 0),          frame(12345, 678),  frame(-7, -9),        frame(32767, 32767),
};

TEST(StereoBlend, FixedPoints) {
    std::vector<uint32_t> out(samples.size());
    mix_stereo_blend(out.data(), samples.data(), int(samples.size()), 0);
    EXPECT_EQ(out, samples);

    mix_stereo_blend(out.data(), samples.data(), int(samples.size()), 65536);
    for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(out[i], samples[i] >> 16 | samples[i] << 16) << i;

    mix_stereo_blend(out.data(), samples.data(), int(samples.size()), 32768);
    for (size_t i = 0; i < samples.size(); ++i) {
        const int l = int16_t(samples[i]), r = int16_t(samples[i] >> 16);
        const int mid = int(std::floor((l + r) / 2.0));
        EXPECT_EQ(out[i], frame(mid, mid)) << i;
    }
}

TEST(StereoBlend, ClampsTheBlend) {
    constexpr struct { int given, same_as; } cases[] = {{-1, 0}, {-100000, 0}, {65537, 65536}, {1 << 30, 65536}};
    for (const auto& c : cases) {
        std::vector<uint32_t> a(samples.size()), b(samples.size());
        mix_stereo_blend(a.data(), samples.data(), int(samples.size()), c.given);
        mix_stereo_blend(b.data(), samples.data(), int(samples.size()), c.same_as);
        EXPECT_EQ(a, b) << c.given;
    }
}

TEST(StereoBlend, MatchesTheBlendFormulaInPlace) {
    for (int blend : {1, 100, 16384, 30000, 49152, 65535}) {
        SCOPED_TRACE(blend);
        std::vector<uint32_t> buf = samples;
        mix_stereo_blend(buf.data(), buf.data(), int(buf.size()), blend);
        for (size_t i = 0; i < samples.size(); ++i) {
            const double l = int16_t(samples[i]), r = int16_t(samples[i] >> 16);
            const double b = blend / 65536.0;
            const int nl = int(std::floor(l * (1 - b) + r * b));
            const int nr = int(std::floor(r * (1 - b) + l * b));
            EXPECT_EQ(buf[i], frame(nl, nr)) << i;
        }
    }
}

TEST(StereoBlend, CountBoundsTheFrames) {
    std::vector<uint32_t> out(4, 0xAAAAAAAA);
    mix_stereo_blend(out.data(), samples.data(), 2, 65536);
    EXPECT_EQ(out[1], samples[1] >> 16 | samples[1] << 16);
    EXPECT_EQ(out[2], 0xAAAAAAAAu);
    mix_stereo_blend(out.data(), samples.data(), 0, 65536);
    mix_stereo_blend(out.data(), samples.data(), -5, 65536);
    EXPECT_EQ(out[2], 0xAAAAAAAAu);
}

TEST(StereoMono, MonoToStereoCopiesTheLowHalfIntoBothSides) {
    uint32_t in[] = {0x00001234, 0xFFFF8000, 0x00007FFF, 0xABCD0001, 0};
    constexpr uint32_t expect[] = {0x12341234, 0x80008000, 0x7FFF7FFF, 0x00010001, 0};
    uint32_t out[std::size(in)];
    mix_mono_to_stereo(out, int(std::size(in)), in);
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(out[i], expect[i]) << i;
    mix_mono_to_stereo(in, int(std::size(in)), in);  // in place
    for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(in[i], expect[i]) << i;
}

}  // namespace
