// SPDX-License-Identifier: MIT
// Paths are 8-bit strings in the ANSI code page, as the char* interface
// implies: CreateFileA takes them as they are.
#include "platform/read_only_file.h"

#include <windows.h>

namespace tolvex {

namespace {

HANDLE handleOf(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Size and last write time (100 ns since 1601) of an open file.
bool sizeAndModified(HANDLE file, int64_t &size, int64_t &modified) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) return false;
    size = static_cast<int64_t>((uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    modified = static_cast<int64_t>((uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime);
    return true;
}

}  // namespace

bool ReadOnlyFile::open(const char *path) {
    close();
    if (path == nullptr || path[0] == '\0') return false;
    // Another program may have the grid open, even for writing (an editor,
    // a copy in progress): this reader denies nobody anything.  A directory
    // does not open without FILE_FLAG_BACKUP_SEMANTICS; a pipe or a device
    // is refused below before anything is read from it.
    const HANDLE file = CreateFileA(path, GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    int64_t size = 0, modified = 0;
    if (GetFileType(file) != FILE_TYPE_DISK || !sizeAndModified(file, size, modified)) {
        CloseHandle(file);
        return false;
    }
    handle_ = reinterpret_cast<intptr_t>(file);
    size_ = size;
    modified_ = modified;
    return true;
}

bool ReadOnlyFile::changedSinceOpen() const {
    if (handle_ == closedHandle) return false;
    int64_t size = 0, modified = 0;
    if (!sizeAndModified(handleOf(handle_), size, modified)) return true;
    return size != size_ || modified != modified_;
}

void ReadOnlyFile::close() {
    if (handle_ == closedHandle) return;
    CloseHandle(handleOf(handle_));
    handle_ = closedHandle;
    size_ = 0;
    modified_ = 0;
}

// ReadFile with an OVERLAPPED offset on a handle opened for synchronous
// access reads at that offset; the handle's own position is moved, but no
// reader here uses it, so threads may read at once as with pread.
std::size_t ReadOnlyFile::readAt(int64_t offset, void *buffer, std::size_t count) const {
    if (handle_ == closedHandle || offset < 0) return 0;
    auto *bytes = static_cast<unsigned char *>(buffer);
    std::size_t done = 0;
    while (done < count) {
        const uint64_t at = static_cast<uint64_t>(offset) + done;
        OVERLAPPED position{};
        position.Offset = static_cast<DWORD>(at & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        const std::size_t left = count - done;
        const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!ReadFile(handleOf(handle_), bytes + done, chunk, &got, &position) || got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace tolvex
