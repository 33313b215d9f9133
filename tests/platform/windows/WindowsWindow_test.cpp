#include "platform/windows/WindowsWindow.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "AccessibilityClient.h"
#include "app/CharacterGroupLayout.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsDesktop.h"
#include "tools/demo/Bitmap.h"

namespace cg::testing {
namespace {

std::wstring TextOf(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

HWND Child(HWND parent, const std::wstring& text) {
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (TextOf(child) == text) {
            return child;
        }
    }
    return nullptr;
}

TEST(Geometry, TwipsScaleWithTheDpi) {
    const struct {
        UINT dpi;
        int width;
        int height;
    } cases[] = {{96, 376, 309}, {120, 470, 386}, {144, 564, 464}, {192, 752, 618}};
    for (const auto& c : cases) {
        EXPECT_EQ(PixelsFromTwips(5640, c.dpi), c.width) << c.dpi;
        EXPECT_EQ(PixelsFromTwips(4635, c.dpi), c.height) << c.dpi;
    }
    EXPECT_DOUBLE_EQ(TwipsFromPixels(376, 96), 5640);
}

TEST(Geometry, PicturesKeepTheirAspectCentred) {
    const RECT area{10, 20, 124, 114};  // 114 x 94
    const struct {
        int width;
        int height;
        RECT fitted;
    } cases[] = {
        {114, 94, {10, 20, 124, 114}},  // the same shape fills it
        {200, 100, {10, 38, 124, 95}},  // wider: full width, centred vertically
        {50, 100, {43, 20, 90, 114}},   // taller: full height, centred across
        {10, 10, {20, 20, 114, 114}},   // small ones grow
    };
    for (const auto& c : cases) {
        const RECT fitted = FitKeepingAspect(c.width, c.height, area);
        EXPECT_EQ(fitted.left, c.fitted.left) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.top, c.fitted.top) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.right, c.fitted.right) << c.width << "x" << c.height;
        EXPECT_EQ(fitted.bottom, c.fitted.bottom) << c.width << "x" << c.height;
    }
}

TEST(Geometry, LinesBreakAtBlanksThatFallOutsideTheWidth) {
    const HDC dc = GetDC(nullptr);
    SIZE word{};
    GetTextExtentPoint32W(dc, L"abc abc", 7, &word);
    const struct {
        const wchar_t* text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {L"", {L""}},
        {L"abc abc", {L"abc abc"}},                            // exactly as wide: one line
        {L"abc abc abc", {L"abc abc", L"abc"}},                // the blank at the break is dropped
        {L"abc\r\nabc", {L"abc", L"abc"}},                     // a line end breaks
        {L"abcabcabcabcabc ab", {L"abcabcabcabcabc", L"ab"}},  // too wide: alone
    };
    for (const auto& c : cases) {
        EXPECT_EQ(WrapLines(dc, c.text, word.cx), c.lines) << Narrow(c.text);
    }
    ReleaseDC(nullptr, dc);
}

// The installer's window with its controls as the program creates them.
class WindowsWindowTest : public ::testing::Test {
  protected:
    WindowsWindowTest() : window_(desktop_, layout_.window) {
        install_ = &window_.AddButton(layout_.cmd_install);
        end_ = &window_.AddButton(layout_.cmd_end);
        title_ = &window_.AddLabel(layout_.Label1);
        panel_ = &window_.AddPanel(layout_.progressBar1);
        picture_ = &window_.AddPicture(layout_.fxi_character[0]);
        banner_ = &window_.AddShape(layout_.fxs_characterGroup);
        install_->OnClick([this] { ++installClicks_; });
        end_->OnClick([this] { ++endClicks_; });
    }

    HWND Handle() const { return window_.Handle(); }

    const CharacterGroupLayout& layout_ = TheCharacterGroupLayout();
    WindowsDesktop desktop_;
    WindowsWindow window_;
    ButtonControl* install_ = nullptr;
    ButtonControl* end_ = nullptr;
    LabelControl* title_ = nullptr;
    PanelControl* panel_ = nullptr;
    PictureControl* picture_ = nullptr;
    ShapeControl* banner_ = nullptr;
    int installClicks_ = 0;
    int endClicks_ = 0;
};

