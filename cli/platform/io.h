// SPDX-License-Identifier: MIT
// The operating system as the tool sees it: files by descriptor and the
// terminal test, in a POSIX and a Windows version; the rest of the tool
// reads the same on any platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvex::cli {

constexpr int standardInput = 0, standardOutput = 1, standardError = 2;

struct OpenedFile {
    int fd = -1;
    bool regular = false;  // a plain file: its size is known
    uint64_t size = 0;
    uint64_t device = 0, inode = 0;
    std::string error;  // why it could not be opened, when fd is -1
};

// Makes standard input, output and error carry bytes unchanged; called
// once, first.  Nothing to do on POSIX.
void useBinaryStandardStreams();

OpenedFile openForReading(const std::string &path);
OpenedFile describe(int fd);
// Creates or truncates `path` for writing.
OpenedFile openForWriting(const std::string &path);
// Whether `path` names the same file as `file` (an existing file only).
bool isSameFile(const std::string &path, const OpenedFile &file);
void closeFile(int fd);

// Reads up to `size` bytes; 0 at the end, -1 on error (errno kept).
long readSome(int fd, char *buffer, std::size_t size);
// Writes all of `data`; false on error.
bool writeAll(int fd, std::string_view data);
std::string lastSystemError();

bool isTerminal(int fd);

}  // namespace tolvex::cli
