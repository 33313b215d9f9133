#include "app/ProgramInformation.h"

#include "app/BuildSettings.h"
#include "app/ExitStatus.h"

namespace cg {

namespace {

Text Usage(const Text& whereTheGameIsFound, std::span<const ProgramArgument> platformArguments) {
    Text arguments;
    for (const ProgramArgument& argument : KnownArguments(platformArguments)) {
        arguments += (arguments.empty() ? "" : " | ") + Text(argument.name) +
                     (argument.takesRecordId ? " [ID]" : "");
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
                 "\n"
                 "Each installation is recorded in the game directory under an ID. --list\n"
                 "prints one line per record, its fields separated by tabs. --verify checks\n"
                 "the files of the installations (or of the one named) and names each file\n"
                 "missing or changed. --uninstall undoes the latest installation of this pack\n"
                 "(or the one named), and names each file it leaves because it has changed\n"
                 "since. These three print what they find and end with status 0 when all is\n"
                 "well, 1 when anything is named or no installation is found, and 3 or 5 as\n"
                 "below.\n"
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
        case Command::ListInstallations:
        case Command::VerifyInstallations:
        case Command::UndoInstallation:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace cg
