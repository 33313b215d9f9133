#include "platform/random/SeedableGenerator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace cg::testing {
namespace {

// Every value is a multiple of 2^-24, so the state behind it is exact.
std::uint32_t StateOf(float value) {
    return static_cast<std::uint32_t>(value * 16777216.0f);
}

std::vector<std::uint32_t> Draw(SeedableGenerator& generator, int count) {
    std::vector<std::uint32_t> states;
    for (int i = 0; i < count; ++i) {
        states.push_back(StateOf(generator.Next()));
    }
    return states;
}

// Scrambled text is readable only by a build with the same values: these pin them.
TEST(SeedableGeneratorTest, GoldenValues) {
    SeedableGenerator fresh;
    EXPECT_EQ(Draw(fresh, 4), (std::vector<std::uint32_t>{11837123, 8949370, 9722709, 4858052}));

    SeedableGenerator restarted;
    EXPECT_EQ(StateOf(restarted.ValueFor(SeedableGenerator::kRestartConstant)), 6086550u);
    EXPECT_EQ(Draw(restarted, 2), (std::vector<std::uint32_t>{5167105, 3431104}));

    SeedableGenerator fraction;
    EXPECT_EQ(StateOf(fraction.ValueFor(-1.5f)), 12705728u);
    EXPECT_EQ(StateOf(fraction.Next()), 11337603u);

    SeedableGenerator reseeded;
    reseeded.ValueFor(SeedableGenerator::kRestartConstant);
    reseeded.Reseed(0.75f);
    EXPECT_EQ(Draw(reseeded, 2), (std::vector<std::uint32_t>{15299841, 1606592}));
}

TEST(SeedableGeneratorTest, NegativeArgumentRestartsFromItAlone) {
    SeedableGenerator early;
    SeedableGenerator late;
    Draw(late, 1000);
    late.Reseed(0.125f);

    for (const float x : {-1.0f, -0.001f, -255.0f, -1e-30f, -21357.0f}) {
        EXPECT_EQ(early.ValueFor(x), late.ValueFor(x)) << x;
        EXPECT_EQ(Draw(early, 5), Draw(late, 5)) << x;
    }
}

TEST(SeedableGeneratorTest, NearbyArgumentsRestartDifferently) {
    SeedableGenerator a;
    SeedableGenerator b;
    EXPECT_NE(a.ValueFor(-1.0f), b.ValueFor(-1.0000001f));
    EXPECT_NE(a.ValueFor(-2.0f), b.ValueFor(-4.0f));
}

TEST(SeedableGeneratorTest, ZeroOfEitherSignGivesTheCurrentValueWithoutMoving) {
    SeedableGenerator generator;
    Draw(generator, 3);
    SeedableGenerator twin = generator;
    const float last = generator.Next();
    twin.Next();

    EXPECT_EQ(generator.ValueFor(0.0f), last);
    EXPECT_EQ(generator.ValueFor(-0.0f), last);
    EXPECT_EQ(Draw(generator, 3), Draw(twin, 3));
}

TEST(SeedableGeneratorTest, ReseedIsDeterministicAndTakesTheNumberIn) {
    SeedableGenerator a;
    SeedableGenerator b;
    a.Reseed(0.3f);
    b.Reseed(0.3f);
    EXPECT_EQ(Draw(a, 5), Draw(b, 5));

    SeedableGenerator c;
    SeedableGenerator d;
    c.Reseed(0.3f);
    d.Reseed(0.7f);
    EXPECT_NE(Draw(c, 5), Draw(d, 5));
}

// The state comes back first after 2^24 draws, so every state is visited once.
TEST(SeedableGeneratorTest, FullPeriodStaysBelowOne) {
    SeedableGenerator generator;
    const float start = generator.ValueFor(0.0f);
    std::uint32_t draws = 0;
    float value = 0.0f;
    do {
        value = generator.Next();
        ASSERT_GE(value, 0.0f);
        ASSERT_LT(value, 1.0f);
        ++draws;
    } while (value != start && draws <= (1u << 24));
    EXPECT_EQ(draws, 1u << 24);
}

}  // namespace
}  // namespace cg::testing
