/*
 * Tests how a command line is turned into a command, and what the built program answers to --help
 * and --version. The first two tests call ParseProgramOptions on tables of command lines, where a
 * line that does not fit exactly must fall back to ShowWindow. The last starts the program through
 * a shell with RunProgram and compares its exit status and standard output, so it also covers the
 * way from the program's start to the printed text.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/BuildSettings.h"
#include "app/ProgramOptions.h"

namespace cg::testing {
namespace {

// A status of -1 stands for a program that could not be started or did not end by exiting, since
// an exit status is never negative.
struct Ran {
    int status = -1;
    std::string output;
};

// The program as a user starts it, with a display that cannot be reached: an answer
// that opened a window could not come back.
Ran RunProgram(const std::string& argument) {
    // The quotes keep a program path with spaces in one piece, while the argument is left to the
    // shell to split. Standard error is dropped, so output holds standard output alone.
    const std::string command = "DISPLAY=:9999 WAYLAND_DISPLAY= QT_QPA_PLATFORM= '" +
                                std::string(CG_INSTALLER) + "' " + argument + " 2>/dev/null";
    Ran ran;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return ran;
    }
    char buffer[4096];
    // The output is read to its end before pclose waits for the program; closing early could cut
    // off a program that is still writing. The count is passed on because fread does not end the
    // buffer with a zero.
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        ran.output.append(buffer, count);
    }
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not the exit status itself, and WEXITSTATUS has a meaning only
    // if the program exited by itself.
    ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

// The command line is taken whole: one known argument alone, exactly as written.
TEST(ProgramOptions, AKnownArgumentAloneAsksForItsCommandAndAnythingElseShowsTheWindow) {
    constexpr ProgramArgument kFind[] = {{"--find", Command::ReportSurvey}};
    struct Case {
        const char* commandLine;
        // Tells whether kFind is handed to the parser. The same "--find" then means ReportSurvey
        // with it and ShowWindow without it.
        bool platformKnowsFind;
        Command command;
    };
    const Case cases[] = {
        {"", true, Command::ShowWindow},         {"/cgi", false, Command::InstallUnattended},
        {"--help", false, Command::PrintHelp},   {"--version", false, Command::PrintVersion},
        {"--find", true, Command::ReportSurvey}, {"--find", false, Command::ShowWindow},
        {"/CGI", true, Command::ShowWindow},     {"cgi", true, Command::ShowWindow},
        {"/cgi x", true, Command::ShowWindow},   {" /cgi", true, Command::ShowWindow},
        {"/cgi ", true, Command::ShowWindow},    {"/cgi --help", true, Command::ShowWindow},
        {"--help x", true, Command::ShowWindow}, {"--HELP", true, Command::ShowWindow},
        {"-h", true, Command::ShowWindow},       {"--find x", true, Command::ShowWindow},
    };
    for (const Case& c : cases) {
        const auto known = c.platformKnowsFind ? std::span<const ProgramArgument>(kFind)
                                               : std::span<const ProgramArgument>();
        EXPECT_EQ(ParseProgramOptions(c.commandLine, known).command, c.command)
            << '"' << c.commandLine << '"' << (c.platformKnowsFind ? " with --find" : "");
    }
}

// A command on the records takes at most one ID, shaped as NextRecordId makes them; an
// undo of one named may ask first.
TEST(ProgramOptions, ACommandOnTheRecordsMayNameARecord) {
    struct Case {
        const char* commandLine;
        Command command;
        const char* recordId;
        bool confirm = false;
    };
    // The refused IDs each break the shape in one place: "-01" is a digit short, "-0011" a digit
    // long, "t" and "z" are in the wrong case, and an X stands where a digit belongs. Two spaces
    // between the parts are refused as well.
    const Case cases[] = {
        {"--list", Command::ListInstallations, ""},
        {"--verify", Command::VerifyInstallations, ""},
        {"--uninstall", Command::UndoInstallation, ""},
        {"--verify 20261221T070438Z-001", Command::VerifyInstallations, "20261221T070438Z-001"},
        {"--uninstall 20261221T070438Z-999", Command::UndoInstallation, "20261221T070438Z-999"},
        {"--list 20261221T070438Z-001", Command::ShowWindow, ""},
        {"--uninstall  20261221T070438Z-001", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-001 ", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-01", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-0011", Command::ShowWindow, ""},
        {"--uninstall 20261221t070438z-001", Command::ShowWindow, ""},
        {"--uninstall 2026122XT070438Z-001", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-001 20261221T070438Z-002", Command::ShowWindow, ""},
        {"--uninstall20261221T070438Z-001", Command::ShowWindow, ""},
        {"--UNINSTALL", Command::ShowWindow, ""},
        {"--dry-run 20261221T070438Z-001", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-001 --confirm", Command::UndoInstallation,
         "20261221T070438Z-001", true},
        {"--uninstall --confirm", Command::ShowWindow, ""},
        {"--verify 20261221T070438Z-001 --confirm", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-001 --CONFIRM", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-001  --confirm", Command::ShowWindow, ""},
        {"--uninstall 20261221T070438Z-001 --confirm --confirm", Command::ShowWindow, ""},
        {"--confirm", Command::ShowWindow, ""},
    };
    for (const Case& c : cases) {
        const ProgramOptions options = ParseProgramOptions(c.commandLine);
        EXPECT_EQ(options.command, c.command) << '"' << c.commandLine << '"';
        // A refused line must leave no trace of what it named: its recordId is empty and confirm
        // is false, even where the line held a well-formed ID.
        EXPECT_EQ(options.recordId, c.recordId) << '"' << c.commandLine << '"';
        EXPECT_EQ(options.confirm, c.confirm) << '"' << c.commandLine << '"';
    }
}

TEST(ProgramOptions, HelpAndVersionAnswerOnStandardOutputWithoutAWindow) {
    const Ran help = RunProgram("--help");
    EXPECT_EQ(help.status, 0);
    // The usage line ends in --find here, so the built program must pass its platform's argument
    // on to the help text.
    EXPECT_TRUE(help.output.starts_with(
        "Usage: cginstall [/cgi | --dry-run | --list | --verify [ID] | --uninstall [ID] | "
        "--help | --version | --find]\n"))
        << help.output;

    const Ran version = RunProgram("--version");
    EXPECT_EQ(version.status, 0);
    // The whole output is compared, so a stray line on standard output fails the test.
    EXPECT_EQ(version.output, "cginstall " + std::string(build::kVersion) + "\n");
}

}  // namespace
}  // namespace cg::testing
