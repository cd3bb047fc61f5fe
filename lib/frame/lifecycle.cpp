#include "frame/lifecycle.h"

#include "frame/library_state.h"
#include "ntv2/grid_file.h"

namespace tolvex {

void libraryLoaded() { libraryState.lock.create(); }

void processAttached() { resetLibraryState(); }

void processDetached() {
    delete libraryState.gridFile;  // closes the file and frees the tables
    libraryState.gridFile = nullptr;
}

void libraryUnloaded() { libraryState.lock.destroy(); }

}  // namespace tolvex
