#pragma once

#include <string>

#include "platform/random/SeedableGenerator.h"

namespace cg {

// A keyed text scrambler: a XOR stream drawn from the process's generator, which setting
// the key restarts, and a printable form that writes every three characters as four
// characters with codes 59 to 122. Texts are bytes 0 to 255; code 0 is ordinary.
class cipher {
  public:
    // Draws from the process-wide generator.
    cipher();
    explicit cipher(SeedableGenerator& generator);

    // Stores the key and restarts the stream from it. A key longer than 32,767 characters
    // throws std::overflow_error, after the key is stored and the stream restarted from
    // none of its characters.
    void SetKeyString(const std::string& key);

    // Setting the working text neither restarts nor moves the stream.
    void SetText(const std::string& text);
    std::string Text() const { return text_; }

    // XORs each character with the next stream byte, one value drawn per character.
    void DoXor();
    // Three characters become four printable ones; a trailing one or two become two or three.
    void Stretch();
    // Undoes Stretch. Codes below 59, which Stretch never makes, wrap around modulo 256.
    void Shrink();

  private:
    void SeedFromKey();

    SeedableGenerator& generator_;
    std::string key_;
    std::string text_;
};

}  // namespace cg
