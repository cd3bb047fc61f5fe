// SPDX-License-Identifier: MIT
// The tool against its files and the system's limits: an output file that
// a run which cannot start leaves alone, an output that is also an input,
// closed standard descriptors, more inputs than the process may hold open,
// threads and memory that the system refuses, and lines without end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "program_run.h"
#include "support/scratch_directory.h"

namespace tolvex::testing {
namespace {

const std::string pointLine = "P1 3544876.512 5712345.120\n";
const std::string convertedLine = "P1 544784.9752 5710499.6458\n";

TEST(CliFiles, ARunThatCannotStartLeavesTheOutputFileAsItWas) {
    struct Case {
        const char *name;
        std::vector<std::string> arguments;
        int status;
    };
    const Case cases[] = {
        {"header without the column", {"--header", "-c", "x,z", "headed.txt"}, 2},
        {"both coordinates in one column", {"--header", "-c", "1,x", "headed.txt"}, 2},
        {"missing input", {"missing.txt"}, 1},
        {"missing grid", {"--grid", "missing.gsb", "in.txt"}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDirectory directory;
        writeFileBytes(directory.file("in.txt"), pointLine);
        writeFileBytes(directory.file("headed.txt"), "x;y\n3544876.512;5712345.120\n");
        writeFileBytes(directory.file("out.txt"), "kept\n");
        std::vector<std::string> arguments{"-f", "gk3", "-t", "utm32", "-o", "out.txt"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramRun run = runTolvex({arguments, directory.file("")});
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(readFileBytes(directory.file("out.txt")), "kept\n");
    }
}

// As cat does: appended to, the input would be read again without end.
TEST(CliFiles, StandardOutputThatIsAnInputIsRefused) {
    ScratchDirectory directory;
    writeFileBytes(directory.file("in.txt"), pointLine);
    writeFileBytes(directory.file("other.txt"), pointLine);
    ProgramCall appended{{"-f", "gk3", "-t", "utm32", "other.txt", "in.txt"}, directory.file("")};
    appended.appendOutputTo = directory.file("in.txt");
    const ProgramRun run = runTolvex(appended);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tolvex: standard output is the input in.txt; it would read its own "
                       "output without end\n");
    EXPECT_EQ(readFileBytes(directory.file("in.txt")), pointLine);

    ProgramCall fromStandardInput{{"-f", "gk3", "-t", "utm32"}, directory.file(""),
                                  directory.file("in.txt")};
    fromStandardInput.appendOutputTo = directory.file("in.txt");
    EXPECT_EQ(runTolvex(fromStandardInput).status, 2);
    EXPECT_EQ(readFileBytes(directory.file("in.txt")), pointLine);

    // Another file is appended to as usual.
    ProgramCall toOther{{"-f", "gk3", "-t", "utm32", "in.txt"}, directory.file("")};
    toOther.appendOutputTo = directory.file("other.txt");
    EXPECT_EQ(runTolvex(toOther).status, 0);
    EXPECT_EQ(readFileBytes(directory.file("other.txt")), pointLine + convertedLine);
}

// With descriptor 2 closed, the output file would get it, and with it the
// messages about lines.
TEST(CliFiles, ClosedStandardErrorKeepsMessagesOutOfTheOutput) {
    ScratchDirectory directory;
    writeFileBytes(directory.file("in.txt"), pointLine + "P2 2500000.0 5000000.0\n");
    ProgramCall call{{"-f", "gk", "-t", "utm", "-o", "out.txt", "in.txt"}, directory.file("")};
    call.closeStandardError = true;
    const ProgramRun run = runTolvex(call);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFileBytes(directory.file("out.txt")),
              "P1 32544784.9752 5710499.6458\nP2 * *\n");
}

TEST(CliFiles, OutputDirWritesEachInputUnderItsOwnName) {
    ScratchDirectory directory;
    std::filesystem::create_directories(directory.file("in/sub"));
    std::filesystem::create_directories(directory.file("out"));
    writeFileBytes(directory.file("in/a.txt"), pointLine);
    writeFileBytes(directory.file("in/sub/b.txt"), pointLine + "P2 2500000.0 5000000.0\n");
    writeFileBytes(directory.file("in/empty.txt"), "");
    writeFileBytes(directory.file("out/a.txt"), "old\n");
    const ProgramRun run =
        runTolvex({{"-f", "gk3", "-t", "utm32", "--output-dir", "out", "in/a.txt", "in/sub/b.txt",
                    "in/empty.txt"},
                   directory.file("")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "in/sub/b.txt:2: coordinate outside the NTv2 grid\n"
                       "1 of 3 points not transformed\n");
    EXPECT_EQ(readFileBytes(directory.file("out/a.txt")), convertedLine);
    EXPECT_EQ(readFileBytes(directory.file("out/b.txt")), convertedLine + "P2 * *\n");
    EXPECT_TRUE(std::filesystem::exists(directory.file("out/empty.txt")));
    EXPECT_EQ(readFileBytes(directory.file("out/empty.txt")), "");

    // Refused before anything is written: an output that is an input, two
    // inputs of one name, a folder that is none.
    struct Refusal {
        std::vector<std::string> arguments;
        std::string err;
    };
    writeFileBytes(directory.file("out/b.txt"), "kept\n");
    const Refusal refusals[] = {
        {{"--output-dir", "in", "in/a.txt"},
         "tolvex: the output in/a.txt is the input in/a.txt; it would be overwritten before it "
         "is read\n"},
        {{"--output-dir", "out", "in/sub/b.txt", "out/b.txt"},
         "tolvex: the output out/b.txt is the input out/b.txt; it would be overwritten before it "
         "is read\n"},
        {{"--output-dir", "out", "in/a.txt", "in/sub/../a.txt"},
         "tolvex: in/a.txt and in/sub/../a.txt would both be written to out/a.txt\n"},
        {{"--output-dir", "in/a.txt", "in/sub/b.txt"},
         "tolvex: --output-dir in/a.txt is not a folder\n"},
    };
    for (const Refusal &refusal : refusals) {
        SCOPED_TRACE(refusal.err);
        std::vector<std::string> arguments{"-f", "gk3", "-t", "utm32"};
        arguments.insert(arguments.end(), refusal.arguments.begin(), refusal.arguments.end());
        const ProgramRun refused = runTolvex({arguments, directory.file("")});
        EXPECT_EQ(refused.status, 2);
        EXPECT_EQ(refused.err, refusal.err);
        EXPECT_EQ(readFileBytes(directory.file("in/a.txt")), pointLine);
        EXPECT_EQ(readFileBytes(directory.file("out/b.txt")), "kept\n");
    }
}

TEST(CliFiles, MoreInputsThanOpenFilesAllowed) {
    ScratchDirectory directory;
    std::vector<std::string> arguments{"-f", "gk3", "-t", "utm32"};
    constexpr int files = 300;
    for (int i = 0; i < files; ++i) {
        const std::string name = "in" + std::to_string(i) + ".txt";
        writeFileBytes(directory.file(name), pointLine);
        arguments.push_back(name);
    }
    ProgramCall call{arguments, directory.file("")};
    call.openFiles = 64;
    const ProgramRun run = runTolvex(call);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    std::string expected;
    for (int i = 0; i < files; ++i) expected += convertedLine;
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes out";
}

// A line longer than the tool takes ends the run with a message naming it,
// after the lines before it; input without any newline does not fill the
// memory.
TEST(CliLimits, LinesWithoutEndStopTheRunAtTheirLine) {
    ScratchDirectory directory;
    std::string text = pointLine + pointLine;
    text.append(17u << 20, '1');
    text += "\n" + pointLine;
    writeFileBytes(directory.file("long.txt"), text);
    for (const char *threads : {"1", "2"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const ProgramRun run =
            runTolvex({{"-f", "gk3", "-t", "utm32", "-j", threads, "long.txt"}, directory.file("")});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, convertedLine + convertedLine);
        EXPECT_EQ(run.err,
                  "tolvex: long.txt:3: a line longer than 16 MiB; this is no file of coordinates\n");
        const ProgramRun zeros =
            runTolvex({{"-f", "gk3", "-t", "utm32", "-j", threads, "/dev/zero"}, directory.file("")});
        EXPECT_EQ(zeros.status, 1);
        EXPECT_EQ(zeros.err, "tolvex: /dev/zero:1: a line longer than 16 MiB; this is no file of "
                             "coordinates\n");
    }
}

// Under an address-space limit the system refuses threads and memory: the
// threads that started do the work, and exhausted memory in any thread is
// a message, never an abort.
TEST(CliLimits, RefusedThreadsAndMemoryNeverAbort) {
    if (const char *why = whyAddressSpaceLimitsCannotApply()) GTEST_SKIP() << why;
    ScratchDirectory directory;
    writeFileBytes(directory.file("in.txt"), pointLine);
    ProgramCall manyThreads{{"-f", "gk3", "-t", "utm32", "-j", "40", "in.txt"}, directory.file("")};
    manyThreads.addressSpaceBytes = 40u << 20;
    const ProgramRun run = runTolvex(manyThreads);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, convertedLine);

    for (const char *threads : {"1", "2"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        ProgramCall zeros{{"-f", "gk3", "-t", "utm32", "-j", threads, "/dev/zero"},
                          directory.file("")};
        zeros.addressSpaceBytes = 40u << 20;
        const ProgramRun limited = runTolvex(zeros);
        EXPECT_EQ(limited.status, 1);
        // Which comes first depends on the allocator; both are a clear end.
        EXPECT_TRUE(limited.err == "tolvex: out of memory\n" ||
                    limited.err == "tolvex: /dev/zero:1: a line longer than 16 MiB; this is no "
                                   "file of coordinates\n")
            << limited.err;
    }
}

// Memory is bounded by the chunks in flight, not by the file: 50 MB of
// points convert on two threads in a 64 MiB address space.
TEST(CliLimits, MemoryDoesNotGrowWithTheFile) {
    if (const char *why = whyAddressSpaceLimitsCannotApply()) GTEST_SKIP() << why;
    ScratchDirectory directory;
    std::string text;
    for (int i = 0; i < 1500000; ++i) {
        // Appended piece by piece: GCC 12 warns falsely about chains of +.
        text.append("P").append(std::to_string(i)).append(" 35");
        text.append(std::to_string(10000 + i % 90000)).append(".123 57");
        text.append(std::to_string(10000 + i % 89989)).append(".456 x\n");
    }
    writeFileBytes(directory.file("big.txt"), text);
    ProgramCall call{{"-f", "gk", "-t", "utm", "-j", "2", "-o", "out.txt", "big.txt"},
                     directory.file("")};
    call.addressSpaceBytes = 64u << 20;
    const ProgramRun run = runTolvex(call);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    // A longer easting (its zone) and a fourth decimal in each number.
    EXPECT_EQ(std::filesystem::file_size(directory.file("out.txt")), text.size() + 3 * 1500000u);
}

// Columns are looked for among the first hundred fields of a line: a line
// of millions of fields costs no more, and columns further right are named.
TEST(CliLimits, ColumnsAreFoundAmongTheFirstHundredFields) {
    ScratchDirectory directory;
    std::string line;
    for (int i = 0; i < 150; ++i) line += "a ";
    line += "3544876.512 5712345.120\n";
    writeFileBytes(directory.file("wide.txt"), line);
    const ProgramRun found =
        runTolvex({{"-f", "gk3", "-t", "utm32", "wide.txt"}, directory.file("")});
    EXPECT_EQ(found.status, 1);
    EXPECT_EQ(found.err, "wide.txt:1: no two coordinate columns found\n1 of 1 points not "
                         "transformed\n");
    const ProgramRun named = runTolvex(
        {{"-f", "gk3", "-t", "utm32", "-c", "151,152", "wide.txt"}, directory.file("")});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out.substr(300), "544784.9752 5710499.6458\n");
}

}  // namespace
}  // namespace tolvex::testing
