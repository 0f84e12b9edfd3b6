// The entry rules of the conversion screens, read by the number entry:
// what each accepts, refuses or explains, and its prompt.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "screens/conversion_screens.h"
#include "screens/number_entry.h"
#include "support/fake_console.h"

namespace {

const char* kContinue = "Nacisnij enter, aby kontynuowac";
// Differs from kContinue in its comma and closing dots; the binary rule has its own wording, and
// the tests compare texts exactly.
const char* kBinaryContinue = "Nacisnij enter aby kontynuowac ...";
const char* kBinaryTooBig = "Podana liczba jest zbyt duza. Wprowadz mniejsza liczbe (max 16 bitow)";
const char* kHexTooBig = "Podana liczba jest zbyt duza. Wprowadz inna mniejsza liczbe (max 4 znaki)";
const char* kOctalTooBig = "Podana liczba osemkowa jest zbyt duza. Wprowadz inna liczbe max 177777";
const char* kDecimalTooBig = "Podana liczba jest zbyt duza. Wprowadz inna liczbe mniejsza od 65535";

// One entry put to one rule, with the verdict and the text expected on the screen.
struct Case {
  const char* name;
  // A reference to the rule inside the screen table, not a copy, because the coverage check below
  // tells rules apart by address.
  const EntryRule& rule;
  const char* entry;
  bool accepted;
  const char* message;  // nullptr: refused or accepted without a word
  // Read only when message is set; the silent cases leave it null.
  const char* continue_line;
};

const EntryRule& RuleOf(Conversion conversion) { return ScreenOf(conversion).entry; }

// These references are bound while the globals are being initialised, so ScreenOf must already be
// able to give out its table at that point.
const EntryRule& kBinary = RuleOf(Conversion::kBinary);
const EntryRule& kBcd = RuleOf(Conversion::kBcd);
const EntryRule& kHex = RuleOf(Conversion::kHex);
const EntryRule& kDecimal = RuleOf(Conversion::kDecimal);
const EntryRule& kOctal = RuleOf(Conversion::kOctal);
const EntryRule& kNegative = RuleOf(Conversion::kNegativeDecimal);

}  // namespace

