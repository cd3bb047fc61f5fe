// SPDX-License-Identifier: MIT
// The Windows console, or whatever standard input and output are instead.
//
// A console delivers keys and mouse buttons as input records, not as bytes:
// they are read with ReadConsoleInputW.  Input from a pipe or a file is
// bytes, read through the same decoder as on POSIX, so a script drives the
// program the same way on both.  Output is UTF-8 inside; a console is
// written in UTF-16 (WriteConsoleW), which shows the umlauts whatever its
// code page, and anything else gets the UTF-8 bytes unchanged.
#include "console/system_terminal.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "console/console_keys_windows.h"
#include "console/key_decoder.h"

namespace tolvex::demo {

namespace {

using Clock = std::chrono::steady_clock;

// What the set-up changed, kept where the console control handler can
// reach it (it runs on a thread of its own).
struct ChangedConsole {
    HANDLE input = INVALID_HANDLE_VALUE;
    DWORD savedInputMode = 0;
    volatile LONG rawInput = 0;
};
ChangedConsole changed;

void restoreConsole() {
    if (InterlockedExchange(&changed.rawInput, 0) != 0) {
        // Discards unread input, so a half-read key does not reach the shell.
        FlushConsoleInputBuffer(changed.input);
        SetConsoleMode(changed.input, changed.savedInputMode);
    }
}

// Ctrl-C, Ctrl-Break, closing the window, logoff, shutdown: restore, then
// let the default handler end the process.
BOOL WINAPI restoreOnControlEvent(DWORD) {
    restoreConsole();
    return FALSE;
}

DWORD millisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<DWORD>(std::max<long long>(0, left));
}

// Bytes from a pipe, a file or the NUL device.  An anonymous pipe offers
// nothing to wait on with a time-out (and under wine not even
// PeekNamedPipe), so a thread of its own reads it, blocking, and hands the
// bytes over.  The thread shares the queue, not the object: it may still be
// blocked in ReadFile when the program ends, which is harmless.
class ByteInput final : public ByteSource {
public:
    explicit ByteInput(HANDLE handle) : handle_(handle) {}

    std::optional<std::uint8_t> readByte(std::chrono::milliseconds timeout) override {
        if (!queue_) start();
        std::unique_lock lock(queue_->mutex);
        queue_->arrived.wait_for(lock, timeout,
                                 [&] { return !queue_->bytes.empty() || queue_->ended; });
        if (queue_->bytes.empty()) return std::nullopt;  // time-out, or the end
        const std::uint8_t byte = queue_->bytes.front();
        queue_->bytes.pop_front();
        return byte;
    }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable arrived;
        std::deque<std::uint8_t> bytes;
        bool ended = false;  // end of the pipe or file, or a read error
    };

    void start() {
        queue_ = std::make_shared<Queue>();
        std::thread([queue = queue_, handle = handle_] {
            for (;;) {
                unsigned char chunk[256];
                DWORD count = 0;
                const bool read = ReadFile(handle, chunk, sizeof chunk, &count, nullptr) != 0;
                std::lock_guard lock(queue->mutex);
                if (!read || count == 0) {
                    queue->ended = true;
                    queue->arrived.notify_all();
                    return;
                }
                queue->bytes.insert(queue->bytes.end(), chunk, chunk + count);
                queue->arrived.notify_all();
            }
        }).detach();
    }

    HANDLE handle_;
    std::shared_ptr<Queue> queue_;
};

class ConsoleTerminal final : public Terminal {
public:
    ConsoleTerminal() : bytes_(GetStdHandle(STD_INPUT_HANDLE)), keys_(bytes_) {
        const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
        output_ = GetStdHandle(STD_OUTPUT_HANDLE);
        DWORD outputMode = 0;
        outputIsConsole_ = GetConsoleMode(output_, &outputMode) != 0;
        DWORD inputMode = 0;
        if (GetConsoleMode(input, &inputMode)) {
            changed.input = input;
            changed.savedInputMode = inputMode;
            // Keys one at a time and unechoed; processed input stays on, so
            // Ctrl-C still interrupts.  Quick edit would take the mouse
            // buttons for selecting text: off while the program reads them.
            DWORD raw = inputMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                        ENABLE_QUICK_EDIT_MODE);
            raw |= ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT | ENABLE_EXTENDED_FLAGS;
            SetConsoleCtrlHandler(restoreOnControlEvent, TRUE);
            if (SetConsoleMode(input, raw)) {
                InterlockedExchange(&changed.rawInput, 1);
                consoleInput_ = input;
            }
        }
    }

    ~ConsoleTerminal() override {
        // After Esc the cursor stands behind the prompt; the shell's prompt
        // belongs on a line of its own.
        if (outputIsConsole_ && !atLineStart_) write("\n");
        restoreConsole();
        if (consoleInput_ != nullptr) SetConsoleCtrlHandler(restoreOnControlEvent, FALSE);
    }

    ConsoleTerminal(const ConsoleTerminal &) = delete;
    ConsoleTerminal &operator=(const ConsoleTerminal &) = delete;

    KeyCode WaitKey(int seconds) override {
        if (consoleInput_ == nullptr) return keys_.readKey(std::chrono::seconds(seconds));
        const auto deadline = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            const DWORD left = millisecondsUntil(deadline);
            if (WaitForSingleObject(consoleInput_, left) != WAIT_OBJECT_0) return keyTimeOut;
            INPUT_RECORD record;
            DWORD count = 0;
            if (!ReadConsoleInputW(consoleInput_, &record, 1, &count)) return keyTimeOut;
            if (count == 0) continue;
            if (const auto key = keyOfRecord(record)) return *key;
            if (left == 0) return keyTimeOut;
        }
    }

protected:
    void writeLine(std::string_view text) override {
        std::string line;
        line.reserve(text.size() + 1);
        line += '\n';
        line += text;
        write(line);
        atLineStart_ = text.empty();
    }

private:
    void write(std::string_view utf8) {
        if (outputIsConsole_) {
            // A console moves to the next line on "\n" alone.
            const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                  static_cast<int>(utf8.size()), nullptr, 0);
            if (units <= 0) return;
            std::wstring wide(static_cast<std::size_t>(units), L'\0');
            MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                wide.data(), units);
            const wchar_t *cursor = wide.data();
            DWORD left = static_cast<DWORD>(wide.size());
            while (left > 0) {
                DWORD written = 0;
                if (!WriteConsoleW(output_, cursor, left, &written, nullptr) || written == 0)
                    return;
                cursor += written;
                left -= written;
            }
            return;
        }
        // A pipe or a file gets the bytes as they are: no "\r" is added.
        const char *cursor = utf8.data();
        DWORD left = static_cast<DWORD>(utf8.size());
        while (left > 0) {
            DWORD written = 0;
            if (!WriteFile(output_, cursor, left, &written, nullptr) || written == 0) return;
            cursor += written;
            left -= written;
        }
    }

    ByteInput bytes_;
    KeyDecoder keys_;
    HANDLE consoleInput_ = nullptr;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    bool outputIsConsole_ = false;
    bool atLineStart_ = true;
};

}  // namespace

std::unique_ptr<Terminal> TerminalSetup() { return std::make_unique<ConsoleTerminal>(); }

}  // namespace tolvex::demo
