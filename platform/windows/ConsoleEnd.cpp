#include "platform/windows/ConsoleEnd.h"

#include <atomic>

#include "platform/windows/WindowsApi.h"

namespace cg {

namespace {

std::atomic<bool> requested = false;

// Runs on a thread of its own.
BOOL WINAPI NoteRequest(DWORD event) {
    requested = true;
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        // The system ends the program once this returns: the program ends it first, at
        // its next yield.
        Sleep(INFINITE);
    }
    return TRUE;
}

}  // namespace

void ConsoleEnd::Catch() {
    static const bool caught = SetConsoleCtrlHandler(&NoteRequest, TRUE) != FALSE;
    static_cast<void>(caught);
}

bool ConsoleEnd::Requested() {
    return requested;
}

}  // namespace cg
