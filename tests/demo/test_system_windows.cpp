// SPDX-License-Identifier: MIT
#include "test_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <thread>

namespace tolvex::demo::testing {

namespace {

// Our end of a pipe must not be inherited: the child would hold it open
// and the other end would never see the end of the data.
bool makePipe(HANDLE &read, HANDLE &write, bool childReads) {
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    if (!CreatePipe(&read, &write, &inheritable, 0)) return false;
    return SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0) != 0;
}

}  // namespace

// The regional settings are no environment variables on Windows, and the
// program takes none from them: only the pipes matter here.
ProgramRun runWithPipedInput(const std::string &program, const std::string &input,
                             std::chrono::seconds limit) {
    ProgramRun run;
    HANDLE inputRead, inputWrite, outputRead, outputWrite;
    if (!makePipe(inputRead, inputWrite, true) || !makePipe(outputRead, outputWrite, false)) {
        ADD_FAILURE() << "CreatePipe failed: " << GetLastError();
        return run;
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inputRead;
    startup.hStdOutput = outputWrite;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION process{};
    std::string commandLine = "\"" + program + "\"";
    // TRUE lets the child inherit the pipe ends named in startup. The quotes keep a path with
    // blanks together as one argument, and the command line is passed from a writable string.
    const bool started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr,
                                        TRUE, 0, nullptr, nullptr, &startup, &process) != 0;
    // Our copies of the child's ends must go: as long as we held outputWrite, the reader would
    // never see the end of the output and the join below would hang.
    CloseHandle(inputRead);
    CloseHandle(outputWrite);
    if (!started) {
        ADD_FAILURE() << "cannot start " << program << ": " << GetLastError();
        CloseHandle(inputWrite);
        CloseHandle(outputRead);
        return run;
    }
    // Reading starts before the input is written, so a child that fills the output pipe cannot
    // block while we wait for it to take input. run.output belongs to this thread until the join.
    std::thread reader([&] {
        char buffer[4096];
        DWORD count = 0;
        while (ReadFile(outputRead, buffer, sizeof buffer, &count, nullptr) && count > 0)
            run.output.append(buffer, count);
    });
    // WriteFile may take only a part, so done advances by what was written. A child that has
    // already ended makes the write fail, which just ends the feeding.
    for (std::size_t done = 0; done < input.size();) {
        DWORD written = 0;
        if (!WriteFile(inputWrite, input.data() + done, static_cast<DWORD>(input.size() - done),
                       &written, nullptr) ||
            written == 0)
            break;
        done += written;
    }
    // Closing the last write end gives the child its end of input.
    CloseHandle(inputWrite);

    const DWORD limitMilliseconds = static_cast<DWORD>(limit.count() * 1000);
    if (WaitForSingleObject(process.hProcess, limitMilliseconds) != WAIT_OBJECT_0) {
        ADD_FAILURE() << program << " still ran after " << limit.count() << " s";
        TerminateProcess(process.hProcess, 255);
        // Termination is not immediate; the reader's pipe ends only once the process is gone.
        // exited is not set on this path.
        WaitForSingleObject(process.hProcess, INFINITE);
    } else {
        DWORD status = 0;
        if (GetExitCodeProcess(process.hProcess, &status)) {
            run.exited = true;
            run.exitStatus = static_cast<int>(status);
        }
    }
    reader.join();
    CloseHandle(outputRead);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

void makeUnopenableEntry(const std::string &path) {
    // A directory exists under the name but cannot be opened as a file. The assertion leaves only
    // this function, not the calling test.
    ASSERT_TRUE(std::filesystem::create_directory(path)) << path;
}

bool switchToCommaLocale() { return std::setlocale(LC_ALL, "German_Germany.1252") != nullptr; }

}  // namespace tolvex::demo::testing
