// SPDX-License-Identifier: MIT
// The shared library's load and unload notifications.  The dynamic loader
// runs these once per process when the library is mapped and unmapped (or at
// program start and exit when the library's objects are linked statically).
#include "platform/load_hooks.h"

#include <atomic>

#include "frame/lifecycle.h"

// The C++ runtime's registration of exit handlers, tied to the object that
// registers them (this library), and that object's handle.
extern "C" int __cxa_atexit(void (*handler)(void *), void *argument, void *dso);
extern "C" void *__dso_handle;

namespace tolvex {
namespace {

std::atomic<bool> exitWatched{false};
std::atomic<bool> processExiting{false};

void noteProcessExit(void *) { processExiting.store(true); }

}  // namespace

// The unload notification runs both at dlclose and at exit, and cannot tell
// them apart by itself.  An exit handler registered for this library tells
// it: exit() runs the handlers registered after the program started before
// it unloads the libraries, while dlclose() runs the library's own handlers
// only after its unload notification (and drops them, so none is left
// pointing into the unmapped library).  Registered at the first call that
// creates something other threads depend on, which is after the program
// started.  Named with the library's handle explicitly: a plain atexit()
// may be rerouted (sanitizers do) to a handler of the program's own.
void keepStateAtProcessExit() {
    if (exitWatched.load(std::memory_order_relaxed) || exitWatched.exchange(true)) return;
    if (__cxa_atexit(noteProcessExit, nullptr, &__dso_handle) != 0) exitWatched.store(false);
}

}  // namespace tolvex

namespace {

__attribute__((constructor)) void onLibraryLoad() {
    tolvex::libraryLoaded();
    tolvex::processAttached();
}

__attribute__((destructor)) void onLibraryUnload() {
    // At process exit other threads may still be inside a call: freeing the
    // grid, closing its file or destroying the lock under them would crash.
    if (tolvex::processExiting.load()) return;
    tolvex::processDetached();
    tolvex::libraryUnloaded();
}

}  // namespace
