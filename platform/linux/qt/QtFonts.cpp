#include "platform/linux/qt/QtFonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "platform/FontFaces.h"
#include "platform/linux/qt/QtConvert.h"

namespace cg {

namespace {

constexpr double kSmallestReadablePoints = 6.0;
constexpr double kDefaultPoints = 8.25;

template <std::size_t count>
QStringList Families(const std::array<std::string_view, count>& faces) {
    QStringList families;
    for (const std::string_view face : faces) {
        families << QString::fromLatin1(face.data(), static_cast<qsizetype>(face.size()));
    }
    return families;
}

bool IsSerifName(const QString& family) {
    const QString name = family.toLower();
    if (name.contains(QLatin1String("sans"))) {
        return false;
    }
    return name.contains(QLatin1String("serif")) || name.contains(QLatin1String("times")) ||
           name.contains(QLatin1String("roman")) || name.contains(QLatin1String("georgia"));
}

// The installed spelling of a family that can be drawn near the wanted size.
QString InstalledFamily(const QString& wanted, double points) {
    const QStringList installed = QFontDatabase::families();
    const auto found = std::find_if(installed.begin(), installed.end(), [&](const QString& f) {
        return f.compare(wanted, Qt::CaseInsensitive) == 0;
    });
    if (found == installed.end()) {
        return {};
    }
    if (QFontDatabase::isScalable(*found)) {
        return *found;
    }
    const QList<int> sizes = QFontDatabase::pointSizes(*found);
    const bool near = std::any_of(sizes.begin(), sizes.end(),
                                  [&](int size) { return std::abs(size - points) <= 1.0; });
    return near ? *found : QString();
}

}  // namespace

QFont ResolveFont(const FontDesign& design) {
    const QString wanted = ToQString(design.family);
    const double points =
        design.pointSize > 0 ? std::max(design.pointSize, kSmallestReadablePoints) : kDefaultPoints;
    const bool serif = IsSerifName(wanted);

    QStringList candidates{wanted};
    candidates += serif ? Families(kSerifFaces) : Families(kSansFaces);

    QFont font;
    font.setStyleHint(serif ? QFont::Serif : QFont::SansSerif);
    font.setFamily(serif ? QStringLiteral("serif") : QStringLiteral("sans-serif"));
    for (const QString& candidate : candidates) {
        const QString family = InstalledFamily(candidate, points);
        if (!family.isEmpty()) {
            font.setFamily(family);
            break;
        }
    }
    font.setPointSizeF(points);
    font.setBold(design.bold);
    return font;
}

QFont DefaultWindowFont() {
    return ResolveFont(FontDesign{"MS Sans Serif", kDefaultPoints, false});
}

}  // namespace cg
