#include "console/files/safe_file_writer.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/files/file_attributes.h"
#include "console/files/file_names.h"
#include "console/files/unfinished_file.h"
#include "console/handled_signals.h"
#include "console/write_all.h"

namespace {

constexpr int kLinkHops = 40;

FileOutcome Naming(int os_error) { return FileOutcome::Failed(FileOutcome::Stage::kNaming, os_error); }
FileOutcome Storing(int os_error) { return FileOutcome::Failed(FileOutcome::Stage::kStoring, os_error); }

// The file systems that cannot make an unnamed file say so in one of these.
bool RefusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

std::string ProcessPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// A sticky directory that anyone may write, as /tmp: other users may put
// names there that this process must not take for its own.
bool IsShared(const struct stat& directory) {
  return (directory.st_mode & S_ISVTX) != 0 && (directory.st_mode & S_IWOTH) != 0;
}

bool IsOwnOrDirectoryOwners(const struct stat& file, const struct stat& directory) {
  return file.st_uid == geteuid() || file.st_uid == directory.st_uid;
}

// Whether the kernel, guarding links in shared directories, would let this
// process follow `link`, a link in `directory`: in a shared directory, only
// a link of the process's own user or of the directory's owner.
bool MayFollow(const struct stat& link, const struct stat& directory) {
  return !IsShared(directory) || IsOwnOrDirectoryOwners(link, directory);
}

// As the kernel guards regular files and FIFOs in shared directories,
// whatever the system's setting and for root too: another user's file
// there may have been put under the name to take the table, and their
// FIFO would wait for a reader they control.
bool MayOpen(const struct stat& file, const struct stat& directory) {
  const bool guarded = S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode);
  return !guarded || !IsShared(directory) || IsOwnOrDirectoryOwners(file, directory);
}

// Opened without following a link: a link planted under the name since it
// was resolved fails the open instead of being followed.
constexpr int kExistingFileFlags = O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;

}  // namespace

int SafeFileWriter::Open(const std::string& name) {
  Abandon();
  const FileOutcome outcome = ChoosePlan(name);
  if (!outcome.done()) Abandon();
  return outcome.ReportNumber();
}

// The one place where the way of writing is decided; Write and Close then
// carry out the plan.
FileOutcome SafeFileWriter::ChoosePlan(const std::string& name) {
  path_ = name;
  if (const FileOutcome resolved = ResolveLinks(); !resolved.done()) return resolved;
  has_old_ = calls_.Stat(path_, old_) == 0;
  if (!has_old_ && errno != ENOENT) return Naming(errno);
  bool shared = false;
  if (has_old_) {
    struct stat directory {};
    if (calls_.Stat(DirectoryOf(path_), directory) != 0) return Naming(errno);
    if (!MayOpen(old_, directory)) return Naming(EACCES);
    shared = IsShared(directory);
  }
  if (has_old_ && !S_ISREG(old_.st_mode)) return PlanDirect();
  RemoveLeftTemporaries(calls_, path_);  // only a regular file has them
  // In a shared directory a further name may be another user's hard link
  // to a file of this user's, planted there to take the table: such a
  // table is only ever replaced by a new file.
  may_write_in_place_ = has_old_ && !(shared && old_.st_nlink > 1);
  if (has_old_) {
    if (const FileOutcome opened = OpenOld(); !opened.done()) return opened;
    if (old_.st_nlink > 1 && may_write_in_place_)
      return PlanInPlace();  // a new file would part it from its other names
  }
  const FileOutcome created = CreateNewFile();
  if (created.RefusesNewFile() && may_write_in_place_) return PlanInPlace();  // no new file may be made here
  return created.done() ? PlanNewFile() : created;
}

