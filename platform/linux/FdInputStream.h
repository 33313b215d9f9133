#pragma once

#include <array>
#include <istream>
#include <streambuf>

#include "platform/linux/SystemCalls.h"

namespace cg {

// A binary input stream over an open descriptor, which it owns. Reads and seeks go
// through SystemCalls; a failed read sets badbit rather than looking like the end.
class FdInputStream : public std::istream {
  public:
    FdInputStream(SystemCalls& calls, int fd);

  private:
    class Buffer : public std::streambuf {
      public:
        Buffer(SystemCalls& calls, int fd);
        ~Buffer() override;
        Buffer(const Buffer&) = delete;
        Buffer& operator=(const Buffer&) = delete;

      protected:
        int_type underflow() override;
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction,
                         std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

      private:
        SystemCalls& calls_;
        int fd_;
        std::array<char, 16 * 1024> data_{};
    };

    Buffer buffer_;
};

}  // namespace cg
