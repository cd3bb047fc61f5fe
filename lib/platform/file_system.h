// File access of the grid-file reader.
#pragma once

#include <cstdio>

namespace tolvex {

// Whether `path` names anything (a file, a directory, ...).  An empty path
// names nothing.
bool pathExists(const char *path);

// Opens `path` for binary reading without denying other processes any
// access; null on failure.
std::FILE *openForSharedReading(const char *path);

}  // namespace tolvex
