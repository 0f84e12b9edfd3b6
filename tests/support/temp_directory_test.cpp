/*
 * Checks where a temporary directory is made and that it goes away again. The fixture stores the
 * environment's TMPDIR before a case and puts it back afterwards, so the cases can change it
 * freely. Both cases first unset it, which puts their own outer directory in the build directory,
 * and then point it at something inside or equal to that directory.
 */
#include "support/temp_directory.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace {

// TMPDIR as a case wants it, and as it was again afterwards.
class TmpdirSetting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* value = std::getenv("TMPDIR")) saved_ = value;
  }
  void TearDown() override {
    if (saved_)
      setenv("TMPDIR", saved_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  // Empty means TMPDIR was unset, which differs from set to an empty string.
  std::optional<std::string> saved_;
};

TEST_F(TmpdirSetting, TheDirectoryIsMadeInTmpdirOrElseInTheBuildDirectoryAndRemovedWithItsFiles) {
  unsetenv("TMPDIR");
  TempDirectory place;
  struct Case {
    const char* tmpdir;
    std::string expected_parent;
  };
  const Case cases[] = {
      {nullptr, KONWERTER_TEST_TMPDIR},
      {"", KONWERTER_TEST_TMPDIR},
      {place.path().c_str(), place.path()},
  };
  for (const Case& c : cases) {
    if (c.tmpdir)
      setenv("TMPDIR", c.tmpdir, 1);
    else
      unsetenv("TMPDIR");
    // Declared outside the block so the path outlives the directory whose destructor runs at the
    // closing brace.
    std::string made;
    {
      TempDirectory directory;
      made = directory.path();
      std::ofstream(directory / "t.txt") << "x";
      EXPECT_EQ(std::filesystem::path(made).parent_path(), c.expected_parent) << made;
      EXPECT_EQ(directory.Names(), std::vector<std::string>{"t.txt"});
    }
    EXPECT_FALSE(std::filesystem::exists(made)) << made;
  }
}

TEST_F(TmpdirSetting, APlaceWhereNoDirectoryCanBeMadeStopsTheTestWithItsName) {
  unsetenv("TMPDIR");
  TempDirectory place;
  // The temporary stream closes at the end of this statement, so a regular file stands where a
  // parent directory is needed and mkdtemp fails with ENOTDIR.
  std::ofstream(place / "file") << "not a directory";
  setenv("TMPDIR", (place / "file").c_str(), 1);
  try {
    TempDirectory directory;
    ADD_FAILURE() << "made " << directory.path();
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::not_a_directory);
    EXPECT_NE(std::string(error.what()).find(place / "file"), std::string::npos) << error.what();
  }
}

}  // namespace
