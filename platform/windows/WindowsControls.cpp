#include "platform/windows/WindowsControls.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>

#include "platform/windows/ResourceIds.h"
#include "platform/windows/WideText.h"
#include "platform/windows/WindowsError.h"

namespace cg {

namespace {

constexpr int kTextPadding = 4;
// Six inches.
constexpr double kTipWidthTwips = 8640;
constexpr COLORREF kCompletedTop = RGB(40, 150, 70);
constexpr COLORREF kCompletedBottom = RGB(10, 90, 35);
constexpr COLORREF kFailedFill = RGB(150, 20, 20);
constexpr COLORREF kFailedHatch = RGB(110, 10, 10);

UINT TextAlignment(Alignment alignment) {
    switch (alignment) {
        case Alignment::Right:
            return DT_RIGHT;
        case Alignment::Centre:
            return DT_CENTER;
        case Alignment::Left:
            break;
    }
    return DT_LEFT;
}

void FillSolid(HDC dc, const RECT& area, COLORREF colour) {
    const GdiObject<HBRUSH> brush(CreateSolidBrush(colour));
    FillRect(dc, &area, brush.get());
}

// The colour's value scaled in HSV, hue kept; past full value it loses saturation
// instead, as the Linux window's bevels do.
COLORREF ScaledValue(COLORREF colour, double factor) {
    const int channels[3] = {GetRValue(colour), GetGValue(colour), GetBValue(colour)};
    const int high = std::max({channels[0], channels[1], channels[2]});
    const int low = std::min({channels[0], channels[1], channels[2]});
    const double value = high * factor;
    if (value <= 255) {
        return RGB(std::lround(channels[0] * factor), std::lround(channels[1] * factor),
                   std::lround(channels[2] * factor));
    }
    const int saturation = high == 0 ? 0 : (high - low) * 255 / high;
    const int newLow = 255 - std::max(0, saturation - static_cast<int>(std::lround(value - 255)));
    int scaled[3] = {};
    for (int i = 0; i < 3; ++i) {
        scaled[i] =
            high == low ? 255 : newLow + (255 - newLow) * (channels[i] - low) / (high - low);
    }
    return RGB(scaled[0], scaled[1], scaled[2]);
}

// A sunken one-pixel bevel: dark above and on the left, light below and on the right.
void DrawSunkenBevel(HDC dc, const RECT& area, COLORREF back) {
    const COLORREF dark = ScaledValue(back, 0.5);
    const COLORREF light = ScaledValue(back, 1.6);
    FillSolid(dc, {area.left, area.top, area.right, area.top + 1}, dark);
    FillSolid(dc, {area.left, area.top, area.left + 1, area.bottom}, dark);
    FillSolid(dc, {area.left + 1, area.bottom - 1, area.right, area.bottom}, light);
    FillSolid(dc, {area.right - 1, area.top + 1, area.right, area.bottom}, light);
}

void FillVertically(HDC dc, const RECT& area, COLORREF top, COLORREF bottom) {
    TRIVERTEX corners[2] = {};
    corners[0] = {area.left,
                  area.top,
                  static_cast<COLOR16>(GetRValue(top) << 8),
                  static_cast<COLOR16>(GetGValue(top) << 8),
                  static_cast<COLOR16>(GetBValue(top) << 8),
                  0};
    corners[1] = {area.right,
                  area.bottom,
                  static_cast<COLOR16>(GetRValue(bottom) << 8),
                  static_cast<COLOR16>(GetGValue(bottom) << 8),
                  static_cast<COLOR16>(GetBValue(bottom) << 8),
                  0};
    GRADIENT_RECT rectangle{0, 1};
    GradientFill(dc, corners, 2, &rectangle, 1, GRADIENT_FILL_RECT_V);
}

void DrawCaption(HDC dc, const RECT& area, const std::wstring& text, HFONT font, COLORREF colour,
                 UINT format) {
    const HGDIOBJ previous = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    RECT inner = area;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &inner,
              format | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    SelectObject(dc, previous);
}

// The tool tip's entry for a control: the whole control, the text given.
TOOLINFOW ToolOf(HWND control, std::wstring& text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = text.data();
    return tool;
}

}  // namespace

WindowsChild::WindowsChild(ControlParent& window, const ControlDesign& design,
                           const wchar_t* windowClass, DWORD style, int id)
    : window_(window), design_(design), visible_(design.visible) {
    handle_ = CreateWindowExW(
        0, windowClass, L"", WS_CHILD | WS_CLIPSIBLINGS | style | (visible_ ? WS_VISIBLE : 0), 0, 0,
        0, 0, window.Handle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
        GetModuleHandleW(nullptr), nullptr);
    if (handle_ == nullptr) {
        throw std::system_error(LastWindowsError(),
                                "the control " + design.name + " cannot be made");
    }
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // Also the system's own classes: Wine's oleacc tells them as bare client areas.
    SetWindowSubclass(handle_, &WindowsChild::Answer, 0, 0);
    SetText(design.caption);
    Place(window.Dpi());
}

WindowsChild::~WindowsChild() {
    RemoveWindowSubclass(handle_, &WindowsChild::Answer, 0);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
}

LRESULT CALLBACK WindowsChild::Answer(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR) {
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT) {
        if (const WindowsChild* control = FromHandle(handle)) {
            return AccessibleObjectFor(handle, wParam, control->Facts());
        }
    }
    return DefSubclassProc(handle, message, wParam, lParam);
}

