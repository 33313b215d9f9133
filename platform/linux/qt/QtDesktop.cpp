#include "platform/linux/qt/QtDesktop.h"

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QScreen>
#include <chrono>

#include "platform/linux/qt/QtAccessibility.h"
#include "platform/linux/qt/QtConvert.h"
#include "platform/linux/qt/QtWindow.h"

namespace cg {

namespace {

const QString kIconResource = QStringLiteral(":/cginstall/images/icon.png");
constexpr std::chrono::milliseconds kEndCheckInterval{50};

QSize ScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

// The button chosen. The text is shown as it is, never as markup.
int ShowBox(QMessageBox::Icon icon, const Text& text, const Text& caption,
            QMessageBox::StandardButtons buttons) {
    QMessageBox box(icon, ToWindowTitle(caption), ToDisplayText(text), buttons,
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    return box.exec();
}

}  // namespace

QtDesktop::QtDesktop(HostPathMap& hostPaths) : hostPaths_(hostPaths) {
    InstallAccessibleRoles();
    QApplication::setWindowIcon(QIcon(kIconResource));
}

std::unique_ptr<DialogWindow> QtDesktop::CreateWindow(const WindowDesign& design) {
    return std::make_unique<QtWindow>(*this, hostPaths_, design);
}

double QtDesktop::ScreenWidthTwips() const {
    return static_cast<double>(ScreenSize().width()) * kTwipsPerPixel;
}

double QtDesktop::ScreenHeightTwips() const {
    return static_cast<double>(ScreenSize().height()) * kTwipsPerPixel;
}

void QtDesktop::MessageBox(const Text& text, MessageIcon icon, const Text& caption) {
    ShowBox(icon == MessageIcon::Critical ? QMessageBox::Critical : QMessageBox::Information, text,
            caption, QMessageBox::Ok);
}

bool QtDesktop::Ask(const Text& question, const Text& caption) {
    return ShowBox(QMessageBox::Question, question, caption, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void QtDesktop::CloseWindowsWhen(std::function<bool()> endRequested) {
    endRequested_ = std::move(endRequested);
    endCheck_.setInterval(kEndCheckInterval);
    QObject::connect(&endCheck_, &QTimer::timeout, [this] {
        if (!endRequested_()) {
            return;
        }
        endCheck_.stop();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* window = dynamic_cast<QtWindow*>(widget)) {
                window->CloseAsTheUserDoes();
            }
        }
    });
    endCheck_.start();
}

void QtDesktop::ProcessPendingEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace cg