TEST_F(WindowsWindowTest, IsAFixedDialogOutOfTheTaskBarWithTheClientAreaOfItsDesign) {
    RECT client{};
    GetClientRect(Handle(), &client);
    EXPECT_EQ(client.right, PixelsFromTwips(5640, window_.Dpi()));
    EXPECT_EQ(client.bottom, PixelsFromTwips(4635, window_.Dpi()));
    const LONG style = GetWindowLongW(Handle(), GWL_STYLE);
    EXPECT_EQ(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME), 0);
    EXPECT_NE(style & WS_SYSMENU, 0);
    EXPECT_NE(GetWindow(Handle(), GW_OWNER), nullptr);
    EXPECT_EQ(GetWindowLongW(Handle(), GWL_EXSTYLE) & WS_EX_APPWINDOW, 0);
    EXPECT_EQ(TextOf(Handle()), L"Quillane Character Group Installer");

    RECT outer{};
    GetWindowRect(Handle(), &outer);
    EXPECT_DOUBLE_EQ(window_.WidthTwips(),
                     TwipsFromPixels(outer.right - outer.left, window_.Dpi()));
    EXPECT_GT(window_.HeightTwips(), 4635);
    window_.Move(1500, 3000);
    GetWindowRect(Handle(), &outer);
    EXPECT_EQ(outer.left, PixelsFromTwips(1500, window_.Dpi()));
    EXPECT_EQ(outer.top, PixelsFromTwips(3000, window_.Dpi()));
}

TEST_F(WindowsWindowTest, ControlsAreChildWindowsWhoseTextIsTheirCaption) {
    EXPECT_NE(Child(Handle(), L"Install Character Group"), nullptr);
    EXPECT_NE(Child(Handle(), L"End"), nullptr);
    title_->SetCaption("Brasmoor Character Group Installer");
    EXPECT_NE(Child(Handle(), L"Brasmoor Character Group Installer"), nullptr);
    const Text located = "Brasmoor is located in: C:\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\";
    banner_->SetCaption(located);
    EXPECT_EQ(banner_->Caption(), located);
    EXPECT_NE(Child(Handle(), Widen(located)), nullptr);

    for (const auto& [set, shown] : {std::pair{-5, 0}, {0, 0}, {42, 42}, {100, 100}, {250, 100}}) {
        panel_->SetPercent(set);
        EXPECT_EQ(panel_->Percent(), shown);
    }
    EXPECT_NE(Child(Handle(), L"100%"), nullptr);
}

TEST_F(WindowsWindowTest, EndComesFirstInTheFocusOrder) {
    end_->SetVisible(true);
    install_->SetVisible(true);
    const HWND end = Child(Handle(), L"End");
    const HWND install = Child(Handle(), L"Install Character Group");
    EXPECT_EQ(GetNextDlgTabItem(Handle(), nullptr, FALSE), end);
    EXPECT_EQ(GetNextDlgTabItem(Handle(), end, FALSE), install);
}

TEST_F(WindowsWindowTest, EscapeClicksTheCancelButtonOnlyWhenItCanBeClicked) {
    window_.SetVisible(true);
    const auto pressEscape = [this] {
        PostMessageW(Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
        desktop_.Yield();
    };
    pressEscape();
    EXPECT_EQ(endClicks_, 0);  // still hidden
    end_->SetVisible(true);
    install_->SetVisible(true);
    pressEscape();
    EXPECT_EQ(endClicks_, 1);
    end_->SetEnabled(false);
    pressEscape();
    EXPECT_EQ(endClicks_, 1);
    EXPECT_EQ(installClicks_, 0);
}

TEST_F(WindowsWindowTest, ADisabledButtonCannotBeClicked) {
    install_->SetVisible(true);
    const HWND install = Child(Handle(), L"Install Character Group");
    SendMessageW(install, BM_CLICK, 0, 0);
    EXPECT_EQ(installClicks_, 1);
    install_->SetEnabled(false);
    EXPECT_FALSE(install_->Enabled());
    SendMessageW(Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(install), BN_CLICKED),
                 reinterpret_cast<LPARAM>(install));
    EXPECT_EQ(installClicks_, 1);
}

