#include "console/files/temporary_file.h"

#include <unistd.h>

#include <cerrno>

#include "console/files/file_names.h"
#include "console/files/file_steps.h"
#include "console/files/unfinished_file.h"
#include "console/handled_signals.h"

namespace {

// The file systems that cannot make an unnamed file say so in one of these.
bool RefusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

std::string ProcessPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

}  // namespace

// An unnamed file where the system makes them and can name them later
// through /proc; else one under a temporary name.
FileOutcome TemporaryFile::Create(const std::string& path) {
  path_ = path;
  if (calls_.Access("/proc/self/fd", X_OK) == 0) {
    fd_ = calls_.CreateUnnamed(DirectoryOf(path_));
    if (fd_ >= 0) {
      const int held = Lock() == 0 ? Hold() : EEXIST;
      return held == 0 ? FileOutcome::Done() : NamingFailed(held);
    }
    if (!RefusesUnnamedFiles(errno)) return NamingFailed(errno);
  }
  return MakeTemporary([this](const std::string& name) { return MakeNamed(name); });
}

// Through the descriptor that holds its lock.
int TemporaryFile::LinkUnder(const std::string& name) {
  return LinkFile(calls_, ProcessPathOf(holder_fd_), name, holder_fd_);
}

FileOutcome TemporaryFile::Name() {
  return MakeTemporary([this](const std::string& name) { return LinkUnder(name); });
}

FileOutcome TemporaryFile::CloseForWriting() { return CloseFile(calls_, fd_); }

void TemporaryFile::Forget() {
  ForgetUnfinishedFile();
  name_.clear();
}

void TemporaryFile::Abandon() {
  if (fd_ >= 0) calls_.Close(fd_);
  fd_ = -1;
  RemoveName();
  if (holder_fd_ >= 0) calls_.Close(holder_fd_);  // only once the temporary name is gone
  holder_fd_ = -1;
}

// Locks the new file so that no other export's sweep takes it for a
// leftover: 0, or EEXIST where such a sweep locked a new temporary first
// (it removes it). On a file system without locks the file stays
// unlocked, as would every other writer's.
int TemporaryFile::Lock() {
  return calls_.Lock(fd_) != 0 && (errno == EAGAIN || errno == EACCES) ? EEXIST : 0;
}

// Keeps a second descriptor of the new file, which holds its lock until the
// writer lets the file go, after its rename; 0 or the error number.
int TemporaryFile::Hold() {
  holder_fd_ = calls_.Duplicate(fd_);
  return holder_fd_ >= 0 ? 0 : errno;
}

// Between its create and its lock, another export's sweep may have taken
// the new temporary for a leftover and removed it, and a third may have
// made its own under the name since: from the lock on, a file that still
// holds the name is this writer's, and stays so.
int TemporaryFile::MakeNamed(const std::string& name) {
  fd_ = calls_.CreateNamed(name);
  if (fd_ < 0) return errno;
  int held = Lock();
  if (held == 0 && !NamesFile(calls_, name, fd_))
    held = EEXIST;  // not ours any more: nothing of it to remove
  if (held == 0) held = Hold();
  if (held == 0) return 0;
  if (held != EEXIST) calls_.Unlink(name);  // while it is locked, so that the name is still its own
  CloseFile(calls_, fd_);
  return held;
}

// Makes a file under a free temporary name beside the table with `make`
// (0 when it made it, else the error number): one the sweep looks at, or,
// where others hold all of those, one drawn at random. The name is recorded
// before the file exists, so that an ending signal removes it whenever it
// is there.
FileOutcome TemporaryFile::MakeTemporary(const std::function<int(const std::string& name)>& make) {
  for (unsigned try_number = 0; try_number < kTemporaryNameTries; ++try_number) {
    const std::string name = TemporaryName(path_, try_number);
    int error = 0;
    {
      SignalsBlocked blocked;
      RecordUnfinishedFile(name.c_str());
      error = make(name);
      if (error != 0) ForgetUnfinishedFile();
    }
    if (error == 0) {
      name_ = name;
      return FileOutcome::Done();
    }
    if (error != EEXIST) return NamingFailed(error);
  }
  return NamingFailed(EEXIST);
}

void TemporaryFile::RemoveName() {
  if (name_.empty()) return;
  SignalsBlocked blocked;
  calls_.Unlink(name_);
  ForgetUnfinishedFile();
  name_.clear();
}
