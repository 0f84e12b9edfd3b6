#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>

#include "e2e/pty_session.h"
#include "e2e/tone_device.h"
#include "support/program_texts.h"
#include "support/temp_directory.h"

namespace {

using texts::kPrompt;
using texts::MenuScreen;

// The directory must outlive the session, so tests declare the TempDirectory first: locals are
// destroyed in reverse order.
PtySession::Options InDirectory(const std::string& path) {
  PtySession::Options options;
  options.directory = path;
  return options;
}

// The error beep rings the terminal's bell twice, unless a speaker takes it.
int BellsOfAnErrorBeep() { return ToneDeviceTakesTheTones() ? 0 : 2; }

// Starts the program and waits for its menu.
void StartAtMenu(PtySession& session) { ASSERT_TRUE(session.WaitForText(kPrompt)) << session.ScreenText(); }

}  // namespace

TEST(Program, ShowsTheMenu) {
  PtySession session;
  StartAtMenu(session);
  session.Settle();
  EXPECT_EQ(session.ScreenText(), MenuScreen());
  EXPECT_EQ(session.screen().CursorRow(), texts::MenuPromptRow());
  EXPECT_EQ(session.screen().CursorColumn(), static_cast<int>(std::string_view(kPrompt).size()));
}

TEST(Program, AnInvalidChoiceRingsTwiceAndRedrawsTheMenu) {
  PtySession session;
  StartAtMenu(session);
  session.Send("x\r");
  // Where a speaker takes the tone, the wanted count is 0 and this holds at once; the Settle below
  // then provides the time in which a wrong bell would show.
  ASSERT_TRUE(session.WaitUntil([&] { return session.screen().Bells() == BellsOfAnErrorBeep(); }));
  session.Settle(700);  // the beep lasts half a second
  EXPECT_EQ(session.screen().Bells(), BellsOfAnErrorBeep());
  EXPECT_EQ(session.ScreenText(), MenuScreen());
}

TEST(Program, TheErrorBeepLastsTwoTonesAndTheGapBetweenThem) {
  PtySession session;
  StartAtMenu(session);
  session.Send("x");
  ASSERT_TRUE(session.WaitForText(std::string(kPrompt) + "x"));
  // The clock starts before Enter is sent, so the whole beep falls inside the measured time. The
  // limit of 450 ms is a little under 200 + 100 + 200 = 500.
  const auto typed = std::chrono::steady_clock::now();
  session.Send("\r");
  ASSERT_TRUE(session.WaitUntil([&] {
    // With a speaker the bell count is 0 from the start. The screen comparison is what waits then:
    // the typed x stands after the prompt until the menu is drawn again.
    return session.screen().Bells() == BellsOfAnErrorBeep() && session.ScreenText() == MenuScreen();
  }));
  // Two tones of 200 ms and a pause of 100 ms come before the menu again.
  EXPECT_GE(std::chrono::steady_clock::now() - typed, std::chrono::milliseconds(450));
}

TEST(Program, AboutScreenThenEnterBackToTheMenu) {
  PtySession session;
  StartAtMenu(session);
  session.Send("7\r");
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu"));
  EXPECT_NE(session.ScreenText().find("O programie"), std::string::npos);
  EXPECT_EQ(session.screen().CursorRow(), static_cast<int>(texts::kAboutHelp.size()));
  session.Send("\r");
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Settle();
  EXPECT_EQ(session.ScreenText(), MenuScreen());
}

