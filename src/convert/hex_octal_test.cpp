/*
 * Pins down how binary, octal and hexadecimal digit texts turn into one another, using literal
 * inputs and outputs. The single-digit lookups come first, then the conversions of whole texts up
 * to a 16-digit word. Width is the main concern: hexadecimal output keeps leading zeros, octal
 * input loses them, and octal output depends on how many binary digits came in.
 */
#include "convert/hex_octal.h"

#include <gtest/gtest.h>

#include <string>

TEST(HexOctal, TablesMatchWholeTextsOnly) {
  EXPECT_EQ(NibbleToHexDigit("1010"), "A");
  EXPECT_EQ(NibbleToHexDigit("1111"), "F");
  EXPECT_EQ(HexDigitToNibble("A"), "1010");
  EXPECT_EQ(TriadToOctalDigit("111"), "7");
  EXPECT_EQ(OctalDigitToTriad("0"), "000");
  // The lookup knows upper-case digits only, which is why HexResults applies UpperCase before it
  // converts an entry.
  EXPECT_EQ(HexDigitToNibble("a"), "");
  EXPECT_EQ(NibbleToHexDigit("101"), "");
  EXPECT_EQ(OctalDigitToTriad("8"), "");
}

TEST(HexOctal, BinaryToHexKeepsLeadingZeros) {
  EXPECT_EQ(BinaryToHex("00000101"), "05");
  EXPECT_EQ(BinaryToHex("00001010"), "0A");
  EXPECT_EQ(BinaryToHex("11111111"), "FF");
  EXPECT_EQ(BinaryToHex("0000000100000000"), "0100");
  EXPECT_EQ(BinaryToHex("1000000000000000"), "8000");
  EXPECT_EQ(BinaryToHex(ShortText(16, '1')), "FFFF");
}

TEST(HexOctal, HexToBinaryGivesFourDigitsPerDigit) {
  EXPECT_EQ(HexToBinary("F"), "1111");
  EXPECT_EQ(HexToBinary("0"), "0000");
  // Each digit becomes its own group: 1 is 0001, A is 1010 and 3 is 0011.
  EXPECT_EQ(HexToBinary("1A3"), "000110100011");
  EXPECT_EQ(HexToBinary("FFFF"), ShortText(16, '1'));
  EXPECT_EQ(HexToBinary(""), "");
}

TEST(HexOctal, OctalToBinaryWithoutLeadingZeros) {
  EXPECT_EQ(OctalToBinary("17"), "1111");
  EXPECT_EQ(OctalToBinary("0007"), "111");
  EXPECT_EQ(OctalToBinary("400"), "100000000");
  EXPECT_EQ(OctalToBinary("100000"), "1000000000000000");
  // Six triads make 18 digits, 001 and then 111 five times; dropping the two leading zeros leaves
  // 16 ones.
  EXPECT_EQ(OctalToBinary("177777"), ShortText(16, '1'));
  // Zero is a digit, never an empty result.
  EXPECT_EQ(OctalToBinary("0"), "0");
  EXPECT_EQ(OctalToBinary("000"), "0");
  // An accepted entry may carry up to 248 leading zeros.
  EXPECT_EQ(OctalToBinary(ShortText(std::string(248, '0') + "177777")), ShortText(16, '1'));
}

TEST(HexOctal, BinaryToOctalByWidth) {
  struct Case {
    const char* binary;
    const char* octal;
  };
  // The length of the text, not its value, picks the form: 1 gives 001, but the same value written
  // as 000000001 gives 1.
  const Case cases[] = {
      {"", "000"},
      {"0", "000"},
      {"1", "001"},
      {"1000", "010"},
      {"1111111", "177"},   // 7 digits
      {"11111111", "377"},  // 8 digits: always three octal digits
      {"000000001", "1"},   // 9 digits: a word, no leading zeros
      {"100000000", "400"},
      {"000000001000", "10"},
      {"1000000000000", "10000"},
      {"111111111111111", "77777"},  // 15 digits
      {"1000000000000000", "100000"},
      {"1111111111111111", "177777"},
      {"0000000000000000", "0"},  // a word-wide zero is shown as 0
      {"000000000", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(BinaryToOctal(c.binary), c.octal) << c.binary;
}
