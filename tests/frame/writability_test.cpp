// SPDX-License-Identifier: MIT
// The result-buffer probe against real memory: it must answer without
// faulting and without changing a byte, whatever the caller passes.
#include "platform/writability.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "support/emulation.h"
#include "support/test_pages.h"

namespace tolvex {
namespace {

using testing::TestPages;
using Access = TestPages::Access;

class MappedPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(pages.base(), nullptr);
        std::memset(pages.base(), 'q', 3 * pages.pageSize());
    }

    TestPages pages{3};
};

TEST_F(MappedPages, WritableMemoryIsWritableAndUntouched) {
    EXPECT_TRUE(isWritable(pages.base() + 10, 13));
    EXPECT_TRUE(isWritable(pages.base(), 3 * pages.pageSize()));
    for (size_t i = 0; i < 3 * pages.pageSize(); ++i) ASSERT_EQ(pages.base()[i], 'q');
    char stackBuffer[200];
    std::memset(stackBuffer, 'z', sizeof stackBuffer);
    EXPECT_TRUE(isWritable(stackBuffer, sizeof stackBuffer));
    EXPECT_EQ(stackBuffer[0], 'z');
}

TEST_F(MappedPages, NullReadOnlyInaccessibleGuardAndUnmappedAreNotWritable) {
    TOLVEX_SKIP_WITHOUT_KERNEL_MEMORY_PROBES();
    EXPECT_FALSE(isWritable(nullptr, 1));

    const struct {
        const char *name;
        Access access;
    } cases[] = {
        {"read-only", Access::readOnly},
        {"no access", Access::none},
        {"guard page", Access::guard},
        {"unmapped", Access::released},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pages.setAccess(1, c.access));
        EXPECT_FALSE(isWritable(pages.page(1), 1));
        EXPECT_FALSE(isWritable(pages.page(1) + 5, 8));
        // A range that starts on a writable page and runs on into this one.
        EXPECT_FALSE(isWritable(pages.page(1) - 4, 8));
        ASSERT_TRUE(pages.setAccess(1, Access::readWrite));
        EXPECT_TRUE(isWritable(pages.page(1), pages.pageSize()));
    }
    // Probing neither faulted in nor changed the neighbours.
    EXPECT_EQ(pages.page(0)[0], 'q');
    EXPECT_EQ(pages.page(2)[0], 'q');
}

TEST_F(MappedPages, RangeRunningIntoUnwritablePageIsNotWritable) {
    TOLVEX_SKIP_WITHOUT_KERNEL_MEMORY_PROBES();
    ASSERT_TRUE(pages.setAccess(1, Access::readOnly));
    char *nearEnd = pages.page(1) - 5;
    EXPECT_TRUE(isWritable(nearEnd, 5));   // text of 4 and its NUL still fit
    EXPECT_FALSE(isWritable(nearEnd, 6));  // the NUL would land on the read-only page
    EXPECT_EQ(nearEnd[0], 'q');
    EXPECT_EQ(pages.page(1)[0], 'q');
}

TEST(Writability, RangeWrappingTheAddressSpaceIsNotWritable) {
    EXPECT_FALSE(isWritable(reinterpret_cast<void *>(~uintptr_t{0} - 3), 16));
}

}  // namespace
}  // namespace tolvex
