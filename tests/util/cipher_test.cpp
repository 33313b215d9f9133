#include "util/cipher.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace cg::testing {
namespace {

std::string Codes(std::initializer_list<int> codes) {
    std::string text;
    for (const int code : codes) {
        text += static_cast<char>(code);
    }
    return text;
}

// Each case gives a working text and its printable form; Shrink maps the form back.
struct StretchCase {
    const char* name;
    std::string plain;
    std::string stretched;
};

void PrintTo(const StretchCase& row, std::ostream* out) {
    *out << row.name;
}

class StretchTable : public ::testing::TestWithParam<StretchCase> {};

TEST_P(StretchTable, StretchGivesThePrintableForm) {
    SeedableGenerator generator;
    cipher scrambler(generator);
    scrambler.SetText(GetParam().plain);
    scrambler.Stretch();
    EXPECT_EQ(scrambler.Text(), GetParam().stretched);
}

TEST_P(StretchTable, ShrinkGivesTheTextBack) {
    SeedableGenerator generator;
    cipher scrambler(generator);
    scrambler.SetText(GetParam().stretched);
    scrambler.Shrink();
    EXPECT_EQ(scrambler.Text(), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchTable,
    ::testing::Values(
        StretchCase{"Empty", "", ""}, StretchCase{"One", "a", Codes({92, 75})},
        StretchCase{"Two", "ab", Codes({92, 93, 79})},
        StretchCase{"Three", "abc", Codes({92, 93, 94, 80})},
        StretchCase{"Four", "abca", Codes({92, 93, 94, 80, 92, 75})},
        StretchCase{"Five", "abcab", Codes({92, 93, 94, 80, 92, 93, 79})},
        StretchCase{"Six", "abcabc", Codes({92, 93, 94, 80, 92, 93, 94, 80})},
        StretchCase{"Zeros", Codes({0, 0, 0}), ";;;;"},
        StretchCase{"Highest", Codes({255, 255, 255}), "zzzz"},
        StretchCase{"HighBitsInOrder", Codes({64, 128, 192}), Codes({59, 59, 59, 86})},
        StretchCase{"TrailingZero", Codes({1, 2, 3, 0}), Codes({60, 61, 62, 59, 59, 59})},
        StretchCase{"TrailingPairHigh", Codes({1, 2, 3, 255, 128}),
                    Codes({60, 61, 62, 59, 122, 59, 115})}),
    [](const ::testing::TestParamInfo<StretchCase>& row) { return row.param.name; });

TEST(cipherShrinkTest, LengthFourKPlusOneDropsTheLastCharacterUnread) {
    SeedableGenerator generator;
    cipher scrambler(generator);
    for (const char last : {';', 'z', '\0'}) {
        scrambler.SetText(std::string("\\]^P") + last);
        scrambler.Shrink();
        EXPECT_EQ(scrambler.Text(), "abc");
    }
    scrambler.SetText("q");
    scrambler.Shrink();
    EXPECT_EQ(scrambler.Text(), "");
}

// Codes below 59 are not made by Stretch; they wrap around modulo 256.
TEST(cipherShrinkTest, CodesBelowTheAlphabetWrap) {
    SeedableGenerator generator;
    cipher scrambler(generator);
    scrambler.SetText(Codes({58, 59, 59, 75}));
    scrambler.Shrink();
    EXPECT_EQ(scrambler.Text(), Codes({255, 0, 0}));
}

std::string RandomText(std::mt19937& bytes, std::size_t length) {
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>(bytes() & 0xFF);
    }
    return text;
}

void ExpectRoundTrip(const std::string& plain) {
    SeedableGenerator generator;
    cipher scrambler(generator);
    scrambler.SetText(plain);
    scrambler.Stretch();
    const std::string stretched = scrambler.Text();
    ASSERT_EQ(stretched.size(), plain.size() + (plain.size() + 2) / 3);
    for (const char c : stretched) {
        const int code = static_cast<unsigned char>(c);
        ASSERT_TRUE(code >= 59 && code <= 122) << code;
    }
    scrambler.Shrink();
    ASSERT_EQ(scrambler.Text(), plain);
}

TEST(cipherRoundTripTest, ShrinkUndoesStretchForEveryLengthAndCode) {
    std::mt19937 bytes(20240601);
    for (std::size_t length = 0; length <= 40; ++length) {
        for (int trial = 0; trial < 50; ++trial) {
            SCOPED_TRACE(length);
            ExpectRoundTrip(RandomText(bytes, length));
        }
    }
    // Every code at every position of a group, with each kind of trailing group.
    std::string everyCode;
    for (int code = 0; code < 256; ++code) {
        everyCode += static_cast<char>(code);
    }
    for (const std::string prefix : {"", "\x01", "\x02\xfe"}) {
        for (const std::string& suffix : {std::string(), std::string(1, '\0')}) {
            ExpectRoundTrip(prefix + everyCode + suffix);
        }
    }
}

// Each test draws from its own generator, restarted by the key.
class cipherStreamTest : public ::testing::Test {
  protected:
    std::string Scramble(const std::string& key, const std::string& plain) {
        cipher scrambler(generator_);
        scrambler.SetKeyString(key);
        scrambler.SetText(plain);
        scrambler.DoXor();
        return scrambler.Text();
    }

