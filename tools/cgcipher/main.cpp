// cgcipher scramble KEY | cgcipher unscramble KEY
// Scrambles standard input into printable text, or turns such text back, on standard output.

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "util/cipher.h"

namespace {

constexpr int kBadUsage = 2;

std::string ReadAll(std::FILE* stream) {
    std::string data;
    char buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        data.append(buffer, count);
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "scramble" && mode != "unscramble") {
        std::fputs("usage: cgcipher scramble|unscramble KEY < input > output\n", stderr);
        return kBadUsage;
    }
    try {
        const std::string input = ReadAll(stdin);
        if (std::ferror(stdin)) {
            std::fputs("cgcipher: cannot read standard input\n", stderr);
            return 1;
        }
        cg::cipher scrambler;
        scrambler.SetKeyString(argv[2]);
        scrambler.SetText(input);
        if (mode == "scramble") {
            scrambler.DoXor();
            scrambler.Stretch();
        } else {
            scrambler.Shrink();
            scrambler.DoXor();
        }
        const std::string output = scrambler.Text();
        if (std::fwrite(output.data(), 1, output.size(), stdout) != output.size() ||
            std::fflush(stdout) != 0) {
            std::fputs("cgcipher: cannot write standard output\n", stderr);
            return 1;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cgcipher: %s\n", error.what());
        return 1;
    }
    return 0;
}
