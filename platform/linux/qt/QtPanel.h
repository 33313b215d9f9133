#pragma once

#include <QProgressBar>

#include "platform/Controls.h"

namespace cg {

// The 3-D panel as a progress bar; its percentage is its accessible value.
class QtPanel final : public QProgressBar, public PanelControl {
    Q_OBJECT

  public:
    QtPanel(const ControlDesign& design, QWidget& parent);

    // The bar repaints only when the value it shows changes.
    void SetPercent(int percent) override;
    int Percent() const override { return value(); }
};

}  // namespace cg
