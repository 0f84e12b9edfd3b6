#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "e2e/tone_device.h"
#include "support/program_texts.h"
#include "support/temp_directory.h"

namespace {

using texts::kPrompt;

using std::chrono::milliseconds;

// The function that addr2line names for the first address of a failure report.
std::string FunctionOfReport(const std::string& report) {
  const std::size_t at = report.find(" at 0x");
  if (at == std::string::npos) return "no address";
  const std::string command =
      "addr2line -f -C -i -e " KONWERTER_BINARY " " + report.substr(at + 4, 10) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return "no addr2line";
  char line[512] = {};
  const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string name = got ? line : "";
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

// The functions that addr2line names for every address of a failure
// report, each address's inlined calls included, innermost first.
std::vector<std::string> FunctionsOfReport(const std::string& report) {
  std::string command = "addr2line -f -C -i -e " KONWERTER_BINARY;
  for (std::size_t at = report.find("  0x"); at != std::string::npos; at = report.find("  0x", at + 1)) {
    command.append(" ").append(report, at + 2, 10);
  }
  std::vector<std::string> functions;
  FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) return functions;
  char line[512];
  for (bool is_function = true; std::fgets(line, sizeof line, pipe) != nullptr; is_function = !is_function) {
    std::string text = line;
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (is_function) functions.push_back(text);
  }
  pclose(pipe);
  return functions;
}

// Starts the program with a fault of preloaded_faults.cpp, asked for by
// the environment variable `name`.
std::function<void()> WithPreloadedFault(const char* name, const char* value) {
  return [name, value] {
    setenv(name, value, 1);
    setenv("LD_PRELOAD", PRELOADED_FAULTS, 1);
#ifdef KONWERTER_SANITIZED
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
#endif
  };
}

bool IsRaw(const termios& modes) { return (modes.c_lflag & (ICANON | ECHO | ISIG)) == 0; }

}  // namespace

TEST(Faults, TheTerminalClosingAtEachWaitEndsTheProgramWithItsReport) {
  struct Case {
    const char* wait;
    const char* keys;
    const char* shown;     // on screen once the program waits there
    const char* function;  // where the report says the failure was found
  };
  const Case cases[] = {
      {"the menu", "", kPrompt, "ShowMenu(Console&)"},
      {"a number prompt", "1\r", "binarna >>", "ReadEntry(Console&, EntryRule const&)"},
      {"a too-big message", "3\r70000\r", "Nacisnij enter, aby kontynuowac",
       "IsAccepted(Console&, EntryRule const&, ShortText const&)"},
      {"the common tail", "7\r", "Nacisnij enter aby wrocic do menu",
       "(anonymous namespace)::BackToMenu(Console&)"},
      {"the error beep", "x\r", ToneDeviceTakesTheTones() ? "" : nullptr, "ShowMenu(Console&)"},
  };
  for (const Case& c : cases) {
    PtySession session;
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.wait;
    session.Send(c.keys);
    if (c.shown && *c.shown == '\0') {
      std::this_thread::sleep_for(milliseconds(100));  // inside the beep, which no bell shows here
    } else if (c.shown) {
      ASSERT_TRUE(session.WaitForText(c.shown)) << c.wait;
      session.Settle(50);
    } else {
      ASSERT_TRUE(session.WaitUntil([&] { return session.screen().Bells() == 1; })) << c.wait;
    }
    const auto closed = std::chrono::steady_clock::now();
    session.CloseTerminal();
    const int status = session.WaitForExit();
    const auto took = std::chrono::steady_clock::now() - closed;
    EXPECT_TRUE(status == 100 || status == 101) << c.wait << ": status " << status;
    EXPECT_LT(took, std::chrono::seconds(1)) << c.wait;
    EXPECT_LT(session.CpuSeconds(), 0.2) << c.wait;  // it waited, it did not spin
    EXPECT_TRUE(session.Output().starts_with("Runtime error " + std::to_string(status) + " at 0x"))
        << c.wait << ": " << session.Output();
    EXPECT_EQ(FunctionOfReport(session.Output()), c.function) << c.wait;
  }
}

