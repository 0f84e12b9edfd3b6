/*
 * Plays the terminal, speaker and files in memory, so that a test can run the menu without a real
 * console. Typed lines are taken from a queue and echoed into the recorded screen, while tones and
 * pauses go to one list in order. Failures are injected by countdowns consulted before a step
 * takes effect, and exceptions carry the program's end back to RunProgram.
 */
#include "support/fake_console.h"

#include "menu/menu.h"

// Shared by the consoles built without a writer; it has no state to mix up.
NoFiles FakeConsole::no_files_;

std::vector<std::string> FakeConsole::Screen() const { return lines_; }

std::string FakeConsole::ScreenText() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) text += (i ? "\n" : "") + lines_[i];
  return text;
}

int FakeConsole::Beeps() const {
  int count = 0;
  for (const std::string& sound : sounds_) count += sound.starts_with("on ");
  return count;
}

// With `passing` 2, two calls pass and count it down to 0, where it stays, so the third and all
// later calls fail.
bool StepFailures::Fails() {
  if (passing < 0) return false;
  if (passing == 0) return fired = true;
  --passing;
  return false;
}

int MemoryFiles::Open(const std::string& name) {
  open_name_ = name;
  pending_.clear();
  return begin_error;
}

// The count includes failing calls and runs on across files, since Open does not reset it. A
// refused write adds nothing to the pending text.
int MemoryFiles::Write(std::string_view bytes) {
  ++stores;
  if (stores_before_failure >= 0 && stores > stores_before_failure) return 101;
  pending_ += bytes;
  return 0;
}

// Content appears in `files` only here, replacing an earlier file of that name; a failing close
// leaves the earlier one as it was.
int MemoryFiles::Close() {
  if (finish_error != 0) return finish_error;
  files[open_name_] = pending_;
  return 0;
}

// The pending error is looked at first, so a new injected failure cannot hide an unreported one.
void FakeConsole::OnOperation(IoCheck check) {
  if (HasPendingError() && !tolerate_unchecked_) {
    throw UncheckedFailure{"an operation after a failed one, with no CheckIo between"};
  }
  if (check == IoCheck::kChecked && operation_failures_.Fails()) Fail(operation_failures_.error);
}

bool FakeConsole::WriteFails() {
  if (!write_failures_.Fails()) return false;
  Fail(write_failures_.error);
  return true;
}

// One empty line, not none: the writers append to lines_.back().
void FakeConsole::ShowClear() {
  lines_ = {""};
  ++clears_;
}

void FakeConsole::ShowText(std::string_view text) {
  if (!WriteFails()) lines_.back() += text;
}

void FakeConsole::ShowLineEnd() {
  if (WriteFails()) return;
  lines_.emplace_back();
}

std::string FakeConsole::EditLine() {
  if (typed_.empty()) throw NoMoreInput{};
  std::string line = typed_.front();
  typed_.pop_front();
  lines_.back() += line;
  lines_.emplace_back();
  return line;
}

void FakeConsole::SoundTone(std::uint16_t hertz) {
  sounds_.push_back(hertz == 0 ? "off" : "on " + std::to_string(hertz));
}

void FakeConsole::Wait(std::uint16_t milliseconds) {
  sounds_.push_back("pause " + std::to_string(milliseconds));
}

// ProgramFailed and UncheckedFailure are not caught and reach the test.
int RunProgram(FakeConsole& console) {
  try {
    RunMenu(console);
  } catch (const ProgramEnded& ended) {
    return ended.status;
  } catch (const NoMoreInput&) {
    return -1;
  }
}
