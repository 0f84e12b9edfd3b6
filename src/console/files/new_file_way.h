#pragma once

#include <sys/stat.h>

#include <string>

#include "console/files/file_calls.h"
#include "console/files/outcome.h"
#include "console/files/temporary_file.h"

/// Writes the table as a new file that takes the old one's place only once
/// it is complete: the old file's owner, group, attributes and mode given
/// to it, synced, then named in one step that never replaces a name it was
/// not meant to. So a failure or a signal leaves the old table whole, and a
/// reader sees the old table or the new one.
class NewFileWay {
 public:
  explicit NewFileWay(FileCalls& calls) : calls_(calls), file_(calls) {}

  /// Makes the new file beside `path`, the table's own path; `old_fd` is
  /// the old file open (`old` its status), or -1 where there is none.
  FileOutcome Open(const std::string& path, const struct stat& old, int old_fd);
  int fd() const { return file_.fd(); }
  /// Puts the new file in the old one's place, or leaves the old one as it is.
  FileOutcome Close();
  /// False once Close found the table's name free or another user's in a
  /// shared directory: the old file has left the name, and writing it in
  /// place would not write the table.
  bool OldFileStillNamed() const { return old_file_named_; }
  void Abandon();

 private:
  using Step = FileOutcome (NewFileWay::*)();

  FileOutcome KeepOldAttributes();
  FileOutcome SyncNewFile();
  FileOutcome CloseNewFile();
  FileOutcome NameNewFile();
  FileOutcome PutNewFileInPlace();
  FileOutcome RenameOntoTheName();
  FileOutcome RenameInSharedDirectory(const struct stat& directory);
  int TakeFreeName();
  int LinkUnderFreeName();

  FileCalls& calls_;
  TemporaryFile file_;
  std::string path_;
  struct stat old_ {};
  int old_fd_ = -1;  // the writer's, where there is an old file
  bool old_file_named_ = true;
};
