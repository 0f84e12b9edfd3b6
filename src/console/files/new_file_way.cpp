#include "console/files/new_file_way.h"

#include <cerrno>

#include "console/files/file_access.h"
#include "console/files/file_attributes.h"
#include "console/files/file_names.h"
#include "console/files/file_steps.h"
#include "console/handled_signals.h"

FileOutcome NewFileWay::Open(const std::string& path, const struct stat& old, int old_fd) {
  path_ = path;
  old_ = old;
  old_fd_ = old_fd;
  old_file_named_ = true;
  return file_.Create(path_);
}

FileOutcome NewFileWay::Close() {
  // On the disk before it has the name; closed before it is named: once the
  // table's own name is on it, no step is left that may fail and would have
  // to take that name off again.
  constexpr Step kSteps[] = {&NewFileWay::KeepOldAttributes, &NewFileWay::SyncNewFile,
                             &NewFileWay::CloseNewFile, &NewFileWay::NameNewFile,
                             &NewFileWay::PutNewFileInPlace};
  for (const Step step : kSteps) {
    if (const FileOutcome outcome = (this->*step)(); !outcome.done()) return outcome;
  }
  return FileOutcome::Done();
}

void NewFileWay::Abandon() {
  file_.Abandon();
  old_fd_ = -1;
}

// After the last write, since a write by a user without the right to keep
// them clears the set-id bits.
FileOutcome NewFileWay::KeepOldAttributes() {
  return old_fd_ < 0 ? FileOutcome::Done() : KeepAttributes(calls_, old_fd_, old_, file_.fd());
}

FileOutcome NewFileWay::SyncNewFile() { return Sync(calls_, file_.fd()); }

FileOutcome NewFileWay::CloseNewFile() { return file_.CloseForWriting(); }

// An unnamed file goes straight under its own name when there is no old
// file, which leaves nothing to do but let it go, else under a temporary
// name.
FileOutcome NewFileWay::NameNewFile() {
  if (file_.named()) return FileOutcome::Done();  // made under a temporary name
  if (old_fd_ < 0) {
    const int linked = file_.LinkUnder(path_);
    if (linked == 0) return FileOutcome::Done();
    // Taken since Open: replaced as an old file would be.
    if (linked != EEXIST) return NamingFailed(linked);
  }
  return file_.Name();
}

FileOutcome NewFileWay::PutNewFileInPlace() {
  if (!file_.named()) return FileOutcome::Done();  // linked straight under its own name
  SignalsBlocked blocked;
  if (const FileOutcome renamed = RenameOntoTheName(); !renamed.done()) return renamed;
  file_.Forget();
  return FileOutcome::Done();
}

FileOutcome NewFileWay::RenameOntoTheName() {
  struct stat directory {};
  if (calls_.Stat(DirectoryOf(path_), directory) != 0) return NamingFailed(errno);
  if (IsShared(directory)) return RenameInSharedDirectory(directory);
  return calls_.Rename(file_.name(), path_) == 0 ? FileOutcome::Done() : NamingFailed(errno);
}

// Since Open looked, another user may have put a file, FIFO or link under
// the name in a shared directory, which a rename would remove. So the new
// file goes over a file of this user's or of the directory owner's, which
// nobody else may take away there, and onto a free name only in a way that
// cannot replace one. Another user's name is refused as Open refuses one.
FileOutcome NewFileWay::RenameInSharedDirectory(const struct stat& directory) {
  for (int look = 0; look < 2; ++look) {
    struct stat named {};
    if (calls_.LinkStatus(path_, named) == 0) {
      if (!IsOwnOrDirectoryOwners(named, directory)) break;
      return calls_.Rename(file_.name(), path_) == 0 ? FileOutcome::Done() : NamingFailed(errno);
    }
    if (errno != ENOENT) return NamingFailed(errno);
    old_file_named_ = false;
    const int taken = TakeFreeName();
    if (taken != EEXIST) return taken == 0 ? FileOutcome::Done() : NamingFailed(taken);
  }
  old_file_named_ = false;
  return NamingFailed(EACCES);
}

// Gives the new file the table's name only where that is free: 0, EEXIST
// where it is taken, or the error number.
int NewFileWay::TakeFreeName() {
  if (calls_.RenameIfFree(file_.name(), path_) == 0) return 0;
  return errno == EINVAL ? LinkUnderFreeName() : errno;
}

// Where the file system has no no-replace rename: a link replaces no name.
// A file system without hard links gives its error; a rename would replace.
// Once the link stands, the table is complete under its name: a temporary
// name that then fails to go stays a second name of it, for the next sweep.
int NewFileWay::LinkUnderFreeName() {
  if (const int error = LinkFile(calls_, file_.name(), path_, file_.holder()); error != 0) return error;
  calls_.Unlink(file_.name());
  return 0;
}
