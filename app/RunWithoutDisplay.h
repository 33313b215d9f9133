#pragma once

#include <functional>
#include <ostream>

#include "app/frm_characterGroup.h"
#include "platform/headless/HeadlessDesktop.h"

namespace cg {

// Runs the installer where no window can be shown. "/cgi" installs as it does with a
// window, with the same exit statuses: the window's messages, each change of progress and
// the final caption go to the message stream. Any other command asks for the window and
// ends with status 5. prepare runs with the desktop before the installation starts.
int RunWithoutDisplay(Process& process, const ProgramOptions& options, FileSystem& files,
                      SettingsStore& settings, InstallerModule& module, const MakerTexts& maker,
                      std::ostream& messages, const std::function<void(HeadlessDesktop&)>& prepare,
                      const UninstallEntries* uninstallEntries = nullptr);

}  // namespace cg
