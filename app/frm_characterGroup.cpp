#include "app/frm_characterGroup.h"

#include <algorithm>
#include <cmath>

#include "app/BuildSettings.h"
#include "app/CharacterGroupLayout.h"
#include "app/ExitStatus.h"
#include "app/GetGamePath.h"
#include "app/Installation.h"
#include "app/InstallationPlan.h"
#include "app/InstallationPreview.h"
#include "pack/PackNaming.h"
#include "pack/ReadOpponentFile.h"
#include "text/Printable.h"

namespace cg {

namespace {

constexpr std::string_view kGameNotFound = "Game Directory NOT found.";
constexpr std::size_t kFailuresNamed = 10;

}  // namespace

frm_characterGroup::frm_characterGroup(Desktop& desktop, FileSystem& fileSystem,
                                       SettingsStore& settings, Process& process,
                                       ProgramOptions options, InstallerModule& module,
                                       MakerTexts maker, const UninstallEntries* uninstallEntries)
    : window_(desktop.CreateWindow(TheCharacterGroupLayout().window)),
      fle_characterGroup(fileSystem),
      desktop_(desktop),
      fileSystem_(fileSystem),
      settings_(settings),
      process_(process),
      options_(options),
      module_(module),
      maker_(std::move(maker)),
      uninstallEntries_(uninstallEntries) {
    const CharacterGroupLayout& layout = TheCharacterGroupLayout();
    DialogWindow& window = *window_;
    cmd_install = &window.AddButton(layout.cmd_install);
    cmd_end = &window.AddButton(layout.cmd_end);
    for (std::size_t i = 0; i < fxi_character.size(); ++i) {
        fxi_character[i] = &window.AddPicture(layout.fxi_character[i]);
    }
    fxi_logo0 = &window.AddPicture(layout.fxi_logo0);
    progressBar1 = &window.AddPanel(layout.progressBar1);
    fxi_topStep[1] = &window.AddShape(layout.fxi_topStep[1]);
    fxi_topStep[0] = &window.AddShape(layout.fxi_topStep[0]);
    for (std::size_t i = lbl_name.size(); i-- > 0;) {
        lbl_name[i] = &window.AddLabel(layout.lbl_name[i]);
    }
    for (std::size_t i = lbl_Universal.size(); i-- > 0;) {
        lbl_Universal[i] = &window.AddLabel(layout.lbl_Universal[i]);
    }
    Label2 = &window.AddLabel(layout.Label2);
    Label1 = &window.AddLabel(layout.Label1);
    fxs_characterGroup = &window.AddShape(layout.fxs_characterGroup);

    // The banner raises event 9 at the first yield, which activation makes right after
    // it has switched the file list to the portraits; the handler clears the property.
    fxs_characterGroup->SetNotifyOnYield(true);
    fxs_characterGroup->OnEvent9(Guarded(&frm_characterGroup::fxs_characterGroup_Event9));
    cmd_install->OnClick(Guarded(&frm_characterGroup::cmd_install_Click));
    cmd_end->OnClick(Guarded(&frm_characterGroup::cmd_end_Click));
    window.OnFirstActivate(Guarded(&frm_characterGroup::Form_Activate));
    window.OnClose(Guarded(&frm_characterGroup::EndProgram));
}

std::function<void()> frm_characterGroup::Guarded(void (frm_characterGroup::*handler)()) {
    // The windowing system calls every handler through here: what one throws (or the copies
    // throw on its thread) must not reach the event loop, where nothing could handle it.
    return [this, handler] {
        try {
            (this->*handler)();
        } catch (const std::exception& failure) {
            EndAfterFailure(failure.what());
        }
    };
}

void frm_characterGroup::EndAfterFailure(const char* what) {
    if (installation_) {
        installation_->Stop();
    }
    const Text stopped = Text(installing_ ? "installation" : "installer") +
                         " stopped at an unexpected failure: " + Printable(what);
    process_.WriteErrorLine("cginstall: the " + stopped);
    desktop_.MessageBox("The " + stopped, MessageIcon::Critical, gameTitle);
    process_.End(Code(ExitStatus::OtherFailure));
}

void frm_characterGroup::Start() {
    Form_Load();
    window_->SetVisible(true);
    window_->Activate();
}

void frm_characterGroup::Form_Load() {
    const double screenWidth = desktop_.ScreenWidthTwips();
    const double screenHeight = desktop_.ScreenHeightTwips();
    window_->Move((screenWidth - window_->WidthTwips()) / 2,
                  (screenHeight - window_->HeightTwips()) / 2);
    gameTitle = kGameDirectorySetting.application;
    try {
        const GameDirectory found = ReadGameDirectory(settings_);
        gameDir = found.path;
        refusedGamePath_ = found.refused;
    } catch (const SettingsStoreError& failure) {
        // Telling the user to install a game they have would send them the wrong way.
        desktop_.MessageBox(UnreadableSettingsMessage(gameTitle, failure), MessageIcon::Critical,
                            gameTitle);
        process_.End(Code(ExitStatus::OtherFailure));
    }
    if (gameDir != "\\") {
        fxs_characterGroup->SetCaption(gameTitle + " is located in: " + gameDir);
    } else {
        fxs_characterGroup->SetCaption(Text(kGameNotFound));
    }
}

void frm_characterGroup::Form_Activate() {
    InspectPack();
    FinishActivation();
}

void frm_characterGroup::InspectPack() {
    fxs_characterGroup->SetVisible(true);
    cmd_end->SetVisible(true);
    cmd_install->SetVisible(true);

    if (fxs_characterGroup->Caption() == kGameNotFound) {
        desktop_.MessageBox(NoGameMessage(gameTitle, refusedGamePath_), MessageIcon::Critical,
                            gameTitle);
        cmd_install->SetEnabled(false);
    }

    fle_characterGroup.SetPath(process_.ProgramDirectory());
    fle_characterGroup.SetPattern(Text(kPlaceFilePattern));
    std::array<Text, 4> slotTable;
    const int count = fle_characterGroup.ListCount();
    if (count > 0) {
        const int group = GroupOfPack(fle_characterGroup);
        for (int i = 0; i < count; ++i) {
            const int slot = SlotOf(PlayerNumberOf(fle_characterGroup.List(i)), group);
            if (slot >= 1 && slot <= 4) {
                slotTable[static_cast<std::size_t>(slot - 1)] = SlotLetter(slot);
            }
        }
        Text playerLetters;
        for (const Text& letter : slotTable) {
            if (!letter.empty()) {
                playerLetters += playerLetters.empty() ? letter : "," + letter;
            }
        }
        const Text playerWord = playerLetters.size() == 1 ? " - player " : " - players ";
        module_.groupNumber = group;
        window_->SetCaption(gameTitle + " Character Group " + "(" + "Group " + NumberText(group) +
                            playerWord + playerLetters + ")");
    }
    if (fle_characterGroup.ListCount() <= 0) {
        desktop_.MessageBox(Text(kPackFilesMissing), MessageIcon::Critical, gameTitle);
        cmd_install->SetEnabled(false);
    }
    fle_characterGroup.Refresh();
    fle_characterGroup.SetPattern(Text(kPortraitFilePattern));
    desktop_.Yield();

    Label1->SetCaption(gameTitle + " Character Group Installer");
    Label2->SetCaption(maker_.notice);
    Label1->SetVisible(true);
    Label2->SetVisible(true);
}

void frm_characterGroup::fxs_characterGroup_Event9() {
    const Text directory = WithFinalSeparator(fle_characterGroup.Path());
    fxi_topStep[0]->SetVisible(true);
    fxi_topStep[1]->SetVisible(true);
    for (int i = 0; i < 4; ++i) {
        const Text name = fle_characterGroup.List(i);
        const int slot = SlotOf(PlayerNumberOf(name), module_.groupNumber);
        // An empty item would hand the bare directory to the picture.
        if (!name.empty() && slot >= 1 && slot <= 4) {
            PictureControl& portrait = *fxi_character[static_cast<std::size_t>(slot - 1)];
            portrait.SetPictureFile(directory + name);
            // Named as the title names the players.
            portrait.SetName("Player " + SlotLetter(slot));
            module_.lastSlot = slot;
        }
        fxi_character[static_cast<std::size_t>(i)]->SetVisible(true);
    }
    fxs_characterGroup->SetNotifyOnYield(false);
}

void frm_characterGroup::FinishActivation() {
    if (options_.command == Command::InstallUnattended) {
        module_.unattended = true;
        cmd_install_Click();
    }
    ReadOpponentFile(fileSystem_, fle_characterGroup.Path(), module_.groupNumber,
                     module_.universal);
    for (std::size_t k = 0; k < module_.universal.size(); ++k) {
        if (module_.universal[k]) {
            lbl_Universal[k]->SetVisible(true);
            // Ties the label to its portrait for someone who does not see where it lies.
            fxi_character[k]->SetDescription("universal");
        }
    }
    fxi_logo0->SetVisible(true);

    fle_characterGroup.Refresh();
    fle_characterGroup.SetPattern(Text(kAnyFilePattern));
    bool rRated = false;
    const int count = fle_characterGroup.ListCount();
    for (int i = 0; i < count; ++i) {
        rRated = HasRRatedMark(fle_characterGroup.List(i)) || rRated;
    }
    if (!rRated) {
        return;
    }
    Label1->SetCaption(gameTitle + " Character Group (R) Installer");
    if (fileSystem_.FileExists(MainGroupPicturePath(gameDir, module_.lastSlot))) {
        return;
    }
    const Text group = NumberText(module_.groupNumber);
    desktop_.MessageBox(
        "The R rated characters shown are an extension of Character Group " + group + ".\r\n\r\n" +
            "The R rated characters in this file can be installed now, but they will not be "
            "available " +
            "until the Main Character Group for these characters is installed.  \r\n\r\n" +
            "Character Group " + group + " is available on our site at " + maker_.webAddress,
        MessageIcon::Information, gameTitle);
}

void frm_characterGroup::cmd_install_Click() {
    cmd_install->SetEnabled(false);
    installing_ = true;
    copiedCount_ = 0;
    const InstallationResult result = Install();
    installing_ = false;
    lastInstallation_ = result;
    if (module_.unattended) {
        window_->SetVisible(false);
        process_.End(Code(ExitStatusAfter(&result)));
    }
    cmd_install->SetEnabled(true);
}

InstallationResult frm_characterGroup::Install() {
    const Text packDir = WithFinalSeparator(fle_characterGroup.Path());
    fle_characterGroup.SetPath(packDir);
    fle_characterGroup.SetPattern(Text(kAnyFilePattern));
    packFileCount = fle_characterGroup.ListCount();
    const InstallationPlan plan =
        PlanInstallation(fle_characterGroup.Entries(), module_.groupNumber, gameDir);
    fle_characterGroup.SetPattern(Text(kWavePattern));

    // Without a game directory every target would land at the root of the file system.
    if (gameDir == "\\") {
        process_.End(Code(ExitStatus::NoGameDirectory));
    }
    if (const std::optional<Refusal> refusal =
            RefusalBeforeCopying(fileSystem_, packDir, gameDir, module_.groupNumber, gameTitle)) {
        EndRefused(*refusal);
    }
    // One installation into a game at a time: another's temporaries are no leftovers.
    if (fileSystem_.LockInstallationInto(gameDir, [this] { desktop_.Yield(); }) ==
        std::errc::operation_canceled) {
        process_.End(Code(ExitStatus::EndedDuringInstallation));
    }
    // The run before, if any, is over.
    installation_.reset();
    journal_.reset();
    RecordStore& store = records_.emplace(fileSystem_, fileSystem_, gameDir);
    // A run killed part way is rolled back before anything else touches the game.
    RecoverInterruptedInstallations(store,
                                    [this](const Text& line) { process_.WriteErrorLine(line); });
    // What a run that was cut short left behind, whichever group it installed.
    for (const Text& directory : TargetDirectoriesOfEveryGroup(gameDir)) {
        fileSystem_.RemoveStaleTemporaries(directory);
    }
    // A record is written aside before it takes its name, as a copy is, and so is our
    // folder's copy of the program.
    fileSystem_.RemoveStaleTemporaries(store.PathOf(kRecordsFolder));
    fileSystem_.RemoveStaleTemporaries(store.PathOf(kRecordFolder));
    // A disk that runs full halfway leaves the group half installed. Sizes tell the room
    // first: finding the targets that hold the pack already or are taken over from
    // earlier installations reads the pack (and targets) once more before the first
    // copy, and can only lower the figure, so it is done only when sizes find it short.
    const std::optional<std::uintmax_t> free = fileSystem_.FreeSpace(gameDir);
    std::optional<Refusal> refusal = RefusalForRoom(gameDir, free, RoomBySizes(fileSystem_, plan));
    if (refusal) {
        refusal = RefusalForRoom(
            gameDir, free,
            PreviewInstallation(fileSystem_, plan, packDir,
                                FindTargets(store, fileSystem_, plan, packDir,
                                            CopyThreadsFor(process_, fileSystem_, gameDir)))
                .bytesNeeded);
    }
    if (refusal) {
        EndRefused(*refusal);
    }

    InstallationRecord header;
    header.when = process_.Now();
    // None is left only after 999 installations within the second: the run goes unrecorded.
    header.id = NextRecordId(header.when, store.Ids()).value_or("");
    header.program = "cginstall " + Text(build::kVersion);
    header.pack = packDir.substr(0, packDir.size() - 1);
    header.group = module_.groupNumber;
    const std::string id = header.id;
    InstallationJournal& journal = journal_.emplace(store, fileSystem_, gameDir, std::move(header));
    installation_.emplace(fileSystem_, fileSystem_, journal, plan, packDir, gameDir,
                          CopyThreadsFor(process_, fileSystem_, gameDir));
    // The player takes an installation back from where the system lists programs. It is
    // listed before its first copy: a run ended part way leaves a record that the next run
    // completes, holding the files it took over from earlier installations.
    const auto list = [&] {
        if (!uninstallEntries_ || !journal.RecordFile()) {
            return;
        }
        if (const std::error_code error = AddUninstallEntry(fileSystem_, *uninstallEntries_, id,
                                                            gameDir, window_->Caption())) {
            process_.WriteErrorLine(
                "cginstall: the installation could not be added to the installed programs: " +
                Printable(error.message()));
            return;
        }
        // Undoing them would change nothing that undoing this one does not.
        for (const std::string& emptied : journal.Emptied()) {
            uninstallEntries_->installedApps.Remove(UninstallEntryKey(emptied));
        }
    };
    InstallationResult result =
        installation_->CarryOut({[this] { ReportProgress(); }, [this] { desktop_.Yield(); },
                                 [this] { desktop_.Yield(); }, list});
    progressBar1->SetPercent(100);
    desktop_.Yield();
    ShowResult(result);
    return result;
}

void frm_characterGroup::EndRefused(const Refusal& refusal) {
    desktop_.MessageBox(refusal.message, MessageIcon::Critical, gameTitle);
    process_.End(Code(refusal.status));
}

void frm_characterGroup::ReportProgress() {
    ++copiedCount_;
    if (packFileCount <= 0) {
        return;
    }
    // Halves go to the even neighbour, as the default rounding mode does.
    const double percent = std::nearbyint(static_cast<double>(copiedCount_) / packFileCount * 100);
    progressBar1->SetPercent(static_cast<int>(percent));
    desktop_.Yield();
}

void frm_characterGroup::ShowResult(const InstallationResult& result) {
    const Text caption = result.Complete() ? "Installation Complete." : "Installation incomplete.";
    fxs_characterGroup->SetStyle(result.Complete() ? ShapeControl::kCompletedStyle
                                                   : ShapeControl::kFailedStyle);
    fxs_characterGroup->SetCaption(caption);
    // The files may all be in place, but no undo will find them.
    if (result.unrecorded) {
        process_.WriteErrorLine(
            "cginstall: this installation is not recorded, so it cannot be undone: " +
            *result.unrecorded);
    }
    if (!result.Complete()) {
        std::vector<FileResult> failures = result.NotInstalled();
        if (result.writeFailure) {
            failures.push_back({"(all files)",
                                FileResult::Outcome::Failed,
                                "could not be written to the disk: " + *result.writeFailure,
                                {}});
        }
        if (result.recordFailure) {
            failures.push_back(
                {*result.recordFile,
                 FileResult::Outcome::Failed,
                 "the record of this installation could not be written: " + *result.recordFailure,
                 {}});
        }
        // Every one for scripts, before a box that may wait for a click; the box stays short.
        std::vector<Text> folders;
        for (const FileResult& failure : failures) {
            process_.WriteErrorLine("cginstall: " + NotInstalledLine(failure));
            if (!failure.unwritableFolder.empty() &&
                std::find(folders.begin(), folders.end(), failure.unwritableFolder) ==
                    folders.end()) {
                folders.push_back(failure.unwritableFolder);
            }
        }
        Text text = "These files could not be installed:\n";
        for (std::size_t i = 0; i < failures.size() && i < kFailuresNamed; ++i) {
            text += "\n" + Printable(failures[i].name) + ": " + failures[i].reason;
        }
        if (failures.size() > kFailuresNamed) {
            text += "\n... and " + NumberText(static_cast<long>(failures.size() - kFailuresNamed)) +
                    " more.";
        }
        Text shown;
        for (const Text& folder : folders) {
            shown += (shown.empty() ? "" : ", ") +
                     Printable(fileSystem_.ToHostPath(folder).value_or(folder));
        }
        text += "\n\n";
        if (folders.size() == 1) {
            text += "The folder " + shown + " could not be written.\n";
        } else if (!folders.empty()) {
            text += "These folders could not be written: " + shown + ".\n";
        }
        text += "The full list is on standard error.";
        if (result.recordFile && !result.recordFailure) {
            text +=
                "\nThe record of this installation is " +
                Printable(fileSystem_.ToHostPath(*result.recordFile).value_or(*result.recordFile)) +
                ".";
        }
        desktop_.MessageBox(text, MessageIcon::Critical, gameTitle);
    }
    window_->Announce(caption);
    window_->Announce("Game directory: " +
                      Printable(fileSystem_.ToHostPath(gameDir).value_or(gameDir)));
}

void frm_characterGroup::cmd_end_Click() {
    EndProgram();
}

void frm_characterGroup::EndProgram() {
    if (installation_) {
        installation_->Stop();
        if (installing_ && installation_->Flushing()) {
            process_.WriteErrorLine(
                "cginstall: ended before the disk confirmed the installation: every file copied "
                "is in place, but the system may still be writing some of them to the disk");
        }
    }
    process_.End(Code(installing_
                          ? ExitStatus::EndedDuringInstallation
                          : ExitStatusAfter(lastInstallation_ ? &*lastInstallation_ : nullptr)));
}

}  // namespace cg
