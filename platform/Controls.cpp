#include "platform/Controls.h"

#include <algorithm>

#include "platform/Desktop.h"

namespace cg {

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

void Desktop::Yield() {
    const std::vector<ShapeControl*> shapes = shapes_;
    for (ShapeControl* shape : shapes) {
        shape->RaiseEvent9IfNotifying();
    }
    ProcessPendingEvents();
}

}  // namespace cg
