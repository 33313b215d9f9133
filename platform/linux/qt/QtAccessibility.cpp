#include "platform/linux/qt/QtAccessibility.h"

#include <QAccessibleWidget>

#include "platform/linux/qt/QtShape.h"
#include "platform/linux/qt/QtWindow.h"

namespace cg {

namespace {

bool IsDecorative(const QObject* object) {
    const auto* shape = qobject_cast<const QtShape*>(object);
    return shape != nullptr && shape->Decorative();
}

// The dialog, without the controls that are drawn for the look alone.
class AccessibleWindow final : public QAccessibleWidget {
  public:
    explicit AccessibleWindow(QWidget* window) : QAccessibleWidget(window, QAccessible::Dialog) {}

    int childCount() const override { return static_cast<int>(Told().size()); }

    QAccessibleInterface* child(int index) const override {
        const QWidgetList told = Told();
        return index >= 0 && index < told.size()
                   ? QAccessible::queryAccessibleInterface(told[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return child == nullptr
                   ? -1
                   : static_cast<int>(Told().indexOf(qobject_cast<QWidget*>(child->object())));
    }

  private:
    QWidgetList Told() const {
        QWidgetList told;
        for (QObject* object : widget()->children()) {
            auto* child = qobject_cast<QWidget*>(object);
            if (child != nullptr && !child->isWindow() && !IsDecorative(child)) {
                told << child;
            }
        }
        return told;
    }
};

QAccessibleInterface* AccessibleOf(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(QtWindow::staticMetaObject.className())) {
        return new AccessibleWindow(widget);
    }
    // The banner tells the state of things, and its changes are the results.
    if (className == QLatin1String(QtShape::staticMetaObject.className())) {
        return new QAccessibleWidget(
            widget, IsDecorative(widget) ? QAccessible::Separator : QAccessible::StatusBar);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleRoles() {
    static const bool installed = [] {
        QAccessible::installFactory(&AccessibleOf);
        return true;
    }();
    static_cast<void>(installed);
}

}  // namespace cg
