#include "platform/random/SeedableGenerator.h"

#include <cmath>
#include <limits>

namespace cg {

namespace {

static_assert(std::numeric_limits<float>::radix == 2 && std::numeric_limits<float>::digits == 24,
              "values and arguments are exact only with a 24-bit float significand");

constexpr std::uint32_t kStateMask = 0xFFFFFF;
constexpr float kStateScale = 16777216.0f;  // 2^24

struct Parts {
    std::uint32_t significand = 0;  // 2^23 to 2^24 - 1, or 0 for zero
    std::uint32_t exponent = 0;     // the binary exponent modulo 2^32
};

// frexp and ldexp by a power of two are exact, so no rounding can differ between builds.
Parts PartsOf(float y) {
    Parts parts;
    if (!std::isfinite(y) || y == 0.0f) {
        return parts;
    }
    int exponent = 0;
    const float fraction = std::frexp(std::fabs(y), &exponent);
    parts.significand = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
    parts.exponent = static_cast<std::uint32_t>(exponent);
    return parts;
}

}  // namespace

SeedableGenerator& SeedableGenerator::ProcessWide() {
    static SeedableGenerator generator;
    return generator;
}

float SeedableGenerator::Next() {
    state_ = (state_ * 0x43FD43FDu + 0xC39EC3u) & kStateMask;
    return static_cast<float>(state_) / kStateScale;
}

float SeedableGenerator::ValueFor(float x) {
    if (x < 0.0f) {
        const Parts parts = PartsOf(x);
        state_ = (parts.significand + 0x10101u * parts.exponent) & kStateMask;
        return Next();
    }
    if (x == 0.0f) {
        return static_cast<float>(state_) / kStateScale;
    }
    return Next();
}

void SeedableGenerator::Reseed(float seed) {
    const Parts parts = PartsOf(seed);
    const std::uint32_t upper =
        ((parts.significand >> 8) ^ ((parts.significand & 0xFFu) << 8) ^ parts.exponent) & 0xFFFFu;
    state_ = (state_ & 0xFFu) | (upper << 8);
}

}  // namespace cg
