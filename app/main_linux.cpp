#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/BuildSettings.h"
#include "app/DryRun.h"
#include "app/ExitStatus.h"
#include "app/GetGamePath.h"
#include "app/InstallationJournal.h"
#include "app/ProgramInformation.h"
#include "app/ProgramOptions.h"
#include "app/RecordCommands.h"
#include "app/RunWithoutDisplay.h"
#include "app/frm_characterGroup.h"
#include "platform/headless/HeadlessDesktop.h"
#include "platform/linux/EndSignals.h"
#include "platform/linux/PathMapper.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/PosixProcess.h"
#include "platform/linux/qt/QtDesktop.h"
#include "platform/linux/qt/QtSession.h"
#include "platform/linux/wine/PrefixDiscovery.h"
#include "platform/linux/wine/WineSettingsStore.h"
#include "text/Printable.h"

namespace {

constexpr int kOtherFailure = cg::Code(cg::ExitStatus::OtherFailure);
constexpr cg::ProgramArgument kLinuxArguments[] = {{"--find", cg::Command::ReportSurvey}};

// The search order, for the program's usage text.
constexpr std::string_view kWhereTheGameIsLookedFor =
    "The game is looked for in the Wine prefix named by WINEPREFIX; when that is unset,\n"
    "in the prefix the pack lies in, then in the prefixes of Steam (Proton), Lutris,\n"
    "Heroic, Bottles, PortProton, Faugus, umu, winetricks, PlayOnLinux and CrossOver, and\n"
    "~/.wine: of those that hold the game, the one used last. \"cginstall --find\" shows\n"
    "where it looked.\n";

int Run(int argc, char** argv) {
    cg::PosixProcess process(argc, argv);
    const cg::ProgramOptions options =
        cg::ParseProgramOptions(process.CommandLine(), kLinuxArguments);
    if (const auto information =
            cg::ProgramInformation(options, cg::Text(kWhereTheGameIsLookedFor), kLinuxArguments)) {
        std::cout << *information << std::flush;
        return std::cout ? 0 : kOtherFailure;
    }
    // --find reports this survey; an installation uses it. The prefix WINEPREFIX names is
    // read too: a player whose session sets it is told when it hides the game.
    const cg::PrefixChoice choice =
        cg::PrefixDiscovery(cg::kGameDirectorySetting, process, cg::SystemCalls::Default(),
                            cg::PrefixDiscovery::kReaders,
                            cg::PrefixDiscovery::Isolation::OwnProcess)
            .Survey();
    if (options.command == cg::Command::ReportSurvey) {
        return cg::Code(cg::ReportSurvey(choice, std::cout) ? cg::ExitStatus::Installed
                                                            : cg::ExitStatus::NoGameDirectory);
    }
    const std::string& prefix = choice.prefix;
    cg::PathMapper paths(prefix);
    cg::PosixFileSystem files(paths);
    process.AtEnd([&files] { files.FinishPendingWork(); });
    cg::WineSettingsStore settings(prefix + "/user.reg");
    cg::InstallerModule module;
    const cg::MakerTexts maker{cg::build::kMakerNotice, cg::build::kWebAddress};

    if (options.command == cg::Command::PreviewInstallation) {
        if (choice.reason == cg::PrefixChoice::Reason::NoneHoldsTheGame) {
            cg::ReportChoice(choice, std::cerr);
        }
        const cg::DryRunReport report = cg::DryRun(files, settings, process.ProgramDirectory());
        std::cout << report.text << std::flush;
        return std::cout ? cg::Code(report.status) : kOtherFailure;
    }
    if (const auto report = cg::RunRecordCommand(files, settings, process.ProgramDirectory(),
                                                 options, [&process](cg::RecordStore& store) {
                                                     cg::RecoverInterruptedInstallations(
                                                         store, [&process](const cg::Text& line) {
                                                             process.WriteErrorLine(line);
                                                         });
                                                 })) {
        if (choice.reason == cg::PrefixChoice::Reason::NoneHoldsTheGame) {
            cg::ReportChoice(choice, std::cerr);
        }
        std::cout << report->text << std::flush;
        return std::cout ? report->status : kOtherFailure;
    }

    const std::unique_ptr<QApplication> application = cg::OpenQtSession(argc, argv, process);
    if (!application) {
        return cg::RunWithoutDisplay(process, options, files, settings, module, maker, std::cerr,
                                     [&](cg::HeadlessDesktop& desktop) {
                                         cg::ReportChoice(choice, std::cerr);
                                         cg::EndSignals::Catch();
                                         desktop.CloseWindowsWhen(cg::EndSignals::Requested);
                                     });
    }
    if (choice.reason == cg::PrefixChoice::Reason::NoneHoldsTheGame ||
        !choice.withoutWineprefix.empty()) {
        cg::ReportChoice(choice, std::cerr);
    }
    cg::QtDesktop desktop(files);
    cg::EndSignals::Catch();
    desktop.CloseWindowsWhen(cg::EndSignals::Requested);
    cg::frm_characterGroup form(desktop, files, settings, process, options, module, maker);
    // The caption is the installer's own; where the game was found is told beside it.
    form.fxs_characterGroup->SetDescription(cg::PrefixDescription(choice));
    form.Start();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& failure) {
        std::cerr << "cginstall: " << cg::Printable(failure.what()) << '\n';
        return kOtherFailure;
    }
}
