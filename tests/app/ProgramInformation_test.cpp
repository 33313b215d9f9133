#include "app/ProgramInformation.h"

#include <gtest/gtest.h>

#include "app/BuildSettings.h"

namespace cg::testing {
namespace {

constexpr std::string_view kWhere = "The game is looked for in WINEPREFIX.\n";
constexpr ProgramArgument kFind[] = {{"--find", Command::ReportSurvey}};

std::optional<Text> InformationFor(const Text& commandLine,
                                   std::span<const ProgramArgument> platformArguments = {}) {
    return ProgramInformation(ParseProgramOptions(commandLine, platformArguments), Text(kWhere),
                              platformArguments);
}

TEST(ProgramInformation, HelpTellsWhatTheProgramDoesAndEveryExitStatus) {
    const auto help = InformationFor("--help");
    ASSERT_TRUE(help);
    for (const char* part :
         {"/cgi", "\n\nThe game is looked for in WINEPREFIX.\n\n", "Brasmoor", "Exit status",
          "  0  installed", "  3  the game was not found", "  5  any other failure",
          "  6  nothing was installed", "With --dry-run it writes", "or too little free space",
          "--dry-run: it would install", "--list\nprints one line per record",
          "status 0 when all is\nwell, 1 when anything is named"}) {
        EXPECT_NE(help->find(part), Text::npos) << part << "\n" << *help;
    }
    EXPECT_TRUE(
        help->starts_with("Usage: cginstall [/cgi | --dry-run | --list | --verify [ID] | "
                          "--uninstall [ID] | --help | --version]\n"))
        << *help;
    // An argument of the platform's own is in the usage line.
    EXPECT_TRUE(InformationFor("--help", kFind)
                    ->starts_with("Usage: cginstall [/cgi | --dry-run | --list | --verify [ID] | "
                                  "--uninstall [ID] | --help | --version | --find]\n"));
}

TEST(ProgramInformation, VersionComesFromTheBuild) {
    EXPECT_EQ(InformationFor("--version"), "cginstall " + Text(build::kVersion) + "\n");
    EXPECT_FALSE(Text(build::kVersion).empty());
}

TEST(ProgramInformation, AnyOtherCommandLineStartsTheInstaller) {
    for (const char* commandLine : {"", "/cgi", "--find", "--HELP", "--help x", "-h", "/?",
                                    "--list", "--uninstall 20261221T070438Z-001"}) {
        EXPECT_EQ(InformationFor(commandLine, kFind), std::nullopt) << commandLine;
    }
}

}  // namespace
}  // namespace cg::testing
