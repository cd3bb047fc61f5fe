// The result-buffer probe against real memory: it must answer without
// faulting and without changing a byte, whatever the caller passes.
#include "platform/writability.h"
#include "support/emulation.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace tolvex {
namespace {

class MappedPages : public ::testing::Test {
protected:
    void SetUp() override {
        pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        base = static_cast<char *>(mmap(nullptr, 3 * pageSize, PROT_READ | PROT_WRITE,
                                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(base, MAP_FAILED);
        std::memset(base, 'q', 3 * pageSize);
    }
    void TearDown() override { munmap(base, 3 * pageSize); }

    size_t pageSize = 0;
    char *base = nullptr;
};

TEST_F(MappedPages, WritableMemoryIsWritableAndUntouched) {
    EXPECT_TRUE(isWritable(base + 10, 13));
    EXPECT_TRUE(isWritable(base, 3 * pageSize));
    for (size_t i = 0; i < 3 * pageSize; ++i) ASSERT_EQ(base[i], 'q');
    char stackBuffer[200];
    std::memset(stackBuffer, 'z', sizeof stackBuffer);
    EXPECT_TRUE(isWritable(stackBuffer, sizeof stackBuffer));
    EXPECT_EQ(stackBuffer[0], 'z');
}

TEST_F(MappedPages, NullReadOnlyProtNoneAndUnmappedAreNotWritable) {
    TOLVEX_SKIP_WITHOUT_KERNEL_MEMORY_PROBES();
    EXPECT_FALSE(isWritable(nullptr, 1));

    ASSERT_EQ(mprotect(base, pageSize, PROT_READ), 0);
    EXPECT_FALSE(isWritable(base, 1));
    EXPECT_EQ(base[0], 'q');

    ASSERT_EQ(mprotect(base + pageSize, pageSize, PROT_NONE), 0);
    EXPECT_FALSE(isWritable(base + pageSize + 5, 8));

    ASSERT_EQ(munmap(base + 2 * pageSize, pageSize), 0);
    EXPECT_FALSE(isWritable(base + 2 * pageSize, 1));
    ASSERT_EQ(mmap(base + 2 * pageSize, pageSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0),
              base + 2 * pageSize);
}

TEST_F(MappedPages, RangeRunningIntoUnwritablePageIsNotWritable) {
    TOLVEX_SKIP_WITHOUT_KERNEL_MEMORY_PROBES();
    ASSERT_EQ(mprotect(base + pageSize, pageSize, PROT_READ), 0);
    char *nearEnd = base + pageSize - 5;
    EXPECT_TRUE(isWritable(nearEnd, 5));   // text of 4 and its NUL still fit
    EXPECT_FALSE(isWritable(nearEnd, 6));  // the NUL would land on the read-only page
    EXPECT_EQ(nearEnd[0], 'q');
}

TEST(Writability, RangeWrappingTheAddressSpaceIsNotWritable) {
    EXPECT_FALSE(isWritable(reinterpret_cast<void *>(~uintptr_t{0} - 3), 16));
}

}  // namespace
}  // namespace tolvex
