/*
 * Checks the bytes Screen sends together with the cursor it reports, since a difference between
 * the two would misplace later moves. The local Sent helper takes the pending output and empties
 * it, so each comparison covers only what was sent after the one before. The cases cover redraws,
 * line ends, cursor moves, rows scrolled off and the limit on kept text.
 */
#include "console/line_input/screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What has gone out to the terminal since the last look.
std::string Sent(Screen& screen) {
  // A copy, because Pending() gives a reference to the very string that Sent() clears.
  std::string bytes = screen.Pending();
  screen.Sent();
  return bytes;
}

}  // namespace

TEST(Screen, ARedrawIsTheClearAndTheTextSinceTheLastClearWithTheLinesTyped) {
  Screen screen;
  screen.Resize(80, 25);
  screen.Write("old screen\r\n");
  screen.Clear();
  screen.Write("\r\nWprowadz >>");
  screen.Put("1", 1);  // the echo is the editor's to draw again
  // Sends only the line end but keeps "1" with it, so the redraw shows the typed line once
  // although Put kept nothing.
  screen.EndLine("1");
  screen.Write("wynik\r\n");
  screen.Bell();
  EXPECT_EQ(Sent(screen), "old screen\r\n\x1b[H\x1b[2J\r\nWprowadz >>1\r\nwynik\r\n\a");
  screen.Redraw();
  EXPECT_EQ(Sent(screen), "\x1b[H\x1b[2J\r\nWprowadz >>1\r\nwynik\r\n");
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{3, 0}));
}

TEST(Screen, ADumbTerminalIsClearedByALineEnd) {
  Screen screen(true);
  screen.Write("menu\r\n");
  screen.Clear();
  EXPECT_EQ(Sent(screen), "menu\r\n\r\n");
  // The model starts again at row 0 even though the terminal only got a line end, because rows are
  // counted from the last clear.
  EXPECT_EQ(screen.Cursor(), (ScreenPosition{}));
}

// Where the terminal adds the CR itself, a line end sends LF alone and the
// cursor still goes to the next row's start.
TEST(Screen, ALineEndIsTheTerminalsOwn) {
  struct Case {
    const char* what;
    bool dumb;
    std::string_view line_end;
    const char* sent;
  };
  // The clear sequence does not depend on the line end; only a dumb terminal's clear sends the
  // line end in its place.
  const Case cases[] = {
      {"CR LF", false, "\r\n", "menu\r\n\x1b[H\x1b[2Jx\r\n"},
      {"a dumb terminal's CR LF", true, "\r\n", "menu\r\n\r\nx\r\n"},
      {"a dumb terminal's LF", true, "\n", "menu\n\nx\n"},
  };
  for (const Case& c : cases) {
    Screen screen(c.dumb);
    screen.SetLineEnd(c.line_end);
    screen.Write("menu");
    screen.WriteLineEnd();
    screen.Clear();
    screen.Write("x");
    screen.WriteLineEnd();
    EXPECT_EQ(Sent(screen), c.sent) << c.what;
    EXPECT_EQ(screen.Cursor(), (ScreenPosition{1, 0})) << c.what;
  }
}

TEST(Screen, EveryByteMovesTheCursorWithIt) {
  struct Case {
    const char* what;
    void (*draw)(Screen&);
    const char* bytes;
    ScreenPosition cursor;
  };
  const Case cases[] = {
      {"text, wrapped", [](Screen& s) { s.Write("123456789012"); }, "123456789012", {1, 2}},
      {"a wide cell", [](Screen& s) { s.Put("\xe4\xb8\xad", 2); }, "\xe4\xb8\xad", {0, 2}},
      {"up and right",
       [](Screen& s) {
         // From row 2, column 2 this goes up 2, then CR, then right 5: the CR comes first so that
         // the column counts from the row's start.
         s.Write("\r\n\r\n12");
         s.MoveTo({0, 5});
       },
       "\r\n\r\n12\x1b[2A\r\x1b[5C",
       {0, 5}},
      {"down by line feeds",
       [](Screen& s) {
         s.Write("12");
         s.MoveTo({2, 0});
       },
       "12\n\n\r",
       {2, 0}},
      {"past the last column: the next row's start",
       [](Screen& s) {
         // The cursor already waits at column 10, so the move succeeds and sends nothing.
         s.Write("1234567890");
         s.MoveTo({0, 10});
       },
       "1234567890",
       {0, 10}},
      {"the line's end",
       [](Screen& s) {
         // "abc" counts as already drawn, so it is kept for a redraw but not sent.
         s.Write(">>");
         s.EndLine("abc");
       },
       ">>\r\n",
       {1, 0}},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.Resize(10, 25);
    c.draw(screen);
    EXPECT_EQ(Sent(screen), c.bytes) << c.what;
    EXPECT_EQ(screen.Cursor(), c.cursor)
        << c.what << ": " << screen.Cursor().row << "," << screen.Cursor().column;
  }
}

TEST(Screen, NoMoveToARowThatHasScrolledOff) {
  Screen screen;
  screen.Resize(10, 2);
  // Two line feeds at height 2 put the cursor on row 2 and the top on row 1, so row 0 is gone and
  // row 1 can still be reached.
  screen.Write("1\r\n2\r\n3");
  Sent(screen);
  EXPECT_FALSE(screen.Visible(0));
  EXPECT_FALSE(screen.MoveTo({0, 0}));
  EXPECT_EQ(Sent(screen), "");
  EXPECT_TRUE(screen.MoveTo({1, 0}));
  EXPECT_EQ(Sent(screen), "\x1b[1A\r");
}

TEST(Screen, AVeryLongScreenKeepsItsNewestLinesForARedraw) {
  Screen screen;
  const std::string line(99, 'x');
  screen.Write("first\r\n");
  // Each line is 100 bytes. The 656th brings the kept text to 65607, over the limit of 65536; the
  // cut falls after the first line end from byte 32839 on and leaves 327 whole lines.
  for (int i = 0; i < 1000; ++i) screen.Write(line + "\n");
  screen.Write("last");
  Sent(screen);
  screen.Redraw();
  const std::string redraw = Sent(screen);
  EXPECT_EQ(redraw.find("first"), std::string::npos);
  EXPECT_LE(redraw.size(), 64u * 1024 + Screen::kClearSequence.size());
  EXPECT_EQ(redraw.substr(Screen::kClearSequence.size(), line.size() + 1), line + "\n");  // whole lines
  EXPECT_EQ(redraw.substr(redraw.size() - 4), "last");
}
