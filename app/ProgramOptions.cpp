#include "app/ProgramOptions.h"

#include <iterator>

namespace cg {

namespace {

constexpr ProgramArgument kEveryBuildsArguments[] = {
    {"/cgi", Command::InstallUnattended},
    {"--dry-run", Command::PreviewInstallation},
    {"--help", Command::PrintHelp},
    {"--version", Command::PrintVersion},
};

}  // namespace

std::vector<ProgramArgument> KnownArguments(std::span<const ProgramArgument> platformArguments) {
    std::vector<ProgramArgument> known(std::begin(kEveryBuildsArguments),
                                       std::end(kEveryBuildsArguments));
    known.insert(known.end(), platformArguments.begin(), platformArguments.end());
    return known;
}

ProgramOptions ParseProgramOptions(const Text& commandLine,
                                   std::span<const ProgramArgument> platformArguments) {
    for (const ProgramArgument& argument : KnownArguments(platformArguments)) {
        if (argument.name == commandLine) {
            return {argument.command};
        }
    }
    return {};
}

}  // namespace cg
