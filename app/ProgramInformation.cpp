#include "app/ProgramInformation.h"

#include "app/BuildSettings.h"
#include "app/ExitStatus.h"

namespace cg {

namespace {

Text Usage() {
    Text usage =
        "Usage: cginstall [/cgi]\n"
        "\n"
        "Installs the character group whose pack lies in the directory of this program\n"
        "into Brasmoor, which must be installed already, in the Wine prefix named by\n"
        "WINEPREFIX (~/.wine when it is unset). Without an argument the installer shows\n"
        "its window; with exactly /cgi it installs at once and ends, without a window\n"
        "when there is no display.\n"
        "\n"
        "Exit status:\n";
    for (const ExitStatusMeaning& status : kExitStatusMeanings) {
        usage += "  " + NumberText(Code(status.status)) + "  " + Text(status.meaning) + "\n";
    }
    return usage;
}

}  // namespace

std::optional<Text> ProgramInformation(const Text& commandLine) {
    if (commandLine == "--help") {
        return Usage();
    }
    if (commandLine == "--version") {
        return "cginstall " + Text(build::kVersion) + "\n";
    }
    return std::nullopt;
}

}  // namespace cg
