#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <string_view>

#include "console/files/file_calls.h"
#include "console/files/outcome.h"

/// Writes the old file in place, keeping its links, owner, attributes and
/// mode, for a table that the directory or the file itself keeps from
/// being replaced. Nothing of the old content goes before the whole new
/// table is known to fit; the old bytes it covers are read first and put
/// back should the overwrite fail, so a failure leaves the old table whole.
/// Only here may a reader see part of a table, while it is overwritten.
class InPlaceWay {
 public:
  explicit InPlaceWay(FileCalls& calls) : calls_(calls) {}
  ~InPlaceWay() { Abandon(); }
  InPlaceWay(const InPlaceWay&) = delete;
  InPlaceWay& operator=(const InPlaceWay&) = delete;

  /// Opens the old file `path`, of status `old`, for writing, and for
  /// reading where that is allowed: the file is replaced, either way, only
  /// where it could have been written. fd() is then that file.
  FileOutcome Open(const std::string& path, const struct stat& old);
  int fd() const { return fd_; }
  /// Puts `table` in place of the old content, then closes the file.
  FileOutcome Write(std::string_view table);
  void Abandon();

 private:
  FileOutcome CheckSizeLimit() const;
  FileOutcome ReadOldContent();
  FileOutcome ReplaceOldContent();
  FileOutcome MakeRoom();
  FileOutcome OverwriteOld();
  void PutOldContentBack();

  FileCalls& calls_;
  int fd_ = -1;
  bool readable_ = false;
  mode_t mode_ = 0;         // the old file's, set-id bits included
  std::string_view table_;  // while it is written
  off_t old_size_ = 0;
  std::string old_bytes_;  // the old content that the table covers
};