TEST(Program, ZeroEndsWithTheMenuStillOnScreenAndTheModesRestored) {
  PtySession session;
  StartAtMenu(session);
  session.Send("0\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  // Leaving does not clear the screen: the menu stays, with the typed 0 after its prompt.
  EXPECT_EQ(session.ScreenText(), MenuScreen() + "0");
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
  EXPECT_EQ(session.Output(), "");
}

TEST(Program, TheTerminalIsRawWhileTheProgramRuns) {
  PtySession session;
  StartAtMenu(session);
  const termios raw = session.Modes();
  // With ISIG off, Ctrl+C arrives as the byte 3 and raises no signal. With ICRNL off below, Enter
  // arrives as a carriage return, which is what the tests send.
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF | ICRNL), 0u);
  EXPECT_EQ(raw.c_oflag & OPOST, 0u);
  session.Send("\x03\r");  // Ctrl+C is only a wrong choice
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Settle(700);
  // No exit status can be -1, so this value means the program was still running when the 100 ms
  // were over.
  EXPECT_EQ(session.WaitForExit(std::chrono::milliseconds(100)), -1);
}

TEST(Program, EndingSignalsRestoreTheModes) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    // A new session for each signal, since each one ends its program. SIGTERM is 15, for example,
    // so the status expected is 143.
    PtySession session;
    StartAtMenu(session);
    session.Signal(signal);
    EXPECT_EQ(session.WaitForExit(), 128 + signal);
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << signal;
  }
}

