#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "app/FileList.h"
#include "app/Installation.h"
#include "app/InstallationPreview.h"
#include "app/InstallationResult.h"
#include "app/InstallerModule.h"
#include "app/ProgramOptions.h"
#include "app/RecordStore.h"
#include "app/UninstallEntry.h"
#include "platform/Controls.h"
#include "platform/Desktop.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/SettingsStore.h"
#include "text/Text.h"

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
                       Process& process, ProgramOptions options, InstallerModule& module,
                       MakerTexts maker, const UninstallEntries* uninstallEntries = nullptr);
    frm_characterGroup(const frm_characterGroup&) = delete;
    frm_characterGroup& operator=(const frm_characterGroup&) = delete;

    // Load, show and activate, as the program starts.
    void Start();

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

  private:
    // The handler as the windowing system is given it.
    std::function<void()> Guarded(void (frm_characterGroup::*handler)());
    void EndAfterFailure(const char* what);
    void InspectPack();
    void FinishActivation();
    void EndProgram();
    InstallationResult Install();
    // Tells why nothing is installed, and ends.
    void EndRefused(const Refusal& refusal);
    void ReportProgress();
    void ShowResult(const InstallationResult& result);

    Desktop& desktop_;
    FileSystem& fileSystem_;
    SettingsStore& settings_;
    Process& process_;
    const ProgramOptions options_;
    InstallerModule& module_;
    MakerTexts maker_;
    // Where the system lists installed programs; none elsewhere.
    const UninstallEntries* const uninstallEntries_;

    // The game's recorded directory when it is no Windows path; gameDir is then "\".
    std::optional<Text> refusedGamePath_;

    // One installation run.
    bool installing_ = false;
    // The records of the game directory, and the record of the run, which outlive it.
    std::optional<RecordStore> records_;
    std::optional<InstallationJournal> journal_;
    // The run under way, to be stopped before the program ends.
    std::optional<Installation> installation_;
    int copiedCount_ = 0;
    std::optional<InstallationResult> lastInstallation_;
};

}  // namespace cg
