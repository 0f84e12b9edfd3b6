#pragma once

#include <deque>
#include <map>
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
// Thrown when an operation follows a failed one without a CheckIo between:
// the program would carry on past a failure that it never reported.
struct UncheckedFailure {
  std::string operation;
};

// Makes steps fail from a given one on: the first `passing` pass, every
// later one fails with `error`. Negative: none fails.
struct StepFailures {
  int passing = -1;
  int error = 0;
  bool fired = false;  // a step has failed
  bool Fails();
};

// Fails every call: for tests that write no file.
class NoFiles final : public FileWriter {
 public:
  int Open(const std::string&) override { return 2; }
  int Write(std::string_view) override { return 101; }
  int Close() override { return 101; }
  void Abandon() override {}
};

// Keeps finished files in memory; fails where a test asks it to.
class MemoryFiles final : public FileWriter {
 public:
  int Open(const std::string& name) override;
  int Write(std::string_view bytes) override;
  int Close() override;
  void Abandon() override { ++abandoned; }

  std::map<std::string, std::string> files;
  int begin_error = 0;
  int finish_error = 0;
  int stores = 0;
  int stores_before_failure = -1;
  int abandoned = 0;

 private:
  std::string open_name_;
  std::string pending_;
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
  void FailWritesAfter(int writes, int error) { write_failures_ = {writes, error}; }
  // For tests of the console itself, which go on past a failure on purpose.
  void TolerateUncheckedFailures() { tolerate_unchecked_ = true; }
  // Makes operations that leave an outcome fail: a screen write, a read, a
  // file operation (ClearScreen, tones and pauses leave none).
  StepFailures& operation_failures() { return operation_failures_; }

 protected:
  void ShowClear() override;
  void ShowText(std::string_view text) override;
  void ShowLineEnd() override;
  std::string EditLine() override;
  void SoundTone(std::uint16_t hertz) override;
  void Wait(std::uint16_t milliseconds) override;
  [[noreturn]] void End(int status) override { throw ProgramEnded{status}; }
  [[noreturn]] void FailureStop(int error, const void*) override { throw ProgramFailed{error}; }
  void OnOperation(IoCheck check) override;

 private:
  bool WriteFails();

  static NoFiles no_files_;
  std::deque<std::string> typed_;
  std::vector<std::string> lines_{""};
  std::vector<std::string> sounds_;
  int clears_ = 0;
  StepFailures write_failures_;
  StepFailures operation_failures_;
  bool tolerate_unchecked_ = false;
};

// Runs menu cycles until the program ends or waits for a line not typed;
// gives the exit status, or -1 when it was left waiting.
int RunProgram(FakeConsole& console);
