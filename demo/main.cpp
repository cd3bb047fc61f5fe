// SPDX-License-Identifier: MIT
// tolvexdemo: walks a user through the Tolvex library in English or German.
#include <cstdio>
#include <exception>

#include "console/system_terminal.h"
#include "platform/program_directory.h"
#include "walkthrough/walkthrough.h"

int main() {
    try {
        const auto terminal = tolvex::demo::TerminalSetup();
        // Leaving at a page prompt with Esc is the user's choice, not a
        // failure: both ends give status 0.
        tolvex::demo::Walkthrough(*terminal, tolvex::programs::programDirectory());
        return 0;
    } catch (const std::exception &error) {
        // The terminal object is gone by now: the message reaches a
        // restored terminal.
        std::fprintf(stderr, "tolvexdemo: %s\n", error.what());
        return 1;
    }
}
