// SPDX-License-Identifier: MIT
#include "test_system.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <vector>

#include "support/emulation.h"

// Gives the demo tests a program run through two pipes, a path that cannot be opened, and a comma
// locale. The run prepares the environment before the fork, feeds the input, closes that pipe to
// mark its end, then collects output until the program closes its side or the deadline passes, and
// finally reaps the child.
extern char **environ;

namespace tolvex::demo::testing {

ProgramRun runWithPipedInput(const std::string &program, const std::string &input,
                             std::chrono::seconds limit) {
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        // Inherited settings are dropped so that none stands beside the ones added below. The
        // four-letter prefix LANG also removes LANGUAGE.
        if (std::strncmp(*entry, "LC_", 3) != 0 && std::strncmp(*entry, "LANG", 4) != 0 &&
            std::strncmp(*entry, "LOCPATH=", 8) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.emplace_back("LOCPATH=" COMMA_LOCALE_DIR);
    environment.emplace_back("LC_ALL=de_DE.UTF-8");
    environment.emplace_back("LANG=de_DE.UTF-8");
    std::vector<char *> envp;
    // These pointers lead into the strings of environment, so nothing may be added to it from here
    // on.
    for (std::string &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    ProgramRun run;
    int toProgram[2];
    int fromProgram[2];
    // Close-on-exec keeps the pipe ends out of the new program, which would otherwise hold its own
    // input open and never see its end. The copies made by dup2 lack the flag and survive.
    if (pipe2(toProgram, O_CLOEXEC) != 0 || pipe2(fromProgram, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(toProgram[0], STDIN_FILENO);
        dup2(fromProgram[1], STDOUT_FILENO);
        std::string launcher = testLauncher;
        char *argv[] = {launcher.data(), const_cast<char *>(program.c_str()), nullptr};
        char **programArgv = underUserModeEmulator ? argv : argv + 1;
        execve(programArgv[0], programArgv, envp.data());
        // Reached only when execve fails; _exit skips the exit handlers and buffers copied from
        // the test process.
        _exit(127);
    }
    close(toProgram[0]);
    // While the parent held this write end, read would never report the end of the output.
    close(fromProgram[1]);
    // A program that exits early then makes write fail, which ends the loop, instead of killing
    // the test process.
    signal(SIGPIPE, SIG_IGN);
    for (std::size_t done = 0; done < input.size();) {
        const ssize_t written = write(toProgram[1], input.data() + done, input.size() - done);
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    close(toProgram[1]);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd output{fromProgram[0], POLLIN, 0};
        if (left.count() <= 0 || poll(&output, 1, static_cast<int>(left.count())) == 0) {
            ADD_FAILURE() << program << " still ran after " << limit.count() << " s";
            kill(pid, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t count = read(fromProgram[0], buffer, sizeof buffer);
        if (count <= 0) break;
        run.output.append(buffer, static_cast<std::size_t>(count));
    }
    close(fromProgram[0]);
    int status = 0;
    // A killed child is reaped here too; its status stays -1 with exited false.
    waitpid(pid, &status, 0);
    run.exited = WIFEXITED(status);
    run.exitStatus = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

void makeUnopenableEntry(const std::string &path) {
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the terminating null copied below.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address), 0)
        << std::strerror(errno);
    // The entry that bind made in the file system stays after the socket is closed.
    close(listener);
}

bool switchToCommaLocale() {
    return setenv("LOCPATH", COMMA_LOCALE_DIR, 1) == 0 &&
           std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

}  // namespace tolvex::demo::testing