// A look-ahead for the next byte whose poll fails (ENOMEM, EIO) has seen
// no byte yet: the program shows what the same keys show without the fault,
// and does not wait for one key more.
TEST(Faults, AFailingLookAheadIsNoByteYet) {
  struct Case {
    const char* what;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"after a CR", {"6\r"}},
      {"at the escape wait", {"6\r", "ff\x1b"}},
      {"inside a UTF-8 character", {"6\r", "\xc5"}},
      {"Enter after a CR", {"6\r", "ff\r"}},
  };
  for (const Case& c : cases) {
    PtySession::Options options;
    options.before_start = WithPreloadedFault("FAIL_POLL", "1");
    PtySession failing(options);
    PtySession fresh;
    ASSERT_TRUE(failing.WaitForText(kPrompt)) << c.what;
    ASSERT_TRUE(fresh.WaitForText(kPrompt)) << c.what;
    for (const std::string& keys : c.steps) {
      failing.Send(keys);
      fresh.Send(keys);
      failing.Settle(700);  // longer than the wait for the rest of a character
      fresh.Settle(700);
    }
    EXPECT_EQ(failing.ScreenText(), fresh.ScreenText()) << c.what;
    EXPECT_EQ(failing.screen().CursorColumn(), fresh.screen().CursorColumn()) << c.what;
    EXPECT_EQ(failing.screen().CursorRow(), fresh.screen().CursorRow()) << c.what;
  }
}

TEST(Faults, EverySignalThatEndsTheProgramRestoresTheTerminalFirst) {
  const int signals[] = {SIGTERM,      SIGHUP,   SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,   SIGVTALRM,
                         SIGPROF,      SIGXCPU,  SIGSYS,  SIGTRAP, SIGIO,   SIGPWR,  SIGSTKFLT, SIGRTMIN,
                         SIGRTMIN + 3, SIGRTMAX, SIGABRT, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL};
  struct Wait {
    const char* where;
    const char* keys;
    const char* shown;
  };
  const Wait waits[] = {
      {"the menu", "", kPrompt},
      {"a prompt", "1\r10", "binarna >>10"},
      {"results", "6\rff\r", "Nacisnij enter aby wrocic do menu"},
  };
  TempDirectory directory;  // where a crash would leave its core
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  PtySession::Options options;
  options.directory = directory.path();
  for (int signal : signals) {
    for (const Wait& wait : waits) {
      PtySession session(options);
      ASSERT_TRUE(session.WaitForText(kPrompt));
      session.Send(wait.keys);
      ASSERT_TRUE(session.WaitForText(wait.shown)) << wait.where;
      session.Signal(signal);
      EXPECT_EQ(session.WaitForExit(), 128 + signal) << strsignal(signal) << " at " << wait.where;
      EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()))
          << strsignal(signal) << " at " << wait.where;
    }
  }
}

TEST(Faults, ALimitOrAStackOverflowStillEndsWithTheTerminalRestored) {
  struct Case {
    const char* what;
    std::function<void()> before_start;
    const char* keys;
    int status;
    const char* report;  // how standard output begins
  };
  const Case cases[] = {
      {"a table bigger than the file size limit",
       [] {
         const rlimit four_kib{4096, 4096};
         setrlimit(RLIMIT_FSIZE, &four_kib);
       },
       "T\r", 101, "Runtime error 101 at 0x"},
      {"a stack overflow", WithPreloadedFault("OVERFLOW_STACK_ON_READ", "1"), "1", 128 + SIGSEGV, ""},
  };
  TempDirectory directory;  // for the table and where a crash would leave its core
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  for (const Case& c : cases) {
    PtySession::Options options;
    options.directory = directory.path();
    options.before_start = c.before_start;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
    session.Send(c.keys);
    EXPECT_EQ(session.WaitForExit(), c.status) << c.what;
    EXPECT_TRUE(session.Output().starts_with(c.report)) << c.what << ": " << session.Output();
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << c.what;
  }
}

