// The screen stays right when the terminal changes under the program, and
// nothing the program wrote is held back while it blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "e2e/pty_session.h"
#include "support/program_texts.h"
#include "support/temp_directory.h"

namespace {

using texts::kPrompt;

struct Size {
  int rows;
  int columns;
};

PtySession::Options OfSize(Size size) {
  PtySession::Options options;
  options.rows = size.rows;
  options.columns = size.columns;
  return options;
}

void Type(PtySession& session, const std::vector<std::string>& steps) {
  for (const std::string& keys : steps) {
    session.Send(keys);
    session.Settle(100);
  }
}

struct Shown {
  std::string text;
  int row;
  int column;
  friend bool operator==(const Shown&, const Shown&) = default;
};

Shown Screen(const PtySession& session) {
  return {session.ScreenText(), session.screen().CursorRow(), session.screen().CursorColumn()};
}

std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << "cursor " << shown.row << "," << shown.column << "\n" << shown.text;
}

PtySession::Options OnADumbTerminal(bool as_job = false) {
  PtySession::Options options;
  options.environment = {"TERM=dumb"};
  options.as_job = as_job;
  return options;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

TEST(Resize, TheScreenIsWhatAFreshTerminalOfTheNewSizeShows) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    Size old_size, new_size;
    std::vector<std::string> after;
  };
  const std::string ones(30, '1');
  const std::string more = std::string(20, '2') + std::string(25, '\x7f');
  const Case cases[] = {
      {"the menu, narrower", {}, {25, 80}, {25, 40}, {"7\r"}},
      {"a wrapping entry, narrower", {"1\r", ones}, {25, 80}, {25, 40}, {more}},
      {"a wrapping entry, wider", {"3\r", std::string(40, '5')}, {25, 40}, {25, 100}, {"\x1b[H9", "\r"}},
      {"results, narrower", {"6\r", "ffff\r"}, {25, 80}, {25, 30}, {"\r"}},
      {"a too-big message, smaller", {"1\r", std::string(17, '1') + "\r"}, {25, 80}, {10, 40}, {"\r", "101"}},
      {"the about screen, lower", {"7\r"}, {25, 80}, {10, 80}, {"\r"}},
      {"an entry with the cursor at Home, narrower", {"1\r", "1010", "\x1b[H"}, {25, 80}, {25, 40}, {"0"}},
  };
  for (const VirtualScreen::Wrap wrap : {VirtualScreen::Wrap::kKeep, VirtualScreen::Wrap::kRewrap}) {
    for (const Case& c : cases) {
      const std::string what =
          std::string(c.what) + (wrap == VirtualScreen::Wrap::kKeep ? "" : ", rewrapping");
      PtySession resized(OfSize(c.old_size));
      PtySession fresh(OfSize(c.new_size));
      ASSERT_TRUE(resized.WaitForText(kPrompt)) << what;
      ASSERT_TRUE(fresh.WaitForText(kPrompt)) << what;
      Type(resized, c.before);
      Type(fresh, c.before);
      resized.Resize(c.new_size.rows, c.new_size.columns, wrap);
      resized.Settle(150);
      EXPECT_EQ(Screen(resized), Screen(fresh)) << what << ", after the resize";
      Type(resized, c.after);
      Type(fresh, c.after);
      EXPECT_EQ(Screen(resized), Screen(fresh)) << what << ", after more keys";
    }
  }
}

TEST(Resize, RedrawsEvenWhenTheProgramStartsWithResizesBlocked) {
  PtySession::Options options = OfSize({25, 80});
  options.before_start = [] {
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    sigprocmask(SIG_BLOCK, &resize, nullptr);
  };
  PtySession resized(options);
  PtySession fresh(OfSize({25, 40}));
  ASSERT_TRUE(resized.WaitForText(kPrompt));
  ASSERT_TRUE(fresh.WaitForText(kPrompt));
  Type(resized, {"1\r", std::string(30, '1')});
  Type(fresh, {"1\r", std::string(30, '1')});
  resized.Resize(25, 40, VirtualScreen::Wrap::kKeep);
  resized.Settle(150);
  EXPECT_EQ(Screen(resized), Screen(fresh));
}

