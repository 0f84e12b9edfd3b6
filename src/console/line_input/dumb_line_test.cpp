/*
 * Feeds scripted bytes to ReadDumbLine through a source that replays a string and then reports the
 * end on every further read. One test runs a table of single lines, each on a fresh source, to
 * check what is kept, skipped and cut. The other reads several lines from one source, whose
 * position carries over from call to call.
 */
#include "console/line_input/dumb_line.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes a terminal in canonical mode hands over; a '^' stands for a
// resize or a continue arriving while the program waits.
class TerminalLines final : public ByteSource {
 public:
  explicit TerminalLines(std::string bytes) : bytes_(std::move(bytes)) {}
  ByteRead NextByte(WaitMs) override {
    if (position_ == bytes_.size()) return ByteRead::Ended();
    const char byte = bytes_[position_++];
    if (byte == '^') return {ByteRead::Outcome::kRedraw, 0};
    return ByteRead::Of(static_cast<std::uint8_t>(byte));
  }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};

std::string Times(int count, const std::string& text) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += text;
  return repeated;
}

}  // namespace

// The limit counts characters, so 254 two-byte ones make 508 bytes. After 253 sevens the two-byte
// character is number 254 and stays whole, while the x behind it goes.
TEST(DumbLine, TheLineUpToItsEndAtMost254CharactersWhole) {
  const std::string a_ogonek = "\xc4\x85";
  struct Case {
    const char* what;
    std::string bytes;
    std::string line;
  };
  const Case cases[] = {
      {"a line", "101\n", "101"},
      {"an empty line", "\n", ""},
      {"redraws mean nothing", "1^0^\n", "10"},
      {"control characters stay", "\x03\x04\t\x1c\n", "\x03\x04\t\x1c"},
      {"but Ctrl+Z, ignored",
       "1\x1a"
       "0\n",
       "10"},
      {"254 characters", std::string(254, '7') + "\n", std::string(254, '7')},
      {"more are dropped", std::string(300, '7') + "\n", std::string(254, '7')},
      {"two-byte characters counted as one", Times(300, a_ogonek) + "\n", Times(254, a_ogonek)},
      {"the last one whole", std::string(253, '7') + a_ogonek + "x\n", std::string(253, '7') + a_ogonek},
      {"no half of one", std::string(254, '7') + a_ogonek + "\n", std::string(254, '7')},
  };
  for (const Case& c : cases) {
    TerminalLines bytes(c.bytes);
    EXPECT_EQ(ReadDumbLine(bytes), c.line) << c.what;
  }
}

// Each call stops right after its line feed, so 34 is left for the second. The 5 meets the end
// before a line feed.
TEST(DumbLine, TheNextLineWaitsAndAGoneTerminalGivesNone) {
  TerminalLines bytes("12\n34\n5");
  EXPECT_EQ(ReadDumbLine(bytes), "12");
  EXPECT_EQ(ReadDumbLine(bytes), "34");
  EXPECT_EQ(ReadDumbLine(bytes), std::nullopt);
}
