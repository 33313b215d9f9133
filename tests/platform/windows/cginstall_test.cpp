#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

#include "AccessibilityClient.h"
#include "InstallerUnderWine.h"
#include "UnixHost.h"
#include "pack/PackNaming.h"
#include "platform/windows/WideText.h"
#include "tools/demo/FileBytes.h"
#include "tools/demo/Pack.h"

#include <oleacc.h>
#include <shellapi.h>

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

// Names outside every ANSI code page, so each path must travel as UTF-16.
const wchar_t* const kGameFolder = L"Παιχνίδια ゲーム";
const wchar_t* const kPackFolder = L"Ομάδα 2 キャラクター";
const std::wstring kWindowClass = L"frm_characterGroup";

// The installer's window with its two buttons, once End shows and Install can be clicked.
struct ReadyWindow {
    HWND window = nullptr;
    HWND end = nullptr;
    HWND install = nullptr;
};

std::optional<ReadyWindow> WaitUntilReady(InstallerUnderWine& installer) {
    ReadyWindow ready;
    ready.window = installer.WaitForWindow(kWindowClass.c_str());
    if (ready.window == nullptr ||
        !Eventually([&] { return ChildrenWithText(ready.window, L"End").size() == 1; })) {
        return std::nullopt;
    }
    ready.end = ChildrenWithText(ready.window, L"End")[0];
    ready.install = ChildrenWithText(ready.window, L"Install Character Group")[0];
    if (!Eventually([&] { return IsWindowVisible(ready.end) && IsWindowEnabled(ready.install); })) {
        return std::nullopt;
    }
    return ready;
}

// A fresh game tree and pack folder for each test, the game registered. The installer
// makes its copies on several threads, as it does on a disk without seeks.
class InstallerTest : public ::testing::Test {
  protected:
    InstallerTest() {
        SetEnvironmentVariableW(L"CGINSTALL_COPY_THREADS", L"4");
        wchar_t temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH + 1, temp);
        root_ = fs::path(temp) / (L"cginstall-test-" + std::to_wstring(GetCurrentProcessId()));
        RemoveTree();
        game_ = root_ / kGameFolder / L"Brasmoor";
        pack_ = root_ / kPackFolder;
        fs::create_directories(game_ / L"Wave");
        RegisterGame(game_.wstring());
    }
    ~InstallerTest() override {
        SetEnvironmentVariableW(L"CGINSTALL_COPY_THREADS", nullptr);
        UnregisterGame();
        RemoveTree();
    }

    // Removed past Windows, which sees no link that leads nowhere.
    void RemoveTree() const { RunUnixShell("rm -rf " + Quoted(UnixPathOf(root_))); }

    demo::PackContents WritePack(const demo::PackOptions& options = {}) {
        return demo::WritePack(pack_, options);
    }

    // Enough files that a run can be killed at many moments of it.
    demo::PackContents WritePackOfManyFiles() {
        demo::PackOptions options;
        options.extras.count = 300;
        options.extras.maxBytes = 64 * 1024;
        return WritePack(options);
    }

    // A pack whose shared wave takes its copy long enough to be ended under way; its target.
    fs::path WritePackWithALargeWave() {
        demo::PackOptions options;
        options.largeWave.bytes = std::uint64_t{4000} * 1024 * 1024;
        WritePack(options);
        return game_ / L"Wave" / L"Soundtrack.wav";
    }

    // Where each pack file belongs under the game directory.
    std::map<std::wstring, std::string> Expected(const demo::PackContents& pack) const {
        std::map<std::wstring, std::string> tree;
        for (const demo::PackFile& file : pack.files) {
            const Text& name = file.name;
            const std::string contents = Contents(InFileNamespace(pack_ / Widen(name)));
            const Text lower = LowerAscii(name);
            const Text player = "p" + NumberText(PlayerNumberOf(name));
            Text target;
            if (lower.starts_with("opponent") || lower.starts_with("addinfo")) {
                target = "Data\\" + name;
            } else if (lower.ends_with("tplace.txt")) {
                target = player + "\\Pos\\" + PlaceFileName(PlayerNumberOf(name));
            } else if (lower.ends_with(".tlk")) {
                target = "p" + Text(1, name[name.find('.') - 1]) + "\\Text\\" + name;
            } else if (lower.starts_with("p") && lower.ends_with(".bmp")) {
                target = player + "\\Pics\\" + name;
            } else if (lower.starts_with("p") && lower.ends_with(".wav")) {
                target = player + "\\Voice\\" + name;
            } else if (lower.ends_with(".wav")) {
                target = "Wave\\" + name;
            }
            if (!target.empty()) {
                tree[Widen(target)] = contents;
            }
        }
        return tree;
    }

    fs::path root_;
    fs::path game_;
    fs::path pack_;
};

