#pragma once

namespace cg {

// SIGTERM, SIGINT and SIGHUP taken as the user's request to end the program, as the
// window's close box is: the handler only notes the request (a flag and a byte on a
// pipe), and the desktop acts on it at its next yield. Signals are the process's, so
// this is too.
class EndSignals {
  public:
    // Installs the handlers; later calls do nothing. Only where a desktop acts on the
    // requests: elsewhere the signals must go on ending the program.
    static void Catch();
    // Whether one of the signals has arrived.
    static bool Requested();
    // Readable once one has arrived, for an event loop to watch; -1 before Catch. Only a
    // desktop that acts on the requests may catch them: elsewhere the signals must keep
    // ending the program.
    static int Descriptor();
};

}  // namespace cg
