#include "platform/linux/PosixProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace cg::testing {
namespace {

TEST(PosixProcess, CommandLineIsTheArgumentsAfterTheName) {
    const struct {
        std::vector<const char*> argv;
        Text commandLine;
    } cases[] = {
        {{"/pack/cginstall"}, ""},
        {{"/pack/cginstall", "/cgi"}, "/cgi"},
        {{"cginstall", "/cgi", "x"}, "/cgi x"},
        {{"cginstall", "a b", "", "c"}, "a b  c"},
        {{}, ""},
    };
    for (const auto& one : cases) {
        PosixProcess process(static_cast<int>(one.argv.size()), one.argv.data());
        EXPECT_EQ(process.CommandLine(), one.commandLine);
    }
}

TEST(PosixProcess, ProgramDirectoryIsTheRealDirectoryOfTheProgram) {
    const char* argv[] = {"somewhere/else"};
    PosixProcess process(1, argv);
    const std::unique_ptr<char, decltype(&std::free)> expected(
        ::realpath(CG_TEST_BINARY_DIR, nullptr), &std::free);
    ASSERT_TRUE(expected);
    EXPECT_EQ(process.ProgramDirectory(), expected.get());
}

TEST(PosixProcess, EnvironmentVariable) {
    PosixProcess process(0, nullptr);
    ::setenv("CG_POSIX_TEST_VARIABLE", "C:\\x y", 1);
    EXPECT_EQ(process.EnvironmentVariable("CG_POSIX_TEST_VARIABLE"), "C:\\x y");
    ::unsetenv("CG_POSIX_TEST_VARIABLE");
    EXPECT_EQ(process.EnvironmentVariable("CG_POSIX_TEST_VARIABLE"), std::nullopt);
}

struct SaysBye {
    ~SaysBye() { std::fputs(" destructor", stdout); }
};

void AtExit() {
    std::fputs(" atexit", stdout);
}

TEST(PosixProcess, EndFlushesOutputAndSkipsEverythingElse) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::close(pipeFds[0]);
        static char buffer[BUFSIZ];
        std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
        std::atexit(AtExit);
        const SaysBye bye;
        std::fputs("pending", stdout);
        PosixProcess(0, nullptr).End(7);
    }
    ::close(pipeFds[1]);
    std::string output;
    char chunk[256];
    for (ssize_t n; (n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
        output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(output, "pending");
}

}  // namespace
}  // namespace cg::testing
