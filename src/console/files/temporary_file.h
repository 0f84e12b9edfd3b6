#pragma once

#include <functional>
#include <string>

#include "console/files/file_calls.h"
#include "console/files/outcome.h"

/// The new file beside a table until it has the table's name: unnamed where
/// the system can link it later, else under a temporary name (file_names).
/// Locked and held from its making until it is let go, so that no other
/// export's sweep takes it for a leftover; every temporary name it has is
/// recorded for the ending signals before the file has it, so that a
/// signal leaves no temporary behind.
class TemporaryFile {
 public:
  explicit TemporaryFile(FileCalls& calls) : calls_(calls) {}
  ~TemporaryFile() { Abandon(); }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  /// Makes the file beside `path`, open for writing as fd().
  FileOutcome Create(const std::string& path);
  /// Links an unnamed file under `name`: 0, or the link's error number.
  int LinkUnder(const std::string& name);
  /// Gives an unnamed file a free temporary name.
  FileOutcome Name();
  /// Closes fd(); the file stays held, its lock with it.
  FileOutcome CloseForWriting();
  /// The temporary name has become the table's: it is no longer removed.
  /// Called with the ending signals blocked, as the rename that did it.
  void Forget();
  /// Removes the temporary name, if any, and lets the file go.
  void Abandon();

  int fd() const { return fd_; }
  int holder() const { return holder_fd_; }  // holds the lock until the file is let go
  bool named() const { return !name_.empty(); }
  const std::string& name() const { return name_; }

 private:
  int Lock();
  int Hold();
  int MakeNamed(const std::string& name);
  FileOutcome MakeTemporary(const std::function<int(const std::string& name)>& make);
  void RemoveName();

  FileCalls& calls_;
  std::string path_;    // the table's
  int fd_ = -1;         // for writing
  int holder_fd_ = -1;  // the same open file
  std::string name_;    // its temporary name, where it has one
};