// With every descriptor taken, the table cannot be opened (EMFILE), and the
// report still names every call that led there: walking the calls needs no
// file then.
TEST(Faults, AReportWithNoDescriptorLeftNamesEveryCall) {
#ifdef KONWERTER_SANITIZED
  GTEST_SKIP() << "UBSan checks an object's type through a pipe of its own, which no descriptor is left "
                  "for; the normal build runs this";
#endif
  TempDirectory directory;
  PtySession::Options options;
  options.directory = directory.path();
  options.before_start = [] {
    close_range(3, ~0U, 0);
    const rlimit standard_ones_and_the_terminal{4, 4};
    setrlimit(RLIMIT_NOFILE, &standard_ones_and_the_terminal);
  };
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("T\r");
  EXPECT_EQ(session.WaitForExit(), EMFILE);
  const std::string report = session.Output();
  EXPECT_TRUE(report.starts_with("Runtime error 24 at 0x")) << report;
  EXPECT_TRUE(report.ends_with("\n\n")) << report;
  // The place, then every call around it, each once, inlined ones included.
  const std::vector<std::string> functions = {
      "(anonymous namespace)::Export(Console&, char const*, int, int, ShortText (*)(int))",
      "ExportByteTable(Console&)",
      "RunOption(Console&, ShortText const&)",
      "ShowMenu(Console&)",
      "RunMenu(Console&)",
      "main"};
  EXPECT_EQ(FunctionsOfReport(report), functions) << report;
}

// A write to the terminal that a signal interrupts or that stores only a
// part is written on, and the dialogue goes on as it would without it; a
// write that fails otherwise, or stores nothing, ends the program with
// status 101 and the report. The third terminal write is the echo of the
// number typed at the prompt.
TEST(Faults, AFailedWriteToTheTerminalIsWrittenAgainOrEndsTheProgram) {
  struct Case {
    const char* fault;
    int status;
  };
  const Case cases[] = {{"3:EINTR", 0}, {"3:short", 0}, {"3:EIO", 101}, {"3:nothing", 101}};
  const auto type_a_number = [](PtySession& session) {
    ASSERT_TRUE(session.WaitForText(kPrompt));
    session.Send("3\r");
    session.Settle(100);
    session.Send("256");
    session.Settle(100);
  };
  PtySession unfailing;
  type_a_number(unfailing);
  for (const Case& c : cases) {
    PtySession::Options options;
    options.before_start = WithPreloadedFault("FAIL_TERMINAL_WRITE", c.fault);
    PtySession session(options);
    type_a_number(session);
    if (c.status == 0) {
      EXPECT_EQ(session.ScreenText(), unfailing.ScreenText()) << c.fault;
      session.Send("\r\r0\r");
    }
    // A failure ends the program at once, with no key more.
    EXPECT_EQ(session.WaitForExit(), c.status) << c.fault;
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << c.fault;
    if (c.status == 0) continue;
    EXPECT_TRUE(session.Output().starts_with("Runtime error 101 at 0x"))
        << c.fault << ": " << session.Output();
    EXPECT_EQ(FunctionOfReport(session.Output()), "ReadEntry(Console&, EntryRule const&)") << c.fault;
  }
}

// Keys that come together, as from a paste, an ssh connection or a script,
// are answered in one write: their echo and the screens they lead to.
TEST(TerminalWrites, KeysThatComeTogetherAreAnsweredInOneWrite) {
  struct Case {
    const char* what;
    const char* keys;
    const char* shows;
  };
  const Case cases[] = {
      {"a choice and Enter", "3\r", "dziesietna >>"},
      {"a number", "256", "dziesietna >>256"},
      {"Enter", "\r", texts::kBack},
      {"Enter, a choice, a number and Enter", "\r6\rff\r", "ff w systemie dziesietnym 255"},
  };
  PtySession::Options options;
  options.before_start = WithPreloadedFault("COUNT_TERMINAL_WRITES", "1");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Settle(50);
  auto writes = [&] {
    const std::string output = session.Output();
    return std::count(output.begin(), output.end(), '\n');
  };
  for (const Case& c : cases) {
    const auto before = writes();
    session.Send(c.keys);
    ASSERT_TRUE(session.WaitForText(c.shows)) << c.what;
    session.Settle(50);
    EXPECT_EQ(writes() - before, 1) << c.what;
  }
}

