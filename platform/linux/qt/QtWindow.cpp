#include "platform/linux/qt/QtWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPointer>
#include <algorithm>
#include <iterator>

#include "platform/linux/qt/QtButton.h"
#include "platform/linux/qt/QtConvert.h"
#include "platform/linux/qt/QtFonts.h"
#include "platform/linux/qt/QtLabel.h"
#include "platform/linux/qt/QtPanel.h"
#include "platform/linux/qt/QtPicture.h"
#include "platform/linux/qt/QtShape.h"
#include "platform/linux/qt/X11WindowHints.h"

namespace cg {

namespace {

constexpr Qt::WindowFlags kFixedDialog = Qt::Dialog | Qt::CustomizeWindowHint |
                                         Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                         Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

QtWindow::QtWindow(Desktop& desktop, HostPathMap& hostPaths, const WindowDesign& design)
    : QWidget(nullptr, kFixedDialog), desktop_(desktop), hostPaths_(hostPaths) {
    setObjectName(ToQString(design.name));
    setFixedSize(PixelsFromTwips(design.clientWidth), PixelsFromTwips(design.clientHeight));
    setAutoFillBackground(true);
    SetPaletteColour(*this, QPalette::Window, ToQColor(design.backColour));
    SetPaletteColour(*this, QPalette::WindowText, ToQColor(design.foreColour));
    setFont(DefaultWindowFont());
    // The window keeps the keyboard itself until a Tab gives it to a button; otherwise
    // Qt would hand it to the first button made whenever the window becomes active
    // again, after a message box for instance.
    setFocusPolicy(Qt::ClickFocus);
    SetCaption(design.caption);
}

void QtWindow::SetCaption(const Text& caption) {
    caption_ = caption;
    setWindowTitle(ToWindowTitle(caption));
}

QMargins QtWindow::FrameMargins() const {
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins shown(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    if (!shown.isNull()) {
        frame_ = shown;
    } else if (!frame_ && !frameRequested_) {
        // Not framed yet: ask the window manager what it will put around us.
        frameRequested_ = true;
        frame_ = RequestFrameExtents(windowFlags(), size());
    }
    return frame_.value_or(QMargins());
}

double QtWindow::WidthTwips() const {
    const QMargins frame = FrameMargins();
    return static_cast<double>(width() + frame.left() + frame.right()) * kTwipsPerPixel;
}

double QtWindow::HeightTwips() const {
    const QMargins frame = FrameMargins();
    return static_cast<double>(height() + frame.top() + frame.bottom()) * kTwipsPerPixel;
}

// A window's position is that of its frame's top-left corner.
void QtWindow::Move(double leftTwips, double topTwips) {
    move(PixelsFromTwips(leftTwips), PixelsFromTwips(topTwips));
}

double QtWindow::LeftTwips() const {
    return static_cast<double>(x()) * kTwipsPerPixel;
}

double QtWindow::TopTwips() const {
    return static_cast<double>(y()) * kTwipsPerPixel;
}

void QtWindow::SetVisible(bool visible) {
    setVisible(visible);
    if (visible) {
        // Without a window manager nobody else gives the window the focus.
        Activate();
    }
}

void QtWindow::Activate() {
    raise();
    activateWindow();
}

void QtWindow::setVisible(bool visible) {
    if (visible && !isVisible()) {
        MarkSkipTaskbar(*this);
    }
    QWidget::setVisible(visible);
}

void QtWindow::OnFirstActivate(std::function<void()> handler) {
    activate_ = std::move(handler);
}

ButtonControl& QtWindow::AddButton(const ControlDesign& design) {
    auto* button = new QtButton(design, *this);
    // Equal tab indexes keep the order in which the buttons were made.
    const auto place = std::upper_bound(
        buttons_.begin(), buttons_.end(), button->TabIndex(),
        [](int tabIndex, const QtButton* other) { return tabIndex < other->TabIndex(); });
    buttons_.insert(place, button);
    return *button;
}

LabelControl& QtWindow::AddLabel(const ControlDesign& design) {
    return *new QtLabel(design, *this);
}

PictureControl& QtWindow::AddPicture(const ControlDesign& design) {
    return *new QtPicture(design, hostPaths_, *this);
}

PanelControl& QtWindow::AddPanel(const ControlDesign& design) {
    return *new QtPanel(design, *this);
}

ShapeControl& QtWindow::AddShape(const ControlDesign& design) {
    return *new QtShape(desktop_, design, *this);
}

bool QtWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate && !activated_) {
        activated_ = true;
        // From the event loop, not from inside the activation's own dispatch.
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> handler = activate_;
                if (handler) {
                    handler();
                }
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void QtWindow::changeEvent(QEvent* event) {
    // Some window managers offer a minimize button whatever the window asks for; out of
    // the task bar, a minimized window could not be brought back.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        QMetaObject::invokeMethod(
            this, [this] { showNormal(); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void QtWindow::CloseAsTheUserDoes() {
    const std::function<void()> handler = close_;
    if (handler) {
        handler();
    }
    close();
}

void QtWindow::closeEvent(QCloseEvent* event) {
    // Only the close box: closes from within, such as the application quitting, are not
    // the user's.
    const std::function<void()> handler = close_;
    if (event->spontaneous() && handler) {
        handler();
    }
    event->accept();
}

void QtWindow::keyPressEvent(QKeyEvent* event) {
    if (!event->matches(QKeySequence::Cancel)) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // Guarded, since a click may end the program or take the window away.
    std::vector<QPointer<QtButton>> cancels;
    for (QtButton* button : buttons_) {
        if (button->IsCancel()) {
            cancels.emplace_back(button);
        }
    }
    for (const QPointer<QtButton>& button : cancels) {
        if (button) {
            button->ClickIfAvailable();
        }
    }
}

// Qt's focus chain holds the widgets in the order they were made, and setTabOrder()
// leaves two buttons alone once they follow each other round the circle, whichever comes
// first after the window. So a Tab from a window where no button has the focus would
// reach the buttons in the order they were made; Tab walks them by tab index instead.
bool QtWindow::focusNextPrevChild(bool next) {
    std::vector<QtButton*> reachable;
    std::copy_if(buttons_.begin(), buttons_.end(), std::back_inserter(reachable),
                 [](const QtButton* button) { return button->isVisible() && button->isEnabled(); });
    if (reachable.empty()) {
        return false;
    }
    const auto current = std::find(reachable.begin(), reachable.end(), focusWidget());
    QtButton* target = nullptr;
    if (current == reachable.end()) {
        target = next ? reachable.front() : reachable.back();
    } else if (next) {
        target = current + 1 == reachable.end() ? reachable.front() : *(current + 1);
    } else {
        target = current == reachable.begin() ? reachable.back() : *(current - 1);
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

}  // namespace cg
