/*
 * Checks the BCD encoder and decoder, the test for whole groups, the invalid mark and the word
 * limit, mostly with texts at the edges of each rule.
 */
#include "convert/bcd.h"

#include <gtest/gtest.h>

TEST(Bcd, EncodingGivesAGroupAndABlankPerDigit) {
  EXPECT_EQ(DecimalToBcd("0"), "0000 ");
  EXPECT_EQ(DecimalToBcd("9"), "1001 ");
  EXPECT_EQ(DecimalToBcd("10"), "0001 0000 ");
  EXPECT_EQ(DecimalToBcd("255"), "0010 0101 0101 ");
  EXPECT_EQ(DecimalToBcd("65535"), "0110 0101 0101 0011 0101 ");
  EXPECT_EQ(DecimalToBcd(""), "");
  // The minus sign matches no row of the table and leaves no trace, not even a blank.
  EXPECT_EQ(DecimalToBcd("1-2"), DecimalToBcd("12"));
}

// Blanks play no part in the grouping: "0 0 0 1 0 0 1 0" is stripped to 00010010 and then cut into
// 0001 and 0010.
TEST(Bcd, DecodingCutsBinaryDigitsIntoGroupsWhereverTheBlanksStand) {
  struct Case {
    const char* bcd;
    const char* decimal;
  };
  const Case cases[] = {
      {"0001 0010", "12"},
      {"00010010", "12"},
      {"0 0 0 1 0 0 1 0", "12"},
      {"0001 1010", "1?"},
      {"1111", "?"},
      {"   ", ""},
      {"0000 0000 0101", "005"},
      // Every group counts, the sixth and beyond too.
      {"0000 0110 0101 0101 0011 0101", "065535"},
      {"1001 1001 1001 1001 1001", "99999"},
      {"0000 0000 0000 0000 0000 1010", "00000?"},
  };
  for (const Case& c : cases) EXPECT_EQ(BcdToDecimal(c.bcd), c.decimal) << c.bcd;
}

// A text without binary digits counts as whole, since zero is a multiple of four; "00010" has five
// digits and fails.
TEST(Bcd, WholeGroupsOnly) {
  EXPECT_TRUE(HasWholeBcdGroups(""));
  EXPECT_TRUE(HasWholeBcdGroups(" "));
  EXPECT_TRUE(HasWholeBcdGroups("0001 0010"));
  EXPECT_FALSE(HasWholeBcdGroups("101"));
  EXPECT_FALSE(HasWholeBcdGroups("0001 001"));
  EXPECT_FALSE(HasWholeBcdGroups("00010"));
}

TEST(Bcd, InvalidMark) {
  EXPECT_TRUE(HasInvalidBcdMark("1?"));
  EXPECT_TRUE(HasInvalidBcdMark("?"));
  EXPECT_FALSE(HasInvalidBcdMark(""));
  EXPECT_FALSE(HasInvalidBcdMark("99999"));
  EXPECT_EQ(NibbleToBcdDigit("1001"), "9");
  EXPECT_EQ(NibbleToBcdDigit("1010"), "?");
}

TEST(Bcd, WordRange) {
  EXPECT_FALSE(IsAboveWordRange("65535"));
  // Leading zeros add nothing to the value, so length alone must not decide.
  EXPECT_FALSE(IsAboveWordRange("0000065535"));
  EXPECT_FALSE(IsAboveWordRange(""));
  EXPECT_TRUE(IsAboveWordRange("65536"));
  EXPECT_TRUE(IsAboveWordRange("99999"));
  EXPECT_TRUE(IsAboveWordRange("0100000"));
}
