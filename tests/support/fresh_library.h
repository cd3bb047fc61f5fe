// SPDX-License-Identifier: MIT
// Test fixture: every test starts from the state the library has right after
// it was attached to the process, with no grid file and multithreading off.
#pragma once

#include <gtest/gtest.h>

#include "engine/grid.h"
#include "frame/library_state.h"

namespace tolvex::testing {

inline void freshLibraryState() { resetLibraryState(); }

// The grid the exports hold; null before a load and after a dropped one.
inline const Grid *frameGrid() { return libraryState.transformer().grid().get(); }

class FreshLibrary : public ::testing::Test {
protected:
    void SetUp() override { freshLibraryState(); }
    void TearDown() override { freshLibraryState(); }
};

}  // namespace tolvex::testing
