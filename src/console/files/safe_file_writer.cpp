#include "console/files/safe_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "console/files/unfinished_file.h"
#include "console/handled_signals.h"
#include "console/io_error.h"

namespace {

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The path with every symbolic link on its last part followed, so that a
// link keeps pointing at the file it named.
int ResolveLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    char target[4096];
    const ssize_t length = readlink(path.c_str(), target, sizeof target);
    if (length < 0) return 0;
    const std::string link(target, static_cast<std::size_t>(length));
    path = (link.starts_with('/') ? "" : DirectoryOf(path) + "/") + link;
  }
  return ELOOP;
}

// The file systems that cannot make an unnamed file say so in one of these.
bool RefusesUnnamedFiles(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// A directory that does not let this process add a name.
bool RefusesNewNames(int error) { return error == EACCES || error == EPERM; }

std::string ProcessPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

void Remove(std::string& name) {
  if (name.empty()) return;
  SignalsBlocked blocked;
  unlink(name.c_str());
  ForgetUnfinishedFile();
  name.clear();
}

}  // namespace

FileCalls FileCalls::Real() {
  return FileCalls{
      [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      [](int fd, const void* bytes, size_t count) { return ::write(fd, bytes, count); },
      [](int fd) { return ::fsync(fd); },
      [](int fd) { return ::close(fd); },
      [](const char* from, const char* to) {
        return ::linkat(AT_FDCWD, from, AT_FDCWD, to, AT_SYMLINK_FOLLOW);
      },
      [](const char* from, const char* to) { return ::rename(from, to); },
  };
}

int CreateErrorNumber(int os_error) {
  switch (os_error) {
    case EROFS: return io_error::kWriteProtected;
    case ENOMEDIUM: return io_error::kNotReady;
    case ETXTBSY:
    case EBUSY: return io_error::kSharingViolation;
    default: return os_error;
  }
}

int SafeFileWriter::Open(const std::string& name) {
  Abandon();
  path_ = name;
  if (const int error = ResolveLinks(path_); error != 0) return CreateErrorNumber(error);
  has_old_ = stat(path_.c_str(), &old_) == 0;
  if (!has_old_ && errno != ENOENT) return CreateErrorNumber(errno);
  if (has_old_ && !S_ISREG(old_.st_mode)) {
    // Not a regular file (a device, a FIFO): nothing to keep, write it directly.
    fd_ = calls_.open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0);
    if (fd_ < 0) return CreateErrorNumber(errno);
    way_ = Way::kDirect;
    return 0;
  }
  const int error = OpenRegular();
  if (error != 0) CloseAll();
  return CreateErrorNumber(error);
}

// Gives 0 or the operating system's error number.
int SafeFileWriter::OpenRegular() {
  if (has_old_) {
    // The old file is replaced only where it could have been written.
    old_fd_ = calls_.open(path_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0);
    if (old_fd_ < 0) return errno;
    if (old_.st_nlink > 1) return OpenInPlace();
  }
  const int error = OpenNew();
  if (error != 0 && has_old_ && RefusesNewNames(error)) return OpenInPlace();
  return error;
}

int SafeFileWriter::OpenNew() {
  if (access("/proc/self/fd", X_OK) != 0) return OpenNamedTemporary();
  fd_ = calls_.open(DirectoryOf(path_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ >= 0) {
    way_ = Way::kUnnamed;
    return 0;
  }
  return RefusesUnnamedFiles(errno) ? OpenNamedTemporary() : errno;
}

// Makes a file under a free temporary name beside the target with `make`
// (true when it made it). The name is recorded before the file exists, so
// that an ending signal removes it whenever it is there. Gives 0 or errno.
int SafeFileWriter::MakeTemporary(const std::function<bool(const char* name)>& make) {
  const std::string prefix = DirectoryOf(path_) + "/." + BaseNameOf(path_) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = prefix + std::to_string(getpid()) + "-" + std::to_string(counter_++);
    int error = 0;
    {
      SignalsBlocked blocked;
      RecordUnfinishedFile(name.c_str());
      if (!make(name.c_str())) {
        error = errno;
        ForgetUnfinishedFile();
      }
    }
    if (error == 0) {
      temporary_ = name;
      return 0;
    }
    if (error != EEXIST) return error;
  }
  return EEXIST;
}

int SafeFileWriter::OpenNamedTemporary() {
  const int error = MakeTemporary([this](const char* name) {
    fd_ = calls_.open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd_ >= 0;
  });
  if (error == 0) way_ = Way::kNamed;
  return error;
}

// Empties the old file and writes it where it is.
int SafeFileWriter::OpenInPlace() {
  if (ftruncate(old_fd_, 0) != 0) return errno;
  fd_ = old_fd_;
  old_fd_ = -1;
  way_ = Way::kInPlace;
  return 0;
}

