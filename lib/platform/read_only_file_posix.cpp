// SPDX-License-Identifier: MIT
// 64-bit file offsets in 32-bit builds too, so that grid files of 2 GiB and
// more open and read there as well.  Must come before any system header.
#define _FILE_OFFSET_BITS 64

#include "platform/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tolvex {

namespace {

int64_t modifiedNanoseconds(const struct stat &info) {
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

}  // namespace

bool ReadOnlyFile::open(const char *path) {
    close();
    if (path == nullptr || path[0] == '\0') return false;
    // Without O_NONBLOCK, opening a FIFO waits for a writer, possibly for
    // ever and while the caller holds the library's lock.  It changes nothing
    // for the regular files read here.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    handle_ = fd;
    size_ = static_cast<int64_t>(info.st_size);
    modified_ = modifiedNanoseconds(info);
    return true;
}

bool ReadOnlyFile::changedSinceOpen() const {
    if (handle_ == closedHandle) return false;
    struct stat info;
    if (fstat(static_cast<int>(handle_), &info) != 0) return true;
    return static_cast<int64_t>(info.st_size) != size_ || modifiedNanoseconds(info) != modified_;
}

void ReadOnlyFile::close() {
    if (handle_ == closedHandle) return;
    ::close(static_cast<int>(handle_));
    handle_ = closedHandle;
    size_ = 0;
    modified_ = 0;
}

std::size_t ReadOnlyFile::readAt(int64_t offset, void *buffer, std::size_t count) const {
    if (handle_ == closedHandle || offset < 0) return 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(static_cast<int>(handle_), bytes + done, count - done,
                                  static_cast<off_t>(offset + static_cast<int64_t>(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace tolvex
