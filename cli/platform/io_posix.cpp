// SPDX-License-Identifier: MIT
#include "platform/io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolvex::cli {

namespace {

void fillStatus(OpenedFile &file, const struct stat &status) {
    file.regular = S_ISREG(status.st_mode);
    file.size = file.regular ? static_cast<uint64_t>(status.st_size) : 0;
    file.device = status.st_dev;
    file.inode = status.st_ino;
}

void fillStatus(OpenedFile &file) {
    struct stat status {};
    if (::fstat(file.fd, &status) == 0) fillStatus(file, status);
}

}  // namespace

void prepareStandardStreams() {
    // Opened in order, each takes the lowest free number: the one closed.
    for (int fd = standardInput; fd <= standardError; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (::open("/dev/null", fd == standardInput ? O_RDONLY : O_WRONLY) != fd) break;
    }
}

bool examine(const std::string &path, OpenedFile &file) {
    file = OpenedFile{};
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        file.error = lastSystemError();
        return false;
    }
    if (S_ISDIR(status.st_mode)) {
        file.error = std::strerror(EISDIR);
        return false;
    }
    if (::access(path.c_str(), R_OK) != 0) {
        file.error = lastSystemError();
        return false;
    }
    fillStatus(file, status);
    return true;
}

OpenedFile openForReading(const std::string &path) {
    OpenedFile file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) {
        file.error = lastSystemError();
        return file;
    }
    fillStatus(file);
    struct stat status {};
    if (::fstat(file.fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        ::close(file.fd);
        file.fd = -1;
        file.error = std::strerror(EISDIR);
    }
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
    file.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.fd < 0) file.error = lastSystemError();
    return file;
}

bool isSameFile(const std::string &path, const OpenedFile &file) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    return static_cast<uint64_t>(status.st_dev) == file.device &&
           static_cast<uint64_t>(status.st_ino) == file.inode;
}

bool isSameFile(const OpenedFile &a, const OpenedFile &b) {
    return a.regular && b.regular && a.device == b.device && a.inode == b.inode;
}

void closeFile(int fd) {
    if (fd > standardError) ::close(fd);
}

long readSome(int fd, char *buffer, std::size_t size) {
    while (true) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || errno != EINTR) return static_cast<long>(got);
    }
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string lastSystemError() { return std::strerror(errno); }

bool isTerminal(int fd) { return ::isatty(fd) == 1; }

}  // namespace tolvex::cli
