// moonplay end to end: the executable run on our own fixtures, its output
// files and streams, exit codes and messages checked from outside.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support.h"
#include "tools/fcwrite/fcwrite.h"
#include "tools/icepack/icepack.h"
#include "tools/jcwrite/jcwrite.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const uint8_t sweep_sndh[] = {
#include "tests/tools/moonplay/fixtures/sweep.inc"
};
const uint8_t runaway_sndh[] = {
#include "tests/tools/moonplay/fixtures/runaway.inc"
};

constexpr int64_t RATE = 44100;
// The sweep fixture: 12 s at 50 Hz is 600 ticks, and a 50 Hz tick of the
// YM-2149 (5,008 steps of 32 cycles, 1,252 groups of four at 62.5 kHz)
// makes 884 frames at 44.1 kHz.
constexpr int64_t SWEEP_PASS_FRAMES = 600 * 884;
constexpr int64_t ENDLESS_FRAMES = 180 * RATE;

struct RunResult {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs argv_text (stdin from /dev/null) and collects its output; sends it
// SIGINT once interrupt_when (when given) says so.
RunResult run_process(std::vector<std::string> argv_text, const std::vector<std::string>& extra_env = {},
                      std::function<bool()> interrupt_when = nullptr) {
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text(extra_env);
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& e : env_text) envp.push_back(e.data());
    envp.push_back(nullptr);

