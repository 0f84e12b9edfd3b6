/*
 * Checks the binary and decimal text conversions one by one, then the chain of widening, inverting
 * and adding one that makes a two's complement. Many cases sit where a width changes from a byte
 * to a word or where input is refused.
 */
#include "convert/binary.h"

#include <gtest/gtest.h>

TEST(Binary, PadLeft) {
  EXPECT_EQ(PadLeft8("101", '0'), "00000101");
  EXPECT_EQ(PadLeft8("", '1'), "11111111");
  EXPECT_EQ(PadLeft8("10101010", '1'), "10101010");
  // A text already longer than the width comes back whole, never cut.
  EXPECT_EQ(PadLeft8("1010101010", '1'), "1010101010");
  EXPECT_EQ(PadLeft16("100000000", '0'), "0000000100000000");
  EXPECT_EQ(PadLeft16("11111111111111111", '0'), "11111111111111111");
}

TEST(Binary, WidenByLengthAlone) {
  EXPECT_EQ(WidenBinary(""), "00000000");
  EXPECT_EQ(WidenBinary("1111111"), "01111111");  // 7 digits: a byte
  EXPECT_EQ(WidenBinary("10000000"), "10000000");
  // The value is only 1, but nine digits make it a word: leading zeros count towards the width.
  EXPECT_EQ(WidenBinary("000000001"), "0000000000000001");  // 9 digits: a word
  EXPECT_EQ(WidenBinary("100000000"), "0000000100000000");
  EXPECT_EQ(WidenBinary("111111111111111"), "0111111111111111");
  EXPECT_EQ(WidenBinary("0000000000000000"), "0000000000000000");
}

TEST(Binary, NumberToBinary) {
  EXPECT_EQ(NumberToBinary(0), "0");
  EXPECT_EQ(NumberToBinary(2), "10");
  EXPECT_EQ(NumberToBinary(5), "101");
  EXPECT_EQ(NumberToBinary(256), "100000000");
  EXPECT_EQ(NumberToBinary(32767), ShortText(15, '1'));
  EXPECT_EQ(NumberToBinary(65535), ShortText(16, '1'));
}

// Leading blanks, tabs and one plus sign are accepted; any other character that is no digit makes
// the whole result "0", as "12a" shows.
TEST(Binary, DecimalToBinaryReadsDigitsAndRefusesTheRest) {
  EXPECT_EQ(DecimalToBinary("256"), "100000000");
  EXPECT_EQ(DecimalToBinary("65535"), ShortText(16, '1'));
  EXPECT_EQ(DecimalToBinary("0065535"), ShortText(16, '1'));
  EXPECT_EQ(DecimalToBinary(""), "0");
  EXPECT_EQ(DecimalToBinary("   "), "0");
  EXPECT_EQ(DecimalToBinary("+"), "0");
  EXPECT_EQ(DecimalToBinary(" 12"), "1100");
  EXPECT_EQ(DecimalToBinary("\t+12"), "1100");
  EXPECT_EQ(DecimalToBinary("12a"), "0");
  EXPECT_EQ(DecimalToBinary("-1"), "0");
  // This is 2 to the power of 32, the first value the reader refuses for its size.
  EXPECT_EQ(DecimalToBinary("4294967296"), "0");
}

TEST(Binary, PowerOfTwo) {
  EXPECT_EQ(PowerOfTwo(0), 1);
  EXPECT_EQ(PowerOfTwo(14), 16384);
  EXPECT_EQ(PowerOfTwo(15), 32768);
}

TEST(Binary, BinaryToDecimal) {
  EXPECT_EQ(BinaryToDecimal(""), "0");
  EXPECT_EQ(BinaryToDecimal("101"), "5");
  EXPECT_EQ(BinaryToDecimal("00000101"), "5");
  EXPECT_EQ(BinaryToDecimal("0000000000000101"), "5");
  EXPECT_EQ(BinaryToDecimal("0000000100000000"), "256");
  // The "x" adds nothing but keeps its place, so the sum is 4 + 1.
  EXPECT_EQ(BinaryToDecimal("1x1"), "5");
  EXPECT_EQ(BinaryToDecimal(ShortText(16, '1')), "65535");
}

TEST(Binary, InvertBitsDropsWhatIsNoDigit) {
  EXPECT_EQ(InvertBits("0101"), "1010");
  EXPECT_EQ(InvertBits("1 0"), "01");
  EXPECT_EQ(InvertBits(""), "");
}

// These are the first steps of TwosComplementOf(5); adding one to 250 gives the 251 expected
// there.
TEST(Binary, TheChainOfWidenAndInvertForFive) {
  EXPECT_EQ(InvertBits(WidenBinary(NumberToBinary(5))), "11111010");
  EXPECT_EQ(BinaryToDecimal("11111010"), "250");
}

// The width changes between 128, the largest magnitude whose negative fits a byte, and 129, where
// 65536 - 129 = 65407 needs a word.
TEST(Binary, TwosComplementForEveryMagnitude) {
  struct Case {
    int magnitude;
    const char* binary;
  };
  const Case cases[] = {
      {0, "00000000"},           {1, "11111111"},           {5, "11111011"},
      {128, "10000000"},         {129, "1111111101111111"}, {200, "1111111100111000"},
      {255, "1111111100000001"}, {256, "1111111100000000"}, {32767, "1000000000000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(TwosComplementOf(c.magnitude), c.binary) << c.magnitude;
}

TEST(Binary, DecimalTexts) {
  EXPECT_EQ(NumberToDecimalText(0), "0");
  EXPECT_EQ(NumberToDecimalText(65535), "65535");
  EXPECT_EQ(NumberToDecimalText(-128), "-128");
  // Seven digits, yet the value is within range, as leading zeros do not count.
  EXPECT_EQ(DecimalTextToNumber("0065535"), 65535);
  EXPECT_EQ(DecimalTextToNumber("0"), 0);
}
