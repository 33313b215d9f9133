/*
 * Computes XXH3-128 hashes and converts them to and from hex text. A ContentHasher owns one xxHash
 * state, readied on construction, fed by Update and read by Digest; HashOf runs that sequence for
 * a single buffer. Hex and FromHex both go through the library's canonical byte form, so the text
 * does not depend on the machine's byte order.
 */
#include "util/ContentHash.h"

#include <xxhash.h>

#include <new>

namespace cg {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Upper-case digits give -1 too, so FromHex accepts just the spelling that Hex writes.
int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

}  // namespace

std::string ContentHash::Hex() const {
    XXH128_canonical_t canonical;
    // The library's struct holds the low half first, the reverse of ContentHash.
    XXH128_canonicalFromHash(&canonical, XXH128_hash_t{low, high});
    std::string hex;
    for (const unsigned char byte : canonical.digest) {
        hex += kHexDigits[byte >> 4];
        hex += kHexDigits[byte & 15];
    }
    return hex;
}

std::optional<ContentHash> ContentHash::FromHex(std::string_view hex) {
    XXH128_canonical_t canonical;
    if (hex.size() != 2 * sizeof canonical.digest) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < sizeof canonical.digest; ++k) {
        const int high = HexValue(hex[2 * k]);
        const int low = HexValue(hex[2 * k + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // The pair "1f" gives 1 * 16 + 15 = 31.
        canonical.digest[k] = static_cast<unsigned char>(high * 16 + low);
    }
    const XXH128_hash_t hash = XXH128_hashFromCanonical(&canonical);
    return ContentHash{hash.high64, hash.low64};
}

// The library's state needs an alignment that only its own allocation gives.
struct ContentHasher::State {
    State() : xxh(XXH3_createState()) {
        if (xxh == nullptr) {
            throw std::bad_alloc();
        }
        // A state from XXH3_createState has to be reset before its first update.
        XXH3_128bits_reset(xxh);
    }
    ~State() { XXH3_freeState(xxh); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    XXH3_state_t* xxh;
};

ContentHasher::ContentHasher() : state_(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State to delete it.
ContentHasher::~ContentHasher() = default;

void ContentHasher::Update(std::string_view bytes) {
    XXH3_128bits_update(state_->xxh, bytes.data(), bytes.size());
}

ContentHash ContentHasher::Digest() const {
    const XXH128_hash_t hash = XXH3_128bits_digest(state_->xxh);
    return ContentHash{hash.high64, hash.low64};
}

ContentHash HashOf(std::string_view bytes) {
    ContentHasher hasher;
    hasher.Update(bytes);
    return hasher.Digest();
}

}  // namespace cg