int SafeFileWriter::Write(std::string_view bytes) {
  if (fd_ < 0) return io_error::kFileNotOpen;
  return WriteTo(fd_, bytes);
}

int SafeFileWriter::WriteTo(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t stored = calls_.write(fd, bytes.data(), bytes.size());
    if (stored < 0 && errno == EINTR) continue;
    if (stored <= 0) return io_error::kShortWrite;
    bytes.remove_prefix(static_cast<std::size_t>(stored));
  }
  return 0;
}

int SafeFileWriter::Close() {
  if (fd_ < 0) return io_error::kFileNotOpen;
  int error = 0;
  switch (way_) {
    case Way::kDirect:
      error = calls_.close(fd_) == 0 ? 0 : io_error::kShortWrite;
      fd_ = -1;
      break;
    case Way::kInPlace:
      KeepOldAttributes(fd_);
      error = SyncAndClose(fd_);
      break;
    case Way::kUnnamed:
    case Way::kNamed: error = PutInPlace(); break;
    case Way::kNone: break;
  }
  Abandon();
  return error;
}

int SafeFileWriter::SyncAndClose(int& fd) {
  const bool synced = calls_.fsync(fd) == 0;
  const bool closed = calls_.close(fd) == 0;
  fd = -1;
  return synced && closed ? 0 : io_error::kShortWrite;
}

// Syncs the new file, names it, and renames it over the old one.
int SafeFileWriter::PutInPlace() {
  if (has_old_) KeepOldAttributes(fd_);
  if (calls_.fsync(fd_) != 0) return io_error::kShortWrite;
  if (way_ == Way::kUnnamed) {
    if (const int error = NameTheNewFile(); error != 0) return error;
  }
  const int closed = calls_.close(fd_);
  fd_ = -1;
  if (closed != 0) {
    if (temporary_.empty()) unlink(path_.c_str());  // linked straight, but not complete
    return io_error::kShortWrite;
  }
  if (temporary_.empty()) return 0;  // named straight under its own name
  int error = 0;
  {
    SignalsBlocked blocked;
    if (calls_.rename(temporary_.c_str(), path_.c_str()) == 0) {
      ForgetUnfinishedFile();
      temporary_.clear();
      return 0;
    }
    error = errno;
  }
  if (has_old_ && old_fd_ >= 0 && RefusesNewNames(error)) error = CopyIntoOld();
  Remove(temporary_);
  return CreateErrorNumber(error);
}

// Links the unnamed file: straight under its own name when there is no old
// file, else under a temporary name that is recorded before the link.
int SafeFileWriter::NameTheNewFile() {
  const std::string source = ProcessPathOf(fd_);
  if (!has_old_ && calls_.link(source.c_str(), path_.c_str()) == 0) {
    temporary_.clear();
    return 0;
  }
  if (!has_old_ && errno != EEXIST) return CreateErrorNumber(errno);
  return CreateErrorNumber(
      MakeTemporary([&](const char* name) { return calls_.link(source.c_str(), name) == 0; }));
}

// The rename was refused: the old file is emptied and gets the new content.
int SafeFileWriter::CopyIntoOld() {
  const int source = calls_.open(temporary_.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (source < 0) return io_error::kShortWrite;
  int error = ftruncate(old_fd_, 0) == 0 ? 0 : io_error::kShortWrite;
  char buffer[4096];
  for (ssize_t got; error == 0 && (got = read(source, buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    error = got < 0 ? io_error::kShortWrite : WriteTo(old_fd_, {buffer, static_cast<std::size_t>(got)});
  }
  close(source);
  KeepOldAttributes(old_fd_);
  const int closed = SyncAndClose(old_fd_);
  return error != 0 ? error : closed;
}

// Owner and group first: changing them may clear the set-id bits. Done
// after the last write, since a write by another user clears them too.
void SafeFileWriter::KeepOldAttributes(int fd) {
  struct stat now {};
  if (fstat(fd, &now) != 0) return;
  if (now.st_uid != old_.st_uid || now.st_gid != old_.st_gid) {
    [[maybe_unused]] const int owned = fchown(fd, old_.st_uid, old_.st_gid);
  }
  if ((now.st_mode & 07777) != (old_.st_mode & 07777)) fchmod(fd, old_.st_mode & 07777);
}

void SafeFileWriter::Abandon() {
  CloseAll();
  Remove(temporary_);
  way_ = Way::kNone;
}

void SafeFileWriter::CloseAll() {
  if (fd_ >= 0) calls_.close(fd_);
  if (old_fd_ >= 0) calls_.close(old_fd_);
  fd_ = -1;
  old_fd_ = -1;
}
