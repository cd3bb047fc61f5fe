// SPDX-License-Identifier: MIT
#include "frame/lifecycle.h"

#include "frame/library_state.h"

namespace tolvex {

void libraryLoaded() { libraryState.lock.create(); }

void processAttached() { resetLibraryState(); }

void processDetached() { releaseLibraryState(); }  // closes the grid's file, frees its tables

void libraryUnloaded() { libraryState.lock.destroy(); }

}  // namespace tolvex
