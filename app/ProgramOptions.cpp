/*
 * Turns the command line into one command, with a record ID and a confirm flag where they apply.
 * ParseProgramOptions strips a final confirmation and calls itself on the rest; otherwise it
 * compares the line with the arguments of KnownArguments in order. A line that fits none of them
 * ends as default options, which show the window.
 */
#include "app/ProgramOptions.h"

#include <iterator>

namespace cg {

namespace {

constexpr ProgramArgument kEveryBuildsArguments[] = {
    {"/cgi", Command::InstallUnattended},
    {"--dry-run", Command::PreviewInstallation},
    {"--list", Command::ListInstallations},
    {"--verify", Command::VerifyInstallations, true},
    {"--uninstall", Command::UndoInstallation, true},
    {"--help", Command::PrintHelp},
    {"--version", Command::PrintVersion},
};

// The shape of "YYYYMMDDTHHMMSSZ-NNN"; the record itself is checked when it is read.
bool LooksLikeRecordId(std::string_view text) {
    // A '0' stands for any digit and the other characters for themselves: position 8 must be 'T'
    // and position 15 'Z'.
    constexpr std::string_view kShape = "00000000T000000Z-000";
    if (text.size() != kShape.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::vector<ProgramArgument> KnownArguments(std::span<const ProgramArgument> platformArguments) {
    std::vector<ProgramArgument> known(std::begin(kEveryBuildsArguments),
                                       std::end(kEveryBuildsArguments));
    known.insert(known.end(), platformArguments.begin(), platformArguments.end());
    return known;
}

ProgramOptions ParseProgramOptions(const Text& commandLine,
                                   std::span<const ProgramArgument> platformArguments) {
    constexpr std::string_view kConfirm = " --confirm";
    if (std::string_view(commandLine).ends_with(kConfirm)) {
        // The inner call may itself strip a confirmation, so with two of them options.confirm is
        // already set and the line is refused.
        ProgramOptions options = ParseProgramOptions(
            commandLine.substr(0, commandLine.size() - kConfirm.size()), platformArguments);
        if (options.command != Command::UndoInstallation || options.recordId.empty() ||
            options.confirm) {
            return {};
        }
        options.confirm = true;
        return options;
    }
    for (const ProgramArgument& argument : KnownArguments(platformArguments)) {
        if (argument.name == commandLine) {
            return {argument.command, {}, false};
        }
        const std::string_view line = commandLine;
        // The length test comes first because it makes the index of the blank valid: "--verify"
        // has 8 characters, so the blank is at 8 and the ID starts at 9.
        if (argument.takesRecordId && line.size() > argument.name.size() &&
            line.starts_with(argument.name) && line[argument.name.size()] == ' ' &&
            LooksLikeRecordId(line.substr(argument.name.size() + 1))) {
            return {argument.command, std::string(line.substr(argument.name.size() + 1)), false};
        }
    }
    return {};
}

}  // namespace cg
