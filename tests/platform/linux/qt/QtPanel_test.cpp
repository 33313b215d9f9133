#include "platform/linux/qt/QtPanel.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QTest>

#include "tests/platform/linux/qt/QtWindowFixture.h"

namespace cg::testing {
namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
  public:
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        }
        return false;
    }
};

class QtPanelTest : public testing::QtWindowFixture {
  protected:
    QtPanel& AddPanel() {
        return WidgetOf<QtPanel>(
            Window().AddPanel(testing::PlacedDesign("progressBar1", 90, 3870, 5445, 240)));
    }
};

TEST_F(QtPanelTest, StandsWhereTheDesignSaysAndStartsAtNothing) {
    QtPanel& panel = AddPanel();
    EXPECT_EQ(panel.geometry(), QRect(6, 258, 363, 16));
    EXPECT_EQ(panel.objectName(), QStringLiteral("progressBar1"));
    EXPECT_EQ(panel.Percent(), 0);
    EXPECT_FALSE(panel.isHidden());
}

TEST_F(QtPanelTest, TakesEveryPercentageAndClampsTheRest) {
    QtPanel& panel = AddPanel();
    const struct {
        int set;
        int shown;
    } cases[] = {{0, 0}, {1, 1}, {50, 50}, {99, 99}, {100, 100}, {101, 100}, {-5, 0}, {32767, 100}};
    for (const auto& c : cases) {
        panel.SetPercent(c.set);
        EXPECT_EQ(panel.Percent(), c.shown) << c.set;
        EXPECT_EQ(panel.value(), c.shown) << c.set;
    }
}

TEST_F(QtPanelTest, ThePercentageIsTheAccessibleValue) {
    QtPanel& panel = AddPanel();
    panel.SetPercent(42);
    QAccessibleValueInterface* value =
        QAccessible::queryAccessibleInterface(&panel)->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 42);
    EXPECT_EQ(value->minimumValue().toInt(), 0);
    EXPECT_EQ(value->maximumValue().toInt(), 100);
}

TEST_F(QtPanelTest, RepaintsOnlyWhenTheValueChanges) {
    QtPanel& panel = AddPanel();
    ShowActive();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window()));
    panel.SetPercent(30);
    QCoreApplication::processEvents();
    PaintCounter counter;
    panel.installEventFilter(&counter);

    const struct {
        int set;
        int paints;
    } steps[] = {{30, 0}, {30, 0}, {31, 1}, {150, 2}, {100, 2}, {-3, 3}, {0, 3}};
    for (const auto& step : steps) {
        panel.SetPercent(step.set);
        QCoreApplication::processEvents();
        EXPECT_EQ(counter.paints, step.paints) << step.set;
    }
}

}  // namespace
}  // namespace cg::testing
