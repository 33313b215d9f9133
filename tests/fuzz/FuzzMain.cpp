// The libFuzzer entry point of one target; CG_FUZZ_ENTRY names its function.
#include "tests/fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return cg::testing::CG_FUZZ_ENTRY(data, size);
}
