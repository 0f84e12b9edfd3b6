// The program inside GNU screen, whose windows have the keypad in
// application mode: the keypad's digits and its Enter arrive as ESC O and a
// letter each, and type what is printed on the keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "support/program_texts.h"
#include "support/temp_directory.h"

namespace {

using texts::kPrompt;

// A screen server of the test's own: its sockets in a directory of its own
// (SCREENDIR, which screen wants short and private), never the user's.
class GnuScreen {
 public:
  explicit GnuScreen(std::string program)
      : program_(std::move(program)), directory_(MadeServerDirectory("screen")) {}
  ~GnuScreen() {
    if (directory_.empty()) return;
    Run({"-S", "k", "-X", "quit"});
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  GnuScreen(const GnuScreen&) = delete;
  GnuScreen& operator=(const GnuScreen&) = delete;

  bool Usable() const { return !directory_.empty() && directory_.size() < 80; }
  std::string Path(const std::string& name) const { return directory_ + "/" + name; }

  // Runs screen with these arguments and waits for it.
  void Run(const std::vector<std::string>& arguments) const {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("SCREENDIR", directory_.c_str(), 1);
      const int quiet = open("/dev/null", O_WRONLY);  // "No screen session found" after the end
      dup2(quiet, 1);
      dup2(quiet, 2);
      if (quiet > 2) close(quiet);
      unsetenv("STY");  // a test run from inside screen must not reach that session
      std::vector<std::string> all{program_, "-c", "/dev/null"};
      all.insert(all.end(), arguments.begin(), arguments.end());
      std::vector<char*> argv;
      for (std::string& argument : all) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    waitpid(pid, nullptr, 0);
  }
  // Types into the window as its terminal would.
  void Type(const std::string& keys) const { Run({"-S", "k", "-X", "stuff", keys}); }
  // The window's text; the server writes it after the command has returned.
  std::string Window() const {
    const std::string copy = Path("hardcopy");
    std::filesystem::remove(copy);
    Run({"-S", "k", "-X", "hardcopy", copy});
    WaitUntil([&] { return std::filesystem::exists(copy); });
    return ReadFile(copy);
  }
  bool WaitUntil(const std::function<bool()>& done) const { return PollUntil(done); }
  bool WaitForText(const std::string& text) const { return WaitForTexts({text}); }
  bool WaitForTexts(const std::vector<std::string>& texts) const {
    return WaitUntil([&] {
      const std::string window = Window();
      for (const std::string& text : texts) {
        if (window.find(text) == std::string::npos) return false;
      }
      return true;
    });
  }

 private:
  std::string program_;
  std::string directory_;
};

}  // namespace

TEST(GnuScreen, AnEntryAndItsEnterOnTheKeypad) {
  const std::string program = FoundOnPath("screen");
  if (program.empty()) GTEST_SKIP() << "GNU screen is missing (Debian: apt-get install screen)";
  GnuScreen screen(program);
  if (!screen.Usable()) GTEST_SKIP() << "no short directory for screen's sockets under TMPDIR or here";
  // A shell that only waits for the program and keeps its exit status.
  const std::string status = screen.Path("status");
  screen.Run({"-d", "-m", "-S", "k", "/bin/sh", "-c", "\"$0\"; echo $? >\"$1\"", KONWERTER_BINARY, status});
  ASSERT_TRUE(screen.WaitForText(kPrompt)) << screen.Window();

  screen.Type("\x1bOv\x1bOM");  // 6 Enter
  ASSERT_TRUE(screen.WaitForText("Wprowadz liczbe szesnastkowa >>")) << screen.Window();
  screen.Type("\x1bOq\x1bOx\x1bOM");  // 18 Enter
  EXPECT_TRUE(screen.WaitForTexts({"Wprowadz liczbe szesnastkowa >>18\n", "18 w systemie dziesietnym 24",
                                   "Nacisnij enter aby wrocic do menu"}))
      << screen.Window();

  screen.Type("\x1bOM\x1bOp\x1bOM");  // back to the menu, 0 Enter
  ASSERT_TRUE(screen.WaitUntil([&] { return ReadFile(status).ends_with("\n"); })) << screen.Window();
  EXPECT_EQ(ReadFile(status), "0\n");
}
