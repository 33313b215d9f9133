#include "platform/linux/qt/QtPicture.h"

#include <QImageReader>
#include <QPixmap>

#include "platform/linux/qt/QtConvert.h"

namespace cg {

namespace {

const QString kLogoResource = QStringLiteral(":/cginstall/images/logo.bmp");

}  // namespace

QtPicture::QtPicture(const ControlDesign& design, HostPathMap& hostPaths, QWidget& parent)
    : QLabel(&parent), hostPaths_(hostPaths) {
    setAlignment(Qt::AlignCenter);
    PlaceWidget(*this, design);
    setAccessibleName(ToDisplayText(design.accessibleName));
    if (design.picture == BuiltInPicture::Logo) {
        Show(QImage(kLogoResource));
    }
}

void QtPicture::SetPictureFile(const Text& path) {
    file_ = path;
    QImage image;
    if (const std::optional<std::string> host = hostPaths_.ToHostPath(path)) {
        QImageReader reader(ToQString(*host));
        reader.setDecideFormatFromContent(true);
        image = reader.read();
    }
    Show(image);
}

void QtPicture::SetName(const Text& name) {
    name_ = name;
    setAccessibleName(ToDisplayText(name));
}

void QtPicture::SetDescription(const Text& description) {
    description_ = description;
    setAccessibleDescription(ToDisplayText(description));
}

void QtPicture::Show(const QImage& image) {
    if (image.isNull() || width() <= 0 || height() <= 0) {
        clear();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    QPixmap fitted = QPixmap::fromImage(
        image.scaled(size() * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    fitted.setDevicePixelRatio(ratio);
    setPixmap(fitted);
}

}  // namespace cg
