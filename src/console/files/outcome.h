#pragma once

/// How one step of the file writer went: done, or the operating system's
/// error number of the call that failed together with what that call was
/// for. Inside the writer every failure is one of these; only its public
/// calls turn one into the number of the failure report, so that the
/// program's own 5, 101 and 103, which are errno values too, never mix with
/// the system's.
class FileOutcome {
 public:
  enum class Stage {
    kDone,
    kNaming,   // a name made, opened, linked or renamed: the report shows the system's number
    kStoring,  // bytes written, room reserved, a sync or a close: the bytes are not all stored
    kKeeping,  // an owner or attribute of the old file that the new one cannot take
    kNotOpen,  // a write or a close with no file open
  };

  static FileOutcome Done() { return FileOutcome(Stage::kDone, 0); }
  static FileOutcome Failed(Stage stage, int os_error) { return FileOutcome(stage, os_error); }
  static FileOutcome NotOpen() { return FileOutcome(Stage::kNotOpen, 0); }

  bool done() const { return stage_ == Stage::kDone; }
  /// The new file may not take the old one's place (the directory refuses
  /// the name, or the new file cannot keep what the old one has), though the
  /// old file itself may still be written.
  bool RefusesNewFile() const;
  /// The number that the failure report shows, 0 when done.
  int ReportNumber() const;

 private:
  FileOutcome(Stage stage, int os_error) : stage_(stage), os_error_(os_error) {}

  Stage stage_;
  int os_error_;
};

/// The failure of a name made, opened, linked or renamed.
FileOutcome NamingFailed(int os_error);
/// The failure of bytes stored, room reserved, a sync or a close.
FileOutcome StoringFailed(int os_error);

/// The report's number for the system's error number of a refused call:
/// the program's own for a read-only medium, a missing medium and a busy
/// file, the system's own number for everything else.
int ReportNumberOfSystemError(int os_error);
