/*
 * Checks the 128-bit content hash against known values, then its text form. A parameterised suite
 * runs the same inputs through hashing in one call, hashing in chunks and the way to text and
 * back. Separate tests cover reading a digest before the input is complete, the order of the two
 * halves, and texts that are refused.
 */
#include "util/ContentHash.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>

namespace cg::testing {
namespace {

// Byte k is (7k + 3) mod 256: past 240 bytes XXH3 takes its long-input path.
std::string Pattern(std::size_t size) {
    std::string bytes;
    for (std::size_t k = 0; k < size; ++k) {
        // The bytes run 3, 10, 17 and so on, wrapping at k = 37, where 262 becomes 6.
        bytes += static_cast<char>((k * 7 + 3) % 256);
    }
    return bytes;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct Vector {
    const char* name;
    std::string bytes;
    const char* hex;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in Vector's namespace.
// Without it a failure would show the raw bytes of the struct.
void PrintTo(const Vector& row, std::ostream* out) {
    *out << row.name;
}

// As `xxhsum -H2` gives them.
class KnownVectors : public ::testing::TestWithParam<Vector> {};

TEST_P(KnownVectors, WholeInputGivesTheKnownHash) {
    EXPECT_EQ(HashOf(GetParam().bytes).Hex(), GetParam().hex);
}

TEST_P(KnownVectors, ChunksOfAnySizeGiveTheSameHash) {
    // The sizes 239 to 241 lie around the change of path at 240 bytes, and 999 leaves a single
    // byte of the long input for the second update.
    for (const std::size_t chunk : {1, 7, 64, 239, 240, 241, 999}) {
        ContentHasher hasher;
        const std::string& bytes = GetParam().bytes;
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            // substr shortens the last piece by itself. For the empty input the loop does not run,
            // so the digest is taken without an update.
            hasher.Update(std::string_view(bytes).substr(at, chunk));
        }
        EXPECT_EQ(hasher.Digest().Hex(), GetParam().hex) << "chunks of " << chunk;
    }
}

TEST_P(KnownVectors, TextGivesTheHashBack) {
    const ContentHash hash = HashOf(GetParam().bytes);
    EXPECT_EQ(ContentHash::FromHex(hash.Hex()), hash);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KnownVectors,
    ::testing::Values(Vector{"Empty", "", "99aa06d3014798d86001c324468d497f"},
                      Vector{"Abc", "abc", "06b05ab6733a618578af5f94892f3950"},
                      Vector{"Short", Pattern(100), "2207ed96998d91f20cc97f05750182b2"},
                      Vector{"Long", Pattern(1000), "6bcc7eff62da44c26c4f14bd97bd9e82"}),
    [](const ::testing::TestParamInfo<Vector>& row) { return std::string(row.param.name); });

// Digest must not close or reset the hasher: after "ab" has been read out, adding "c" has to give
// the hash of "abc".
TEST(ContentHasher, DigestMidwayLetsTheInputGoOn) {
    ContentHasher hasher;
    hasher.Update("ab");
    EXPECT_EQ(hasher.Digest(), HashOf("ab"));
    hasher.Update("c");
    EXPECT_EQ(hasher.Digest(), HashOf("abc"));
}

// The leading 0 must appear, since the text has a fixed width of 16 digits for each half.
TEST(ContentHash, TextIsHighHalfFirst) {
    EXPECT_EQ((ContentHash{0x0123456789abcdefULL, 0xfedcba9876543210ULL}.Hex()),
              "0123456789abcdeffedcba9876543210");
}

// The rows are an empty text, 31 and 33 digits, capitals, a letter beyond f, and a space in place
// of a digit. Capitals are refused so that a hash has one spelling.
TEST(ContentHash, OnlyTheExactTextIsAHash) {
    for (const char* text :
         {"", "99aa06d3014798d86001c324468d497", "99aa06d3014798d86001c324468d497f0",
          "99AA06D3014798D86001C324468D497F", "99aa06d3014798d86001c324468d497g",
          " 9aa06d3014798d86001c324468d497f"}) {
        EXPECT_EQ(ContentHash::FromHex(text), std::nullopt) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace cg::testing
