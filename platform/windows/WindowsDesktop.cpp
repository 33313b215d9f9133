#include "platform/windows/WindowsDesktop.h"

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

void WindowsDesktop::MessageBox(const Text& text, MessageIcon icon, const Text& caption) {
    // Owned by our window while it shows, so the box is modal to it.
    HWND owner = GetActiveWindow();
    if (owner == nullptr) {
        owner = FindWindowW(WindowsWindow::WindowClass(), nullptr);
    }
    if (owner != nullptr && !IsWindowVisible(owner)) {
        owner = nullptr;
    }
    const UINT kind = icon == MessageIcon::Critical ? MB_ICONERROR : MB_ICONINFORMATION;
    MessageBoxW(owner, Widen(text).c_str(), Widen(caption).c_str(),
                MB_OK | kind | MB_SETFOREGROUND | (owner ? MB_APPLMODAL : MB_TASKMODAL));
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
