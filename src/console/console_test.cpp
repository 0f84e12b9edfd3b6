#include "console/console.h"

#include <gtest/gtest.h>

#include <map>

#include "support/fake_console.h"

TEST(ConsoleInput, ReadTextTakesAtMostTheMaximumAndLeavesTheLineEnd) {
  struct Case {
    const char* typed;
    const char* read;
  };
  for (const Case& c : {Case{"7", "7"}, Case{"72", "7"}, Case{"", ""}}) {
    FakeConsole console;
    console.Type(c.typed);
    console.Type("next");
    EXPECT_EQ(console.ReadText(1), c.read);
    console.SkipLine();  // does not wait: the line end is still there
    EXPECT_EQ(console.LinesLeftToType(), 1u) << c.typed;
  }
}

TEST(ConsoleInput, ASecondSkipLineWaitsForANewLine) {
  FakeConsole console;
  console.Type("abc");
  console.Type("def");
  console.SkipLine();
  console.SkipLine();
  EXPECT_EQ(console.LinesLeftToType(), 0u);
  console.Type("ghi");
  EXPECT_EQ(console.ReadText(255), "ghi");
}

TEST(ConsoleInput, ReadsContinueWhereTheLastOneStopped) {
  FakeConsole console;
  console.Type("1abc");
  EXPECT_EQ(console.ReadText(1), "1");
  EXPECT_EQ(console.ReadText(2), "ab");
  EXPECT_EQ(console.ReadText(255), "c");
  EXPECT_EQ(console.ReadText(255), "");
}

TEST(ConsoleOutcome, APendingErrorStopsAtTheNextCheckAndSilencesTheRest) {
  FakeConsole console;
  console.FailWritesAfter(2, 101);
  console.WriteLine("one");
  console.CheckIo();
  console.WriteLine("two");
  console.WriteLine("three");
  console.Type("never read");
  EXPECT_EQ(console.ReadText(5), "");
  EXPECT_EQ(console.LinesLeftToType(), 1u);
  try {
    console.CheckIo();
    FAIL() << "no stop";
  } catch (const ProgramFailed& failed) {
    EXPECT_EQ(failed.error, 101);
  }
  EXPECT_EQ(console.Screen(), (std::vector<std::string>{"one", ""}));
}

namespace {

// Keeps finished files in memory, and fails where a test asks it to.
class MemoryFiles final : public FileWriter {
 public:
  int Open(const std::string& name) override {
    open_name_ = name;
    pending_.clear();
    return begin_error;
  }
  int Write(std::string_view bytes) override {
    ++stores;
    if (stores_before_failure >= 0 && stores > stores_before_failure) return 101;
    pending_ += bytes;
    return 0;
  }
  int Close() override {
    if (finish_error != 0) return finish_error;
    files[open_name_] = pending_;
    return 0;
  }
  void Abandon() override { ++abandoned; }

  std::map<std::string, std::string> files;
  int begin_error = 0;
  int finish_error = 0;
  int stores = 0;
  int stores_before_failure = -1;
  int abandoned = 0;

 private:
  std::string open_name_;
  std::string pending_;
};

int StopNumber(FakeConsole& console) {
  try {
    console.CheckIo();
  } catch (const ProgramFailed& failed) {
    return failed.error;
  }
  return 0;
}

}  // namespace

TEST(ConsoleFiles, WritesThroughA256ByteBufferWithCrLf) {
  MemoryFiles files;
  FakeConsole console(files);
  TextFile file;
  console.CreateTextFile(file, "t.txt");
  for (int i = 0; i < 100; ++i) console.WriteLine(file, "abc");
  console.CloseTextFile(file);
  EXPECT_EQ(StopNumber(console), 0);
  EXPECT_EQ(files.files["t.txt"].size(), 500u);
  EXPECT_EQ(files.files["t.txt"].substr(0, 10), "abc\r\nabc\r\n");
  EXPECT_EQ(files.stores, 2);  // 256 bytes, then the rest at the close
}

TEST(ConsoleFiles, FailuresGiveTheirNumbers) {
  {
    MemoryFiles files;
    files.begin_error = 150;
    FakeConsole console(files);
    TextFile file;
    console.CreateTextFile(file, "t.txt");
    EXPECT_EQ(StopNumber(console), 150);
  }
  {
    MemoryFiles files;
    files.stores_before_failure = 1;
    FakeConsole console(files);
    TextFile file;
    console.CreateTextFile(file, "t.txt");
    for (int i = 0; i < 200; ++i) console.WriteLine(file, "abc");
    EXPECT_EQ(StopNumber(console), 101);
    EXPECT_EQ(files.abandoned, 1);
    EXPECT_TRUE(files.files.empty());
  }
  {
    MemoryFiles files;
    files.finish_error = 101;
    FakeConsole console(files);
    TextFile file;
    console.CreateTextFile(file, "t.txt");
    console.WriteLine(file, "abc");
    console.CloseTextFile(file);
    EXPECT_EQ(StopNumber(console), 101);
  }
}

TEST(ConsoleFiles, UsingAFileThatIsNotOpenGives103) {
  MemoryFiles files;
  FakeConsole console(files);
  TextFile file;
  console.WriteLine(file, "abc");
  EXPECT_EQ(StopNumber(console), 103);
  console.CloseTextFile(file);
  EXPECT_EQ(StopNumber(console), 103);
}
