#pragma once

#include "platform/Desktop.h"
#include "platform/FileSystem.h"

namespace cg {

// The desktop of a Qt Widgets application; a QApplication must exist before it.
// Picture paths become host paths through the file system.
class QtDesktop final : public Desktop {
  public:
    explicit QtDesktop(FileSystem& fileSystem);

    std::unique_ptr<DialogWindow> CreateWindow(const WindowDesign& design) override;
    double ScreenWidthTwips() const override;
    double ScreenHeightTwips() const override;
    void MessageBox(const Text& text, MessageIcon icon, const Text& caption) override;

  protected:
    void ProcessPendingEvents() override;

  private:
    FileSystem& fileSystem_;
};

}  // namespace cg
