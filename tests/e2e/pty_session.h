#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/virtual_screen.h"

/// What is left of the running test's own time limit (the ctest TIMEOUT its
/// target is given), less the last tenth, kept for its report: how long any
/// wait for an event may take. Outside a test, the whole limit from now.
std::chrono::milliseconds TimeLeftOfTheTest();

// The real program in a pseudo-terminal, its screen read through a terminal
// emulator, its standard output caught apart from the screen.
class PtySession {
 public:
  struct Options {
#ifdef KONWERTER_BINARY
    std::string program = KONWERTER_BINARY;
#else
    std::string program;
#endif
    std::vector<std::string> arguments;
    std::vector<std::string> environment;  // NAME=value, besides the test's own
    std::string directory = ".";
    int rows = 25;
    int columns = 80;
    // Run it as a shell runs a job, in a process group of its own under a
    // parent in the same session, so that stop signals really stop it.
    bool as_job = false;
    // Start it as `su -c` and `runuser -c` do: in a session of its own with
    // no controlling terminal, the terminal on standard input and output
    // (its standard output is then the screen, and Output() stays empty).
    bool without_controlling_terminal = false;
    // The modes the client sets on the terminal before the program starts
    // (an editor's shell buffer turns the echo off, say).
    std::function<void(termios&)> client_modes;
    // Runs in the program's own process just before it starts: limits, a
    // signal mask or an environment that it inherits.
    std::function<void()> before_start;
  };

  explicit PtySession(const Options& options);
  PtySession() : PtySession(Options{}) {}
  ~PtySession();

  void Send(const std::string& bytes);
  // Reads what the program wrote until `done` holds; false after `timeout`.
  // A short timeout is for a check that something does not happen.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = TimeLeftOfTheTest());
  bool WaitForText(const std::string& text, std::chrono::milliseconds timeout = TimeLeftOfTheTest());
  // Waits until the program has read everything sent and waits for a key.
  void Settle(int quiet_ms = 200);

  const VirtualScreen& screen() const { return *screen_; }
  std::string ScreenText() const { return screen_->Text(); }
  std::string Output();  // the program's standard output so far
  // The bytes written to the terminal since the last call.
  std::string TakeWritten();
  termios Modes() const;  // the terminal's modes as they are now
  const termios& ModesBefore() const { return modes_before_; }
  void SetModes(const termios& modes);          // as a shell does while a job is stopped
  void WriteAsShell(const std::string& bytes);  // as a shell writes while a job is stopped

  // Waits for the end; the exit status, or 128 + the signal that ended it;
  // -1 when it was still running after `timeout`.
  int WaitForExit(std::chrono::milliseconds timeout = TimeLeftOfTheTest());
  // Processor time the ended program used, user and system together.
  double CpuSeconds() const { return cpu_seconds_; }
  void Signal(int signal);
  // The terminal changes its size, its emulator keeping or rewrapping the screen.
  void Resize(int rows, int columns, VirtualScreen::Wrap wrap);
  bool IsStopped() const;  // stopped by a signal, as a shell sees a job stop
  void CloseTerminal();    // as a terminal window closing
  pid_t pid() const { return program_pid_; }

 private:
  bool Pump(int timeout_ms);  // true when the program wrote something

  int master_ = -1;
  int output_ = -1;
  pid_t pid_ = -1;
  pid_t program_pid_ = -1;
  int status_ = -1;
  double cpu_seconds_ = 0;
  std::string slave_name_;
  termios modes_before_{};
  std::string stdout_;
  std::string written_;
  std::unique_ptr<VirtualScreen> screen_;
};

bool SameModes(const termios& a, const termios& b);

// The path of a program found on PATH, or empty.
std::string FoundOnPath(const std::string& name);

// Asks `done` every 20 ms until it holds or the test's time is up, for a
// server that the test only reaches through its commands.
bool PollUntil(const std::function<bool()>& done);

// A directory of a test server's own, `prefix` and six random characters,
// under TMPDIR when that is set, or else the current directory, kept short
// for the server's socket; empty where none could be made.
std::string MadeServerDirectory(const std::string& prefix);
