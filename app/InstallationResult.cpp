#include "app/InstallationResult.h"

#include <algorithm>

#include "app/ExitStatus.h"

namespace cg {

namespace {

bool Installed(const FileResult& file) {
    return file.outcome == FileResult::Outcome::Installed ||
           file.outcome == FileResult::Outcome::Replaced;
}

}  // namespace

bool InstallationResult::Complete() const {
    return !writeFailure && std::all_of(files.begin(), files.end(), Installed);
}

std::vector<FileResult> InstallationResult::NotInstalled() const {
    std::vector<FileResult> failed;
    std::copy_if(files.begin(), files.end(), std::back_inserter(failed),
                 [](const FileResult& file) { return !Installed(file); });
    return failed;
}

ExitStatus ExitStatusAfter(const InstallationResult* lastInstallation) {
    return !lastInstallation || lastInstallation->Complete() ? ExitStatus::Installed
                                                             : ExitStatus::InstalledWithFailures;
}

}  // namespace cg
