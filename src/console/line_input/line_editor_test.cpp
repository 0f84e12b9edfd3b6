/*
 * Types decoded keys into a LineEditor and checks both the text it holds and what a simulated
 * terminal then shows. In the fixture a key goes to the editor, the editor draws through a Screen,
 * and the bytes pending there are fed to a VirtualScreen, whose rows and cursor the tests read.
 * The prompt has to reach the Screen before the editor starts, because the editor takes the
 * cursor's place as the start of its line. The tests of widths and tall lines also feed the
 * finished line in one piece to a second VirtualScreen, so that plain terminal wrapping judges the
 * editor's layout.
 */
#include "console/line_input/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/character_set_in_use.h"
#include "support/virtual_screen.h"

namespace {

using K = Key::Kind;

// `text` is one character, however many bytes it has; the editor drops an empty one and one of
// more than four bytes.
Key Char(const std::string& text) { return Key{K::kCharacter, text}; }
Key Plain(K kind) { return Key{kind, {}}; }

// Splits by byte, so it suits ASCII only: a two-byte UTF-8 letter would become two keys, each
// stored as a character of its own.
std::vector<Key> Chars(const std::string& text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Char(std::string(1, c)));
  return keys;
}

// A prompt on a terminal of `width` columns, with the editor echoing into it.
class EditorOnScreen {
 public:
  // VirtualScreen takes the rows first, Screen::Resize the width. The prompt is written before
  // Start, which reads the cursor: after ">>" the line begins at column 2.
  EditorOnScreen(const std::string& prompt, int width, int rows = 6) : screen_(rows, width), rows_(rows) {
    out_.Resize(static_cast<std::size_t>(width), static_cast<std::size_t>(rows));
    out_.Write(prompt);
    screen_.Feed(Sent());
    editor_.Start(out_);
  }
  // Gives what Apply returns, true once Enter has ended the line. The echo is fed after each key,
  // so the terminal goes through every state in between and not just the last one.
  bool Press(const Key& key) {
    const bool done = editor_.Apply(key);
    const std::string echo = Sent();
    echoed_ += echo;
    screen_.Feed(echo);
    return done;
  }
  // The result of each key is dropped here; a test that checks the return value for Enter presses
  // it singly.
  void Press(const std::vector<Key>& keys) {
    for (const Key& key : keys) Press(key);
  }
  // As the console answers a resize: clear, the prompt, the line and its cursor.
  void Resize(int width) {
    // Both sides must have the new width before anything is drawn, or the editor would lay out
    // rows that the terminal wraps elsewhere.
    screen_.Resize(rows_, width);
    out_.Resize(static_cast<std::size_t>(width), static_cast<std::size_t>(rows_));
    // The screen goes first: LineEditor::Redraw takes the start of its line afresh from where this
    // leaves the cursor.
    out_.Redraw();
    editor_.Redraw();
    screen_.Feed(Sent());
  }
  LineEditor& editor() { return editor_; }
  VirtualScreen& screen() { return screen_; }
  const std::string& echoed() const { return echoed_; }

 private:
  // What the editor has sent to the terminal since the last look.
  std::string Sent() {
    // Copied before out_.Sent() lets the bytes go; without that call the next key would feed them
    // to the terminal a second time.
    std::string bytes = out_.Pending();
    out_.Sent();
    return bytes;
  }

  VirtualScreen screen_;
  Screen out_;
  // Keeps a pointer to out_ from Start on, so a copy of this fixture would have an editor that
  // still draws into the first one's screen.
  LineEditor editor_;
  int rows_;
  // The echo of pressed keys alone: the prompt and the output of Resize go to the terminal without
  // being added.
  std::string echoed_;
};

}  // namespace

TEST(LineEditor, TypingEchoesAndEnterEndsTheLine) {
  EditorOnScreen e(">>", 80);
  e.Press(Chars("101"));
  EXPECT_TRUE(e.Press(Plain(K::kEnter)));
  EXPECT_EQ(e.editor().Text(), "101");
  EXPECT_EQ(e.screen().Row(0), ">>101");
  EXPECT_EQ(e.screen().CursorRow(), 1);
  EXPECT_EQ(e.screen().CursorColumn(), 0);
}

