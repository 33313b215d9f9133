#include "platform/linux/qt/QtDesktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "tests/platform/linux/qt/HostPathFileSystem.h"

namespace cg::testing {
namespace {

class QtDesktopTest : public ::testing::Test {
  protected:
    testing::HostPathFileSystem fileSystem_;
    QtDesktop desktop_{fileSystem_};
};

TEST_F(QtDesktopTest, ScreenSizeIsThePrimaryScreenInTwips) {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    EXPECT_DOUBLE_EQ(desktop_.ScreenWidthTwips(), screen.width() * 15.0);
    EXPECT_DOUBLE_EQ(desktop_.ScreenHeightTwips(), screen.height() * 15.0);
}

TEST_F(QtDesktopTest, TheApplicationIconIsThe256ColourImage) {
    const QImage icon(QStringLiteral(":/cginstall/images/icon.png"));
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.format(), QImage::Format_Indexed8);
    EXPECT_EQ(icon.colorCount(), 256);
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
}

TEST_F(QtDesktopTest, TheLogoIsA24BitBitmap) {
    QFile logo(QStringLiteral(":/cginstall/images/logo.bmp"));
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    const QByteArray bytes = logo.readAll();
    ASSERT_GE(bytes.size(), 54);
    const auto word = [&](int at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at])) |
               static_cast<int>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    EXPECT_EQ(bytes.left(2), QByteArray("BM"));
    EXPECT_EQ(word(18), 41);
    EXPECT_EQ(word(22), 64);
    EXPECT_EQ(word(28), 24);
}

struct ShownBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    QString buttonText;
    bool modal = false;
    Qt::TextFormat format = Qt::AutoText;
};

// Reads the box once it is up, then presses its OK button as the user would.
ShownBox ShowAndPressOk(QtDesktop& desktop, const Text& text, MessageIcon icon,
                        const Text& caption) {
    ShownBox shown;
    QTimer::singleShot(0, [&shown] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        shown = {box->windowTitle(),
                 box->text(),
                 box->icon(),
                 static_cast<int>(box->buttons().size()),
                 box->buttons().value(0)->text(),
                 box->isModal(),
                 box->textFormat()};
        box->buttons().value(0)->click();
    });
    desktop.MessageBox(text, icon, caption);
    return shown;
}

TEST_F(QtDesktopTest, MessageBoxesShowTextIconCaptionAndOneOkButton) {
    const ShownBox critical =
        ShowAndPressOk(desktop_, "Game Directory NOT found.", MessageIcon::Critical, "Brasmoor");
    EXPECT_EQ(critical.caption, QStringLiteral("Brasmoor"));
    EXPECT_EQ(critical.text, QStringLiteral("Game Directory NOT found."));
    EXPECT_EQ(critical.icon, QMessageBox::Critical);
    EXPECT_EQ(critical.buttons, 1);
    EXPECT_EQ(critical.buttonText, QStringLiteral("OK"));
    EXPECT_TRUE(critical.modal);

    const ShownBox information = ShowAndPressOk(desktop_, "R-rated <b>notice</b>\r\nsecond line",
                                                MessageIcon::Information, "Br\xC3\xA4smoor");
    EXPECT_EQ(information.icon, QMessageBox::Information);
    EXPECT_EQ(information.caption, QString::fromUtf8("Bräsmoor"));
    EXPECT_EQ(information.text, QStringLiteral("R-rated <b>notice</b>\nsecond line"));
    EXPECT_EQ(information.format, Qt::PlainText);
}

TEST_F(QtDesktopTest, AQuestionBoxHasYesAndNoAndTellsWhichWasChosen) {
    for (const QMessageBox::StandardButton chosen : {QMessageBox::Yes, QMessageBox::No}) {
        ShownBox shown;
        QTimer::singleShot(0, [&shown, chosen] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown.caption = box->windowTitle();
            shown.text = box->text();
            shown.icon = box->icon();
            shown.buttons = static_cast<int>(box->buttons().size());
            shown.format = box->textFormat();
            box->button(chosen)->click();
        });
        const bool yes = desktop_.Ask("Undo <b>Knights of Ash</b>?", "Brasmoor");
        EXPECT_EQ(yes, chosen == QMessageBox::Yes);
        EXPECT_EQ(shown.caption, QStringLiteral("Brasmoor"));
        EXPECT_EQ(shown.text, QStringLiteral("Undo <b>Knights of Ash</b>?"));
        EXPECT_EQ(shown.icon, QMessageBox::Question);
        EXPECT_EQ(shown.buttons, 2);
        EXPECT_EQ(shown.format, Qt::PlainText);
    }
}

TEST_F(QtDesktopTest, YieldHandlesPostedEventsAndReturns) {
    int handled = 0;
    QObject receiver;
    QMetaObject::invokeMethod(
        &receiver, [&handled] { ++handled; }, Qt::QueuedConnection);
    QTimer::singleShot(0, &receiver, [&handled] { ++handled; });
    desktop_.Yield();
    EXPECT_EQ(handled, 2);
}

}  // namespace
}  // namespace cg::testing
