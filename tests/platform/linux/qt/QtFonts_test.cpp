#include "platform/linux/qt/QtFonts.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace cg::testing {
namespace {

bool Installed(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

// The fonts of the window's table and odd requests: each ends on an installed face
// at a readable size, bold as asked.
TEST(QtFontsTest, EveryRequestEndsOnAnInstalledReadableFont) {
    const FontDesign cases[] = {{"MS Sans Serif", 8.25, true}, {"MS Serif", 12, true},
                                {"No Such Family", 10, false}, {"", 8.25, false},
                                {"MS Sans Serif", 0, false},   {"MS Sans Serif", 1, false}};
    for (const FontDesign& design : cases) {
        const QFont font = ResolveFont(design);
        const QFontInfo shown(font);
        EXPECT_TRUE(Installed(shown.family()))
            << design.family << " -> " << shown.family().toStdString();
        EXPECT_GE(font.pointSizeF(), 6.0) << design.family << ' ' << design.pointSize;
        EXPECT_GE(shown.pixelSize(), 8) << design.family << ' ' << design.pointSize;
        EXPECT_EQ(shown.bold(), design.bold) << design.family;
    }
}

TEST(QtFontsTest, KeepsTheAskedSizeWhenReadable) {
    EXPECT_DOUBLE_EQ(ResolveFont({"MS Sans Serif", 8.25, false}).pointSizeF(), 8.25);
    EXPECT_DOUBLE_EQ(ResolveFont({"MS Serif", 12, false}).pointSizeF(), 12);
}

TEST(QtFontsTest, AnInstalledFamilyIsTakenWhateverItsCase) {
    const QString family = QFontDatabase::families().value(0);
    ASSERT_FALSE(family.isEmpty());
    const QByteArray asked = family.toLower().toUtf8();
    EXPECT_EQ(ResolveFont({asked.toStdString(), 9, false}).family(), family);
}

bool NamesASerifFace(const QString& family) {
    return !family.contains(QLatin1String("Sans")) &&
           (family.contains(QLatin1String("Serif")) || family.contains(QLatin1String("Roman")) ||
            family.contains(QLatin1String("Times")));
}

// On a machine with the common free faces the old dialog faces keep their kind.
TEST(QtFontsTest, MissingFamiliesFallBackToTheirKind) {
    if (!Installed("DejaVu Sans") || !Installed("DejaVu Serif")) {
        GTEST_SKIP() << "the DejaVu faces are not installed";
    }
    EXPECT_FALSE(NamesASerifFace(ResolveFont({"MS Sans Serif", 8.25, true}).family()));
    EXPECT_TRUE(NamesASerifFace(ResolveFont({"MS Serif", 12, true}).family()));
    EXPECT_TRUE(NamesASerifFace(ResolveFont({"Some Roman", 12, false}).family()));
}

TEST(QtFontsTest, TheWindowFontIsTheDialogSansAtEightPoints) {
    const QFont font = DefaultWindowFont();
    EXPECT_EQ(font.family(), ResolveFont({"MS Sans Serif", 8.25, false}).family());
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 8.25);
    EXPECT_FALSE(font.bold());
}

}  // namespace
}  // namespace cg::testing