TEST(Continue, TheScreenIsDrawnAgainAsBeforeTheStop) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    int stop;
  };
  const Case cases[] = {
      {"the menu, stopped from outside", {}, SIGTSTP},
      {"an entry with the cursor at Home", {"1\r", "1010", "\x1b[H"}, SIGTSTP},
      {"an entry, stopped for good", {"6\r", "ff"}, SIGSTOP},
      // Stopped in its first tone: the screen is drawn again at the wait for Enter.
      {"a refused BCD group, stopped in its beep", {"2\r", "1010\r"}, SIGTSTP},
  };
  for (const Case& c : cases) {
    PtySession::Options options;
    options.as_job = true;
    PtySession stopped(options);
    PtySession fresh;
    ASSERT_TRUE(stopped.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(fresh.WaitForText(kPrompt)) << c.what;
    Type(stopped, c.before);
    Type(fresh, c.before);
    stopped.Signal(c.stop);
    ASSERT_TRUE(stopped.WaitUntil([&] { return stopped.IsStopped(); })) << c.what;
    stopped.WriteAsShell("\r\n[1]+  Stopped    konwerter\r\n$ fg\r\n");
    stopped.Signal(SIGCONT);
    stopped.Settle(600);  // longer than the rest of a beep
    fresh.Settle(600);
    EXPECT_EQ(Screen(stopped), Screen(fresh)) << c.what;
    Type(stopped, {"0"});
    Type(fresh, {"0"});
    EXPECT_EQ(Screen(stopped), Screen(fresh)) << c.what << ", after a key";
  }
}

// Edits show as the same line typed straight away would.
TEST(Editing, TheScreenShowsTheLineAsTypedStraightAway) {
  struct Case {
    const char* what;
    Size size;
    std::vector<std::string> edited, typed;
  };
  const std::string acute = "\xcc\x81";
  const std::string As = std::string(79, 'A');
  std::string lefts;
  for (int i = 0; i < 80; ++i) lefts += "\x1b[D";
  const Case cases[] = {
      {"a wide character on the top row of a tall line, overwritten",
       {5, 20},
       {"6\r", "AAAAAAAA\xe6\x97\xa5" + As, lefts, "\xe6\x9c\xac"},
       {"6\r", "AAAAAAAA\xe6\x9c\xac" + As, lefts.substr(3)}},
      {"a mark first, then Backspace", {25, 80}, {"6\r", acute + acute, "\x7f\x7f"}, {"6\r"}},
      {"a mark first, then Esc", {25, 80}, {"6\r", acute, "\x1b"}, {"6\r"}},
      {"a mark first, then a letter", {25, 80}, {"6\r", acute + "A"}, {"6\r", " " + acute + "A"}},
  };
  for (const Case& c : cases) {
    PtySession edited(OfSize(c.size));
    PtySession typed(OfSize(c.size));
    ASSERT_TRUE(edited.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(typed.WaitForText(kPrompt)) << c.what;
    Type(edited, c.edited);
    Type(typed, c.typed);
    EXPECT_EQ(Screen(edited), Screen(typed)) << c.what;
  }
}

// What a dumb terminal receives is what another receives, with a line end
// for each clear; the terminal's own echo stands for the editor's.
TEST(DumbTerminal, TheSameDialoguesWithoutEscapeSequences) {
  struct Case {
    const char* what;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"a conversion and its results", {"1\r", "1010\r", "\r", "0\r"}},
      {"a wrong choice beeps", {"x\r", "0\r"}},
      {"a refused BCD group", {"2\r", "1010\r", "\r", "0\r"}},
      {"incomplete BCD groups end the program", {"2\r", "101\r"}},
      {"the about screen", {"7\r", "\r", "0\r"}},
  };
  for (const Case& c : cases) {
    PtySession dumb(OnADumbTerminal());
    PtySession other;
    ASSERT_TRUE(dumb.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(other.WaitForText(kPrompt)) << c.what;
    for (std::size_t step = 0; step < c.keys.size(); ++step) {
      if (step > 0) {
        dumb.Settle(250);  // longer than the pauses of a beep
        other.Settle(250);
      }
      dumb.Send(c.keys[step]);
      other.Send(c.keys[step]);
    }
    EXPECT_EQ(dumb.WaitForExit(), other.WaitForExit()) << c.what;
    EXPECT_EQ(dumb.screen().Bells(), other.screen().Bells()) << c.what;
    // The terminal's output processing makes the program's CR LF into CR CR LF.
    const std::string received = Replaced(dumb.TakeWritten(), "\r\r\n", "\r\n");
    EXPECT_EQ(received.find('\x1b'), std::string::npos) << c.what;
    EXPECT_EQ(received, Replaced(other.TakeWritten(), "\x1b[H\x1b[2J", "\r\n")) << c.what;
  }
}

TEST(DumbTerminal, TheTerminalEditsTheLineAndNoKeyEndsOrStopsTheProgram) {
  PtySession session(OnADumbTerminal(true));
  ASSERT_TRUE(session.WaitForText(kPrompt));
  const tcflag_t editing = session.Modes().c_lflag;
  EXPECT_EQ(editing & (ICANON | ECHO), tcflag_t{ICANON | ECHO});
  EXPECT_EQ(editing & ISIG, 0u);
  // Ctrl+D, Ctrl+C, Ctrl+\ and Ctrl+Z are an unknown choice, as anywhere else.
  session.Send("\x04\x03\x1c\x1a\r");
  ASSERT_EQ(session.WaitForExit(std::chrono::milliseconds(700)), -1) << session.Output();
  session.Signal(SIGTSTP);
  ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); }));
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitUntil([&] { return (session.Modes().c_lflag & ISIG) == 0; }));
  EXPECT_EQ(session.Modes().c_lflag & ICANON, tcflag_t{ICANON});
  session.Send(
      "8\x7f"
      "0\r");  // a digit erased by the terminal itself
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
  EXPECT_EQ(session.TakeWritten().find('\x1b'), std::string::npos);
}

