#include "app/ProgramInformation.h"

#include "app/BuildSettings.h"
#include "app/ExitStatus.h"

namespace cg {

namespace {

Text Usage(const Text& whereTheGameIsFound, std::span<const ProgramArgument> platformArguments) {
    Text arguments;
    for (const ProgramArgument& argument : KnownArguments(platformArguments)) {
        arguments += (arguments.empty() ? "" : " | ") + Text(argument.name);
    }
    Text usage = "Usage: cginstall [" + arguments +
                 "]\n"
                 "\n"
                 "Installs the character group whose pack lies in the directory of this program\n"
                 "into Brasmoor, which must be installed already. Without an argument the\n"
                 "installer shows its window; with exactly /cgi it installs at once and ends,\n"
                 "without a window when there is no display. With --dry-run it writes\n"
                 "nothing: it prints each file of the game the installation would write, as\n"
                 "created, replaced or identical, what would fail, and the room needed and\n"
                 "free, and ends with the status the installation would end with.\n"
                 "\n" +
                 whereTheGameIsFound +
                 "\n"
                 "Exit status:\n";
    for (const ExitStatusMeaning& status : kExitStatusMeanings) {
        usage += "  " + NumberText(Code(status.status)) + "  " + Text(status.meaning) + "\n";
    }
    return usage;
}

}  // namespace

std::optional<Text> ProgramInformation(const ProgramOptions& options,
                                       const Text& whereTheGameIsFound,
                                       std::span<const ProgramArgument> platformArguments) {
    switch (options.command) {
        case Command::PrintHelp:
            return Usage(whereTheGameIsFound, platformArguments);
        case Command::PrintVersion:
            return "cginstall " + Text(build::kVersion) + "\n";
        case Command::ShowWindow:
        case Command::InstallUnattended:
        case Command::ReportSurvey:
        case Command::PreviewInstallation:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace cg