    SeedableGenerator generator_;
};

TEST_F(cipherStreamTest, GoldenStreamAndScrambledText) {
    const std::string zeros(8, '\0');
    EXPECT_EQ(Scramble("", zeros), Codes({234, 20, 68, 156, 15, 179, 129, 220}));
    EXPECT_EQ(Scramble("Brasmoor", zeros), Codes({242, 53, 88, 159, 105, 29, 251, 224}));
    EXPECT_EQ(Scramble(Codes({0, 255, 1}), zeros), Codes({53, 192, 61, 220, 110, 91, 218, 249}));

    cipher scrambler(generator_);
    scrambler.SetKeyString("Brasmoor");
    scrambler.SetText(
        std::string("Group 2\0\xff\x01"
                    "ab",
                    12));
    scrambler.DoXor();
    scrambler.Stretch();
    EXPECT_EQ(scrambler.Text(), "pBr_eTxkD[Ty^OqB");
}

TEST_F(cipherStreamTest, StreamDependsOnTheKeyAlone) {
    const std::string zeros(16, '\0');
    const std::string first = Scramble("key", zeros);
    generator_.Next();
    generator_.Reseed(0.625f);
    EXPECT_EQ(Scramble("key", zeros), first);

    for (const std::string& other :
         std::vector<std::string>{"kez", "yek", "key ", "ke", std::string("key\0", 4)}) {
        EXPECT_NE(Scramble(other, zeros), first) << other;
    }
}

TEST_F(cipherStreamTest, RekeyingUndoesDoXorAndNothingElseDoes) {
    std::string plain;
    for (int code = 0; code < 256; ++code) {
        plain += static_cast<char>(code);
    }
    cipher scrambler(generator_);
    scrambler.SetKeyString("secret");
    scrambler.SetText(plain);
    scrambler.DoXor();
    const std::string scrambled = scrambler.Text();
    EXPECT_NE(scrambled, plain);

    scrambler.DoXor();
    EXPECT_NE(scrambler.Text(), plain);

    scrambler.SetText(scrambled);
    scrambler.SetKeyString("secret");
    scrambler.DoXor();
    EXPECT_EQ(scrambler.Text(), plain);
}

TEST_F(cipherStreamTest, DoXorCanMakeCodeZero) {
    const std::string stream = Scramble("zero", std::string(32, '\0'));
    EXPECT_EQ(Scramble("zero", stream), std::string(32, '\0'));
}

TEST_F(cipherStreamTest, ConsecutiveRunsContinueTheStream) {
    const std::string atOnce = Scramble("continuity", "abc");

    cipher scrambler(generator_);
    scrambler.SetKeyString("continuity");
    scrambler.SetText("ab");
    scrambler.DoXor();
    const std::string firstTwo = scrambler.Text();
    scrambler.SetText("c");
    scrambler.DoXor();
    EXPECT_EQ(firstTwo + scrambler.Text(), atOnce);
}

TEST_F(cipherStreamTest, EmptyTextTextSettingAndStretchingDrawNothing) {
    const std::string direct = Scramble("k", "abc");

    cipher scrambler(generator_);
    scrambler.SetKeyString("k");
    scrambler.SetText("");
    scrambler.DoXor();
    EXPECT_EQ(scrambler.Text(), "");
    scrambler.SetText("something else");
    scrambler.Stretch();
    scrambler.Shrink();
    scrambler.SetText("abc");
    scrambler.DoXor();
    EXPECT_EQ(scrambler.Text(), direct);
}

TEST_F(cipherStreamTest, EmptyKeyStillRestartsTheStream) {
    const std::string first = Scramble("", "repeatable");
    generator_.ValueFor(-3.0f);
    generator_.Next();
    EXPECT_EQ(Scramble("", "repeatable"), first);
}

// The key is counted with a 16-bit signed integer: one character more overflows after the
// stream has been restarted from none of the key's characters.
TEST_F(cipherStreamTest, KeyLongerThan32767Overflows) {
    const std::string zeros(8, '\0');
    const std::string emptyKeyStream = Scramble("", zeros);

    cipher scrambler(generator_);
    EXPECT_THROW(scrambler.SetKeyString(std::string(32768, 'x')), std::overflow_error);
    scrambler.SetText(zeros);
    scrambler.DoXor();
    EXPECT_EQ(scrambler.Text(), emptyKeyStream);

    EXPECT_NO_THROW(scrambler.SetKeyString(std::string(32767, 'x')));
    scrambler.SetText(zeros);
    scrambler.DoXor();
    EXPECT_NE(scrambler.Text(), emptyKeyStream);
}

TEST(cipherProcessWideTest, DefaultObjectsShareOneStream) {
    SeedableGenerator reference;
    cipher expected(reference);
    expected.SetKeyString("shared");
    expected.SetText("abcd");
    expected.DoXor();

    cipher keyed;
    cipher other;
    keyed.SetKeyString("shared");
    other.SetText("ab");
    other.DoXor();
    keyed.SetText("cd");
    keyed.DoXor();
    EXPECT_EQ(other.Text() + keyed.Text(), expected.Text());
}

}  // namespace
}  // namespace cg::testing
