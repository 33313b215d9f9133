#include "platform/posix/EndSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace cg {

namespace {

std::atomic<bool> requested{false};
int pipeEnds[2] = {-1, -1};

void Note(int) {
    requested.store(true);
    const char byte = 1;
    // Async-signal-safe; a full pipe already tells.
    [[maybe_unused]] const ssize_t ignored = ::write(pipeEnds[1], &byte, 1);
}

}  // namespace

void EndSignals::Catch() {
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the rest of the program unaware; a long copy asks Requested().
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool EndSignals::Requested() {
    return requested.load();
}

int EndSignals::Descriptor() {
    return pipeEnds[0];
}

}  // namespace cg
