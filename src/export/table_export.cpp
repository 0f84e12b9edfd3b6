/*
 * Writes two conversion tables to text files in the working directory. Both exports share one
 * loop, which asks a row function for the text of each number and checks each file operation with
 * CheckIo before it goes on.
 */
#include "export/table_export.h"

#include "console/console.h"
#include "convert/bcd.h"
#include "convert/binary.h"
#include "convert/hex_octal.h"

namespace {

constexpr char kTab = '\t';

using RowMaker = ShortText (*)(int);

void Export(Console& console, const char* name, int first, int last, RowMaker row) {
  console.ClearScreen();
  TextFile file;
  console.CreateTextFile(file, name);
  console.CheckIo();
  for (int i = first; i <= last; ++i) {
    console.WriteLine(file, row(i));
    console.CheckIo();
  }
  console.CloseTextFile(file);
  console.CheckIo();
  console.WriteLine(ShortText("Tabela zostala wyeksportowana do pliku ") + name);
  console.CheckIo();
  // Consumes the rest of the line on which the menu choice was typed. Left there, it would satisfy
  // the wait for Enter in BackToMenu at once.
  console.SkipLine();
  console.CheckIo();
}

}  // namespace

ShortText ByteTableRow(int value) {
  // Value 10 is 1010, widened to 00001010, so the other cells become 0001 0000, 012, 10 and 0A.
  const ShortText binary = WidenBinary(NumberToBinary(value));
  const ShortText decimal = NumberToDecimalText(value);
  return binary + kTab + DecimalToBcd(decimal) + kTab + BinaryToOctal(binary) + kTab + decimal + kTab +
         BinaryToHex(WidenBinary(binary));
}

ShortText NegativeTableRow(int magnitude) {
  // Magnitudes 1 to 128 fit one byte: 1 gives 11111111 and 128 gives 10000000.
  const ShortText binary = TwosComplementOf(magnitude);
  return binary + kTab + BinaryToOctal(binary) + kTab + "-" + NumberToDecimalText(magnitude) + kTab +
         BinaryToHex(WidenBinary(binary));
}

void ExportByteTable(Console& console) { Export(console, "tabela.txt", 0, 255, ByteTableRow); }

void ExportNegativeTable(Console& console) { Export(console, "tabela2.txt", 1, 128, NegativeTableRow); }
