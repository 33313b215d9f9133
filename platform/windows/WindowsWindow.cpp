#include "platform/windows/WindowsWindow.h"

#include <algorithm>

#include "platform/windows/ResourceIds.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsError.h"

namespace cg {

namespace {

constexpr DWORD kStyle = WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExtendedStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
// Posted on the first activation, so the handler runs from the event loop.
constexpr UINT kFirstActivated = WM_APP + 1;
constexpr int kFirstButtonId = 1000;

const FontDesign kDefaultFont{"MS Sans Serif", 8.25, false};

}  // namespace

const wchar_t* WindowsWindow::WindowClass() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &WindowsWindow::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(CG_RESOURCE_ICON));
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = L"frm_characterGroup";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

WindowsWindow::WindowsWindow(Desktop& desktop, const WindowDesign& design)
    : desktop_(desktop), design_(design), caption_(design.caption) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    owner_ = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance,
                             nullptr);
    handle_ = CreateWindowExW(kExtendedStyle, WindowClass(), Widen(caption_).c_str(), kStyle,
                              CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, owner_, nullptr, instance, this);
    if (handle_ == nullptr) {
        throw std::system_error(LastWindowsError(), "the window cannot be made");
    }
    dpi_ = GetDpiForWindow(handle_);
    FitToClientArea();
}

WindowsWindow::~WindowsWindow() {
    children_.clear();
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    DestroyWindow(handle_);
    DestroyWindow(owner_);
}

