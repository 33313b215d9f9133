#pragma once

#include <functional>

#include "platform/Controls.h"
#include "platform/windows/AccessibleControl.h"
#include "platform/windows/Geometry.h"

namespace cg {

class WindowsChild;

// What a control needs of the dialog it sits on.
class ControlParent {
  public:
    virtual ~ControlParent() = default;
    virtual HWND Handle() const = 0;
    virtual UINT Dpi() const = 0;
    virtual Colour ForeColour() const = 0;
    virtual HBRUSH BackgroundBrush() = 0;
    virtual HBRUSH BrushFor(Colour colour) = 0;
    // The control's font, or the dialog's default font, at the dialog's DPI.
    virtual HFONT FontFor(const ControlDesign& design) = 0;
    // Draws into the child's context what lies under it: the dialog's background and
    // the controls made before it.
    virtual void PaintUnder(const WindowsChild& child, HDC dc) = 0;
};

// A control as a child window of its dialog, placed and lettered at the dialog's DPI.
// Its window text is its caption, so screen readers and UI automation read it.
class WindowsChild {
  public:
    WindowsChild(ControlParent& window, const ControlDesign& design, const wchar_t* windowClass,
                 DWORD style, int id = 0);
    virtual ~WindowsChild();
    WindowsChild(const WindowsChild&) = delete;
    WindowsChild& operator=(const WindowsChild&) = delete;

    // The control of a child window of ours, or nothing.
    static WindowsChild* FromHandle(HWND handle);

    HWND Handle() const { return handle_; }
    const ControlDesign& Design() const { return design_; }
    void Place(UINT dpi);

    // The window's answers to its child's notifications.
    virtual void Clicked() {}
    virtual void DrawItem(const DRAWITEMSTRUCT&) {}
    // Draws the control's own content, in its client coordinates, for a label over it.
    virtual void PaintContent(HDC) {}
    // What screen readers and UI automation are told of the control.
    virtual AccessibleFacts Facts() const = 0;

  protected:
    void Show(bool visible);
    bool Shown() const { return visible_; }
    void SetText(const Text& text);
    // Repaints the control and the labels over it, which show it through their backs.
    void RepaintWithLabelsOver();
    ControlParent& Window() { return window_; }

  private:
    static LRESULT CALLBACK Answer(HWND handle, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR, DWORD_PTR);

    ControlParent& window_;
    ControlDesign design_;
    HWND handle_;
    bool visible_;
};

// A label lies over the controls made before it. Its back is transparent: it draws what
// lies under it, then its text.
class WindowsLabel final : public WindowsChild, public LabelControl {
  public:
    WindowsLabel(ControlParent& window, const ControlDesign& design);
    void SetCaption(const Text& caption) override;
    Text Caption() const override { return caption_; }
    void SetVisible(bool visible) override { Show(visible); }
    bool Visible() const override { return Shown(); }
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    void PaintContent(HDC dc) override;
    AccessibleFacts Facts() const override;

  private:
    Text caption_;
};

class WindowsButton final : public WindowsChild, public ButtonControl {
  public:
    WindowsButton(ControlParent& window, const ControlDesign& design, int id);
    Text Caption() const override { return Design().caption; }
    void SetVisible(bool visible) override { Show(visible); }
    bool Visible() const override { return Shown(); }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override;
    void OnClick(std::function<void()> handler) override { click_ = std::move(handler); }
    void Clicked() override;
    void DrawItem(const DRAWITEMSTRUCT& item) override;
    AccessibleFacts Facts() const override;

  private:
    std::function<void()> click_;
    bool gaveTheFocusAway_ = false;
};

// Controls that paint themselves.
class PaintedChild : public WindowsChild {
  public:
    PaintedChild(ControlParent& window, const ControlDesign& design);
    // Registers the window class of painted controls, once.
    static const wchar_t* WindowClass();

    void PaintContent(HDC dc) override;

  protected:
    virtual void Paint(HDC dc, const RECT& area) = 0;
    void Repaint() { RepaintWithLabelsOver(); }
    // Tells screen readers and UI automation that the control has changed.
    void Notify(DWORD event) const;

  private:
    static LRESULT CALLBACK Procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
};

class WindowsPicture final : public PaintedChild, public PictureControl {
  public:
    WindowsPicture(ControlParent& window, const ControlDesign& design);
    void SetVisible(bool visible) override { Show(visible); }
    bool Visible() const override { return Shown(); }
    void SetPictureFile(const Text& path) override;
    Text PictureFile() const override { return file_; }
    // The name is the window text, which screen readers read.
    void SetName(const Text& name) override;
    Text Name() const override { return name_; }
    void SetDescription(const Text& description) override { description_ = description; }
    Text Description() const override { return description_; }

  protected:
    void Paint(HDC dc, const RECT& area) override;
    AccessibleFacts Facts() const override;

  private:
    Text file_;
    Text name_;
    Text description_;
    GdiObject<HBITMAP> bitmap_;
};

class WindowsPanel final : public PaintedChild, public PanelControl {
  public:
    WindowsPanel(ControlParent& window, const ControlDesign& design);
    void SetPercent(int percent) override;
    int Percent() const override { return percent_; }

  protected:
    void Paint(HDC dc, const RECT& area) override;
    AccessibleFacts Facts() const override;

  private:
    int percent_ = 0;
};

// The banner, a status whose changes are told to screen readers as they come, and the
// bars. Its description is its tool tip, made when a description is first set.
class WindowsShape final : public PaintedChild, public ShapeControl {
  public:
    WindowsShape(Desktop& desktop, ControlParent& window, const ControlDesign& design);
    ~WindowsShape() override;
    WindowsShape(const WindowsShape&) = delete;
    WindowsShape& operator=(const WindowsShape&) = delete;

    void SetVisible(bool visible) override { Show(visible); }
    bool Visible() const override { return Shown(); }
    void SetCaption(const Text& caption) override;
    Text Caption() const override { return caption_; }
    void SetDescription(const Text& description) override;
    Text Description() const override { return description_; }
    void SetStyle(int style) override;
    int Style() const override { return style_; }

  protected:
    void Paint(HDC dc, const RECT& area) override;
    AccessibleFacts Facts() const override;

  private:
    Text caption_;
    Text description_;
    HWND tip_ = nullptr;
    int style_ = 0;
};

}  // namespace cg
