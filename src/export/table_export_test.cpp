/*
 * Runs both table exports against real files in a temporary directory and compares the results
 * byte for byte with tables built from integer arithmetic. The fixture makes that directory the
 * current one, because the exports use bare file names, and puts the console in the state the menu
 * leaves after a choice. Further tests cover replacing an existing file, leaving the other table
 * alone, and a file that cannot be created.
 */
#include "export/table_export.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "console/files/safe_file_writer.h"
#include "support/fake_console.h"
#include "support/reference_conversions.h"
#include "support/temp_directory.h"

namespace {

using reference::Bcd;
using reference::Binary;
using reference::Hex;
using reference::Octal;

// The tables as plain integer arithmetic makes them.
std::string ExpectedByteTable() {
  std::string table;
  for (unsigned i = 0; i <= 255; ++i) {
    table += Binary(i, 8) + "\t" + Bcd(i) + "\t" + Octal(i, 3) + "\t" + std::to_string(i) + "\t" + Hex(i, 2) +
             "\r\n";
  }
  return table;
}

std::string ExpectedNegativeTable() {
  std::string table;
  for (unsigned i = 1; i <= 128; ++i) {
    // Two's complement in one byte is 256 minus the magnitude: 1 gives 255, or 11111111, and 128
    // gives 128, or 10000000.
    const unsigned twos = 256 - i;
    table +=
        Binary(twos, 8) + "\t" + Octal(twos, 3) + "\t-" + std::to_string(i) + "\t" + Hex(twos, 2) + "\r\n";
  }
  return table;
}

// Each test runs in a directory of its own.
class TableExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old directory is kept so that TearDown can leave the temporary one before the member
    // directory_ is destroyed.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory_.path());
  }
  void TearDown() override { std::filesystem::current_path(previous_); }
  // Runs an export as the menu does, after the choice line.
  FakeConsole& Export(void (*exporter)(Console&)) {
    console_.Type("T");
    // Reads only the choice character and leaves the end of its line pending, which the SkipLine
    // at the end of the export then consumes.
    console_.ReadText(1);
    exporter(console_);
    return console_;
  }
  std::vector<std::string> Names() const { return directory_.Names(); }

  // Must stay declared before console_, which is constructed with a reference to it.
  SafeFileWriter files_;
  FakeConsole console_{files_};
  TempDirectory directory_;
  std::filesystem::path previous_;
};

}  // namespace

TEST_F(TableExport, ByteTableIsTheArithmeticTableByteForByte) {
  FakeConsole& console = Export(ExportByteTable);
  const std::string table = ReadFile("tabela.txt");
  EXPECT_EQ(table, ExpectedByteTable());
  // A row takes 19 bytes plus 6 for each decimal digit, one in the decimal cell and five in the
  // BCD cell. The 256 rows hold 658 digits, so 4864 + 3948 = 8812.
  EXPECT_EQ(table.size(), 8812u);
  EXPECT_NE(table.find("00001010\t0001 0000 \t012\t10\t0A\r\n"), std::string::npos);
  EXPECT_TRUE(table.starts_with("00000000\t0000 \t000\t0\t00\r\n"));
  EXPECT_TRUE(table.ends_with("11111111\t0010 0101 0101 \t377\t255\tFF\r\n"));
  EXPECT_EQ(console.Screen(),
            (std::vector<std::string>{"Tabela zostala wyeksportowana do pliku tabela.txt", ""}));
  EXPECT_EQ(console.Clears(), 1);
  EXPECT_EQ(Names(), std::vector<std::string>{"tabela.txt"});
}

TEST_F(TableExport, NegativeTableIsTheArithmeticTableByteForByte) {
  FakeConsole& console = Export(ExportNegativeTable);
  const std::string table = ReadFile("tabela2.txt");
  EXPECT_EQ(table, ExpectedNegativeTable());
  // Without a BCD cell a row takes 19 bytes plus its decimal digits: 128 * 19 + 276 = 2708.
  EXPECT_EQ(table.size(), 2708u);
  EXPECT_TRUE(table.starts_with("11111111\t377\t-1\tFF\r\n11111110\t376\t-2\tFE\r\n"));
  EXPECT_TRUE(table.ends_with("10000001\t201\t-127\t81\r\n10000000\t200\t-128\t80\r\n"));
  EXPECT_EQ(console.Screen(),
            (std::vector<std::string>{"Tabela zostala wyeksportowana do pliku tabela2.txt", ""}));
  EXPECT_EQ(Names(), std::vector<std::string>{"tabela2.txt"});
}

TEST_F(TableExport, ReplacesALongerFileAndRepeatsIdentically) {
  // Longer than the 8812 bytes of the table, so any old content left behind the new rows would
  // show.
  std::ofstream("tabela.txt") << std::string(20000, 'x');
  std::ofstream("tabela2.txt") << "untouched";
  Export(ExportByteTable);
  const std::string first = ReadFile("tabela.txt");
  Export(ExportByteTable);
  EXPECT_EQ(first, ExpectedByteTable());
  EXPECT_EQ(ReadFile("tabela.txt"), first);
  EXPECT_EQ(ReadFile("tabela2.txt"), "untouched");
}

TEST_F(TableExport, NegativeExportNeverTouchesTheByteTable) {
  std::ofstream("tabela.txt") << "untouched";
  Export(ExportNegativeTable);
  EXPECT_EQ(ReadFile("tabela.txt"), "untouched");
}

TEST_F(TableExport, AFailedCreateStopsRightAfterTheClearedScreen) {
  std::filesystem::create_directory("tabela.txt");  // cannot be opened as a file
  try {
    Export(ExportByteTable);
    FAIL() << "no stop";
  } catch (const ProgramFailed& failed) {
    EXPECT_EQ(failed.error, EISDIR);
  }
  // The screen was cleared before the create failed, and the success message comes only after the
  // file is closed, so nothing is shown.
  EXPECT_EQ(console_.ScreenText(), "");
}
