#pragma once

namespace cg {

// Tells assistive technology what our own widget classes are: the window a dialog,
// a shape static text, rather than bare client areas. Safe to call more than once.
void InstallAccessibleRoles();

}  // namespace cg
