#pragma once

#include <array>
#include <istream>
#include <streambuf>

#include "platform/windows/FileCalls.h"

namespace cg {

// A binary input stream over an open file handle, which it owns. A failed read sets
// badbit rather than looking like the end.
class HandleInputStream : public std::istream {
  public:
    HandleInputStream(FileCalls& calls, HANDLE file);

  private:
    class Buffer : public std::streambuf {
      public:
        Buffer(FileCalls& calls, HANDLE file);
        ~Buffer() override;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

      protected:
        int_type underflow() override;

      private:
        FileCalls& calls_;
        HANDLE file_;
        std::array<char, 16 * 1024> data_{};
    };

    Buffer buffer_;
};

}  // namespace cg
