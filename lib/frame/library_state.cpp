#include "frame/library_state.h"

namespace tolvex {

constinit LibraryState libraryState;

void recordError(ErrorCode code) {
    libraryState.lastError = static_cast<uint16_t>(code);
    libraryState.parameterCache.forget();
}

void resetLibraryState() {
    LibraryLock lock = libraryState.lock;
    libraryState = LibraryState{};
    libraryState.lock = lock;
}

}  // namespace tolvex
