// The screen stays right when the terminal changes under the program, and
// nothing the program wrote is held back while it blocks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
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

// Waits until both programs show the same screen, reading what each writes
// meanwhile: what a program shows once it has done with what it was given
// is waited for, never guessed from a quiet moment of its terminal.
bool ShowTheSameScreen(PtySession& session, PtySession& other) {
  return session.WaitUntil([&] {
    other.WaitUntil([] { return true; });  // takes what it has written so far
    return Screen(session) == Screen(other);
  });
}

// The device number of a process's controlling terminal, 0 for none, as
// the seventh field of /proc/PID/stat gives it; -1 when it cannot be read.
long ControllingTerminalOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t after_name = line.rfind(')');
  if (after_name == std::string::npos) return -1;
  std::istringstream fields(line.substr(after_name + 1));
  std::string state;
  long parent = 0, group = 0, session = 0, terminal = -1;
  fields >> state >> parent >> group >> session >> terminal;
  return terminal;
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

// A launcher that leaves `signal` blocked in the program it starts.
std::function<void()> BlockedAtTheStart(int signal) {
  return [signal] {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, signal);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
  };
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
  options.before_start = BlockedAtTheStart(SIGWINCH);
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
    // The shell's lines stay until the redraw, which the beep's case makes
    // only at the wait for Enter, after the rest of the beep.
    EXPECT_TRUE(ShowTheSameScreen(stopped, fresh)) << c.what << ":\n"
                                                   << Screen(stopped) << "\n"
                                                   << Screen(fresh);
    const Shown before_the_key = Screen(fresh);
    stopped.Send("0");
    fresh.Send("0");
    ASSERT_TRUE(stopped.WaitUntil([&] { return Screen(stopped) != before_the_key; })) << c.what;
    ASSERT_TRUE(fresh.WaitUntil([&] { return Screen(fresh) != before_the_key; })) << c.what;
    EXPECT_TRUE(ShowTheSameScreen(stopped, fresh)) << c.what << ", after a key:\n"
                                                   << Screen(stopped) << "\n"
                                                   << Screen(fresh);
  }
}

// Some launchers leave SIGCONT blocked (env --block-signal=CONT): the
// continue after a stop still draws the screen again over the shell's lines.
TEST(Continue, RedrawsEvenWhenTheProgramStartsWithContinuesBlocked) {
  PtySession::Options options;
  options.as_job = true;
  options.before_start = BlockedAtTheStart(SIGCONT);
  PtySession stopped(options);
  PtySession fresh;
  ASSERT_TRUE(stopped.WaitForText(kPrompt));
  ASSERT_TRUE(fresh.WaitForText(kPrompt));
  Type(stopped, {"1\r", "1010"});
  Type(fresh, {"1\r", "1010"});
  stopped.Signal(SIGTSTP);
  ASSERT_TRUE(stopped.WaitUntil([&] { return stopped.IsStopped(); }));
  stopped.WriteAsShell("\r\n[1]+  Stopped    konwerter\r\n$ fg\r\n");
  stopped.Signal(SIGCONT);
  EXPECT_TRUE(ShowTheSameScreen(stopped, fresh)) << Screen(stopped) << "\n" << Screen(fresh);
}

