/*
 * Carries an unattended installation through the installer's form on a desktop that writes to a
 * message stream. Any other command is turned away with a hint before a form exists. The form is
 * expected to end the process itself, so coming back from it counts as a failure.
 */
#include "app/RunWithoutDisplay.h"

#include "app/ExitStatus.h"

namespace cg {

int RunWithoutDisplay(Process& process, const ProgramOptions& options, FileSystem& files,
                      SettingsStore& settings, InstallerModule& module, const MakerTexts& maker,
                      std::ostream& messages, const std::function<void(HeadlessDesktop&)>& prepare,
                      const UninstallEntries* uninstallEntries) {
    constexpr int kOtherFailure = Code(ExitStatus::OtherFailure);
    if (options.command != Command::InstallUnattended) {
        messages << "cginstall: no display to show the installer on (DISPLAY and "
                    "WAYLAND_DISPLAY are unset or unreachable); to install without a "
                    "window, run: cginstall /cgi\n"
                 << std::flush;
        return kOtherFailure;
    }
    HeadlessDesktop desktop(messages);
    // prepare may be empty. It has to run before the form is built, whose constructor already
    // creates its window on this desktop.
    if (prepare) {
        prepare(desktop);
    }
    frm_characterGroup form(desktop, files, settings, process, options, module, maker,
                            uninstallEntries);
    // An unattended run ends the program itself.
    form.Start();
    messages << "cginstall: the installation did not end as it should\n" << std::flush;
    return kOtherFailure;
}

}  // namespace cg