// Traced: Home and 9 give 92345, Right skips the 2, 8 lands on the 3, and End lets 7 be appended:
// 928457. Two Lefts then put the cursor on the 5, which 0 replaces, leaving the cursor at index 5
// behind a prompt of two columns.
TEST(LineEditor, OverwritesAtTheCursor) {
  EditorOnScreen e(">>", 80);
  e.Press(Chars("12345"));
  e.Press({Plain(K::kHome), Char("9"), Plain(K::kRight), Char("8"), Plain(K::kEnd), Char("7")});
  EXPECT_EQ(e.editor().Text(), "928457");
  EXPECT_EQ(e.screen().Row(0), ">>928457");
  e.Press({Plain(K::kLeft), Plain(K::kLeft), Char("0")});
  EXPECT_EQ(e.editor().Text(), "928407");
  EXPECT_EQ(e.screen().CursorColumn(), 2 + 5);
}

// The third Left finds the cursor at 0 and must leave it there, since the index is unsigned and
// would wrap round. The third Right likewise stays at the line's end, so c is appended.
TEST(LineEditor, LeftAndRightStopAtTheEnds) {
  EditorOnScreen e(">>", 80);
  e.Press(Chars("ab"));
  e.Press({Plain(K::kLeft), Plain(K::kLeft), Plain(K::kLeft), Char("x")});
  EXPECT_EQ(e.editor().Text(), "xb");
  e.Press({Plain(K::kRight), Plain(K::kRight), Plain(K::kRight), Char("c")});
  EXPECT_EQ(e.editor().Text(), "xbc");
}

TEST(LineEditor, BackspaceAndCtrlSRemoveOnlyAtTheEnd) {
  EditorOnScreen e(">>", 80);
  e.Press(Chars("123"));
  e.Press(Plain(K::kBackspace));
  EXPECT_EQ(e.editor().Text(), "12");
  EXPECT_EQ(e.screen().Row(0), ">>12");
  e.Press(Plain(K::kRemoveLastCharacter));
  EXPECT_EQ(e.editor().Text(), "1");
  // At Home the cursor is not at the end of the line, so Backspace does nothing, though a
  // character is there to remove.
  e.Press({Plain(K::kHome), Plain(K::kBackspace)});
  EXPECT_EQ(e.editor().Text(), "1");
  // The second Backspace meets an empty line and must not move back into the prompt.
  e.Press({Plain(K::kEnd), Plain(K::kBackspace), Plain(K::kBackspace)});
  EXPECT_EQ(e.editor().Text(), "");
  EXPECT_EQ(e.screen().Row(0), ">>");
  EXPECT_EQ(e.screen().CursorColumn(), 2);
}

TEST(LineEditor, EscapeAndCtrlYEraseTheWholeLine) {
  for (K erase : {K::kEscape, K::kEraseLine}) {
    EditorOnScreen e(">>", 80);
    e.Press(Chars("1234"));
    // The erase comes with the cursor on the 4, not at the end: the whole line goes all the same,
    // and the cells up to its old end are blanked, or 234 would still stand behind the 5.
    e.Press({Plain(K::kLeft), Plain(erase), Char("5")});
    EXPECT_EQ(e.editor().Text(), "5");
    EXPECT_EQ(e.screen().Row(0), ">>5");
  }
}

TEST(LineEditor, HoldsAtMost254Characters) {
  EditorOnScreen e("", 80);
  // The last 46 characters are dropped: with the cursor at 254 there is no slot left to type into.
  // The limit is tested on the cursor, not the size, which is why a full line can still be
  // overwritten after Home.
  e.Press(Chars(std::string(300, '7')));
  EXPECT_EQ(e.editor().Size(), 254u);
  e.Press({Plain(K::kHome), Char("1")});  // overwriting still works
  EXPECT_EQ(e.editor().Text(), "1" + std::string(253, '7'));
}

TEST(LineEditor, KeepsTheCursorRightAcrossWrappedRows) {
  EditorOnScreen e(">>", 10);
  e.Press(Chars("12345678"));  // fills the first row to its last column
  e.Press(Chars("abc"));
  EXPECT_EQ(e.screen().Row(0), ">>12345678");
  EXPECT_EQ(e.screen().Row(1), "abc");
  e.Press({Plain(K::kHome), Char("X")});
  EXPECT_EQ(e.screen().Row(0), ">>X2345678");
  // Three Backspaces empty the second row; the fourth takes the 8 from the last column of the row
  // above, so the cursor has to come back to row 0, column 2 + 7 = 9.
  e.Press({Plain(K::kEnd), Plain(K::kBackspace), Plain(K::kBackspace), Plain(K::kBackspace),
           Plain(K::kBackspace)});
  EXPECT_EQ(e.editor().Text(), "X234567");
  EXPECT_EQ(e.screen().Row(0), ">>X234567");
  EXPECT_EQ(e.screen().Row(1), "");
  EXPECT_EQ(e.screen().CursorRow(), 0);
  EXPECT_EQ(e.screen().CursorColumn(), 9);
}