TEST_F(WindowsWindowTest, ActivatingMakesItTheActiveWindowAndTheFirstActivationRunsOnce) {
    int activations = 0;
    window_.OnFirstActivate([&] { ++activations; });
    window_.SetVisible(true);
    window_.Activate();
    EXPECT_EQ(GetActiveWindow(), Handle());
    EXPECT_EQ(activations, 0);  // from the event loop
    desktop_.Yield();
    EXPECT_EQ(activations, 1);
    window_.SetVisible(false);
    window_.SetVisible(true);
    window_.Activate();
    desktop_.Yield();
    EXPECT_EQ(activations, 1);
}

// The text the banner's tool tip shows, or nothing when it has none.
std::optional<std::wstring> TipOf(HWND window, HWND control) {
    for (HWND tip = FindWindowExW(nullptr, nullptr, TOOLTIPS_CLASSW, nullptr); tip != nullptr;
         tip = FindWindowExW(nullptr, tip, TOOLTIPS_CLASSW, nullptr)) {
        if (GetWindow(tip, GW_OWNER) != window) {
            continue;
        }
        wchar_t text[512] = {};
        TOOLINFOW tool{};
        tool.cbSize = sizeof(tool);
        tool.hwnd = window;
        tool.uId = reinterpret_cast<UINT_PTR>(control);
        tool.lpszText = text;
        SendMessageW(tip, TTM_GETTEXTW, 512, reinterpret_cast<LPARAM>(&tool));
        return text;
    }
    return std::nullopt;
}

TEST_F(WindowsWindowTest, TheBannersDescriptionIsItsToolTipAndTheCaptionStays) {
    banner_->SetCaption("Installation Complete.");
    const HWND banner = Child(Handle(), L"Installation Complete.");
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(TipOf(Handle(), banner), std::nullopt);

    const Text where = "Game folder: C:\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\\";
    banner_->SetDescription(where);
    EXPECT_EQ(banner_->Description(), where);
    EXPECT_EQ(TipOf(Handle(), banner), Widen(where));
    banner_->SetDescription("Another folder");
    EXPECT_EQ(TipOf(Handle(), banner), L"Another folder");
    EXPECT_EQ(banner_->Caption(), "Installation Complete.");
    EXPECT_EQ(TextOf(banner), L"Installation Complete.");
}

TEST_F(WindowsWindowTest, TheBannerRaisesEvent9AtTheYieldsUntilItsHandlerClearsIt) {
    int raised = 0;
    banner_->SetNotifyOnYield(true);
    banner_->OnEvent9([&] {
        ++raised;
        banner_->SetNotifyOnYield(false);
    });
    desktop_.Yield();
    desktop_.Yield();
    EXPECT_EQ(raised, 1);
}

// The control as it draws itself, pixel by pixel.
std::vector<COLORREF> Drawn(HWND control, int& width, int& height) {
    RECT area{};
    GetClientRect(control, &area);
    width = area.right;
    height = area.bottom;
    const HDC screen = GetDC(control);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP canvas = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, canvas);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(GetPixel(memory, x, y));
        }
    }
    SelectObject(memory, previous);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(control, screen);
    return pixels;
}

TEST_F(WindowsWindowTest, PicturesAreFittedWithTheirAspectKeptAndAMissingOneLeavesItEmpty) {
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::filesystem::path file =
        std::filesystem::path(temp) /
        (L"cg-picture-" + std::to_wstring(GetCurrentProcessId()) + L"-ゲーム.bmp");
    // Twice as wide as high: the control shows it across its width, with bands above
    // and below in the window's colour.
    demo::Bitmap wide(40, 20, demo::Rgb{255, 0, 0});
    std::ofstream(file, std::ios::binary) << wide.Encode();
    picture_->SetPictureFile(Narrow(file.wstring()));
    picture_->SetVisible(true);
    const HWND control = GetWindow(Handle(), GW_CHILD);
    HWND found = nullptr;
    for (HWND child = control; child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, Handle(), reinterpret_cast<POINT*>(&place), 2);
        if (place.left == PixelsFromTwips(75, window_.Dpi()) &&
            place.top == PixelsFromTwips(285, window_.Dpi())) {
            found = child;
        }
    }
    ASSERT_NE(found, nullptr);
    int width = 0;
    int height = 0;
    std::vector<COLORREF> pixels = Drawn(found, width, height);
    const COLORREF navy = RGB(0, 0, 128);
    EXPECT_EQ(pixels[static_cast<std::size_t>(height / 2 * width + width / 2)], RGB(255, 0, 0));
    EXPECT_EQ(pixels[static_cast<std::size_t>(width / 2)], navy);
    EXPECT_EQ(pixels[static_cast<std::size_t>((height - 1) * width + width / 2)], navy);

    picture_->SetPictureFile("C:\\nowhere\\P5bFull.bmp");
    EXPECT_EQ(picture_->PictureFile(), "C:\\nowhere\\P5bFull.bmp");
    pixels = Drawn(found, width, height);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), navy), width * height);
    std::filesystem::remove(file);
}

