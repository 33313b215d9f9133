#pragma once

#include <cstdint>

namespace cg {

// A seedable pseudo-random generator whose values are the same on every compiler and
// machine, so that text scrambled by one build is readable by another.
//
// State: a 24-bit integer s. Each draw steps s <- (s * 0x43FD43FD + 0xC39EC3) mod 2^24 and
// yields s / 2^24, which a float holds exactly. A number y enters the state through its
// 24-bit significand q and binary exponent e, |y| = q * 2^(e - 24), both taken exactly:
// a restart argument sets s to (q + 0x10101 * e) mod 2^24 before its draw; a reseed keeps
// the low byte of s and sets its upper 16 bits to (q >> 8) XOR ((q & 0xFF) << 8) XOR e.
class SeedableGenerator {
  public:
    // The restart argument that starts every keyed stream; fixed, as scrambled text is
    // readable only with the same value.
    static constexpr std::int16_t kRestartConstant = -21357;

    SeedableGenerator() = default;

    // The one generator of the process.
    static SeedableGenerator& ProcessWide();

    // The next value in [0, 1).
    float Next();

    // Below zero: restarts into the sequence that x alone determines and returns its first
    // value. Zero (of either sign): the value of the current state, which does not move.
    // Above zero (or not a number): the next value, as Next.
    float ValueFor(float x);

    // Sets the state from the number and the state's low byte.
    void Reseed(float seed);

  private:
    std::uint32_t state_ = 0x50000;
};

}  // namespace cg