    int out_pipe[2], err_pipe[2];
    RunResult r;
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (spawned != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return r;
    }
    pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_pipes = 2;
    while (open_pipes > 0) {
        if (interrupt_when && interrupt_when()) {
            kill(pid, SIGINT);
            interrupt_when = nullptr;
        }
        if (poll(fds, 2, interrupt_when ? 5 : -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

RunResult run_moonplay(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {},
                       std::function<bool()> interrupt_when = nullptr) {
    std::vector<std::string> argv = {MOONPLAY_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv, extra_env, std::move(interrupt_when));
}

void write_file(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> ice_packed(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> packed;
    EXPECT_EQ(icepack_pack(bytes.data(), bytes.size(), IcePackOptions{}, &packed), ICEPACK_OK);
    return packed;
}

std::vector<uint8_t> module_from_source(const fs::path& source, bool jamcracker) {
    const std::string text = read_text(source);
    std::vector<uint8_t> module;
    std::string error;
    const int rc = jamcracker ? jc_write_module(text, source.parent_path().string(), &module, &error)
                              : fc_write_module(text, source.parent_path().string(), &module, &error);
    EXPECT_GE(rc, 0) << source << ": " << error;
    return module;
}

// The fixture files, written once into a folder of this process.
struct Fixtures {
    fs::path dir;
    fs::path sweep, sweep_ice, runaway, song, fc, jam, ice_corrupt, ice_truncated, ice_old, readme_ice, too_large, unfitting;

    Fixtures() {
        dir = private_temp_path("moonplay-tests");
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path source_dir = MOONSWEEP_SOURCE_DIR;
        const std::vector<uint8_t> sweep_bytes(std::begin(sweep_sndh), std::end(sweep_sndh));
        write_file(sweep = dir / "sweep.sndh", sweep_bytes);
        const std::vector<uint8_t> packed = ice_packed(sweep_bytes);
        write_file(sweep_ice = dir / "sweep_ice.sndh", packed);
        write_file(runaway = dir / "runaway.sndh", {std::begin(runaway_sndh), std::end(runaway_sndh)});
        song = source_dir / "assets/song.fc14";
        write_file(fc = dir / "example.fc", module_from_source(source_dir / "tools/fcwrite/example.fcs", false));
        write_file(jam = dir / "example.jam", module_from_source(source_dir / "tools/jcwrite/example.jcs", true));
        std::vector<uint8_t> corrupt = packed;
        for (size_t i = 12; i < corrupt.size(); ++i) corrupt[i] = uint8_t(corrupt[i] * 7 + 0x5A);
        write_file(ice_corrupt = dir / "corrupt.ice", corrupt);
        write_file(ice_truncated = dir / "truncated.ice", {packed.begin(), packed.begin() + long(packed.size() / 2)});
        std::vector<uint8_t> old = packed;
        std::memcpy(old.data(), "Ice!", 4);
        write_file(ice_old = dir / "old.ice", old);
        write_file(readme_ice = dir / "readme.ice", ice_packed(read_file(source_dir / "README.md")));
        std::vector<uint8_t> padded = sweep_bytes;
        padded.resize(520u << 10);   // loads, but cannot be placed in the 512 KiB of RAM
        write_file(unfitting = dir / "unfitting.sndh", padded);
        too_large = dir / "large.sndh";
        write_file(too_large, sweep_bytes);
        fs::resize_file(too_large, 100u << 20);   // sparse: costs no disk
    }
    ~Fixtures() { fs::remove_all(dir); }
};

const Fixtures& fixtures() {
    static const Fixtures f;
    return f;
}

// A fresh, empty folder for one test's output.
fs::path output_dir(const std::string& name) {
    const fs::path d = fixtures().dir / name;
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

struct Wav {
    bool valid = false;
    std::vector<int16_t> samples;  // left, right, left, ...
    int64_t frames() const { return int64_t(samples.size() / 2); }
};

// A 16-bit stereo 44,100 Hz PCM WAV with its data chunk at byte 44.
Wav parse_wav(const std::string& bytes) {
    Wav w;
    auto le = [&](size_t at, int n) {
        uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | uint8_t(bytes[at + size_t(i)]);
        return v;
    };
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 8, "WAVEfmt ") != 0 ||
        bytes.compare(36, 4, "data") != 0)
        return w;
    const uint32_t data = le(40, 4);
    EXPECT_EQ(le(4, 4), 36 + data);
    EXPECT_EQ(le(20, 2), 1u);       // PCM
    EXPECT_EQ(le(22, 2), 2u);       // stereo
    EXPECT_EQ(le(24, 4), 44100u);
    EXPECT_EQ(le(32, 2), 4u);
    EXPECT_EQ(le(34, 2), 16u);
    EXPECT_EQ(data, bytes.size() - 44);
    w.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(w.samples.data(), bytes.data() + 44, w.samples.size() * 2);
    w.valid = true;
    return w;
}

Wav read_wav(const fs::path& path) { return parse_wav(read_text(path)); }

int peak(const Wav& w, int64_t from_frame, int64_t to_frame) {
    int p = 0;
    for (int64_t i = from_frame * 2; i < to_frame * 2; ++i) p = std::max(p, std::abs(int(w.samples[size_t(i)])));
    return p;
}

// Renders file with the extra args into dir/name and reads the WAV back.
Wav render(const fs::path& file, const std::vector<std::string>& args, const fs::path& out, RunResult* result = nullptr) {
    std::vector<std::string> all = {"render", file.string(), "-o", out.string(), "--quiet"};
    all.insert(all.end(), args.begin(), args.end());
    const RunResult r = run_moonplay(all);
    EXPECT_EQ(r.code, 0) << r.err;
    if (result) *result = r;
    return read_wav(out);
}

bool have_python() { return std::system("python3 -c 'import json, pty' >/dev/null 2>&1") == 0; }

// Runs a python3 script with text on its standard input; its output.
std::string python_output(const std::string& script, const std::string& input) {
    const fs::path in = fixtures().dir / "python-in.txt";
    const fs::path out = fixtures().dir / "python-out.txt";
    const fs::path code = fixtures().dir / "script.py";
    write_file(in, {input.begin(), input.end()});
    write_file(code, {script.begin(), script.end()});
    const std::string command = "python3 " + code.string() + " < " + in.string() + " > " + out.string() + " 2>&1";
    const int rc = std::system(command.c_str());
    EXPECT_EQ(rc, 0) << read_text(out);
    return read_text(out);
}

TEST(MoonplayInfo, NamesTheFormatTitleHardwareAndTracks) {
    const Fixtures& f = fixtures();
    const struct {
        fs::path file;
        std::vector<std::string> expected;
    } cases[] = {
        {f.song, {"Format:    Future Composer 1.4", "Title:     Generic FC tune", "Hardware:  Amiga/Paula",
                  "Tracks:    1 (default 1)", "endless"}},
        {f.jam, {"Format:    JamCracker", "Generic JamCrackerPro tune", "endless"}},
        {f.sweep, {"Format:    SNDH\n", "Title:     Sweep \"12\" \\ T\xC3\xBCr", "Hardware:  Yamaha-2149",
                   "Tracks:    3 (default 1)", "Stra\xC3\x9F" "e", "moonsweep tests", "0:12.00"}},
        {f.sweep_ice, {"Format:    SNDH, ICE-packed", "Tracks:    3 (default 1)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = run_moonplay({"info", c.file.string()});
        EXPECT_EQ(r.code, 0) << r.err;
        for (const std::string& e : c.expected) EXPECT_NE(r.out.find(e), std::string::npos) << e << "\n" << r.out;
        // The default track is marked, and only that one.
        EXPECT_EQ(std::regex_search(r.out, std::regex(R"(\n\*  1  )")), true) << r.out;
        EXPECT_FALSE(std::regex_search(r.out, std::regex(R"(\n\*  [2-9])"))) << r.out;
    }
}

TEST(MoonplayInfo, JsonIsValidAndHoldsTheFields) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: the JSON cannot be checked";
    const std::string script =
        "import json, sys\n"
        "d = json.load(sys.stdin)\n"
        "print(d['format'], d['ice_packed'], d['title'], d['hardware'], d['default_track'], len(d['tracks']))\n"
        "for t in d['tracks']:\n"
        "    print(t['number'], t['title'], t['composer'], t['author'], t['ripper'], t['converter'],\n"
        "          t['replay_hz'], t['length_ms'])\n";
    const Fixtures& f = fixtures();
    const std::string sweep_track = " Sweep \"12\" \\ T\xC3\xBCr Stra\xC3\x9F" "e Stra\xC3\x9F" "e moonsweep tests N/A 50 12000\n";
    const struct {
        fs::path file;
        std::string expected;
    } cases[] = {
        {f.sweep, "SNDH False Sweep \"12\" \\ T\xC3\xBCr Yamaha-2149 1 3\n1" + sweep_track + "2" + sweep_track + "3" +
                      sweep_track},
        {f.sweep_ice, "SNDH True Sweep \"12\" \\ T\xC3\xBCr Yamaha-2149 1 3\n1" + sweep_track + "2" + sweep_track +
                          "3" + sweep_track},
        {f.song, "Future Composer 1.4 False Generic FC tune Amiga/Paula 1 1\n"
                 "1 Generic FC tune unknown unknown N/A N/A 50 None\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunResult r = run_moonplay({"info", c.file.string(), "--json"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(python_output(script, r.out), c.expected) << r.out;
    }
}

TEST(MoonplayRender, WritesTheLengthAsked) {
    const Fixtures& f = fixtures();
    const fs::path dir = output_dir("lengths");
    const struct {
        fs::path file;
        std::vector<std::string> args;
        int64_t frames;
    } cases[] = {
        {f.sweep, {"--length", "7.5"}, 330'750},
        {f.sweep, {"--length", "0:01.50"}, 66'150},
        {f.sweep, {}, SWEEP_PASS_FRAMES},                       // one pass of a track with a length
        {f.sweep, {"--passes", "2"}, 2 * SWEEP_PASS_FRAMES},
        {f.sweep, {"--start", "10"}, SWEEP_PASS_FRAMES - 10 * RATE},
        {f.sweep_ice, {"--track", "3", "--length", "1"}, RATE},
        {f.jam, {"--length", "2"}, 2 * RATE},
        {f.song, {}, ENDLESS_FRAMES},                           // no end: three minutes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string() + " " + testing::PrintToString(c.args));
        const Wav w = render(c.file, c.args, dir / "out.wav");
        ASSERT_TRUE(w.valid);
        EXPECT_EQ(w.frames(), c.frames);
        EXPECT_GT(peak(w, 0, std::min<int64_t>(w.frames(), 2 * RATE)), 1000) << "silent";
    }
}

TEST(MoonplayRender, SaysWhenATrackHasNoEnd) {
    const fs::path dir = output_dir("endless");
    const RunResult r = run_moonplay({"render", fixtures().fc.string(), "-o", (dir / "fc.wav").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("has no end: rendering 3:00.00"), std::string::npos) << r.err;
    EXPECT_EQ(read_wav(dir / "fc.wav").frames(), ENDLESS_FRAMES);
}

TEST(MoonplayRender, StartGivesTheFramesOfAPlainRender) {
    // The sweep has a length, so it is sought with player_seek; the FC tune
    // has none and is rendered up to the start.
    const Fixtures& f = fixtures();
    const fs::path dir = output_dir("start");
    for (const fs::path& file : {f.sweep, f.song}) {
        SCOPED_TRACE(file);
        const Wav plain = render(file, {"--length", "12"}, dir / "plain.wav");
        for (const char* start : {"10", "0:07.25", "0.01"}) {
            SCOPED_TRACE(start);
            int64_t start_frames = 0;
            if (std::string(start) == "10") start_frames = 10 * RATE;
            if (std::string(start) == "0:07.25") start_frames = 7 * RATE + RATE / 4;
            if (std::string(start) == "0.01") start_frames = RATE / 100;
            const Wav part = render(file, {"--start", start, "--length", "1.5"}, dir / "part.wav");
            ASSERT_EQ(part.frames(), RATE * 3 / 2);
            const auto from = plain.samples.begin() + long(start_frames * 2);
            EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(), from));
        }
    }
}

TEST(MoonplayRender, FadeRampsTheEndDownToSilence) {
    const fs::path dir = output_dir("fade");
    const Wav plain = render(fixtures().sweep, {"--length", "3"}, dir / "plain.wav");
    const Wav faded = render(fixtures().sweep, {"--length", "3", "--fade", "1"}, dir / "faded.wav");
    ASSERT_EQ(faded.frames(), 3 * RATE);
    // Untouched before the last second, then scaled down along a straight line.
    EXPECT_TRUE(std::equal(faded.samples.begin(), faded.samples.begin() + 2 * 2 * RATE, plain.samples.begin()));
    const int full = peak(plain, 2 * RATE, 3 * RATE);
    ASSERT_GT(full, 1000);
    EXPECT_GT(peak(faded, 2 * RATE, 2 * RATE + RATE / 10), full * 8 / 10);
    EXPECT_LT(peak(faded, 2 * RATE + RATE / 2 - RATE / 20, 2 * RATE + RATE / 2 + RATE / 20), full * 6 / 10);
    EXPECT_LT(peak(faded, 3 * RATE - RATE / 10, 3 * RATE), full / 10 + 1);
    EXPECT_EQ(faded.samples[faded.samples.size() - 1], 0);
    EXPECT_EQ(faded.samples[faded.samples.size() - 2], 0);
}

TEST(MoonplayRender, StandardOutputCarriesTheSameWavAndNothingElse) {
    const fs::path dir = output_dir("stdout");
    const Wav file = render(fixtures().sweep_ice, {"--length", "2", "--fade", "0.5"}, dir / "file.wav");
    for (bool quiet : {true, false}) {
        std::vector<std::string> args = {"render", fixtures().sweep_ice.string(), "-o", "-", "--length", "2",
                                         "--fade", "0.5"};
        if (quiet) args.push_back("--quiet");
        const RunResult r = run_moonplay(args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, read_text(dir / "file.wav"));
        // Messages go to standard error, and --quiet silences them.
        EXPECT_EQ(r.err.empty(), quiet) << r.err;
    }
    EXPECT_TRUE(file.valid);
}

TEST(MoonplayRender, ShowsProgressOnlyOnATerminal) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: no terminal to show progress on";
    const fs::path dir = output_dir("progress");
    const std::string script = std::string("import os, pty\n"
                                           "pid, fd = pty.fork()\n"
                                           "if pid == 0:\n"
                                           "    os.execv('") +
                               MOONPLAY_PATH + "', ['moonplay', 'render', '" + fixtures().sweep.string() + "', '-o', '" +
                               (dir / "out.wav").string() +
                               "'])\n"
                               "out = b''\n"
                               "while True:\n"
                               "    try:\n"
                               "        chunk = os.read(fd, 4096)\n"
                               "    except OSError:\n"
                               "        break\n"
                               "    if not chunk:\n"
                               "        break\n"
                               "    out += chunk\n"
                               "_, status = os.waitpid(pid, 0)\n"
                               "print(os.waitstatus_to_exitcode(status), b'100.0% [####' in out, b'written to' in out)\n";
    EXPECT_EQ(python_output(script, ""), "0 True True\n");
    // Through a pipe there is no bar: only the closing line.
    const RunResult r = run_moonplay({"render", fixtures().sweep.string(), "-o", (dir / "out.wav").string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err.find('%'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("0:12.02 of track 1 (Sweep \"12\" \\ T\xC3\xBCr) written to"), std::string::npos) << r.err;
}

TEST(MoonplayRender, PeakMemoryStaysSmall) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizers' shadow memory says nothing of moonplay's own";
#else
    // Measured by time(1): a child spawned from this process would count
    // this process's own peak, which it shares until the exec.
    const char* time_tool = "/usr/bin/time";
    if (access(time_tool, X_OK) != 0) GTEST_SKIP() << "no " << time_tool << " to measure the peak";
    const fs::path dir = output_dir("memory");
    const RunResult r = run_process({time_tool, "-f", "peak %M", MOONPLAY_PATH, "render", fixtures().song.string(),
                                     "-o", (dir / "long.wav").string(), "-q"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(read_wav(dir / "long.wav").frames(), ENDLESS_FRAMES);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("peak ([0-9]+)"))) << r.err;
    EXPECT_LT(std::stol(m[1]), 16 * 1024) << "KiB";
#endif
}

TEST(MoonplayErrors, EachFailureIsOneLineWithItsExitCode) {
    const Fixtures& f = fixtures();
    const fs::path dir = output_dir("errors");
    const std::string out = (dir / "out.wav").string();
    const std::string missing = (f.dir / "missing.sndh").string();
    const struct {
        std::vector<std::string> args;
        int code;
        std::string message;   // a regular expression for the whole of stderr
    } cases[] = {
        {{"info", missing}, 2, "moonplay: " + missing + ": No such file or directory\n"},
        {{"info", f.dir.string()}, 2, "moonplay: .*: is a directory, not a music file\n"},
        {{"info", (fs::path(MOONSWEEP_SOURCE_DIR) / "README.md").string()}, 2,
         "moonplay: .*README.md: not a music file this engine knows\n"},
        {{"info", f.ice_corrupt.string()}, 2, "moonplay: .*corrupt.ice: ICE data is corrupt\n"},
        {{"info", f.ice_truncated.string()}, 2, "moonplay: .*truncated.ice: ICE data is truncated: .*\n"},
        {{"info", f.ice_old.string()}, 2, "moonplay: .*old.ice: packed with the older ICE format .*\n"},
        {{"info", f.readme_ice.string()}, 2,
         "moonplay: .*readme.ice: ICE data unpacks to something that is not a music file this engine knows\n"},
        {{"info", f.too_large.string()}, 2, "moonplay: .*large.sndh: too large \\(102400 KiB\\): the engine loads files up to 1152 KiB\n"},
        {{"render", f.sweep.string(), "-o", out, "--track", "7"}, 2,
         "moonplay: .*sweep.sndh: track 7 does not exist: the file has 3\n"},
        {{"play", f.song.string(), "--track", "2"}, 2, "moonplay: .*song.fc14: track 2 does not exist: the file has 1\n"},
        {{"render", f.unfitting.string(), "-o", out}, 2,
         "moonplay: .*unfitting.sndh: track 1 could not be started: its 520 KiB of music do not fit the 512 KiB of "
         "emulated RAM\n"},
        {{"render", f.runaway.string(), "-o", out}, 2,
         "moonplay: .*runaway.sndh: the replay stopped responding at 0:00.9.\n"},
        {{"render", f.sweep.string(), "-o", (dir / "no/such/dir/out.wav").string()}, 3,
         "moonplay: cannot write .*/no/such/dir/out.wav: No such file or directory\n"},
        {{"render", f.sweep.string(), "-o", (f.sweep / "out.wav").string()}, 3,
         "moonplay: cannot write .*sweep.sndh/out.wav: Not a directory\n"},
        {{"render", f.song.string(), "-o", out, "--passes", "2"}, 1,
         "moonplay: .*: --passes needs a track with an end; track 1 is endless\n"},
        {{"render", f.sweep.string(), "-o", out, "--start", "13"}, 1,
         "moonplay: .*: --start 0:13.00 is past the end of track 1 \\(0:12.02\\)\n"},
        {{"render", f.sweep.string(), "-o", out, "--length", "100000"}, 1, "moonplay: too long for a WAV file\n"},
        {{"render", f.sweep.string(), "-o", out, "--length", "1", "--passes", "2"}, 1, "--length excludes --passes\n[^]*"},
        {{"render", f.sweep.string(), "-o", out, "--length", "1:75"}, 1, "--length: not a time [^]*"},
        {{"render", f.sweep.string(), "-o", out, "--length", "0"}, 1, "--length: must be above 0\n[^]*"},
        {{"render", f.sweep.string()}, 1, "[^]*--output is required[^]*"},
        {{"render", f.sweep.string(), "-o", out, "--track", "-1"}, 1, "--track: Value -1 not in range 0 to 99[^]*"},
        {{"noise", f.sweep.string()}, 1, "[^]*"},
        {{}, 1, "A subcommand is required[^]*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = run_moonplay(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_TRUE(std::regex_match(r.err, std::regex(c.message))) << r.err;
        // Failures to load, play or write say so in one line.
        if (c.code >= 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
        }
        EXPECT_EQ(r.out, "");
        // No output file, complete or partial, and no temporary file.
        EXPECT_TRUE(fs::is_empty(dir)) << fs::directory_iterator(dir)->path();
    }
}

TEST(MoonplayErrors, AFailedRenderKeepsTheOldFile) {
    const fs::path dir = output_dir("keep");
    write_file(dir / "out.wav", {'o', 'l', 'd'});
    const RunResult r = run_moonplay({"render", fixtures().runaway.string(), "-o", (dir / "out.wav").string()});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(read_text(dir / "out.wav"), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(MoonplayErrors, AnInterruptedRenderLeavesNoFile) {
    const fs::path dir = output_dir("interrupted");
    // Interrupted while the temporary file grows.
    const RunResult r = run_moonplay(
        {"render", fixtures().song.string(), "-o", (dir / "out.wav").string(), "--length", "60:00"}, {},
        [&] { return !fs::is_empty(dir); });
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_NE(r.err.find("interrupted: " + (dir / "out.wav").string() + " not written"), std::string::npos) << r.err;
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST(MoonplayRender, WritesThroughLinksAndIntoDevices) {
    const fs::path dir = output_dir("targets");
    write_file(dir / "real.wav", {'o', 'l', 'd'});
    fs::create_symlink("real.wav", dir / "link.wav");
    const Wav w = render(fixtures().sweep, {"--length", "1"}, dir / "link.wav");
    EXPECT_EQ(w.frames(), RATE);
    EXPECT_TRUE(fs::is_symlink(dir / "link.wav"));
    EXPECT_EQ(read_wav(dir / "real.wav").frames(), RATE);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
    // A device is written in place, never renamed over.
    const RunResult r = run_moonplay({"render", fixtures().sweep.string(), "-o", "/dev/null", "--length", "1", "-q"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(MoonplayPlay, PlaysUntilTheTrackEnds) {
    const auto begin = std::chrono::steady_clock::now();
    const RunResult r = run_moonplay({"play", fixtures().sweep.string(), "--start", "10.5"}, {"SDL_AUDIODRIVER=dummy"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    if (r.code == 3 && r.err.find("audio device") != std::string::npos) GTEST_SKIP() << r.err;
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("playing " + fixtures().sweep.string() + ", track 1 of 3"), std::string::npos) << r.err;
    // 1.5 s of music left, played in real time.
    EXPECT_GT(seconds, 1.2);
    EXPECT_LT(seconds, 10.0);
}

TEST(MoonplayPlay, KeysInATerminalQuitAndTheTerminalComesBack) {
    if (!have_python()) GTEST_SKIP() << "python3 is not installed: no terminal to type into";
    // In a pseudo terminal: n (the next of three tracks), space twice, Ctrl-Z
    // (dropped without job control: raw mode must come back), then q; the
    // terminal must have echo back on afterwards.
    const std::string script = std::string("import os, pty, sys, termios, time\n"
                                           "pid, fd = pty.fork()\n"
                                           "if pid == 0:\n"
                                           "    os.environ['SDL_AUDIODRIVER'] = 'dummy'\n"
                                           "    os.execv('") +
                               MOONPLAY_PATH + "', ['moonplay', 'play', '" + fixtures().sweep.string() +
                               "'])\n"
                               "out = b''\n"
                               "def read_for(seconds):\n"
                               "    global out\n"
                               "    end = time.time() + seconds\n"
                               "    while time.time() < end:\n"
                               "        try:\n"
                               "            out += os.read(fd, 4096)\n"
                               "        except OSError:\n"
                               "            return\n"
                               "read_for(0.8)\n"
                               "for key in b'n  \\x1a':\n"
                               "    os.write(fd, bytes([key]))\n"
                               "    read_for(0.3)\n"
                               "echo_off = not (termios.tcgetattr(fd)[3] & termios.ECHO)\n"
                               "os.write(fd, b'q')\n"
                               "start = time.time()\n"
                               "_, status = os.waitpid(pid, 0)\n"
                               "quick = time.time() - start < 3\n"
                               "echo_on = bool(termios.tcgetattr(fd)[3] & termios.ECHO)\n"
                               "print('exit', os.waitstatus_to_exitcode(status), 'quick', quick, 'raw', echo_off,\n"
                               "      'restored', echo_on, 'paused', b'[paused]' in out, 'next', b'Track 2/3  0:0' in out)\n";
    const std::string result = python_output(script, "");
    EXPECT_EQ(result, "exit 0 quick True raw True restored True paused True next True\n");
}

TEST(MoonplayTrace, RunsOnAFixture) {
    for (const char* format : {"text", "tsv"}) {
        SCOPED_TRACE(format);
        const RunResult r = run_moonplay({"trace", fixtures().sweep.string(), "--ticks", "5", "--format", format});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_FALSE(r.out.empty());
    }
    const RunResult missing = run_moonplay({"trace", fixtures().sweep.string(), "--track", "4"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_NE(missing.err.find("track 4 does not exist: the file has 3"), std::string::npos) << missing.err;
}

TEST(MoonplayCommandLine, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"--help"}, "render"},
        {{"render", "--help"}, "--fade"},
        {{"info", "--help"}, "--json"},
        {{"trace", "--help"}, "--ticks"},
        {{"play", "--help"}, "--start"},
        {{"--version"}, std::string("moonplay ") + MOONPLAY_VERSION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunResult r = run_moonplay(c.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << r.out;
    }
}

TEST(MoonplayRealFiles, OneFileOfEachKindListsAndRenders) {
    const fs::path music = fs::path(MOONSWEEP_SHARED_DIR) / "music";
    if (!fs::is_directory(music)) GTEST_SKIP() << "no music corpus in " << music;
    const fs::path dir = output_dir("real");
    const struct {
        const char* folder;
        const char* format;
    } kinds[] = {{"fc13", "Future Composer 1.3"}, {"fc14", "Future Composer 1.4"}, {"sndh", "SNDH\n"},
                 {"sndh_ice", "SNDH, ICE-packed"}};
    for (const auto& k : kinds) {
        if (!fs::is_directory(music / k.folder)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(music / k.folder)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        ASSERT_FALSE(files.empty());
        SCOPED_TRACE(files[0]);
        const RunResult info = run_moonplay({"info", files[0].string()});
        EXPECT_EQ(info.code, 0) << info.err;
        EXPECT_NE(info.out.find(std::string("Format:    ") + k.format), std::string::npos) << info.out;
        const Wav w = render(files[0], {"--length", "2"}, dir / "real.wav");
        EXPECT_EQ(w.frames(), 2 * RATE);
    }
}

TEST(MoonplayRealFiles, StartOnARealTrackGivesTheFramesOfAPlainRender) {
    // A real ST tune with a length, so it is sought with player_seek.
    const fs::path file = fs::path(MOONSWEEP_SHARED_DIR) / "music/sndh_ice/breath_msb_eil99_demo_0384202d.sndh";
    if (!fs::exists(file)) GTEST_SKIP() << "no music corpus file " << file;
    const fs::path dir = output_dir("real_start");
    const Wav plain = render(file, {"--length", "12"}, dir / "plain.wav");
    const Wav part = render(file, {"--start", "10", "--length", "2"}, dir / "part.wav");
    ASSERT_EQ(part.frames(), 2 * RATE);
    EXPECT_GT(peak(part, 0, part.frames()), 1000);
    EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(), plain.samples.begin() + 2 * 10 * RATE));
}

}  // namespace
