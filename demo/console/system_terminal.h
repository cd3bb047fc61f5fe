// SPDX-License-Identifier: MIT
// The real terminal: standard input and output of the process.
#pragma once

#include <memory>

#include "console/terminal.h"

namespace tolvex::demo {

// Prepares the terminal once, before anything is printed.  When standard
// input is a terminal, keys are read raw and unechoed (Ctrl-C still
// interrupts); when standard output is one too, mouse buttons are reported.
// The terminal is restored when the returned object is destroyed and when
// SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE ends the process.  Input
// from a pipe or a file is read byte by byte with the same time-out, and
// its end counts as the time running out.  Output is UTF-8 always.
std::unique_ptr<Terminal> TerminalSetup();

}  // namespace tolvex::demo