// A key typed before the first byte of a character of several bytes is
// echoed while the program waits for the rest of that character.
TEST(Output, NoEchoWaitsForTheRestOfACharacter) {
  PtySession session;
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("3\r");
  ASSERT_TRUE(session.WaitForText("dziesietna >>"));
  session.Settle(50);
  const std::string a_ogonek = "\xc4\x85";
  session.Send("2" + a_ogonek.substr(0, 1));
  ASSERT_TRUE(session.WaitForText("dziesietna >>2"));
  session.Send(a_ogonek.substr(1));
  EXPECT_TRUE(session.WaitForText("dziesietna >>2" + a_ogonek)) << session.ScreenText();
}

// The export waits for a reader of a FIFO named like the table, the cleared
// screen shown meanwhile; a stop and a continue, a continue alone or a
// resize during that wait let it go on, and the table is written whole.
TEST(Output, TheClearedScreenShowsWhileTheExportWaitsForAFifoReader) {
  struct Case {
    const char* what;
    std::function<void(PtySession&)> meanwhile;
  };
  const Case cases[] = {
      {"nothing", [](PtySession&) {}},
      {"a stop and a continue",
       [](PtySession& session) {
         session.Signal(SIGTSTP);
         ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); }));
         session.Signal(SIGCONT);
         ASSERT_TRUE(session.WaitUntil([&] { return !session.IsStopped(); }));
       }},
      {"a continue with no stop before it", [](PtySession& session) { session.Signal(SIGCONT); }},
      {"a resize", [](PtySession& session) { session.Resize(20, 60, VirtualScreen::Wrap::kKeep); }},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    ASSERT_EQ(mkfifo((directory / "tabela.txt").c_str(), 0666), 0);
    PtySession::Options options;
    options.directory = directory.path();
    options.as_job = true;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
    session.Send("T\r");
    ASSERT_TRUE(session.WaitUntil([&] { return session.ScreenText().empty(); }))
        << c.what << session.ScreenText();
    session.Settle(100);
    c.meanwhile(session);
    session.Settle(100);
    const int reader = open((directory / "tabela.txt").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0) << c.what;
    std::string table;
    ASSERT_TRUE(session.WaitUntil([&] {
      char buffer[4096];
      const ssize_t got = read(reader, buffer, sizeof buffer);
      if (got > 0) table.append(buffer, static_cast<std::size_t>(got));
      return got == 0 && session.ScreenText().find("pliku tabela.txt") != std::string::npos;
    })) << c.what
        << ": " << session.Output();
    close(reader);
    EXPECT_EQ(table.size(), 8812u) << c.what;
    EXPECT_EQ(session.WaitForExit(std::chrono::milliseconds(100)), -1) << c.what << ": " << session.Output();
  }
}

TEST(Output, AHangUpWhileTheExportWaitsForAFifoReaderEndsTheProgram) {
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "tabela.txt").c_str(), 0666), 0);
  PtySession::Options options;
  options.directory = directory.path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("T\r");
  ASSERT_TRUE(session.WaitUntil([&] { return session.ScreenText().empty(); })) << session.ScreenText();
  session.Settle(100);
  session.CloseTerminal();
  EXPECT_EQ(session.WaitForExit(std::chrono::seconds(3)), 100) << "-1: still waiting for a reader";
  EXPECT_TRUE(session.Output().starts_with("Runtime error 100 at 0x")) << session.Output();
}
