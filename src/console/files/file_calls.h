#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

/// Every system call that the file writer makes, by name.
enum class FileCall {
  kReadLink,
  kLinkStatus,
  kStat,
  kAccess,
  kOpen,  // an existing file
  kCreateUnnamed,
  kCreateNamed,
  kWrite,
  kReadAt,
  kSeek,
  kReserve,
  kTruncate,
  kSync,
  kClose,
  kDuplicate,
  kLock,
  kLink,
  kRename,
  kUnlink,
  kFileStatus,
  kChangeOwner,
  kChangeMode,
  kListAttributes,
  kGetAttribute,
  kSetAttribute,
  kRemoveAttribute,
};

/// The file writer's way to the operating system, so that a test can see
/// its calls in order and make any one of them fail, whatever the real
/// file system would do; the program uses this class as it is. It holds
/// every call the writer makes but geteuid, getrlimit and the signal mask,
/// which cannot fail, and the drawn names' random source. Each call gives
/// what the C library's gives, errno set on failure, and is made again when
/// a signal interrupts it, but after a hang-up of the terminal.
class FileCalls {
 public:
  virtual ~FileCalls() = default;
  static FileCalls& Real();

  ssize_t ReadLink(const std::string& path, char* target, std::size_t size);
  int LinkStatus(const std::string& path, struct stat& info);  // of a link itself, not its target
  int Stat(const std::string& path, struct stat& info);
  int Access(const std::string& path, int mode);
  int Open(const std::string& path, int flags);
  int CreateUnnamed(const std::string& directory);  // in that directory, for writing
  int CreateNamed(const std::string& path);         // only if the name is free
  ssize_t Write(int fd, const void* bytes, std::size_t count);
  ssize_t ReadAt(int fd, void* bytes, std::size_t count, off_t offset);
  off_t Seek(int fd, off_t offset);  // from the start
  int Reserve(int fd, off_t size);   // disk room up to `size`, the file's size kept
  int Truncate(int fd, off_t size);
  int Sync(int fd);
  int Close(int fd);
  int Duplicate(int fd);  // another descriptor of the same open file, its lock included
  /// A write lock on the whole file for as long as this open file lives, in
  /// any process that holds a descriptor of it; EAGAIN or EACCES while
  /// another open file holds one.
  int Lock(int fd);
  int Link(const std::string& from, const std::string& to);  // follows a link in `from`
  int Rename(const std::string& from, const std::string& to);
  /// As Rename, but only onto a free name: EEXIST where `to` is taken, EINVAL
  /// on a file system that cannot tell. A call of FileCall::kRename too.
  int RenameIfFree(const std::string& from, const std::string& to);
  int Unlink(const std::string& path);
  int FileStatus(int fd, struct stat& info);
  int ChangeOwner(int fd, uid_t owner, gid_t group);
  int ChangeMode(int fd, mode_t mode);
  ssize_t ListAttributes(int fd, char* names, std::size_t size);
  ssize_t GetAttribute(int fd, const std::string& name, char* value, std::size_t size);
  int SetAttribute(int fd, const std::string& name, const std::string& value);
  int RemoveAttribute(int fd, const std::string& name);

 protected:
  /// Asked before each call: 0 makes it, an error number fails it with that errno.
  virtual int Refusal(FileCall) { return 0; }
  /// How many of the `count` bytes of a write the disk takes.
  virtual std::size_t Room(std::size_t count) { return count; }

 private:
  /// Makes `call`, and again while a signal interrupts it, until the terminal hangs up.
  template <class Call>
  auto CallRetryingInterruptions(FileCall name, Call call);
};
