// SPDX-License-Identifier: MIT
// Whether this test program runs under qemu's user mode (a 32-bit build on
// a host whose kernel cannot run i386 programs), and the prefix that starts
// a program of ours the same way.
#pragma once

#include <string>

#include <gtest/gtest.h>

#ifndef TOLVEX_TEST_LAUNCHER
#define TOLVEX_TEST_LAUNCHER ""
#endif

namespace tolvex {

constexpr const char *testLauncher = TOLVEX_TEST_LAUNCHER;
constexpr bool underUserModeEmulator = TOLVEX_TEST_LAUNCHER[0] != '\0';

// The user-mode emulator answers madvise(MADV_POPULATE_WRITE) with success
// without touching the pages, so what the kernel says of read-only and
// unmapped memory cannot be observed there.
#define TOLVEX_SKIP_WITHOUT_KERNEL_MEMORY_PROBES()                                      \
    do {                                                                                \
        if (::tolvex::underUserModeEmulator)                                            \
            GTEST_SKIP() << "runs under qemu-i386 user mode, which reports read-only "  \
                            "and unmapped pages as writable (madvise is not emulated)"; \
    } while (0)

}  // namespace tolvex
