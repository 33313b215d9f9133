#include "app/InstallationResult.h"

#include <algorithm>

#include "app/ExitStatus.h"
#include "text/Printable.h"

namespace cg {

Text NotInstalledLine(const FileResult& failure) {
    return "not installed: " + Printable(failure.name) + ": " + Printable(failure.reason);
}

namespace {

bool Installed(const FileResult& file) {
    return file.outcome == FileResult::Outcome::Installed ||
           file.outcome == FileResult::Outcome::Replaced;
}

}  // namespace

bool InstallationResult::Complete() const {
    return !writeFailure && !recordFailure && std::all_of(files.begin(), files.end(), Installed);
}

std::vector<FileResult> InstallationResult::NotInstalled() const {
    std::vector<FileResult> failed;
    std::copy_if(files.begin(), files.end(), std::back_inserter(failed),
                 [](const FileResult& file) { return !Installed(file); });
    return failed;
}

bool InstallationResult::AnyInstalled() const {
    return std::any_of(files.begin(), files.end(), Installed);
}

ExitStatus ExitStatusAfter(const InstallationResult* lastInstallation) {
    if (!lastInstallation || lastInstallation->Complete()) {
        return ExitStatus::Installed;
    }
    return lastInstallation->AnyInstalled() ? ExitStatus::InstalledWithFailures
                                            : ExitStatus::NothingInstalled;
}

}  // namespace cg
