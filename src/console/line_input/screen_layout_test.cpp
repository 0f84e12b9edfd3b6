#include "console/line_input/screen_layout.h"

#include <gtest/gtest.h>

#include "support/character_set_in_use.h"

TEST(ScreenLayout, DisplayWidthsComeFromTheCLibraryUnderUtf8) {
  struct Case {
    const char* what;
    const char* bytes;
    int columns;
  };
  const Case cases[] = {
      {"a letter", "a", 1},
      {"a Polish letter", "\xc5\xbc", 1},
      {"a CJK character", "\xe4\xb8\xad", 2},
      {"a fullwidth letter", "\xef\xbc\xa1", 2},
      {"an emoji", "\xf0\x9f\x98\x80", 2},
      {"a combining acute accent", "\xcc\x81", 0},
      {"a control character", "\x03", -1},
      {"DEL", "\x7f", -1},
      {"a C1 control", "\xc2\x85", -1},
      {"a lead byte alone", "\xc5", -1},
      {"an overlong slash", "\xc0\xaf", -1},
      {"an overlong slash in three bytes", "\xe0\x80\xaf", -1},
      {"an overlong slash in four bytes", "\xf0\x80\x80\xaf", -1},
      // Too small for their length, though each fits the next shorter form.
      {"an overlong no-break space in three bytes", "\xe0\x82\xa0", -1},
      {"an overlong Samaritan letter in four bytes", "\xf0\x80\xa0\x80", -1},
      {"a no-break space", "\xc2\xa0", 1},
      {"a surrogate", "\xed\xa0\x80", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.bytes), c.columns) << c.what;
}

// ISO-8859-2 and its kind: a byte, a column; the C1 bytes are controls
// there too, shown as a stand-in.
TEST(ScreenLayout, InASingleByteCharacterSetEveryByteIsOneColumnButTheControls) {
  const CharacterSetInUseForTest latin2(CharacterSet::kSingleByte);
  struct Case {
    const char* bytes;
    int columns;
  };
  const Case cases[] = {{"a", 1},     {"\xb1", 1},  {"\xe6", 1},  {"\xa0", 1},  {"\xff", 1},
                        {"\x80", -1}, {"\x85", -1}, {"\x9f", -1}, {"\x03", -1}, {"\x7f", -1}};
  for (const Case& c : cases) EXPECT_EQ(DisplayWidth(c.bytes), c.columns) << int(c.bytes[0] & 0xFF);
  ScreenModel model;
  model.Write(">>1\xe6\xb1\xb1\xc5\xbc");  // what a redraw writes again of a typed line
  EXPECT_EQ(model.Cursor(), (ScreenPosition{0, 8}));
}

// The cursor row as the screen shows it: counted from the top row on screen.
TEST(ScreenLayout, WhereTextLeavesTheCursor) {
  struct Case {
    const char* what;
    const char* text;
    std::size_t width, height;
    ScreenPosition cursor;
  };
  // The wide character meets column 9 of 10, goes to the next row and ends at column 2. Four line
  // ends at height 3 put the cursor on row 4 with the top at 4 + 1 - 3 = 2, so on screen it is row
  // 2.
  const Case cases[] = {
      {"a prompt", "\r\nWprowadz >>", 80, 25, {1, 11}},
      {"a prompt that fills the row", "1234567890", 10, 25, {0, 10}},
      {"a wrapped prompt", "123456789012", 10, 25, {1, 2}},
      {"a wide character that does not fit", "123456789\xe4\xb8\xad", 10, 25, {1, 2}},
      {"lines past the bottom scroll", "1\r\n2\r\n3\r\n4\r\n>>", 80, 3, {2, 2}},
      {"a bell takes no column", "\a>>", 80, 25, {0, 2}},
  };
  for (const Case& c : cases) {
    ScreenModel model;
    model.Resize(c.width, c.height);
    model.Write(c.text);
    const ScreenPosition on_screen{model.Cursor().row - model.Top(), model.Cursor().column};
    EXPECT_EQ(on_screen, c.cursor) << c.what << ": " << on_screen.row << "," << on_screen.column;
  }
}

TEST(ScreenLayout, TheModelFollowsTheMovesTheEditorSends) {
  ScreenModel model;
  model.Resize(10, 3);
  // Three line ends leave the cursor at row 3, column 2, and the top at 3 + 1 - 3 = 1.
  model.Write("1\r\n2\r\n3\r\n>>");
  EXPECT_EQ(model.Top(), 1u);
  model.Up(5);  // no higher than the top row on screen
  EXPECT_EQ(model.Cursor(), (ScreenPosition{1, 2}));
  model.Right(20);  // no further than the last column
  EXPECT_EQ(model.Cursor(), (ScreenPosition{1, 9}));
  // Rows 2 and 3 are still on screen, so neither line feed scrolls, and the column stays 9.
  model.LineFeed();
  model.LineFeed();
  EXPECT_EQ(model.Cursor(), (ScreenPosition{3, 9}));
  EXPECT_EQ(model.Top(), 1u);
  model.LineFeed();
  EXPECT_EQ(model.Top(), 2u);
  model.Clear();
  EXPECT_EQ(model.Cursor(), (ScreenPosition{}));
  EXPECT_EQ(model.Top(), 0u);
}
