// SPDX-License-Identifier: MIT
#include "platform/library_lock.h"

#include <windows.h>

#include <cstdlib>

namespace tolvex {

bool LibraryLock::create() {
    auto *section = static_cast<CRITICAL_SECTION *>(std::malloc(sizeof(CRITICAL_SECTION)));
    if (!section) return false;
    // Returns nothing to test, so a failed malloc is the only failure create() reports.
    InitializeCriticalSection(section);
    mutex_ = section;
    return true;
}

void LibraryLock::enter() {
    // The owning thread can enter again without blocking, but then owes one leave() per enter().
    if (mutex_) EnterCriticalSection(static_cast<CRITICAL_SECTION *>(mutex_));
}

void LibraryLock::leave() {
    if (mutex_) LeaveCriticalSection(static_cast<CRITICAL_SECTION *>(mutex_));
}

void LibraryLock::destroy() {
    if (!mutex_) return;
    // Must precede the free; no thread may still hold the section.
    DeleteCriticalSection(static_cast<CRITICAL_SECTION *>(mutex_));
    std::free(mutex_);
    mutex_ = nullptr;
}

}  // namespace tolvex
