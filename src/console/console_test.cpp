/*
 * Checks how the console hands out typed lines, holds a pending error and stores text files. Lines
 * queued with Type feed ReadText and SkipLine, and LinesLeftToType shows whether a call asked for
 * another one. The file tests put MemoryFiles behind the console to see what reaches the writer. A
 * stop arrives as a ProgramFailed exception out of CheckIo, so a test can go on after it.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include "support/fake_console.h"

TEST(ConsoleInput, ReadTextTakesAtMostTheMaximumAndLeavesTheLineEnd) {
  struct Case {
    const char* typed;
    const char* read;
  };
  // Of "72" the 2 is still unread and goes with SkipLine; the empty line gives an empty text but
  // still has its line end to skip.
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
  // Nothing of "abc" is left, not even its end, so this call takes "def" and drops it.
  console.SkipLine();
  EXPECT_EQ(console.LinesLeftToType(), 0u);
  console.Type("ghi");
  EXPECT_EQ(console.ReadText(255), "ghi");
}

// Each read takes characters, not bytes: a UTF-8 character is one.
TEST(ConsoleInput, ReadsContinueWhereTheLastOneStopped) {
  struct Read {
    std::size_t max_length;
    const char* taken;
  };
  struct Case {
    const char* typed;
    std::vector<Read> reads;
  };
  // After "c" only the line end is left, so a further read gives an empty text instead of waiting.
  const Case cases[] = {
      {"1abc", {{1, "1"}, {2, "ab"}, {255, "c"}, {255, ""}}},
      {"\u0105\u65e5x", {{1, "\u0105"}, {1, "\u65e5"}, {255, "x"}}},
  };
  for (const Case& c : cases) {
    FakeConsole console;
    console.Type(c.typed);
    for (const Read& read : c.reads) EXPECT_EQ(console.ReadText(read.max_length), read.taken) << c.typed;
  }
}

TEST(ConsoleOutcome, APendingErrorStopsAtTheNextCheckAndSilencesTheRest) {
  FakeConsole console;
  console.TolerateUncheckedFailures();
  // The text "one" and its line end are the two writes that succeed; the text "two" is the third
  // and fails with 101.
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
  // 100 lines of 5 bytes each, three letters with CR and LF.
  EXPECT_EQ(files.files["t.txt"].size(), 500u);
  EXPECT_EQ(files.files["t.txt"].substr(0, 10), "abc\r\nabc\r\n");
  EXPECT_EQ(files.stores, 2);  // 256 bytes, then the rest at the close
}

TEST(ConsoleFiles, FailuresGiveTheirNumbers) {
  struct Case {
    const char* what;
    int begin_error;
    int stores_before_failure;
    int finish_error;
    int lines;
    int error;
    int abandoned;
  };
  // 200 lines are 1000 bytes, enough to fill the 256-byte buffer three times, so the second store
  // fails while lines are still being written, before the close.
  const Case cases[] = {
      {"a refused create", 150, -1, 0, 0, 150, 0},
      {"a store that fails: the file is dropped", 0, 1, 0, 200, 101, 1},
      {"a close that fails", 0, -1, 101, 1, 101, 0},
  };
  for (const Case& c : cases) {
    MemoryFiles files;
    files.begin_error = c.begin_error;
    files.stores_before_failure = c.stores_before_failure;
    files.finish_error = c.finish_error;
    FakeConsole console(files);
    console.TolerateUncheckedFailures();
    TextFile file;
    console.CreateTextFile(file, "t.txt");
    for (int i = 0; i < c.lines; ++i) console.WriteLine(file, "abc");
    console.CloseTextFile(file);
    EXPECT_EQ(StopNumber(console), c.error) << c.what;
    EXPECT_EQ(files.abandoned, c.abandoned) << c.what;
    EXPECT_TRUE(files.files.empty()) << c.what;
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
