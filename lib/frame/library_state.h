// LibraryState: the one process-wide set of library variables, and the only
// way errors are recorded.
#pragma once

#include <cstdint>

#include "frame/error_code.h"
#include "geodesy/reference_systems.h"
#include "pipeline/parameter_cache.h"
#include "platform/library_lock.h"

namespace tolvex {

class GridFile;

struct LibraryState {
    uint16_t lastError = 0;        // ErrorCode of the last recorded error; 0 none
    uint16_t neededSize = 0;       // bytes the last failed result-text copy needed
    bool multithreading = false;   // whether the exports take `lock`
    bool alwaysRecompute = false;  // static use switched off
    ParameterCache parameterCache;
    // The stages' kept set-ups, valid for the systems parameterCache names.
    ForwardParameters forwardParameters{};
    InverseParameters inverseParameters{};
    bool shiftForward = false;     // datum shift from the lower to the higher system number
    GridFile *gridFile = nullptr;  // created by the first setntvbinaryfile()
    LibraryLock lock;
};

extern LibraryState libraryState;

// Records `code` as the last error and forgets the parameter cache's key,
// so that the next transformation recomputes its set-up.
void recordError(ErrorCode code);

// Every field but the lock back to its value after load.
void resetLibraryState();

}  // namespace tolvex
