#include "platform/linux/EndSignals.h"

#include <atomic>
#include <csignal>

namespace cg {

namespace {

std::atomic<bool> caught{false};
std::atomic<bool> requested{false};

static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void Note(int) {
    requested.store(true);
}

}  // namespace

void EndSignals::Catch() {
    if (caught.exchange(true)) {
        return;
    }
    struct sigaction action {};
    action.sa_handler = Note;
    sigemptyset(&action.sa_mask);
    // Restarted calls keep the rest of the program unaware: the desktop acts at its yield.
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

bool EndSignals::Requested() {
    return requested.load();
}

}  // namespace cg