TEST(LineEditor, PendingWrapAfterTheLastColumn) {
  EditorOnScreen e(">>", 10);
  e.Press(Chars("12345678"));  // the cursor waits in the last column
  // The line's end lies just past the last column while the cursor is shown in it. The cell to
  // blank is that last column itself, not the one before it.
  e.Press(Plain(K::kBackspace));
  EXPECT_EQ(e.screen().Row(0), ">>1234567");
  e.Press(Chars("8"));
  // Moves from waiting after the 8 to standing on it. The terminal shows both in the same column,
  // but 9 must now replace the 8 and not wrap to the next row.
  e.Press(Plain(K::kLeft));
  e.Press(Char("9"));
  EXPECT_EQ(e.screen().Row(0), ">>12345679");
  EXPECT_EQ(e.editor().Text(), "12345679");
  e.Press({Plain(K::kEscape)});
  EXPECT_EQ(e.screen().Row(0), ">>");
  e.Press(Chars("1"));
  EXPECT_EQ(e.screen().Row(0), ">>1");
}

// A character stands there: the cursor is shown on it, not in the last
// column of the row above, where it would wait to wrap.
TEST(LineEditor, AnEditThatEndsAtTheStartOfAWrappedRowShowsTheCursorThere) {
  struct Case {
    const char* what;
    std::vector<Key> keys;
  };
  // Both cases leave the cursor at index 8, on the 9: two Lefts from index 9 reach 7 and X moves
  // on to 8, while Home and eight characters count up to 8. As that is still inside the line, the
  // cursor is shown on a character and does not wait at the end.
  const Case cases[] = {
      {"an overwrite in the last column", {Plain(K::kLeft), Plain(K::kLeft), Char("X")}},
      {"Home, then the row's length",
       {Plain(K::kHome), Char("X"), Char("2"), Char("3"), Char("4"), Char("5"), Char("6"), Char("7"),
        Char("8")}},
  };
  for (const Case& c : cases) {
    EditorOnScreen e(">>", 10);
    e.Press(Chars("123456789"));  // the 9 on the second row
    e.Press(c.keys);
    EXPECT_EQ(e.screen().CursorRow(), 1) << c.what;
    EXPECT_EQ(e.screen().CursorColumn(), 0) << c.what;
    e.Press(Char("Y"));
    EXPECT_EQ(e.screen().Row(1), "Y") << c.what;
    EXPECT_EQ(e.screen().CursorColumn(), 1) << c.what;
  }
}

TEST(LineEditor, EnterPutsTheLineEndAfterAWrappedLine) {
  EditorOnScreen e(">>", 10);
  e.Press(Chars("1234567890ab"));
  // Twelve characters take eight cells of row 0 and four of row 1. Enter at Home must first go to
  // the end, on row 1, for the cursor to land on row 2; from row 0 it would land on the line's own
  // second row.
  e.Press(Plain(K::kHome));
  e.Press(Plain(K::kEnter));
  EXPECT_EQ(e.screen().CursorRow(), 2);
  EXPECT_EQ(e.screen().CursorColumn(), 0);
}

TEST(LineEditor, FollowsANewWidth) {
  EditorOnScreen e(">>", 20);
  e.Press(Chars("123"));
  e.Resize(10);
  // At the new width five of these fit after ">>123" and fill the row, so 9 and 0 wrap. A layout
  // still using 20 columns would place them wrongly.
  e.Press(Chars("4567890"));
  EXPECT_EQ(e.screen().Row(0), ">>12345678");
  EXPECT_EQ(e.screen().Row(1), "90");
  e.Press({Plain(K::kHome), Char("X")});
  EXPECT_EQ(e.screen().Row(0), ">>X2345678");
}

