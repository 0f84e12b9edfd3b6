// Where the time of each screen's conversions and of the exports goes.
#include <benchmark/benchmark.h>

#include "export/table_export.h"
#include "screens/conversion_screens.h"
#include "support/fake_console.h"

namespace {

// Both the entry's text and the screen's conversion are fetched before the loop, so an iteration
// times the conversion chain alone.
void BM_Screen(benchmark::State& state, Conversion conversion, const char* entry) {
  const ShortText text(entry);
  const auto results = ScreenOf(conversion).results;
  for (auto _ : state) benchmark::DoNotOptimize(results(text));
}

BENCHMARK_CAPTURE(BM_Screen, binary_1111111111111111, Conversion::kBinary, "1111111111111111");
// The groups are the digits 6, 5, 5, 3 and 5, so this entry stands for 65535 too.
BENCHMARK_CAPTURE(BM_Screen, bcd_65535, Conversion::kBcd, "0110 0101 0101 0011 0101");
BENCHMARK_CAPTURE(BM_Screen, decimal_65535, Conversion::kDecimal, "65535");
// The entry is the magnitude without its minus sign; above 128 the results are a word wide.
BENCHMARK_CAPTURE(BM_Screen, negative_32767, Conversion::kNegativeDecimal, "32767");
BENCHMARK_CAPTURE(BM_Screen, octal_177777, Conversion::kOctal, "177777");
BENCHMARK_CAPTURE(BM_Screen, hex_ffff, Conversion::kHex, "ffff");

void BM_ByteTableRows(benchmark::State& state) {
  for (auto _ : state) {
    // One iteration makes all 256 rows, so the reported time is per table, not per row.
    for (int i = 0; i <= 255; ++i) benchmark::DoNotOptimize(ByteTableRow(i));
  }
}
BENCHMARK(BM_ByteTableRows);

void BM_NegativeTableRows(benchmark::State& state) {
  for (auto _ : state) {
    // Magnitudes stop at 128, the largest whose two's complement fits a byte: 256 - 128 = 128, or
    // 10000000.
    for (int i = 1; i <= 128; ++i) benchmark::DoNotOptimize(NegativeTableRow(i));
  }
}
BENCHMARK(BM_NegativeTableRows);

}  // namespace

BENCHMARK_MAIN();
