// SPDX-License-Identifier: MIT
// A few pages of memory whose protection a test changes page by page, to
// hand the library buffers that end where writable memory ends.
#pragma once

#include <cstddef>

namespace tolvex::testing {

class TestPages {
public:
    enum class Access {
        readWrite,
        readOnly,
        none,      // no access at all (PROT_NONE, PAGE_NOACCESS)
        guard,     // a stack guard page where the system has them, else none
        released,  // no memory behind the address any more
    };

    // `count` readable and writable pages; base() is null when the system
    // refused them.
    explicit TestPages(std::size_t count);
    ~TestPages();
    TestPages(const TestPages &) = delete;
    TestPages &operator=(const TestPages &) = delete;

    char *base() const { return base_; }
    std::size_t pageSize() const { return pageSize_; }
    char *page(std::size_t index) const { return base_ + index * pageSize_; }

    // Gives page `index` the access; false when the system refused.  A
    // released page comes back, zero-filled, with readWrite.
    bool setAccess(std::size_t index, Access access);

private:
    char *base_ = nullptr;
    std::size_t pageSize_ = 0;
    std::size_t count_ = 0;
};

}  // namespace tolvex::testing
