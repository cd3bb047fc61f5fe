// SPDX-License-Identifier: MIT
// What the demo's tests need from the operating system: a run of the built
// program through pipes, an entry that exists but cannot be opened as a
// file, and regional settings with a decimal comma.
#pragma once

#include <chrono>
#include <string>

namespace tolvex::demo::testing {

struct ProgramRun {
    std::string output;
    bool exited = false;
    int exitStatus = -1;
};

// Runs `program` with `input` on its standard input through a pipe and
// collects its standard output.  The regional settings use a decimal comma.
// A program still running after `limit` is killed (and the test fails): it
// waited for input that had ended.
ProgramRun runWithPipedInput(const std::string &program, const std::string &input,
                             std::chrono::seconds limit = std::chrono::seconds(20));

// Makes `path` name something that exists but cannot be opened as a file
// (a socket on POSIX, a directory on Windows).
void makeUnopenableEntry(const std::string &path);

// Switches this process's C locale to German with a decimal comma; false
// when the system lacks it.
bool switchToCommaLocale();

}  // namespace tolvex::demo::testing