// The path with every symbolic link on its last part followed, so that a
// link keeps pointing at the file it named; each link of the chain only
// where the kernel would follow it whatever the system's setting, so that
// nobody else's link in a shared directory steers the table onto a file
// of this user's. The directories on a target's way are the kernel's to
// follow.
FileOutcome SafeFileWriter::ResolveLinks() {
  for (int followed = 0;; ++followed) {
    char target[4096];
    const ssize_t length = calls_.ReadLink(path_, target, sizeof target);
    if (length < 0) return FileOutcome::Done();
    if (followed == kLinkHops) return Naming(ELOOP);  // as many as the kernel follows, and one more
    if (static_cast<std::size_t>(length) == sizeof target) return Naming(ENAMETOOLONG);
    if (const FileOutcome allowed = CheckLinkMayBeFollowed(); !allowed.done()) return allowed;
    const std::string link(target, static_cast<std::size_t>(length));
    path_ = link.starts_with('/') ? link : DirectoryOf(path_) + "/" + link;
  }
}

// Fails as the kernel fails such a link: EACCES.
FileOutcome SafeFileWriter::CheckLinkMayBeFollowed() {
  struct stat link {};
  struct stat directory {};
  if (calls_.LinkStatus(path_, link) != 0 || calls_.Stat(DirectoryOf(path_), directory) != 0)
    return Naming(errno);
  return MayFollow(link, directory) ? FileOutcome::Done() : Naming(EACCES);
}

// The old file is replaced only where it could have been written. It is
// opened for reading too where that is allowed, so that the in-place way
// can put back what a failed overwrite covered.
FileOutcome SafeFileWriter::OpenOld() {
  old_fd_ = calls_.Open(path_, O_RDWR | kExistingFileFlags);
  old_readable_ = old_fd_ >= 0;
  if (old_fd_ < 0 && errno == EACCES) old_fd_ = calls_.Open(path_, O_WRONLY | kExistingFileFlags);
  return old_fd_ >= 0 ? FileOutcome::Done() : Naming(errno);
}

// Not a regular file (a device, a FIFO): nothing to keep, it is written directly.
FileOutcome SafeFileWriter::PlanDirect() {
  new_fd_ = calls_.Open(path_, O_WRONLY | O_TRUNC | kExistingFileFlags);
  if (new_fd_ < 0) return Naming(errno);
  plan_ = {.to_file = true, .steps = {&SafeFileWriter::CloseNewFile}};
  return FileOutcome::Done();
}

FileOutcome SafeFileWriter::PlanInPlace() {
  plan_ = {.to_memory = true, .steps = {&SafeFileWriter::WriteOldInPlace}};
  return FileOutcome::Done();
}

FileOutcome SafeFileWriter::PlanNewFile() {
  plan_ = {.to_file = true, .to_memory = may_write_in_place_, .steps = {}};
  if (has_old_) plan_.steps.push_back(&SafeFileWriter::KeepOldAttributes);
  plan_.steps.push_back(&SafeFileWriter::SyncNewFile);  // on the disk before it has the name
  // Closed before it is named: once the table's own name is on it, no step
  // is left that may fail and would have to take that name off again.
  plan_.steps.push_back(&SafeFileWriter::CloseNewFile);
  if (named_.empty()) plan_.steps.push_back(&SafeFileWriter::NameNewFile);
  plan_.steps.push_back(&SafeFileWriter::PutNewFileInPlace);
  // Found late, at Close: the new file may not take the old one's place (a
  // sticky directory refuses the rename over the directory owner's file,
  // an owner or attribute cannot be given to it). Then the old file is
  // written in place, from the bytes kept in memory.
  if (may_write_in_place_) plan_.instead = &SafeFileWriter::WriteOldInPlace;
  return FileOutcome::Done();
}

// An unnamed file where the system makes them and can name them later
// through /proc; else one under a temporary name.
FileOutcome SafeFileWriter::CreateNewFile() {
  if (calls_.Access("/proc/self/fd", X_OK) == 0) {
    new_fd_ = calls_.CreateUnnamed(DirectoryOf(path_));
    if (new_fd_ >= 0) {
      const int held = LockNewFile() == 0 ? HoldNewFile() : EEXIST;
      return held == 0 ? FileOutcome::Done() : Naming(held);
    }
    if (!RefusesUnnamedFiles(errno)) return Naming(errno);
  }
  return MakeTemporary([this](const std::string& name) {
    new_fd_ = calls_.CreateNamed(name);
    if (new_fd_ < 0) return errno;
    int held = LockNewFile();
    if (held == 0 && !Names(name, new_fd_)) held = EEXIST;  // not ours any more: nothing of it to remove
    if (held == 0) held = HoldNewFile();
    if (held == 0) return 0;
    if (held != EEXIST) calls_.Unlink(name);  // while it is locked, so that the name is still its own
    CloseFile(new_fd_);
    return held;
  });
}

