#pragma once

#include <cstddef>
#include <ios>
#include <optional>
#include <streambuf>

namespace cg::testing {

// Serves bytes in place, without a copy, so that AddressSanitizer sees any read beyond
// them; optionally fails like a disk at an offset.
class SpanStreamBuffer : public std::streambuf {
  public:
    SpanStreamBuffer(const char* data, std::size_t size, std::optional<std::size_t> failAt = {})
        : data_(const_cast<char*>(data)),
          size_(size),
          failAt_(failAt && *failAt < size ? failAt : std::nullopt) {
        // The get area is only read from: putback is refused by pbackfail.
        setg(data_, data_, data_ + failAt_.value_or(size_));
    }

    std::size_t Consumed() const { return static_cast<std::size_t>(gptr() - data_); }
    bool Failing() const { return failAt_.has_value(); }

  protected:
    int_type underflow() override {
        if (failAt_) {
            // The stream turns this into badbit.
            throw std::ios_base::failure("read error");
        }
        return traits_type::eof();
    }

  private:
    char* data_;
    std::size_t size_;
    std::optional<std::size_t> failAt_;
};

}  // namespace cg::testing
