#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <tuple>
#include <vector>

#include "app/frm_characterGroup.h"
#include "platform/headless/HeadlessDesktop.h"
#include "tests/support/FakeFileSystem.h"
#include "tests/support/FakeProcess.h"
#include "tests/support/FakeSettingsStore.h"
#include "tools/demo/OpponentFile.h"

namespace cg::testing {

struct ShownMessage {
    Text text;
    MessageIcon icon;
    Text caption;
};

struct AskedQuestion {
    Text question;
    Text caption;
};

class TestDesktop : public HeadlessDesktop {
  public:
    TestDesktop() : HeadlessDesktop(log) {}

    std::unique_ptr<DialogWindow> CreateWindow(const WindowDesign& design) override {
        auto created = std::make_unique<HeadlessWindow>(*this, design, log);
        window = created.get();
        return created;
    }

    void MessageBox(const Text& text, MessageIcon icon, const Text& caption) override {
        messages.push_back({text, icon, caption});
        // A modal box runs an event loop of its own while it is open.
        inMessageBox = true;
        ProcessPendingEvents();
        inMessageBox = false;
    }

    bool Ask(const Text& question, const Text& caption) override {
        questions.push_back({question, caption});
        inMessageBox = true;
        ProcessPendingEvents();
        inMessageBox = false;
        return answer;
    }

    std::ostringstream log;
    // The window last created.
    HeadlessWindow* window = nullptr;
    std::vector<ShownMessage> messages;
    std::vector<AskedQuestion> questions;
    // What the user answers to each question: Yes when true.
    bool answer = false;
    bool inMessageBox = false;
    // Runs as the pending window events of each yield and of each message box's own
    // loop (a click, say).
    std::function<void()> pendingEvents;

  protected:
    void ProcessPendingEvents() override {
        if (pendingEvents) {
            pendingEvents();
        }
    }
};

inline constexpr const char* kPackDir = "/packs/group";

// An opponent file of empty-text records with the given universal marks.
inline std::string OpponentFileBytes(std::initializer_list<int> marks) {
    std::vector<OpponentRecord> records;
    for (const int mark : marks) {
        OpponentRecord record;
        record.universalMark = static_cast<std::int16_t>(mark);
        records.push_back(record);
    }
    return demo::EncodeOpponentFile(records);
}
inline constexpr const char* kGameDir = "C:\\Games\\Brasmoor\\";

// A window over fakes, with the game registered at kGameDir unless told otherwise.
struct FormHarness {
    FormHarness() {
        files.AddDirectory(kPackDir);
        settings.Write("Brasmoor", "Settings", "Program Path", "C:\\Games\\Brasmoor");
    }

    frm_characterGroup& Form() {
        if (!form) {
            form = std::make_unique<frm_characterGroup>(
                desktop, files, settings, process, ParseProgramOptions(process.commandLine), module,
                MakerTexts{"(c) Makers", "https://x/"}, uninstallEntries);
        }
        return *form;
    }

    HeadlessWindow& Window() {
        Form();
        return *desktop.window;
    }

    // Starts the program's window; the status when that ended the program.
    std::optional<int> Start() {
        try {
            Form().Start();
        } catch (const ProgramEnded& ended) {
            return ended.status;
        }
        return std::nullopt;
    }

    void AddPackFiles(std::initializer_list<const char*> names) {
        for (const char* name : names) {
            files.AddFile(Text(kPackDir) + "/" + name, name);
        }
    }

    // The game's tree as the game itself leaves it.
    void AddGame() { files.AddDirectory("C:\\Games\\Brasmoor\\Wave"); }

    // Clicks a button as the user does; the status when that ended the program.
    std::optional<int> Click(ButtonControl* button) {
        try {
            dynamic_cast<HeadlessButton&>(*button).Click();
        } catch (const ProgramEnded& ended) {
            return ended.status;
        }
        return std::nullopt;
    }

    // Every percentage the progress bar showed, in order.
    std::vector<int> ProgressShown() const {
        std::vector<int> shown;
        std::istringstream log(desktop.log.str());
        std::string line;
        while (std::getline(log, line)) {
            if (line.rfind("Progress: ", 0) == 0) {
                shown.push_back(std::stoi(line.substr(10)));
            }
        }
        return shown;
    }

    TestDesktop desktop;
    FakeFileSystem files;
    FakeSettingsStore settings;
    FakeProcess process;
    InstallerModule module;
    // Where a test lists installed programs, as on Windows.
    const UninstallEntries* uninstallEntries = nullptr;
    std::unique_ptr<frm_characterGroup> form;
};

}  // namespace cg::testing
