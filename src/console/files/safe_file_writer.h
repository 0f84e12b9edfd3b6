#pragma once

#include <sys/stat.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/file_calls.h"
#include "console/files/file_writer.h"
#include "console/files/outcome.h"

// Writes a regular file so that no named file exists until the new one is
// complete: the content goes into an unnamed file in the target's
// directory, which takes the old file's owner, group, extended attributes
// and mode and is then given its name over the old one in one step. So a
// failure, or a signal at any moment, leaves the old file as it was and
// nothing else. Where the new file cannot take the old one's place but the
// old one may be written (a directory that refuses new files, a rename
// refused by a sticky directory, a file with further hard links, an owner
// or attribute the process may not give a new file; never names that
// others made) the old file is written in place instead: the whole content is collected first, the file
// size limit and the room on the disk checked, and the old bytes it covers
// read, so that a failure puts them back and the table is never a mix of
// the two. (A write in place by a user who may not set them again clears
// the set-id bits of another user's file; the kernel does that.) Devices
// and FIFOs are written directly. Links are followed where the kernel
// itself would let this process follow them. In a sticky directory that
// anyone may write, a file or FIFO of neither this user nor the
// directory's owner is refused, as the kernel's own guard would refuse it
// (and so is such a user's name put there while the table is written),
// and a file with further hard links is only ever replaced by a new one.
class SafeFileWriter final : public FileWriter {
 public:
  explicit SafeFileWriter(FileCalls& calls = FileCalls::Real()) : calls_(calls) {}
  ~SafeFileWriter() override { Abandon(); }
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  int Open(const std::string& name) override;
  int Write(std::string_view bytes) override;
  int Close() override;
  void Abandon() override;

 private:
  using Step = FileOutcome (SafeFileWriter::*)();
  // What Open decided: where each Write puts its bytes, and what Close does.
  struct Plan {
    bool to_file = false;     // each Write goes to new_fd_ at once
    bool to_memory = false;   // ... and into bytes_, for writing the old file in place
    std::vector<Step> steps;  // Close: one after the other
    Step instead = nullptr;   // when a step finds that the new file may not replace the old
  };

  FileOutcome ChoosePlan(const std::string& name);
  FileOutcome ResolveLinks();
  FileOutcome CheckLinkMayBeFollowed();
  FileOutcome OpenOld();
  FileOutcome PlanDirect();
  FileOutcome PlanInPlace();
  FileOutcome PlanNewFile();
  FileOutcome CreateNewFile();
  int LockNewFile();
  bool Names(const std::string& name, int fd);
  int HoldNewFile();
  FileOutcome MakeTemporary(const std::function<int(const std::string& name)>& make);
  FileOutcome CarryOutPlan();

  // The steps that Close may take.
  FileOutcome KeepOldAttributes();
  FileOutcome SyncNewFile();
  FileOutcome NameNewFile();
  FileOutcome CloseNewFile();
  FileOutcome PutNewFileInPlace();
  FileOutcome RenameOntoTheName();
  FileOutcome RenameInSharedDirectory(const struct stat& directory);
  int TakeFreeName();
  int LinkUnderFreeName();
  FileOutcome WriteOldInPlace();

  FileOutcome CheckSizeLimit() const;
  FileOutcome ReadOldContent();
  FileOutcome ReplaceOldContent();
  FileOutcome MakeRoom();
  FileOutcome OverwriteOld();
  void PutOldContentBack();
  FileOutcome Store(int fd, std::string_view bytes);
  FileOutcome Sync(int fd);
  FileOutcome CloseFile(int& fd);
  void RemoveNewName();

  FileCalls& calls_;
  Plan plan_;
  std::string path_;    // the file's own path, links resolved
  struct stat old_ {};  // the old file, where there is one
  bool has_old_ = false;
  bool may_write_in_place_ = false;  // where the new file cannot take the old one's place
  int new_fd_ = -1;                  // the new file, or the device or FIFO written directly
  int holder_fd_ = -1;               // the new file again: holds its lock until it is let go
  int old_fd_ = -1;                  // the old file, open for writing
  bool old_readable_ = false;        // ... and for reading
  off_t old_size_ = 0;               // when it is written in place
  std::string old_bytes_;  // the old content that the new one covers, read before it is written in place
  std::string named_;      // the new file's name until it stands complete under the file's own
  std::string bytes_;      // all that was written, where the plan keeps it
};
