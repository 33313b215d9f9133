#pragma once

#include <QLabel>

#include "platform/Controls.h"

namespace cg {

// Plain text that wraps at word boundaries within the label's fixed size.
class QtLabel final : public QLabel, public LabelControl {
    Q_OBJECT

  public:
    QtLabel(const ControlDesign& design, QWidget& parent);

    void SetCaption(const Text& caption) override;
    Text Caption() const override { return caption_; }
    void SetVisible(bool visible) override { setVisible(visible); }
    bool Visible() const override { return !isHidden(); }

  private:
    Text caption_;
};

}  // namespace cg
