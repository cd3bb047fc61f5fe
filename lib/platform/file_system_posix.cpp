// 64-bit file offsets in 32-bit builds too: without them stat() and fopen()
// refuse a file of 2 GiB or more outright, and the grid-file reader could not
// tell it apart from a missing one.  Must come before any system header.
#define _FILE_OFFSET_BITS 64

#include "platform/file_system.h"

#include <sys/stat.h>
#include <cstdio>

namespace tolvex {

bool pathExists(const char *path) {
    if (path == nullptr || path[0] == '\0') return false;
    struct stat info;
    return stat(path, &info) == 0;
}

// POSIX streams take no locks against other readers or writers.  A directory
// opens for reading here, unlike on other platforms; it is no grid file, so
// it is refused at the open like anything else that cannot be read.
std::FILE *openForSharedReading(const char *path) {
    std::FILE *file = std::fopen(path, "rb");
    if (file == nullptr) return nullptr;
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode)) {
        std::fclose(file);
        return nullptr;
    }
    return file;
}

}  // namespace tolvex
