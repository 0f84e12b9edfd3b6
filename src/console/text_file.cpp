/*
 * Saves a file so that the old content of a regular file stays in place until the new content is
 * complete. Begin follows links to the real path and creates a temporary file beside it, Store
 * writes into that, and Finish syncs, closes and renames it over the real path. Discard cleans up
 * after a failure or an abandoned save. A target that is not a regular file is written directly,
 * which an empty temp_path_ marks. The Posix operations report failure as a negated errno value,
 * and a global copy of the temporary path lets RemoveUnfinishedFile work without the object.
 */
#include "console/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "console/console.h"

namespace {

// The unfinished file's path, kept where a signal handler can reach it.
char g_unfinished_path[4096];

void RememberUnfinished(const std::string& path) {
  const std::size_t length = std::min(path.size(), sizeof g_unfinished_path - 1);
  std::memcpy(g_unfinished_path, path.data(), length);
  g_unfinished_path[length] = '\0';
}

void ForgetUnfinished() { g_unfinished_path[0] = '\0'; }

// "d/t.txt" gives "d", "/t.txt" gives "/" and a bare "t.txt" gives ".", so a name can always be
// joined on with a slash.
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

}  // namespace

// Takes a positive errno value, so callers negate what the operations return; a value without a
// case of its own passes through unchanged.
int CreateErrorNumber(int os_error) {
  switch (os_error) {
    case EROFS: return io_error::kWriteProtected;
    case ENOMEDIUM: return io_error::kNotReady;
    case ETXTBSY:
    case EBUSY: return io_error::kSharingViolation;
    default: return os_error;
  }
}

void RemoveUnfinishedFile() {
  // unlink is among the calls POSIX allows inside a signal handler.
  if (g_unfinished_path[0] != '\0') unlink(g_unfinished_path);
  g_unfinished_path[0] = '\0';
}

// The walk ends with success at the first path that cannot be read as a link, a missing one
// included, so a link to a missing file leads to its target being created. After 40 links it gives
// up with ELOOP, which also ends a circle of links.
int ReplacingFileSystem::ResolveLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::string target;
    if (ops_.LinkTarget(path, target) != 0) return 0;
    // A relative target counts from the link's own directory: "d/t.txt" pointing at "real.txt"
    // becomes "d/real.txt".
    path = (target.starts_with('/') ? "" : DirectoryOf(path) + "/") + target;
  }
  return ELOOP;
}

int ReplacingFileSystem::Begin(const std::string& name, int& handle) {
  if (fd_ >= 0) Discard();
  std::string path = name;
  if (const int error = ResolveLinks(path); error != 0) return CreateErrorNumber(error);
  FileStatus status;
  const int result = ops_.Status(path, status);
  if (result != 0 && result != -ENOENT) return CreateErrorNumber(-result);
  final_path_ = path;
  handle = 0;
  if (result == -ENOENT) return BeginReplacing(path, nullptr);
  if (status.regular) return BeginReplacing(path, &status);
  // Not a regular file (a device, a FIFO): nothing to keep, write it directly.
  const int fd = ops_.OpenForWriting(path, true);
  if (fd < 0) return CreateErrorNumber(-fd);
  fd_ = fd;
  temp_path_.clear();
  return 0;
}

int ReplacingFileSystem::BeginReplacing(const std::string& path, const FileStatus* old) {
  if (old != nullptr) {
    // The old file is replaced only where it could have been written.
    const int probe = ops_.OpenForWriting(path, false);
    if (probe < 0) return CreateErrorNumber(-probe);
    ops_.Close(probe);
  }
  // The temporary file must share the target's directory, because rename cannot cross file
  // systems. For "d/t.txt", process 42 and counter 0 the name is "d/.t.txt.42-0".
  const std::string prefix = DirectoryOf(path) + "/." + BaseNameOf(path) + ".";
  int fd = -EEXIST;
  // Only a name already taken is worth another try; any other error ends the loop at once.
  for (int attempt = 0; attempt < 100 && fd == -EEXIST; ++attempt) {
    temp_path_ = prefix + std::to_string(ops_.ProcessId()) + "-" + std::to_string(temp_counter_++);
    fd = ops_.CreateNew(temp_path_);
  }
  if (fd < 0) return CreateErrorNumber(-fd);
  // Recorded only once CreateNew has succeeded, so the path names a file made here.
  RememberUnfinished(temp_path_);
  if (old != nullptr) ops_.CopyAttributes(fd, *old);
  fd_ = fd;
  return 0;
}

