// The cost of one intro frame in software: the wrapped background fill,
// the logo, the edge shading, a text line, a fade, and the doubling into
// the 800 x 600 store. At 60 frames a second the whole budget for 10% of a
// core is 1.67 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "intro/frame_buffer.h"
#include "intro/image.h"
#include "intro/scene.h"
#include "intro/text.h"
#include "platform/embedded_resources.h"
#include "tests/intro/intro_pictures.h"

namespace {

void BM_BackgroundFill(benchmark::State& state) {
    IntroPictures p;
    int frame = 0;
    for (auto _ : state) {
        p.background.blit_wrapped(frame * 3 - 640, frame - 142);
        benchmark::DoNotOptimize(frame_buffer.pixels[FRAME_PIXELS - 1]);
        frame = (frame + 1) % 360;
    }
}
BENCHMARK(BM_BackgroundFill);

void BM_DoubleIntoStore(benchmark::State& state) {
    std::vector<uint32_t> store(800 * 600, 0);
    for (auto _ : state) {
        scene_double_frame(frame_buffer.pixels, store.data(), 800);
        benchmark::DoNotOptimize(store[800 * 300]);
    }
}
BENCHMARK(BM_DoubleIntoStore);

void BM_WholeFrameWithFade(benchmark::State& state) {
    IntroPictures p;
    TextWriter writer;
    writer.bind(&p.font, font_charset);
    std::vector<uint32_t> store(800 * 600, 0);
    float angle = 0;
    for (auto _ : state) {
        scene_clear_margins(store.data(), 800, 600);
        angle += SCENE_ANGLE_STEP;
        int bx = 0, by = 0;
        scene_background_offsets(angle, &bx, &by);
        p.background.blit_wrapped(bx, by);
        p.logo.blit(0, 73, 0);
        shade_logo_edges(73);
        writer.write(page_texts[6], 6, 178, FRAME_WIDTH);
        dissolve_text_band(0.1f);
        scene_double_frame(frame_buffer.pixels, store.data(), 800);
        benchmark::DoNotOptimize(store[800 * 300]);
    }
}
BENCHMARK(BM_WholeFrameWithFade);

}  // namespace

BENCHMARK_MAIN();
