// SPDX-License-Identifier: MIT
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

extern char **environ;

namespace tolvex::testing {

std::string readFileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFileBytes(const std::string &path, const std::string &bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

ProgramRun runTolvex(const ProgramCall &call) { return runOurProgram(TOLVEX_PROGRAM, call); }

const char *whyAddressSpaceLimitsCannotApply() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return "a sanitizer's shadow memory does not fit an address-space limit";
#else
    if (std::string(TOLVEX_TEST_LAUNCHER).find("qemu") != std::string::npos)
        return "address-space limits cannot reach a program run under qemu-i386";
    return nullptr;
#endif
}

ProgramRun runOurProgram(const std::string &program, const ProgramCall &call) {
    const std::string launcher = TOLVEX_TEST_LAUNCHER;
    if (launcher.empty()) return runProgram(program, call);
    ProgramCall launched = call;
    launched.arguments.insert(launched.arguments.begin(), program);
    return runProgram(launcher, launched);
}

ProgramRun runProgram(const std::string &program, const ProgramCall &call) {
    const std::string outPath = call.workingDirectory + "/.stdout";
    const std::string errPath = call.workingDirectory + "/.stderr";
    std::vector<std::string> arguments{program};
    arguments.insert(arguments.end(), call.arguments.begin(), call.arguments.end());
    std::vector<char *> argv;
    for (std::string &argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    // The caller's environment minus TOLVEX_GRID and TOLVEX_GRID_PATH, with
    // the call's entries in place of the caller's of the same name.
    auto nameOf = [](const std::string &entry) { return entry.substr(0, entry.find('=') + 1); };
    std::vector<std::string> environment;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        const std::string name = nameOf(*entry);
        const bool replaced = std::any_of(call.environment.begin(), call.environment.end(),
                                          [&](const std::string &e) { return nameOf(e) == name; });
        if (!replaced && name != "TOLVEX_GRID=" && name != "TOLVEX_GRID_PATH=")
            environment.push_back(*entry);
    }
    environment.insert(environment.end(), call.environment.begin(), call.environment.end());
    std::vector<char *> envp;
    for (std::string &entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    ProgramRun run;
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(call.workingDirectory.c_str()) != 0) _exit(126);
        const int in = open(call.inputFile.c_str(), O_RDONLY);
        const int out = call.appendOutputTo.empty()
                            ? open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)
                            : open(call.appendOutputTo.c_str(), O_WRONLY | O_APPEND);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const int fd : {in, out, err})
            if (fd > 2) close(fd);
        if (call.closeStandardError) close(2);
        if (call.addressSpaceBytes != 0) {
            const auto bytes = static_cast<rlim_t>(call.addressSpaceBytes);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (call.openFiles != 0) {
            const auto files = static_cast<rlim_t>(call.openFiles);
            const rlimit limit{files, files};
            if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
        }
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = readFileBytes(outPath);
    run.err = readFileBytes(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return run;
}

}  // namespace tolvex::testing