void WindowsWindow::FitToClientArea() {
    RECT outer{0, 0, PixelsFromTwips(design_.clientWidth, dpi_),
               PixelsFromTwips(design_.clientHeight, dpi_)};
    AdjustWindowRectExForDpi(&outer, kStyle, FALSE, kExtendedStyle, dpi_);
    SetWindowPos(handle_, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WindowsWindow::SetCaption(const Text& caption) {
    caption_ = caption;
    SetWindowTextW(handle_, Widen(caption).c_str());
}

RECT WindowsWindow::OuterRect() const {
    RECT outer{};
    GetWindowRect(handle_, &outer);
    return outer;
}

double WindowsWindow::WidthTwips() const {
    const RECT outer = OuterRect();
    return TwipsFromPixels(outer.right - outer.left, dpi_);
}

double WindowsWindow::HeightTwips() const {
    const RECT outer = OuterRect();
    return TwipsFromPixels(outer.bottom - outer.top, dpi_);
}

void WindowsWindow::Move(double leftTwips, double topTwips) {
    SetWindowPos(handle_, nullptr, PixelsFromTwips(leftTwips, dpi_),
                 PixelsFromTwips(topTwips, dpi_), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

double WindowsWindow::LeftTwips() const {
    return TwipsFromPixels(OuterRect().left, dpi_);
}

double WindowsWindow::TopTwips() const {
    return TwipsFromPixels(OuterRect().top, dpi_);
}

void WindowsWindow::SetVisible(bool visible) {
    ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

// Showing activates the window within the program; the foreground is what a program
// started from a folder or a script may otherwise not get.
void WindowsWindow::Activate() {
    SetForegroundWindow(handle_);
    SetActiveWindow(handle_);
}

bool WindowsWindow::Visible() const {
    return IsWindowVisible(handle_) != FALSE;
}

ButtonControl& WindowsWindow::AddButton(const ControlDesign& design) {
    const int id = design.cancel ? IDCANCEL : kFirstButtonId + static_cast<int>(buttons_.size());
    auto button = std::make_unique<WindowsButton>(*this, design, id);
    WindowsButton& added = *button;
    // Tab follows the order of siblings: the new button goes before the first one that
    // comes after it in the focus order.
    const auto later = std::find_if(buttons_.begin(), buttons_.end(), [&](WindowsButton* other) {
        return other->Design().tabIndex > design.tabIndex;
    });
    if (later != buttons_.end()) {
        const HWND above = GetWindow((*later)->Handle(), GW_HWNDPREV);
        SetWindowPos(added.Handle(), above ? above : HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    buttons_.insert(later, &added);
    children_.push_back(std::move(button));
    return added;
}

LabelControl& WindowsWindow::AddLabel(const ControlDesign& design) {
    auto label = std::make_unique<WindowsLabel>(*this, design);
    WindowsLabel& added = *label;
    children_.push_back(std::move(label));
    return added;
}

PictureControl& WindowsWindow::AddPicture(const ControlDesign& design) {
    auto picture = std::make_unique<WindowsPicture>(*this, design);
    WindowsPicture& added = *picture;
    children_.push_back(std::move(picture));
    return added;
}

PanelControl& WindowsWindow::AddPanel(const ControlDesign& design) {
    auto panel = std::make_unique<WindowsPanel>(*this, design);
    WindowsPanel& added = *panel;
    children_.push_back(std::move(panel));
    return added;
}

ShapeControl& WindowsWindow::AddShape(const ControlDesign& design) {
    auto shape = std::make_unique<WindowsShape>(desktop_, *this, design);
    WindowsShape& added = *shape;
    children_.push_back(std::move(shape));
    return added;
}

HBRUSH WindowsWindow::BrushFor(Colour colour) {
    GdiObject<HBRUSH>& brush = brushes_[colour];
    if (!brush) {
        brush.reset(CreateSolidBrush(ToColorRef(colour)));
    }
    return brush.get();
}

HFONT WindowsWindow::FontFor(const ControlDesign& design) {
    const FontDesign& font = design.font ? *design.font : kDefaultFont;
    GdiObject<HFONT>& made = fonts_[{font.family, font.pointSize, font.bold}];
    if (!made) {
        made = CreateDesignFont(font, dpi_);
    }
    return made.get();
}

void WindowsWindow::PaintUnder(const WindowsChild& child, HDC dc) {
    RECT place{};
    GetWindowRect(child.Handle(), &place);
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&place), 2);
    RECT area{0, 0, place.right - place.left, place.bottom - place.top};
    FillRect(dc, &area, BackgroundBrush());
    for (const auto& below : children_) {
        if (below.get() == &child) {
            break;
        }
        RECT other{};
        GetWindowRect(below->Handle(), &other);
        MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&other), 2);
        RECT overlap{};
        if (!IsWindowVisible(below->Handle()) || !IntersectRect(&overlap, &place, &other)) {
            continue;
        }
        const int saved = SaveDC(dc);
        SetViewportOrgEx(dc, other.left - place.left, other.top - place.top, nullptr);
        IntersectClipRect(dc, 0, 0, other.right - other.left, other.bottom - other.top);
        below->PaintContent(dc);
        RestoreDC(dc, saved);
    }
}

void WindowsWindow::ChangeDpi(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    fonts_.clear();
    SetWindowPos(handle_, nullptr, suggested.left, suggested.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    FitToClientArea();
    for (const auto& child : children_) {
        child->Place(dpi_);
    }
    InvalidateRect(handle_, nullptr, TRUE);
}

void WindowsWindow::Command(int id) {
    for (WindowsButton* button : buttons_) {
        if (GetDlgCtrlID(button->Handle()) == id) {
            button->Clicked();
            return;
        }
    }
    // Enter comes as IDOK from the dialog manager when the focused button is one it does
    // not draw itself.
    if (id == IDOK) {
        for (WindowsButton* button : buttons_) {
            if (button->Handle() == GetFocus()) {
                button->Clicked();
                return;
            }
        }
    }
}

// The window keeps the keyboard itself until a Tab gives it to a button, as on Linux: an
// Enter typed into the fresh window clicks nothing. Without any focus the keyboard
// would speak only to the window's menu, and Escape would not reach the cancel button.
void WindowsWindow::KeepTheKeyboard() {
    if (GetFocus() == nullptr) {
        SetFocus(handle_);
    }
}

LRESULT CALLBACK WindowsWindow::Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* created = static_cast<WindowsWindow*>(creation->lpCreateParams);
        // Messages come before CreateWindowExW returns the handle.
        created->handle_ = handle;
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* window = reinterpret_cast<WindowsWindow*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (window == nullptr) {
        return DefWindowProcW(handle, message, wParam, lParam);
    }
    return window->Receive(message, wParam, lParam);
}

LRESULT WindowsWindow::Receive(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND: {
            RECT area{};
            GetClientRect(handle_, &area);
            FillRect(reinterpret_cast<HDC>(wParam), &area, BackgroundBrush());
            return 1;
        }
        case WM_DRAWITEM:
            if (const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam)) {
                if (WindowsChild* child = WindowsChild::FromHandle(item->hwndItem)) {
                    child->DrawItem(*item);
                    return TRUE;
                }
            }
            break;
        case WM_COMMAND:
            // Escape comes as IDCANCEL from the dialog manager, clicks as BN_CLICKED.
            if (HIWORD(wParam) == BN_CLICKED) {
                Command(LOWORD(wParam));
                return 0;
            }
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE && !activated_) {
                activated_ = true;
                PostMessageW(handle_, kFirstActivated, 0, 0);
            }
            break;
        case kFirstActivated: {
            const std::function<void()> handler = activate_;
            if (handler) {
                handler();
            }
            KeepTheKeyboard();
            return 0;
        }
        case WM_SIZE:
            // Some window managers offer a minimize button whatever the window asks for;
            // out of the task bar, a minimized window could not be brought back.
            if (wParam == SIZE_MINIMIZED) {
                PostMessageW(handle_, WM_SYSCOMMAND, SC_RESTORE, 0);
            }
            break;
        case WM_DPICHANGED:
            ChangeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_CLOSE:
            if (close_) {
                const std::function<void()> handler = close_;
                handler();
                return 0;
            }
            break;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(handle_, message, wParam, lParam);
}

}  // namespace cg
