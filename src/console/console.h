#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/files/file_writer.h"
#include "console/io_error.h"
#include "console/text_file.h"
#include "short_text.h"

/// Everything the program says, hears and stores: the screen, the typed
/// line, the speaker, the table files, and the outcome of each operation,
/// which CheckIo turns into the failure stop. A read takes its characters
/// from the typed line and asks for a new one (EditLine) once it is used up.
/// The typed line and the pending error live here, so that the real
/// terminal and the tests' fake differ only in the protected operations.
class Console {
 public:
  explicit Console(FileWriter& files) : files_(files) {}
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  void ClearScreen();
  void WriteText(const ShortText& text);
  void WriteChar(char c);
  void WriteLine(const ShortText& text = ShortText());

  // Takes at most `max_length` characters of the typed line, running the
  // line editor first when the previous line is used up.
  ShortText ReadText(std::size_t max_length);
  // Consumes the rest of the typed line; waits for a new one when none is left.
  void SkipLine();

  void ToneOn(std::uint16_t hertz);
  void ToneOff();
  void Pause(std::uint16_t milliseconds);

  void CreateTextFile(TextFile& file, const ShortText& name);
  void WriteText(TextFile& file, const ShortText& text);
  void WriteLine(TextFile& file, const ShortText& text);
  void CloseTextFile(TextFile& file);

  // Stops the program with the failure report when an operation failed.
  void CheckIo();
  [[noreturn]] void Terminate(int status);

 protected:
  // Sets the pending error unless one is already pending.
  void Fail(int error);
  bool HasPendingError() const { return pending_error_ != 0; }

  // Whether CheckIo must follow an operation: the screen writes, reads and
  // file operations leave an outcome; a clear, a tone, a pause and the end
  // of the program do not.
  enum class IoCheck { kChecked, kUnchecked };
  // Called first by every operation, before a pending error can make it do
  // nothing: the test console checks here that every failed operation was
  // followed by CheckIo before the next one, and makes operations fail.
  virtual void OnOperation(IoCheck) {}

  virtual void ShowClear() = 0;
  virtual void ShowText(std::string_view text) = 0;
  virtual void ShowLineEnd() = 0;
  // Runs the line editor and gives the typed line without its line end;
  // on a failed read it calls Fail and gives what it has.
  virtual std::string EditLine() = 0;
  // 0 silences the speaker.
  virtual void SoundTone(std::uint16_t hertz) = 0;
  virtual void Wait(std::uint16_t milliseconds) = 0;
  // Sends what is written so far: a file operation may block or take long.
  virtual void BeforeFileOperation() {}
  [[noreturn]] virtual void End(int status) = 0;
  // `place` is the code address at which the failure was found.
  [[noreturn]] virtual void FailureStop(int error, const void* place) = 0;

 private:
  void FillInput();
  void Buffer(TextFile& file, std::string_view bytes);
  void FlushFileBuffer(TextFile& file);

  FileWriter& files_;
  int pending_error_ = 0;
  std::string line_;  // the typed line, without its line end
  std::size_t read_position_ = 0;
  bool exhausted_ = true;
};