WindowsChild* WindowsChild::FromHandle(HWND handle) {
    return reinterpret_cast<WindowsChild*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

void WindowsChild::Place(UINT dpi) {
    const RECT place = PixelRectOf(design_, dpi);
    SetWindowPos(handle_, nullptr, place.left, place.top, place.right - place.left,
                 place.bottom - place.top, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(window_.FontFor(design_)), TRUE);
}

void WindowsChild::Show(bool visible) {
    visible_ = visible;
    ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
    if (visible) {
        RepaintWithLabelsOver();
    }
}

void WindowsChild::SetText(const Text& text) {
    SetWindowTextW(handle_, Widen(text).c_str());
}

void WindowsChild::RepaintWithLabelsOver() {
    RECT place{};
    GetWindowRect(handle_, &place);
    const HWND parent = GetParent(handle_);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&place), 2);
    RedrawWindow(parent, &place, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

WindowsLabel::WindowsLabel(ControlParent& window, const ControlDesign& design)
    : WindowsChild(window, design, L"STATIC", SS_OWNERDRAW), caption_(design.caption) {
    // Over everything made so far, as the design's order lays labels over pictures.
    SetWindowPos(Handle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void WindowsLabel::SetCaption(const Text& caption) {
    caption_ = caption;
    SetText(caption);
    RepaintWithLabelsOver();
}

AccessibleFacts WindowsLabel::Facts() const {
    return {ROLE_SYSTEM_STATICTEXT, Widen(caption_), L"", L"", false};
}

void WindowsLabel::DrawItem(const DRAWITEMSTRUCT& item) {
    if (Design().transparent || !Design().backColour) {
        Window().PaintUnder(*this, item.hDC);
    } else {
        FillRect(item.hDC, &item.rcItem, Window().BrushFor(*Design().backColour));
    }
    PaintContent(item.hDC);
}

// The text alone, wrapped at word boundaries within the label's width. The breaks are
// our own: the system's count the blank at a break, and would break the title a line
// earlier than the Linux window does.
void WindowsLabel::PaintContent(HDC dc) {
    RECT area{};
    GetClientRect(Handle(), &area);
    const HGDIOBJ previous = SelectObject(dc, Window().FontFor(Design()));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(Design().foreColour.value_or(Window().ForeColour())));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT line = area;
    for (const std::wstring& text : WrapLines(dc, Widen(caption_), area.right)) {
        line.bottom = line.top + metrics.tmHeight;
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &line,
                  TextAlignment(Design().alignment) | DT_SINGLELINE | DT_NOPREFIX);
        line.top = line.bottom;
    }
    SelectObject(dc, previous);
}

WindowsButton::WindowsButton(ControlParent& window, const ControlDesign& design, int id)
    : WindowsChild(window, design, L"BUTTON",
                   WS_TABSTOP | (design.backColour ? BS_OWNERDRAW : BS_PUSHBUTTON), id) {}

void WindowsButton::SetEnabled(bool enabled) {
    // A disabled window drops the focus, and without one the keyboard speaks only to the
    // window's menu: Escape would no longer reach the cancel button. The window holds it
    // rather than the next button, where a key meant for this one would click that.
    const HWND parent = GetParent(Handle());
    if (!enabled && GetFocus() == Handle()) {
        SetFocus(parent);
        gaveTheFocusAway_ = true;
    }
    EnableWindow(Handle(), enabled ? TRUE : FALSE);
    // Back to the button, unless the user has put the focus elsewhere meanwhile.
    if (enabled && gaveTheFocusAway_) {
        gaveTheFocusAway_ = false;
        if (GetFocus() == parent) {
            SetFocus(Handle());
        }
    }
}

bool WindowsButton::Enabled() const {
    return IsWindowEnabled(Handle()) != FALSE;
}

AccessibleFacts WindowsButton::Facts() const {
    return {ROLE_SYSTEM_PUSHBUTTON, Widen(Design().caption), L"", L"", false};
}

void WindowsButton::Clicked() {
    // The Escape key reaches the cancel button whatever its state.
    if (!Shown() || !Enabled()) {
        return;
    }
    // A copy, since the handler may replace itself or end the program.
    const std::function<void()> handler = click_;
    if (handler) {
        handler();
    }
}

// A coloured button: the face in its colour, the text in a colour readable on it.
void WindowsButton::DrawItem(const DRAWITEMSTRUCT& item) {
    const COLORREF back = ToColorRef(Design().backColour.value_or(0));
    const bool dark =
        GetRValue(back) * 299 + GetGValue(back) * 587 + GetBValue(back) * 114 < 128 * 1000;
    COLORREF fore = Design().foreColour ? ToColorRef(*Design().foreColour)
                                        : (dark ? RGB(255, 255, 255) : RGB(0, 0, 0));
    if ((item.itemState & ODS_DISABLED) != 0) {
        fore = RGB(128, 128, 128);
    }
    RECT area = item.rcItem;
    FillSolid(item.hDC, area, back);
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    DrawEdge(item.hDC, &area, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
    if (pressed) {
        OffsetRect(&area, 1, 1);
    }
    DrawCaption(item.hDC, area, Widen(Design().caption), Window().FontFor(Design()), fore,
                DT_CENTER);
    if ((item.itemState & ODS_FOCUS) != 0) {
        RECT focus = item.rcItem;
        InflateRect(&focus, -4, -4);
        SetTextColor(item.hDC, fore);
        SetBkColor(item.hDC, back);
        DrawFocusRect(item.hDC, &focus);
    }
}

PaintedChild::PaintedChild(ControlParent& window, const ControlDesign& design)
    : WindowsChild(window, design, WindowClass(), 0) {}

const wchar_t* PaintedChild::WindowClass() {
    static const wchar_t* const name = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = &PaintedChild::Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = L"cginstall_control";
        RegisterClassExW(&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

LRESULT CALLBACK PaintedChild::Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ERASEBKGND) {
        return 1;
    }
    const auto paintInto = [handle](HDC dc) {
        if (auto* control = dynamic_cast<PaintedChild*>(FromHandle(handle))) {
            RECT area{};
            GetClientRect(handle, &area);
            control->Paint(dc, area);
        }
    };
    if (message == WM_PAINT) {
        PAINTSTRUCT paint{};
        paintInto(BeginPaint(handle, &paint));
        EndPaint(handle, &paint);
        return 0;
    }
    // Screenshots and magnifiers ask a window to draw itself into their own context.
    if (message == WM_PRINTCLIENT) {
        paintInto(reinterpret_cast<HDC>(wParam));
        return 0;
    }
    return DefWindowProcW(handle, message, wParam, lParam);
}

void PaintedChild::Notify(DWORD event) const {
    NotifyWinEvent(event, Handle(), OBJID_CLIENT, CHILDID_SELF);
}

void PaintedChild::PaintContent(HDC dc) {
    RECT area{};
    GetClientRect(Handle(), &area);
    Paint(dc, area);
}

WindowsPicture::WindowsPicture(ControlParent& window, const ControlDesign& design)
    : PaintedChild(window, design) {
    name_ = design.accessibleName;
    SetText(name_);
    if (design.picture == BuiltInPicture::Logo) {
        bitmap_.reset(static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr),
                                                      MAKEINTRESOURCEW(CG_RESOURCE_LOGO),
                                                      IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    }
}

void WindowsPicture::SetPictureFile(const Text& path) {
    file_ = path;
    std::wstring windowsPath = Widen(path);
    std::replace(windowsPath.begin(), windowsPath.end(), L'/', L'\\');
    bitmap_.reset(static_cast<HBITMAP>(LoadImageW(nullptr, windowsPath.c_str(), IMAGE_BITMAP, 0, 0,
                                                  LR_LOADFROMFILE | LR_CREATEDIBSECTION)));
    Repaint();
}

void WindowsPicture::SetName(const Text& name) {
    name_ = name;
    SetText(name);
    Notify(EVENT_OBJECT_NAMECHANGE);
}

AccessibleFacts WindowsPicture::Facts() const {
    return {ROLE_SYSTEM_GRAPHIC, Widen(name_), L"", Widen(description_), false};
}

void WindowsPicture::Paint(HDC dc, const RECT& area) {
    FillRect(dc, &area, Window().BackgroundBrush());
    BITMAP bitmap{};
    if (!bitmap_ || GetObjectW(bitmap_.get(), sizeof(bitmap), &bitmap) == 0 ||
        bitmap.bmWidth <= 0 || bitmap.bmHeight == 0) {
        return;
    }
    const int sourceWidth = bitmap.bmWidth;
    const int sourceHeight = std::abs(bitmap.bmHeight);
    const RECT fitted = FitKeepingAspect(sourceWidth, sourceHeight, area);
    const HDC source = CreateCompatibleDC(dc);
    const HGDIOBJ previous = SelectObject(source, bitmap_.get());
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchBlt(dc, fitted.left, fitted.top, fitted.right - fitted.left, fitted.bottom - fitted.top,
               source, 0, 0, sourceWidth, sourceHeight, SRCCOPY);
    SelectObject(source, previous);
    DeleteDC(source);
}

WindowsPanel::WindowsPanel(ControlParent& window, const ControlDesign& design)
    : PaintedChild(window, design) {
    SetText("0%");
}

void WindowsPanel::SetPercent(int percent) {
    percent = std::clamp(percent, 0, 100);
    if (percent != percent_) {
        percent_ = percent;
        SetText(NumberText(percent_) + "%");
        Repaint();
        Notify(EVENT_OBJECT_VALUECHANGE);
    }
}

AccessibleFacts WindowsPanel::Facts() const {
    return {ROLE_SYSTEM_PROGRESSBAR, Widen(Design().accessibleName),
            Widen(NumberText(percent_) + "%"), L"", false};
}

// A sunken 3-D panel filled from the left as far as the progress goes.
void WindowsPanel::Paint(HDC dc, const RECT& area) {
    RECT inner = area;
    FillRect(dc, &inner, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    RECT done = inner;
    done.right = inner.left + MulDiv(inner.right - inner.left, percent_, 100);
    const COLORREF fill =
        Design().foreColour ? ToColorRef(*Design().foreColour) : GetSysColor(COLOR_HIGHLIGHT);
    FillSolid(dc, done, fill);
    DrawCaption(dc, inner, Widen(NumberText(percent_) + "%"), Window().FontFor(Design()),
                GetSysColor(COLOR_BTNTEXT), DT_CENTER);
}

WindowsShape::WindowsShape(Desktop& desktop, ControlParent& window, const ControlDesign& design)
    : PaintedChild(window, design), ShapeControl(desktop), caption_(design.caption) {
    if (!design.decorative) {
        MarkLivePolite(Handle());
    }
}

WindowsShape::~WindowsShape() {
    if (tip_ != nullptr) {
        DestroyWindow(tip_);
    }
}

void WindowsShape::SetDescription(const Text& description) {
    description_ = description;
    // The tip keeps a copy of the text; an empty one is never shown.
    std::wstring text = Widen(description);
    TOOLINFOW tool = ToolOf(Handle(), text);
    if (tip_ == nullptr) {
        static const bool registered = [] {
            const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_TAB_CLASSES};
            return InitCommonControlsEx(&classes) != FALSE;
        }();
        static_cast<void>(registered);
        tip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                               WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, tool.hwnd, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
        if (tip_ == nullptr) {
            throw std::system_error(LastWindowsError(), "the banner's tool tip cannot be made");
        }
        // A width of its own lets the tip break its text at line ends.
        SendMessageW(tip_, TTM_SETMAXTIPWIDTH, 0, PixelsFromTwips(kTipWidthTwips, Window().Dpi()));
        SendMessageW(tip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    } else {
        SendMessageW(tip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

void WindowsShape::SetCaption(const Text& caption) {
    caption_ = caption;
    SetText(caption);
    Repaint();
    Notify(EVENT_OBJECT_NAMECHANGE);
    // A live region: screen readers speak the new caption.
    Notify(EVENT_OBJECT_LIVEREGIONCHANGED);
}

AccessibleFacts WindowsShape::Facts() const {
    return {Design().decorative ? ROLE_SYSTEM_SEPARATOR : ROLE_SYSTEM_STATUSBAR, Widen(caption_),
            L"", Widen(description_), Design().decorative};
}

void WindowsShape::SetStyle(int style) {
    if (style != style_) {
        style_ = style;
        Repaint();
    }
}

// A sunken bar in the control's colour, as in the Linux window. The completed look is a
// green, sunken bar; the failed one a hatched red bar with a
// double sunken edge, which tells it apart without its colour.
void WindowsShape::Paint(HDC dc, const RECT& area) {
    RECT inner = area;
    COLORREF fore = ToColorRef(Design().foreColour.value_or(GetSysColor(COLOR_BTNTEXT)));
    if (style_ == kCompletedStyle) {
        FillVertically(dc, inner, kCompletedTop, kCompletedBottom);
        DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        fore = RGB(255, 255, 255);
    } else if (style_ == kFailedStyle) {
        FillSolid(dc, inner, kFailedFill);
        const GdiObject<HBRUSH> hatch(CreateHatchBrush(HS_BDIAGONAL, kFailedHatch));
        SetBkMode(dc, TRANSPARENT);
        FillRect(dc, &inner, hatch.get());
        DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
        DrawEdge(dc, &inner, BDR_SUNKENINNER, BF_RECT | BF_ADJUST);
        fore = RGB(255, 255, 255);
    } else {
        const COLORREF back = ToColorRef(Design().backColour.value_or(GetSysColor(COLOR_BTNFACE)));
        FillSolid(dc, inner, back);
        DrawSunkenBevel(dc, inner, back);
        InflateRect(&inner, -1, -1);
    }
    InflateRect(&inner, -kTextPadding, 0);
    DrawCaption(dc, inner, Widen(caption_), Window().FontFor(Design()), fore,
                TextAlignment(Design().alignment));
}

}  // namespace cg
