// The conversion chains' seeds: each aims at the oracle row its file is
// named after, and every row has a seed, so that a row put in the middle,
// or one without a seed, fails here and not quietly in the fuzzer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "chain_oracles.h"

TEST(FuzzSeeds, EachConversionSeedAimsAtTheRowItIsNamedAfter) {
  std::set<std::string> seeded;
  for (const auto& file : std::filesystem::directory_iterator(KONWERTER_FUZZ_CORPUS "/conversions")) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::string name = file.path().filename();
    ASSERT_GE(bytes.size(), 4u) << name;  // shorter inputs are skipped
    EXPECT_EQ(chain::OracleOf(static_cast<std::uint8_t>(bytes[2])).seed, name);
    seeded.insert(name);
  }
  for (const chain::Oracle& oracle : chain::kOracles) EXPECT_EQ(seeded.count(oracle.seed), 1u) << oracle.seed;
}