TEST(LineEditor, Utf8CharacterIsStoredWholeAndRemovedWhole) {
  EditorOnScreen e(">>", 80);
  e.Press({Char("\xc5\xbc"), Char("a"), Char("\xe2\x82\xac")});
  // Six bytes but three characters: size, cursor and Backspace count characters, so the euro sign
  // goes with all three of its bytes at once.
  EXPECT_EQ(e.editor().Size(), 3u);
  EXPECT_EQ(e.screen().Row(0),
            ">>\xc5\xbc"
            "a\xe2\x82\xac");
  e.Press(Plain(K::kBackspace));
  EXPECT_EQ(e.editor().Text(),
            "\xc5\xbc"
            "a");
  e.Press({Plain(K::kHome), Char("b")});
  EXPECT_EQ(e.editor().Text(), "ba");
  EXPECT_EQ(e.screen().Row(0), ">>ba");
}

TEST(LineEditor, InASingleByteCharacterSetEveryByteIsACharacterOfOneColumn) {
  // Set before the first key, because a character's width is measured once, when it is typed, and
  // stored with it.
  const CharacterSetInUseForTest latin2(CharacterSet::kSingleByte);
  EditorOnScreen e(">>", 80);
  e.Press({Char("1"), Char("\xe6"), Char("\xb1"), Char("\x85")});  // 1, ć, ą and a C1 control
  EXPECT_EQ(e.editor().Size(), 4u);
  EXPECT_EQ(e.editor().Shown(), "1\xe6\xb1?");
  // Typing at the end sends the characters and nothing else: no cursor moves, no redrawing.
  EXPECT_EQ(e.echoed(), "1\xe6\xb1?");
  e.Press({Plain(K::kBackspace), Plain(K::kBackspace), Plain(K::kLeft), Char("2")});
  EXPECT_EQ(e.editor().Text(), "12");
  EXPECT_EQ(e.editor().Cursor(), 2u);
}

TEST(LineEditor, ControlCharactersAreStoredButShownAsAStandIn) {
  EditorOnScreen e(">>", 80);
  e.Press({Char("\x03"), Char("\t"), Char("\x1b"), Char("\xc5"), Char("1")});
  EXPECT_EQ(e.editor().Text(),
            "\x03\t\x1b\xc5"
            "1");
  EXPECT_EQ(e.screen().Row(0), ">>????1");
  // No control byte that was typed may reach the terminal raw. CR, LF and ESC are let through, as
  // cursor moves may need them.
  for (char c : e.echoed()) {
    // Where char is signed, bytes from 0x80 up are negative and would fail the comparison with
    // 0x20.
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte >= 0x20 || c == '\r' || c == '\n' || c == '\x1b') << int(byte);
  }
  // The loop lets ESC pass, so this looks for a typed ESC echoed right before an escape sequence.
  EXPECT_EQ(e.echoed().find("\x1b\x1b"), std::string::npos);
}

TEST(LineEditor, IgnoredKeysChangeNothing) {
  EditorOnScreen e(">>", 80);
  e.Press(Chars("12"));
  e.Press(Plain(K::kIgnored));
  EXPECT_EQ(e.editor().Text(), "12");
  EXPECT_EQ(e.screen().Row(0), ">>12");
}

TEST(LineEditor, AnEntryThatFillsTheRowLeavesTheCursorWaitingInTheLastColumn) {
  EditorOnScreen e(">>", 10);
  e.Press(Chars("12345678"));
  EXPECT_EQ(e.screen().CursorRow(), 0);
  EXPECT_EQ(e.screen().CursorColumn(), 9);
  EXPECT_EQ(e.screen().Row(1), "");
  // One line end takes the waiting cursor to row 1; wrapping first and then ending the line would
  // give row 2.
  e.Press(Plain(K::kEnter));
  EXPECT_EQ(e.screen().CursorRow(), 1);
  EXPECT_EQ(e.screen().CursorColumn(), 0);
}

