#pragma once

#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "platform/Controls.h"
#include "platform/windows/Geometry.h"
#include "platform/windows/WindowsControls.h"

namespace cg {

// A fixed dialog window: a close box, no minimize or maximize box, no sizing border, and
// owned by a window that is never shown, which keeps it out of the task bar. Its client
// area is the design's, in twips at the window's DPI, and follows the DPI of the monitor
// it is on.
class WindowsWindow final : public DialogWindow, public ControlParent {
  public:
    WindowsWindow(Desktop& desktop, const WindowDesign& design);
    ~WindowsWindow() override;
    WindowsWindow(const WindowsWindow&) = delete;
    WindowsWindow& operator=(const WindowsWindow&) = delete;

    // The registered class of such windows; FindWindowW finds ours by it.
    static const wchar_t* WindowClass();

    void SetCaption(const Text& caption) override;
    Text Caption() const override { return caption_; }
    double WidthTwips() const override;
    double HeightTwips() const override;
    void Move(double leftTwips, double topTwips) override;
    double LeftTwips() const override;
    double TopTwips() const override;
    void SetVisible(bool visible) override;
    bool Visible() const override;
    void Activate() override;
    void OnFirstActivate(std::function<void()> handler) override { activate_ = std::move(handler); }
    void OnClose(std::function<void()> handler) override { close_ = std::move(handler); }
    // Nothing: its controls show the same, and screen readers are told of their changes.
    void Announce(const Text&) override {}

    ButtonControl& AddButton(const ControlDesign& design) override;
    LabelControl& AddLabel(const ControlDesign& design) override;
    PictureControl& AddPicture(const ControlDesign& design) override;
    PanelControl& AddPanel(const ControlDesign& design) override;
    ShapeControl& AddShape(const ControlDesign& design) override;

    HWND Handle() const override { return handle_; }
    UINT Dpi() const override { return dpi_; }
    Colour ForeColour() const override { return design_.foreColour; }
    HBRUSH BackgroundBrush() override { return BrushFor(design_.backColour); }
    HBRUSH BrushFor(Colour colour) override;
    HFONT FontFor(const ControlDesign& design) override;
    void PaintUnder(const WindowsChild& child, HDC dc) override;

  private:
    static LRESULT CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Receive(UINT message, WPARAM wParam, LPARAM lParam);
    void FitToClientArea();
    void ChangeDpi(UINT dpi, const RECT& suggested);
    void Command(int id);
    void KeepTheKeyboard();
    RECT OuterRect() const;

    Desktop& desktop_;
    WindowDesign design_;
    Text caption_;
    HWND owner_ = nullptr;
    HWND handle_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    bool activated_ = false;
    std::function<void()> activate_;
    std::function<void()> close_;
    std::vector<std::unique_ptr<WindowsChild>> children_;
    std::vector<WindowsButton*> buttons_;
    std::map<Colour, GdiObject<HBRUSH>> brushes_;
    std::map<std::tuple<std::string, double, bool>, GdiObject<HFONT>> fonts_;
};

}  // namespace cg
