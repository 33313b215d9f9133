#pragma once

#include <QImage>
#include <QLabel>

#include "platform/Controls.h"
#include "platform/HostPathMap.h"

namespace cg {

// A bitmap fitted into the control with its aspect kept, centred. Its accessible
// description names the file shown.
class QtPicture final : public QLabel, public PictureControl {
    Q_OBJECT

  public:
    QtPicture(const ControlDesign& design, HostPathMap& hostPaths, QWidget& parent);

    void SetVisible(bool visible) override { setVisible(visible); }
    bool Visible() const override { return !isHidden(); }
    void SetPictureFile(const Text& path) override;
    Text PictureFile() const override { return file_; }

  private:
    void Show(const QImage& image, const QString& fileName);

    HostPathMap& hostPaths_;
    Text file_;
};

}  // namespace cg
