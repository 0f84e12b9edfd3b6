#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

// Thrown where the program would end.
struct ProgramEnded {
  int status;
};
struct ProgramFailed {
  int error;
};
// Thrown when the program waits for a line that the test did not type.
struct NoMoreInput {};

// Fails every call: for tests that write no file.
class NoFiles final : public FileWriter {
 public:
  int Open(const std::string&) override { return 2; }
  int Write(std::string_view) override { return 101; }
  int Close() override { return 101; }
  void Abandon() override {}
};

// A console that records what a person would see and hear and plays back
// the lines that the test typed, echoing them as the terminal would.
class FakeConsole final : public Console {
 public:
  explicit FakeConsole(FileWriter& files = no_files_) : Console(files) {}

  void Type(const std::string& line) { typed_.push_back(line); }
  // The screen since the last clear, one string a line, the unfinished one last.
  std::vector<std::string> Screen() const;
  std::string ScreenText() const;
  int Clears() const { return clears_; }
  // Speaker events in order: "on 1300", "off", "pause 200".
  const std::vector<std::string>& Sounds() const { return sounds_; }
  int Beeps() const;  // tones started
  std::size_t LinesLeftToType() const { return typed_.size(); }
  // The next screen write, and all after it, fails with `error`.
  void FailWritesAfter(int writes, int error) {
    writes_before_failure_ = writes;
    write_error_ = error;
  }

 protected:
  void ShowClear() override;
  void ShowText(std::string_view text) override;
  void ShowLineEnd() override;
  std::string EditLine() override;
  void SoundTone(std::uint16_t hertz) override;
  void Wait(std::uint16_t milliseconds) override;
  [[noreturn]] void End(int status) override { throw ProgramEnded{status}; }
  [[noreturn]] void FailureStop(int error, const void*) override { throw ProgramFailed{error}; }

 private:
  bool WriteFails();

  static NoFiles no_files_;
  std::deque<std::string> typed_;
  std::vector<std::string> lines_{""};
  std::vector<std::string> sounds_;
  int clears_ = 0;
  int writes_before_failure_ = -1;
  int write_error_ = 0;
};

// Runs menu cycles until the program ends or waits for a line not typed;
// gives the exit status, or -1 when it was left waiting.
int RunProgram(FakeConsole& console);
