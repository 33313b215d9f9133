#pragma once

#include <QImage>
#include <QLabel>

#include "platform/Controls.h"
#include "platform/HostPathMap.h"

namespace cg {

// A bitmap fitted into the control with its aspect kept, centred.
class QtPicture final : public QLabel, public PictureControl {
    Q_OBJECT

  public:
    QtPicture(const ControlDesign& design, HostPathMap& hostPaths, QWidget& parent);

    void SetVisible(bool visible) override { setVisible(visible); }
    bool Visible() const override { return !isHidden(); }
    void SetPictureFile(const Text& path) override;
    Text PictureFile() const override { return file_; }
    void SetName(const Text& name) override;
    Text Name() const override { return name_; }
    void SetDescription(const Text& description) override;
    Text Description() const override { return description_; }

  private:
    void Show(const QImage& image);

    HostPathMap& hostPaths_;
    Text file_;
    Text name_;
    Text description_;
};

}  // namespace cg
