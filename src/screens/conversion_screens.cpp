/*
 * Runs the six conversion dialogues from one table, whose rows hold the prompt and limits of an
 * entry, the function that computes its results and, for BCD, a further check.
 * ShowConversionScreen picks the row, reads the entry, lets that check refuse it and then writes
 * one line per result. The result functions work on texts and mostly go through a binary one, from
 * which the other systems are derived. They rely on the limits in the table and do not check their
 * input again.
 */
#include "screens/conversion_screens.h"

#include <cstdint>
#include <iterator>

#include "console/console.h"
#include "convert/bcd.h"
#include "convert/binary.h"
#include "convert/byte_order.h"
#include "convert/hex_octal.h"
#include "screens/error_beep.h"
#include "screens/number_entry.h"

namespace {

// The labels carry a blank at both ends because they stand directly between the entry and its
// result, as in "5 w systemie binarnym 101".
const char* LabelOf(NumberSystem system) {
  switch (system) {
    case NumberSystem::kBinary: return " w systemie binarnym ";
    case NumberSystem::kBcd: return " w kodzie BCD ";
    case NumberSystem::kOctal: return " w systemie osemkowym ";
    case NumberSystem::kDecimal: return " w systemie dziesietnym ";
    case NumberSystem::kHex: return " w systemie szesnastkowym ";
  }
  // Not reached for the systems named above; it gives any other value an empty label, so that
  // every path returns a text.
  return "";
}

// Two hexadecimal digits for a byte-wide binary text, four for a word-wide one.
ShortText HexOfWidenedBinary(const ShortText& binary) { return BinaryToHex(WidenBinary(binary)); }

// Checks after its own write, so a failure stops the program before the next piece of the line is
// sent.
void Write(Console& console, const ShortText& text) {
  console.WriteText(text);
  console.CheckIo();
}

// A line can be longer than one text: a BCD entry has no length limit.
// Binary and hexadecimal results follow in Intel byte order in parentheses.
void WriteResultLine(Console& console, const ShortText& head, const Result& result) {
  Write(console, head);
  Write(console, LabelOf(result.system));
  Write(console, result.text);
  // For 256 the binary result 100000000 is padded to 16 digits and followed by (00000000
  // 00000001), and the hexadecimal 0100 by (00 01).
  if (result.system == NumberSystem::kBinary || result.system == NumberSystem::kHex) {
    Write(console, " (");
    Write(console, result.system == NumberSystem::kBinary ? BinaryToIntelOrder(result.text)
                                                          : HexToIntelOrder(result.text));
    console.WriteChar(')');
    console.CheckIo();
  }
  console.WriteLine();
  console.CheckIo();
}

void WriteResults(Console& console, const ShortText& head, const Results& results) {
  for (std::size_t i = 0; i < results.count; ++i) WriteResultLine(console, head, results.lines[i]);
}

// The width of the hexadecimal result follows the number of digits typed, not the value: 101 is
// widened to 00000101 and gives 05, while 000000001 has nine digits, counts as a word and gives
// 0001.
Results BinaryResults(const ShortText& entry) {
  const ShortText decimal = BinaryToDecimal(entry);
  return ResultLines({{NumberSystem::kDecimal, decimal},
                      {NumberSystem::kBcd, DecimalToBcd(decimal)},
                      {NumberSystem::kOctal, BinaryToOctal(entry)},
                      {NumberSystem::kHex, HexOfWidenedBinary(entry)}});
}

// Takes the decoded decimal text of a valid entry of at most 65535.
Results BcdResults(const ShortText& decimal) {
  // An entry without any group decodes to an empty text, which is shown as 0. Otherwise the
  // decoded digits stay as they are, so 0000 0101 is shown as 05.
  const ShortText shown = decimal.empty() ? ShortText("0") : decimal;
  const ShortText binary = DecimalToBinary(shown);
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kDecimal, shown},
                      {NumberSystem::kHex, HexOfWidenedBinary(binary)}});
}

// Gives the BCD row the same form as the others, which take the entry as typed. It must run after
// RefusesBcd, since the decoder needs whole groups and BcdResults needs a value that fits a word.
Results DecodedBcdResults(const ShortText& entry) { return BcdResults(BcdToDecimal(entry)); }

Results DecimalResults(const ShortText& entry) {
  // Going through the number drops leading zeros, so 005 becomes 101. The BCD line is built from
  // the entry itself and has one group for each digit, zeros included.
  const ShortText binary = NumberToBinary(DecimalTextToNumber(entry));
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kBcd, DecimalToBcd(entry)},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kHex, HexOfWidenedBinary(binary)}});
}

Results NegativeDecimalResults(const ShortText& entry) {
  // The entry is the magnitude without its sign, at most 32767 by the table's limit. 128 still
  // fits a byte and gives 10000000; 129 needs a word and gives 1111111101111111, in hexadecimal
  // FF7F.
  const ShortText binary = TwosComplementOf(DecimalTextToNumber(entry));
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kHex, HexOfWidenedBinary(binary)}});
}

Results OctalResults(const ShortText& entry) {
  // Binary is the common step: octal 17 becomes 1111, from which come decimal 15, its BCD groups
  // 0001 0101 and hexadecimal 0F.
  const ShortText binary = OctalToBinary(entry);
  const ShortText decimal = BinaryToDecimal(binary);
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kBcd, DecimalToBcd(decimal)},
                      {NumberSystem::kDecimal, decimal},
                      {NumberSystem::kHex, HexOfWidenedBinary(binary)}});
}

