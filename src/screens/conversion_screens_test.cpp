/*
 * Runs the conversion screens through a fake console and compares the text and sounds they produce
 * with fixed expectations, then checks the conversion functions alone against integer arithmetic.
 * The dialogue tests go through RunScreen, which types an entry, lets ShowConversionScreen finish
 * or end the program, and gives back the lines below the prompt. The exhaustive test skips the
 * console: it takes a row from ScreenOf, calls its results function and picks lines by number
 * system. Tables that must cover every screen are checked against kConversions, so a conversion
 * counted there but absent from a table fails the test.
 */
#include "screens/conversion_screens.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/fake_console.h"
#include "support/reference_conversions.h"

namespace {

using Lines = std::vector<std::string>;

// What one run of a screen left behind, with the lines common to every run already cut off.
struct Dialogue {
  Lines result_lines;  // what follows the prompt line
  std::vector<std::string> sounds;
  // Stays -1 when the screen returns normally, so a real exit status of 0 can be told from no exit
  // at all.
  int status = -1;  // exit status where the screen ended the program
};

// Runs a screen as after a menu choice, with `entry` typed at its prompt.
Dialogue RunScreen(Conversion conversion, const std::string& entry) {
  // ReadEntry starts by skipping the rest of the menu line. The "x" line with its one character
  // read provides that remainder; without it the skip would swallow the entry itself.
  FakeConsole console;
  console.Type("x");
  console.ReadText(1);
  console.Type(entry);
  Dialogue dialogue;
  // Ending the program reaches the test as an exception, so the screen contents and sounds can
  // still be collected below.
  try {
    ShowConversionScreen(console, conversion);
  } catch (const ProgramEnded& ended) {
    dialogue.status = ended.status;
  }
  // The first two lines are the blank one written after clearing and the prompt with the echoed
  // entry; the last is the empty line where the cursor rests after the final line break. What
  // remains is either the results or a refusal message.
  const Lines screen_lines = console.Screen();
  dialogue.result_lines.assign(screen_lines.begin() + 2, screen_lines.end() - 1);
  dialogue.sounds = console.Sounds();
  return dialogue;
}

// Whether ResultLines takes `kCount` lines.
template <std::size_t kCount>
concept ResultsHold = requires(const Result (&lines)[kCount]) {
  // The limit on ResultLines is a constraint, so a line too many makes this expression false
  // instead of breaking the build, and the test can assert the refusal.
  ResultLines(lines);
};

// The two tones of ErrorBeep as the fake console records them. The speaker is switched off before
// the first tone as well as after each one.
const std::vector<std::string> kErrorBeep = {"off",       "on 1300", "pause 200", "off",
                                             "pause 100", "on 1300", "pause 200", "off"};

}  // namespace

TEST(ConversionScreens, ResultsHoldALineOfEverySystemAndNoMoreAtCompileTime) {
  static_assert(ResultsHold<kNumberSystems>);
  static_assert(!ResultsHold<kNumberSystems + 1>);
  // The array length is deduced from the braced list, so count becomes 3 although the array inside
  // Results has room for five.
  const Results three =
      ResultLines({{NumberSystem::kBinary, "1"}, {NumberSystem::kOctal, "1"}, {NumberSystem::kHex, "01"}});
  EXPECT_EQ(three.count, 3u);
  EXPECT_EQ(three.lines[2].text, "01");
}

