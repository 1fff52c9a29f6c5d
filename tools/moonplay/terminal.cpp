// Raw mode through termios. The saved settings are restored by
// terminal_keys_end, which also runs at exit; the signals that would end the
// program only set a flag, so the play loop ends and restores the terminal
// before the program exits.
#include "tools/moonplay/terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

struct TerminalState {
    bool raw = false;
    bool exit_hook = false;
    bool closed = false;   // standard input reached its end: no more keys
    termios saved{};
    std::atomic<bool> signalled{false};
};
TerminalState terminal;

void on_signal(int) { terminal.signalled.store(true); }

}  // namespace

bool terminal_keys_begin() {
    if (terminal.raw) return true;
    if (!::isatty(STDIN_FILENO) || ::tcgetattr(STDIN_FILENO, &terminal.saved) != 0) return false;
    termios raw = terminal.saved;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));   // ISIG stays: Ctrl-C still signals
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return false;
    terminal.raw = true;
    if (!terminal.exit_hook) {
        std::atexit(terminal_keys_end);
        terminal.exit_hook = true;
    }
    return true;
}

void terminal_keys_end() {
    if (!terminal.raw) return;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &terminal.saved);
    terminal.raw = false;
}

int terminal_read_key(int timeout_ms) {
    if (!terminal.raw || terminal.closed) {
        ::poll(nullptr, 0, timeout_ms);
        return -1;
    }
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, timeout_ms) <= 0) return -1;
    unsigned char key = 0;
    if ((in.revents & POLLIN) && ::read(STDIN_FILENO, &key, 1) == 1) return key;
    terminal.closed = true;
    return -1;
}

void terminal_catch_signals() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool terminal_signal_received() { return terminal.signalled.load(); }
