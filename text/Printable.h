#pragma once

#include <string_view>

#include "text/Text.h"

namespace cg {

// The text as it may reach a terminal: control characters (C0, DEL and C1) and bytes
// that are no well-formed UTF-8 are written as \xNN, \uNNNN or \n, \r, \t, so a name
// can neither move the cursor nor forge a line of output.
Text Printable(std::string_view text);

}  // namespace cg