TEST_F(WindowsWindowTest, TheTitleIsInASerifFaceAndWrapsToTwoLinesAsOnLinux) {
    const HDC dc = GetDC(Handle());
    const HGDIOBJ previous = SelectObject(dc, window_.FontFor(layout_.Label1));
    wchar_t face[LF_FACESIZE] = {};
    GetTextFaceW(dc, LF_FACESIZE, face);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    EXPECT_EQ(metrics.tmPitchAndFamily & 0xF0, FF_ROMAN) << Narrow(face);
    const RECT place = PixelRectOf(layout_.Label1, window_.Dpi());
    EXPECT_EQ(WrapLines(dc, L"Brasmoor Character Group Installer", place.right - place.left),
              (std::vector<std::wstring>{L"Brasmoor Character", L"Group Installer"}))
        << Narrow(face);
    SelectObject(dc, previous);
    ReleaseDC(Handle(), dc);
}

// The child window that stands where the design puts the control.
HWND ChildAt(HWND window, const ControlDesign& design) {
    const RECT expected = PixelRectOf(design, GetDpiForWindow(window));
    for (HWND child = GetWindow(window, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        RECT place{};
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        if (EqualRect(&place, &expected)) {
            return child;
        }
    }
    return nullptr;
}

TEST(WindowsAccessibility, PicturesTheProgressAndTheBannerTellTheirRolesAndNames) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const CharacterGroupLayout& layout = TheCharacterGroupLayout();
    WindowsDesktop desktop;
    WindowsWindow window(desktop, layout.window);
    PictureControl& portrait = window.AddPicture(layout.fxi_character[1]);
    PictureControl& logo = window.AddPicture(layout.fxi_logo0);
    PanelControl& progress = window.AddPanel(layout.progressBar1);
    ShapeControl& bar = window.AddShape(layout.fxi_topStep[1]);
    ShapeControl& banner = window.AddShape(layout.fxs_characterGroup);
    portrait.SetName("Player b");
    portrait.SetDescription("universal");
    progress.SetPercent(42);
    banner.SetCaption("Installation Complete.");
    window.SetVisible(true);
    for (ShapeControl* shape : {&bar, &banner}) {
        shape->SetVisible(true);
    }
    portrait.SetVisible(true);
    logo.SetVisible(true);

    const Told player = ToldOf(ChildAt(window.Handle(), layout.fxi_character[1]));
    EXPECT_EQ(player.role, ROLE_SYSTEM_GRAPHIC);
    EXPECT_EQ(player.name, L"Player b");
    EXPECT_EQ(player.description, L"universal");
    EXPECT_EQ(ToldOf(ChildAt(window.Handle(), layout.fxi_logo0)).name, L"Logo");
    const Told bar2 = ToldOf(ChildAt(window.Handle(), layout.progressBar1));
    EXPECT_EQ(bar2.role, ROLE_SYSTEM_PROGRESSBAR);
    EXPECT_EQ(bar2.name, L"Installation progress");
    EXPECT_EQ(bar2.value, L"42%");
    const Told status = ToldOf(ChildAt(window.Handle(), layout.fxs_characterGroup));
    EXPECT_EQ(status.role, ROLE_SYSTEM_STATUSBAR);
    EXPECT_EQ(status.name, L"Installation Complete.");
    // Drawn for the look alone: a screen reader passes it by.
    EXPECT_NE(
        ToldOf(ChildAt(window.Handle(), layout.fxi_topStep[1])).state & STATE_SYSTEM_INVISIBLE, 0);
    CoUninitialize();
}