int ReplacingFileSystem::Store(int, std::string_view bytes) {
  while (!bytes.empty()) {
    const long stored = ops_.Write(fd_, bytes);
    // An interrupted call stored nothing, so the same bytes are offered again.
    if (stored == -EINTR) continue;
    if (stored <= 0) return io_error::kShortWrite;
    bytes.remove_prefix(static_cast<std::size_t>(stored));
  }
  return 0;
}

int ReplacingFileSystem::Finish(int) {
  const bool direct = temp_path_.empty();
  // A direct target is not synced, since fsync fails on devices and FIFOs that do not support it.
  const bool synced = direct || ops_.Sync(fd_) == 0;
  const bool closed = ops_.Close(fd_) == 0;
  // Cleared even when the close failed, so that Discard below does not close the same number
  // twice.
  fd_ = -1;
  if (!synced || !closed) {
    Discard();
    return io_error::kShortWrite;
  }
  if (direct) return 0;
  if (const int result = ops_.Rename(temp_path_, final_path_); result != 0) {
    Discard();
    return CreateErrorNumber(-result);
  }
  // The temporary name no longer exists after the rename; forgetting it keeps later cleanup away
  // from it.
  temp_path_.clear();
  ForgetUnfinished();
  return 0;
}

void ReplacingFileSystem::Abandon(int) { Discard(); }

void ReplacingFileSystem::Discard() {
  if (fd_ >= 0) ops_.Close(fd_);
  fd_ = -1;
  if (!temp_path_.empty()) ops_.Remove(temp_path_);
  temp_path_.clear();
  ForgetUnfinished();
}

int PosixFileOps::LinkTarget(const std::string& path, std::string& target) {
  char buffer[4096];
  // readlink adds no terminating zero, so the length must come from its result.
  const ssize_t length = readlink(path.c_str(), buffer, sizeof buffer);
  if (length < 0) return -errno;
  target.assign(buffer, static_cast<std::size_t>(length));
  return 0;
}

int PosixFileOps::Status(const std::string& path, FileStatus& status) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return -errno;
  status.regular = S_ISREG(info.st_mode);
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  return 0;
}

int PosixFileOps::OpenForWriting(const std::string& path, bool truncate) {
  const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0));
  return fd < 0 ? -errno : fd;
}

int PosixFileOps::CreateNew(const std::string& path) {
  // O_EXCL makes an existing name fail with EEXIST, which BeginReplacing answers with the next
  // name.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  return fd < 0 ? -errno : fd;
}

int PosixFileOps::CopyAttributes(int fd, const FileStatus& status) {
  // The owner first: changing it may clear the set-user and set-group bits.
  [[maybe_unused]] const int owned = fchown(fd, status.owner, status.group);
  return fchmod(fd, static_cast<mode_t>(status.mode)) == 0 ? 0 : -errno;
}

long PosixFileOps::Write(int fd, std::string_view bytes) {
  const ssize_t stored = write(fd, bytes.data(), bytes.size());
  return stored < 0 ? -errno : static_cast<long>(stored);
}

int PosixFileOps::Sync(int fd) { return fsync(fd) == 0 ? 0 : -errno; }
int PosixFileOps::Close(int fd) { return close(fd) == 0 ? 0 : -errno; }

int PosixFileOps::Rename(const std::string& from, const std::string& to) {
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : -errno;
}

int PosixFileOps::Remove(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : -errno; }

int PosixFileOps::ProcessId() { return static_cast<int>(getpid()); }
