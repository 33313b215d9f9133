#include "tools/demo/Wave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "tests/tools/demo/ByteFields.h"

namespace cg::testing {

using namespace cg::demo;
namespace {

using testing::LeInt16;

TEST(WaveTest, HeaderDescribesMonoSixteenBitPcm) {
    const std::string header = WaveHeader(1000);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_EQ(header.substr(0, 4), "RIFF");
    EXPECT_EQ(Le(header, 4, 4), 1036u);
    EXPECT_EQ(header.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(Le(header, 16, 4), 16u);
    EXPECT_EQ(Le(header, 20, 2), 1u);
    EXPECT_EQ(Le(header, 22, 2), 1u);
    EXPECT_EQ(Le(header, 24, 4), 22050u);
    EXPECT_EQ(Le(header, 28, 4), 44100u);
    EXPECT_EQ(Le(header, 32, 2), 2u);
    EXPECT_EQ(Le(header, 34, 2), 16u);
    EXPECT_EQ(header.substr(36, 4), "data");
    EXPECT_EQ(Le(header, 40, 4), 1000u);
}

TEST(WaveTest, SizesHoldWholeSamples) {
    EXPECT_EQ(WaveFileSize(0), 44u);
    EXPECT_EQ(WaveFileSize(45), 44u);
    EXPECT_EQ(WaveFileSize(46), 46u);
    EXPECT_EQ(WaveFileSize(1001), 1000u);
}

TEST(WaveTest, StreamedToneRunsSmoothlyAcrossChunks) {
    testing::TempDirectory temp;
    const std::filesystem::path path = temp.Path() / "Tone.wav";
    const std::uint64_t written = WriteToneWave(path, 1'000'001, 441.0);
    EXPECT_EQ(written, 1'000'000u);
    const std::string bytes = demo::ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), written);
    EXPECT_EQ(Le(bytes, 40, 4), written - 44);
    // 441 Hz at 22050 Hz: one period every 50 samples, everywhere in the file.
    int largestStep = 0;
    for (std::size_t n = 0; n + 50 < (bytes.size() - 44) / 2; ++n) {
        const int now = LeInt16(bytes, 44 + 2 * n);
        const int next = LeInt16(bytes, 44 + 2 * (n + 1));
        ASSERT_NEAR(now, LeInt16(bytes, 44 + 2 * (n + 50)), 2) << "sample " << n;
        largestStep = std::max(largestStep, std::abs(next - now));
    }
    EXPECT_GT(largestStep, 500);
    EXPECT_LT(largestStep, 1100);
}

TEST(WaveTest, SilentWaveIsSparse) {
    testing::TempDirectory temp;
    const std::filesystem::path path = temp.Path() / "Big.wav";
    const std::uint64_t size = 1ull << 30;
    EXPECT_EQ(WriteSilentWave(path, size), size);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    const std::string header = testing::ReadFirstBytes(path, 44);
    EXPECT_EQ(Le(header, 4, 4), size - 8);
    EXPECT_EQ(Le(header, 40, 4), size - 44);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, size / 16);
}

TEST(WaveTest, RiffSizesBoundTheFile) {
    testing::TempDirectory temp;
    EXPECT_THROW(WriteSilentWave(temp.Path() / "Huge.wav", kMaxWaveFileBytes + 1),
                 std::invalid_argument);
    EXPECT_FALSE(std::filesystem::exists(temp.Path() / "Huge.wav"));
    EXPECT_EQ(WaveHeader(kMaxWaveFileBytes - 44).substr(4, 4), std::string(4, '\xFF'));
}

}  // namespace
}  // namespace cg::testing
