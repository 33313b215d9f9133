#include "platform/TemporaryName.h"

#include <algorithm>
#include <cstddef>
#include <random>

namespace cg {

namespace {

constexpr std::string_view kStart = ".cginstall-";
constexpr std::string_view kEnd = ".tmp";
constexpr std::string_view kCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLength = 6;

}  // namespace

Text NewTemporaryName() {
    // An engine of our own, one per copying thread: the program's seeded generator must
    // not be drawn from here.
    thread_local std::mt19937_64 engine{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, kCharacters.size() - 1);
    Text name(kStart);
    for (std::size_t i = 0; i < kRandomLength; ++i) {
        name += kCharacters[pick(engine)];
    }
    name += kEnd;
    return name;
}

bool IsTemporaryName(std::string_view name) {
    if (name.size() != kStart.size() + kRandomLength + kEnd.size() || !name.starts_with(kStart) ||
        !name.ends_with(kEnd)) {
        return false;
    }
    const std::string_view random = name.substr(kStart.size(), kRandomLength);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return kCharacters.find(c) != std::string_view::npos; });
}

}  // namespace cg