// Pins the exact wording, order and digit widths. Widths depend on the screen and the entry:
// hexadecimal 000 gives twelve binary digits, four for each digit typed, while decimal 007 gives
// 111 in binary but keeps three groups in BCD.
TEST(ConversionScreens, ShowTheOtherSystemsLineForLine) {
  struct Case {
    Conversion conversion;
    const char* entry;
    Lines lines;
  };
  // The part in parentheses repeats the value in whole bytes with the low byte first: hexadecimal
  // 1234 ends in (00110100 00010010), which is 34 and then 12. BCD lines end with a blank because
  // a blank follows each group of four. The last case types two blanks, which the BCD entry rule
  // accepts and the screen shows as zero; its lines start with three blanks, two from the entry
  // and one before the text.
  const Case cases[] = {
      {Conversion::kBinary,
       "1010",
       {"1010 w systemie dziesietnym 10", "1010 w kodzie BCD 0001 0000 ", "1010 w systemie osemkowym 012",
        "1010 w systemie szesnastkowym 0A (0A)"}},
      {Conversion::kBinary,
       "0000000000000000",
       {"0000000000000000 w systemie dziesietnym 0", "0000000000000000 w kodzie BCD 0000 ",
        "0000000000000000 w systemie osemkowym 0", "0000000000000000 w systemie szesnastkowym 0000 (00 00)"}},
      {Conversion::kHex,
       "ff",
       {"ff w systemie binarnym 11111111 (11111111)", "ff w kodzie BCD 0010 0101 0101 ",
        "ff w systemie osemkowym 377", "ff w systemie dziesietnym 255"}},
      {Conversion::kHex,
       "1234",
       {"1234 w systemie binarnym 0001001000110100 (00110100 00010010)",
        "1234 w kodzie BCD 0100 0110 0110 0000 ", "1234 w systemie osemkowym 11064",
        "1234 w systemie dziesietnym 4660"}},
      {Conversion::kHex,
       "000",
       {"000 w systemie binarnym 000000000000 (00000000 00000000)", "000 w kodzie BCD 0000 ",
        "000 w systemie osemkowym 0", "000 w systemie dziesietnym 0"}},
      {Conversion::kDecimal,
       "256",
       {"256 w systemie binarnym 100000000 (00000000 00000001)", "256 w kodzie BCD 0010 0101 0110 ",
        "256 w systemie osemkowym 400", "256 w systemie szesnastkowym 0100 (00 01)"}},
      {Conversion::kDecimal,
       "007",
       {"007 w systemie binarnym 111 (00000111)", "007 w kodzie BCD 0000 0000 0111 ",
        "007 w systemie osemkowym 007", "007 w systemie szesnastkowym 07 (07)"}},
      {Conversion::kOctal,
       "400",
       {"400 w systemie binarnym 100000000 (00000000 00000001)", "400 w kodzie BCD 0010 0101 0110 ",
        "400 w systemie dziesietnym 256", "400 w systemie szesnastkowym 0100 (00 01)"}},
      {Conversion::kOctal,
       "0",
       {"0 w systemie binarnym 0 (00000000)", "0 w kodzie BCD 0000 ", "0 w systemie dziesietnym 0",
        "0 w systemie szesnastkowym 00 (00)"}},
      {Conversion::kOctal,
       "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000017",
       {"000000000000000000000000000000000000000000000000000000000000000000000000000000000000000017 w "
        "systemie "
        "binarnym 1111 (00001111)",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000017 w kodzie "
        "BCD "
        "0001 0101 ",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000017 w "
        "systemie "
        "dziesietnym 15",
        "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000017 w "
        "systemie "
        "szesnastkowym 0F (0F)"}},
      {Conversion::kNegativeDecimal,
       "1",
       {"-1 w systemie binarnym 11111111 (11111111)", "-1 w systemie osemkowym 377",
        "-1 w systemie szesnastkowym FF (FF)"}},
      {Conversion::kNegativeDecimal,
       "0",
       {"-0 w systemie binarnym 00000000 (00000000)", "-0 w systemie osemkowym 000",
        "-0 w systemie szesnastkowym 00 (00)"}},
      {Conversion::kNegativeDecimal,
       "200",
       {"-200 w systemie binarnym 1111111100111000 (00111000 11111111)", "-200 w systemie osemkowym 177470",
        "-200 w systemie szesnastkowym FF38 (38 FF)"}},
      {Conversion::kBcd,
       "0001 0010",
       {"0001 0010 w systemie binarnym 1100 (00001100)", "0001 0010 w systemie osemkowym 014",
        "0001 0010 w systemie dziesietnym 12", "0001 0010 w systemie szesnastkowym 0C (0C)"}},
      {Conversion::kBcd,
       "0000 0110 0101 0101 0011 0101",
       {"0000 0110 0101 0101 0011 0101 w systemie binarnym 1111111111111111 (11111111 11111111)",
        "0000 0110 0101 0101 0011 0101 w systemie osemkowym 177777",
        "0000 0110 0101 0101 0011 0101 w systemie dziesietnym 065535",
        "0000 0110 0101 0101 0011 0101 w systemie szesnastkowym FFFF (FF FF)"}},
      {Conversion::kBcd,
       "  ",
       {"   w systemie binarnym 0 (00000000)", "   w systemie osemkowym 000", "   w systemie dziesietnym 0",
        "   w systemie szesnastkowym 00 (00)"}},
  };
  // A set, since several cases share a conversion and only the distinct ones may count towards the
  // total.
  std::set<Conversion> shown;
  for (const Case& c : cases) shown.insert(c.conversion);
  EXPECT_EQ(shown.size(), kConversions);  // every screen among the cases
  for (const Case& c : cases) {
    const Dialogue dialogue = RunScreen(c.conversion, c.entry);
    EXPECT_EQ(dialogue.result_lines, c.lines) << c.entry;
    // Accepted entries must stay silent; the beep belongs to refusals.
    EXPECT_TRUE(dialogue.sounds.empty()) << c.entry;
  }
}

