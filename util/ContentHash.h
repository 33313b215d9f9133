#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace cg {

// The XXH3-128 hash of a file's content. Its text is the 32 lower-case hex digits of
// xxHash's canonical (big-endian) form, as `xxhsum -H2` prints it.
struct ContentHash {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    std::string Hex() const;
    // The hash whose text Hex gives; nothing for any other text.
    static std::optional<ContentHash> FromHex(std::string_view hex);

    friend bool operator==(const ContentHash&, const ContentHash&) = default;
};

// Hashes content handed over in pieces, as a file is read in chunks.
class ContentHasher {
  public:
    ContentHasher();
    ~ContentHasher();
    ContentHasher(const ContentHasher&) = delete;
    ContentHasher& operator=(const ContentHasher&) = delete;

    void Update(std::string_view bytes);
    // The hash of all handed over so far; more may follow.
    ContentHash Digest() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

ContentHash HashOf(std::string_view bytes);

}  // namespace cg
