#include "app/Installation.h"

#include <map>
#include <system_error>

namespace cg {

namespace {

class Run {
  public:
    Run(const Text& packDir, FileReader& disk, FileWriter& writer)
        : packDir_(packDir), disk_(disk), writer_(writer) {}

    // A directory that already exists is no failure. One that cannot be made is the
    // reason its copies fail, and its subdirectories' too, so that reason is kept for them.
    void MakeDirectory(const Text& directory) {
        std::error_code error = writer_.CreateDirectory(directory);
        if (!error || error == std::errc::file_exists) {
            return;
        }
        const std::size_t separator = directory.find_last_of("\\/");
        if (error == std::errc::no_such_file_or_directory && separator != Text::npos) {
            if (const auto parent = unmadeDirectories_.find(directory.substr(0, separator));
                parent != unmadeDirectories_.end()) {
                error = parent->second;
            }
        }
        unmadeDirectories_[directory] = error;
    }

    FileResult Copy(const InstallStep& step) {
        if (!step.skipReason.empty()) {
            return {step.source, FileResult::Outcome::Skipped, step.skipReason};
        }
        const Text target = step.directory + "\\" + step.target;
        const bool existed = disk_.FileExists(target);
        const std::error_code error = writer_.CopyFile(packDir_ + step.source, target);
        if (!error) {
            wrote_ = true;
            return {step.source,
                    existed ? FileResult::Outcome::Replaced : FileResult::Outcome::Installed,
                    {}};
        }
        return {step.source, FileResult::Outcome::Failed, WhyCopyFailed(step.directory, error)};
    }

    bool Wrote() const { return wrote_; }

  private:
    Text WhyCopyFailed(const Text& directory, const std::error_code& error) {
        if (const auto unmade = unmadeDirectories_.find(directory);
            unmade != unmadeDirectories_.end()) {
            return "its folder could not be made: " + unmade->second.message();
        }
        // A folder the run does not make (the game's own) may be missing, which would
        // read as if the pack lacked the file.
        if (error == std::errc::no_such_file_or_directory && !disk_.DirectoryExists(directory)) {
            return "the game's " + directory.substr(directory.find_last_of("\\/") + 1) +
                   " folder is missing";
        }
        return error.message();
    }

    const Text& packDir_;
    FileReader& disk_;
    FileWriter& writer_;
    std::map<Text, std::error_code> unmadeDirectories_;
    bool wrote_ = false;
};

}  // namespace

InstallationResult CarryOut(const InstallationPlan& plan, const Text& packDir, const Text& gameDir,
                            FileReader& disk, FileWriter& writer,
                            const InstallationEvents& events) {
    InstallationResult result;
    Run run(packDir, disk, writer);
    for (const InstallStep& step : plan.steps) {
        switch (step.action) {
            case InstallStep::Action::MakeDirectory:
                run.MakeDirectory(step.directory);
                break;
            case InstallStep::Action::Copy:
                result.files.push_back(run.Copy(step));
                if (step.counted) {
                    events.countedCopy();
                }
                break;
            case InstallStep::Action::Yield:
                events.yield();
                break;
        }
    }
    for (const RefusedEntry& entry : plan.refused) {
        result.files.push_back({entry.name, FileResult::Outcome::Skipped, entry.reason});
    }
    // When nothing could be written, a failing flush says nothing about the files.
    if (const std::error_code error = writer.FlushFileSystemOf(gameDir); error && run.Wrote()) {
        result.writeFailure = error.message();
    }
    return result;
}

}  // namespace cg
