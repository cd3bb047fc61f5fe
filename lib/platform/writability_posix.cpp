// SPDX-License-Identifier: MIT
#include "platform/writability.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>

#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23  // Linux 5.14
#endif

namespace tolvex {

namespace {

// MADV_POPULATE_WRITE faults every page of the range in for writing without
// storing anything; it fails with EFAULT or ENOMEM on memory the process may
// not write.  Kernels before 5.14 answer EINVAL for any range, so it is
// tried once on a page known to be writable.
bool populateWriteWorks() {
    static std::atomic<int> known{-1};
    int answer = known.load(std::memory_order_relaxed);
    if (answer < 0) {
        const long pageSize = sysconf(_SC_PAGESIZE);
        void *page = mmap(nullptr, static_cast<size_t>(pageSize), PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        answer = 0;
        if (page != MAP_FAILED) {
            answer = madvise(page, static_cast<size_t>(pageSize), MADV_POPULATE_WRITE) == 0;
            munmap(page, static_cast<size_t>(pageSize));
        }
        known.store(answer, std::memory_order_relaxed);
    }
    return answer == 1;
}

bool probeWithMadvise(uintptr_t start, std::size_t size) {
    const uintptr_t pageSize = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = start & ~(pageSize - 1);
    const uintptr_t end = start + size;
    if (end < start) return false;  // wraps around the address space
    const uintptr_t last = (end + pageSize - 1) & ~(pageSize - 1);
    if (last < end) return false;
    return madvise(reinterpret_cast<void *>(first), last - first, MADV_POPULATE_WRITE) == 0;
}

// Fallback: read the bytes through the kernel and write the same bytes back.
// The kernel checks the write permission of the target pages and reports a
// short count instead of faulting.
bool probeWithProcessVm(void *address, std::size_t size) {
    char chunk[256];
    auto *cursor = static_cast<char *>(address);
    const pid_t self = getpid();
    while (size > 0) {
        const std::size_t n = size < sizeof chunk ? size : sizeof chunk;
        iovec local{chunk, n};
        iovec remote{cursor, n};
        if (process_vm_readv(self, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(n))
            return false;
        if (process_vm_writev(self, &local, 1, &remote, 1, 0) != static_cast<ssize_t>(n))
            return false;
        cursor += n;
        size -= n;
    }
    return true;
}

}  // namespace

bool isWritable(const void *address, std::size_t size) {
    if (address == nullptr) return false;
    if (size == 0) return true;
    const auto start = reinterpret_cast<uintptr_t>(address);
    if (populateWriteWorks()) return probeWithMadvise(start, size);
    return probeWithProcessVm(const_cast<void *>(address), size);
}

}  // namespace tolvex
