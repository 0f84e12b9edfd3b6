/*
 * Wraps the system calls on files, keeping their convention of -1 with the reason in errno. Each
 * call first asks Refusal, which can make it fail without reaching the kernel, and is made again
 * when a signal interrupts it, unless HungUp() tells it to give up. Close alone goes its own way,
 * since its descriptor must be released exactly once.
 */
#include "console/files/file_calls.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "console/handled_signals.h"

// `call` must report failure as -1 with errno set; the result type follows it, so int, ssize_t and
// off_t share this loop. A refusal looks to the caller like a kernel failure, and Refusal is asked
// again on each round. EINTR reaches the caller only when HungUp() holds.
template <class Call>
auto FileCalls::CallRetryingInterruptions(FileCall name, Call call) {
  for (;;) {
    decltype(call()) result = -1;
    if (const int error = Refusal(name); error != 0) {
      errno = error;
    } else {
      result = call();
    }
    if (result != -1 || errno != EINTR || HungUp()) return result;
  }
}

namespace {

// Made before main, not at the first call: a first call would take the C++
// runtime's guard, code of its own that the start need not reach.
FileCalls g_real_calls;

}  // namespace

FileCalls& FileCalls::Real() { return g_real_calls; }

// The target comes without a closing null, and a longer one is cut silently: a result equal to
// `size` may be incomplete, which ResolveLinks treats as too long.
ssize_t FileCalls::ReadLink(const std::string& path, char* target, std::size_t size) {
  return CallRetryingInterruptions(FileCall::kReadLink,
                                   [&] { return ::readlink(path.c_str(), target, size); });
}

// Describes the link itself, where Stat describes what it points at; the check on a link's owner
// needs this one.
int FileCalls::LinkStatus(const std::string& path, struct stat& info) {
  return CallRetryingInterruptions(FileCall::kLinkStatus, [&] { return ::lstat(path.c_str(), &info); });
}

int FileCalls::Stat(const std::string& path, struct stat& info) {
  return CallRetryingInterruptions(FileCall::kStat, [&] { return ::stat(path.c_str(), &info); });
}

// The kernel answers for the real user and group, not the effective ones that an open would use.
int FileCalls::Access(const std::string& path, int mode) {
  return CallRetryingInterruptions(FileCall::kAccess, [&] { return ::access(path.c_str(), mode); });
}

int FileCalls::Open(const std::string& path, int flags) {
  return CallRetryingInterruptions(FileCall::kOpen, [&] { return ::open(path.c_str(), flags); });
}

// The file has no name and vanishes with its last descriptor unless Link gives it one. The umask
// narrows the 0666. Some file systems cannot do this and fail the call.
int FileCalls::CreateUnnamed(const std::string& directory) {
  return CallRetryingInterruptions(FileCall::kCreateUnnamed, [&] {
    return ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  });
}

// O_EXCL fails with EEXIST if the name is taken, even by a dangling link, so an existing file is
// never opened here.
int FileCalls::CreateNamed(const std::string& path) {
  return CallRetryingInterruptions(FileCall::kCreateNamed, [&] {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  });
}

// May write fewer bytes than asked; the caller must go on from the returned count.
ssize_t FileCalls::Write(int fd, const void* bytes, std::size_t count) {
  return CallRetryingInterruptions(FileCall::kWrite, [&] { return ::write(fd, bytes, Room(count)); });
}

// Leaves the descriptor's own offset alone, so reading does not move the place of the next Write.
ssize_t FileCalls::ReadAt(int fd, void* bytes, std::size_t count, off_t offset) {
  return CallRetryingInterruptions(FileCall::kReadAt, [&] { return ::pread(fd, bytes, count, offset); });
}

off_t FileCalls::Seek(int fd, off_t offset) {
  return CallRetryingInterruptions(FileCall::kSeek, [&] { return ::lseek(fd, offset, SEEK_SET); });
}

// Sets blocks aside without changing the file's visible size. A size of 0 is refused with EINVAL.
int FileCalls::Reserve(int fd, off_t size) {
  return CallRetryingInterruptions(FileCall::kReserve,
                                   [&] { return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, size); });
}