TEST(ProgramFile, CarriesItsIconAndTheProjectsVersion) {
    const std::wstring program = BuiltInstaller().wstring();
    EXPECT_GE(ExtractIconExW(program.c_str(), -1, nullptr, nullptr, 0), 1u);
    DWORD ignored = 0;
    std::vector<char> info(GetFileVersionInfoSizeW(program.c_str(), &ignored));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(
        GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT size = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
    const std::string version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(version, CG_PROJECT_VERSION);
}

TEST_F(InstallerTest, HelpAndVersionArePrintedToTheShellThatStartedThem) {
    WritePack();
    const struct {
        const char* command;
        std::string printed;
    } cases[] = {
        {"wine cginstall.exe --version", "cginstall " CG_PROJECT_VERSION},
        {"wine cginstall.exe --help",
         "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings"},
        {"wine cginstall.exe --help | cat", "cginstall"},
        // A terminal: Wine gives the program a console of the terminal's.
        {"script -qec \"wine cginstall.exe --version\" /dev/null", "cginstall " CG_PROJECT_VERSION},
    };
    for (const auto& c : cases) {
        // No box waits for a click: the run ends long before the shell would stop it.
        const ShellRun run = RunFromShell(pack_, c.command, std::chrono::seconds(20));
        EXPECT_EQ(run.status, 0) << c.command << "\n" << run.errors;
        EXPECT_NE(run.output.find(c.printed), std::string::npos) << c.command << "\n" << run.output;
    }
    EXPECT_EQ(Differences(game_, {}), std::vector<std::string>{});
}

// A console of the test's own, in a window of the display, as cmd has one; the test's
// standard handles stay its own.
class OwnConsole {
  public:
    OwnConsole()
        : input_(GetStdHandle(STD_INPUT_HANDLE)),
          output_(GetStdHandle(STD_OUTPUT_HANDLE)),
          errors_(GetStdHandle(STD_ERROR_HANDLE)) {
        FreeConsole();
        AllocConsole();
    }
    ~OwnConsole() {
        FreeConsole();
        SetStdHandle(STD_INPUT_HANDLE, input_);
        SetStdHandle(STD_OUTPUT_HANDLE, output_);
        SetStdHandle(STD_ERROR_HANDLE, errors_);
    }
    OwnConsole(const OwnConsole&) = delete;
    OwnConsole& operator=(const OwnConsole&) = delete;

    // The characters of its screen, row after row.
    std::wstring Screen() const {
        const HANDLE screen =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        CONSOLE_SCREEN_BUFFER_INFO information{};
        GetConsoleScreenBufferInfo(screen, &information);
        std::wstring text(static_cast<std::size_t>(information.dwSize.X * information.dwSize.Y),
                          L' ');
        DWORD read = 0;
        ReadConsoleOutputCharacterW(screen, text.data(), static_cast<DWORD>(text.size()), {0, 0},
                                    &read);
        CloseHandle(screen);
        text.resize(read);
        return text;
    }

  private:
    HANDLE input_;
    HANDLE output_;
    HANDLE errors_;
};

TEST_F(InstallerTest, HelpAndVersionStartedFromAConsoleArePrintedInIt) {
    WritePack();
    for (const auto& [argument, printed] :
         {std::pair(L"--version", L"cginstall " + Widen(CG_PROJECT_VERSION)),
          std::pair(L"--help", std::wstring(L"Exit status"))}) {
        const OwnConsole console;
        InstallerUnderWine installer(pack_, argument, InstallerUnderWine::StartedFrom::Console);
        EXPECT_EQ(installer.ExitStatus(std::chrono::seconds(20)), 0u) << Narrow(argument);
        EXPECT_NE(console.Screen().find(printed), std::wstring::npos) << Narrow(console.Screen());
    }
}

TEST_F(InstallerTest, HelpAndVersionStartedFromTheDesktopAreShownInAnInformationBox) {
    WritePack();
    const struct {
        const wchar_t* argument;
        std::wstring shown;
    } cases[] = {
        {L"--version", L"cginstall " + Widen(CG_PROJECT_VERSION)},
        {L"--help",
         L"HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Brasmoor\\Settings"},
    };
    for (const auto& c : cases) {
        InstallerUnderWine installer(pack_, c.argument);
        const HWND box = installer.WaitForMessageBox();
        ASSERT_NE(box, nullptr) << c.argument;
        EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
        const MessageBoxSeen seen = ReadAndDismiss(box);
        EXPECT_EQ(seen.caption, L"cginstall");
        EXPECT_NE(seen.text.find(c.shown), std::wstring::npos) << Narrow(seen.text);
        EXPECT_EQ(installer.ExitStatus(), 0u);
    }
    EXPECT_EQ(Differences(game_, {}), std::vector<std::string>{});
}

TEST_F(InstallerTest, WithoutADisplayItRunsUnattendedWithItsMessagesOnStandardError) {
    const demo::PackContents pack = WritePack();
    const char* const withoutDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY wine cginstall.exe";
    const ShellRun installed = RunFromShell(pack_, withoutDisplay + std::string(" /cgi"));
    EXPECT_EQ(installed.status, 0) << installed.errors;
    EXPECT_NE(installed.errors.find("Progress: 100%"), std::string::npos) << installed.errors;
    EXPECT_NE(installed.errors.find("Installation Complete."), std::string::npos);
    EXPECT_NE(installed.errors.find("Game directory: " + Narrow(game_.wstring())),
              std::string::npos)
        << installed.errors;
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});

    // The same statuses as with a window; what a box would say is on standard error.
    fs::remove(pack_ / L"opponent2.dta");
    const ShellRun noOpponentFile = RunFromShell(pack_, withoutDisplay + std::string(" /cgi"));
    EXPECT_EQ(noOpponentFile.status, 2) << noOpponentFile.errors;
    EXPECT_NE(noOpponentFile.errors.find("Brasmoor (error): Sorry, the file opponent2.dta is "
                                         "missing"),
              std::string::npos)
        << noOpponentFile.errors;

    // The window cannot be shown, so it is not asked for.
    const ShellRun interactive = RunFromShell(pack_, withoutDisplay);
    EXPECT_EQ(interactive.status, 5);
    EXPECT_NE(interactive.errors.find("cginstall: no display to show the installer on"),
              std::string::npos)
        << interactive.errors;
}

