#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace cg::testing {

// A property of the code under test that an input broke. Uncaught under libFuzzer, so
// it ends the run as a crash; a replaying test reports it as a failure.
class FuzzFailure : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

inline void Check(bool holds, const std::string& what) {
    if (!holds) {
        throw FuzzFailure(what);
    }
}

// Each entry point takes one input as libFuzzer hands it over and returns 0.

// First byte: the most records to read (low three bits) and the group number (high four
// bits); bit 3 makes the read fail at the offset in the second byte times 4. The rest is
// the opponent file.
int FuzzOpponentRecord(const std::uint8_t* data, std::size_t size);

// NUL-separated: the registry file, a key path, a value name and a value text.
int FuzzRegistryFile(const std::uint8_t* data, std::size_t size);

// A name, then NUL, then a pattern.
int FuzzPatternMatch(const std::uint8_t* data, std::size_t size);

// The first byte separates the rest into path texts, mapped in turn by one mapper over a
// prefix in memory. A text starting with "+" makes a directory there, "*" a file.
int FuzzPathMapper(const std::uint8_t* data, std::size_t size);

// The text of an installation record.
int FuzzInstallationRecord(const std::uint8_t* data, std::size_t size);

}  // namespace cg::testing
