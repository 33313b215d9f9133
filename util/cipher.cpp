#include "util/cipher.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace cg {

namespace {

// The key's characters are counted with a 16-bit signed integer.
constexpr std::size_t kLongestKey = 32767;

constexpr int kFirstPrintable = 59;

int CodeAt(const std::string& text, std::size_t index) {
    return static_cast<unsigned char>(text[index]);
}

char Printable(int value) {
    return static_cast<char>(value + kFirstPrintable);
}

}  // namespace

cipher::cipher() : cipher(SeedableGenerator::ProcessWide()) {}

cipher::cipher(SeedableGenerator& generator) : generator_(generator) {}

void cipher::SetKeyString(const std::string& key) {
    key_ = key;
    SeedFromKey();
}

void cipher::SetText(const std::string& text) {
    text_ = text;
}

void cipher::SeedFromKey() {
    const float start = generator_.ValueFor(SeedableGenerator::kRestartConstant);
    generator_.Reseed(start);
    if (key_.size() > kLongestKey) {
        throw std::overflow_error("key longer than 32767 characters");
    }
    for (std::size_t i = 0; i < key_.size(); ++i) {
        const float r = generator_.Next();
        const float a = -(r * static_cast<float>(CodeAt(key_, i)));
        generator_.Reseed(generator_.ValueFor(a));
    }
}

void cipher::DoXor() {
    const std::size_t n = text_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Exact in single precision: the value is a multiple of 2^-24 below 1.
        const int k = static_cast<int>(generator_.Next() * 256.0f);
        text_[i] = static_cast<char>(CodeAt(text_, i) ^ k);
    }
}

void cipher::Stretch() {
    const std::size_t length = text_.size();
    std::string result;
    result.reserve(length + (length + 2) / 3);
    for (std::size_t start = 0; start < length; start += 3) {
        int high = 0;
        for (std::size_t i = start; i < start + 3; ++i) {
            const int code = i < length ? CodeAt(text_, i) : 0;
            if (i < length) {
                result += Printable(code % 64);
            }
            high = high * 4 + code / 64;
        }
        result += Printable(high);
    }
    text_ = std::move(result);
}

void cipher::Shrink() {
    const std::size_t length = text_.size();
    const std::size_t n = length - (length + 3) / 4;
    std::string result(n, '\0');
    std::size_t p = 0;
    std::size_t h = 0;
    int b = 0;
    for (std::size_t j = 1; j <= n; ++j) {
        ++p;
        const int low = CodeAt(text_, p - 1) - kFirstPrintable;
        int high = 0;
        switch (j % 3) {
            case 1:
                h = std::min(h + 4, length);
                b = CodeAt(text_, h - 1) - kFirstPrintable;
                high = ((b / 16) & 3) * 64;
                break;
            case 2:
                high = ((b / 4) & 3) * 64;
                break;
            default:
                high = (b & 3) * 64;
                ++p;
                break;
        }
        result[j - 1] = static_cast<char>((low | high) & 0xFF);
    }
    text_ = std::move(result);
}

}  // namespace cg