// A program that leads its own session (tmux new, ssh -t, script -c) has no
// shell to take a stop: the kernel drops it, and the program goes on with
// the terminal as it ran it, keys and all. A continue after that changes
// nothing either.
TEST(Continue, AStopThatNoShellCanTakeLeavesTheTerminalAsItRan) {
  struct Case {
    const char* what;
    std::vector<std::string> environment;
  };
  const Case cases[] = {
      {"the line editor", {}},
      {"a dumb terminal", {"TERM=dumb"}},
  };
  for (const Case& c : cases) {
    PtySession::Options options;
    options.environment = c.environment;
    PtySession leader(options);  // setsid, with no shell: as a session manager starts it
    PtySession fresh(options);
    ASSERT_TRUE(leader.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(fresh.WaitForText(kPrompt)) << c.what;
    Type(leader, {"3\r"});
    Type(fresh, {"3\r"});
    const termios running = leader.Modes();
    leader.Signal(SIGTSTP);
    leader.Settle(200);
    EXPECT_FALSE(leader.IsStopped()) << c.what;
    EXPECT_TRUE(SameModes(leader.Modes(), running)) << c.what << ", after the stop";
    Type(leader, {"12\x1b[D9\x03"});
    Type(fresh, {"12\x1b[D9\x03"});
    EXPECT_EQ(Screen(leader), Screen(fresh)) << c.what << ", keys after the stop";
    leader.Signal(SIGCONT);
    leader.Settle(200);
    EXPECT_TRUE(SameModes(leader.Modes(), running)) << c.what << ", after a continue";
    leader.Signal(SIGTSTP);  // and once more
    leader.Settle(200);
    Type(leader, {"\r", "\r"});
    Type(fresh, {"\r", "\r"});
    EXPECT_EQ(Screen(leader), Screen(fresh)) << c.what << ", keys after a continue";
    EXPECT_TRUE(SameModes(leader.Modes(), running)) << c.what << ", after a stop that follows a continue";
    EXPECT_EQ(leader.WaitForExit(std::chrono::milliseconds(100)), -1) << c.what;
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
      {"an overwrite that leaves the cursor at the start of a wrapped row",
       {25, 80},
       {"3\r", std::string(52, '0'), "\x1b[D\x1b[D", "5"},
       {"3\r", std::string(50, '0') + "50", "\x1b[D"}},
      {"Home at the menu, below its lines", {25, 80}, {"12", "\x1b[H", "7"}, {"72", "\x1b[D"}},
      // Alt and a key come as Esc and that key in one write.
      {"Alt+5 after digits",
       {25, 80},
       {"3\r",
        "123\x1b"
        "5"},
       {"3\r", "123"}},
      {"Alt with a Polish letter between digits",
       {25, 80},
       {"3\r",
        "12\x1b\xc5\xbc"
        "3"},
       {"3\r", "123"}},
      {"Alt+5, then Enter",
       {25, 80},
       {"3\r",
        "123\x1b"
        "5\r"},
       {"3\r", "123\r"}},
      {"Esc alone after digits", {25, 80}, {"3\r", "123", "\x1b"}, {"3\r"}},
      {"Esc and Backspace in one write",
       {25, 80},
       {"3\r",
        "123\x1b\x7f"
        "4"},
       {"3\r", "4"}},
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

// Ctrl+L draws the screen again, as a resize does, wherever the program
// waits for a key: a session manager that attaches again sends it, and so
// does a person whose screen something else wrote over.
TEST(Redraw, CtrlLDrawsTheScreenAgainWhereverTheProgramWaits) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
  };
  const Case cases[] = {
      {"the menu", {}},
      {"an entry with the cursor at Home", {"1\r", "1010", "\x1b[H"}},
      {"the wait for Enter after results", {"6\r", "ff\r"}},
      {"the wait for Enter after a too-big entry", {"1\r", std::string(17, '1') + "\r"}},
      {"a wrapping entry", {"5\r", std::string(70, '7')}},
  };
  for (const Case& c : cases) {
    PtySession overwritten;
    PtySession fresh;
    ASSERT_TRUE(overwritten.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(fresh.WaitForText(kPrompt)) << c.what;
    Type(overwritten, c.before);
    Type(fresh, c.before);
    overwritten.WriteAsShell("\x1b[2J\x1b[Hwall: the system goes down\r\n");
    Type(overwritten, {"\x0c"});
    EXPECT_EQ(Screen(overwritten), Screen(fresh)) << c.what;
    Type(overwritten, {"1\x0c"});
    Type(fresh, {"1"});
    EXPECT_EQ(Screen(overwritten), Screen(fresh)) << c.what << ", after a key";
  }
}

// A client may leave odd input modes behind (CR ignored, a line feed taken
// for CR, the eighth bit stripped, CR not taken for a line feed); the keys
// still reach the program as typed: Enter ends the entry, CR LF in one
// write is one Enter, and a character of two bytes stays whole.
TEST(Keys, OddInputModesOfTheClientChangeNoKey) {
  struct Case {
    const char* what;
    tcflag_t input_modes;
    PtySession::Options terminal;
    std::vector<std::string> keys;
    tcflag_t input_modes_off = 0;
  };
  const std::vector<std::string> keys = {"6\r", "\xc4\x85", "\x1b", "1f\r\n"};
  const Case cases[] = {
      {.what = "CR ignored", .input_modes = IGNCR, .terminal = {}, .keys = keys},
      {.what = "a line feed taken for CR", .input_modes = INLCR, .terminal = {}, .keys = keys},
      {.what = "the eighth bit stripped", .input_modes = ISTRIP, .terminal = {}, .keys = keys},
      {.what = "the eighth bit stripped on a dumb terminal",
       .input_modes = ISTRIP,
       .terminal = OnADumbTerminal(),
       .keys = {"6\r", "\xc4\x85\r", "1f\r"}},
      {.what = "CR not taken for a line feed on a dumb terminal",
       .input_modes = 0,
       .terminal = OnADumbTerminal(),
       .keys = {"6\r", "1f\r"},
       .input_modes_off = ICRNL},
  };
  for (const Case& c : cases) {
    PtySession::Options options = c.terminal;
    options.client_modes = [&c](termios& modes) {
      modes.c_iflag |= c.input_modes;
      modes.c_iflag &= ~c.input_modes_off;
    };
    PtySession odd(options);
    PtySession fresh(c.terminal);
    ASSERT_TRUE(odd.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(fresh.WaitForText(kPrompt)) << c.what;
    for (const std::string& key : c.keys) {
      Type(odd, {key});
      Type(fresh, {key});
      EXPECT_EQ(Screen(odd), Screen(fresh)) << c.what << ", after " << testing::PrintToString(key);
    }
    Type(odd, {"\r", "0\r"});
    EXPECT_EQ(odd.WaitForExit(), 0) << c.what;
    EXPECT_TRUE(SameModes(odd.Modes(), odd.ModesBefore())) << c.what;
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
    const std::string received = dumb.TakeWritten();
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

TEST(DumbTerminal, CtrlZAndCtrlLAreDroppedFromTheLine) {
  PtySession session(OnADumbTerminal());
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send(
      "\x1a\x0c"
      "0\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
}

// An editor's shell buffer shows the typed text itself and turns the echo
// off; a client that reads the bytes as they come may turn the output
// processing off. Either way the line is seen once and every line end
// arrives as CR LF, once.
TEST(DumbTerminal, TheEchoAndOutputModesStayAsTheClientLeftThem) {
  struct Case {
    const char* what;
    std::function<void(termios&)> client_modes;
  };
  const Case cases[] = {
      {"a terminal that echoes", [](termios&) {}},
      {"a shell buffer with the echo off", [](termios& modes) { modes.c_lflag &= ~tcflag_t{ECHO}; }},
      {"the echo off, and no CR added to a line feed",
       [](termios& modes) {
         modes.c_lflag &= ~tcflag_t{ECHO};
         modes.c_oflag &= ~tcflag_t{ONLCR};
       }},
      {"the echo and output processing off",
       [](termios& modes) {
         modes.c_lflag &= ~tcflag_t{ECHO};
         modes.c_oflag &= ~tcflag_t{OPOST};
       }},
  };
  for (const Case& c : cases) {
    PtySession::Options options = OnADumbTerminal();
    options.client_modes = c.client_modes;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
    const termios before = session.ModesBefore();
    const termios running = session.Modes();
    EXPECT_EQ(running.c_lflag & ECHO, before.c_lflag & ECHO) << c.what;
    EXPECT_EQ(running.c_oflag, before.c_oflag) << c.what;
    EXPECT_EQ(running.c_lflag & (ICANON | ISIG), tcflag_t{ICANON}) << c.what;
    session.Send("#\r");  // a wrong choice
    session.Settle(250);  // longer than the pauses of its beep
    session.Send("0\r");
    EXPECT_EQ(session.WaitForExit(), 0) << c.what;
    const std::string received = session.TakeWritten();
    EXPECT_EQ(received.find('#') != std::string::npos, (before.c_lflag & ECHO) != 0) << c.what;
    EXPECT_EQ(Replaced(received, "\r\n", "").find_first_of("\r\n"), std::string::npos) << c.what;
    EXPECT_TRUE(SameModes(session.Modes(), before)) << c.what;
  }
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
  session.Send(std::string("2").append(a_ogonek, 0, 1));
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
  EXPECT_EQ(session.WaitForExit(), 100) << "-1: still waiting for a reader";
  EXPECT_TRUE(session.Output().starts_with("Runtime error 100 at 0x")) << session.Output();
}

// `su USER -c` and `runuser USER -c` start the program in a session of its
// own with no controlling terminal, the terminal on standard input and
// output. The program talks to that one as to any other and gives it back
// as it found it. No resize signal comes from a terminal that is not the
// controlling one: the next screen that starts afresh takes the new size.
TEST(NoControllingTerminal, TheTerminalOnStandardInputIsUsedAndGivenBack) {
  PtySession::Options options;
  options.without_controlling_terminal = true;
  PtySession su(options);
  PtySession fresh;
  ASSERT_TRUE(su.WaitForText(kPrompt)) << su.ScreenText();
  ASSERT_TRUE(fresh.WaitForText(kPrompt));
  EXPECT_TRUE(SameModes(su.Modes(), fresh.Modes()));
  EXPECT_EQ(ControllingTerminalOf(su.pid()), 0) << "the terminal became the program's controlling one";
  const std::vector<std::string> conversion = {"6\r", "ff\r"};
  Type(su, conversion);
  Type(fresh, conversion);
  EXPECT_EQ(Screen(su), Screen(fresh)) << "a conversion";

  PtySession narrow(OfSize({25, 40}));
  ASSERT_TRUE(narrow.WaitForText(kPrompt));
  Type(narrow, conversion);
  su.Resize(25, 40, VirtualScreen::Wrap::kKeep);
  const std::vector<std::string> wrapping = {"\r", "1\r", std::string(30, '1'),
                                             std::string(20, '2') + std::string(25, '\x7f')};
  Type(su, wrapping);
  Type(narrow, wrapping);
  EXPECT_EQ(Screen(su), Screen(narrow)) << "a wrapping entry after a resize";

  Type(su, {"\x1b", "0\r", "\r", "0\r"});  // the entry erased, a binary 0, the menu
  EXPECT_EQ(su.WaitForExit(), 0) << su.ScreenText();
  EXPECT_TRUE(SameModes(su.Modes(), su.ModesBefore()));
}

// No hang-up signal comes either: the read that fails ends the program.
TEST(NoControllingTerminal, ATerminalThatClosesEndsTheProgram) {
  PtySession::Options options;
  options.without_controlling_terminal = true;
  PtySession su(options);
  ASSERT_TRUE(su.WaitForText(kPrompt)) << su.ScreenText();
  su.Send("3\r");
  ASSERT_TRUE(su.WaitForText("dziesietna >>"));
  su.CloseTerminal();
  EXPECT_EQ(su.WaitForExit(), 100);
}

namespace {

// A locale of the test's own, made where it may write; empty, with the
// reason in `why`, where it cannot be made.
std::string MadeLocale(const TempDirectory& directory, const std::string& name, std::string& why) {
  const std::string command = "localedef -i pl_PL -f ISO-8859-2 '" + directory / name + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0) return directory.path();
  why = "localedef could not make " + name + " (Debian: the locales package has its sources)";
  return {};
}

// What a terminal in that locale shows of the program's bytes, as luit
// shows it on a UTF-8 one.
std::string FromLatin2(const std::string& bytes) {
  iconv_t convert = iconv_open("UTF-8", "ISO-8859-2");
  if (convert == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(bytes.size() * 2, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char* to = out.data();
  std::size_t out_left = out.size();
  iconv(convert, &in, &in_left, &to, &out_left);
  iconv_close(convert);
  out.resize(out.size() - out_left);
  return out;
}

}  // namespace

// On a Polish console with a Latin-2 font ą is the one byte 0xB1 and ć is
// 0xE6, a UTF-8 lead byte: each is one character one column wide, the
// line edits them so, and an entry counts them so.
TEST(SingleByteLocale, EveryByteIsOneCharacterOnTheScreenInTheLineAndInTheSize) {
  TempDirectory directory;
  std::string why;
  const std::string locales = MadeLocale(directory, "pl_PL.ISO-8859-2", why);
  if (locales.empty()) GTEST_SKIP() << why;
  PtySession::Options options;
  options.environment = {"LOCPATH=" + locales, "LANG=pl_PL.ISO-8859-2", "LC_ALL=", "LC_CTYPE="};
  PtySession session(options);
  VirtualScreen latin2(25, 80);
  std::string written;  // since the last look
  const auto now = [&] {
    written = FromLatin2(session.TakeWritten());
    latin2.Feed(written);
    return Shown{latin2.Text(), latin2.CursorRow(), latin2.CursorColumn()};
  };
  // What the Latin-2 terminal shows once it shows `expected`, or when the test's time is up.
  const auto shown_as = [&](const Shown& expected) {
    Shown shown;
    session.WaitUntil([&] { return (shown = now()) == expected; });
    return shown;
  };
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("6\r");
  const std::string prompt = "\nWprowadz liczbe szesnastkowa >>";
  const Shown at_the_prompt{prompt, 1, 31};
  EXPECT_EQ(shown_as(at_the_prompt), at_the_prompt);
  session.Send("1\xe6\xb1\x7f");  // 1ćą and a Backspace, in one write
  const Shown typed{prompt + "1\u0107", 1, 33};
  EXPECT_EQ(shown_as(typed), typed);
  session.Send("\r");  // a wrong character: the same prompt, without a word
  EXPECT_EQ(shown_as(at_the_prompt), at_the_prompt);
  // Five letters, too many for a hexadecimal entry: as UTF-8 they were two.
  session.Send("\xe6\xb1\xb1\xe6\xb1\r");
  const Shown too_big{prompt + "\u0107\u0105\u0105\u0107\u0105\n" +
                          "Podana liczba jest zbyt duza. Wprowadz inna mniejsza liczbe (max 4 znaki)\n" +
                          "Nacisnij enter, aby kontynuowac",
                      4, 0};
  EXPECT_EQ(shown_as(too_big), too_big);
  session.Send("\x0c");  // drawn again as it was
  ASSERT_TRUE(session.WaitUntil([&] { return now(), written.find("\x1b[2J") != std::string::npos; }));
  session.Settle(100);
  EXPECT_EQ(now(), too_big);
  session.Send("\r\xb1");  // ą alone: one cell
  const Shown letter{prompt + "\u0105", 1, 32};
  EXPECT_EQ(shown_as(letter), letter);
}

// A launcher that leaves two LANG entries in the environment (an execve
// with both; shells and env drop the second): the C library takes the
// first, here the Latin-2 one, and so does the program. ą and ę, one byte
// each, echo as typed, where counted in UTF-8 they were two `?`.
TEST(SingleByteLocale, TheFirstOfTwoLangEntriesIsTheOneCounted) {
  TempDirectory directory;
  std::string why;
  const std::string locales = MadeLocale(directory, "pl_PL.ISO-8859-2", why);
  if (locales.empty()) GTEST_SKIP() << why;
  const std::vector<std::string> entries = {"TERM=xterm", "LOCPATH=" + locales, "LANG=pl_PL.ISO-8859-2",
                                            "LANG=C.UTF-8"};
  PtySession::Options options;
  options.before_start = [&entries] {
    static std::vector<char*> launched;
    for (const std::string& entry : entries) launched.push_back(const_cast<char*>(entry.c_str()));
    launched.push_back(nullptr);
    environ = launched.data();
  };
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("3\r");
  ASSERT_TRUE(session.WaitForText("dziesietna >>"));
  session.Settle(50);
  session.TakeWritten();
  session.Send("\xb1\xea");
  std::string echoed;
  EXPECT_TRUE(session.WaitUntil([&] {
    return (echoed += session.TakeWritten()).find("\xb1\xea") != std::string::npos;
  })) << testing::PrintToString(echoed);
}
