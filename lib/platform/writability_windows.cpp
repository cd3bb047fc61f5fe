// SPDX-License-Identifier: MIT
#include "platform/writability.h"

#include <windows.h>

#include <cstdint>

namespace tolvex {

namespace {

constexpr DWORD writableProtections =
    PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// A guard page is writable by its protection, but the first touch raises a
// guard-page exception (the stack grows that way): it counts as not writable.
bool regionIsWritable(const MEMORY_BASIC_INFORMATION &region) {
    return region.State == MEM_COMMIT && (region.Protect & writableProtections) != 0 &&
           (region.Protect & (PAGE_GUARD | PAGE_NOACCESS)) == 0;
}

}  // namespace

// VirtualQuery answers for a whole region of pages with equal attributes, so
// walking region by region covers every page of the range.
bool isWritable(const void *address, std::size_t size) {
    if (address == nullptr) return false;
    if (size == 0) return true;
    const auto start = reinterpret_cast<uintptr_t>(address);
    const uintptr_t end = start + size;
    if (end < start) return false;  // wraps around the address space
    uintptr_t cursor = start;
    while (cursor < end) {
        MEMORY_BASIC_INFORMATION region;
        if (VirtualQuery(reinterpret_cast<const void *>(cursor), &region, sizeof region) == 0)
            return false;  // beyond the user address space
        if (!regionIsWritable(region)) return false;
        const uintptr_t regionEnd =
            reinterpret_cast<uintptr_t>(region.BaseAddress) + region.RegionSize;
        if (regionEnd <= cursor) return false;  // the top of the address space
        cursor = regionEnd;
    }
    return true;
}

}  // namespace tolvex
