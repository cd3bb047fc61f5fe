// Test fixture: every test starts from the state the library has right after
// it was attached to the process, with no grid file and multithreading off.
#pragma once

#include <gtest/gtest.h>

#include "frame/library_state.h"
#include "ntv2/grid_file.h"

namespace tolvex::testing {

inline void freshLibraryState() {
    delete libraryState.gridFile;
    libraryState.gridFile = nullptr;
    resetLibraryState();
}

class FreshLibrary : public ::testing::Test {
protected:
    void SetUp() override { freshLibraryState(); }
    void TearDown() override { freshLibraryState(); }
};

}  // namespace tolvex::testing