// A terminal may refuse a change of modes now and then (EIO); a refused
// change is tried again, and a restore that never succeeds keeps the status.
TEST(Faults, ARefusedRestoreOfTheModesIsTriedAgain) {
  struct Case {
    const char* what;
    const char* refused;  // which calls of tcsetattr fail: the first is the switch to raw mode
    int signal;           // sent at the menu, 0 for none
    bool restored;        // after the signal, or at the end
    int status;
  };
  const Case cases[] = {
      {"the last restore refused once", "2", 0, true, 0},
      {"every restore refused", "2+", 0, false, 0},
      {"an ending signal's restore refused once", "2", SIGTERM, true, 128 + SIGTERM},
      {"a stop's restore refused once", "2", SIGTSTP, true, 0},
  };
  for (const Case& c : cases) {
    PtySession::Options options;
    options.before_start = WithPreloadedFault("FAIL_TCSETATTR", c.refused);
    options.as_job = true;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
    if (c.signal == SIGTSTP) {
      session.Signal(SIGTSTP);
      ASSERT_TRUE(session.WaitUntil([&] { return session.IsStopped(); })) << c.what;
      EXPECT_EQ(SameModes(session.Modes(), session.ModesBefore()), c.restored) << c.what << ", stopped";
      session.Signal(SIGCONT);
      ASSERT_TRUE(session.WaitUntil([&] { return IsRaw(session.Modes()); })) << c.what;
    } else if (c.signal != 0) {
      session.Signal(c.signal);
    }
    if (c.signal == 0 || c.signal == SIGTSTP) session.Send("0\r");
    EXPECT_EQ(session.WaitForExit(), c.status) << c.what;
    EXPECT_EQ(SameModes(session.Modes(), session.ModesBefore()), c.restored) << c.what;
  }
}

TEST(Faults, ARefusedSwitchToRawModeIsTriedAgain) {
  PtySession::Options options;
  options.before_start = WithPreloadedFault("FAIL_TCSETATTR", "1");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  EXPECT_TRUE(IsRaw(session.Modes()));
  session.Send("0\r");
  EXPECT_EQ(session.WaitForExit(), 0);
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

// The failure report waits for a reader of standard output (a pipe that
// is full, as under a pager that is not read yet); the terminal is given
// back before it, and a continue meanwhile must not take it again.
TEST(Faults, AContinueWhileTheReportWaitsForItsReaderLeavesTheModesRestored) {
  TempDirectory directory;
  std::filesystem::create_directory(directory / "tabela.txt");
  PtySession::Options options;
  options.directory = directory.path();
  options.before_start = [] {
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK);
    const std::string filler(4096, '.');
    while (write(STDOUT_FILENO, filler.data(), filler.size()) > 0) {
    }
    fcntl(STDOUT_FILENO, F_SETFL, flags);
  };
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("T\r");
  ASSERT_TRUE(session.WaitUntil([&] { return SameModes(session.Modes(), session.ModesBefore()); }));
  std::this_thread::sleep_for(milliseconds(100));
  session.Signal(SIGCONT);
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
  std::string output;
  EXPECT_TRUE(session.WaitUntil([&] {
    output = session.Output();
    return output.ends_with("\n\n");
  }));
  EXPECT_NE(output.find("Runtime error 21 at 0x"), std::string::npos);
  EXPECT_EQ(session.WaitForExit(), EISDIR);
}

TEST(Faults, SignalsAtRandomMomentsAlwaysRestoreTheTerminal) {
  std::mt19937 random(20261222);
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  const char* keys[] = {"", "7\r", "x\r", "1\r10", "3\r70000\r", "6\rff\r"};
  for (int round = 0; round < 60; ++round) {
    const int signal = signals[random() % 3];
    const char* typed = keys[random() % 6];
    const int delay_ms = static_cast<int>(random() % 40);
    PtySession session;
    if (round % 2 == 0) session.WaitForText(kPrompt);
    session.Send(typed);
    std::this_thread::sleep_for(milliseconds(delay_ms));
    session.Signal(signal);
    EXPECT_EQ(session.WaitForExit(), 128 + signal) << "round " << round;
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()))
        << "round " << round << " signal " << signal << " after " << delay_ms << " ms, keys " << typed;
  }
}

