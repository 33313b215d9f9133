#include "app/ProgramInformation.h"

#include "app/BuildSettings.h"
#include "app/ExitStatus.h"

namespace cg {

namespace {

Text Usage(const Text& whereTheGameIsFound, const Text& platformArgument) {
    Text usage = "Usage: cginstall [/cgi | --help | --version" +
                 (platformArgument.empty() ? Text() : " | " + platformArgument) +
                 "]\n"
                 "\n"
                 "Installs the character group whose pack lies in the directory of this program\n"
                 "into Brasmoor, which must be installed already. Without an argument the\n"
                 "installer shows its window; with exactly /cgi it installs at once and ends,\n"
                 "without a window when there is no display.\n"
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

std::optional<Text> ProgramInformation(const Text& commandLine, const Text& whereTheGameIsFound,
                                       const Text& platformArgument) {
    if (commandLine == "--help") {
        return Usage(whereTheGameIsFound, platformArgument);
    }
    if (commandLine == "--version") {
        return "cginstall " + Text(build::kVersion) + "\n";
    }
    return std::nullopt;
}

}  // namespace cg
