#pragma once

#include <QColor>
#include <QWidget>

#include "platform/Controls.h"

namespace cg {

// A bevelled bar with one line of text; style 83 draws it as completed, style 84 as
// failed: a frame and a warning mark on its own fill, and a description that says so.
class QtShape final : public QWidget, public ShapeControl {
    Q_OBJECT

  public:
    QtShape(Desktop& desktop, const ControlDesign& design, QWidget& parent);

    void SetVisible(bool visible) override { setVisible(visible); }
    bool Visible() const override { return !isHidden(); }
    void SetCaption(const Text& caption) override;
    Text Caption() const override { return caption_; }
    void SetDescription(const Text& description) override;
    Text Description() const override { return description_; }
    void SetStyle(int style) override;
    int Style() const override { return style_; }
    // A bar drawn for the look alone, which assistive technology is not told of.
    bool Decorative() const { return decorative_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void ShowAccessibleDescription();

    Text caption_;
    Text description_;
    QString shownCaption_;
    int style_ = 0;
    QColor fore_;
    QColor back_;
    Qt::Alignment alignment_;
    bool decorative_;
};

}  // namespace cg