TEST(Faults, AWholeSessionUnderValgrindHasNoErrorAndNoLeak) {
#ifdef KONWERTER_SANITIZED
  GTEST_SKIP() << "a sanitizer build does not run under valgrind; the normal build runs this";
#endif
  if (access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
  TempDirectory directory;
  // valgrind's own words, whatever failed, before the directory goes.
  struct ShowLogOnFailure {
    std::string path;
    ~ShowLogOnFailure() {
      if (::testing::Test::HasFailure()) std::cerr << "valgrind's log:\n" << ReadFile(path) << "\n";
    }
  } show_log{directory / "valgrind.log"};
  PtySession::Options options;
  options.directory = directory.path();
  options.program = "/usr/bin/valgrind";
  options.arguments = {"--quiet",
                       "--log-file=" + (directory / "valgrind.log"),
                       "--error-exitcode=99",
                       "--leak-check=full",
                       "--show-leak-kinds=definite,indirect,possible",
                       "--errors-for-leak-kinds=definite,indirect,possible",
                       KONWERTER_BINARY};
  PtySession session(options);
  const char* back = "Nacisnij enter aby wrocic do menu";
  ASSERT_TRUE(session.WaitForText(kPrompt));
  const char* dialogue[][2] = {
      {"1\r", "1010\r"}, {"2\r", "0001 0010\r"}, {"2\r", "1010\r"}, {"3\r", "70000\r"}, {"", "256\r"},
      {"4\r", "200\r"},  {"5\r", "400\r"},       {"6\r", "ff\r"},   {"7\r", ""},        {"T\r", ""},
      {"Y\r", ""},
  };
  for (const auto& step : dialogue) {
    session.Send(step[0]);
    session.Settle(100);
    session.Send(step[1]);
    if (std::string(step[0]) == "3\r") {
      ASSERT_TRUE(session.WaitForText("kontynuowac"));
      session.Send("\r");
      continue;
    }
    ASSERT_TRUE(session.WaitForText(back)) << step[0] << step[1];
    session.Send("\r");
    ASSERT_TRUE(session.WaitForText(kPrompt));
  }
  session.Send("0\r");
  const int status = session.WaitForExit();
  std::ifstream log(directory / "valgrind.log");
  const std::string report((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << report;
  EXPECT_EQ(report, "");
  EXPECT_EQ(ReadFile(directory / "tabela.txt").size(), 8812u);
}

// A signal landing while the terminal opens (EINTR) is no failure: the
// open is made again and the menu comes.
TEST(Faults, AnInterruptedOpenOfTheTerminalIsMadeAgain) {
  PtySession::Options options;
  options.before_start = WithPreloadedFault("INTERRUPT_TTY_OPEN", "1");
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt)) << session.Output();
  session.Send("0\r");
  EXPECT_EQ(session.WaitForExit(), 0) << session.Output();
}

// A stop that lands right after the program has sent its screen and before
// it waits for a key (here: right after the menu's write), and the continue
// that follows: the screen is drawn again at once, not at the next key.
TEST(Faults, AContinueJustBeforeTheWaitForAKeyDrawsTheScreenAgain) {
  PtySession::Options options;
  options.as_job = true;
  options.before_start = WithPreloadedFault("STOP_AFTER_TERMINAL_WRITE", "1");
  PtySession stopped(options);
  PtySession fresh;
  ASSERT_TRUE(stopped.WaitForText(kPrompt));
  ASSERT_TRUE(fresh.WaitForText(kPrompt));
  ASSERT_TRUE(stopped.WaitUntil([&] { return stopped.IsStopped(); }));
  stopped.WriteAsShell("\r\n[1]+  Stopped    konwerter\r\n$ fg\r\n");
  stopped.Signal(SIGCONT);
  EXPECT_TRUE(stopped.WaitUntil([&] { return stopped.ScreenText() == fresh.ScreenText(); }))
      << stopped.ScreenText();
  stopped.Send("0\r");
  EXPECT_EQ(stopped.WaitForExit(), 0);
  EXPECT_TRUE(SameModes(stopped.Modes(), stopped.ModesBefore()));
}
