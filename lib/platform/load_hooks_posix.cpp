// The shared library's load and unload notifications.  The dynamic loader
// runs these once per process when the library is mapped and unmapped (or at
// program start and exit when the library's objects are linked statically).
#include "frame/lifecycle.h"

namespace {

__attribute__((constructor)) void onLibraryLoad() {
    tolvex::libraryLoaded();
    tolvex::processAttached();
}

__attribute__((destructor)) void onLibraryUnload() {
    tolvex::processDetached();
    tolvex::libraryUnloaded();
}

}  // namespace
