// SPDX-License-Identifier: MIT
// The tool's files through the C runtime's descriptors, all in binary mode:
// line ends and every other byte pass through as they are.  File identity
// comes from the volume and file index, which the runtime's stat lacks.
#include "platform/io.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace tolvex::cli {

namespace {

// The volume's serial number and the file's index: the same pair means the
// same file, whatever path led to it.
bool fileIdentity(HANDLE handle, uint64_t &device, uint64_t &index) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    device = information.dwVolumeSerialNumber;
    index = (static_cast<uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
    return true;
}

void fillStatus(OpenedFile &file) {
    struct _stat64 status {};
    if (_fstat64(file.fd, &status) != 0) return;
    file.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    file.size = file.regular ? static_cast<uint64_t>(status.st_size) : 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(file.fd));
    if (file.regular && handle != INVALID_HANDLE_VALUE)
        fileIdentity(handle, file.device, file.inode);
}

}  // namespace

void prepareStandardStreams() {
    // Text mode would write "\r\n" for "\n" and end reading at Ctrl-Z.
    _setmode(standardInput, _O_BINARY);
    _setmode(standardOutput, _O_BINARY);
    _setmode(standardError, _O_BINARY);
}

bool examine(const std::string &path, OpenedFile &file) {
    file = OpenedFile{};
    struct _stat64 status {};
    if (_stat64(path.c_str(), &status) != 0) {
        file.error = lastSystemError();
        return false;
    }
    if ((status.st_mode & _S_IFMT) == _S_IFDIR) {
        file.error = std::strerror(EISDIR);
        return false;
    }
    if (_access(path.c_str(), 4) != 0) {
        file.error = lastSystemError();
        return false;
    }
    file.regular = (status.st_mode & _S_IFMT) == _S_IFREG;
    file.size = file.regular ? static_cast<uint64_t>(status.st_size) : 0;
    if (file.regular) {
        const HANDLE handle = CreateFileA(path.c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            fileIdentity(handle, file.device, file.inode);
            CloseHandle(handle);
        }
    }
    return true;
}

OpenedFile openForReading(const std::string &path) {
    OpenedFile file;
    file.fd = _open(path.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (file.fd < 0) {
        file.error = lastSystemError();
        return file;
    }
    fillStatus(file);
    return file;
}

OpenedFile describe(int fd) {
    OpenedFile file;
    file.fd = fd;
    fillStatus(file);
    return file;
}

OpenedFile openForWriting(const std::string &path) {
    OpenedFile file;
    file.fd = _open(path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
    if (file.fd < 0) file.error = lastSystemError();
    return file;
}

bool isSameFile(const std::string &path, const OpenedFile &file) {
    const HANDLE handle = CreateFileA(path.c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    uint64_t device = 0, index = 0;
    const bool known = fileIdentity(handle, device, index);
    CloseHandle(handle);
    return known && device == file.device && index == file.inode;
}

bool isSameFile(const OpenedFile &a, const OpenedFile &b) {
    return a.regular && b.regular && (a.device != 0 || a.inode != 0) && a.device == b.device &&
           a.inode == b.inode;
}

void closeFile(int fd) {
    if (fd > standardError) _close(fd);
}

long readSome(int fd, char *buffer, std::size_t size) {
    const int got = _read(fd, buffer, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
    // A pipe whose writer has gone is the end of the input, not an error.
    if (got < 0 && GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return got;
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const std::size_t piece = std::min<std::size_t>(data.size(), INT_MAX);
        const int written = _write(fd, data.data(), static_cast<unsigned>(piece));
        if (written <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string lastSystemError() { return std::strerror(errno); }

// The progress bar redraws its line with escape sequences, which a console
// shows only with virtual terminal processing: without it there is no bar.
bool isTerminal(int fd) {
    if (!_isatty(fd)) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
    return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
           SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace tolvex::cli
