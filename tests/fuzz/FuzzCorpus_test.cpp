#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTargets.h"

namespace cg::testing {
namespace {

namespace fs = std::filesystem;

struct Target {
    const char* name;
    int (*entry)(const std::uint8_t*, std::size_t);

    friend void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }
};

std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<std::size_t>(fs::file_size(path)), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The seed corpus and every input that once broke the target, in name order.
std::vector<fs::path> Inputs(const std::string& target) {
    std::vector<fs::path> inputs;
    for (const char* kind : {"corpus", "regressions"}) {
        const fs::path directory = fs::path(CG_FUZZ_DIR) / kind / target;
        if (!fs::is_directory(directory)) {
            continue;
        }
        for (const auto& entry : fs::directory_iterator(directory)) {
            if (entry.is_regular_file()) {
                inputs.push_back(entry.path());
            }
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

class FuzzCorpus : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzCorpus, EveryKeptInputPasses) {
    const std::vector<fs::path> inputs = Inputs(GetParam().name);
    ASSERT_FALSE(inputs.empty()) << "no inputs kept for " << GetParam().name;
    for (const fs::path& input : inputs) {
        std::string bytes = Bytes(input);
        // Exactly the input's bytes, as libFuzzer hands them over.
        std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
        try {
            GetParam().entry(copy.data(), copy.size());
        } catch (const FuzzFailure& failure) {
            ADD_FAILURE() << input.string() << ": " << failure.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus,
                         ::testing::Values(Target{"opponent_record", FuzzOpponentRecord},
                                           Target{"registry_file", FuzzRegistryFile},
                                           Target{"pattern_match", FuzzPatternMatch},
                                           Target{"path_mapper", FuzzPathMapper},
                                           Target{"installation_record", FuzzInstallationRecord}),
                         [](const ::testing::TestParamInfo<Target>& target) {
                             return std::string(target.param.name);
                         });

}  // namespace
}  // namespace cg::testing
