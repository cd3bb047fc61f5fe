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

// Makes standard input, output and error carry bytes unchanged, and gives
// any of them that the caller left closed to the null device, so that no
// file the tool opens later takes its number (messages would go into the
// output file); called once, first.
void prepareStandardStreams();

// What `path` names, found without opening it (so that the writer of a
// FIFO is not disturbed): every field but `fd`, which stays -1.  False,
// with `error` set, when it cannot be read.
bool examine(const std::string &path, OpenedFile &file);
OpenedFile openForReading(const std::string &path);
OpenedFile describe(int fd);
// Creates or truncates `path` for writing.
OpenedFile openForWriting(const std::string &path);
// Whether `path` names the same file as `file` (an existing file only).
bool isSameFile(const std::string &path, const OpenedFile &file);
// Whether two regular files are one.
bool isSameFile(const OpenedFile &a, const OpenedFile &b);
void closeFile(int fd);

// Reads up to `size` bytes; 0 at the end, -1 on error (errno kept).
long readSome(int fd, char *buffer, std::size_t size);
// Writes all of `data`; false on error.
bool writeAll(int fd, std::string_view data);
std::string lastSystemError();

bool isTerminal(int fd);

}  // namespace tolvex::cli
