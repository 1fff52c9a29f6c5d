// moonplay: Future Composer, JamCracker and SNDH music (ICE-packed or not)
// through the moonsweep engine.
//
//   moonplay info FILE [--json]
//   moonplay render FILE -o OUT.wav [--track N] [--start TIME] [--length TIME | --passes N]
//                   [--fade SECONDS] [--quiet]
//   moonplay play FILE [--track N] [--start TIME]
//   moonplay trace FILE [--track N] [--ticks N] [--format tsv|text]
//
// TIME is ss, ss.ss or mm:ss.ss. Exit codes: 0 success, 1 a wrong command
// line, 2 the input could not be loaded or played, 3 the output could not be
// written.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>

#include "player/music_disk.h"
#include "tools/moonplay/commands.h"
#include "tools/moonplay/session.h"
#include "tools/moonplay/trace.h"

#ifndef MOONPLAY_VERSION
#define MOONPLAY_VERSION "unknown"
#endif

namespace {

// A TIME option: the text is checked here and turned into frames after parsing.
struct TimeOption {
    std::string text;
    int64_t frames(int64_t fallback) const {
        int64_t f = fallback;
        if (!text.empty()) parse_clock_text(text, &f);
        return f;
    }
};

CLI::Option* add_time(CLI::App* app, const char* name, TimeOption* time, const char* help, bool above_zero) {
    return app->add_option(name, time->text, help)
        ->type_name("TIME")
        ->check(CLI::Validator(
            [above_zero](std::string& text) {
                int64_t frames = 0;
                if (!parse_clock_text(text, &frames)) return std::string("not a time (ss, ss.ss or mm:ss.ss): ") + text;
                if (above_zero && frames <= 0) return std::string("must be above 0");
                return std::string();
            },
            "", ""));
}

void add_file(CLI::App* app, std::string* file) {
    app->add_option("FILE", *file, "Music file: Future Composer, JamCracker, SNDH, ICE-packed or not")->required();
}

CLI::Option* add_track(CLI::App* app, int* track) {
    return app->add_option("--track", *track, "Track number, from 1 (default: the file's default track)")
        ->check(CLI::Range(0, DISK_MAX_TRACKS));
}

int run_trace_command(const TraceOptions& o) {
    return session_run(o.file, [&](Session& s) {
        int rc = session_request_track(&s, o.track, -1);
        std::string error;
        const TraceFormat format = o.format == "tsv" ? TraceFormat::tsv : TraceFormat::text;
        if (rc == 0 && !trace_write(s.engine, o.ticks, format, stdout, &error))
            rc = session_report(s.path, error, EXIT_INPUT);
        return rc;
    });
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"moonplay: Future Composer, JamCracker and SNDH music through the moonsweep engine.\n"
                 "TIME is ss, ss.ss or mm:ss.ss. Exit codes: 0 done, 1 wrong command line,\n"
                 "2 the music could not be loaded or played, 3 the output could not be written."};
    app.set_version_flag("--version", std::string("moonplay ") + MOONPLAY_VERSION);
    app.require_subcommand(1);

    InfoOptions info_options;
    CLI::App* info = app.add_subcommand("info", "Show the format, title, hardware and tracks of a file");
    add_file(info, &info_options.file);
    info->add_flag("--json", info_options.json, "Print one JSON object");

    RenderOptions render_options;
    TimeOption render_start, render_length, render_seconds;
    CLI::App* render = app.add_subcommand("render", "Render a track to a 16-bit stereo 44,100 Hz WAV file");
    add_file(render, &render_options.file);
    render->add_option("-o,--output", render_options.out, "WAV file to write; - for standard output")->required();
    add_track(render, &render_options.track);
    add_time(render, "--start", &render_start, "Start this far into the track", false);
    CLI::Option* length = add_time(render, "--length", &render_length,
                                   "Length (default: one pass; 3:00 for a track without an end)", true);
    CLI::Option* passes = render->add_option("--passes", render_options.passes, "Number of passes of the track")
                              ->check(CLI::PositiveNumber);
    // The length option of earlier versions, kept for the scripts that use it.
    CLI::Option* seconds = add_time(render, "--seconds", &render_seconds, "Length in seconds (as --length)", true)
                               ->group("");
    length->excludes(passes);
    seconds->excludes(length)->excludes(passes);
    render->add_option("--fade", render_options.fade_seconds, "Fade out linearly over the last SECONDS")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.0, 24.0 * 3600));
    render->add_flag("-q,--quiet", render_options.quiet, "No progress bar and no messages but errors");

    PlayOptions play_options;
    TimeOption play_start;
    CLI::App* play = app.add_subcommand("play", "Play a track through the audio device (keys: space, n, p, q)");
    add_file(play, &play_options.file);
    add_track(play, &play_options.track);
    add_time(play, "--start", &play_start, "Start this far into the track", false);

    TraceOptions trace_options;
    CLI::App* trace = app.add_subcommand("trace", "Print the chip state after each replay tick");
    add_file(trace, &trace_options.file);
    add_track(trace, &trace_options.track);
    trace->add_option("--ticks", trace_options.ticks, "Ticks to trace (default 50)")->check(CLI::PositiveNumber);
    trace->add_option("--format", trace_options.format, "text or tsv (default text)")
        ->check(CLI::IsMember({"text", "tsv"}));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version end with 0; every parse error is a usage error.
        return app.exit(e) == 0 ? 0 : EXIT_USAGE;
    }
    if (*info) return run_info(info_options);
    if (*render) {
        render_options.start_frames = render_start.frames(0);
        render_options.length_frames = render_length.frames(render_seconds.frames(-1));
        return run_render(render_options);
    }
    if (*play) {
        play_options.start_frames = play_start.frames(0);
        return run_play(play_options);
    }
    return run_trace_command(trace_options);
}
