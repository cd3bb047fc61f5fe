// 64-bit file offsets in 32-bit builds too: without them stat() and fopen()
// refuse a file of 2 GiB or more outright, and the grid-file reader could not
// tell it apart from a missing one.  Must come before any system header.
#define _FILE_OFFSET_BITS 64

#include "platform/file_system.h"

#include <sys/stat.h>

namespace tolvex {

bool pathExists(const char *path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat info;
    return stat(path, &info) == 0;
}

// POSIX streams take no locks against other readers or writers.
std::FILE *openForSharedReading(const char *path) { return std::fopen(path, "rb"); }

}  // namespace tolvex
