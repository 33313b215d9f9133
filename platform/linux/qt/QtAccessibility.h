#pragma once

namespace cg {

// Tells assistive technology what our own widget classes are: the window a dialog
// without its decorative bars, the banner a status bar, rather than bare client areas.
// Safe to call more than once.
void InstallAccessibleRoles();

}  // namespace cg
