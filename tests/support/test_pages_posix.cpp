// SPDX-License-Identifier: MIT
#include "support/test_pages.h"

#include <sys/mman.h>
#include <unistd.h>

namespace tolvex::testing {

TestPages::TestPages(std::size_t count)
    : pageSize_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))), count_(count) {
    void *pages = mmap(nullptr, count * pageSize_, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages != MAP_FAILED) base_ = static_cast<char *>(pages);
}

TestPages::~TestPages() {
    if (base_) munmap(base_, count_ * pageSize_);
}

bool TestPages::setAccess(std::size_t index, Access access) {
    char *address = page(index);
    switch (access) {
    case Access::readWrite:
        return mprotect(address, pageSize_, PROT_READ | PROT_WRITE) == 0 ||
               mmap(address, pageSize_, PROT_READ | PROT_WRITE,
                    MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == address;
    case Access::readOnly:
        return mprotect(address, pageSize_, PROT_READ) == 0;
    case Access::none:
    case Access::guard:
        return mprotect(address, pageSize_, PROT_NONE) == 0;
    case Access::released:
        return munmap(address, pageSize_) == 0;
    }
    return false;
}

}  // namespace tolvex::testing
