#pragma once

#include <functional>

#include "platform/windows/FileCalls.h"

namespace cg::testing {

// The real calls, with one of them failing with a chosen error when told to. The test's
// settings are read without a lock: set them while no call runs.
class FaultyFileCalls : public FileCalls {
  public:
    DWORD failWrites = ERROR_SUCCESS;
    DWORD failReads = ERROR_SUCCESS;
    DWORD failRenames = ERROR_SUCCESS;
    DWORD failFlushes = ERROR_SUCCESS;
    DWORD failLinks = ERROR_SUCCESS;
    // Runs after each write, as whatever happens meanwhile would.
    std::function<void()> afterWrite;

    bool Read(HANDLE file, void* buffer, DWORD size, DWORD& read) override {
        return Fail(failReads) && FileCalls::Read(file, buffer, size, read);
    }
    bool Write(HANDLE file, const void* buffer, DWORD size, DWORD& written) override {
        const bool wrote = Fail(failWrites) && FileCalls::Write(file, buffer, size, written);
        if (afterWrite) {
            afterWrite();
        }
        return wrote;
    }
    bool Flush(HANDLE file) override { return Fail(failFlushes) && FileCalls::Flush(file); }
    bool Rename(HANDLE file, const wchar_t* to, bool replace) override {
        return Fail(failRenames) && FileCalls::Rename(file, to, replace);
    }

    bool Link(const wchar_t* existing, const wchar_t* newName) override {
        return Fail(failLinks) && FileCalls::Link(existing, newName);
    }

  private:
    // False, with the error set, when the call is to fail.
    static bool Fail(DWORD error) {
        if (error == ERROR_SUCCESS) {
            return true;
        }
        SetLastError(error);
        return false;
    }
};

}  // namespace cg::testing