int FileCalls::Truncate(int fd, off_t size) {
  return CallRetryingInterruptions(FileCall::kTruncate, [&] { return ::ftruncate(fd, size); });
}

int FileCalls::Sync(int fd) {
  return CallRetryingInterruptions(FileCall::kSync, [&] { return ::fsync(fd); });
}

// Not made again: a close that fails, or that a signal interrupts, has
// released the descriptor already, which may by then be another file's.
int FileCalls::Close(int fd) {
  // A refusal still lets the real close run, so no descriptor leaks; errno is set afterwards
  // because close may overwrite it.
  const int refused = Refusal(FileCall::kClose);
  int closed = ::close(fd);
  if (refused != 0) {
    errno = refused;
    closed = -1;
  }
  return closed != 0 && errno == EINTR ? 0 : closed;
}

// The copy shares the offset and any lock taken by Lock, which lasts until the last copy is
// closed.
int FileCalls::Duplicate(int fd) {
  return CallRetryingInterruptions(FileCall::kDuplicate, [&] { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); });
}

// Does not wait: a conflicting lock fails the call at once. The zeroed start and length cover the
// whole file, however far it grows, and the descriptor must be open for writing.
int FileCalls::Lock(int fd) {
  return CallRetryingInterruptions(FileCall::kLock, [&] {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &whole);
  });
}

// Following a link in `from` lets a /proc/self/fd entry stand for an open file, which is how an
// unnamed file can get a name. An existing `to` fails with EEXIST.
int FileCalls::Link(const std::string& from, const std::string& to) {
  return CallRetryingInterruptions(FileCall::kLink, [&] {
    return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW);
  });
}

int FileCalls::Rename(const std::string& from, const std::string& to) {
  return CallRetryingInterruptions(FileCall::kRename, [&] { return ::rename(from.c_str(), to.c_str()); });
}

// Fails with EEXIST where Rename would replace `to`. Both go by kRename, so Refusal cannot tell
// them apart.
int FileCalls::RenameIfFree(const std::string& from, const std::string& to) {
  return CallRetryingInterruptions(FileCall::kRename, [&] {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  });
}

int FileCalls::Unlink(const std::string& path) {
  return CallRetryingInterruptions(FileCall::kUnlink, [&] { return ::unlink(path.c_str()); });
}

int FileCalls::FileStatus(int fd, struct stat& info) {
  return CallRetryingInterruptions(FileCall::kFileStatus, [&] { return ::fstat(fd, &info); });
}

int FileCalls::ChangeOwner(int fd, uid_t owner, gid_t group) {
  return CallRetryingInterruptions(FileCall::kChangeOwner, [&] { return ::fchown(fd, owner, group); });
}

int FileCalls::ChangeMode(int fd, mode_t mode) {
  return CallRetryingInterruptions(FileCall::kChangeMode, [&] { return ::fchmod(fd, mode); });
}

// A size of 0 asks only how much room the names need, and too small a buffer fails with ERANGE;
// ReadWhole relies on both, here and in GetAttribute.
ssize_t FileCalls::ListAttributes(int fd, char* names, std::size_t size) {
  return CallRetryingInterruptions(FileCall::kListAttributes, [&] { return ::flistxattr(fd, names, size); });
}

ssize_t FileCalls::GetAttribute(int fd, const std::string& name, char* value, std::size_t size) {
  return CallRetryingInterruptions(FileCall::kGetAttribute,
                                   [&] { return ::fgetxattr(fd, name.c_str(), value, size); });
}

// Flags of 0 create the attribute or replace it, and passing the length keeps null bytes inside
// the value.
int FileCalls::SetAttribute(int fd, const std::string& name, const std::string& value) {
  return CallRetryingInterruptions(
      FileCall::kSetAttribute, [&] { return ::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0); });
}

int FileCalls::RemoveAttribute(int fd, const std::string& name) {
  return CallRetryingInterruptions(FileCall::kRemoveAttribute,
                                   [&] { return ::fremovexattr(fd, name.c_str()); });
}
