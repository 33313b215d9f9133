#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/Text.h"

namespace cg {

// What a run of the program is asked to do.
enum class Command {
    // The installer's window; the command line of anything not known too.
    ShowWindow,
    // "/cgi": install at once and end, without a window where there is no display.
    InstallUnattended,
    PrintHelp,
    PrintVersion,
    // "--find" on Linux: where the game was looked for, and what was found.
    ReportSurvey,
    // "--dry-run": what "/cgi" would do, printed, with nothing written.
    PreviewInstallation,
    // "--list": the installations the game directory records.
    ListInstallations,
    // "--verify [ID]": whether the files of the installations are as they wrote them.
    VerifyInstallations,
    // "--uninstall [ID]": undoes an installation.
    UndoInstallation,
};

// An argument the program knows, and the command it asks for.
struct ProgramArgument {
    std::string_view name;
    Command command;
    // May be followed by the ID of an installation record.
    bool takesRecordId = false;
};

// Every argument the program knows, in the order the usage line names them: those of
// every build, then the platform's own.
std::vector<ProgramArgument> KnownArguments(std::span<const ProgramArgument> platformArguments);

// The command line parsed once, by the program's composition root, for the parts that act
// on it.
struct ProgramOptions {
    Command command = Command::ShowWindow;
    // The record an argument named; empty when none.
    std::string recordId = {};
    // "--uninstall ID --confirm", as the list of installed programs starts it: the undo
    // asks once in a box before it begins, and reports in one.
    bool confirm = false;
};

// From the arguments after the program's name, joined by single blanks: one known
// argument alone, exactly as written, asks for its command, and one that takes a record
// ID may be followed by one, as NextRecordId makes them, and an undo of one named by
// " --confirm"; anything else shows the window.
ProgramOptions ParseProgramOptions(const Text& commandLine,
                                   std::span<const ProgramArgument> platformArguments = {});

}  // namespace cg