// Locks the new file so that no other export's sweep takes it for a
// leftover: 0, or EEXIST where such a sweep locked a new temporary first
// (it removes it). On a file system without locks the file stays
// unlocked, as would every other writer's.
int SafeFileWriter::LockNewFile() {
  return calls_.Lock(new_fd_) != 0 && (errno == EAGAIN || errno == EACCES) ? EEXIST : 0;
}

// Whether `name` names the file open as `fd`. Between its create and its
// lock, another export's sweep may have taken the new temporary for a
// leftover and removed it, and a third may have made its own under the name
// since: from the lock on, a file that still holds the name is this
// writer's, and stays so.
bool SafeFileWriter::Names(const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  return calls_.LinkStatus(name, named) == 0 && calls_.FileStatus(fd, opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Keeps a second descriptor of the new file, which holds its lock until the
// writer lets the file go, after its rename; 0 or the error number.
int SafeFileWriter::HoldNewFile() {
  holder_fd_ = calls_.Duplicate(new_fd_);
  return holder_fd_ >= 0 ? 0 : errno;
}

// Makes a file under a free temporary name beside the target with `make`
// (0 when it made it, else the error number): one the sweep looks at, or,
// where others hold all of those, one drawn at random. The name is recorded
// before the file exists, so that an ending signal removes it whenever it
// is there.
FileOutcome SafeFileWriter::MakeTemporary(const std::function<int(const std::string& name)>& make) {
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
      named_ = name;
      return FileOutcome::Done();
    }
    if (error != EEXIST) return Naming(error);
  }
  return Naming(EEXIST);
}

int SafeFileWriter::Write(std::string_view bytes) {
  if (plan_.steps.empty()) return FileOutcome::NotOpen().ReportNumber();
  if (plan_.to_memory) bytes_.append(bytes);
  return plan_.to_file ? Store(new_fd_, bytes).ReportNumber() : 0;
}

int SafeFileWriter::Close() {
  const FileOutcome outcome = plan_.steps.empty() ? FileOutcome::NotOpen() : CarryOutPlan();
  Abandon();
  return outcome.ReportNumber();
}

FileOutcome SafeFileWriter::CarryOutPlan() {
  for (const Step step : plan_.steps) {
    const FileOutcome outcome = (this->*step)();
    if (outcome.done()) continue;
    return outcome.RefusesNewFile() && plan_.instead ? (this->*plan_.instead)() : outcome;
  }
  return FileOutcome::Done();
}

// After the last write, since a write by a user without the right to keep
// them clears the set-id bits.
FileOutcome SafeFileWriter::KeepOldAttributes() { return KeepAttributes(calls_, old_fd_, old_, new_fd_); }

FileOutcome SafeFileWriter::SyncNewFile() { return Sync(new_fd_); }

// Links the unnamed file, through the descriptor that holds its lock:
// straight under its own name when there is no old file, which leaves
// nothing to do but let it go, else under a temporary name that is
// recorded before the link.
FileOutcome SafeFileWriter::NameNewFile() {
  const std::string source = ProcessPathOf(holder_fd_);
  if (!has_old_) {
    if (calls_.Link(source, path_) == 0) return FileOutcome::Done();
    // Taken since Open: replaced as an old file would be.
    if (errno != EEXIST) return Naming(errno);
  }
  return MakeTemporary([&](const std::string& name) { return calls_.Link(source, name) == 0 ? 0 : errno; });
}

FileOutcome SafeFileWriter::CloseNewFile() { return CloseFile(new_fd_); }

