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
