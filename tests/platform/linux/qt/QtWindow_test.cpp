#include "platform/linux/qt/QtWindow.h"

#include <gtest/gtest.h>

#include <QtTest/qtestspontaneevent.h>
#include <QAccessible>
#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTest>
#include <QWindow>

#include "tests/platform/linux/qt/QtWindowFixture.h"

namespace cg::testing {
namespace {

using QtWindowTest = testing::QtWindowFixture;

ControlDesign ButtonDesign(const std::string& name, int tabIndex, bool cancel = false) {
    ControlDesign design = testing::PlacedDesign(name, 72, 4176, 2676, 408);
    design.caption = name;
    design.cancel = cancel;
    design.tabIndex = tabIndex;
    return design;
}

TEST_F(QtWindowTest, ClientAreaIsTheDesignsTwipsInPixels) {
    EXPECT_EQ(Window().size(), QSize(376, 309));
    ShowActive();
    EXPECT_EQ(Window().size(), QSize(376, 309));
    EXPECT_EQ(Window().objectName(), QStringLiteral("frm_characterGroup"));
}

TEST_F(QtWindowTest, IsAFixedDialogWithOnlyACloseBox) {
    const Qt::WindowFlags flags = Window().windowFlags();
    EXPECT_EQ(Window().windowType(), Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_EQ(Window().minimumSize(), Window().maximumSize());
}

TEST_F(QtWindowTest, PaintsTheDesignsColours) {
    EXPECT_TRUE(Window().autoFillBackground());
    EXPECT_EQ(Window().palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_EQ(Window().palette().color(QPalette::WindowText), QColor(0, 0, 192));
    ShowActive();
    EXPECT_EQ(Window().grab().toImage().pixelColor(200, 150), QColor(0, 0, 128));
}

TEST_F(QtWindowTest, CaptionRoundTripsAndShowsInTheTitleBar) {
    EXPECT_EQ(Window().Caption(), "Quillane Character Group Installer");
    const Text caption = "Br\xC3\xA4smoor Character Group (Group 2 - players a,b,c,d) [*]";
    Window().SetCaption(caption);
    EXPECT_EQ(Window().Caption(), caption);
    Window().winId();
    EXPECT_EQ(Window().windowHandle()->title(), QString::fromUtf8(caption.c_str()));
}

TEST_F(QtWindowTest, CarriesTheProgramIcon) {
    EXPECT_FALSE(Window().windowIcon().isNull());
    EXPECT_EQ(Window().windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

void ExpectOuterCornerAt(QtWindow& window, QPoint corner) {
    QCoreApplication::processEvents();
    EXPECT_EQ(window.frameGeometry().topLeft(), corner);
    EXPECT_DOUBLE_EQ(window.LeftTwips(), corner.x() * 15.0);
    EXPECT_DOUBLE_EQ(window.TopTwips(), corner.y() * 15.0);
}

TEST_F(QtWindowTest, MovePlacesTheOuterCornerInTwips) {
    Window().Move(1500.0, 757.4);
    EXPECT_DOUBLE_EQ(Window().LeftTwips(), 1500.0);
    EXPECT_DOUBLE_EQ(Window().TopTwips(), 750.0);
    ShowActive();
    ExpectOuterCornerAt(Window(), QPoint(100, 50));
    Window().Move(450.0, 292.6);
    ExpectOuterCornerAt(Window(), QPoint(30, 20));
}

TEST_F(QtWindowTest, AWindowLargerThanTheScreenMayStartOffIt) {
    Window().Move(-300.0, -22.6);
    EXPECT_DOUBLE_EQ(Window().LeftTwips(), -300.0);
    EXPECT_DOUBLE_EQ(Window().TopTwips(), -30.0);
}

// The load step reads the outer size, which makes the native window, before it moves.
TEST_F(QtWindowTest, MoveAfterTheSizeWasAskedPlacesTheOuterCornerToo) {
    static_cast<void>(Window().WidthTwips());
    Window().winId();
    Window().Move(1500.0, 750.0);
    EXPECT_DOUBLE_EQ(Window().LeftTwips(), 1500.0);
    EXPECT_DOUBLE_EQ(Window().TopTwips(), 750.0);
    ShowActive();
    ExpectOuterCornerAt(Window(), QPoint(100, 50));
}

TEST_F(QtWindowTest, OuterSizeIncludesTheFrame) {
    EXPECT_GE(Window().WidthTwips(), 5640.0);
    EXPECT_GE(Window().HeightTwips(), 4635.0);
    ShowActive();
    const QRect frame = Window().frameGeometry();
    EXPECT_DOUBLE_EQ(Window().WidthTwips(), frame.width() * 15.0);
    EXPECT_DOUBLE_EQ(Window().HeightTwips(), frame.height() * 15.0);
    EXPECT_GE(frame.width(), 376);
    EXPECT_GE(frame.height(), 309);
}

TEST_F(QtWindowTest, VisibilityFollowsTheCalls) {
    EXPECT_FALSE(Window().Visible());
    Window().SetVisible(true);
    EXPECT_TRUE(Window().Visible());
    Window().SetVisible(false);
    EXPECT_FALSE(Window().Visible());
}

TEST_F(QtWindowTest, ShowingActivatesAndTheFirstActivationRunsOnceFromTheLoop) {
    int runs = 0;
    bool activeWhenRun = false;
    Window().OnFirstActivate([&] {
        ++runs;
        activeWhenRun = Window().isActiveWindow();
    });
    ShowActive();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(activeWhenRun);

    Window().SetVisible(false);
    Window().SetVisible(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

TEST_F(QtWindowTest, TheActivationHandlerIsQueuedNotRunInsideTheEvent) {
    int runs = 0;
    Window().OnFirstActivate([&] { ++runs; });
    QEvent activate(QEvent::WindowActivate);
    QCoreApplication::sendEvent(&Window(), &activate);
    EXPECT_EQ(runs, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
    QCoreApplication::sendEvent(&Window(), &activate);
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

// What the platform delivers when the user clicks the close box.
bool CloseByTheCloseBox(QWidget& window) {
    QCloseEvent close;
    QSpontaneKeyEvent::setSpontaneous(&close);
    // notify() keeps the mark that sendEvent() would clear.
    QCoreApplication::instance()->notify(&window, &close);
    return close.isAccepted();
}

TEST_F(QtWindowTest, TheCloseBoxCallsTheHandler) {
    int closes = 0;
    Window().OnClose([&] { ++closes; });
    ShowActive();
    EXPECT_TRUE(CloseByTheCloseBox(Window()));
    EXPECT_EQ(closes, 1);
}

TEST_F(QtWindowTest, ClosingFromWithinIsNoCloseBox) {
    int closes = 0;
    Window().OnClose([&] { ++closes; });
    ShowActive();
    EXPECT_TRUE(Window().close());
    EXPECT_FALSE(Window().Visible());
    EXPECT_EQ(closes, 0);
}

TEST_F(QtWindowTest, WithoutAHandlerTheWindowJustCloses) {
    ShowActive();
    EXPECT_TRUE(CloseByTheCloseBox(Window()));
    EXPECT_TRUE(Window().close());
    EXPECT_FALSE(Window().Visible());
}

struct EscapeCase {
    bool visible;
    bool enabled;
    int clicks;
};

class QtWindowEscapeTest : public testing::QtWindowFixture,
                           public ::testing::WithParamInterface<EscapeCase> {};

// Escape clicks the cancel button, and only while the user could click it.
TEST_P(QtWindowEscapeTest, ClicksTheCancelButtonOnlyWhenShownAndEnabled) {
    int cancelClicks = 0;
    int otherClicks = 0;
    ButtonControl& other = Window().AddButton(ButtonDesign("cmd_install", 1));
    ButtonControl& cancel = Window().AddButton(ButtonDesign("cmd_end", 0, true));
    other.OnClick([&] { ++otherClicks; });
    cancel.OnClick([&] { ++cancelClicks; });
    cancel.SetVisible(GetParam().visible);
    cancel.SetEnabled(GetParam().enabled);
    ShowActive();
    QTest::keyClick(&Window(), Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, GetParam().clicks);
    EXPECT_EQ(otherClicks, 0);
}

INSTANTIATE_TEST_SUITE_P(States, QtWindowEscapeTest,
                         ::testing::Values(EscapeCase{true, true, 1}, EscapeCase{false, true, 0},
                                           EscapeCase{true, false, 0},
                                           EscapeCase{false, false, 0}));

TEST_F(QtWindowTest, EscapeReachesTheWindowFromAFocusedButton) {
    int cancelClicks = 0;
    ButtonControl& install = Window().AddButton(ButtonDesign("cmd_install", 1));
    Window().AddButton(ButtonDesign("cmd_end", 0, true)).OnClick([&] { ++cancelClicks; });
    ShowActive();
    auto& installWidget = WidgetOf<QPushButton>(install);
    installWidget.setFocus();
    QTest::keyClick(&installWidget, Qt::Key_Escape);
    EXPECT_EQ(cancelClicks, 1);
}

struct FocusStep {
    Qt::Key key;
    QWidget* focusAfter;
};

// Types each key where the focus is and checks where the focus goes.
void ExpectFocusPath(std::initializer_list<FocusStep> steps) {
    for (const FocusStep& step : steps) {
        QTest::keyClick(QApplication::focusWidget(), step.key);
        EXPECT_EQ(QApplication::focusWidget(), step.focusAfter);
    }
}

TEST_F(QtWindowTest, FocusMovesByTabIndex) {
    auto& second = WidgetOf<QPushButton>(Window().AddButton(ButtonDesign("second", 2)));
    auto& first = WidgetOf<QPushButton>(Window().AddButton(ButtonDesign("first", 0)));
    auto& middle = WidgetOf<QPushButton>(Window().AddButton(ButtonDesign("middle", 1)));
    ShowActive();
    first.setFocus();
    ASSERT_EQ(QApplication::focusWidget(), &first);
    ExpectFocusPath({{Qt::Key_Tab, &middle}, {Qt::Key_Tab, &second}, {Qt::Key_Tab, &first}});
}

TEST_F(QtWindowTest, TabAndBacktabPassOverButtonsThatCannotBeClicked) {
    auto& first = WidgetOf<QPushButton>(Window().AddButton(ButtonDesign("first", 0)));
    ButtonControl& disabled = Window().AddButton(ButtonDesign("disabled", 1));
    ButtonControl& hidden = Window().AddButton(ButtonDesign("hidden", 2));
    auto& last = WidgetOf<QPushButton>(Window().AddButton(ButtonDesign("last", 3)));
    disabled.SetEnabled(false);
    hidden.SetVisible(false);
    ShowActive();
    first.setFocus();
    ExpectFocusPath({{Qt::Key_Tab, &last}, {Qt::Key_Backtab, &first}, {Qt::Key_Backtab, &last}});
}

// The installer's buttons as they come: made in the window's order, hidden until the
// window has become active, so no button has the focus before the first Tab.
class QtWindowFreshFocusTest : public testing::QtWindowFixture {
  protected:
    void SetUp() override {
        ControlDesign installDesign = ButtonDesign("cmd_install", 1);
        ControlDesign endDesign = ButtonDesign("cmd_end", 0, true);
        installDesign.visible = endDesign.visible = false;
        ButtonControl& install = Window().AddButton(installDesign);
        ButtonControl& end = Window().AddButton(endDesign);
        Window().AddLabel(testing::PlacedDesign("label", 0, 0, 300, 300));
        ShowActive();
        install.SetVisible(true);
        end.SetVisible(true);
        install_ = &WidgetOf<QPushButton>(install);
        end_ = &WidgetOf<QPushButton>(end);
    }

    QPushButton* install_ = nullptr;
    QPushButton* end_ = nullptr;
};

TEST_F(QtWindowFreshFocusTest, TabFollowsTheTabIndexNotTheOrderOfMaking) {
    ASSERT_EQ(QApplication::focusWidget(), &Window());
    ExpectFocusPath({{Qt::Key_Tab, end_}, {Qt::Key_Tab, install_}});
}

// Space on Install starts an installation, which disables Install: a second Space must
// not reach End, which would end the program in the middle of the installation.
TEST_F(QtWindowFreshFocusTest, ADisabledButtonGivesTheKeyboardBackToTheWindow) {
    int endClicks = 0;
    dynamic_cast<ButtonControl&>(*end_).OnClick([&] { ++endClicks; });
    auto& install = dynamic_cast<ButtonControl&>(*install_);
    install.OnClick([&] { install.SetEnabled(false); });
    ExpectFocusPath({{Qt::Key_Tab, end_}, {Qt::Key_Tab, install_}, {Qt::Key_Space, &Window()}});
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(endClicks, 0);
    install.SetEnabled(true);
    ExpectFocusPath({{Qt::Key_Tab, end_}});
}

// A message box during activation takes the keyboard and gives it back.
TEST_F(QtWindowFreshFocusTest, ActiveAgainAfterAnotherWindowNoButtonHasTheFocus) {
    {
        QWidget box;
        box.show();
        box.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    }
    Window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window()));
    EXPECT_EQ(QApplication::focusWidget(), &Window());
}

TEST_F(QtWindowTest, LaterControlsLieOnTop) {
    const ControlDesign under = testing::PlacedDesign("under", 150, 150, 1500, 300);
    ControlDesign over = under;
    over.name = "over";
    Window().AddLabel(under);
    Window().AddLabel(over);
    EXPECT_EQ(Window().childAt(20, 15)->objectName(), QStringLiteral("over"));
}

TEST_F(QtWindowTest, IsADialogNamedByItsCaption) {
    Window().SetCaption("Brasmoor Character Group (Group 2 - player a)");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&Window());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Dialog);
    EXPECT_EQ(accessible->text(QAccessible::Name),
              QStringLiteral("Brasmoor Character Group (Group 2 - player a)"));
}

}  // namespace
}  // namespace cg::testing
