#include "console/files/safe_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/files/file_attributes.h"
#include "console/files/file_names.h"
#include "console/files/unfinished_file.h"
#include "console/handled_signals.h"
#include "console/write_all.h"

namespace {

constexpr int kLinkHops = 40;
constexpr int kTemporaryAttempts = 100;

FileOutcome Naming(int os_error) { return FileOutcome::Failed(FileOutcome::Stage::kNaming, os_error); }
FileOutcome Storing(int os_error) { return FileOutcome::Failed(FileOutcome::Stage::kStoring, os_error); }

// The file systems that cannot make an unnamed file say so in one of these.
bool RefusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

std::string ProcessPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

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
  if (has_old_ && !S_ISREG(old_.st_mode)) return PlanDirect();
  RemoveLeftTemporaries(calls_, path_);  // only a regular file has them
  if (has_old_) {
    // The old file is replaced only where it could have been written.
    old_fd_ = calls_.Open(path_, O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (old_fd_ < 0) return Naming(errno);
    if (old_.st_nlink > 1) return PlanInPlace();  // a new file would part it from its other names
  }
  const FileOutcome created = CreateNewFile();
  if (created.RefusesNewFile() && has_old_) return PlanInPlace();  // the directory takes no new name
  return created.done() ? PlanNewFile() : created;
}

// The path with every symbolic link on its last part followed, so that a
// link keeps pointing at the file it named.
FileOutcome SafeFileWriter::ResolveLinks() {
  for (int hops = 0; hops < kLinkHops; ++hops) {
    char target[4096];
    const ssize_t length = calls_.ReadLink(path_, target, sizeof target);
    if (length < 0) return FileOutcome::Done();
    const std::string link(target, static_cast<std::size_t>(length));
    path_ = (link.starts_with('/') ? "" : DirectoryOf(path_) + "/") + link;
  }
  return Naming(ELOOP);
}

// Not a regular file (a device, a FIFO): nothing to keep, it is written directly.
FileOutcome SafeFileWriter::PlanDirect() {
  new_fd_ = calls_.Open(path_, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
  if (new_fd_ < 0) return Naming(errno);
  plan_ = {.to_file = true, .steps = {&SafeFileWriter::CloseNewFile}};
  return FileOutcome::Done();
}

FileOutcome SafeFileWriter::PlanInPlace() {
  plan_ = {.to_memory = true, .steps = {&SafeFileWriter::WriteOldInPlace}};
  return FileOutcome::Done();
}

FileOutcome SafeFileWriter::PlanNewFile() {
  plan_ = {.to_file = true, .to_memory = has_old_, .steps = {}};
  if (has_old_) plan_.steps.push_back(&SafeFileWriter::KeepOldAttributes);
  plan_.steps.push_back(&SafeFileWriter::SyncNewFile);  // on the disk before it has the name
  if (named_.empty()) plan_.steps.push_back(&SafeFileWriter::NameNewFile);
  plan_.steps.push_back(&SafeFileWriter::CloseNewFile);
  plan_.steps.push_back(&SafeFileWriter::PutNewFileInPlace);
  // Found late, at Close: the new file may not take the old one's place (a
  // sticky directory refuses the rename over another user's file, an owner
  // or attribute cannot be given to it). Then the old file is written in
  // place, from the bytes kept in memory.
  if (has_old_) plan_.instead = &SafeFileWriter::WriteOldInPlace;
  return FileOutcome::Done();
}

// An unnamed file where the system makes them and can name them later
// through /proc; else one under a temporary name.
FileOutcome SafeFileWriter::CreateNewFile() {
  if (calls_.Access("/proc/self/fd", X_OK) == 0) {
    new_fd_ = calls_.CreateUnnamed(DirectoryOf(path_));
    if (new_fd_ >= 0) return FileOutcome::Done();
    if (!RefusesUnnamedFiles(errno)) return Naming(errno);
  }
  return MakeTemporary([this](const std::string& name) {
    new_fd_ = calls_.CreateNamed(name);
    return new_fd_ >= 0;
  });
}

// Makes a file under a free temporary name beside the target with `make`
// (true when it made it). The name is recorded before the file exists, so
// that an ending signal removes it whenever it is there.
FileOutcome SafeFileWriter::MakeTemporary(const std::function<bool(const std::string& name)>& make) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    const std::string name = TemporaryName(path_, getpid(), counter_++);
    int error = 0;
    {
      SignalsBlocked blocked;
      RecordUnfinishedFile(name.c_str());
      if (!make(name)) {
        error = errno;
        ForgetUnfinishedFile();
      }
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

// Links the unnamed file: straight under its own name when there is no old
// file, else under a temporary name that is recorded before the link.
FileOutcome SafeFileWriter::NameNewFile() {
  const std::string source = ProcessPathOf(new_fd_);
  if (!has_old_) {
    if (calls_.Link(source, path_) == 0) {
      named_ = path_;
      return FileOutcome::Done();
    }
    // Taken since Open: replaced as an old file would be.
    if (errno != EEXIST) return Naming(errno);
  }
  return MakeTemporary([&](const std::string& name) { return calls_.Link(source, name) == 0; });
}

FileOutcome SafeFileWriter::CloseNewFile() { return CloseFile(new_fd_); }

FileOutcome SafeFileWriter::PutNewFileInPlace() {
  if (named_ == path_) {  // linked straight under its own name
    named_.clear();
    return FileOutcome::Done();
  }
  SignalsBlocked blocked;
  if (calls_.Rename(named_, path_) != 0) return Naming(errno);
  ForgetUnfinishedFile();
  named_.clear();
  return FileOutcome::Done();
}

// Keeps the old file's links, owner and attributes. Nothing of the old
// content goes before the room for the new one is reserved, and then it is
// overwritten and cut in one go.
FileOutcome SafeFileWriter::WriteOldInPlace() {
  if (const FileOutcome reserved = ReserveRoom(); !reserved.done()) return reserved;
  if (const FileOutcome written = OverwriteOld(); !written.done()) return written;
  if (const FileOutcome synced = Sync(old_fd_); !synced.done()) return synced;
  return CloseFile(old_fd_);
}

// Where the file system reserves no room, the file grows to the new size
// instead, with zeros after the old content.
FileOutcome SafeFileWriter::ReserveRoom() {
  const auto size = static_cast<off_t>(bytes_.size());
  if (size == 0 || calls_.Reserve(old_fd_, size) == 0) return FileOutcome::Done();
  if (errno != EOPNOTSUPP) return Storing(errno);
  struct stat now {};
  if (calls_.FileStatus(old_fd_, now) != 0) return Storing(errno);
  return now.st_size < size ? GrowOld(now.st_size, size) : FileOutcome::Done();
}

// Cut back to the old size should the disk be full.
FileOutcome SafeFileWriter::GrowOld(off_t from, off_t to) {
  if (calls_.Seek(old_fd_, from) < 0) return Storing(errno);
  const FileOutcome grown = Store(old_fd_, std::string(static_cast<std::size_t>(to - from), '\0'));
  if (!grown.done()) calls_.Truncate(old_fd_, from);
  if (calls_.Seek(old_fd_, 0) < 0) return Storing(errno);
  return grown;
}

// With the ending signals held back, so that none lands between the first
// byte and the cut.
FileOutcome SafeFileWriter::OverwriteOld() {
  SignalsBlocked blocked;
  if (const FileOutcome stored = Store(old_fd_, bytes_); !stored.done()) return stored;
  if (calls_.Truncate(old_fd_, static_cast<off_t>(bytes_.size())) != 0) return Storing(errno);
  RestoreMode(calls_, old_fd_, old_.st_mode);
  return FileOutcome::Done();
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
  plan_ = {};
  bytes_.clear();
}

void SafeFileWriter::RemoveNewName() {
  if (named_.empty()) return;
  SignalsBlocked blocked;
  calls_.Unlink(named_);
  ForgetUnfinishedFile();
  named_.clear();
}
