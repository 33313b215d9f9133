#include "platform/windows/WindowsDesktop.h"

#include <string_view>

#include "platform/windows/Geometry.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsWindow.h"

namespace cg {

std::unique_ptr<DialogWindow> WindowsDesktop::CreateWindow(const WindowDesign& design) {
    return std::make_unique<WindowsWindow>(*this, design);
}

double WindowsDesktop::ScreenWidthTwips() const {
    return TwipsFromPixels(GetSystemMetrics(SM_CXSCREEN), GetDpiForSystem());
}

double WindowsDesktop::ScreenHeightTwips() const {
    return TwipsFromPixels(GetSystemMetrics(SM_CYSCREEN), GetDpiForSystem());
}

namespace {

// The shown dialog window of this thread, which owns the message boxes.
HWND ShownDialog() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM parameter) -> BOOL {
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (IsWindowVisible(window) &&
                std::wstring_view(name) == WindowsWindow::WindowClass()) {
                *reinterpret_cast<HWND*>(parameter) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The button chosen.
int ShowBox(const Text& text, const Text& caption, UINT kind) {
    // Owned by our window while it shows, so the box is modal to it.
    const HWND owner = ShownDialog();
    return MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
                       kind | MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL));
}

}  // namespace

void WindowsDesktop::MessageBox(const Text& text, MessageIcon icon, const Text& caption) {
    ShowBox(text, caption,
            MB_OK | (icon == MessageIcon::Critical ? MB_ICONERROR : MB_ICONINFORMATION));
}

bool WindowsDesktop::Ask(const Text& question, const Text& caption) {
    return ShowBox(question, caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool WindowsDesktop::CanMakeWindows() {
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                       GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) {
        return false;
    }
    DestroyWindow(probe);
    return true;
}

int WindowsDesktop::Run() {
    MSG message{};
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            return got == 0 ? static_cast<int>(message.wParam) : 1;
        }
        Dispatch(message);
    }
}

void WindowsDesktop::ProcessPendingEvents() {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the event loop, which ends on it.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        Dispatch(message);
    }
}

void WindowsDesktop::Dispatch(MSG& message) {
    const HWND dialog = message.hwnd ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
    if (dialog != nullptr && IsDialogMessageW(dialog, &message)) {
        return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

}  // namespace cg
