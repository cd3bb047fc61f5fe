// SPDX-License-Identifier: MIT
// The DLL's load and unload notifications, from its entry point DllMain.
// The same objects are also linked straight into programs (the tests); a
// program's DllMain is never called, so there the hooks run at program start
// and exit instead, as they do on POSIX.
#include <windows.h>

#include "frame/lifecycle.h"
#include "platform/load_hooks.h"

// The base of the module these objects were linked into (linker-defined).
extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace tolvex {

// Nothing to arm: the system tells DllMain itself whether the process is
// ending (see DLL_PROCESS_DETACH below).
void keepStateAtProcessExit() {}

}  // namespace tolvex

namespace {

bool linkedIntoProgram() {
    return reinterpret_cast<HMODULE>(&__ImageBase) == GetModuleHandleW(nullptr);
}

__attribute__((constructor)) void onProgramStart() {
    if (!linkedIntoProgram()) return;
    tolvex::libraryLoaded();
    tolvex::processAttached();
}

__attribute__((destructor)) void onProgramExit() {
    if (!linkedIntoProgram()) return;
    tolvex::processDetached();
    tolvex::libraryUnloaded();
}

}  // namespace

// Thread attach and detach do nothing here.  They are not switched off
// (DisableThreadLibraryCalls): the statically linked C and thread runtimes
// inside the DLL keep per-thread data of their own.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        tolvex::libraryLoaded();
        tolvex::processAttached();
        break;
    case DLL_PROCESS_DETACH:
        // A non-null `reserved` means the process is ending.  Its other
        // threads are gone by now, killed wherever they were: one may have
        // died holding the library's lock, inside the grid file, or inside
        // the heap.  Freeing then could hang or corrupt; the system closes
        // the file and reclaims the memory anyway.  Only an unload by
        // FreeLibrary, where no thread can be inside, releases.
        if (reserved != nullptr) break;
        tolvex::processDetached();
        tolvex::libraryUnloaded();
        break;
    default:
        break;
    }
    return TRUE;
}
