// SPDX-License-Identifier: MIT
#include "fit/fit_files.h"

#include "fitting/fit_file.h"
#include "platform/interruption.h"
#include "platform/io.h"

namespace tolvex::cli {

// Reads and writes whole files for the commands, and loads a saved fit on top of the reading. Each
// function returns false on failure and puts a message naming the file in `problem`. Writing
// normally goes to a temporary file beside the target, which takes the target's place only once it
// is written and closed, so a failure before that leaves the old file as it was.
bool readWholeFile(const std::string &path, std::size_t limit, std::string &text,
                   std::string &problem) {
    const bool standard = path == "-";
    const std::string name = standard ? "(standard input)" : path;
    const OpenedFile file = standard ? describe(standardInput) : openForReading(path);
    if (file.fd < 0) {
        problem = "cannot open " + name + ": " + file.error;
        return false;
    }
    text.clear();
    char buffer[1 << 16];
    bool good = true;
    while (true) {
        const long got = readSome(file.fd, buffer, sizeof buffer);
        if (got < 0) {
            problem = "cannot read " + name + ": " + lastSystemError();
            good = false;
            break;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        // Tested after each block, so at most one buffer beyond the limit is held; a file of
        // exactly `limit` bytes passes.
        if (text.size() > limit) {
            problem = name + " is larger than " + std::to_string(limit >> 20) +
                      " MiB; it is no file of this kind";
            good = false;
            break;
        }
    }
    // Standard input was not opened here and is left open.
    if (!standard) closeFile(file.fd);
    return good;
}

bool writeWholeFile(const std::string &path, const std::string &text, std::string &problem) {
    const OutputTarget target = outputTarget(path);
    if (target.direct) {
        const OpenedFile file = openForWriting(path);
        const bool written = file.fd >= 0 && writeAll(file.fd, text);
        const std::string error = file.fd < 0 ? file.error : lastSystemError();
        const bool closed = file.fd < 0 || closeFile(file.fd);
        if (!written || !closed) problem = "cannot write " + path + ": " + error;
        return written && closed;
    }
    std::string temporary;
    OpenedFile file;
    file.error = "interrupted";
    // Creating the file and registering its name form one step, so that no interruption between
    // them leaves the file behind.
    withoutInterruption([&] {
        file = createTemporaryBeside(target.file, temporary);
        if (file.fd >= 0) removeWhenInterrupted(temporary);
    });
    if (file.fd < 0) {
        problem = "cannot write " + path + ": " + file.error;
        return false;
    }
    bool done = writeAll(file.fd, text);
    std::string error = done ? "" : lastSystemError();
    // The file is closed even after a failed write, but the error of that write, read before
    // closing, is the one kept.
    if (!closeFile(file.fd) && done) {
        done = false;
        error = lastSystemError();
    }
    // Replacing or removing the file and ending its registration also go together; the error is
    // read before removeFile() can change it.
    withoutInterruption([&] {
        if (done && !replaceFile(temporary, target.file)) {
            done = false;
            error = lastSystemError();
        }
        if (!done) removeFile(temporary);
        removeWhenInterrupted("");
    });
    if (!done) problem = "cannot write " + path + ": " + error;
    return done;
}

// `fit` is assigned only after the whole text has been read and accepted, so on failure the
// caller's value is unchanged.
bool loadFitFile(const std::string &path, fitting::LocalFit &fit, std::string &problem) {
    std::string text;
    if (!readWholeFile(path, fitting::largestFitFile, text, problem)) return false;
    std::string why;
    std::optional<fitting::LocalFit> read = fitting::readFitFile(text, why);
    if (!read) {
        problem = path + " holds no usable fit: " + why;
        return false;
    }
    fit = std::move(*read);
    return true;
}

}  // namespace tolvex::cli
