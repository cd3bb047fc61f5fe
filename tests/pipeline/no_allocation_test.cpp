// SPDX-License-Identifier: MIT
// Once set up, a transformation must not touch the heap: every allocation of
// this process is counted by replacing malloc and friends.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>

#include "support/fresh_library.h"
#include "tolvex.h"

extern "C" {
void *__libc_malloc(size_t);
void *__libc_calloc(size_t, size_t);
void *__libc_realloc(void *, size_t);

static std::atomic<long> allocations{0};

void *malloc(size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void *realloc(void *old, size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(old, size);
}
}

namespace tolvex::testing {
namespace {

using NoAllocation = FreshLibrary;

TEST_F(NoAllocation, TransformationsAfterSetUpAllocateNothing) {
    double x = 0, y = 0;
    // Set up every stage and the error path once.
    ASSERT_EQ(coordtransbeta(2544876.5, 5471344.1, 2, 162, 0, 0, &x, &y, 3, 162, 0, 0), 1);
    const long before = allocations.load();
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(coordtransbeta(2544876.5 + i, 5471344.1, 2, 162, 0, 0, &x, &y, 3, 162, 0, 0), 1);
    }
    EXPECT_EQ(allocations.load() - before, 0);

    // Static use off recomputes the set-up, still without the heap.
    setstaticuse(0);
    const long beforeRecompute = allocations.load();
    ASSERT_EQ(coordtransbeta(9.3154, 51.9634, 6, 10, 0, 0, &x, &y, 3, 163, 0, 0), 1);
    EXPECT_EQ(allocations.load() - beforeRecompute, 0);
}

TEST_F(NoAllocation, CounterSeesAllocations) {
    const long before = allocations.load();
    char buffer[TOLVEX_TEXT_BUFFER_SIZE];
    char *text = buffer;
    ASSERT_EQ(getdllversion(&text), 1);  // builds its text on the heap
    EXPECT_GT(allocations.load() - before, 0);
}

}  // namespace
}  // namespace tolvex::testing
