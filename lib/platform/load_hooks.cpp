// The shared library's load and unload notifications.  The dynamic loader
// runs these once per process when the library is mapped and unmapped (or at
// program start and exit when the library's objects are linked statically).
#include "platform/load_hooks.h"

#include <atomic>
#include <cstdlib>

#include "frame/lifecycle.h"

namespace tolvex {
namespace {

std::atomic<bool> exitWatched{false};
std::atomic<bool> processExiting{false};

void noteProcessExit() { processExiting.store(true); }

}  // namespace

// The unload notification runs both at dlclose and at exit, and cannot tell
// them apart by itself.  A handler registered with atexit() from inside the
// library tells it: exit() runs the handlers registered after the program
// started before it unloads the libraries, while dlclose() runs the
// library's own handlers only after its unload notification.  Registered at
// the first call that creates something other threads depend on, which is
// after the program started.
void keepStateAtProcessExit() {
    if (exitWatched.load(std::memory_order_relaxed) || exitWatched.exchange(true)) return;
    if (std::atexit(noteProcessExit) != 0) exitWatched.store(false);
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
