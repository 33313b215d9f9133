#pragma once

namespace cg {

// Ctrl+C, Ctrl+Break and the closing of the console taken as the user's request to end
// the program, as the window's close box is: the handler only notes the request, and the
// desktop acts on it at its next yield. Without this the system ends the program at once,
// a copy under way leaving its temporary file behind.
class ConsoleEnd {
  public:
    // Installs the handler; later calls do nothing.
    static void Catch();
    // Whether a request has come since Catch.
    static bool Requested();
};

}  // namespace cg
