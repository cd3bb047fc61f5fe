// SPDX-License-Identifier: MIT
// What the load and unload notifications need from the rest of the library.
#pragma once

namespace tolvex {

// From the first call on, the state survives process exit: when the process
// exits, the unload notification leaves the grid, its file and the lock as
// they are, since other threads may still be inside a call (the operating
// system reclaims them a moment later).  Unloading the library from a
// running process still releases everything.  Cheap after the first call;
// safe from any thread.
void keepStateAtProcessExit();

}  // namespace tolvex
