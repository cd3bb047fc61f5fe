// SPDX-License-Identifier: MIT
#include "frame/library_state.h"

namespace tolvex {

// Holds the process-wide state, constant-initialised so that it needs no start-up constructor; an
// error also discards cached set-ups.
constinit LibraryState libraryState;

void recordError(ErrorCode code) {
    libraryState.lastError = static_cast<uint16_t>(code);
    libraryState.transformer().forgetSetUps();
}

void resetLibraryState() {
    libraryState.lastError = 0;
    libraryState.neededSize = 0;
    libraryState.multithreading = false;
    // A live Transformer is destroyed first, so a repeated reset leaks nothing.
    libraryState.engine.create();
}

void releaseLibraryState() { libraryState.engine.destroy(); }

}  // namespace tolvex
