#include "support/fake_console.h"

#include "menu/menu.h"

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

bool FakeConsole::WriteFails() {
  if (writes_before_failure_ < 0) return false;
  if (writes_before_failure_ > 0) {
    --writes_before_failure_;
    return false;
  }
  Fail(write_error_);
  return true;
}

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

int RunProgram(FakeConsole& console) {
  try {
    RunMenu(console);
  } catch (const ProgramEnded& ended) {
    return ended.status;
  } catch (const NoMoreInput&) {
    return -1;
  }
}