TEST(LineEditor, CharactersTakeTheirDisplayWidth) {
  const std::string wide = "\xe4\xb8\xad";       // U+4E2D
  const std::string acute = "\xcc\x81";          // U+0301, a combining mark
  const std::string emoji = "\xf0\x9f\x98\x80";  // U+1F600
  const std::string diaeresis = "\xcc\x88";      // U+0308, another mark
  const std::string no_break_space = "\xc2\xa0";
  struct Case {
    // The cases name these fields, and designated initializers must keep the order of declaration.
    const char* what;
    int width;
    std::vector<Key> keys;
    std::vector<std::string> rows;
    int cursor_row, cursor_column;
  };
  const Key bs = Plain(K::kBackspace);
  // With ">>" and seven digits on ten columns, only column 9 is free: a wide character needs two,
  // so it goes to row 1 and leaves the cursor at column 2 there. Put over an 8 in column 9, it
  // moves down the same way and that cell must be blanked. A change of width, as in wide over
  // narrow, shifts everything after it, so the rest of the line is drawn again.
  const Case cases[] = {
      {.what = "three wide, three Backspaces",
       .width = 80,
       .keys = {Char(wide), Char(wide), Char(wide), bs, bs, bs},
       .rows = {">>"},
       .cursor_row = 0,
       .cursor_column = 2},
      {.what = "a combining mark",
       .width = 80,
       .keys = {Char("e"), Char(acute)},
       .rows = {">>e" + acute},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "a combining mark removed",
       .width = 80,
       .keys = {Char("e"), Char(acute), bs},
       .rows = {">>e"},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "an emoji",
       .width = 80,
       .keys = {Char(emoji), Char("x")},
       .rows = {">>" + emoji + "x"},
       .cursor_row = 0,
       .cursor_column = 5},
      {.what = "wide over narrow",
       .width = 80,
       .keys = {Char("a"), Char("b"), Char("c"), Plain(K::kHome), Char(wide)},
       .rows = {">>" + wide + "bc"},
       .cursor_row = 0,
       .cursor_column = 4},
      {.what = "narrow over wide",
       .width = 80,
       .keys = {Char(wide), Char(wide), Plain(K::kHome), Char("a")},
       .rows = {">>a" + wide},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "a wide character that does not fit",
       .width = 10,
       .keys = {Char("1"), Char("2"), Char("3"), Char("4"), Char("5"), Char("6"), Char("7"), Char(wide)},
       .rows = {">>1234567", wide},
       .cursor_row = 1,
       .cursor_column = 2},
      {.what = "and its Backspace",
       .width = 10,
       .keys = {Char("1"), Char("2"), Char("3"), Char("4"), Char("5"), Char("6"), Char("7"), Char(wide), bs},
       .rows = {">>1234567", ""},
       .cursor_row = 0,
       .cursor_column = 9},
      {.what = "a wide character over the last column",
       .width = 10,
       .keys = {Char("1"), Char("2"), Char("3"), Char("4"), Char("5"), Char("6"), Char("7"), Char("8"),
                Plain(K::kLeft), Char(wide)},
       .rows = {">>1234567", wide},
       .cursor_row = 1,
       .cursor_column = 2},
      {.what = "Backspace after two marks",
       .width = 80,
       .keys = {Char("e"), Char(acute), Char(diaeresis), bs},
       .rows = {">>e" + acute},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "overlong forms",
       .width = 80,
       .keys = {Char("\xe0\x80\xaf"), Char("\xf0\x80\x80\xaf"), Char("\xc0"), Char("\xaf")},
       .rows = {">>????"},
       .cursor_row = 0,
       .cursor_column = 6},
      {.what = "a no-break space",
       .width = 80,
       .keys = {Char("a"), Char(no_break_space), Char("b")},
       .rows = {">>a" + no_break_space + "b"},
       .cursor_row = 0,
       .cursor_column = 5},
      // A mark with nothing before it in the line stands on a blank of its own.
      {.what = "a mark first",
       .width = 80,
       .keys = {Char(acute)},
       .rows = {">> " + acute},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "two marks first",
       .width = 80,
       .keys = {Char(acute), Char(diaeresis)},
       .rows = {">> " + acute + diaeresis},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "marks first, Backspaced",
       .width = 80,
       .keys = {Char(acute), Char(diaeresis), bs, bs},
       .rows = {">>"},
       .cursor_row = 0,
       .cursor_column = 2},
      {.what = "marks first, erased",
       .width = 80,
       .keys = {Char(acute), Char(diaeresis), Plain(K::kEscape)},
       .rows = {">>"},
       .cursor_row = 0,
       .cursor_column = 2},
      {.what = "a mark first, overwritten",
       .width = 80,
       .keys = {Char(acute), Plain(K::kHome), Char("e")},
       .rows = {">>e"},
       .cursor_row = 0,
       .cursor_column = 3},
      {.what = "a letter first, overwritten by a mark",
       .width = 80,
       .keys = {Char("e"), Char("x"), Plain(K::kHome), Char(acute)},
       .rows = {">> " + acute + "x"},
       .cursor_row = 0,
       .cursor_column = 3},
  };
  for (const Case& c : cases) {
    EditorOnScreen e(">>", c.width);
    e.Press(c.keys);
    // Only the rows a case lists are compared here, hence the empty second row in the Backspace
    // case; the replay below compares them all.
    for (std::size_t row = 0; row < c.rows.size(); ++row)
      EXPECT_EQ(e.screen().Row(static_cast<int>(row)), c.rows[row]) << c.what;
    EXPECT_EQ(e.screen().CursorRow(), c.cursor_row) << c.what;
    EXPECT_EQ(e.screen().CursorColumn(), c.cursor_column) << c.what;
    // The line as a redraw writes it again looks the same.
    VirtualScreen replayed(6, c.width);
    replayed.Feed(">>" + e.editor().Shown());
    EXPECT_EQ(replayed.Rows(), e.screen().Rows()) << c.what << ", replayed";
  }
}

