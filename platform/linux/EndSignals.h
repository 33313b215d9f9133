#pragma once

namespace cg {

// SIGTERM, SIGINT and SIGHUP taken as the user's request to end the program, as the
// window's close box is: the handler only notes the request, and the desktop acts on it
// at its next yield. Signals are the process's, so this is too.
class EndSignals {
  public:
    // Installs the handlers; later calls do nothing. Only where a desktop acts on the
    // requests: elsewhere the signals must go on ending the program.
    static void Catch();
    // Whether one of the signals has arrived since Catch.
    static bool Requested();
};

}  // namespace cg
