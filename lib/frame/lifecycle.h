// SPDX-License-Identifier: MIT
// What happens when the library enters and leaves a process, in this order:
// loaded (the lock is created), attached (the state is reset), detached (the
// grid file is released), unloaded (the lock is destroyed).
#pragma once

namespace tolvex {

void libraryLoaded();
void processAttached();
void processDetached();
void libraryUnloaded();

}  // namespace tolvex
