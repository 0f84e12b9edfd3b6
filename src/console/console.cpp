/*
 * Puts each console operation through one gate: OnOperation first, then, for clears, text, input
 * and files, nothing more while an error is pending. The first error is held until CheckIo takes
 * it and stops the program. Input is cut piece by piece from one edited line, and file output
 * gathers in the TextFile's buffer until it fills or the file is closed.
 */
#include "console/console.h"

#include "character_set.h"

void Console::ClearScreen() {
  OnOperation(IoCheck::kUnchecked);
  if (!HasPendingError()) ShowClear();
}

void Console::WriteText(const ShortText& text) {
  OnOperation(IoCheck::kChecked);
  if (!HasPendingError()) ShowText(text.view());
}

void Console::WriteChar(char c) {
  OnOperation(IoCheck::kChecked);
  if (!HasPendingError()) ShowText(std::string_view(&c, 1));
}

void Console::WriteLine(const ShortText& text) {
  OnOperation(IoCheck::kChecked);
  if (HasPendingError()) return;
  ShowText(text.view());
  ShowLineEnd();
}

// Only SkipLine or a failed edit sets exhausted_, so reading to the line's end asks for no new
// one. With "12345" typed, ReadText(3) gives "123", then "45", then empty text until SkipLine.
void Console::FillInput() {
  if (!exhausted_) return;
  line_ = EditLine();
  read_position_ = 0;
  exhausted_ = HasPendingError();
}

ShortText Console::ReadText(std::size_t max_length) {
  OnOperation(IoCheck::kChecked);
  if (HasPendingError()) return {};
  FillInput();
  if (HasPendingError()) return {};
  const std::string_view rest = std::string_view(line_).substr(read_position_);
  // The limit counts characters but the position moves in bytes, so a multi-byte character is not
  // split between two reads.
  const std::string_view taken =
      rest.substr(0, LengthOfCharacters(rest, std::min(max_length, ShortText::kCapacity)));
  read_position_ += taken.size();
  return ShortText(taken);
}

void Console::SkipLine() {
  OnOperation(IoCheck::kChecked);
  if (HasPendingError()) return;
  FillInput();
  exhausted_ = true;
}

void Console::ToneOn(std::uint16_t hertz) {
  OnOperation(IoCheck::kUnchecked);
  SoundTone(hertz);
}

void Console::ToneOff() {
  OnOperation(IoCheck::kUnchecked);
  SoundTone(0);
}

void Console::Pause(std::uint16_t milliseconds) {
  OnOperation(IoCheck::kUnchecked);
  Wait(milliseconds);
}

void Console::CreateTextFile(TextFile& file, const ShortText& name) {
  OnOperation(IoCheck::kChecked);
  if (HasPendingError()) return;
  // Bytes still buffered for a file left open are dropped here, not written.
  file.buffered = 0;
  if (file.open) {
    files_.Abandon();
    file.open = false;
  }
  BeforeFileOperation();
  const int error = files_.Open(std::string(name.view()));
  if (error != 0) return Fail(error);
  file.open = true;
}

void Console::FlushFileBuffer(TextFile& file) {
  if (file.buffered == 0) return;
  BeforeFileOperation();
  const int error = files_.Write(std::string_view(file.buffer.data(), file.buffered));
  // Emptied even when the write failed, so that a later flush cannot send the same bytes again.
  file.buffered = 0;
  if (error != 0) {
    files_.Abandon();
    file.open = false;
    Fail(error);
  }
}

void Console::WriteText(TextFile& file, const ShortText& text) {
  OnOperation(IoCheck::kChecked);
  Buffer(file, text.view());
}

void Console::WriteLine(TextFile& file, const ShortText& text) {
  OnOperation(IoCheck::kChecked);
  Buffer(file, text.view());
  Buffer(file, "\r\n");
}

// Flushing as soon as the buffer fills keeps `buffered` below its size on entry, so the store
// stays in range.
void Console::Buffer(TextFile& file, std::string_view bytes) {
  if (HasPendingError()) return;
  if (!file.open) return Fail(io_error::kFileNotOpen);
  for (char c : bytes) {
    file.buffer[file.buffered++] = c;
    if (file.buffered == file.buffer.size()) {
      FlushFileBuffer(file);
      if (HasPendingError()) return;
    }
  }
}

void Console::CloseTextFile(TextFile& file) {
  OnOperation(IoCheck::kChecked);
  if (HasPendingError()) return;
  if (!file.open) return Fail(io_error::kFileNotOpen);
  FlushFileBuffer(file);
  if (HasPendingError()) return;
  // Marked closed before the outcome is known: a failed close is not tried again.
  file.open = false;
  BeforeFileOperation();
  const int error = files_.Close();
  if (error != 0) Fail(error);
}

void Console::Fail(int error) {
  if (pending_error_ == 0) pending_error_ = error;
}

// Kept out of line so that the return address lies in the caller, at the check that found the
// failure.
[[gnu::noinline]] void Console::CheckIo() {
  if (pending_error_ == 0) return;
  const int error = pending_error_;
  // Cleared first, or console output during the failure stop would be suppressed.
  pending_error_ = 0;
  FailureStop(error, __builtin_return_address(0));
}

void Console::Terminate(int status) {
  OnOperation(IoCheck::kUnchecked);
  End(status);
  __builtin_unreachable();
}