Results HexResults(const ShortText& entry) {
  // HexToBinary takes upper-case digits only, so fF is folded to FF before it becomes 11111111 and
  // then 255.
  const ShortText binary = HexToBinary(UpperCase(entry));
  const ShortText decimal = BinaryToDecimal(binary);
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kBcd, DecimalToBcd(decimal)},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kDecimal, decimal}});
}

constexpr const char* kDecimalTooBig = "Podana liczba jest zbyt duza. Wprowadz inna liczbe mniejsza od 65535";

// Writes a refusal of the BCD screen and sounds the beep.
bool RefuseBcd(Console& console, const ShortText& message) {
  console.WriteLine(message);
  console.CheckIo();
  ErrorBeep(console);
  // The constant result lets RefusesBcd write the message and refuse in a single return statement.
  return true;
}

// Groups that are not whole end the program; a group that stands for no
// digit, or a value above a word, is refused with the beep.
bool RefusesBcd(Console& console, const ShortText& entry) {
  // This check has to come before the decoding, which may only be given whole groups. An entry
  // such as 101 ends the program here, with status 0, instead of returning to the menu.
  if (!HasWholeBcdGroups(entry)) {
    console.WriteLine("Podana liczba nie jest liczba BCD !!");
    console.CheckIo();
    console.Terminate(0);
  }
  const ShortText decimal = BcdToDecimal(entry);
  // The mark is looked for before the range, because the range check expects decimal digits and
  // "?" is none. 1010 is refused here, and 0110 0101 0101 0011 0110, which is 65536, by the next
  // check.
  if (HasInvalidBcdMark(decimal)) return RefuseBcd(console, "Podana liczba nie jest liczba BCD");
  if (IsAboveWordRange(decimal)) return RefuseBcd(console, kDecimalTooBig);
  return false;
}

constexpr const char* kContinue = "Nacisnij enter, aby kontynuowac";
constexpr std::string_view kDecimalDigits = "0123456789";

// The octal bound is the largest word's octal digits, read as a decimal number.
constexpr double OctalDigitsOf(std::int32_t value) {
  // Peels off the lowest octal digit and appends it in decimal: 65535 leaves 8191 and a 7, and so
  // on down to 1, which gives 177777. An octal entry read as a decimal number keeps its order, so
  // comparing it with this bound is enough: 200000 is above it.
  return value == 0 ? 0 : OctalDigitsOf(value / 8) * 10 + value % 8;
}

// The screens in the order of Conversion.
constexpr ConversionScreen kScreens[] = {
    {.entry = {.prompt = "Wprowadz liczbe binarna >>",
               .accepted = "01",
               .too_big = [](const ShortText& e) { return LongerThan(e, 16); },
               .too_big_message = "Podana liczba jest zbyt duza. Wprowadz mniejsza liczbe (max 16 bitow)",
               .continue_line = "Nacisnij enter aby kontynuowac ..."},
     .results = BinaryResults},
    {.entry = {.prompt = "Wprowadz liczbe w kodzie BCD (ze spacjami lub bez) >>", .accepted = "01 "},
     .results = DecodedBcdResults,
     .refuses = RefusesBcd},
    {.entry = {.prompt = "Wprowadz liczbe dziesietna >>",
               .accepted = kDecimalDigits,
               .too_big = [](const ShortText& e) { return AboveAsNumber(e, kLargestWord); },
               .too_big_message = kDecimalTooBig,
               .continue_line = kContinue},
     .results = DecimalResults},
    // Names the decimal entry's bound in its message, although its own is half that.
    {.entry = {.prompt = "Wprowadz liczbe dziesietna ujemna (bez znaku minus) >> -",
               .accepted = kDecimalDigits,
               .too_big = [](const ShortText& e) { return AboveAsNumber(e, kLargestWord / 2); },
               .too_big_message = kDecimalTooBig,
               .continue_line = kContinue},
     .results = NegativeDecimalResults,
     .entry_sign = "-"},
    {.entry = {.prompt = "Wprowadz liczbe osemkowa >>",
               .accepted = "01234567",
               .too_big = [](const ShortText& e) { return AboveAsNumber(e, OctalDigitsOf(kLargestWord)); },
               .too_big_message = "Podana liczba osemkowa jest zbyt duza. Wprowadz inna liczbe max 177777",
               .continue_line = kContinue},
     .results = OctalResults},
    {.entry = {.prompt = "Wprowadz liczbe szesnastkowa >>",
               .accepted = "0123456789ABCDEF",
               .fold_case = true,
               .too_big = [](const ShortText& e) { return LongerThan(e, 4); },
               .too_big_message = "Podana liczba jest zbyt duza. Wprowadz inna mniejsza liczbe (max 4 znaki)",
               .continue_line = kContinue},
     .results = HexResults},
};
// Catches a missing or an extra row, but not two rows in the wrong order, which would compile and
// show the wrong screen.
static_assert(std::size(kScreens) == kConversions, "a screen for each conversion, and no more");

}  // namespace

const ConversionScreen& ScreenOf(Conversion conversion) {
  // The enumerator's value is the index and is not checked, so a new conversion needs its row at
  // the same position.
  return kScreens[static_cast<std::size_t>(conversion)];
}

void ShowConversionScreen(Console& console, Conversion conversion) {
  const ConversionScreen& screen = ScreenOf(conversion);
  const ShortText entry = ReadEntry(console, screen.entry);
  // After a refusal no results are written, but RunOption still goes on to its wait for Enter.
  if (screen.refuses != nullptr && screen.refuses(console, entry)) return;
  // The sign is only for show: for 129 on the negative screen the lines begin with -129, while the
  // result function gets the bare digits.
  WriteResults(console, screen.entry_sign + entry, screen.results(entry));
}