// With a display or without, the plan goes to the shell and nothing is written.
TEST_F(InstallerTest, TheDryRunPrintsThePlanToTheShellThatStartedIt) {
    const demo::PackContents pack = WritePack();
    const std::string target = "\\Data\\opponent2.dta\n";
    for (const char* command : {"wine cginstall.exe --dry-run",
                                "env -u DISPLAY -u WAYLAND_DISPLAY wine cginstall.exe --dry-run"}) {
        const ShellRun run = RunFromShell(pack_, command, std::chrono::seconds(20));
        EXPECT_EQ(run.status, 0) << command << "\n" << run.errors;
        EXPECT_NE(run.output.find("created   "), std::string::npos) << command << "\n"
                                                                    << run.output;
        EXPECT_NE(run.output.find(target), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("\nroom needed: "), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("identical"), std::string::npos) << run.output;
        EXPECT_EQ(Differences(game_, {}), std::vector<std::string>{}) << command;
    }

    ASSERT_EQ(RunFromShell(pack_, "wine cginstall.exe /cgi").status, 0);
    const ShellRun again = RunFromShell(pack_, "wine cginstall.exe --dry-run");
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_NE(again.output.find("identical C:"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("created"), std::string::npos) << again.output;
    EXPECT_NE(again.output.find("room needed: 0 bytes"), std::string::npos) << again.output;

    // The installation's own checks, texts and statuses.
    fs::rename(pack_ / L"opponent2.dta", root_ / L"opponent2.dta");
    const ShellRun noOpponentFile = RunFromShell(pack_, "wine cginstall.exe --dry-run");
    fs::rename(root_ / L"opponent2.dta", pack_ / L"opponent2.dta");
    EXPECT_EQ(noOpponentFile.status, 2) << noOpponentFile.errors;
    EXPECT_NE(noOpponentFile.output.find("Sorry, the file opponent2.dta is missing"),
              std::string::npos)
        << noOpponentFile.output;
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
}

// Drive M: of the prefix on a host tmpfs of 1 MiB, for the life of the object (root
// only): Wine tells the free space of a drive, not of a folder mounted inside one.
class SmallDrive {
  public:
    explicit SmallDrive(const fs::path& under)
        : mountPoint_(UnixPathOf(under) + "/small-drive"),
          link_(std::string(std::getenv("CG_WINE_PREFIX")) + "/dosdevices/m:") {
        try {
            RunUnixShell("mkdir -p " + Quoted(mountPoint_) +
                         " && mount -t tmpfs -o size=1m tmpfs " + Quoted(mountPoint_) +
                         " 2>/dev/null && ln -sfn " + Quoted(mountPoint_) + " " + Quoted(link_));
            mounted_ = true;
        } catch (const std::runtime_error&) {
            mounted_ = false;
        }
    }
    ~SmallDrive() {
        RunUnixShell("rm -f " + Quoted(link_) + "; umount -l " + Quoted(mountPoint_) +
                     " 2>/dev/null; :");
    }
    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    bool Mounted() const { return mounted_; }

  private:
    std::string mountPoint_;
    std::string link_;
    bool mounted_ = false;
};

TEST_F(InstallerTest, WhatWouldNotFitOnTheGameDiskIsRefusedBeforeAnythingIsWritten) {
    demo::PackOptions options;
    options.extras = {4, 1 << 20, 1 << 20};
    WritePack(options);
    const SmallDrive drive(root_);
    if (!drive.Mounted()) {
        GTEST_SKIP() << "no tmpfs could be mounted";
    }
    const fs::path game = L"M:\\Brasmoor";
    fs::create_directories(game / L"Wave");
    RegisterGame(game.wstring());
    for (const char* argument : {"--dry-run", "/cgi"}) {
        const ShellRun run = RunFromShell(
            pack_, "env -u DISPLAY -u WAYLAND_DISPLAY wine cginstall.exe " + std::string(argument));
        EXPECT_EQ(run.status, 1) << argument << "\n" << run.output << run.errors;
        EXPECT_NE((run.output + run.errors).find(" bytes are free."), std::string::npos)
            << argument << "\n"
            << run.output << run.errors;
        EXPECT_EQ(Differences(game, {}), std::vector<std::string>{}) << argument;
        EXPECT_FALSE(fs::exists(game / L"Data")) << argument;
    }
}

TEST_F(InstallerTest, UnattendedInstallsTheDemoPackFileByFile) {
    // Enough files for the copies to run side by side.
    demo::PackOptions options;
    options.extras.count = 40;
    options.extras.maxBytes = 256 * 1024;
    const demo::PackContents pack = WritePack(options);
    InstallerUnderWine installer(pack_, L"/cgi");
    EXPECT_EQ(installer.ExitStatus(), 0u);
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
}

TEST_F(InstallerTest, PackFilesNamedLikeDevicesInstallAsAnyOtherFile) {
    demo::PackContents pack = WritePack();
    // Written in the file namespace, as a Linux player's unpacking makes them.
    for (const char* name : {"Aux.wav", "com1.wav", "COM5.tlk", "lpt1.wav", "con.wav", "nul.wav"}) {
        std::ofstream(InFileNamespace(pack_ / name), std::ios::binary) << "sound of " << name;
        pack.files.push_back({name, 0});
    }
    InstallerUnderWine installer(pack_, L"/cgi");
    EXPECT_EQ(installer.ExitStatus(), 0u);
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
}

TEST_F(InstallerTest, ALinkOutOfThePackIsNamedAndNotFollowed) {
    demo::PackContents pack = WritePack();
    demo::WriteFileBytes(root_ / L"secret.txt", "not for the game");
    // Unix links, as Wine shows them: as the files they lead to.
    RunUnixShell("ln -s " + Quoted(UnixPathOf(root_ / L"secret.txt")) + " " +
                 Quoted(UnixPathOf(pack_ / L"Leak.wav")) + " && ln -s opponent2.dta " +
                 Quoted(UnixPathOf(pack_ / L"Inner.wav")));
    pack.files.push_back({"Inner.wav", 0});
    InstallerUnderWine installer(pack_, L"/cgi");
    const HWND box = installer.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    const std::wstring told = ReadAndDismiss(box).text;
    EXPECT_TRUE(
        told.starts_with(L"These files could not be installed:\n\nLeak.wav: it links "
                         L"outside the pack\n\nThe full list is on standard error.\n"
                         L"The record of this installation is "))
        << Narrow(told);
    EXPECT_EQ(installer.ExitStatus(), 1u);
    // A link to a file of the pack is that file.
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
}

// The first installer holds the game until its window is closed.
TEST_F(InstallerTest, ASecondInstallationIntoTheGameWaitsUntilTheFirstHasEnded) {
    const demo::PackContents pack = WritePack();
    const struct {
        const char* how;
        std::function<void(InstallerUnderWine&, HWND)> end;
        DWORD status;
    } ways[] = {
        {"Escape", [](InstallerUnderWine&, HWND window) { PressKeyOnKeyboard(window, VK_ESCAPE); },
         0},
        {"killed", [](InstallerUnderWine& first, HWND) { first.Kill(); }, 99},
    };
    for (const auto& way : ways) {
        InstallerUnderWine first(pack_, L"");
        const std::optional<ReadyWindow> ready = WaitUntilReady(first);
        ASSERT_TRUE(ready) << way.how;
        const auto [window, end, install] = *ready;
        PostMessageW(install, BM_CLICK, 0, 0);
        ASSERT_TRUE(Eventually([&] {
            return ChildrenWithText(window, L"Installation Complete.").size() == 1;
        })) << way.how;

        const fs::path said = root_ / L"second.txt";
        InstallerUnderWine second(pack_, L"/cgi", InstallerUnderWine::StartedFrom::Desktop, said);
        EXPECT_TRUE(Eventually([&] {
            return Contents(said).find("cginstall: another installation into ") !=
                       std::string::npos &&
                   Contents(said).find(" is running; waiting for it to end") != std::string::npos;
        })) << way.how
            << ": " << Contents(said);
        EXPECT_EQ(second.ExitStatus(std::chrono::milliseconds(500)), std::nullopt)
            << way.how << ": " << Contents(said);

        way.end(first, window);
        EXPECT_EQ(first.ExitStatus(), way.status) << way.how;
        EXPECT_EQ(second.ExitStatus(), 0u) << way.how << ": " << Contents(said);
        EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{}) << way.how;
    }
}

