#pragma once

#include <array>
#include <map>
#include <memory>
#include <system_error>
#include <vector>

#include "app/InstallerModule.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/FileList.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace cg {

// Texts fixed when the program is built.
struct MakerTexts {
    Text notice;
    Text webAddress;
};

// The installer's one window: its controls, its variables and its event handlers.
class frm_characterGroup {
  public:
    frm_characterGroup(Desktop& desktop, FileSystem& fileSystem, SettingsStore& settings,
                       Process& process, InstallerModule& module, MakerTexts maker);
    frm_characterGroup(const frm_characterGroup&) = delete;
    frm_characterGroup& operator=(const frm_characterGroup&) = delete;

    void Form_Load();
    void Form_Activate();
    void cmd_install_Click();
    void cmd_end_Click();
    void fxs_characterGroup_Event9();

    DialogWindow& Window() { return *window_; }

  private:
    std::unique_ptr<DialogWindow> window_;

  public:
    // Window variables.
    Text gameTitle;
    Text gameDir;
    int packFileCount = 0;

    // Controls, in the order the window holds them (arrays by index).
    ButtonControl* cmd_install = nullptr;
    FileList fle_characterGroup;
    ButtonControl* cmd_end = nullptr;
    std::array<PictureControl*, 4> fxi_character{};
    PictureControl* fxi_logo0 = nullptr;
    PanelControl* progressBar1 = nullptr;
    std::array<ShapeControl*, 2> fxi_topStep{};
    std::array<LabelControl*, 4> lbl_name{};
    std::array<LabelControl*, 4> lbl_Universal{};
    LabelControl* Label2 = nullptr;
    LabelControl* Label1 = nullptr;
    ShapeControl* fxs_characterGroup = nullptr;

    // Exit statuses of the program.
    static constexpr int kInstalled = 0;
    static constexpr int kInstalledWithFailures = 1;
    static constexpr int kOpponentFileMissing = 2;
    static constexpr int kNoGameDirectory = 3;
    static constexpr int kEndedDuringInstallation = 4;

  private:
    struct CopyFailure {
        Text file;
        Text reason;
    };

    void InspectPack();
    void FinishActivation();
    void EndProgram();
    void Install();
    void MakeDirectory(const Text& directory);
    void PrepareTargetDirectory(const Text& directory);
    void ReportEntriesThatAreNoFiles(const Text& packDir, const Text& opponentFile, int firstPlayer,
                                     int lastPlayer);
    void CopyInto(const Text& packDir, const Text& name, const Text& directory);
    void ReportProgress();
    void ReportFailures();

    Desktop& desktop_;
    FileSystem& fileSystem_;
    SettingsStore& settings_;
    Process& process_;
    InstallerModule& module_;
    MakerTexts maker_;

    // One installation run.
    bool installing_ = false;
    int copiedCount_ = 0;
    std::vector<CopyFailure> failures_;
    std::map<Text, std::error_code> unmadeDirectories_;
};

}  // namespace cg