FileOutcome SafeFileWriter::PutNewFileInPlace() {
  if (named_.empty()) return FileOutcome::Done();  // linked straight under its own name
  SignalsBlocked blocked;
  if (const FileOutcome renamed = RenameOntoTheName(); !renamed.done()) return renamed;
  ForgetUnfinishedFile();
  named_.clear();
  return FileOutcome::Done();
}

FileOutcome SafeFileWriter::RenameOntoTheName() {
  struct stat directory {};
  if (calls_.Stat(DirectoryOf(path_), directory) != 0) return Naming(errno);
  if (IsShared(directory)) return RenameInSharedDirectory(directory);
  return calls_.Rename(named_, path_) == 0 ? FileOutcome::Done() : Naming(errno);
}

// Since Open looked, another user may have put a file, FIFO or link under
// the name in a shared directory, which a rename would remove. So the new
// file goes over a file of this user's or of the directory owner's, which
// nobody else may take away there, and onto a free name only in a way that
// cannot replace one. Another user's name is refused as Open refuses one.
// Where the look finds the name free or another user's, the old file no
// longer has it and is not written in place either.
FileOutcome SafeFileWriter::RenameInSharedDirectory(const struct stat& directory) {
  for (int look = 0; look < 2; ++look) {
    struct stat named {};
    if (calls_.LinkStatus(path_, named) == 0) {
      if (!IsOwnOrDirectoryOwners(named, directory)) break;
      return calls_.Rename(named_, path_) == 0 ? FileOutcome::Done() : Naming(errno);
    }
    if (errno != ENOENT) return Naming(errno);
    plan_.instead = nullptr;
    const int taken = TakeFreeName();
    if (taken != EEXIST) return taken == 0 ? FileOutcome::Done() : Naming(taken);
  }
  plan_.instead = nullptr;
  return Naming(EACCES);
}

// Gives the new file the table's name only where that is free: 0, EEXIST
// where it is taken, or the error number.
int SafeFileWriter::TakeFreeName() {
  if (calls_.RenameIfFree(named_, path_) == 0) return 0;
  return errno == EINVAL ? LinkUnderFreeName() : errno;
}

// Where the file system has no no-replace rename: a link replaces no name.
// A link that reports EEXIST may have been made all the same (NFS, on a
// lost reply), so the name is asked which file it holds. A file system
// without hard links gives its error; a rename would replace. Once the link
// stands, the table is complete under its name: a temporary name that then
// fails to go stays a second name of it, for the next sweep.
int SafeFileWriter::LinkUnderFreeName() {
  if (calls_.Link(named_, path_) != 0) {
    const int error = errno;
    if (error != EEXIST || !Names(path_, holder_fd_)) return error;
  }
  calls_.Unlink(named_);
  return 0;
}

// Keeps the old file's links, owner and attributes. Nothing of the old
// content goes before it is known that the new one fits (the file size
// limit, the room on the disk); what the overwrite covers is read first
// and put back should the overwrite or the cut fail, all with the ending
// signals held back. Once the cut is done the new table stands whole, and
// only its sync may still fail.
FileOutcome SafeFileWriter::WriteOldInPlace() {
  if (const FileOutcome fits = CheckSizeLimit(); !fits.done()) return fits;
  if (const FileOutcome read = ReadOldContent(); !read.done()) return read;
  if (const FileOutcome replaced = ReplaceOldContent(); !replaced.done()) return replaced;
  if (const FileOutcome synced = Sync(old_fd_); !synced.done()) return synced;
  return CloseFile(old_fd_);
}

// The kernel counts no reserved room against the file size limit: a table
// past it would fail halfway through the overwrite.
FileOutcome SafeFileWriter::CheckSizeLimit() const {
  rlimit limit{};
  getrlimit(RLIMIT_FSIZE, &limit);
  if (limit.rlim_cur != RLIM_INFINITY && bytes_.size() > limit.rlim_cur) return Storing(EFBIG);
  return FileOutcome::Done();
}

