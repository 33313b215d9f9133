#include "platform/headless/HeadlessDesktop.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cg::testing {
namespace {

TEST(HeadlessDesktop, WritesMessagesLineByLineAndNothingRaw) {
    std::ostringstream out;
    HeadlessDesktop desktop(out);
    desktop.MessageBox("First.\r\n\r\nBad\x1b]0;title\x07.wav: gone\nLast", MessageIcon::Critical,
                       "Brasmoor");
    desktop.MessageBox("Done", MessageIcon::Information, "Brasmoor");
    EXPECT_EQ(out.str(),
              "Brasmoor (error): First.\n"
              "\n"
              "Bad\\x1B]0;title\\x07.wav: gone\n"
              "Last\n"
              "Brasmoor: Done\n");
}

TEST(HeadlessDesktop, AQuestionIsWrittenAndAnsweredNo) {
    std::ostringstream out;
    HeadlessDesktop desktop(out);
    EXPECT_FALSE(desktop.Ask("Undo the installation of\r\nKnights\x1b[2J of Ash?", "Brasmoor"));
    EXPECT_EQ(out.str(),
              "Brasmoor (question): Undo the installation of\n"
              "Knights\\x1B[2J of Ash?\n"
              "Answer: No\n");
}

TEST(HeadlessDesktop, AWindowAnnouncesOnTheMessageStream) {
    std::ostringstream out;
    HeadlessDesktop desktop(out);
    const auto window = desktop.CreateWindow({});
    window->Announce("Game directory: /games/a\tb");
    EXPECT_EQ(out.str(), "Game directory: /games/a\\tb\n");
}

}  // namespace
}  // namespace cg::testing