// Separates the three outcomes of Validate: accepted, refused silently, and too big with a
// message. The size test runs first, so twenty letters x on the binary screen are called too big
// rather than refused for their characters.
TEST(Validators, AcceptRefuseOrExplain) {
  // One character past the sixteen that the binary rule allows.
  const std::string seventeen(17, '1');
  const std::string long_garbage(20, 'x');
  // Built from a letter that takes two bytes in UTF-8. Nine of them are 18 bytes but only 9
  // characters, so they must be refused silently; a limit counted in bytes would report them as
  // too big. Seventeen exceed the limit in characters as well.
  std::string nine_wide, seventeen_wide;
  for (int i = 0; i < 9; ++i) nine_wide += "\u0105";  // 9 characters, 18 bytes
  for (int i = 0; i < 17; ++i) seventeen_wide += "\u0105";
  // The decimal cases show the size test reading a real number: 1e5 is 100000 and too big, 6.5e4
  // is 65000 and within the bound, so it falls only to the character test and without a message.
  // The text 12a is no number, reads as 0 and is refused silently too. The c_str pointers stay
  // valid because the strings are declared before the table and are not changed after it.
  const Case cases[] = {
      {"binary 16", kBinary, "1111111111111111", true, nullptr, nullptr},
      {"binary 17", kBinary, seventeen.c_str(), false, kBinaryTooBig, kBinaryContinue},
      {"binary long garbage", kBinary, long_garbage.c_str(), false, kBinaryTooBig, kBinaryContinue},
      {"binary 102", kBinary, "102", false, nullptr, nullptr},
      {"binary nine two-byte letters", kBinary, nine_wide.c_str(), false, nullptr, nullptr},
      {"binary seventeen two-byte letters", kBinary, seventeen_wide.c_str(), false, kBinaryTooBig,
       kBinaryContinue},
      {"binary blank", kBinary, "1 0", false, nullptr, nullptr},
      {"binary empty", kBinary, "", false, nullptr, nullptr},
      {"bcd spaced", kBcd, "1001 0110", true, nullptr, nullptr},
      {"bcd 1010", kBcd, "1010", true, nullptr, nullptr},
      {"bcd blank", kBcd, " ", true, nullptr, nullptr},
      {"bcd 2", kBcd, "2", false, nullptr, nullptr},
      {"bcd empty", kBcd, "", false, nullptr, nullptr},
      {"hex ffff", kHex, "ffff", true, nullptr, nullptr},
      {"hex FfFf", kHex, "FfFf", true, nullptr, nullptr},
      {"hex 10000", kHex, "10000", false, kHexTooBig, kContinue},
      {"hex 0x1", kHex, "0x1", false, nullptr, nullptr},
      {"hex g", kHex, "g", false, nullptr, nullptr},
      {"hex three two-byte letters", kHex, "\u0105\u0105\u0105", false, nullptr, nullptr},
      {"hex five three-byte letters", kHex, "\u65e5\u65e5\u65e5\u65e5\u65e5", false, kHexTooBig, kContinue},
      {"decimal 65535", kDecimal, "65535", true, nullptr, nullptr},
      {"decimal 0065535", kDecimal, "0065535", true, nullptr, nullptr},
      {"decimal 65536", kDecimal, "65536", false, kDecimalTooBig, kContinue},
      {"decimal 12a", kDecimal, "12a", false, nullptr, nullptr},
      {"decimal -1", kDecimal, "-1", false, nullptr, nullptr},
      {"decimal 6.5e4", kDecimal, "6.5e4", false, nullptr, nullptr},
      {"decimal blank 70000", kDecimal, " 70000", false, kDecimalTooBig, kContinue},
      {"decimal +70000", kDecimal, "+70000", false, kDecimalTooBig, kContinue},
      {"decimal 1e5", kDecimal, "1e5", false, kDecimalTooBig, kContinue},
      {"decimal 70000.5", kDecimal, "70000.5", false, kDecimalTooBig, kContinue},
      {"decimal 1e999", kDecimal, "1e999", false, kDecimalTooBig, kContinue},
      {"octal 177777", kOctal, "177777", true, nullptr, nullptr},
      {"octal 0177777", kOctal, "0177777", true, nullptr, nullptr},
      {"octal 200000", kOctal, "200000", false, kOctalTooBig, kContinue},
      {"octal 8", kOctal, "8", false, nullptr, nullptr},
      {"octal 1777778", kOctal, "1777778", false, kOctalTooBig, kContinue},
      {"negative 32767", kNegative, "32767", true, nullptr, nullptr},
      {"negative 0", kNegative, "0", true, nullptr, nullptr},
      {"negative 32768", kNegative, "32768", false, kDecimalTooBig, kContinue},
  };
  // Collects addresses, so rules with equal contents would still count separately.
  std::set<const EntryRule*> tested;
  for (const Case& c : cases) tested.insert(&c.rule);
  EXPECT_EQ(tested.size(), kConversions);  // every screen's rule among the cases
  for (const Case& c : cases) {
    FakeConsole console;
    // Stands ready for the wait after a too-big message. The silent cases must leave it unread,
    // which the count of lines left confirms.
    console.Type("pressed Enter");
    // Validate touches no console, so the verdict is checked first without using up the typed
    // line.
    EXPECT_EQ(Validate(c.rule, c.entry) == Verdict::kTooBig, c.message != nullptr) << c.name;
    EXPECT_EQ(IsAccepted(console, c.rule, c.entry), c.accepted) << c.name;
    if (c.message == nullptr) {
      EXPECT_EQ(console.ScreenText(), "") << c.name;
      EXPECT_EQ(console.LinesLeftToType(), 1u) << c.name;
    } else {
      // The typed line is echoed below the continue line, which proves that the wait took place;
      // the final empty line is where the cursor ends up.
      EXPECT_EQ(console.Screen(), (std::vector<std::string>{c.message, c.continue_line, "pressed Enter", ""}))
          << c.name;
    }
  }
}

namespace {

// The entry is read by its rule as it is after the menu took the first
// character of `menu_line`; then the `typed` lines follow.
ShortText ReadAfterMenuLine(FakeConsole& console, const std::string& menu_line, const EntryRule& rule,
                            const std::vector<std::string>& typed) {
  console.Type(menu_line);
  // Takes one character as the menu does and leaves the rest of the line pending. ReadEntry's
  // first skip consumes that rest, so the typed lines start at the prompt.
  console.ReadText(1);
  for (const std::string& line : typed) console.Type(line);
  return ReadEntry(console, rule);
}

}  // namespace

