// SPDX-License-Identifier: MIT
// A file opened for reading at explicit offsets: what the grid reader needs
// of the platform, and no more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tolvex {

class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    ~ReadOnlyFile() { close(); }
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;

    // Opens the regular file at `path` for reading, without denying other
    // processes any access, and notes its size.  Nothing here can block: a
    // FIFO, a device or a directory is refused before anything waits on it.
    // False when `path` is null or empty, names nothing, cannot be opened or
    // is not a regular file; the object is then closed.
    bool open(const char *path);

    // Closes the file, if open.
    void close();

    bool isOpen() const { return handle_ != closedHandle; }

    // The file's size in bytes when it was opened.
    int64_t size() const { return size_; }

    // Whether the open file's size or last-modification time differ from
    // those it had when it was opened, that is, whether it was written to
    // since (a failed query counts as a change).  Renaming or deleting it
    // is no change: the open file stays as it was.  A rewrite of the same
    // size within the file system's timestamp granularity of the open goes
    // unseen.
    bool changedSinceOpen() const;

    // Reads up to `count` bytes at byte `offset` into `buffer` and returns
    // how many it read: fewer only at the end of the file or when the
    // system reports an error.  Moves no shared file position, so any
    // number of threads may read at once.
    std::size_t readAt(int64_t offset, void *buffer, std::size_t count) const;

private:
    static constexpr intptr_t closedHandle = -1;
    intptr_t handle_ = closedHandle;
    int64_t size_ = 0;
    int64_t modified_ = 0;  // at open, in the system's own unit
};

}  // namespace tolvex
