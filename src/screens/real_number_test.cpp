/*
 * Checks which texts ReadRealNumber takes as numbers and which read as 0: leading blanks and tabs
 * are allowed, but 70000 with a trailing blank gives 0.
 */
#include "screens/real_number.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(RealNumberReading, FollowsTheFormOfADecimalRealNumber) {
  struct Reading {
    const char* text;
    double value;
  };
  const Reading readings[] = {
      {"70000", 70000}, {" \t70000", 70000}, {"+5", 5},     {"-5", -5},    {"1.5", 1.5}, {".5", 0.5},
      {"5.", 5},        {"1e5", 1e5},        {"1E+5", 1e5}, {"2e-1", 0.2}, {".", 0},     {"", 0},
      {"1e", 0},        {"e5", 0},           {"12a", 0},    {"70000 ", 0}, {"+-5", 0},   {"0x10", 0},
      {"inf", 0},       {"nan", 0},          {"1.5.5", 0},  {"1e5.5", 0},
  };
  // Equality is exact, so 2e-1 must give the same double as 0.2.
  for (const Reading& r : readings) EXPECT_EQ(ReadRealNumber(r.text), r.value) << '"' << r.text << '"';
  EXPECT_TRUE(std::isinf(ReadRealNumber("1e999")));
}