TEST(Program, StopAndContinueFromOutside) {
  PtySession::Options options;
  options.as_job = true;
  PtySession session(options);
  StartAtMenu(session);
  // Twice: the first stop must leave the program ready for the next one.
  for (const char* stop : {"the first stop", "the second stop"}) {
    session.Signal(SIGTSTP);
    ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); })) << stop;
    // While the program is stopped, the terminal must have the modes it had before the start, so
    // that whoever uses it meanwhile finds it usable.
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << stop;
    session.Signal(SIGCONT);
    ASSERT_TRUE(session.WaitUntil([&] { return (session.Modes().c_lflag & ICANON) == 0; })) << stop;
  }
  // Stopped for good by SIGSTOP, its modes reset meanwhile: SIGCONT makes it raw again.
  session.Signal(SIGSTOP);
  ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); }));
  // SIGSTOP cannot be caught, so the program had no chance to restore the modes. Without this
  // reset the terminal would still be raw and the wait below would prove nothing.
  session.SetModes(session.ModesBefore());
  session.Signal(SIGCONT);
  ASSERT_TRUE(session.WaitUntil([&] { return (session.Modes().c_lflag & ICANON) == 0; }));
  session.Send("0\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

TEST(Program, AFailureStopReportsOnStandardOutputAndRestoresTheModes) {
  TempDirectory directory;
  // A directory under the table's name cannot be opened for writing: the system answers EISDIR, 21
  // on Linux, which is both the exit status and the number in the report.
  std::filesystem::create_directory(directory / "tabela.txt");
  PtySession session(InDirectory(directory.path()));
  StartAtMenu(session);
  session.Send("T\r");
  EXPECT_EQ(session.WaitForExit(), EISDIR);
  const std::string report = session.Output();
  EXPECT_TRUE(report.starts_with("Runtime error 21 at 0x")) << report;
  EXPECT_TRUE(report.ends_with("\n\n")) << report;
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
  EXPECT_EQ(session.ScreenText().find("Tabela"), std::string::npos);
}

TEST(Program, EndsSoonAfterItsTerminalCloses) {
  PtySession session;
  StartAtMenu(session);
  session.CloseTerminal();
  EXPECT_EQ(session.WaitForExit(), 100);
  EXPECT_TRUE(session.Output().starts_with("Runtime error 100 at 0x")) << session.Output();
}

TEST(Program, TypeAheadIsKeptForTheNextPrompt) {
  PtySession session;
  StartAtMenu(session);
  // Only the 1 of the first line decides the choice. The second line is typed before its prompt
  // exists and must wait for it: binary 101 is 4 + 1 = 5.
  session.Send("1xyz\r101\r");
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu"));
  EXPECT_NE(session.ScreenText().find("101 w systemie dziesietnym 5"), std::string::npos);
}

TEST(Program, LineEditingKeysOnTheRealTerminal) {
  PtySession session;
  StartAtMenu(session);
  session.Send("3\r");
  ASSERT_TRUE(session.WaitForText("dziesietna >>"));
  // 1 2 3, Home, overwrite with 4, End, Backspace, Up (ignored), F1 (ignored), Enter.
  session.Send("123\x1b[H4\x1b[F\x7f\x1b[A\x1bOP\r");
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu"));
  // The keys give 123, then 423 after the overwrite at the start, then 42 after Backspace at the
  // end. 42 is 32 + 8 + 2, so 101010, filled up to eight digits in the brackets.
  EXPECT_NE(
      session.ScreenText().find("Wprowadz liczbe dziesietna >>42\n42 w systemie binarnym 101010 (00101010)"),
      std::string::npos)
      << session.ScreenText();
}

TEST(Program, OneConversionPerScreen) {
  struct Case {
    const char* choice;
    const char* entry;
    const char* last_line;
  };
  // The brackets show the bytes in memory order, low byte first: 256 is 0100, stored as 00 01.
  // Choice 4 negates its entry: -200 is 65536 - 200 = 65336, or FF38. Choice 5 reads octal, so 400
  // is 256 again.
  const Case cases[] = {
      {"1", "1010", "1010 w systemie szesnastkowym 0A (0A)"},
      {"2", "0001 0010", "0001 0010 w systemie szesnastkowym 0C (0C)"},
      {"3", "256", "256 w systemie szesnastkowym 0100 (00 01)"},
      {"4", "200", "-200 w systemie szesnastkowym FF38 (38 FF)"},
      {"5", "400", "400 w systemie szesnastkowym 0100 (00 01)"},
      {"6", "ff", "ff w systemie dziesietnym 255"},
  };
  for (const Case& c : cases) {
    PtySession session;
    StartAtMenu(session);
    session.Send(std::string(c.choice) + "\r");
    ASSERT_TRUE(session.WaitForText(">>")) << c.choice;
    session.Send(std::string(c.entry) + "\r");
    ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu")) << session.ScreenText();
    // The blank line and the closing prompt are part of the search, so the result must be the last
    // line of the conversion.
    EXPECT_NE(session.ScreenText().find(std::string(c.last_line) + "\n\nNacisnij enter aby wrocic do menu"),
              std::string::npos)
        << session.ScreenText();
    // Enter leaves the result for the menu and 0 ends the program; both are sent together and rely
    // on type-ahead being kept.
    session.Send("\r0\r");
    EXPECT_EQ(session.WaitForExit(), 0);
  }
}

TEST(Program, IncompleteBcdGroupsEndTheProgramWithStatusZero) {
  PtySession session;
  StartAtMenu(session);
  // Three digits do not fill a group of four, and this ends the program. A full group with a value
  // above 9, as in the next test, only beeps and goes on.
  session.Send("2\r101\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_NE(session.ScreenText().find(">>101\nPodana liczba nie jest liczba BCD !!"), std::string::npos);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

TEST(Program, BcdInvalidGroupRingsTwice) {
  PtySession session;
  StartAtMenu(session);
  session.Send("2\r1010\r");
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu"));
  session.Settle(100);
  EXPECT_EQ(session.screen().Bells(), BellsOfAnErrorBeep());
  EXPECT_NE(session.ScreenText().find(">>1010\nPodana liczba nie jest liczba BCD\n\nNacisnij"),
            std::string::npos);
}

TEST(Program, ExportsBothTablesIntoTheCurrentDirectory) {
  TempDirectory directory;
  PtySession session(InDirectory(directory.path()));
  StartAtMenu(session);
  session.Send("t\r");
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu"));
  EXPECT_TRUE(
      session.ScreenText().starts_with("Tabela zostala wyeksportowana do pliku tabela.txt\n\nNacisnij"));
  session.Send("\rY\r");
  ASSERT_TRUE(session.WaitForText("pliku tabela2.txt"));
  session.Send("\r0\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_EQ(ReadFile(directory / "tabela.txt").size(), 8812u);
  EXPECT_EQ(ReadFile(directory / "tabela2.txt").size(), 2708u);
  // The exact list also shows that no temporary file is left beside the two tables.
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"tabela.txt", "tabela2.txt"}));
}

namespace {

// A tmpfs mounted for one test, where this test may mount at all.
class TestMount {
 public:
  TestMount(const std::string& path, const std::string& options) : path_(path) {
    // Mounting needs privileges, so a refusal is only recorded here and the test decides what to
    // do about it.
    mounted_ = mount("tmpfs", path.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  // A mount declared after its TempDirectory and before the session is released between them:
  // after the session has ended, and before the directory is removed.
  ~TestMount() {
    if (mounted_) umount(path_.c_str());
  }
  // To be asked before writing: without the mount, files would land in the plain directory and no
  // size limit would apply.
  bool mounted() const { return mounted_; }
  bool Remount(unsigned long flags, const std::string& options) {
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace

TEST(Program, AFailingFileSystemGivesItsNumberAndKeepsTheOldTable) {
  struct Case {
    const char* what;
    const char* size;
    bool read_only;
    int status;
  };
  // The table takes 8812 bytes and cannot fit into 4k, while 64k leaves room, so there only the
  // read-only state can fail. The statuses are not the system's own numbers, which are 30 for
  // EROFS and 28 for ENOSPC.
  const Case cases[] = {
      {"a read-only file system", "size=64k", true, 150},
      {"a full disk", "size=4k", false, 101},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    TestMount mount(directory.path(), c.size);
    if (!mount.mounted()) {
      GTEST_SKIP() << "mounting is not allowed here: " << c.what << " skipped";
    }
    // The temporary stream closes at the end of this statement, so the old table is complete
    // before the remount forbids writing.
    std::ofstream(directory / "tabela.txt") << "old table";
    if (c.read_only) {
      ASSERT_TRUE(mount.Remount(MS_RDONLY, c.size)) << c.what;
    }
    PtySession session(InDirectory(directory.path()));
    StartAtMenu(session);
    session.Send("T\r");
    EXPECT_EQ(session.WaitForExit(), c.status) << c.what;
    EXPECT_TRUE(session.Output().starts_with("Runtime error " + std::to_string(c.status) + " at 0x"))
        << c.what;
    EXPECT_EQ(ReadFile(directory / "tabela.txt"), "old table") << c.what;
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"tabela.txt"}) << c.what;
  }
}

// No controlling terminal, and none on standard input that it could talk
// to either (a terminal open for reading alone cannot show the dialogue).
TEST(Program, WithoutATerminalTheFirstOperationFailsWithTheSystemsErrorNumber) {
  struct Case {
    const char* what;
    std::function<int()> standard_input;
  };
  const Case cases[] = {
      {"nothing on standard input", [] { return open("/dev/null", O_RDONLY); }},
      // The look at standard input fails there (ENOTTY, EBADF), and the
      // number stays the one of the missing controlling terminal.
      {"nothing on standard input, open for reading and writing", [] { return open("/dev/null", O_RDWR); }},
      {"standard input closed", [] { return -1; }},
      {"a terminal open for reading alone",
       [] {
         const int master = posix_openpt(O_RDWR | O_NOCTTY);
         grantpt(master);
         unlockpt(master);
         return open(ptsname(master), O_RDONLY | O_NOCTTY);
       }},
  };
  for (const Case& c : cases) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      setsid();  // a new session has no controlling terminal
      const int input = c.standard_input();
      if (input >= 0) dup2(input, 0);
      if (input < 0) close(0);
      dup2(output[1], 1);
      close(output[0]);
      execl(KONWERTER_BINARY, "konwerter", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(output[1]);
    std::string report;
    char buffer[512];
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;)
      report.append(buffer, static_cast<std::size_t>(n));
    close(output[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(status), ENXIO) << c.what;
    EXPECT_TRUE(report.starts_with("Runtime error 6 at 0x")) << c.what << ": " << report;
  }
}

// A terminal whose keypad is in application mode (inside GNU screen, or
// after another program asked for it) sends ESC O and a letter for each of
// its keys: a whole conversion, and the way back and out, on the keypad.
TEST(Program, TheKeypadInApplicationModeTypesItsDigitsAndItsEnter) {
  PtySession session;
  StartAtMenu(session);
  session.Send("\x1bOu\x1bOM");  // 5 Enter: the octal prompt
  ASSERT_TRUE(session.WaitForText("osemkowa >>")) << session.ScreenText();
  session.Send("\x1bOw\x1bOp\x1bOs\x1bOM");  // 703 Enter
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu")) << session.ScreenText();
  EXPECT_NE(session.ScreenText().find("Wprowadz liczbe osemkowa >>703\n"), std::string::npos)
      << session.ScreenText();
  EXPECT_NE(session.ScreenText().find("703 w systemie dziesietnym 451"), std::string::npos)
      << session.ScreenText();
  session.Send("\x1bOM");  // the wait for Enter
  ASSERT_TRUE(session.WaitUntil([&] { return session.ScreenText() == MenuScreen(); }))
      << session.ScreenText();
  session.Send("\x1bOp\x1bOM");  // 0 Enter
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
}

// The Linux console sends the keypad's + - * / by letters of its own (ESC
// O l, S, R, Q); they show in the line as printed on the keys, where other
// terminals' letters would give a comma and nothing.
TEST(Program, TheLinuxConsoleKeypadTypesItsSigns) {
  PtySession::Options options;
  options.environment = {"TERM=linux"};
  PtySession session(options);
  StartAtMenu(session);
  session.Send("\x1bOs\x1bOM");  // 3 Enter: the decimal prompt
  ASSERT_TRUE(session.WaitForText("dziesietna >>")) << session.ScreenText();
  session.Send("\x1bOx\x1bOl\x1bOS\x1bOR\x1bOQ");
  EXPECT_TRUE(session.WaitForText("Wprowadz liczbe dziesietna >>8+-*/")) << session.ScreenText();
  session.Send("\x1b");
  session.Send("\x1bOu\x1bOM");  // 5 Enter
  ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu")) << session.ScreenText();
  EXPECT_NE(session.ScreenText().find("5 w systemie osemkowym 005"), std::string::npos)
      << session.ScreenText();
  session.Send("\r0\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.ScreenText();
}

// Every name of terminfo's Linux console family (linux-16color, linux2.6,
// linux-m ...) is the Linux console's keypad; another terminal's, GNU
// screen's on the console among them, is the DEC one, where ESC O l is the
// keypad's comma and S, R, Q are function keys that type nothing.
TEST(Program, TheLinuxConsoleFamilyTypesItsKeypadSigns) {
  struct Case {
    const char* term;
    const char* typed;
  };
  const Case cases[] = {
      {"linux-16color", "8+-*/"}, {"linux2.6", "8+-*/"},  {"linux-m", "8+-*/"},
      {"linux3.0", "8+-*/"},      {"screen.linux", "8,"}, {"xterm-256color", "8,"},
  };
  for (const Case& c : cases) {
    PtySession::Options options;
    options.environment = {std::string("TERM=") + c.term};
    PtySession session(options);
    StartAtMenu(session);
    session.Send("3\r");
    ASSERT_TRUE(session.WaitForText("dziesietna >>")) << c.term;
    session.Send("\x1bOx\x1bOl\x1bOS\x1bOR\x1bOQ!");  // ! after them: every key has come
    EXPECT_TRUE(session.WaitForText(std::string("Wprowadz liczbe dziesietna >>") + c.typed + "!"))
        << c.term << ": " << session.ScreenText();
  }
}
