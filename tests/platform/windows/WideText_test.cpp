#include "platform/windows/WideText.h"

#include <gtest/gtest.h>

namespace cg::testing {
namespace {

TEST(WideText, NamesOutsideEveryCodePageRoundTrip) {
    const struct {
        const char* utf8;
        std::wstring wide;
    } cases[] = {
        {"opponent2.dta", L"opponent2.dta"},
        {"\xCE\xA0\xCE\xB1\xCE\xB9\xCF\x87\xCE\xBD\xCE\xAF\xCE\xB4\xCE\xB9\xCE\xB1", L"Παιχνίδια"},
        {"\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0", L"ゲーム"},
        // Beyond the first plane: a surrogate pair in UTF-16.
        {"\xF0\x9F\x8E\xAE", std::wstring{wchar_t(0xD83C), wchar_t(0xDFAE)}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Widen(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(Narrow(c.wide), c.utf8) << c.utf8;
    }
}

TEST(WideText, UnpairedSurrogatesAndStrayBytesSurvive) {
    // Windows allows an unpaired surrogate in a name; it must name the same file again.
    const std::wstring unpaired{L'a', wchar_t(0xD800), L'b'};
    EXPECT_EQ(Widen(Narrow(unpaired)), unpaired);
    // A byte that is no UTF-8 stands for its Latin-1 character.
    EXPECT_EQ(Widen("caf\xE9"), L"café");
}

}  // namespace
}  // namespace cg::testing
