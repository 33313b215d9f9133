#include "tests/reliability/DiskInstallation.h"

#include "platform/linux/PathMapper.h"
#include "platform/linux/PosixFileSystem.h"
#include "platform/linux/wine/WineSettingsStore.h"
#include "tests/reliability/InstallerProcess.h"

namespace cg::testing {

DiskInstallation::DiskInstallation(SystemCalls& calls, const demo::PrefixOptions& prefix,
                                   const std::filesystem::path& base)
    : scratch_(base), calls_(calls), copyThreads_(kSeveralCopyThreads) {
    std::filesystem::create_directories(Pack());
    std::filesystem::create_directories(Outside());
    game_ = demo::WritePrefix(Prefix(), prefix).gameDirectory;
}

std::optional<int> DiskInstallation::Run(const Text& commandLine) {
    PathMapper paths(Prefix().string(), calls_);
    PosixFileSystem files(paths, calls_);
    WineSettingsStore settings((Prefix() / "user.reg").string());
    testing::TestDesktop desktop;
    testing::FakeProcess process({{kCopyThreadsVariable, std::to_string(copyThreads_)}});
    process.programDirectory = Pack().string();
    process.commandLine = commandLine;
    InstallerModule module;
    frm_characterGroup form(desktop, files, settings, process, ParseProgramOptions(commandLine),
                            module, {"(c) Makers", "https://makers.example/"});
    if (pendingEvents) {
        desktop.pendingEvents = [&] { pendingEvents(form); };
    }
    std::optional<int> status;
    try {
        form.Start();
    } catch (const testing::ProgramEnded& ended) {
        status = ended.status;
    }
    messages_ = desktop.messages;
    log_ = desktop.log.str();
    return status;
}

std::string DiskInstallation::MessageText() const {
    std::string text;
    for (const testing::ShownMessage& message : messages_) {
        text += message.text + "\n";
    }
    return text;
}

}  // namespace cg::testing