TEST_F(InstallerTest, AnInstallationWaitingForAnotherKeepsItsWindowAnsweringAndEndsOnEnd) {
    WritePack();
    InstallerUnderWine first(pack_, L"");
    const HWND holding = first.WaitForWindow(kWindowClass.c_str());
    ASSERT_NE(holding, nullptr);
    ASSERT_TRUE(Eventually([&] { return ChildrenWithText(holding, L"End").size() == 1; }));
    const HWND install = ChildrenWithText(holding, L"Install Character Group")[0];
    ASSERT_TRUE(Eventually([&] { return IsWindowEnabled(install); }));
    PostMessageW(install, BM_CLICK, 0, 0);
    ASSERT_TRUE(Eventually(
        [&] { return ChildrenWithText(holding, L"Installation Complete.").size() == 1; }));

    const fs::path said = root_ / L"second.txt";
    InstallerUnderWine second(pack_, L"", InstallerUnderWine::StartedFrom::Desktop, said);
    const HWND waiting = second.WaitForWindow(kWindowClass.c_str());
    ASSERT_NE(waiting, nullptr);
    ASSERT_TRUE(Eventually([&] { return ChildrenWithText(waiting, L"End").size() == 1; }));
    const HWND end = ChildrenWithText(waiting, L"End")[0];
    const HWND secondInstall = ChildrenWithText(waiting, L"Install Character Group")[0];
    ASSERT_TRUE(Eventually([&] { return IsWindowVisible(end) && IsWindowEnabled(secondInstall); }));
    PostMessageW(secondInstall, BM_CLICK, 0, 0);
    EXPECT_TRUE(Eventually([&] {
        return Contents(said).find(" is running; waiting for it to end") != std::string::npos;
    })) << Contents(said);
    PostMessageW(end, BM_CLICK, 0, 0);
    EXPECT_EQ(second.ExitStatus(), 4u);
    EXPECT_EQ(first.ExitStatus(std::chrono::milliseconds(0)), std::nullopt);
}

TEST_F(InstallerTest, UnattendedWithoutTheGameTellsSoAndEndsWithStatus3) {
    WritePack();
    UnregisterGame();
    InstallerUnderWine installer(pack_, L"/cgi");
    const HWND box = installer.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    const MessageBoxSeen seen = ReadAndDismiss(box);
    EXPECT_EQ(seen.caption, L"Brasmoor");
    EXPECT_EQ(seen.text,
              L"The main game \"Brasmoor\" was not detected, this game must be "
              L"installed before this auxillary package can added.");
    EXPECT_EQ(installer.ExitStatus(), 3u);
}

TEST_F(InstallerTest, AGamePathThatIsNoWindowsPathIsRefusedWithStatus3AndNothingMade) {
    WritePack();
    // The game's folder written as a host path: rooted, but on no drive.
    std::wstring hostPath = game_.wstring().substr(2);
    std::replace(hostPath.begin(), hostPath.end(), L'\\', L'/');
    RegisterGame(hostPath);
    InstallerUnderWine installer(pack_, L"/cgi");
    const HWND box = installer.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    const std::wstring text = ReadAndDismiss(box).text;
    EXPECT_TRUE(text.starts_with(L"Brasmoor recorded its directory as " + hostPath +
                                 L", which is not a Windows path"))
        << Narrow(text);
    EXPECT_EQ(installer.ExitStatus(), 3u);
    EXPECT_FALSE(fs::exists(game_ / L"Data"));
    EXPECT_EQ(Differences(game_, {}), std::vector<std::string>{});
}

TEST_F(InstallerTest, UnattendedWithoutTheOpponentFileTellsSoAndEndsWithStatus2) {
    demo::PackOptions options;
    options.opponentFile = false;
    WritePack(options);
    InstallerUnderWine installer(pack_, L"/cgi");
    const HWND box = installer.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(ReadAndDismiss(box).text,
              L"Sorry, the file opponent2.dta is missing, this file is "
              L"needed to complete installation.");
    EXPECT_EQ(installer.ExitStatus(), 2u);
}

TEST_F(InstallerTest, AFailedCopyIsNamedAndEndsWithStatus1) {
    const demo::PackContents pack = WritePack();
    // A folder where the opponent file belongs cannot be replaced by a file.
    fs::create_directories(game_ / L"Data" / L"opponent2.dta");
    InstallerUnderWine installer(pack_, L"/cgi");
    const HWND box = installer.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    const std::wstring text = ReadAndDismiss(box).text;
    EXPECT_TRUE(text.starts_with(L"These files could not be installed:")) << Narrow(text);
    EXPECT_NE(text.find(L"opponent2.dta: "), std::wstring::npos) << Narrow(text);
    // The record keeps the whole list once the box is gone.
    EXPECT_NE(text.find(L"\nThe full list is on standard error.\nThe record of this "
                        L"installation is "),
              std::wstring::npos)
        << Narrow(text);
    EXPECT_TRUE(text.ends_with(L".txt.")) << Narrow(text);
    EXPECT_EQ(installer.ExitStatus(), 1u);
    // The others are installed all the same.
    std::map<std::wstring, std::string> expected = Expected(pack);
    expected.erase(L"Data\\opponent2.dta");
    EXPECT_EQ(Differences(game_, expected), std::vector<std::string>{});
}

TEST_F(InstallerTest, AnInstallationThatInstalledNothingEndsWithStatus6) {
    WritePack();
    // Files where the installer's folders belong, and no Wave folder: not one copy can land.
    fs::remove(game_ / L"Wave");
    for (const wchar_t* folder : {L"Data", L"p5", L"p6", L"p7", L"p8"}) {
        demo::WriteFileBytes(game_ / folder, "in the way");
    }
    InstallerUnderWine installer(pack_, L"/cgi");
    const HWND box = installer.WaitForMessageBox();
    ASSERT_NE(box, nullptr);
    const std::wstring text = ReadAndDismiss(box).text;
    EXPECT_TRUE(text.starts_with(L"These files could not be installed:")) << Narrow(text);
    EXPECT_EQ(installer.ExitStatus(), 6u);
}

