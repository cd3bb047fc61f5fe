// SPDX-License-Identifier: MIT
// Whether the process may write `size` bytes at `address`: the check made
// before a text is copied into a caller's buffer.  It never faults and never
// changes the bytes it probes.  Null, unmapped, read-only and PROT_NONE
// memory all count as not writable, as does a range that runs into such a
// page.
#pragma once

#include <cstddef>

namespace tolvex {

bool isWritable(const void *address, std::size_t size);

}  // namespace tolvex
