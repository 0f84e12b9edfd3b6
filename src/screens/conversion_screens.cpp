/*
 * Turns one accepted number entry into the lines that show it in the other number systems, and
 * runs the dialogue around that. ShowConversionScreen reads the entry by the rule of the screen,
 * lets the screen refuse it, computes the results and writes them. The result functions use no
 * console and take binary text as the common form from which octal and hexadecimal are derived.
 * Only the BCD screen has refusals of its own, and they must run before its results are computed.
 */
#include "screens/conversion_screens.h"

#include "console/console.h"
#include "convert/bcd.h"
#include "convert/binary.h"
#include "convert/byte_order.h"
#include "convert/hex_octal.h"
#include "screens/error_beep.h"
#include "screens/number_entry.h"

namespace {

const char* LabelOf(NumberSystem system) {
  switch (system) {
    case NumberSystem::kBinary: return " w systemie binarnym ";
    case NumberSystem::kBcd: return " w kodzie BCD ";
    case NumberSystem::kOctal: return " w systemie osemkowym ";
    case NumberSystem::kDecimal: return " w systemie dziesietnym ";
    case NumberSystem::kHex: return " w systemie szesnastkowym ";
  }
  // Not reached for the five enumerators; it gives the function a value on the path after the
  // switch.
  return "";
}

// Widening to 8 or 16 digits first gives an even number of hexadecimal digits: 1010 becomes
// 00001010 and then 0A, and 100000000 becomes 0100.
ShortText HexOf(const ShortText& binary) { return BinaryToHex(WidenBinary(binary)); }

void Write(Console& console, const ShortText& text) {
  console.WriteText(text);
  console.CheckIo();
}

// A line can be longer than one text: a BCD entry has no length limit.
// Binary and hexadecimal results follow in Intel byte order in parentheses.
void WriteResultLine(Console& console, const ShortText& head, const Result& result) {
  // The line goes out in pieces, each checked for failure, instead of being joined into one
  // ShortText.
  Write(console, head);
  Write(console, LabelOf(result.system));
  Write(console, result.text);
  if (result.system == NumberSystem::kBinary || result.system == NumberSystem::kHex) {
    Write(console, " (");
    // The order of the bytes is swapped in a word, while a single byte stays as it is: FF38 is
    // followed by 38 FF, and 0A by 0A.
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

}  // namespace

Results BinaryResults(const ShortText& entry) {
  // BCD is made from the decimal text, but octal and hexadecimal come from the entry itself, so
  // its typed width counts: sixteen zeros give octal 0 and hexadecimal 0000.
  const ShortText decimal = BinaryToDecimal(entry);
  return ResultLines({{NumberSystem::kDecimal, decimal},
                      {NumberSystem::kBcd, DecimalToBcd(decimal)},
                      {NumberSystem::kOctal, BinaryToOctal(entry)},
                      {NumberSystem::kHex, HexOf(entry)}});
}

Results BcdResults(const ShortText& decimal) {
  // A BCD entry of blanks decodes to no digits at all and is shown as zero. Leading zeros of the
  // decoded text are kept, as in 065535.
  const ShortText shown = decimal.empty() ? ShortText("0") : decimal;
  const ShortText binary = DecimalToBinary(shown);
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kDecimal, shown},
                      {NumberSystem::kHex, HexOf(binary)}});
}

Results DecimalResults(const ShortText& entry) {
  // Going through a number drops leading zeros from the binary text, while BCD encodes the digits
  // as typed: 007 gives 111 but 0000 0000 0111.
  const ShortText binary = NumberToBinary(DecimalTextToNumber(entry));
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kBcd, DecimalToBcd(entry)},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kHex, HexOf(binary)}});
}

Results NegativeDecimalResults(const ShortText& entry) {
  // The entry is the magnitude without its sign. For 200 the word is 65536 - 200 = 65336, which is
  // FF38 and octal 177470; magnitudes up to 128 give a single byte.
  const ShortText binary = TwosComplementOf(DecimalTextToNumber(entry));
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kHex, HexOf(binary)}});
}

