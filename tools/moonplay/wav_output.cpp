// WAV output through plain file descriptors: a temporary file made with
// mkstemp in the target's folder (a rename within one file system is
// atomic), given the permissions a new file would get, renamed at the end.
// A target that is a symbolic link is written where the link points; one
// that is no regular file (/dev/null, a named pipe) is written in place,
// since renaming over it would replace the device or pipe itself.
#include "tools/moonplay/wav_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/wav_header.h"
#include "tools/moonplay/session.h"

namespace {

constexpr mode_t WAV_NEW_FILE_MODE = 0666;

std::string shown_name(const WavOutput& out) { return out.to_stdout ? "standard output" : out.path; }

int fail(WavOutput* out, int error) {
    const std::string name = shown_name(*out);
    wav_abandon(out);
    return session_report("", "cannot write " + name + ": " + std::strerror(error), EXIT_OUTPUT);
}

bool write_all(int fd, const uint8_t* bytes, size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        bytes += done;
        n -= size_t(done);
    }
    return true;
}

}  // namespace

int wav_open(WavOutput* out, const std::string& path, int64_t frames) {
    out->path = path;
    out->temp.clear();
    out->to_stdout = path == "-";
    struct stat st {};
    const bool exists = !out->to_stdout && ::stat(path.c_str(), &st) == 0;
    if (out->to_stdout) {
        out->fd = STDOUT_FILENO;
    } else if (exists && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        out->fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (out->fd < 0) return fail(out, errno);
        out->in_place = true;
    } else {
        std::string target = path;
        if (exists) {
            char* real = ::realpath(path.c_str(), nullptr);
            if (real) target = real;
            std::free(real);
        }
        out->target = target;
        const size_t slash = target.find_last_of('/');
        const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
        std::vector<char> name(dir.begin(), dir.end());
        const std::string tail = "." + base + ".part-XXXXXX";
        name.insert(name.end(), tail.begin(), tail.end());
        name.push_back('\0');
        out->fd = ::mkstemp(name.data());
        if (out->fd < 0) return fail(out, errno);
        out->temp = name.data();
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(out->fd, WAV_NEW_FILE_MODE & ~mask) != 0) return fail(out, errno);
    }
    uint8_t header[WAV_HEADER_BYTES];
    wav_header(header, uint32_t(SESSION_RATE), uint64_t(frames) * WAV_FRAME_BYTES);
    if (!write_all(out->fd, header, sizeof header)) return fail(out, errno);
    return 0;
}

int wav_write(WavOutput* out, const uint32_t* frames, int32_t count) {
    // Little-endian whatever the host: the left sample's low byte first.
    uint8_t bytes[4096 * WAV_FRAME_BYTES];
    while (count > 0) {
        const int32_t n = count < 4096 ? count : 4096;
        for (int32_t i = 0; i < n; ++i) {
            for (uint32_t b = 0; b < WAV_FRAME_BYTES; ++b) bytes[size_t(i) * WAV_FRAME_BYTES + b] = uint8_t(frames[i] >> (8 * b));
        }
        if (!write_all(out->fd, bytes, size_t(n) * WAV_FRAME_BYTES)) return fail(out, errno ? errno : EIO);
        frames += n;
        count -= n;
    }
    return 0;
}

int wav_finish(WavOutput* out) {
    if (out->to_stdout) {
        out->fd = -1;
        return 0;
    }
    if (out->in_place) {
        const int fd = out->fd;
        out->fd = -1;
        return ::close(fd) == 0 ? 0 : fail(out, errno);
    }
    const int fd = out->fd;
    out->fd = -1;
    if (::close(fd) != 0) return fail(out, errno);
    if (::rename(out->temp.c_str(), out->target.c_str()) != 0) return fail(out, errno);
    out->temp.clear();
    return 0;
}

void wav_abandon(WavOutput* out) {
    if (out->fd >= 0 && !out->to_stdout) ::close(out->fd);
    out->fd = -1;
    if (!out->temp.empty()) ::unlink(out->temp.c_str());
    out->temp.clear();
}
