#include "platform/linux/qt/QtAccessibility.h"

#include <QAccessibleWidget>

#include "platform/linux/qt/QtShape.h"
#include "platform/linux/qt/QtWindow.h"

namespace cg {

namespace {

QAccessibleInterface* AccessibleOf(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) {
        return nullptr;
    }
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(QtWindow::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::Dialog);
    }
    if (className == QLatin1String(QtShape::staticMetaObject.className())) {
        return new QAccessibleWidget(widget, QAccessible::StaticText);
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
