/*
 * Plays whole dialogues through the menu on a fake console: a test queues the typed lines,
 * RunProgram runs until the program ends or the lines run out, and the test then checks what the
 * console recorded. The runs here give 0 after choice 0 and -1 when input runs out first. Expected
 * texts come from the tests' own copy, so a changed line in the program's menu table shows up as a
 * difference.
 */
#include "menu/menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_console.h"
#include "support/program_texts.h"

namespace {

using Lines = std::vector<std::string>;

using texts::kMenu;
using texts::kPrompt;
using texts::kWrongChoice;

// Typed text shares the prompt's line, and the Enter after it opens the empty last line.
Lines MenuWith(const std::string& typed) {
  Lines lines = kMenu;
  lines.push_back(kPrompt + typed);
  lines.push_back("");
  return lines;
}

// The choices of the tests' copy of the menu: the listed ones and the others.
Lines EveryChoice() {
  Lines choices = texts::ListedChoices();
  choices.insert(choices.end(), texts::kUnlistedChoices.begin(), texts::kUnlistedChoices.end());
  return choices;
}

}  // namespace

TEST(Menu, DrawsTheMenuAndTheTitleIsSeventyCharacters) {
  FakeConsole console;
  EXPECT_EQ(RunProgram(console), -1);
  Lines expected = kMenu;
  expected.push_back(kPrompt);
  EXPECT_EQ(console.Screen(), expected);
  EXPECT_EQ(kMenu[0].size(), 70u);
  // ShowMenu turns the tone off before it draws, so "off" comes first even when no key is pressed.
  EXPECT_EQ(console.Sounds().front(), "off");
}

TEST(Menu, ValidChoices) {
  // Every line between the title's three and the empty line lists a choice.
  EXPECT_EQ(texts::ListedChoices().size(), kMenu.size() - 4);
  for (const std::string& choice : EveryChoice()) EXPECT_TRUE(IsValidChoice(ShortText(choice))) << choice;
  // The whole text is compared as it stands, which is why "10" and "T " fail. Lower case fails
  // too, because ShowMenu folds the choice before it asks.
  for (const char* choice : {"t", "y", "", kWrongChoice, "9", "a", "x", " ", "10", "T "})
    EXPECT_FALSE(IsValidChoice(choice)) << choice;
}

// The wrong choice that the other tests use stays wrong: were it a choice
// of the menu, they would quietly test that choice's screen instead.
TEST(Menu, TheWrongChoiceIsNoChoiceOfTheMenu) {
  const Lines choices = EveryChoice();
  EXPECT_EQ(std::count(choices.begin(), choices.end(), kWrongChoice), 0) << kWrongChoice;
  EXPECT_FALSE(IsValidChoice(kWrongChoice));
  for (const std::string& line : kMenu)
    EXPECT_FALSE(line.starts_with(std::string(kWrongChoice) + ")")) << line;
}

TEST(Menu, InvalidChoicesBeepAndRedrawWithoutAMessage) {
  for (const char* typed : {"a", kWrongChoice, "9", "x", " T", ""}) {
    FakeConsole console;
    console.Type(typed);
    EXPECT_EQ(RunProgram(console), -1);
    // One refusal sounds two beeps. Only the first character counts, so " T" is judged as a blank.
    EXPECT_EQ(console.Beeps(), 2) << typed;
    EXPECT_EQ(console.Sounds().back(), "off") << typed;  // silent after the beep
    EXPECT_EQ(console.Clears(), 2) << typed;
    Lines redrawn = kMenu;
    redrawn.push_back(kPrompt);
    EXPECT_EQ(console.Screen(), redrawn) << typed;
  }
}

TEST(Menu, ZeroEndsAtOnceWithTheMenuStillShown) {
  FakeConsole console;
  // The choice is the single character 0, and the program ends before the rest of the line is
  // skipped or a second menu is drawn.
  console.Type("0abc");
  EXPECT_EQ(RunProgram(console), 0);
  EXPECT_EQ(console.Screen(), MenuWith("0abc"));
  EXPECT_EQ(console.Clears(), 1);
}

TEST(Menu, TheRestOfAChoiceLineNeverReachesTheNumberPrompt) {
  FakeConsole console;
  console.Type("1abc");
  console.Type("101");
  console.Type("ignored text on the Enter line");
  EXPECT_EQ(RunProgram(console), -1);
  // The menu, the number screen and the menu again; were "abc" taken as the number, the lines
  // typed after it would be used up differently.
  EXPECT_EQ(console.Clears(), 3);
  EXPECT_EQ(console.LinesLeftToType(), 0u);
}

TEST(Menu, EveryScreenEndsWithTheCommonTail) {
  FakeConsole console;
  console.Type("3");
  console.Type("5");
  EXPECT_EQ(RunProgram(console), -1);
  // The number 5 gives 101, padded to one byte in the parentheses. A single byte has nothing to
  // swap, so both hexadecimal forms read 05.
  const Lines expected = {"",
                          "Wprowadz liczbe dziesietna >>5",
                          "5 w systemie binarnym 101 (00000101)",
                          "5 w kodzie BCD 0101 ",
                          "5 w systemie osemkowym 005",
                          "5 w systemie szesnastkowym 05 (05)",
                          "",
                          "Nacisnij enter aby wrocic do menu",
                          ""};
  EXPECT_EQ(console.Screen(), expected);
}

TEST(Menu, LowerCaseTAndYAreTheHiddenChoices) {
  for (const char* typed : {"t", "y"}) {
    FakeConsole console;  // the file system refuses: the stop shows the choice was taken
    console.Type(typed);
    try {
      RunProgram(console);
      // Reached only if the export did not stop the program, for instance because the letter was
      // refused as a wrong choice.
      FAIL() << typed;
    } catch (const ProgramFailed& failed) {
      EXPECT_EQ(failed.error, 2);
    }
  }
}

TEST(Menu, HundredsOfCyclesBehaveLikeTheFirst) {
  FakeConsole console;
  for (int i = 0; i < 300; ++i) {
    console.Type("5");
    console.Type("17");
    console.Type("");
    console.Type("q");
  }
  console.Type("0");
  EXPECT_EQ(RunProgram(console), 0);
  EXPECT_EQ(console.Beeps(), 600);
  // Each round clears for the menu, the octal screen and the menu that takes "q"; the last clear
  // is the menu that reads 0. The 600 beeps are two for each "q".
  EXPECT_EQ(console.Clears(), 300 * 3 + 1);
}

TEST(AboutHelp, ShowsTheNoteAndWaitsForOneEnter) {
  FakeConsole console;
  // The text after the 7 must not count as the Enter, or the empty line would be left over as a
  // wrong choice and cause a fourth clear.
  console.Type("7 and more");
  console.Type("");
  EXPECT_EQ(RunProgram(console), -1);
  EXPECT_EQ(console.Clears(), 3);  // menu, about, menu again
  EXPECT_EQ(console.LinesLeftToType(), 0u);
  EXPECT_EQ(console.Screen().front(), kMenu.front());
}

TEST(AboutHelp, TheScreenLineForLine) {
  FakeConsole console;
  console.Type("7");
  // Input runs out at the wait for Enter, so the help is still on the screen to compare.
  EXPECT_EQ(RunProgram(console), -1);
  Lines expected = texts::kAboutHelp;
  expected.push_back("");
  EXPECT_EQ(console.Screen(), expected);
  for (const std::string& line : expected) EXPECT_LE(line.size(), 78u);
}