TEST_F(InstallerTest, TheWindowShowsThePackInstallsItAndEndsOnEscape) {
    const demo::PackContents pack = WritePack();
    InstallerUnderWine installer(pack_, L"");
    const HWND window = installer.WaitForWindow(kWindowClass.c_str());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(Eventually([&] {
        return WindowText(window) == L"Brasmoor Character Group (Group 2 - players a,b,c,d)";
    })) << Narrow(WindowText(window));

    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 376);
    EXPECT_EQ(client.bottom - client.top, 309);
    const LONG style = GetWindowLongW(window, GWL_STYLE);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    // Owned and no application window: kept out of the task bar.
    EXPECT_NE(GetWindow(window, GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);

    const std::wstring banner = L"Brasmoor is located in: " + game_.wstring() + L"\\";
    for (const std::wstring& text :
         {std::wstring(L"End"), std::wstring(L"Install Character Group"), banner,
          std::wstring(L"Brasmoor Character Group Installer"), Widen(CGINSTALL_MAKER_NOTICE)}) {
        EXPECT_TRUE(Eventually([&] { return ChildrenWithText(window, text).size() == 1; }))
            << Narrow(text);
    }
    const std::vector<HWND> end = ChildrenWithText(window, L"End");
    const std::vector<HWND> install = ChildrenWithText(window, L"Install Character Group");
    ASSERT_EQ(end.size(), 1u);
    ASSERT_EQ(install.size(), 1u);
    EXPECT_EQ(GetNextDlgTabItem(window, nullptr, FALSE), end[0]);
    EXPECT_EQ(GetNextDlgTabItem(window, end[0], FALSE), install[0]);

    PostMessageW(install[0], BM_CLICK, 0, 0);
    EXPECT_TRUE(Eventually(
        [&] { return ChildrenWithText(window, L"Installation Complete.").size() == 1; }));
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
    EXPECT_EQ(installer.ExitStatus(std::chrono::milliseconds(0)), std::nullopt);

    PressKeyOnKeyboard(window, VK_ESCAPE);
    EXPECT_EQ(installer.ExitStatus(), 0u);
}

TEST_F(InstallerTest, TabTabAndEnterInstallThenTheFocusIsOnInstallAgainAndEnterOnEndEnds) {
    const demo::PackContents pack = WritePack();
    InstallerUnderWine installer(pack_, L"");
    const std::optional<ReadyWindow> ready = WaitUntilReady(installer);
    ASSERT_TRUE(ready);
    const auto [window, end, install] = *ready;
    // As on Linux, the window keeps the keyboard until a Tab gives it to a button: an
    // Enter typed at once clicks nothing.
    PressKeyOnKeyboard(window, VK_RETURN);
    EXPECT_EQ(installer.ExitStatus(std::chrono::seconds(2)), std::nullopt);
    EXPECT_EQ(FocusIn(window), window);
    for (const HWND expected : {end, install}) {
        PressKeyOnKeyboard(window, VK_TAB);
        EXPECT_TRUE(Eventually([&] { return FocusIn(window) == expected; }))
            << Narrow(WindowText(FocusIn(window)));
    }
    PressKeyOnKeyboard(window, VK_RETURN);
    EXPECT_TRUE(Eventually(
        [&] { return ChildrenWithText(window, L"Installation Complete.").size() == 1; }));
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
    EXPECT_TRUE(Eventually([&] { return FocusIn(window) == install; }))
        << Narrow(WindowText(FocusIn(window)));
    PressKeyOnKeyboard(window, VK_TAB);
    EXPECT_TRUE(Eventually([&] { return FocusIn(window) == end; }));
    PressKeyOnKeyboard(window, VK_RETURN);
    EXPECT_EQ(installer.ExitStatus(), 0u);
}

TEST_F(InstallerTest, AScreenReaderReadsThePortraitsTheProgressAndTheBannerFromTheWindow) {
    WritePack();
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    InstallerUnderWine installer(pack_, L"");
    const HWND window = installer.WaitForWindow(kWindowClass.c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Eventually([&] { return ChildrenWithText(window, L"Player d").size() == 1; }));
    std::vector<std::wstring> portraits;
    std::vector<std::wstring> statuses;
    std::vector<std::wstring> progress;
    int passedBy = 0;
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (ClassName(child) != L"cginstall_control") {
            continue;
        }
        const Told told = ToldOf(child);
        ASSERT_TRUE(told.reached) << Narrow(WindowText(child));
        if (told.role == ROLE_SYSTEM_GRAPHIC) {
            portraits.push_back(told.name + L"/" + told.description);
        } else if (told.role == ROLE_SYSTEM_STATUSBAR) {
            statuses.push_back(told.name);
        } else if (told.role == ROLE_SYSTEM_PROGRESSBAR) {
            progress.push_back(told.name + L"/" + told.value);
        }
        passedBy += (told.state & STATE_SYSTEM_INVISIBLE) != 0 && IsWindowVisible(child);
    }
    std::sort(portraits.begin(), portraits.end());
    // The demo pack's players b and d are universal.
    EXPECT_EQ(portraits, (std::vector<std::wstring>{L"Logo/", L"Player a/", L"Player b/universal",
                                                    L"Player c/", L"Player d/universal"}));
    EXPECT_EQ(statuses,
              std::vector<std::wstring>{L"Brasmoor is located in: " + game_.wstring() + L"\\"});
    EXPECT_EQ(progress, std::vector<std::wstring>{L"Installation progress/0%"});
    EXPECT_EQ(passedBy, 2);  // the bars under the portraits
    // Labels and buttons are the system's own classes, read through their window texts.
    for (const auto& [text, role] :
         {std::pair{L"Brasmoor Character Group Installer", ROLE_SYSTEM_STATICTEXT},
          std::pair{L"End", ROLE_SYSTEM_PUSHBUTTON},
          std::pair{L"Install Character Group", ROLE_SYSTEM_PUSHBUTTON}}) {
        const std::vector<HWND> found = ChildrenWithText(window, text);
        ASSERT_EQ(found.size(), 1u) << Narrow(text);
        const Told told = ToldOf(found[0]);
        EXPECT_EQ(told.role, role) << Narrow(text);
        EXPECT_EQ(told.name, text);
    }
    PressKeyOnKeyboard(window, VK_ESCAPE);
    EXPECT_EQ(installer.ExitStatus(), 0u);
    CoUninitialize();
}

TEST_F(InstallerTest, TheCloseBoxEndsTheProgram) {
    WritePack();
    InstallerUnderWine installer(pack_, L"");
    const HWND window = installer.WaitForWindow(kWindowClass.c_str());
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Eventually([&] { return ChildrenWithText(window, L"End").size() == 1; }));
    PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(installer.ExitStatus(), 0u);
}