// The menu takes the 1 and abc stays behind. Had it reached the prompt, it would have been read as
// the first entry and refused, and 101 would come only at a second prompt.
TEST(Readers, TheRestOfTheMenuLineNeverReachesThePrompt) {
  FakeConsole console;
  const ShortText entry = ReadAfterMenuLine(console, "1abc", kBinary, {"101"});
  EXPECT_EQ(entry, "101");
  EXPECT_EQ(console.Screen(), (std::vector<std::string>{"", "Wprowadz liczbe binarna >>101", ""}));
}

// Five typed lines make only four prompts, because the second empty line is taken as the Enter
// that dismisses the too-big message.
TEST(Readers, RefusedEntriesBringBackTheClearedPrompt) {
  FakeConsole console;
  // Empty, wrong character, too long and its Enter, then a good entry.
  EXPECT_EQ(ReadAfterMenuLine(console, "1", kBinary, {"", "12", "111111111111111111", "", "11"}), "11");
  // One clear for each prompt; a fifth would mean that the Enter had been read as an entry.
  EXPECT_EQ(console.Clears(), 4);
  EXPECT_EQ(console.Screen(), (std::vector<std::string>{"", "Wprowadz liczbe binarna >>11", ""}));
}

// No line is left for the wait, so the fake console throws there and the screen keeps the message.
// With an Enter typed, the next prompt would clear it away before it could be checked.
TEST(Readers, TooBigMessageStandsBelowTheEchoedEntryUntilEnter) {
  FakeConsole console;
  EXPECT_THROW(ReadAfterMenuLine(console, "3", kDecimal, {"70000"}), NoMoreInput);
  EXPECT_EQ(console.Screen(), (std::vector<std::string>{"", "Wprowadz liczbe dziesietna >>70000",
                                                        kDecimalTooBig, kContinue, ""}));
}

TEST(Readers, EachReaderShowsItsPrompt) {
  struct Prompt {
    const EntryRule& rule;
    const char* entry;
    const char* line;
  };
  // The entry must come back as typed: fF keeps its mixed case, since upper case is used only
  // while testing the characters. For the negative rule the minus belongs to the prompt, so the
  // line shows -5 while the entry returned is 5.
  const Prompt prompts[] = {
      {kBinary, "1", "Wprowadz liczbe binarna >>1"},
      {kBcd, "0001", "Wprowadz liczbe w kodzie BCD (ze spacjami lub bez) >>0001"},
      {kHex, "fF", "Wprowadz liczbe szesnastkowa >>fF"},
      {kDecimal, "12", "Wprowadz liczbe dziesietna >>12"},
      {kOctal, "17", "Wprowadz liczbe osemkowa >>17"},
      {kNegative, "5", "Wprowadz liczbe dziesietna ujemna (bez znaku minus) >> -5"},
  };
  EXPECT_EQ(std::size(prompts), kConversions);
  for (const Prompt& p : prompts) {
    FakeConsole console;
    EXPECT_EQ(ReadAfterMenuLine(console, "x", p.rule, {p.entry}), p.entry);
    EXPECT_EQ(console.Screen(), (std::vector<std::string>{"", p.line, ""}));
  }
}

// Each rule makes its own entry's test: an entry it accepts that a
// neighbouring rule refuses, and one it refuses that a neighbour accepts.
TEST(Validators, EachRuleMakesItsOwnTest) {
  struct Check {
    const EntryRule& rule;
    const char* name;
    const char* accepted;
    const char* refused;
  };
  // Each pair sits on a difference between rules: the blank in 1 0 is fine for BCD but not for
  // binary, and 32768 fits the decimal rule but is one past the negative one.
  const Check checks[] = {
      {kBinary, "binary", "101", "1 0"},    {kBcd, "BCD", "1 01", "ff"},
      {kHex, "hexadecimal", "fF", "99999"}, {kDecimal, "decimal", "99", "fF"},
      {kOctal, "octal", "177777", "8"},     {kNegative, "negative decimal", "32767", "32768"},
  };
  EXPECT_EQ(std::size(checks), kConversions);  // a check for every rule
  for (const Check& c : checks) {
    FakeConsole console;
    // Needed by 99999 and 32768, which are too big and wait for Enter. The accepted entry before
    // them reads nothing, so one line is enough.
    console.Type("pressed Enter");
    EXPECT_TRUE(IsAccepted(console, c.rule, c.accepted)) << c.name;
    EXPECT_FALSE(IsAccepted(console, c.rule, c.refused)) << c.name;
  }
}
