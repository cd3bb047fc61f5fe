// SPDX-License-Identifier: MIT
#include "support/test_pages.h"

#include <windows.h>

namespace tolvex::testing {

TestPages::TestPages(std::size_t count) : count_(count) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    pageSize_ = system.dwPageSize;
    base_ = static_cast<char *>(
        VirtualAlloc(nullptr, count * pageSize_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

TestPages::~TestPages() {
    if (base_) VirtualFree(base_, 0, MEM_RELEASE);
}

bool TestPages::setAccess(std::size_t index, Access access) {
    char *address = page(index);
    DWORD previous = 0;
    switch (access) {
    case Access::readWrite:
        return VirtualAlloc(address, pageSize_, MEM_COMMIT, PAGE_READWRITE) == address &&
               VirtualProtect(address, pageSize_, PAGE_READWRITE, &previous);
    case Access::readOnly:
        return VirtualProtect(address, pageSize_, PAGE_READONLY, &previous) != 0;
    case Access::none:
        return VirtualProtect(address, pageSize_, PAGE_NOACCESS, &previous) != 0;
    case Access::guard:
        return VirtualProtect(address, pageSize_, PAGE_READWRITE | PAGE_GUARD, &previous) != 0;
    case Access::released:
        // Decommitted: the address stays reserved, with nothing behind it.
        return VirtualFree(address, pageSize_, MEM_DECOMMIT) != 0;
    }
    return false;
}

}  // namespace tolvex::testing
