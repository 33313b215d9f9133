/*
 * Picks one of the installer's ways to run on Windows and turns its result into the exit status.
 * Information, the dry run and the record commands come first and answer through Print; what
 * remains is an installation, in the window or, where none can be made, on a headless desktop. The
 * file system, settings and list of installed programs are created once and shared by reference,
 * so they have to outlive the form.
 */
#include <exception>
#include <iostream>
#include <string_view>

#include "app/BuildSettings.h"
#include "app/DryRun.h"
#include "app/ExitStatus.h"
#include "app/InstallationJournal.h"
#include "app/ProgramInformation.h"
#include "app/ProgramOptions.h"
#include "app/RecordCommands.h"
#include "app/RunWithoutDisplay.h"
#include "app/frm_characterGroup.h"
#include "platform/windows/ConsoleEnd.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsDesktop.h"
#include "platform/windows/WindowsFileSystem.h"
#include "platform/windows/WindowsInstalledApps.h"
#include "platform/windows/WindowsProcess.h"
#include "platform/windows/WindowsSettingsStore.h"

namespace {

constexpr int kOtherFailure = cg::Code(cg::ExitStatus::OtherFailure);

// Where the game is looked for, for the program's usage text.
constexpr std::string_view kWhereTheGameIsLookedFor =
    "The game is looked for where it records itself when it runs: the value\n"
    "Program Path under the registry key\n"
    "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings.\n"
    "Under Wine, start this program inside the game's own prefix.\n";

// A window program has no console of its own: it prints to the one it was started from,
// and only a program started from the desktop shows a box.
int Print(cg::WindowsProcess& process, cg::WindowsDesktop& desktop, const cg::Text& text,
          int status) {
    // A failed console write replaces the caller's status, so that lost output does not count as
    // success.
    if (process.HasConsole()) {
        return process.WriteToConsole(text) ? status : kOtherFailure;
    }
    desktop.MessageBox(text, cg::MessageIcon::Information, "cginstall");
    return status;
}

int Run() {
    cg::WindowsProcess process;
    cg::WindowsDesktop desktop;
    const cg::ProgramOptions options = cg::ParseProgramOptions(process.CommandLine());
    if (const auto information =
            cg::ProgramInformation(options, cg::Text(kWhereTheGameIsLookedFor))) {
        return Print(process, desktop, *information, 0);
    }
    cg::WindowsFileSystem files;
    // Registered before the first command that uses files, so that pending work is finished
    // however the program ends through process.
    process.AtEnd([&files] { files.FinishPendingWork(); });
    cg::WindowsSettingsStore settings;
    if (options.command == cg::Command::PreviewInstallation) {
        const cg::DryRunReport report = cg::DryRun(files, settings, process.ProgramDirectory());
        return Print(process, desktop, report.text, cg::Code(report.status));
    }
    cg::WindowsInstalledApps installedApps;
    // An empty result means that no record command was asked for. The desktop and the installed
    // programs go along for a command started from the system's list, which answers in a box.
    if (const auto report = cg::RunRecordCommand(
            files, settings, process.ProgramDirectory(), options,
            [&process](cg::RecordStore& store) {
                cg::RecoverInterruptedInstallations(
                    store, [&process](const cg::Text& line) { process.WriteErrorLine(line); });
            },
            {&desktop, &installedApps})) {
        // Started from the list of installed programs, it has told in a box already.
        if (options.confirm) {
            // Going through Print here would show the same text a second time.
            return report->status;
        }
        return Print(process, desktop, report->text, report->status);
    }
    cg::InstallerModule module;
    const cg::MakerTexts maker{cg::build::kMakerNotice, cg::build::kWebAddress};
    // Handed on as a pointer that the form keeps, so it must live until the message loop has
    // returned.
    const cg::UninstallEntries uninstallEntries{installedApps, process.ProgramFile()};
    // Asked only now, since the commands above do their work without the installer's window.
    if (!cg::WindowsDesktop::CanMakeWindows()) {
        return cg::RunWithoutDisplay(
            process, options, files, settings, module, maker, std::cerr,
            [](cg::HeadlessDesktop& headless) {
                cg::ConsoleEnd::Catch();
                headless.CloseWindowsWhen(cg::ConsoleEnd::Requested);
            },
            &uninstallEntries);
    }
    cg::frm_characterGroup form(desktop, files, settings, process, options, module, maker,
                                &uninstallEntries);
    // Loads, shows and activates the form before the message loop starts; the loop's result
    // becomes the exit status.
    form.Start();
    return desktop.Run();
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    try {
        return Run();
    } catch (const std::exception& failure) {
        // A window program has no console of its own: the reason goes to the screen too.
        std::cerr << "cginstall: " << failure.what() << '\n';
        // Calls the system directly because the desktop object was destroyed when the exception
        // left Run. With no owner window, MB_TASKMODAL is what blocks the thread's other top-level
        // windows.
        MessageBoxW(nullptr, cg::Widen(failure.what()).c_str(), L"cginstall",
                    MB_OK | MB_ICONERROR | MB_TASKMODAL);
        return kOtherFailure;
    }
}
