#include "platform/Desktop.h"

#include <algorithm>

#include "platform/Controls.h"

namespace cg {

// Shapes belong to the desktop they raise event 9 on at its yields.

ShapeControl::ShapeControl(Desktop& desktop) : desktop_(desktop) {
    desktop_.shapes_.push_back(this);
}

ShapeControl::~ShapeControl() {
    std::erase(desktop_.shapes_, this);
}

void ShapeControl::RaiseEvent9IfNotifying() {
    if (notifyOnYield_ && event9_) {
        event9_();
    }
}

void Desktop::Answer() {
    // The events may end the program, by an exception in tests.
    struct Answered {
        bool& answering;
        ~Answered() { answering = false; }
    } answered{answering_};
    answering_ = true;
    ProcessPendingEvents();
}

void Desktop::Yield() {
    const std::vector<ShapeControl*> shapes = shapes_;
    for (ShapeControl* shape : shapes) {
        shape->RaiseEvent9IfNotifying();
    }
    ProcessPendingEvents();
}

}  // namespace cg