// The old bytes that the new table will cover; none where the table may be
// written but not read.
FileOutcome SafeFileWriter::ReadOldContent() {
  struct stat now {};
  if (calls_.FileStatus(old_fd_, now) != 0) return Storing(errno);
  old_size_ = now.st_size;
  old_bytes_.assign(old_readable_ ? std::min(static_cast<std::size_t>(old_size_), bytes_.size()) : 0, '\0');
  std::size_t got = 0;
  while (got < old_bytes_.size()) {
    const ssize_t read =
        calls_.ReadAt(old_fd_, old_bytes_.data() + got, old_bytes_.size() - got, static_cast<off_t>(got));
    if (read < 0) return Storing(errno);
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  old_bytes_.resize(got);
  return FileOutcome::Done();
}

// With the ending signals held back, so that none lands between the first
// byte changed and the cut, or the old bytes written back.
FileOutcome SafeFileWriter::ReplaceOldContent() {
  SignalsBlocked blocked;
  if (const FileOutcome room = MakeRoom(); !room.done()) return room;
  const FileOutcome replaced = OverwriteOld();
  if (!replaced.done()) {
    PutOldContentBack();
    return replaced;
  }
  RestoreMode(calls_, old_fd_, old_.st_mode);
  return FileOutcome::Done();
}

// Where the file system reserves no room, the file grows to the new size
// by the new table's own bytes past the old end, so that it never holds
// zeros; it is cut back to the old size should the disk be full.
FileOutcome SafeFileWriter::MakeRoom() {
  const auto size = static_cast<off_t>(bytes_.size());
  if (size == 0 || calls_.Reserve(old_fd_, size) == 0) return FileOutcome::Done();
  if (errno != EOPNOTSUPP) return Storing(errno);
  if (old_size_ >= size) return FileOutcome::Done();
  if (calls_.Seek(old_fd_, old_size_) < 0) return Storing(errno);
  const FileOutcome grown =
      Store(old_fd_, std::string_view(bytes_).substr(static_cast<std::size_t>(old_size_)));
  if (!grown.done()) calls_.Truncate(old_fd_, old_size_);
  return grown;
}

FileOutcome SafeFileWriter::OverwriteOld() {
  if (calls_.Seek(old_fd_, 0) < 0) return Storing(errno);
  if (const FileOutcome stored = Store(old_fd_, bytes_); !stored.done()) return stored;
  if (calls_.Truncate(old_fd_, static_cast<off_t>(bytes_.size())) != 0) return Storing(errno);
  return FileOutcome::Done();
}

// The failure that led here is the one reported; should this fail too, the
// table may be mixed.
void SafeFileWriter::PutOldContentBack() {
  if (calls_.Seek(old_fd_, 0) >= 0) Store(old_fd_, old_bytes_);
  calls_.Truncate(old_fd_, old_size_);
}

FileOutcome SafeFileWriter::Store(int fd, std::string_view bytes) {
  const auto write = [this](int to, const void* data, std::size_t size) {
    return calls_.Write(to, data, size);
  };
  return WriteAll(fd, bytes, write) ? FileOutcome::Done() : Storing(errno);
}

FileOutcome SafeFileWriter::Sync(int fd) {
  return calls_.Sync(fd) == 0 ? FileOutcome::Done() : Storing(errno);
}

FileOutcome SafeFileWriter::CloseFile(int& fd) {
  const int closed = calls_.Close(fd);
  fd = -1;
  return closed == 0 ? FileOutcome::Done() : Storing(errno);
}

void SafeFileWriter::Abandon() {
  if (new_fd_ >= 0) calls_.Close(new_fd_);
  if (old_fd_ >= 0) calls_.Close(old_fd_);
  new_fd_ = -1;
  old_fd_ = -1;
  RemoveNewName();
  if (holder_fd_ >= 0) calls_.Close(holder_fd_);  // only once the temporary name is gone
  holder_fd_ = -1;
  plan_ = {};
  may_write_in_place_ = false;
  bytes_.clear();
  old_bytes_.clear();
}

void SafeFileWriter::RemoveNewName() {
  if (named_.empty()) return;
  SignalsBlocked blocked;
  calls_.Unlink(named_);
  ForgetUnfinishedFile();
  named_.clear();
}
