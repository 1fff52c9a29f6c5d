// moonplay render: a track to a 16-bit stereo WAV file at 44,100 Hz, rendered
// and written in blocks, so memory stays small whatever the length.
//
// Length: --length, else --passes passes, else one pass of a track with a
// known length, else three minutes. The engine plays the track endlessly
// while frames are counted here, so it never moves on to the next track in
// the middle of a block. --start goes there with session_seek first.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>

#include "platform/wav_header.h"
#include "player/engine.h"
#include "player/music_disk.h"
#include "tools/moonplay/atari_text.h"
#include "tools/moonplay/commands.h"
#include "tools/moonplay/session.h"
#include "tools/moonplay/terminal.h"
#include "tools/moonplay/wav_output.h"

namespace {

constexpr int32_t RENDER_BLOCK_FRAMES = 4096;
constexpr int64_t RENDER_ENDLESS_FRAMES = 3 * 60 * SESSION_RATE;  // an endless track plays 3 minutes
constexpr int64_t RENDER_MAX_FRAMES = WAV_MAX_DATA_BYTES / WAV_FRAME_BYTES;
constexpr int RENDER_PROGRESS_WIDTH = 30;

// The progress bar on standard error while it is a terminal.
struct Progress {
    bool shown = false;
    int64_t total = 0;
    int last_permille = -1;

    void update(int64_t done) {
        if (!shown || total <= 0) return;
        const int permille = int(done * 1000 / total);
        if (permille == last_permille) return;
        last_permille = permille;
        const int filled = permille * RENDER_PROGRESS_WIDTH / 1000;
        std::fprintf(stderr, "\r%5.1f%% [%s%s] %s / %s", permille / 10.0, std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(RENDER_PROGRESS_WIDTH - filled), '-').c_str(), clock_text_frames(done).c_str(),
                     clock_text_frames(total).c_str());
        std::fflush(stderr);
    }
    void clear() {
        if (shown) std::fprintf(stderr, "\r%*s\r", RENDER_PROGRESS_WIDTH + 40, "");
    }
};

struct Plan {
    int64_t start_frames = 0;   // into the track
    int64_t frames = 0;         // to write
    int64_t fade_frames = 0;
    bool endless = false;       // the track has no length
};

// The frames to write, from the options and the track. 0, or an exit code
// after the reason was reported.
int make_plan(const RenderOptions& o, const Session& s, Plan* plan) {
    const int64_t pass = session_pass_frames(s);
    const std::string track_name = "track " + std::to_string(s.track_number);
    plan->start_frames = o.start_frames;
    plan->endless = pass == 0;
    if (o.length_frames >= 0) {
        plan->frames = o.length_frames;
    } else {
        int64_t end = 0;
        if (o.passes > 0) {
            if (plan->endless)
                return session_report(s.path, "--passes needs a track with an end; " + track_name + " is endless",
                                      EXIT_USAGE);
            end = pass * o.passes;
        } else if (plan->endless) {
            end = o.start_frames + RENDER_ENDLESS_FRAMES;
            if (!o.quiet)
                std::fprintf(stderr, "moonplay: %s: %s has no end: rendering %s (--length sets another length)\n",
                             s.path.c_str(), track_name.c_str(), clock_text_frames(RENDER_ENDLESS_FRAMES).c_str());
        } else {
            end = pass;
        }
        if (const int rc = session_check_start(s, o.start_frames, end); rc != 0) return rc;
        plan->frames = end - o.start_frames;
    }
    if (plan->frames > RENDER_MAX_FRAMES) return session_report("", "too long for a WAV file", EXIT_USAGE);
    plan->fade_frames = std::min<int64_t>(plan->frames, std::llround(o.fade_seconds * double(SESSION_RATE)));
    return 0;
}

// Fades frames [from, from + n) of a render of total frames whose last
// fade_frames go down to silence in a straight line.
void apply_fade(uint32_t* frames, int32_t n, int64_t from, int64_t total, int64_t fade_frames) {
    const int64_t fade_start = total - fade_frames;
    for (int32_t i = 0; i < n; ++i) {
        const int64_t at = from + i;
        if (at < fade_start) continue;
        const int64_t gain = total - 1 - at;  // of fade_frames
        const auto left = int16_t(frames[i] & 0xFFFF);
        const auto right = int16_t(frames[i] >> 16);
        const auto l = int16_t(left * gain / fade_frames);
        const auto r = int16_t(right * gain / fade_frames);
        frames[i] = uint32_t(uint16_t(l)) | uint32_t(uint16_t(r)) << 16;
    }
}

int render_track(const RenderOptions& o, Session& s) {
    Plan plan;
    int rc = session_request_track(&s, o.track, -1);
    if (rc == 0) rc = session_measure_ticks(&s);
    if (rc == 0) rc = make_plan(o, s, &plan);
    if (rc != 0) return rc;

    if (o.out == "-" && ::isatty(STDOUT_FILENO))
        return session_report("", "standard output is a terminal: give -o a file name, or redirect it", EXIT_USAGE);
    terminal_catch_signals();
    std::signal(SIGPIPE, SIG_IGN);   // a closed pipe is a write error, reported
    WavOutput out;
    if ((rc = wav_open(&out, o.out, plan.frames)) != 0) return rc;
    if (plan.start_frames > 0 && !session_seek(s, plan.start_frames, plan.start_frames + plan.frames)) {
        wav_abandon(&out);
        return session_report_render_failure(s, 0);
    }

    Progress progress;
    progress.shown = !o.quiet && ::isatty(STDERR_FILENO);
    progress.total = plan.frames;
    uint32_t block[RENDER_BLOCK_FRAMES];
    int64_t done = 0;
    while (done < plan.frames) {
        if (terminal_signal_received()) {
            progress.clear();
            wav_abandon(&out);
            return session_report("", "interrupted: " + o.out + " not written", EXIT_OUTPUT);
        }
        const auto n = int32_t(std::min<int64_t>(plan.frames - done, RENDER_BLOCK_FRAMES));
        const int result = player_render(block, n);
        // The track is set up and plays endlessly: another track starting,
        // or a stop, means the engine gave up on it.
        const bool moved_on = result == PLAYER_RENDER_STOPPED || (result > 0 && (result & PLAYER_RENDER_STARTED));
        if (result < 0 || moved_on) {
            progress.clear();
            wav_abandon(&out);
            return session_report_render_failure(s, done + plan.start_frames);
        }
        if (plan.fade_frames > 0) apply_fade(block, n, done, plan.frames, plan.fade_frames);
        if ((rc = wav_write(&out, block, n)) != 0) {
            progress.clear();
            return rc;
        }
        done += n;
        progress.update(done);
    }
    progress.clear();
    if ((rc = wav_finish(&out)) != 0) return rc;
    if (!o.quiet) {
        std::fprintf(stderr, "moonplay: %s: %s of track %d (%s) written to %s\n", s.path.c_str(),
                     clock_text_frames(plan.frames).c_str(), s.track_number,
                     atari_text_utf8(session_track(s).track_title).c_str(), o.out == "-" ? "standard output" : o.out.c_str());
    }
    return 0;
}

}  // namespace

int run_render(const RenderOptions& o) {
    return session_run(o.file, [&](Session& s) { return render_track(o, s); });
}