// The client area as the window shows it, once it has painted.
std::vector<COLORREF> Shown(HWND window, int& width) {
    UpdateWindow(window);
    RedrawWindow(window, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT area{};
    GetClientRect(window, &area);
    width = area.right;
    const HDC screen = GetDC(window);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP canvas = CreateCompatibleBitmap(screen, area.right, area.bottom);
    const HGDIOBJ previous = SelectObject(memory, canvas);
    BitBlt(memory, 0, 0, area.right, area.bottom, screen, 0, 0, SRCCOPY);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < area.bottom; ++y) {
        for (int x = 0; x < area.right; ++x) {
            pixels.push_back(GetPixel(memory, x, y));
        }
    }
    SelectObject(memory, previous);
    DeleteObject(canvas);
    DeleteDC(memory);
    ReleaseDC(window, screen);
    return pixels;
}

TEST(WindowsLabel, ShowsWhatLiesUnderItThroughItsBack) {
    const CharacterGroupLayout& layout = TheCharacterGroupLayout();
    WindowsDesktop desktop;
    WindowsWindow window(desktop, layout.window);
    // In the order the installer makes them: pictures and bars first, labels over them.
    PictureControl& portrait = window.AddPicture(layout.fxi_character[1]);
    ShapeControl& bar = window.AddShape(layout.fxi_topStep[1]);
    LabelControl& universal = window.AddLabel(layout.lbl_Universal[3]);
    LabelControl& title = window.AddLabel(layout.Label1);
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    const std::filesystem::path file =
        std::filesystem::path(temp) /
        (L"cg-under-label-" + std::to_wstring(GetCurrentProcessId()) + L".bmp");
    std::ofstream(file, std::ios::binary) << demo::Bitmap(111, 94, demo::Rgb{255, 0, 0}).Encode();
    portrait.SetPictureFile(Narrow(file.wstring()));
    window.SetVisible(true);
    portrait.SetVisible(true);
    bar.SetVisible(true);
    universal.SetVisible(true);
    title.SetCaption("Brasmoor Character Group Installer");
    title.SetVisible(true);
    desktop.Yield();

    int width = 0;
    const std::vector<COLORREF> pixels = Shown(window.Handle(), width);
    const auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
    // The portrait of slot 2 under the title label's right edge, the bar under the
    // universal label's right end.
    EXPECT_EQ(at(260, 58), RGB(255, 0, 0));
    EXPECT_EQ(at(265, 120), RGB(0, 0, 192));
    std::filesystem::remove(file);
}

TEST_F(WindowsWindowTest, AMessageBoxIsModalWithItsTextCaptionAndOneButton) {
    window_.SetVisible(true);
    std::wstring caption;
    std::wstring text;
    std::thread user([&] {
        HWND box = nullptr;
        for (int i = 0; i < 400 && box == nullptr; ++i) {
            Sleep(25);
            box = FindWindowW(L"#32770", L"Brasmoor");
        }
        if (box == nullptr) {
            return;
        }
        caption = TextOf(box);
        text = TextOf(GetDlgItem(box, 0xFFFF));
        PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    });
    desktop_.MessageBox("Sorry, the file opponent2.dta is missing.", MessageIcon::Critical,
                        "Brasmoor");
    user.join();
    EXPECT_EQ(caption, L"Brasmoor");
    EXPECT_EQ(text, L"Sorry, the file opponent2.dta is missing.");
}

TEST_F(WindowsWindowTest, AQuestionBoxHasYesAndNoAndTellsWhichWasChosen) {
    window_.SetVisible(true);
    for (const int button : {IDYES, IDNO}) {
        std::wstring text;
        bool hasOk = true;
        bool hasNo = false;
        std::thread user([&] {
            HWND box = nullptr;
            for (int i = 0; i < 400 && box == nullptr; ++i) {
                Sleep(25);
                box = FindWindowW(L"#32770", L"Brasmoor");
            }
            if (box == nullptr) {
                return;
            }
            text = TextOf(GetDlgItem(box, 0xFFFF));
            hasOk = GetDlgItem(box, IDOK) != nullptr;
            hasNo = GetDlgItem(box, IDNO) != nullptr;
            PostMessageW(GetDlgItem(box, button), BM_CLICK, 0, 0);
        });
        const bool yes = desktop_.Ask("Undo the installation of Knights of Ash?", "Brasmoor");
        user.join();
        EXPECT_EQ(yes, button == IDYES);
        EXPECT_EQ(text, L"Undo the installation of Knights of Ash?");
        EXPECT_FALSE(hasOk);
        EXPECT_TRUE(hasNo);
    }
}

}  // namespace
}  // namespace cg::testing