Results OctalResults(const ShortText& entry) {
  // Leading zeros of the entry are gone after this step, so the widths that follow depend on the
  // value alone: 400 gives 100000000, decimal 256 and hexadecimal 0100.
  const ShortText binary = OctalToBinary(entry);
  const ShortText decimal = BinaryToDecimal(binary);
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kBcd, DecimalToBcd(decimal)},
                      {NumberSystem::kDecimal, decimal},
                      {NumberSystem::kHex, HexOf(binary)}});
}

Results HexResults(const ShortText& entry) {
  // The digit lookup matches upper case only. The binary text keeps four digits per typed digit,
  // so 000 gives twelve zeros, which count as a word and make the octal result 0 instead of 000.
  const ShortText binary = HexToBinary(UpperCase(entry));
  const ShortText decimal = BinaryToDecimal(binary);
  return ResultLines({{NumberSystem::kBinary, binary},
                      {NumberSystem::kBcd, DecimalToBcd(decimal)},
                      {NumberSystem::kOctal, BinaryToOctal(binary)},
                      {NumberSystem::kDecimal, decimal}});
}

namespace {

// Writes a refusal of the BCD screen and sounds the beep.
bool RefuseBcd(Console& console, const ShortText& message) {
  console.WriteLine(message);
  console.CheckIo();
  ErrorBeep(console);
  // The constant result lets RefusesBcd write the message and report the refusal in one return
  // statement.
  return true;
}

// Groups that are not whole end the program; a group that stands for no
// digit, or a value above a word, is refused with the beep.
bool RefusesBcd(Console& console, const ShortText& entry) {
  if (!HasWholeBcdGroups(entry)) {
    console.WriteLine("Podana liczba nie jest liczba BCD !!");
    console.CheckIo();
    // Ends the program with status 0, so an entry with incomplete groups never reaches the
    // decoding below.
    console.Terminate(0);
  }
  const ShortText decimal = BcdToDecimal(entry);
  // Tested before the range, so an entry that is both too long and holds a group such as 1111 is
  // reported as not being BCD, not as too large.
  if (HasInvalidBcdMark(decimal)) return RefuseBcd(console, "Podana liczba nie jest liczba BCD");
  if (IsAboveWordRange(decimal)) return RefuseBcd(console, kDecimalTooBig);
  return false;
}

// Decodes the entry a second time, because RefusesBcd passes on only whether it refused. It relies
// on that check having accepted the entry.
Results DecodedBcdResults(const ShortText& entry) { return BcdResults(BcdToDecimal(entry)); }

}  // namespace

const ConversionScreen kBinaryScreen{.entry = kBinaryEntry, .results = BinaryResults};
const ConversionScreen kBcdScreen{.entry = kBcdEntry, .results = DecodedBcdResults, .refuses = RefusesBcd};
const ConversionScreen kDecimalScreen{.entry = kDecimalEntry, .results = DecimalResults};
// The user types the magnitude behind a minus sign that belongs to the prompt, so the prefix puts
// the sign back in front of each result line.
const ConversionScreen kNegativeDecimalScreen{
    .entry = kNegativeDecimalEntry, .results = NegativeDecimalResults, .head_prefix = "-"};
const ConversionScreen kOctalScreen{.entry = kOctalEntry, .results = OctalResults};
const ConversionScreen kHexScreen{.entry = kHexEntry, .results = HexResults};

void ShowConversionScreen(Console& console, const ConversionScreen& screen) {
  const ShortText entry = ReadEntry(console, screen.entry);
  // A refusal has already written its message and beeped; returning here leaves the common tail to
  // the menu.
  if (screen.refuses != nullptr && screen.refuses(console, entry)) return;
  WriteResults(console, screen.head_prefix + entry, screen.results(entry));
}