TEST(ConversionScreens, EachScreenAsksWithItsOwnPrompt) {
  struct Case {
    Conversion conversion;
    const char* prompt;
  };
  // The negative prompt ends in a minus sign, so the digits typed after it look like a negative
  // number although the entry itself has no sign.
  const Case cases[] = {
      {Conversion::kBinary, "Wprowadz liczbe binarna >>"},
      {Conversion::kBcd, "Wprowadz liczbe w kodzie BCD (ze spacjami lub bez) >>"},
      {Conversion::kDecimal, "Wprowadz liczbe dziesietna >>"},
      {Conversion::kNegativeDecimal, "Wprowadz liczbe dziesietna ujemna (bez znaku minus) >> -"},
      {Conversion::kOctal, "Wprowadz liczbe osemkowa >>"},
      {Conversion::kHex, "Wprowadz liczbe szesnastkowa >>"},
  };
  EXPECT_EQ(std::size(cases), kConversions);  // a prompt for every screen
  for (const Case& c : cases) {
    FakeConsole console;
    console.Type("x");
    console.ReadText(1);
    // It is one complete BCD group holding the digit 1, has only digits that are valid in octal
    // and binary, and fits the four characters of the hexadecimal screen.
    console.Type("0001");  // an entry that every screen takes
    ShowConversionScreen(console, c.conversion);
    ASSERT_GE(console.Screen().size(), 2u) << c.prompt;
    EXPECT_EQ(console.Screen()[1], std::string(c.prompt) + "0001");
  }
}

// Covers the step from one byte to two. Minus 128 is the lowest value a signed byte holds and
// stays 80; minus 129 needs sixteen bits, 65536 - 129 = 65407, which is FF7F.
TEST(ConversionScreens, NegativeMagnitudesAtTheWidthBoundaries) {
  struct Case {
    const char* entry;
    const char* binary_line;
    const char* hex_end;
  };
  const Case cases[] = {
      {"128", "-128 w systemie binarnym 10000000 (10000000)", "80 (80)"},
      {"129", "-129 w systemie binarnym 1111111101111111 (01111111 11111111)", "FF7F (7F FF)"},
      {"256", "-256 w systemie binarnym 1111111100000000 (00000000 11111111)", "FF00 (00 FF)"},
      {"32767", "-32767 w systemie binarnym 1000000000000001 (00000001 10000000)", "8001 (01 80)"},
  };
  for (const Case& c : cases) {
    const Dialogue dialogue = RunScreen(Conversion::kNegativeDecimal, c.entry);
    ASSERT_EQ(dialogue.result_lines.size(), 3u);
    EXPECT_EQ(dialogue.result_lines[0], c.binary_line);
    EXPECT_TRUE(dialogue.result_lines[2].ends_with(c.hex_end)) << dialogue.result_lines[2];
  }
}

// These entries pass the entry rule, which looks only at characters, and are turned down
// afterwards by the screen's own refusal.
TEST(ConversionScreens, BcdRefusalsBeepAndShowNoResults) {
  struct Case {
    const char* entry;
    const char* message;
  };
  // The group 1010 is ten and so no decimal digit. The seven-group entry is both too large and
  // ends in 1111, and must get the message about BCD, so digits are judged before size. The last
  // entry is 65536, the first value past the sixteen-bit range.
  const Case cases[] = {
      {"1010", "Podana liczba nie jest liczba BCD"},
      {"0001 0000 0000 0000 0000 0000 1111", "Podana liczba nie jest liczba BCD"},
      {"1001 1001 1001 1001 1001", "Podana liczba jest zbyt duza. Wprowadz inna liczbe mniejsza od 65535"},
      {"0110 0101 0101 0011 0110", "Podana liczba jest zbyt duza. Wprowadz inna liczbe mniejsza od 65535"},
  };
  for (const Case& c : cases) {
    const Dialogue dialogue = RunScreen(Conversion::kBcd, c.entry);
    EXPECT_EQ(dialogue.result_lines, Lines{c.message}) << c.entry;
    EXPECT_EQ(dialogue.sounds, kErrorBeep) << c.entry;
    // A refusal returns to the caller; it does not end the program.
    EXPECT_EQ(dialogue.status, -1);
  }
}

