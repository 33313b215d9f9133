#pragma once

#include <QFont>

#include "platform/ControlDesign.h"

namespace cg {

// The nearest font the machine has: the family itself, else a family of the same
// make-up that is commonly installed, else the generic sans-serif or serif face;
// never smaller than a readable size.
QFont ResolveFont(const FontDesign& design);

// Used where a design gives no font: the window itself, its buttons, unstyled labels.
QFont DefaultWindowFont();

}  // namespace cg