TEST(LineEditor, EditsInALineTallerThanTheScreenLookAsTyped) {
  const std::string prompt = "Wprowadz liczbe szesnastkowa >>";
  struct Case {
    const char* what;
    std::vector<Key> keys;
  };
  // The prompt takes 31 columns, so on rows of 20 these eight end at column 18 of row 1. The wide
  // character does not fit in column 19 and starts row 2.
  std::vector<Key> wide_on_the_top_row = Chars("AAAAAAAA");
  wide_on_the_top_row.push_back(Char("\xe6\x97\xa5"));  // U+65E5, wrapped from the row above
  // These 79 fill row 2 and rows 3 to 5 and put one on row 6. Seven rows on a screen of five leave
  // row 2 at the top, with the blank column before the wide character scrolled off.
  for (Key key : Chars(std::string(79, 'A'))) wide_on_the_top_row.push_back(key);
  // Back over the 79 letters and the wide character itself. Drawing over it must skip the blank on
  // the hidden row but still draw the character.
  for (int i = 0; i < 80; ++i) wide_on_the_top_row.push_back(Plain(K::kLeft));
  wide_on_the_top_row.push_back(Char("\xe6\x9c\xac"));  // U+672C over it
  const Case cases[] = {{"a wide character on the top row, overwritten", wide_on_the_top_row}};
  for (const Case& c : cases) {
    EditorOnScreen e(prompt, 20, 5);
    e.Press(c.keys);
    VirtualScreen fresh(5, 20);
    fresh.Feed(prompt + e.editor().Text());
    EXPECT_EQ(e.screen().Rows(), fresh.Rows()) << c.what;
  }
}

TEST(LineEditor, AnEchoTallerThanTheScreenKeepsItsVisibleRowsRight) {
  std::string digits;
  for (int i = 0; i < 100; ++i) digits += static_cast<char>('0' + i % 10);
  EditorOnScreen e(">>", 20, 5);
  // 102 columns with the prompt make six rows of 20, so the first has scrolled off.
  e.Press(Chars(digits));
  // Compares rows, not the cursor. It reads the editor's text at each call, so it can follow every
  // edit.
  auto expect_as_typed = [&](const char* after) {
    VirtualScreen fresh(5, 20);
    fresh.Feed(">>" + e.editor().Text());
    EXPECT_EQ(e.screen().Rows(), fresh.Rows()) << after;
  };
  // X replaces a digit on the hidden row: the text changes, but no visible row may.
  e.Press({Plain(K::kHome), Char("X")});
  expect_as_typed("Home, X");
  e.Press(Plain(K::kEnd));
  expect_as_typed("End");
  e.Press(Plain(K::kBackspace));
  expect_as_typed("Backspace");
  // 99 characters after the prompt end at column 101, which is column 1 of the sixth row, the
  // lowest of the five visible.
  EXPECT_EQ(e.screen().CursorRow(), 4);
  EXPECT_EQ(e.screen().CursorColumn(), 1);
  // Appended, not prepended: gcc 12 at -O3 takes the prepend for an overlapping
  // copy (-Wrestrict) where there is none.
  EXPECT_EQ(e.editor().Text(), std::string("X").append(digits, 1, 98));
}