// Display scaling as a player sets it, read by every program started afterwards.
class ScaledDisplay {
  public:
    explicit ScaledDisplay(DWORD dpi) { Set(dpi); }
    ~ScaledDisplay() { Set(USER_DEFAULT_SCREEN_DPI); }
    ScaledDisplay(const ScaledDisplay&) = delete;
    ScaledDisplay& operator=(const ScaledDisplay&) = delete;

  private:
    static void Set(DWORD dpi) {
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi,
                        sizeof(dpi));
    }
};

TEST_F(InstallerTest, AtOneAndAHalfTimesTheScaleTheWindowIsOneAndAHalfTimesAsLarge) {
    WritePack();
    const ScaledDisplay scaled(144);
    InstallerUnderWine installer(pack_, L"");
    const HWND window = installer.WaitForWindow(kWindowClass.c_str());
    ASSERT_NE(window, nullptr);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 564);
    EXPECT_EQ(client.bottom - client.top, 464);
    RECT end{};
    ASSERT_TRUE(Eventually([&] { return ChildrenWithText(window, L"End").size() == 1; }));
    GetWindowRect(ChildrenWithText(window, L"End")[0], &end);
    EXPECT_EQ(end.right - end.left, 268);  // 2676 twips from 72
    PressKeyOnKeyboard(window, VK_ESCAPE);
    EXPECT_EQ(installer.ExitStatus(), 0u);
}

