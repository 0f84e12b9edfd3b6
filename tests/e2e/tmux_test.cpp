// The program inside a terminal multiplexer that people really use: tmux
// starts it as the leader of its own session, resizes it, detaches from it
// and attaches to it again. What tmux shows is what a terminal of that size
// shows of the same dialogue typed straight away.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/pty_session.h"
#include "support/program_texts.h"

namespace {

using texts::kPrompt;

// Rows without their trailing blanks, trailing empty rows dropped, as the
// screen of a PtySession gives them.
std::string Trimmed(const std::string& rows) {
  std::istringstream lines(rows);
  std::vector<std::string> kept;
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    kept.push_back(line);
  }
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  std::string text;
  for (std::size_t i = 0; i < kept.size(); ++i) text += (i ? "\n" : "") + kept[i];
  return text;
}

// A tmux server of the test's own: its socket in a short directory of its
// own (a socket's path has room for 107 bytes), under TMPDIR when that is
// set, never the user's default server.
class Tmux {
 public:
  explicit Tmux(std::string program)
      : program_(std::move(program)), directory_(MadeServerDirectory("tmux")), socket_(directory_ + "/s") {}
  ~Tmux() {
    if (directory_.empty()) return;
    Run({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  bool Usable() const { return !directory_.empty() && socket_.size() < 108; }
  const std::string& program() const { return program_; }
  std::vector<std::string> Arguments(const std::vector<std::string>& command) const {
    std::vector<std::string> arguments{"-S", socket_, "-f", "/dev/null"};
    arguments.insert(arguments.end(), command.begin(), command.end());
    return arguments;
  }

  // Runs one tmux command; its standard output.
  std::string Run(const std::vector<std::string>& command) const {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
      unsetenv("TMUX");  // a test run from inside tmux must not reach that server
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<std::string> arguments = Arguments(command);
      std::vector<char*> argv{const_cast<char*>(program_.c_str())};
      for (std::string& argument : arguments) argv.push_back(argument.data());
      argv.push_back(nullptr);
      execv(program_.c_str(), argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(got));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    return text;
  }

  std::string Pane() const { return Trimmed(Run({"capture-pane", "-p", "-t", "k"})); }
  std::string Cursor() const { return Run({"display-message", "-p", "-t", "k", "#{cursor_y},#{cursor_x}"}); }
  std::string Shown() const { return "cursor " + Cursor() + Pane(); }
  // The program's exit status once its pane is dead, -1 before. tmux may
  // mark the pane dead (its terminal closed) before it collects the status;
  // until then the kernel keeps it with the zombie, in the last field of
  // /proc/PID/stat.
  int ExitStatus() const {
    std::istringstream pane(
        Run({"display-message", "-p", "-t", "k", "#{pane_dead} #{pane_pid} #{pane_dead_status}"}));
    int dead = 0;
    std::string pid;
    std::string status;
    pane >> dead >> pid >> status;
    if (dead != 1) return -1;
    if (!status.empty()) return std::stoi(status);
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t last = line.rfind(' ');
    if (last == std::string::npos) return -1;
    const int wait_status = std::stoi(line.substr(last + 1));
    return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  }

  bool WaitUntil(const std::function<bool()>& done) const { return PollUntil(done); }
  // Waits until the pane has shown the same for a while.
  void Settle() const {
    std::string before = Shown();
    for (int quiet = 0; quiet < 5;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(40));
      const std::string now = Shown();
      quiet = now == before ? quiet + 1 : 0;
      before = now;
    }
  }

 private:
  std::string program_;
  std::string directory_;
  std::string socket_;
};

std::string Shown(const PtySession& session) {
  return "cursor " + std::to_string(session.screen().CursorRow()) + "," +
         std::to_string(session.screen().CursorColumn()) + "\n" + session.ScreenText();
}

PtySession::Options OfSize(int rows, int columns) {
  PtySession::Options options;
  options.rows = rows;
  options.columns = columns;
  return options;
}

// Waits until tmux's pane shows what `session` shows, reading what the
// session writes meanwhile, or until the test's time is up: what each shows
// once it has done with the keys is waited for, not guessed from a quiet
// moment. The comparison that follows shows any difference.
void WaitUntilTheSame(const Tmux& tmux, PtySession& session) {
  tmux.WaitUntil([&] {
    session.WaitUntil([] { return true; });
    return tmux.Shown() == Shown(session);
  });
}

void WaitUntilTheSame(PtySession& session, PtySession& other) {
  session.WaitUntil([&] {
    other.WaitUntil([] { return true; });
    return Shown(session) == Shown(other);
  });
}

// The tmux client in a terminal of the test's own.
PtySession::Options Attached(const Tmux& tmux, int rows, int columns) {
  PtySession::Options options = OfSize(rows, columns);
  options.program = tmux.program();
  options.arguments = tmux.Arguments({"attach-session", "-t", "k"});
  options.environment = {"TERM=xterm"};
  return options;
}

}  // namespace

TEST(Tmux, AWholeDialogueWithAResizeADetachAndAReattach) {
  const std::string program = FoundOnPath("tmux");
  if (program.empty()) GTEST_SKIP() << "tmux is missing (Debian: apt-get install tmux)";
  Tmux tmux(program);
  if (!tmux.Usable()) GTEST_SKIP() << "no short directory for tmux's socket under TMPDIR or here";
  // The program itself leads the pane's session, started through env with no shell.
  tmux.Run({"new-session", "-d", "-s", "k", "-x", "80", "-y", "25", "/usr/bin/env", KONWERTER_BINARY});
  tmux.Run({"set-option", "-t", "k", "remain-on-exit", "on"});
  tmux.Run({"set-option", "-t", "k", "status", "off"});
  PtySession fresh;
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.Pane().find(kPrompt) != std::string::npos; })) << tmux.Pane();
  ASSERT_TRUE(fresh.WaitForText(kPrompt));

  // Keys in one write each, as a paste or a fast typist sends them.
  const std::vector<std::string> steps[] = {
      {"1\r1010\r", "\r1\r" + std::string(30, '1')},     // results, then an entry
      {std::string(20, '2') + std::string(25, '\x7f')},  // edits across the new row ends
      {"\x1b", "0\r"},                                   // erased, typed again while no one looks
  };
  PtySession narrow(OfSize(20, 40));
  ASSERT_TRUE(narrow.WaitForText(kPrompt));
  const auto type = [&](const std::vector<std::string>& keys, PtySession& also) {
    for (const std::string& step : keys) {
      tmux.Run({"send-keys", "-t", "k", "-l", step});
      also.Send(step);
      tmux.Settle();
      also.Settle();
    }
  };
  type(steps[0], fresh);
  WaitUntilTheSame(tmux, fresh);
  EXPECT_EQ(tmux.Shown(), Shown(fresh)) << "an entry";

  PtySession client(Attached(tmux, 25, 80));
  ASSERT_TRUE(client.WaitForText(std::string(30, '1'))) << client.ScreenText();
  client.Resize(20, 40, VirtualScreen::Wrap::kRewrap);
  for (const std::string& step : steps[0]) narrow.Send(step), narrow.Settle();
  tmux.Settle();
  type(steps[1], narrow);
  WaitUntilTheSame(tmux, narrow);
  EXPECT_EQ(tmux.Shown(), Shown(narrow)) << "edits after the resize";
  WaitUntilTheSame(client, narrow);
  EXPECT_EQ(Shown(client), Shown(narrow)) << "the client after the resize";

  tmux.Run({"detach-client", "-s", "k"});
  EXPECT_EQ(client.WaitForExit(), 0) << client.ScreenText();
  type(steps[2], narrow);
  PtySession again(Attached(tmux, 20, 40));
  ASSERT_TRUE(again.WaitForText("Nacisnij enter aby wrocic do menu")) << again.ScreenText();
  WaitUntilTheSame(tmux, narrow);
  EXPECT_EQ(tmux.Shown(), Shown(narrow)) << "typed while detached";
  WaitUntilTheSame(again, narrow);
  EXPECT_EQ(Shown(again), Shown(narrow)) << "attached again";

  tmux.Run({"send-keys", "-t", "k", "-l", "\r0\r"});
  ASSERT_TRUE(tmux.WaitUntil([&] { return tmux.ExitStatus() >= 0; })) << tmux.Shown();
  EXPECT_EQ(tmux.ExitStatus(), 0);
}
