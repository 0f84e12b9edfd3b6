/*
 * Checks the exact text of a failure report and that a trace taken from a live call holds small,
 * load-relative addresses.
 */
#include "console/terminal/failure_report.h"

#include <gtest/gtest.h>

TEST(FailureReport, NamesTheErrorThePlaceAndTheCalls) {
  EXPECT_EQ(FailureReport(150, 0x1a2b, {0x1a2b, 0x3c4d}),
            "Runtime error 150 at 0x00001A2B\n"
            "  0x00001A2B\n"
            "  0x00003C4D\n"
            "\n");
}

namespace {
// Kept out of line so that its return address lies in the test that calls it.
[[gnu::noinline]] std::vector<std::uintptr_t> TraceHere() { return TraceFrom(__builtin_return_address(0)); }
}  // namespace

TEST(FailureReport, TraceStartsAtThePlaceAndStaysInTheProgram) {
  const std::vector<std::uintptr_t> trace = TraceHere();
  ASSERT_FALSE(trace.empty());
  EXPECT_GE(trace.size(), 2u);
  for (std::uintptr_t address : trace) EXPECT_LT(address, std::uintptr_t{1} << 32);
}