// The temporaries under a directory, their folders included.
std::vector<fs::path> Temporaries(const fs::path& directory) {
    std::vector<fs::path> found;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(directory, ignored)) {
        if (entry.path().filename().wstring().starts_with(L".cginstall-")) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Whether a copy into the directory has written more than 64 MiB of its temporary.
bool ALongCopyIsUnderWay(const fs::path& directory) {
    std::error_code ignored;
    for (const fs::path& path : Temporaries(directory)) {
        if (fs::is_regular_file(path, ignored)) {
            return fs::file_size(path, ignored) > (64u << 20);
        }
    }
    return false;
}

void RemoveTemporaries(const fs::path& directory) {
    for (const fs::path& path : Temporaries(directory)) {
        fs::remove_all(path);
    }
}

TEST_F(InstallerTest, EndDuringAnInstallationEndsWithStatus4AndLeavesEveryTargetWhole) {
    demo::PackOptions options;
    options.extras.count = 60;
    const demo::PackContents pack = WritePack(options);
    // An earlier version of each file is in place: a target cut short would show.
    const std::map<std::wstring, std::string> expected = Expected(pack);
    std::map<std::wstring, std::string> previous;
    for (const auto& [target, contents] : expected) {
        previous[target] = "earlier " + Narrow(target);
        demo::WriteFileBytes(game_ / target, previous[target]);
    }
    InstallerUnderWine installer(pack_, L"");
    const std::optional<ReadyWindow> ready = WaitUntilReady(installer);
    ASSERT_TRUE(ready);
    const auto [window, end, install] = *ready;
    // Both clicks wait in the queue: the second is handled at the installation's first
    // yield.
    PostMessageW(install, BM_CLICK, 0, 0);
    PostMessageW(end, BM_CLICK, 0, 0);
    EXPECT_EQ(installer.ExitStatus(), 4u);
    // Each target is the earlier file or the whole new one, and no temporary is left, nor
    // a folder of them.
    EXPECT_EQ(Differences(game_, expected, previous), std::vector<std::string>{});
    EXPECT_EQ(Temporaries(game_), std::vector<fs::path>{});
}

TEST_F(InstallerTest, EndingDuringOneLongCopyEndsAtOnceAndTheTargetKeepsItsContent) {
    const fs::path target = WritePackWithALargeWave();
    const struct {
        const wchar_t* copyThreads;
        const char* how;
        std::function<void(HWND window, HWND end)> end;
    } cases[] = {
        {L"1", "End", [](HWND, HWND end) { PostMessageW(end, BM_CLICK, 0, 0); }},
        {L"6", "Escape", [](HWND window, HWND) { PressKeyOnKeyboard(window, VK_ESCAPE); }},
        {L"1", "close box",
         [](HWND window, HWND) { PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
    };
    for (const auto& c : cases) {
        // What an earlier case left must not pass for this one's copy.
        RemoveTemporaries(target.parent_path());
        demo::WriteFileBytes(target, "earlier");
        SetEnvironmentVariableW(L"CGINSTALL_COPY_THREADS", c.copyThreads);
        InstallerUnderWine installer(pack_, L"");
        const std::optional<ReadyWindow> ready = WaitUntilReady(installer);
        ASSERT_TRUE(ready);
        const auto [window, end, install] = *ready;
        PostMessageW(install, BM_CLICK, 0, 0);
        ASSERT_TRUE(Eventually([&] { return ALongCopyIsUnderWay(target.parent_path()); })) << c.how;

        // The window answers while the copy goes on.
        DWORD_PTR answer = 0;
        EXPECT_NE(SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &answer), 0)
            << c.how;
        c.end(window, end);
        EXPECT_EQ(installer.ExitStatus(std::chrono::seconds(10)), 4u) << c.how;
        EXPECT_EQ(Contents(target), "earlier") << c.how;
        EXPECT_EQ(Temporaries(game_), std::vector<fs::path>{}) << c.how;
    }
}

TEST_F(InstallerTest, WhatAKilledRunLeftIsRemovedByTheNextRun) {
    const fs::path target = WritePackWithALargeWave();
    {
        InstallerUnderWine installer(pack_, L"");
        const std::optional<ReadyWindow> ready = WaitUntilReady(installer);
        ASSERT_TRUE(ready);
        PostMessageW(ready->install, BM_CLICK, 0, 0);
        ASSERT_TRUE(Eventually([&] { return ALongCopyIsUnderWay(target.parent_path()); }));
        installer.Kill();
    }
    // The temporary cut short, in its folder.
    ASSERT_EQ(Temporaries(target.parent_path()).size(), 2u);
    fs::remove(pack_ / L"Soundtrack.wav");
    const ShellRun run =
        RunFromShell(pack_, "env -u DISPLAY -u WAYLAND_DISPLAY wine cginstall.exe /cgi");
    EXPECT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(Temporaries(game_), std::vector<fs::path>{});
}

TEST_F(InstallerTest, WithoutADisplayCtrlCInATerminalEndsTheRunAsEndDoes) {
    const fs::path target = WritePackWithALargeWave();
    demo::WriteFileBytes(target, "earlier");
    // Typed once the copy of the large wave is under way. The shell script(1) starts gives
    // way to the program: left waiting, it would die of the Ctrl+C itself.
    const ShellRun run = RunFromShell(
        pack_,
        "(until [ -n \"$(find \"" + UnixPath(target.parent_path()) +
            "\" -name \".cginstall-*\" -size +64M)\" ]; do sleep 0.05; done; "
            "printf \"\\003\"; sleep 3) | script -qec \"exec env -u DISPLAY -u WAYLAND_DISPLAY "
            "wine cginstall.exe /cgi\" /dev/null");
    EXPECT_EQ(run.status, 4) << run.output;
    EXPECT_EQ(Contents(target), "earlier");
    EXPECT_EQ(Temporaries(game_), std::vector<fs::path>{});
}

// A value of an entry of the installed programs; nothing where there is none.
std::optional<std::wstring> InstalledProgramValue(const std::wstring& key, const wchar_t* name) {
    std::wstring value(4096, L'\0');
    DWORD size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_CURRENT_USER,
                     (L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + key).c_str(),
                     name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    value.resize(size / sizeof(wchar_t) - 1);
    return value;
}

// The player takes an installation back where Windows lists the installed programs: asked
// once, told once, and the game's own file is back.
// The game's own opponents file, written into the game: the tree the undos give back.
std::map<std::wstring, std::string> GameWithItsOwnOpponents(const fs::path& game) {
    fs::create_directories(game / L"Data");
    demo::WriteFileBytes(game / L"Data" / L"opponent2.dta", "the game's own");
    return {{L"Data\\opponent2.dta", "the game's own"}};
}

TEST_F(InstallerTest, AnInstallationIsUndoneFromTheInstalledProgramsAndGivesBackTheGame) {
    const demo::PackContents pack = WritePack();
    const std::map<std::wstring, std::string> before = GameWithItsOwnOpponents(game_);
    {
        InstallerUnderWine installer(pack_, L"/cgi");
        ASSERT_EQ(installer.ExitStatus(), 0u);
    }
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
    std::vector<std::wstring> ids;
    for (const auto& entry : fs::directory_iterator(game_ / L".cginstall" / L"records")) {
        if (entry.path().extension() == L".txt") {
            ids.push_back(entry.path().stem().wstring());
        }
    }
    ASSERT_EQ(ids.size(), 1u);
    const std::wstring key = L"cginstall " + ids[0];
    const std::wstring uninstaller = game_.wstring() + L"\\.cginstall\\cginstall.exe";
    EXPECT_EQ(InstalledProgramValue(key, L"UninstallString"),
              L"\"" + uninstaller + L"\" --uninstall " + ids[0] + L" --confirm");
    EXPECT_EQ(InstalledProgramValue(key, L"DisplayName"),
              L"Brasmoor Character Group (Group 2 - players a,b,c,d)");
    EXPECT_TRUE(fs::exists(uninstaller));
    // The record and the program's copy leave no temporary behind.
    EXPECT_EQ(Temporaries(game_), std::vector<fs::path>{});

    InstallerUnderWine undo(game_ / L".cginstall", L"--uninstall " + ids[0] + L" --confirm");
    const HWND question = undo.WaitForMessageBox();
    ASSERT_NE(question, nullptr);
    EXPECT_NE(WindowText(GetDlgItem(question, 0xFFFF)).find(L"Undo the installation"),
              std::wstring::npos)
        << Narrow(WindowText(GetDlgItem(question, 0xFFFF)));
    PostMessageW(GetDlgItem(question, IDYES), BM_CLICK, 0, 0);
    ASSERT_TRUE(Eventually([&] { return !IsWindow(question); }));
    const HWND told = undo.WaitForMessageBox();
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(ReadAndDismiss(told).text, L"installation " + ids[0] + L" is undone\n");
    EXPECT_EQ(undo.ExitStatus(), 0u);
    EXPECT_EQ(Differences(game_, before), std::vector<std::string>{});
    EXPECT_EQ(InstalledProgramValue(key, L"UninstallString"), std::nullopt);
}

// The IDs of the installations recorded in the game, oldest first.
std::vector<std::wstring> RecordIds(const fs::path& game) {
    std::vector<std::wstring> ids;
    if (!fs::exists(game / L".cginstall" / L"records")) {
        return ids;
    }
    for (const auto& entry : fs::directory_iterator(game / L".cginstall" / L"records")) {
        if (entry.path().extension() == L".txt") {
            ids.push_back(entry.path().stem().wstring());
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// A reinstall trusts a target that the disk tells unchanged since its record; a file
// written over in place, with its size and times set back as they were, is not.
TEST_F(InstallerTest, AFileWrittenOverSinceWithItsOldSizeAndTimesIsReplacedAndKept) {
    const demo::PackContents pack = WritePack();
    for (int run = 0; run < 2; ++run) {
        InstallerUnderWine installer(pack_, L"/cgi");
        ASSERT_EQ(installer.ExitStatus(), 0u);
    }
    std::vector<std::wstring> ids = RecordIds(game_);
    ASSERT_EQ(ids.size(), 2u);
    const std::string again = Contents(game_ / L".cginstall" / L"records" / (ids[1] + L".txt"));
    EXPECT_NE(again.find("\ncreated\t"), std::string::npos) << again;
    EXPECT_EQ(again.find("\t-\n"), std::string::npos) << again;

    const fs::path target = game_ / L"Data" / L"opponent2.dta";
    const std::string installed = Contents(target);
    const HANDLE file = CreateFileW(target.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    FILETIME created{};
    FILETIME accessed{};
    FILETIME written{};
    ASSERT_TRUE(GetFileTime(file, &created, &accessed, &written));
    const std::string over(installed.size(), 'x');
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(file, over.data(), static_cast<DWORD>(over.size()), &wrote, nullptr));
    ASSERT_TRUE(SetFileTime(file, &created, &accessed, &written));
    CloseHandle(file);

    {
        InstallerUnderWine installer(pack_, L"/cgi");
        ASSERT_EQ(installer.ExitStatus(), 0u);
    }
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
    ids = RecordIds(game_);
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(Contents(game_ / L".cginstall" / L"kept" / ids[2] / L"Data" / L"opponent2.dta"),
              over);
}

// The folders under a directory, the installer's own aside.
std::set<std::wstring> FoldersUnder(const fs::path& root) {
    std::set<std::wstring> folders;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::wstring relative = fs::relative(entry.path(), root).wstring();
        if (entry.is_directory() && !relative.starts_with(L".cginstall")) {
            folders.insert(relative);
        }
    }
    return folders;
}

// Undoes an installation as typed by hand in a terminal: nothing asked, the report on
// standard output.
ShellRun UndoFromATerminal(const fs::path& root, const std::wstring& id) {
    fs::create_directories(root / L"terminal");
    return RunFromShell(
        root / L"terminal",
        "env -u DISPLAY -u WAYLAND_DISPLAY wine cginstall.exe --uninstall " + Narrow(id));
}

// Undoes each installation in the order given, from a terminal, and checks that the game
// is as it was: its own files byte for byte, and no folder more.
void ExpectUndoneToTheGame(const fs::path& root, const fs::path& game,
                           const std::vector<std::wstring>& ids,
                           const std::map<std::wstring, std::string>& before,
                           const std::set<std::wstring>& folders) {
    for (const std::wstring& id : ids) {
        const ShellRun undo = UndoFromATerminal(root, id);
        EXPECT_EQ(undo.status, 0) << Narrow(id) << ": " << undo.output << undo.errors;
    }
    EXPECT_EQ(Differences(game, before), std::vector<std::string>{});
    EXPECT_EQ(FoldersUnder(game), folders);
}

// Killed at moments spread over a run, from before its first copy to after its end: the
// next run rolls back what a killed one left, and undoing every installation newest first
// gives back the game's tree, its own files byte for byte and no folder more.
TEST_F(InstallerTest, KilledAtAnyMomentTheNextRunsAndTheUndosGiveBackTheGame) {
    const demo::PackContents pack = WritePackOfManyFiles();
    std::map<std::wstring, std::string> before = GameWithItsOwnOpponents(game_);
    for (const auto& [target, contents] : Expected(pack)) {
        if (target.starts_with(L"Wave\\")) {
            before.emplace(target, "the game's own wave");
            demo::WriteFileBytes(game_ / target, "the game's own wave");
            break;
        }
    }
    const std::set<std::wstring> folders = FoldersUnder(game_);

    for (const int milliseconds : {0, 150, 300, 450, 600, 900, 1300, 2000, 3000}) {
        InstallerUnderWine installer(pack_, L"/cgi");
        Sleep(static_cast<DWORD>(milliseconds));
        installer.Kill();
    }
    {
        InstallerUnderWine installer(pack_, L"/cgi");
        ASSERT_EQ(installer.ExitStatus(), 0u);
    }
    EXPECT_EQ(Differences(game_, Expected(pack)), std::vector<std::string>{});
    std::vector<std::wstring> ids = RecordIds(game_);
    std::reverse(ids.begin(), ids.end());
    ExpectUndoneToTheGame(root_, game_, ids, before, folders);
}

// Two packs for the same group, the second over the first: undone in either order, the
// game's own file comes back, and nothing of either pack is left.
TEST_F(InstallerTest, TwoPacksOverTheSameFilesUndoInEitherOrderToTheGameAsItWas) {
    for (const bool laterFirst : {true, false}) {
        SCOPED_TRACE(laterFirst);
        RemoveTree();
        fs::create_directories(game_ / L"Wave");
        const demo::PackContents pack = WritePack();
        const std::map<std::wstring, std::string> before = GameWithItsOwnOpponents(game_);
        const std::set<std::wstring> folders = FoldersUnder(game_);
        {
            InstallerUnderWine installer(pack_, L"/cgi");
            ASSERT_EQ(installer.ExitStatus(), 0u);
        }
        // Another author's pack of the group: every file other bytes.
        for (const demo::PackFile& file : pack.files) {
            std::ofstream(pack_ / Widen(file.name), std::ios::binary | std::ios::app)
                << "another author's";
        }
        {
            InstallerUnderWine installer(pack_, L"/cgi");
            ASSERT_EQ(installer.ExitStatus(), 0u);
        }
        std::vector<std::wstring> ids = RecordIds(game_);
        ASSERT_EQ(ids.size(), 2u);
        if (laterFirst) {
            std::reverse(ids.begin(), ids.end());
        }
        ExpectUndoneToTheGame(root_, game_, ids, before, folders);
    }
}

// Installed twice, the pack is taken back by one undo, typed in its folder; the installed
// programs list the latest installation alone.
TEST_F(InstallerTest, InstalledTwiceThePackIsTakenBackByOneUndoFromItsFolder) {
    WritePack();
    const std::map<std::wstring, std::string> before = GameWithItsOwnOpponents(game_);
    const std::set<std::wstring> folders = FoldersUnder(game_);
    for (int run = 0; run < 2; ++run) {
        InstallerUnderWine installer(pack_, L"/cgi");
        ASSERT_EQ(installer.ExitStatus(), 0u);
    }
    const std::vector<std::wstring> ids = RecordIds(game_);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(InstalledProgramValue(L"cginstall " + ids[0], L"UninstallString"), std::nullopt);
    EXPECT_NE(InstalledProgramValue(L"cginstall " + ids[1], L"UninstallString"), std::nullopt);

    const ShellRun undo =
        RunFromShell(pack_, "env -u DISPLAY -u WAYLAND_DISPLAY wine cginstall.exe --uninstall");
    EXPECT_EQ(undo.status, 0) << undo.output << undo.errors;
    EXPECT_EQ(Differences(game_, before), std::vector<std::string>{});
    EXPECT_EQ(FoldersUnder(game_), folders);
    EXPECT_EQ(InstalledProgramValue(L"cginstall " + ids[1], L"UninstallString"), std::nullopt);
}

// An undo killed at moments spread over it loses nothing: the next one finishes it.
TEST_F(InstallerTest, AnUndoKilledAtAnyMomentIsFinishedByTheNextOne) {
    WritePackOfManyFiles();
    const std::map<std::wstring, std::string> before = GameWithItsOwnOpponents(game_);
    const std::set<std::wstring> folders = FoldersUnder(game_);
    for (const int milliseconds : {0, 200, 400, 700, 1000}) {
        SCOPED_TRACE(milliseconds);
        {
            InstallerUnderWine installer(pack_, L"/cgi");
            ASSERT_EQ(installer.ExitStatus(), 0u);
        }
        const std::vector<std::wstring> ids = RecordIds(game_);
        ASSERT_FALSE(ids.empty());
        {
            InstallerUnderWine undo(pack_, L"--uninstall " + ids.back(),
                                    InstallerUnderWine::StartedFrom::Desktop);
            Sleep(static_cast<DWORD>(milliseconds));
            undo.Kill();
        }
        ExpectUndoneToTheGame(root_, game_, {ids.back()}, before, folders);
    }
}

}  // namespace
}  // namespace cg::testing
