// SPDX-License-Identifier: MIT
#include "console/system_terminal.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "console/key_decoder.h"

namespace tolvex::demo {

namespace {

constexpr char mouseReportingOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr char mouseReportingOff[] = "\x1b[?1006l\x1b[?1000l";
constexpr int restoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};

// What the set-up changed, kept where a signal handler can reach it.
struct ChangedTerminal {
    termios savedInputSettings{};
    volatile std::sig_atomic_t rawInput = 0;
    volatile std::sig_atomic_t mouseReporting = 0;
};
ChangedTerminal changed;

void writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// Runs in signal handlers too: only async-signal-safe calls.
void restoreTerminal() {
    if (changed.mouseReporting) {
        writeAll(STDOUT_FILENO, mouseReportingOff, sizeof mouseReportingOff - 1);
        changed.mouseReporting = 0;
    }
    if (changed.rawInput) {
        // Discards unread input, so a half-read key does not reach the shell.
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &changed.savedInputSettings);
        changed.rawInput = 0;
    }
}

extern "C" void restoreAndTerminate(int signalNumber) {
    restoreTerminal();
    // The handler was reset to the default on entry (SA_RESETHAND): the
    // signal raised again ends the process the usual way once this returns.
    std::raise(signalNumber);
}

void installRestoringHandlers() {
    struct sigaction action {};
    action.sa_handler = restoreAndTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (const int signalNumber : restoringSignals) ::sigaction(signalNumber, &action, nullptr);
}

class StandardInput final : public ByteSource {
public:
    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) override {
        if (ended_) return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd input{STDIN_FILENO, POLLIN, 0};
            const int ready =
                ::poll(&input, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) break;
            if (ready == 0) return std::nullopt;
            unsigned char byte;
            const ssize_t count = ::read(STDIN_FILENO, &byte, 1);
            if (count == 1) return byte;
            if (count < 0 && errno == EINTR) continue;
            break;
        }
        // End of a pipe or file, a closed terminal or a read error: no key
        // will come any more, every later wait ends at once.
        ended_ = true;
        return std::nullopt;
    }

private:
    bool ended_ = false;
};

class SystemTerminal final : public Terminal {
public:
    SystemTerminal() : keys_(input_) {
        const bool inputIsTerminal = ::isatty(STDIN_FILENO) == 1;
        outputIsTerminal_ = ::isatty(STDOUT_FILENO) == 1;
        if (inputIsTerminal && ::tcgetattr(STDIN_FILENO, &changed.savedInputSettings) == 0) {
            termios raw = changed.savedInputSettings;
            // ISIG stays on: Ctrl-C interrupts, and the handlers restore.
            raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
            raw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            installRestoringHandlers();
            changed.rawInput = 1;
            if (::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) changed.rawInput = 0;
        }
        // Mouse reports are input: asked for only when this program reads
        // the terminal they come from, never left for the shell to read.
        if (changed.rawInput && outputIsTerminal_) {
            changed.mouseReporting = 1;
            writeAll(STDOUT_FILENO, mouseReportingOn, sizeof mouseReportingOn - 1);
        }
    }

    ~SystemTerminal() override {
        // After Esc the cursor stands behind the prompt; the shell's prompt
        // belongs on a line of its own.
        if (outputIsTerminal_ && !atLineStart_) writeAll(STDOUT_FILENO, "\n", 1);
        restoreTerminal();
    }

    SystemTerminal(const SystemTerminal &) = delete;
    SystemTerminal &operator=(const SystemTerminal &) = delete;

    KeyCode WaitKey(int seconds) override {
        return keys_.readKey(std::chrono::seconds(seconds));
    }

protected:
    void writeLine(std::string_view text) override {
        std::string line;
        line.reserve(text.size() + 1);
        line += '\n';
        line += text;
        writeAll(STDOUT_FILENO, line.data(), line.size());
        atLineStart_ = text.empty();
    }

private:
    StandardInput input_;
    KeyDecoder keys_;
    bool outputIsTerminal_ = false;
    bool atLineStart_ = true;
};

}  // namespace

std::unique_ptr<Terminal> TerminalSetup() { return std::make_unique<SystemTerminal>(); }

}  // namespace tolvex::demo
