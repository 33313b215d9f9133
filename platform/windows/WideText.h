#pragma once

#include <string>
#include <string_view>

#include "text/Text.h"

namespace cg {

// Texts are UTF-8 inside the program and UTF-16 at every Windows call.

// A byte that starts no well-formed UTF-8 sequence stands for the Latin-1 character of
// that code. An encoded surrogate (as Narrow writes for an unpaired one) comes back as
// that surrogate, so every name Windows gives us round-trips.
std::wstring Widen(std::string_view text);

// Unpaired surrogates, which Windows allows in names, are encoded as they are.
Text Narrow(std::wstring_view text);

}  // namespace cg
