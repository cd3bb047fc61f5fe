// SPDX-License-Identifier: MIT
// Names that exist but are no regular file, for the grid reader to refuse
// before it waits on them: a pipe that nobody writes to, and a character
// device.
#pragma once

#include <string>

namespace tolvex::testing {

// Makes a pipe that nobody writes to, standing for `path` (a path in a
// scratch directory), and returns the name to open it by: `path` itself on
// POSIX (a FIFO); a named pipe on Windows, where pipes live apart from the
// file system.  An open or a read of it would wait for a writer.
std::string makeWaitingPipe(const std::string &path);

// Lets an open or read waiting on that pipe go on (a writer comes and
// goes), so that a test that found it waiting ends with a failure rather
// than a hang.
void releaseWaitingPipe(const std::string &path);

// Removes the pipe made for `path`.
void removeWaitingPipe(const std::string &path);

// A character device every system has: /dev/null, or NUL.
std::string characterDevice();

}  // namespace tolvex::testing