// Three bits and seven bits both leave a group short of four. Unlike a wrong digit, this ends the
// program, with exit status 0 and a message that closes with two exclamation marks.
TEST(ConversionScreens, IncompleteBcdGroupsEndTheProgram) {
  for (const char* entry : {"101", "0001 001"}) {
    const Dialogue dialogue = RunScreen(Conversion::kBcd, entry);
    EXPECT_EQ(dialogue.status, 0);
    EXPECT_EQ(dialogue.result_lines, Lines{"Podana liczba nie jest liczba BCD !!"});
  }
}

namespace {

using reference::Bcd;
using reference::Binary;
using reference::Hex;
using reference::MinimalBinary;
using reference::Octal;
using reference::TwosComplement;

// Calls the row's conversion directly, without the entry rule or the screen's refusal, so callers
// must pass only entries the screen would accept.
Results ResultsOf(Conversion conversion, const std::string& entry) {
  return ScreenOf(conversion).results(ShortText(entry));
}

std::string Text(const Results& results, NumberSystem system) {
  for (std::size_t i = 0; i < results.count; ++i) {
    if (results.lines[i].system == system) return std::string(results.lines[i].text.view());
  }
  // A missing line gives a text that matches no expected number, so the comparison fails with a
  // readable value.
  return "(none)";
}

}  // namespace

// Goes through all 65536 values and uses the reference functions as a second, independent
// calculation. The assertions are fatal, so the loop stops at the first wrong value instead of
// reporting thousands.
TEST(ConversionScreens, EverySixteenBitValueAgreesWithIntegerArithmetic) {
  using S = NumberSystem;
  for (unsigned v = 0; v <= 0xFFFF; ++v) {
    const std::string decimal = std::to_string(v);
    // Values up to 255 are shown as one byte, with two hexadecimal and three octal digits: 10
    // gives 0A and 012. From 256 on it is four hexadecimal digits and octal without padding: 0100
    // and 400.
    const bool byte = v <= 0xFF;
    const std::string hex = Hex(v, byte ? 2 : 4);
    const std::string octal = Octal(v, byte ? 3 : 0);

    const Results from_binary = ResultsOf(Conversion::kBinary, MinimalBinary(v));
    ASSERT_EQ(Text(from_binary, S::kDecimal), decimal);
    ASSERT_EQ(Text(from_binary, S::kBcd), Bcd(decimal));
    ASSERT_EQ(Text(from_binary, S::kOctal), octal) << v;
    ASSERT_EQ(Text(from_binary, S::kHex), hex);

    const Results from_decimal = ResultsOf(Conversion::kDecimal, decimal);
    ASSERT_EQ(Text(from_decimal, S::kBinary), MinimalBinary(v));
    ASSERT_EQ(Text(from_decimal, S::kOctal), octal);
    ASSERT_EQ(Text(from_decimal, S::kHex), hex);

    const Results from_octal = ResultsOf(Conversion::kOctal, Octal(v));
    ASSERT_EQ(Text(from_octal, S::kDecimal), decimal);
    ASSERT_EQ(Text(from_octal, S::kHex), hex);

    // Four digits are typed even for small values, so the binary line is expected sixteen digits
    // wide, unlike the shortest form used for decimal and BCD entries.
    const std::string hex4 = Hex(v, 4);
    const Results from_hex = ResultsOf(Conversion::kHex, hex4);
    ASSERT_EQ(Text(from_hex, S::kBinary), Binary(v, 16));
    ASSERT_EQ(Text(from_hex, S::kDecimal), decimal);
    ASSERT_EQ(Text(from_hex, S::kOctal), Octal(v));

    const Results from_bcd = ResultsOf(Conversion::kBcd, Bcd(decimal));
    ASSERT_EQ(Text(from_bcd, S::kBinary), MinimalBinary(v));
    ASSERT_EQ(Text(from_bcd, S::kHex), hex);

    // The negative screen's entry rule stops at 32767, so larger magnitudes never reach this
    // conversion.
    if (v <= 32767) {
      const unsigned twos = TwosComplement(v);
      // Magnitude 128 still fits a signed byte, so the byte form goes one further than 127.
      const bool negative_byte = v <= 128;
      const Results negative = ResultsOf(Conversion::kNegativeDecimal, decimal);
      ASSERT_EQ(Text(negative, S::kBinary), Binary(twos, negative_byte ? 8 : 16)) << v;
      ASSERT_EQ(Text(negative, S::kHex), Hex(twos, negative_byte ? 2 : 4)) << v;
    }
  }
}
