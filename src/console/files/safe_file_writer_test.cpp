#include "console/files/safe_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>

#include "console/files/file_names.h"
#include "console/files/unfinished_file.h"
#include "support/file_attributes.h"
#include "support/temp_directory.h"

namespace {

// Truncates a file that is there already and keeps its inode, owner and mode; a new one gets its
// mode from the umask. The stream is a temporary, so the content is flushed and the file closed
// before the function returns.
void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// Follows links. If the file cannot be examined the result stays all zeros, so a comparison with a
// real mode or link count then fails instead of reading stray memory.
struct stat StatusOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

// One call of a name failing: the `nth` one (counted from 1), or every one for 0.
struct Fault {
  FileCall call;
  int error;
  int nth = 0;
};

// The real calls, with failures where a test asks for them, a disk that
// may fill up, and every call made in order.
class ScriptedCalls final : public FileCalls {
 public:
  // A negative room stands for a disk that never fills; 0 is a disk that is full from the start.
  explicit ScriptedCalls(std::vector<Fault> faults = {}, long room = -1)
      : faults_(std::move(faults)), room_(room) {}

  // Holds refused calls too, since Refusal records a call before it decides on it. Counts and
  // positions taken from it are therefore of attempts, not of successes.
  std::vector<FileCall> made;
  std::function<void(FileCall)> watch;  // sees each call before it is made
  std::map<int, std::size_t> partial;   // the n-th write (from 1) stores at most this many bytes

  std::size_t Count(FileCall call) const { return std::count(made.begin(), made.end(), call); }
  // Where the first call of that name stands among all made; made.size() for none.
  std::size_t First(FileCall call) const {
    return static_cast<std::size_t>(std::find(made.begin(), made.end(), call) - made.begin());
  }

 protected:
  // Gives the error that the call is to fail with, or 0 to let it through. The call is recorded
  // and watched first, so a watcher sees the state of the disk just before the call, even before
  // one that will be refused.
  int Refusal(FileCall call) override {
    made.push_back(call);
    if (watch) watch(call);
    // Each kind of call is counted by itself: a fault {kWrite, EIO, 3} strikes the third write,
    // however many seeks or syncs lie between.
    const int count = ++counts_[call];
    for (const Fault& fault : faults_) {
      if (fault.call == call && (fault.nth == 0 || fault.nth == count)) return fault.error;
    }
    // A disk fills in two stages, as a real one does. With room 100 and 1000 bytes to store, the
    // first write is cut to 100 by Room, which leaves 0, and the next write is refused here with
    // ENOSPC.
    return call == FileCall::kWrite && room_ == 0 ? ENOSPC : 0;
  }
  // Says how many of `count` bytes a write may store, and takes them off the room that is left.
  // The smaller of the two limits wins: the cut set for this write, then the room on the disk.
  std::size_t Room(std::size_t count) override {
    // Relies on Refusal having counted this write already, so that the count is the write's own
    // number, starting from 1.
    if (const auto cut = partial.find(counts_[FileCall::kWrite]); cut != partial.end())
      count = std::min(count, cut->second);
    if (room_ < 0) return count;
    const std::size_t taken = std::min(count, static_cast<std::size_t>(room_));
    room_ -= static_cast<long>(taken);
    return taken;
  }

 private:
  std::vector<Fault> faults_;
  long room_;
  std::map<FileCall, int> counts_;
};

// Faults put in, the room on the disk (-1: as much as it has), and the
// number that the writer must give.
struct FaultCase {
  const char* what;
  std::vector<Fault> faults;
  long room;
  int expected;
};

// Gives the first number other than 0 from the three steps. Abandon is called only after a failed
// Write; after a failed Open or Close the writer must have cleaned up by itself, and the tests
// that look at the directory while `files` still lives check just that.
int WriteWhole(FileWriter& files, const std::string& path, const std::string& content) {
  if (const int error = files.Open(path); error != 0) return error;
  if (const int error = files.Write(content); error != 0) {
    files.Abandon();
    return error;
  }
  return files.Close();
}

// A process id that no process has any more.
pid_t DeadProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  // Until it is waited for, the ended child remains as a zombie and keeps its process id.
  waitpid(child, nullptr, 0);
  return child;
}

// Tries for an exclusive lock on the whole file (start and length 0) without waiting. The lock
// belongs to the open file description, not to the process, so it also conflicts with one held
// through another open of the file in the same process. The descriptor must be open for writing.
bool TryLock(int fd) {
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

// Another process that holds `path` open and locked, as a live writer holds
// its temporary, for as long as this lives; where asked (and root may), in
// a pid namespace of its own, as in a container sharing the directory.
class LockHolder {
 public:
  explicit LockHolder(const std::string& path, bool own_pid_namespace = false) {
    // The child reports over this pipe once it has tried for the lock, so the constructor does not
    // return before the outcome is known.
    int ready[2];
    if (pipe(ready) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      // unshare moves only children made afterwards into the new pid namespace, not the caller, so
      // a second fork is needed to get a process inside it. The process in between stays alive, as
      // the one that child_ names.
      if (own_pid_namespace && (unshare(CLONE_NEWPID) != 0 || fork() != 0)) {
        for (;;) pause();  // the holder is its child, process 1 of the new namespace
      }
      // Ties the holder's life to its parent's. With a namespace of its own the holder is a
      // grandchild, and the destructor kills only the process in between; the death of that one
      // then ends the holder and frees its lock.
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      const int fd = open(path.c_str(), O_RDWR);
      const char locked = fd >= 0 && TryLock(fd) ? 'y' : 'n';
      [[maybe_unused]] const ssize_t told = write(ready[1], &locked, 1);
      for (;;) pause();
    }
    char answer = 'n';
    // Blocks until the child's one byte arrives, so that the lock is in place before the test
    // starts its export. Should the read give nothing, the answer stays 'n' and locked() is false.
    [[maybe_unused]] const ssize_t got = read(ready[0], &answer, 1);
    locked_ = answer == 'y';
    close(ready[0]);
    close(ready[1]);
  }
  ~LockHolder() {
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  bool locked_ = false;
};

// Runs `body` in a child process; its exit status, or -1 when a signal ended it.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  // _exit leaves without running exit handlers or flushing buffers copied from the parent, so the
  // test program's output does not appear twice. Only the low 8 bits of the result get through,
  // enough for the numbers used here: 0, 1, 90 and 101.
  if (child == 0) _exit(body());
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With no new set given, sigprocmask changes nothing and only reports the mask; SIG_BLOCK is
// ignored then.
sigset_t BlockedSignals() {
  sigset_t now;
  sigprocmask(SIG_BLOCK, nullptr, &now);
  return now;
}

// Compares signal by signal, because sigset_t has no equality of its own and may hold bits that
// belong to no signal.
bool SameSignals(const sigset_t& a, const sigset_t& b) {
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&a, signal) != sigismember(&b, signal)) return false;
  }
  return true;
}

}  // namespace

TEST(ReplacingFiles, ReplacesALongerFileCompletelyAndKeepsItsPermissions) {
  TempDirectory dir;
  // Far longer than the three new bytes, so an overwrite that did not shorten the file would leave
  // a tail of x's. The mode 0640 differs from the 0644 that a new file gets under the common
  // umask.
  Put(dir / "t.txt", std::string(10000, 'x'));
  chmod((dir / "t.txt").c_str(), 0640);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  EXPECT_EQ(StatusOf(dir / "t.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

// Each case gives the old file an owner, group or mode that a file newly made by root in that
// directory would not have by itself, so the writer must set them. The new inode shows that they
// were carried over and not merely left alone by a write in place.
TEST(ReplacingFiles, AReplacedFileKeepsItsOwnerGroupAndSetIdBitsWhereThatMayBeSet) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
    // 0 leaves the directory as it is. Otherwise it becomes set-group-id with this group, and new
    // files in it start with group 4321 where the old file has 0.
    gid_t directory_group;  // new files here get it
  };
  const Case cases[] = {
      {"another owner and group, set-id bits", 1234, 5678, 06755, 0},
      {"the process's own, another group", 0, 5678, 0644, 0},
      {"the process's own, in a set-group-id directory", 0, 0, 0640, 4321},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    if (c.directory_group != 0) {
      ASSERT_EQ(chown(dir.path().c_str(), 0, c.directory_group), 0);
      chmod(dir.path().c_str(), 02755);
    }
    Put(dir / "t.txt", "old");
    ASSERT_EQ(chown((dir / "t.txt").c_str(), c.owner, c.group), 0);
    // Has to follow the chown, which on Linux clears the set-id bits of an executable file even
    // for root: 06755 set first would end as 0755.
    ASSERT_EQ(chmod((dir / "t.txt").c_str(), c.mode), 0);
    const ino_t before = StatusOf(dir / "t.txt").st_ino;
    SafeFileWriter files;
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << c.what;
    const struct stat info = StatusOf(dir / "t.txt");
    EXPECT_NE(info.st_ino, before) << c.what;  // a new file, not the old one written in place
    EXPECT_EQ(info.st_uid, c.owner) << c.what;
    EXPECT_EQ(info.st_gid, c.group) << c.what;
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.what;  // a change of owner after the mode would clear set-id
  }
}

TEST(ReplacingFiles, AReplacedFileKeepsItsExtendedAttributesAndAcl) {
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  chmod((dir / "t.txt").c_str(), 0644);
  const std::string acl = AclDenying(65534);
  ASSERT_EQ(setxattr((dir / "t.txt").c_str(), "user.note", "kept", 4, 0), 0);
  // Some file systems store user attributes but no ACLs; there the test still checks the user
  // attribute and leaves the ACL out.
  const bool has_acl =
      setxattr((dir / "t.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
  // Taken after the ACL is set, because an access ACL can change the group bits of the mode. The
  // mode to be kept is the one after that change, not 0644 as such.
  const struct stat before = StatusOf(dir / "t.txt");
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  const struct stat after = StatusOf(dir / "t.txt");
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(Attribute(dir / "t.txt", "user.note"), "kept");
  if (has_acl) {
    EXPECT_EQ(Attribute(dir / "t.txt", "system.posix_acl_access"), acl);
  }
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

// Where the new file cannot be rid of the ACL it got, the old file is
// written in place.
TEST(ReplacingFiles, AReplacedFileTakesNoAclFromItsDirectory) {
  for (const bool removal_refused : {false, true}) {
    TempDirectory dir;
    Put(dir / "t.txt", "old");
    chmod((dir / "t.txt").c_str(), 0640);
    const std::string acl = AclDenying(65534);
    if (setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
      GTEST_SKIP() << "no ACLs on this file system";
    ScriptedCalls calls(removal_refused ? std::vector<Fault>{{FileCall::kRemoveAttribute, EPERM}}
                                        : std::vector<Fault>{});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << removal_refused;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << removal_refused;
    EXPECT_EQ(Attribute(dir / "t.txt", "system.posix_acl_access"), "none") << removal_refused;
    EXPECT_EQ(StatusOf(dir / "t.txt").st_mode & 07777, 0640u) << removal_refused;
  }
}

TEST(ReplacingFiles, ANewFileGetsTheUsualPermissions) {
  TempDirectory dir;
  // Fixes the umask so that the result does not depend on the caller's: 0666 without 022 is 0644.
  // The mask belongs to the whole process, so it is put back before the check.
  const mode_t mask = umask(022);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "abc"), 0);
  umask(mask);
  EXPECT_EQ(StatusOf(dir / "t.txt").st_mode & 07777, 0644u);
}

TEST(ReplacingFiles, ALinkKeepsPointingAtTheReplacedFile) {
  TempDirectory dir;
  Put(dir / "real.txt", "old");
  ASSERT_EQ(symlink("real.txt", (dir / "t.txt").c_str()), 0);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  // readlink adds no terminating null; the zeroed buffer, with its last byte kept out of the call,
  // provides it.
  char target[64] = {};
  ASSERT_GT(readlink((dir / "t.txt").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.txt");
  EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
}

TEST(ReplacingFiles, ADeviceIsWrittenDirectly) {
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, "/dev/null", "abc"), 0);
  // A rename over the name, which root could do, would leave a regular file where the device was.
  EXPECT_TRUE(S_ISCHR(StatusOf("/dev/null").st_mode));
}

TEST(ReplacingFiles, FailuresLeaveTheOldFileAsItWasAndNoTemporaryFile) {
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  const FaultCase cases[] = {
      {"old file may not be written", {{FileCall::kOpen, EACCES}}, -1, EACCES},
      {"read-only file system", {{FileCall::kOpen, EROFS}}, -1, 150},
      {"busy", {{FileCall::kOpen, ETXTBSY}}, -1, 5},
      {"a busy device", {{FileCall::kOpen, EBUSY}}, -1, 5},
      {"no room for a new file", {{FileCall::kCreateUnnamed, ENOSPC}}, -1, ENOSPC},
      {"no unnamed files, and no room for a named one",
       {no_unnamed, {FileCall::kCreateNamed, ENOSPC}},
       -1,
       ENOSPC},
      {"no medium", {{FileCall::kCreateUnnamed, ENOMEDIUM}}, -1, 152},
      {"disk full after some bytes", {}, 100, 101},
      {"disk full at once", {}, 0, 101},
      {"disk full after some bytes, named temporary", {no_unnamed}, 100, 101},
      {"close failing", {{FileCall::kClose, EIO}}, -1, 101},
      {"sync failing", {{FileCall::kSync, EIO}}, -1, 101},
      {"no room for the temporary name", {{FileCall::kLink, ENOSPC}}, -1, ENOSPC},
      {"the rename failing", {{FileCall::kRename, ENOSPC}}, -1, ENOSPC},
      {"its status unknown", {{FileCall::kStat, EIO}}, -1, EIO},
      // Never written in place for that: names that others made close no way.
      {"every temporary name taken, the drawn ones too", {{FileCall::kLink, EEXIST}}, -1, EEXIST},
      {"every temporary name taken, the drawn ones too, named temporary",
       {no_unnamed, {FileCall::kCreateNamed, EEXIST}},
       -1,
       EEXIST},
  };
  for (const FaultCase& c : cases) {
    TempDirectory dir;
    Put(dir / "t.txt", "the old table");
    ScriptedCalls calls(c.faults, c.room);
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", std::string(1000, 'n')), c.expected) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "the old table") << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

TEST(ReplacingFiles, AFailedFirstExportLeavesNoFile) {
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  const FaultCase cases[] = {
      {"disk full", {}, 10, 101},
      {"close failing after the name was given", {{FileCall::kClose, EIO}}, -1, 101},
      {"sync failing", {{FileCall::kSync, EIO}}, -1, 101},
      {"the link refused", {{FileCall::kLink, ENOSPC}}, -1, ENOSPC},
      {"named temporary, disk full", {no_unnamed}, 10, 101},
      {"named temporary, close failing", {no_unnamed, {FileCall::kClose, EIO}}, -1, 101},
      {"named temporary, rename failing", {no_unnamed, {FileCall::kRename, ENOSPC}}, -1, ENOSPC},
      {"the link under its own name failing", {{FileCall::kLink, EIO, 1}}, -1, 5},
  };
  for (const FaultCase& c : cases) {
    TempDirectory dir;
    ScriptedCalls calls(c.faults, c.room);
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", std::string(1000, 'n')), c.expected) << c.what;
    EXPECT_TRUE(dir.Names().empty()) << c.what;
  }
}

TEST(ReplacingFiles, ErrorNumbersOfARefusedCreate) {
  // Four system errors become the program's own numbers, two of them the same one; the rest pass
  // unchanged.
  EXPECT_EQ(ReportNumberOfSystemError(EROFS), 150);
  EXPECT_EQ(ReportNumberOfSystemError(ENOMEDIUM), 152);
  EXPECT_EQ(ReportNumberOfSystemError(ETXTBSY), 5);
  EXPECT_EQ(ReportNumberOfSystemError(EBUSY), 5);
  EXPECT_EQ(ReportNumberOfSystemError(EACCES), EACCES);
  EXPECT_EQ(ReportNumberOfSystemError(ENOENT), ENOENT);
}

TEST(ReplacingFiles, WritingOrClosingWithNoFileOpenGives103) {
  SafeFileWriter files;
  EXPECT_EQ(files.Write("abc"), 103);
  EXPECT_EQ(files.Close(), 103);
}

// Each fault stops the new file from taking the old one's place, yet the export must succeed. The
// inode, owner, group, mode and attribute staying the same, with no other name in the directory,
// show that the old file itself was written.
TEST(ReplacingFiles, WhereTheNewFileCannotBePutInPlaceTheOldOneIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
  };
  // The refused change of mode is limited to the first one, so that a later change in the same
  // export goes through.
  const Case cases[] = {
      {"the directory refuses a new file", {{FileCall::kCreateUnnamed, EACCES}}},
      {"the rename is refused", {{FileCall::kRename, EPERM}}},
      {"no unnamed files here, and the rename refused",
       {{FileCall::kCreateUnnamed, EOPNOTSUPP}, {FileCall::kRename, EPERM}}},
      {"an attribute the process may not write", {{FileCall::kSetAttribute, EPERM}}},
      {"an owner the process may not give", {{FileCall::kChangeOwner, EPERM}}},
      {"a mode the process may not give", {{FileCall::kChangeMode, EPERM, 1}}},
      {"the old file's attributes unreadable", {{FileCall::kListAttributes, EACCES}}},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    TempDirectory dir;
    Put(dir / "t.txt", std::string(5000, 'o'));
    chmod((dir / "t.txt").c_str(), 0604);
    // Gives the writer an attribute to carry over; without one, the case that refuses
    // kSetAttribute would have nothing to strike.
    ASSERT_EQ(setxattr((dir / "t.txt").c_str(), "user.note", "kept", 4, 0), 0);
    if (root) {  // so that a new file would need another owner
      ASSERT_EQ(chown((dir / "t.txt").c_str(), 1234, 5678), 0);
    }
    const struct stat before = StatusOf(dir / "t.txt");
    ScriptedCalls calls(c.faults);
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << c.what;
    const struct stat after = StatusOf(dir / "t.txt");
    // When not run as root the old file belongs to the process already, so a new file has the
    // right owner from the start and the chown fault need not be met. The file may then be
    // replaced after all, and its inode is not checked.
    if (root || c.faults[0].call != FileCall::kChangeOwner) {
      EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    }
    EXPECT_EQ(after.st_mode & 07777, 0604u) << c.what;
    EXPECT_EQ(after.st_uid, before.st_uid) << c.what;
    EXPECT_EQ(after.st_gid, before.st_gid) << c.what;
    EXPECT_EQ(Attribute(dir / "t.txt", "user.note"), "kept") << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

// A file system without extended attributes (vfat, NFSv3) has none to
// keep: the new file takes the old one's place as anywhere else.
TEST(ReplacingFiles, WithoutExtendedAttributesTheNewFileStillTakesTheOldOnesPlace) {
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  const ino_t before = StatusOf(dir / "t.txt").st_ino;
  ScriptedCalls calls({{FileCall::kListAttributes, ENOTSUP}});
  SafeFileWriter files(calls);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  EXPECT_NE(StatusOf(dir / "t.txt").st_ino, before);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

TEST(ReplacingFiles, InPlaceTheOldContentStaysUntilTheWholeNewContentHasRoom) {
  const Fault no_reserving = {FileCall::kReserve, EOPNOTSUPP};
  const FaultCase cases[] = {
      {"no room to reserve", {{FileCall::kReserve, ENOSPC}}, -1, 101},
      {"no reserving, and no room to grow", {no_reserving}, 0, 101},
      {"no reserving, and room for part of the growth", {no_reserving}, 3000, 101},
      {"no reserving, room enough", {no_reserving}, -1, 0},
      {"room enough", {}, -1, 0},
  };
  // The table grows from 2000 to 8812 bytes, by 6812. Room for 3000 therefore covers only part of
  // the growth, and the writer must cut the file back to its old length before it reports 101.
  const std::string old_table(2000, 'o');
  const std::string new_table(8812, 'n');
  for (const FaultCase& c : cases) {
    TempDirectory dir;
    Put(dir / "t.txt", old_table);
    ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);  // so it is written in place
    ScriptedCalls calls(c.faults, c.room);
    SafeFileWriter files(calls);
    ASSERT_EQ(files.Open(dir / "t.txt"), 0) << c.what;
    ASSERT_EQ(files.Write(new_table), 0) << c.what;
    // Open and Write leave the old file alone on this path; the content waits in memory until
    // Close, when its full size is known.
    EXPECT_EQ(ReadFile(dir / "t.txt"), old_table) << c.what << ": written before Close";
    EXPECT_EQ(files.Close(), c.expected) << c.what;
    // Read through the other link: a rename over t.txt would give that name a new inode and leave
    // copy.txt with the old table, so the new content here proves a write in place.
    EXPECT_EQ(ReadFile(dir / "copy.txt"), c.expected == 0 ? new_table : old_table) << c.what;
    EXPECT_EQ(StatusOf(dir / "t.txt").st_nlink, 2u) << c.what;
  }
}

TEST(ReplacingFiles, InPlaceNoEndingSignalLandsWhileTheOldContentIsReplaced) {
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);
  ScriptedCalls calls;
  int unblocked = 0, checked = 0;
  calls.watch = [&](FileCall call) {
    // Only the calls that change the file matter here. SIGTERM and SIGHUP are tried as examples of
    // signals that would end the process between the write and the cut.
    if (call != FileCall::kWrite && call != FileCall::kTruncate) return;
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    ++checked;
    if (!sigismember(&now, SIGTERM) || !sigismember(&now, SIGHUP)) ++unblocked;
  };
  SafeFileWriter files(calls);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(calls.Count(FileCall::kWrite), 1u);  // the whole table in one go
  // One write and one cut. The cut is made although old and new content are both three bytes long.
  EXPECT_EQ(checked, 2);
  EXPECT_EQ(unblocked, 0);
}

TEST(ReplacingFiles, AnInPlaceWriteOfOnesOwnSetIdFileSetsTheModeBack) {
  if (geteuid() != 0) GTEST_SKIP() << "the case needs root to drop to another user";
  TempDirectory top;
  const std::string dir = top / "case";
  mkdir(dir.c_str(), 0755);  // the user may not add names here
  Put(dir + "/t.txt", "old");
  ASSERT_EQ(chown((dir + "/t.txt").c_str(), 65534, 65534), 0);
  chmod((dir + "/t.txt").c_str(), 04751);
  chmod(top.path().c_str(), 0755);
  const ino_t before = StatusOf(dir + "/t.txt").st_ino;
  const pid_t child = fork();
  if (child == 0) {
    // Entered as root, so the way there need not be open to the user (a private TMPDIR).
    if (chdir(dir.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(90);
    SafeFileWriter files;
    _exit(WriteWhole(files, "t.txt", "new"));
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadFile(dir + "/t.txt"), "new");
  const struct stat after = StatusOf(dir + "/t.txt");
  EXPECT_EQ(after.st_ino, before);
  EXPECT_EQ(after.st_mode & 07777, 04751u);  // the write cleared the bit, the owner set it back
}

// The content has to be synced before the link or rename, or a power failure could leave the
// table's name on a file whose bytes never reached the disk.
TEST(ReplacingFiles, TheNewFileIsOnTheDiskBeforeItHasAName) {
  struct Case {
    const char* what;
    bool old_file;
    std::vector<Fault> faults;
  };
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  const Case cases[] = {
      {"a first table, linked", false, {}},
      {"a replacement, linked then renamed", true, {}},
      {"a first table, named temporary", false, {no_unnamed}},
      {"a replacement, named temporary", true, {no_unnamed}},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    if (c.old_file) Put(dir / "t.txt", "old");
    ScriptedCalls calls(c.faults);
    SafeFileWriter files(calls);
    ASSERT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << c.what;
    const std::size_t synced = calls.First(FileCall::kSync);
    ASSERT_LT(synced, calls.made.size()) << c.what;
    // Not every way makes both calls: a first table from an unnamed file is linked without a
    // rename, and a named temporary is renamed without a link. First then gives made.size(), which
    // lies after the sync, so the check for the call not made passes.
    EXPECT_LT(synced, calls.First(FileCall::kLink)) << c.what;
    EXPECT_LT(synced, calls.First(FileCall::kRename)) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << c.what;
  }
}

TEST(ReplacingFiles, WithoutUnnamedFilesANamedTemporaryServes) {
  // Three answers that all mean there are no unnamed files to be had here; Linux gives EISDIR
  // where the kernel does not know the request and EOPNOTSUPP where the file system does not offer
  // it. They lead to a named temporary, unlike EACCES, which leads to writing in place, and
  // ENOSPC, which ends the export.
  for (const int refusal : {EOPNOTSUPP, EISDIR, EINVAL}) {
    TempDirectory dir;
    Put(dir / "t.txt", "old");
    ScriptedCalls calls({{FileCall::kCreateUnnamed, refusal}});
    SafeFileWriter files(calls);
    ASSERT_EQ(files.Open(dir / "t.txt"), 0) << refusal;
    EXPECT_EQ(dir.Names().size(), 2u) << refusal;  // the temporary beside the old file
    ASSERT_EQ(files.Write("new"), 0);
    EXPECT_EQ(files.Close(), 0) << refusal;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << refusal;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << refusal;
  }
}

TEST(ReplacingFiles, ATakenTemporaryNameIsPassedOver) {
  for (const bool old_file : {false, true}) {
    TempDirectory dir;
    if (old_file) Put(dir / "t.txt", "old");
    // Takes the first slot, so the writer must notice that the name is in use and go on to
    // another. The lock matters as much as the name: unlocked, the file would count as a leftover
    // and be removed.
    const std::string taken = TemporaryName(dir / "t.txt", 0);
    Put(taken, "someone's");
    const LockHolder live_writer(taken);
    ASSERT_TRUE(live_writer.locked());
    ScriptedCalls calls({{FileCall::kCreateUnnamed, EOPNOTSUPP}});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << old_file;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << old_file;
    EXPECT_EQ(ReadFile(taken), "someone's") << old_file;
    EXPECT_EQ(dir.Names().size(), 2u) << old_file;
  }
}

TEST(ReplacingFiles, ACallThatASignalInterruptsIsMadeAgain) {
  struct Case {
    const char* what;
    bool old_file, hard_link;
    FileCall call;
  };
  // Each call is made again after EINTR except close. On Linux an interrupted close has already
  // released the descriptor, and a second one could hit a descriptor that was opened with the same
  // number in between.
  const Case cases[] = {
      {"opening the old file", true, false, FileCall::kOpen},
      {"making the unnamed file", false, false, FileCall::kCreateUnnamed},
      {"a write", false, false, FileCall::kWrite},
      {"the sync", false, false, FileCall::kSync},
      {"the link", false, false, FileCall::kLink},
      {"the rename", true, false, FileCall::kRename},
      {"an interrupted close, which has closed", false, false, FileCall::kClose},
      {"keeping the owner", true, false, FileCall::kFileStatus},
      {"keeping the attributes", true, false, FileCall::kListAttributes},
      {"keeping the mode", true, false, FileCall::kChangeMode},
      {"reserving room in place", true, true, FileCall::kReserve},
      {"cutting the old file in place", true, true, FileCall::kTruncate},
      {"reading the old bytes in place", true, true, FileCall::kReadAt},
      {"locking the new file", false, false, FileCall::kLock},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    if (c.old_file) Put(dir / "t.txt", std::string(5000, 'o'));
    if (c.hard_link) {
      ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0) << c.what;
    }
    // Only the first call of the kind is interrupted; a fault on every one would leave the retry
    // no way to succeed.
    ScriptedCalls calls({{c.call, EINTR, 1}});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << c.what;
    // Shows that the export reached the call at all, so a case cannot pass because its fault was
    // never met.
    EXPECT_GE(calls.Count(c.call), 1u) << c.what;
  }
}

TEST(ReplacingFiles, NoNamedFileExistsUntilTheTableIsComplete) {
  TempDirectory dir;
  SafeFileWriter files;
  ASSERT_EQ(files.Open(dir / "t.txt"), 0);
  ASSERT_EQ(files.Write("abc"), 0);
  // Holds only where the temporary directory's file system offers unnamed files; elsewhere the
  // named temporary would show here.
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(files.Close(), 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
  EXPECT_EQ(ReadFile(dir / "t.txt"), "abc");
}

// What a KILL left (the writer's own user, its exact names, nobody holding
// them) goes; everything else stays, a temporary of a live writer above all.
TEST(ReplacingFiles, OnlyTheLeftoversOfDeadWritersOfThisUserGo) {
  TempDirectory dir;
  const std::string table = dir / "t.txt";
  // The two ends of the range of slots, so a sweep that stops one short, or looks only at the
  // first, is caught.
  const std::vector<std::string> left = {TemporaryName(table, 0), TemporaryName(table, kTemporarySlots - 1)};
  // Apart from the first, these are near misses of a temporary's name: a leading zero, no number,
  // a letter after the number, no leading dot, another table's name, one slot past the last.
  // Removing them would mean deleting files that no writer of this table made.
  const std::vector<std::string> kept = {
      TemporaryName(table, 1),  // held by a live writer
      dir / ".t.txt.part-01",
      dir / ".t.txt.part-",
      dir / ".t.txt.part-0x",
      dir / "t.txt.part-0",
      dir / ".u.txt.part-0",
      TemporaryName(table, kTemporarySlots),
      dir / (".t.txt." + std::to_string(DeadProcess()) + "-0"),  // the old way of naming them
  };
  for (const std::string& name : left) Put(name, "left");
  for (const std::string& name : kept) Put(name, "kept");
  const LockHolder live_writer(TemporaryName(table, 1));
  ASSERT_TRUE(live_writer.locked());
  // Names inside the range of slots whose entries are not regular files: a directory, a FIFO and a
  // link. The name alone must not be enough for a removal.
  std::vector<std::string> odd_files = {TemporaryName(table, 2), TemporaryName(table, 3),
                                        TemporaryName(table, 4)};
  ASSERT_EQ(mkdir(odd_files[0].c_str(), 0755), 0);
  ASSERT_EQ(mkfifo(odd_files[1].c_str(), 0644), 0);  // opened, it would wait for a writer
  ASSERT_EQ(symlink((dir / ".t.txt.part-01").c_str(), odd_files[2].c_str()), 0);
  if (geteuid() == 0) {
    odd_files.push_back(TemporaryName(table, 5));
    // Root could delete this one too, so only the comparison of owners keeps it.
    Put(odd_files.back(), "another user's");
    ASSERT_EQ(chown(odd_files.back().c_str(), 1234, 1234), 0);
  }
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, table, "new"), 0);
  std::vector<std::string> expected = {"t.txt"};
  for (const auto& names : {kept, odd_files}) {
    // Names() gives bare names, so the directory and the slash after it are cut off.
    for (const std::string& name : names) expected.push_back(name.substr(dir.path().size() + 1));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
  // The name alone proves little, as a removed file could have been made again under it; the
  // content shows that it is still the live writer's.
  EXPECT_EQ(ReadFile(TemporaryName(table, 1)), "kept");
}

// A table that its owner may write but not read leaves a temporary of the
// same mode when its writer is killed before the rename; the sweep takes it
// all the same, or it would hold its name for ever.
TEST(ReplacingFiles, TheLeftoverOfATableThatMayBeWrittenButNotReadGoes) {
  if (geteuid() != 0) GTEST_SKIP() << "the case needs root to drop to another user";
  TempDirectory top;
  const std::string leftover = TemporaryName(top / "t.txt", 0);
  for (const std::string& name : {top / "t.txt", leftover}) {
    Put(name, "old");
    ASSERT_EQ(chown(name.c_str(), 65534, 65534), 0);
    // With 0200 the owner can open the file for writing only. A sweep that opened leftovers for
    // reading would be refused and leave this one. The restriction binds only because the export
    // runs as user 65534 and not as root.
    ASSERT_EQ(chmod(name.c_str(), 0200), 0);
  }
  // The user must own the directory to remove the leftover and to put the new file in the old
  // one's place.
  ASSERT_EQ(chown(top.path().c_str(), 65534, 65534), 0);
  const int status = InChild([&] {
    // Entered as root, so that a private TMPDIR above it does not stop the user.
    if (chdir(top.path().c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 90;
    SafeFileWriter files;
    return WriteWhole(files, "t.txt", "new");
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(top.Names(), std::vector<std::string>{"t.txt"});
}

// Another export removes the leftover and makes its own temporary under the
// name while this one's sweep opens and locks the old file: the new one stays.
TEST(ReplacingFiles, ATemporaryMadeAgainWhileTheSweepLocksTheLeftoverStays) {
  TempDirectory dir;
  const std::string name = TemporaryName(dir / "t.txt", 0);
  Put(name, "left");
  std::unique_ptr<LockHolder> other_writer;
  ScriptedCalls calls;
  calls.watch = [&](FileCall call) {
    // Acts on the first lock only, which is the sweep's; other_writer being set keeps the later
    // lock, on the writer's own file, from setting this off again.
    if (call != FileCall::kLock || other_writer) return;
    // The sweep has the old inode open by now, while the name is about to lead to a new one. Its
    // lock on the old inode still succeeds, since nobody holds that, so only a second look at what
    // the name leads to can keep the rival's file from being deleted.
    unlink(name.c_str());
    Put(name, "another export's");
    other_writer = std::make_unique<LockHolder>(name);
  };
  SafeFileWriter files(calls);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  ASSERT_TRUE(other_writer && other_writer->locked());
  EXPECT_EQ(ReadFile(name), "another export's");
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
}

TEST(ReplacingFiles, ATemporaryHeldInAnotherPidNamespaceStays) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may make a pid namespace";
  TempDirectory dir;
  const std::string held = TemporaryName(dir / "t.txt", 0);
  Put(held, "a live export's");
  // The holder is process 1 of its own namespace, so its process id says nothing to this writer.
  // The lock is on the file itself and shows across namespaces that the writer lives.
  const LockHolder container_writer(held, true);
  ASSERT_TRUE(container_writer.locked());
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(held), "a live export's");
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
}

TEST(ReplacingFiles, RemovingLeftTemporariesNeverStopsAnExport) {
  // Each fault strikes one step of the sweep: examining, opening, locking, checking or removing
  // the leftover. Opening, locking and checking fail only the first time, because the export needs
  // the same kinds of calls later for its own file.
  const Fault faults[] = {{FileCall::kLinkStatus, EACCES},
                          {FileCall::kOpen, EACCES, 1},
                          {FileCall::kLock, EAGAIN, 1},
                          {FileCall::kFileStatus, EIO, 1},
                          {FileCall::kUnlink, EACCES}};
  for (const Fault& fault : faults) {
    TempDirectory dir;
    const std::string left = TemporaryName(dir / "t.txt", 0);
    Put(left, "left");
    ScriptedCalls calls({fault});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
    // The leftover still being there proves that the fault met the sweep; the export succeeds
    // beside it by another way than that name.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{".t.txt.part-0", "t.txt"}));
  }
}

// Until it has the table's name, a temporary is locked: another export's
// sweep leaves it alone.
TEST(ReplacingFiles, TheTemporaryStaysLockedUntilItIsRenamed) {
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  for (const auto& faults : {std::vector<Fault>{}, std::vector<Fault>{no_unnamed}}) {
    TempDirectory dir;
    Put(dir / "t.txt", "old");
    ScriptedCalls calls(faults);
    int renames = 0, lockable = 0;
    calls.watch = [&](FileCall call) {
      if (call != FileCall::kRename) return;
      ++renames;
      // Looks at the temporary in the last moment before it gets the table's name, in both ways of
      // making it. The directory starts without leftovers, so slot 0 is the one in use.
      const int fd = open(TemporaryName(dir / "t.txt", 0).c_str(), O_RDWR);
      // Works from within the writer's own process, because locks of this kind conflict between
      // separate opens of a file. Getting the lock would mean that another export's sweep could
      // get it too, and delete the file just before the rename.
      if (fd >= 0 && TryLock(fd)) ++lockable;
      if (fd >= 0) close(fd);
    };
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
    // Makes sure that the watcher ran, since without a rename the count of lockable files would be
    // 0 for no good reason.
    EXPECT_EQ(renames, 1) << faults.size();
    EXPECT_EQ(lockable, 0) << faults.size();
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
  }
}

// A chain of links, absolute and relative targets mixed: the table is
// written into the last one's file, and every link stays.
TEST(ReplacingFiles, EveryLinkOfAChainIsFollowed) {
  // Without an old file the last link points at nothing; the table must then be created at that
  // target and must not replace a link.
  for (const bool old_file : {true, false}) {
    TempDirectory dir;
    mkdir((dir / "sub").c_str(), 0755);
    if (old_file) Put(dir / "real.txt", "old");
    ASSERT_EQ(symlink((dir / "sub/first").c_str(), (dir / "t.txt").c_str()), 0);  // absolute
    ASSERT_EQ(symlink("second", (dir / "sub/first").c_str()), 0);                 // relative, same directory
    // Counts from the directory of the link, sub, and not from that of t.txt or of the process; a
    // target joined to the wrong directory would miss real.txt.
    ASSERT_EQ(symlink("../real.txt", (dir / "sub/second").c_str()), 0);           // relative, up
    SafeFileWriter files;
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << old_file;
    EXPECT_EQ(ReadFile(dir / "real.txt"), "new") << old_file;
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"real.txt", "sub", "t.txt"})) << old_file;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "t.txt")) << old_file;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sub/first")) << old_file;
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "sub/second")) << old_file;
  }
}

// In a sticky directory that anyone may write, as the kernel would do it:
// root follows another user's link only when that user owns the directory.
TEST(ReplacingFiles, AnotherUsersLinkInAStickySharedDirectoryIsNotFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "the links need another owner, which only root may give";
  struct Case {
    const char* what;
    mode_t directory_mode;
    uid_t directory_owner, link_owner;
    bool followed;
  };
  // A link is refused only when all of this holds: the directory is sticky, anyone may write in
  // it, and the link's owner is neither the process's user nor the directory's owner. Each of the
  // other cases changes one of these conditions and is followed.
  const Case cases[] = {
      {"another user's link", 01777, 0, 1234, false},          {"one's own link", 01777, 0, 0, true},
      {"the directory owner's link", 01777, 1234, 1234, true}, {"not sticky", 0777, 0, 1234, true},
      {"sticky, not writable by all", 01775, 0, 1234, true},
  };
  for (const Case& c : cases) {
    TempDirectory top;
    const std::string shared = top / "shared";
    mkdir(shared.c_str(), 0755);
    ASSERT_EQ(chown(shared.c_str(), c.directory_owner, 0), 0);
    // Set with chmod because the mode given to mkdir is reduced by the umask: 01777 would lose its
    // write bits for others under 022, and the first case would no longer test a shared directory.
    chmod(shared.c_str(), c.directory_mode);
    Put(top / "secret", "root's");
    ASSERT_EQ(symlink((top / "secret").c_str(), (shared + "/t.txt").c_str()), 0);
    // Changes the owner of the link itself; a plain chown would follow it and give away the
    // target.
    ASSERT_EQ(lchown((shared + "/t.txt").c_str(), c.link_owner, c.link_owner), 0);
    SafeFileWriter files;
    EXPECT_EQ(WriteWhole(files, shared + "/t.txt", "new"), c.followed ? 0 : EACCES) << c.what;
    EXPECT_EQ(ReadFile(top / "secret"), c.followed ? "new" : "root's") << c.what;
    EXPECT_EQ(top.Names(), (std::vector<std::string>{"secret", "shared"})) << c.what;
    EXPECT_TRUE(std::filesystem::is_symlink(shared + "/t.txt")) << c.what;
  }
}

// The old table is hard-linked, so it is written in place: whatever fails
// before the cut is done, it ends whole, shorter or longer than the new one.
TEST(ReplacingFiles, InPlaceAFailedWriteOrCutPutsTheOldTableBack) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    std::map<int, std::size_t> partial;
    bool grows = false;  // the case needs an old table shorter than the new one
  };
  // The faults strike one numbered call only, so the later writes and cuts that put the old table
  // back go through. In the last case write 1 makes the 2000-byte file grow, write 2 starts the
  // overwrite and stores 1000 bytes, and write 3 fails. With an old table of 13300 bytes there is
  // no growth, the numbers would shift, and so that size is skipped.
  const Case cases[] = {
      {"the cut failing with EIO", {{FileCall::kTruncate, EIO, 1}}, {}},
      {"the cut failing with ENOSPC", {{FileCall::kTruncate, ENOSPC, 1}}, {}},
      {"the cut failing with EACCES", {{FileCall::kTruncate, EACCES, 1}}, {}},
      {"the write failing at once", {{FileCall::kWrite, EIO, 1}}, {}},
      {"a short write, then a failing one", {{FileCall::kWrite, ENOSPC, 2}}, {{1, 3000}}},
      {"no reserving, a short overwrite",
       {{FileCall::kReserve, EOPNOTSUPP}, {FileCall::kWrite, EIO, 3}},
       {{2, 1000}},
       true},
  };
  const std::string new_table(8812, 'n');
  // One old table longer than the 8812 new bytes, where the end of the old one must survive until
  // the cut, and one shorter, where putting it back also means removing the growth.
  for (const std::size_t old_size : {13300u, 2000u}) {
    std::string old_table;
    // A running alphabet instead of one letter, so that bytes put back at the wrong offset show.
    for (std::size_t i = 0; i < old_size; ++i) old_table += static_cast<char>('a' + i % 26);
    for (const Case& c : cases) {
      if (c.grows && old_size > new_table.size()) continue;
      TempDirectory dir;
      Put(dir / "t.txt", old_table);
      ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);
      ScriptedCalls calls(c.faults);
      calls.partial = c.partial;
      SafeFileWriter files(calls);
      EXPECT_EQ(WriteWhole(files, dir / "t.txt", new_table), 101) << c.what << ", old " << old_size;
      // Compared as a bool so that a failure prints the length it found and not two tables of
      // thousands of bytes.
      EXPECT_TRUE(ReadFile(dir / "t.txt") == old_table)
          << c.what << ", old " << old_size << ": " << ReadFile(dir / "t.txt").size() << " bytes";
      EXPECT_EQ(StatusOf(dir / "t.txt").st_nlink, 2u) << c.what;
    }
  }
}

// Once the cut is done the new table stands; a sync failing after it is
// reported, and only after the cut.
TEST(ReplacingFiles, InPlaceAFailedSyncIsReportedWithTheNewTableWhole) {
  TempDirectory dir;
  Put(dir / "t.txt", std::string(13300, 'o'));
  ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);
  ScriptedCalls calls({{FileCall::kSync, EIO}});
  SafeFileWriter files(calls);
  const std::string new_table(8812, 'n');
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", new_table), 101);
  EXPECT_EQ(ReadFile(dir / "t.txt"), new_table);
  // One sync only: after its failure the writer neither tries again nor puts the old table back.
  ASSERT_EQ(calls.Count(FileCall::kSync), 1u);
  EXPECT_GT(calls.First(FileCall::kSync), calls.First(FileCall::kTruncate));
}

// The kernel holds no reserved room against the file size limit; the limit
// is checked before the old table is touched.
// A table of exactly the limit fits it.
TEST(ReplacingFiles, InPlaceATableOverTheFileSizeLimitLeavesTheOldOneWhole) {
  const std::string table(8812, 'n');
  for (const rlim_t soft_limit : {rlim_t{4096}, rlim_t{8812}}) {
    const bool over = soft_limit < table.size();
    TempDirectory dir;
    Put(dir / "t.txt", "a 17-byte table.\n");
    ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);
    const int status = InChild([&] {
      signal(SIGXFSZ, SIG_IGN);                 // as the program does: the failing write reports instead
      const rlimit limit{soft_limit, 1 << 20};  // the soft limit counts, below a larger hard one
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
      ScriptedCalls calls;
      SafeFileWriter files(calls);
      const int result = WriteWhole(files, dir / "t.txt", table);
      const bool touched = calls.Count(FileCall::kWrite) + calls.Count(FileCall::kTruncate) > 0;
      return touched && over ? 1 : result;  // 1: the old table was written before the limit stopped it
    });
    EXPECT_EQ(status, over ? 101 : 0) << soft_limit;
    EXPECT_EQ(ReadFile(dir / "t.txt"), over ? "a 17-byte table.\n" : table) << soft_limit;
  }
}

// Where the file system reserves no room, the file grows before it is
// overwritten: with the ending signals held back, and never by zeros.
TEST(ReplacingFiles, InPlaceWithoutReservingTheGrowthHoldsNoZerosAndNoSignal) {
  TempDirectory dir;
  Put(dir / "t.txt", "xxxxxxxxxx");
  ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);
  ScriptedCalls calls({{FileCall::kReserve, EOPNOTSUPP}});
  int unblocked = 0, with_zeros = 0, seen = 0;
  calls.watch = [&](FileCall call) {
    if (call != FileCall::kWrite && call != FileCall::kTruncate && call != FileCall::kSeek) return;
    ++seen;
    const sigset_t now = BlockedSignals();
    if (!sigismember(&now, SIGTERM) || !sigismember(&now, SIGHUP)) ++unblocked;
    // Growing the file by a mere change of length would make the new part read as zeros, and a
    // crash at that point would leave them in the table. Here the growth is 8802 bytes, from 10 to
    // 8812.
    if (ReadFile(dir / "t.txt").find('\0') != std::string::npos) ++with_zeros;
  };
  SafeFileWriter files(calls);
  const std::string new_table(8812, 'n');
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", new_table), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), new_table);
  // At least a write that grows the file, one that overwrites the old bytes, and the cut; fewer
  // would mean that the growth was never watched.
  EXPECT_GE(seen, 3);
  EXPECT_EQ(unblocked, 0);
  EXPECT_EQ(with_zeros, 0);
}

// Every way of writing gives the signal mask back as it found it: signals
// held back inside stay held back after no export.
TEST(ReplacingFiles, TheSignalMaskIsAsBeforeAfterEveryWayOfWriting) {
  struct Case {
    const char* what;
    bool old_file, hard_link;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"a first table", false, false, {}},
      {"a replacement", true, false, {}},
      {"a named temporary", true, false, {{FileCall::kCreateUnnamed, EOPNOTSUPP}}},
      {"in place", true, true, {}},
      {"in place, growing", true, true, {{FileCall::kReserve, EOPNOTSUPP}}},
      {"in place, the cut failing", true, true, {{FileCall::kTruncate, EIO, 1}}},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    if (c.old_file) Put(dir / "t.txt", "old");
    if (c.hard_link) {
      ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0);
    }
    sigset_t before;
    sigemptyset(&before);
    sigaddset(&before, SIGUSR2);  // one held back by the caller stays so
    sigprocmask(SIG_SETMASK, &before, nullptr);
    ScriptedCalls calls(c.faults);
    SafeFileWriter files(calls);
    // The result is left aside, since the last case fails on purpose and the mask must come back
    // after a failure as well.
    WriteWhole(files, dir / "t.txt", std::string(8812, 'n'));
    // Read before the mask is cleared for the next case. It must hold SIGUSR2 and nothing else: a
    // writer that unblocked everything at its end would lose it, and one that forgot to restore
    // would leave SIGTERM or SIGHUP in it.
    const sigset_t after = BlockedSignals();
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    EXPECT_TRUE(SameSignals(after, before)) << c.what;
  }
}

// Where the user may write the table but not read it, nothing can be put
// back; the in-place way goes on all the same.
TEST(ReplacingFiles, InPlaceATableThatMayBeWrittenButNotReadIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "the case needs root to drop to another user";
  TempDirectory top;
  // The user may pass through the directory but not add names to it, so no new file can be made
  // and the table has to be written in place.
  chmod(top.path().c_str(), 0755);
  Put(top / "t.txt", "old");
  chmod((top / "t.txt").c_str(), 0622);  // root's, writable by all, readable by root only
  const int status = InChild([&] {
    // Entered as root, so that a private TMPDIR above it does not stop the user.
    if (chdir(top.path().c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) return 90;
    SafeFileWriter files;
    return WriteWhole(files, "t.txt", "new");
  });
  // The old bytes cannot be read in advance here, so a failure could not be undone; the writer
  // must take that as no reason to refuse.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(ReadFile(top / "t.txt"), "new");
}

namespace {

// Another export that holds `path`, made since, locked: the file under the
// name is its own.
std::unique_ptr<LockHolder> MadeByAnotherExport(const std::string& path, const std::string& content) {
  Put(path, content);
  return std::make_unique<LockHolder>(path);
}

bool IsLockedByAnyone(const std::string& path) {
  const int fd = open(path.c_str(), O_RDWR);
  const bool locked = fd >= 0 && !TryLock(fd);
  if (fd >= 0) close(fd);
  return locked;
}

}  // namespace

// Another export's sweep runs between this writer's create of a temporary
// and its lock: it takes the temporary for a leftover and removes it, and
// that export may make its own, half written, under the same name. This
// writer must neither rename nor remove that one, nor leave it to an ending
// signal, nor go on with a file that has no name.
TEST(ReplacingFiles, ATemporarySweptAwayBeforeItsLockIsLeftForTheNextName) {
  for (const bool old_file : {false, true}) {
    for (const bool made_again : {true, false}) {
      TempDirectory dir;
      const std::string table = dir / "t.txt";
      if (old_file) Put(table, "old");
      const std::string first = TemporaryName(table, 0);
      bool swept = false;
      std::unique_ptr<LockHolder> second_export;
      ScriptedCalls calls({{FileCall::kCreateUnnamed, EOPNOTSUPP}});
      calls.watch = [&](FileCall call) {
        if (call != FileCall::kLock || swept) return;
        swept = true;
        RemoveLeftTemporaries(FileCalls::Real(), table);
        if (made_again) second_export = MadeByAnotherExport(first, "another export's half table");
      };
      SafeFileWriter files(calls);
      EXPECT_EQ(WriteWhole(files, table, "new"), 0) << old_file << made_again;
      EXPECT_EQ(ReadFile(table), "new") << old_file << made_again;
      RemoveUnfinishedFile();  // as an ending signal would
      if (made_again) {
        ASSERT_TRUE(second_export && second_export->locked()) << old_file;
        EXPECT_EQ(ReadFile(first), "another export's half table") << old_file;
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{".t.txt.part-0", "t.txt"})) << old_file;
      } else {
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << old_file;
      }
    }
  }
}

// A sweep that locked the new temporary before this writer could removes it
// itself: the writer takes the next name, whichever of the two errors the
// system gives for the conflict, and leaves that one alone.
TEST(ReplacingFiles, ATemporaryThatAnotherSweepLockedFirstIsLeftToIt) {
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  struct Case {
    const char* what;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"EAGAIN, as Linux says it", {no_unnamed}},
      {"EACCES, as other systems may", {no_unnamed, {FileCall::kLock, EACCES, 1}}},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    Put(table, "old");
    const std::string first = TemporaryName(table, 0);
    std::unique_ptr<LockHolder> sweep;
    ScriptedCalls calls(c.faults);
    calls.watch = [&](FileCall call) {
      if (call == FileCall::kLock && !sweep) sweep = std::make_unique<LockHolder>(first);
      if (call == FileCall::kSync && sweep) unlink(first.c_str());  // the sweep removes what it locked
    };
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), 0) << c.what;
    ASSERT_TRUE(sweep && sweep->locked()) << c.what;
    EXPECT_EQ(ReadFile(table), "new") << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

// Whatever failure makes the writer remove its own temporary, it still
// holds the lock then: no other export's sweep can have taken the name and
// a third made its own there, for this removal to take.
TEST(ReplacingFiles, ATemporaryIsRemovedWhileItIsStillLocked) {
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  const FaultCase cases[] = {
      {"no second descriptor to hold the lock", {no_unnamed, {FileCall::kDuplicate, EMFILE}}, -1, EMFILE},
      {"the sync failing", {no_unnamed, {FileCall::kSync, EIO}}, -1, 101},
      {"the rename failing", {no_unnamed, {FileCall::kRename, ENOSPC}}, -1, ENOSPC},
      {"linked to its temporary name, the rename failing", {{FileCall::kRename, ENOSPC}}, -1, ENOSPC},
  };
  for (const FaultCase& c : cases) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    Put(table, "old");
    ScriptedCalls calls(c.faults, c.room);
    int removals = 0, unlocked = 0;
    calls.watch = [&](FileCall call) {
      if (call != FileCall::kUnlink) return;
      ++removals;
      if (!IsLockedByAnyone(TemporaryName(table, 0))) ++unlocked;
    };
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, std::string(1000, 'n')), c.expected) << c.what;
    EXPECT_EQ(removals, 1) << c.what;
    EXPECT_EQ(unlocked, 0) << c.what;
    EXPECT_EQ(ReadFile(table), "old") << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

// Linked straight under its own name, a first table is the table: nothing
// after that may fail and remove that name, which by then may be another
// export's finished table, renamed over it.
TEST(ReplacingFiles, AFailureOfAFirstTableNeverRemovesTheTableUnderItsName) {
  TempDirectory dir;
  ScriptedCalls calls({{FileCall::kClose, EIO, 1}});
  calls.watch = [&](FileCall call) {
    if (call != FileCall::kClose || calls.Count(FileCall::kClose) != 1) return;
    Put(dir / "other", "another export's table");
    rename((dir / "other").c_str(), (dir / "t.txt").c_str());
  };
  SafeFileWriter files(calls);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 101);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "another export's table");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

// A first table whose name another program took between the open and the
// close replaces that file, as it would an old table.
TEST(ReplacingFiles, AFirstTableWhoseNameWasTakenSinceTheOpenReplacesIt) {
  TempDirectory dir;
  ScriptedCalls calls;
  calls.watch = [&](FileCall call) {
    if (call == FileCall::kLink && calls.Count(FileCall::kLink) == 1) Put(dir / "t.txt", "made meanwhile");
  };
  SafeFileWriter files(calls);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

// Every temporary name taken by files that the sweep may not remove
// (another user's, as in a shared directory, or ones that are no regular
// file): the new file still takes the old one's place, under a drawn
// name, and the old file is never written in place, so that a reader of
// it sees the old table or the new one. None of those files is touched,
// nor left for an ending signal to remove.
TEST(ReplacingFiles, SixteenTemporaryNamesTakenByOthersStillLeaveTheNewFilesWay) {
  struct Case {
    const char* what;
    bool old_file;
    std::vector<Fault> faults;
  };
  const Case cases[] = {
      {"over an old table", true, {}},
      {"over an old table, no unnamed files", true, {{FileCall::kCreateUnnamed, EOPNOTSUPP}}},
      {"a first table, no unnamed files", false, {{FileCall::kCreateUnnamed, EOPNOTSUPP}}},
      {"a first table, linked straight", false, {}},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    if (c.old_file) Put(table, "old");
    const ino_t before = StatusOf(table).st_ino;
    const int old_inode = open(table.c_str(), O_RDONLY);
    std::vector<std::string> taken;
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot) {
      taken.push_back(TemporaryName(table, slot));
      if (root) {
        Put(taken.back(), "another user's");
        chmod(taken.back().c_str(), 0666);
        ASSERT_EQ(chown(taken.back().c_str(), 1234, 1234), 0);
      } else {
        ASSERT_EQ(mkdir(taken.back().c_str(), 0755), 0);
      }
    }
    ScriptedCalls calls(c.faults);
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), 0) << c.what;
    RemoveUnfinishedFile();  // as an ending signal would
    EXPECT_EQ(ReadFile(table), "new") << c.what;
    if (c.old_file) {
      EXPECT_NE(StatusOf(table).st_ino, before) << c.what;  // a new file
      EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(old_inode)), "old") << c.what;
      close(old_inode);
    }
    EXPECT_EQ(dir.Names().size(), kTemporarySlots + 1) << c.what;  // no drawn name left
    for (const std::string& name : taken) {
      EXPECT_EQ(root ? ReadFile(name) : std::string(std::filesystem::is_directory(name) ? "dir" : "gone"),
                root ? "another user's" : "dir")
          << c.what << ": " << name;
    }
  }
}

// Sixteen exports of the same table running, each holding its temporary:
// the seventeenth goes on under a drawn name, and the old file, which a
// reader may have open, is never written in place.
TEST(ReplacingFiles, TheSeventeenthOfOnesOwnExportsAtOnceGetsANewFile) {
  for (const bool unnamed : {true, false}) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    Put(table, "old");
    const ino_t before = StatusOf(table).st_ino;
    const int old_inode = open(table.c_str(), O_RDONLY);
    std::vector<std::unique_ptr<LockHolder>> running;
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot) {
      Put(TemporaryName(table, slot), "a running export's");
      running.push_back(std::make_unique<LockHolder>(TemporaryName(table, slot)));
      ASSERT_TRUE(running.back()->locked());
    }
    ScriptedCalls calls(unnamed ? std::vector<Fault>{}
                                : std::vector<Fault>{{FileCall::kCreateUnnamed, EOPNOTSUPP}});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), 0) << unnamed;
    EXPECT_EQ(ReadFile(table), "new") << unnamed;
    EXPECT_NE(StatusOf(table).st_ino, before) << unnamed;
    EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(old_inode)), "old") << unnamed;
    close(old_inode);
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot) {
      EXPECT_EQ(ReadFile(TemporaryName(table, slot)), "a running export's") << unnamed << slot;
    }
    EXPECT_EQ(dir.Names().size(), kTemporarySlots + 1) << unnamed;
  }
}

// A drawn temporary name is recorded before the file has it, as the
// sixteen are: an ending signal at the rename removes it.
TEST(ReplacingFiles, AnEndingSignalRemovesADrawnTemporaryName) {
  for (const bool unnamed : {true, false}) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    Put(table, "old");
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot)
      ASSERT_EQ(mkdir(TemporaryName(table, slot).c_str(), 0755), 0);
    ScriptedCalls calls(unnamed ? std::vector<Fault>{}
                                : std::vector<Fault>{{FileCall::kCreateUnnamed, EOPNOTSUPP}});
    calls.watch = [&](FileCall call) {
      if (call == FileCall::kRename && calls.Count(FileCall::kRename) == 1) RemoveUnfinishedFile();
    };
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), ENOENT) << unnamed;  // the rename found its name gone
    EXPECT_EQ(ReadFile(table), "old") << unnamed;
    EXPECT_EQ(dir.Names().size(), kTemporarySlots + 1) << unnamed;
  }
}

// A link planted under a temporary name is never followed: nothing is
// written through it, nor made where it points.
TEST(ReplacingFiles, ALinkUnderATemporaryNameIsPassedOver) {
  for (const bool dangling : {true, false}) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    Put(table, "old");
    if (!dangling) Put(dir / "victim", "the victim's");
    ASSERT_EQ(symlink((dir / "victim").c_str(), TemporaryName(table, 0).c_str()), 0);
    ScriptedCalls calls({{FileCall::kCreateUnnamed, EOPNOTSUPP}});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), 0) << dangling;
    EXPECT_EQ(ReadFile(table), "new") << dangling;
    EXPECT_EQ(std::filesystem::exists(dir / "victim"), !dangling) << dangling;
    if (!dangling) {
      EXPECT_EQ(ReadFile(dir / "victim"), "the victim's");
    }
  }
}

// A link put under the old file's name after it was looked at is not
// followed: the file it names is neither written in place nor cut.
TEST(ReplacingFiles, ALinkSwappedInForTheOldFileIsNotWrittenThrough) {
  for (const bool fifo : {false, true}) {
    TempDirectory dir;
    const std::string table = dir / "t.txt";
    if (fifo) {
      ASSERT_EQ(mkfifo(table.c_str(), 0644), 0);
    } else {
      Put(table, "old");
      ASSERT_EQ(link(table.c_str(), (dir / "copy.txt").c_str()), 0);  // so that it is written in place
    }
    Put(dir / "victim", "the victim's");
    ScriptedCalls calls;
    bool swapped = false;
    calls.watch = [&](FileCall call) {
      if (call != FileCall::kOpen || calls.Count(FileCall::kOpen) != 1) return;
      swapped = unlink(table.c_str()) == 0 && symlink((dir / "victim").c_str(), table.c_str()) == 0;
    };
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), ELOOP) << fifo;
    EXPECT_TRUE(swapped) << fifo;
    EXPECT_EQ(ReadFile(dir / "victim"), "the victim's") << fifo;
  }
}

// In a sticky directory that anyone may write, as the kernel guards it: an
// existing table or FIFO of neither this user nor the directory's owner is
// refused at once, for root too, before any open (a FIFO's would wait for
// its owner's reader); nothing is made.
TEST(ReplacingFiles, InAStickySharedDirectoryOnlyOnesOwnOrTheDirectoryOwnersFileIsWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "the files need other owners, which only root may give";
  struct Case {
    const char* what;
    mode_t directory_mode;
    uid_t directory_owner, file_owner;
    bool fifo;
    int expected;
  };
  const Case cases[] = {
      {"another user's table", 01777, 0, 1234, false, EACCES},
      {"another user's FIFO", 01777, 0, 1234, true, EACCES},
      {"another user's table in a directory of a third", 01777, 4321, 1234, false, EACCES},
      {"one's own table", 01777, 1234, 0, false, 0},
      {"the directory owner's table", 01777, 1234, 1234, false, 0},
      {"sticky, not writable by all", 01775, 0, 1234, false, 0},
      {"writable by all, not sticky", 0777, 0, 1234, false, 0},
  };
  for (const Case& c : cases) {
    TempDirectory top;
    const std::string shared = top / "shared";
    mkdir(shared.c_str(), 0755);
    ASSERT_EQ(chown(shared.c_str(), c.directory_owner, 0), 0);
    chmod(shared.c_str(), c.directory_mode);
    const std::string table = shared + "/t.txt";
    if (c.fifo) {
      ASSERT_EQ(mkfifo(table.c_str(), 0666), 0);
    } else {
      Put(table, "old");
    }
    chmod(table.c_str(), 0666);
    ASSERT_EQ(chown(table.c_str(), c.file_owner, c.file_owner), 0);
    // A reader, so that a writer that does open the FIFO fails the case instead of waiting.
    const int reader = c.fifo ? open(table.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    ScriptedCalls calls;
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), c.expected) << c.what;
    if (reader >= 0) close(reader);
    if (c.expected != 0) {
      EXPECT_EQ(calls.Count(FileCall::kOpen) + calls.Count(FileCall::kCreateUnnamed) +
                    calls.Count(FileCall::kCreateNamed) + calls.Count(FileCall::kLinkStatus),
                0u)
          << c.what;
    }
    if (!c.fifo) {
      EXPECT_EQ(ReadFile(table), c.expected == 0 ? "new" : "old") << c.what;
    }
    EXPECT_EQ(StatusOf(table).st_uid, c.file_owner) << c.what;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shared))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"t.txt"}) << c.what;
  }
}

// In a sticky directory that anyone may write, a further name of the table
// may be another user's hard link to a file of this user's, planted to
// take the table: such a table gets a new file, never the table in place,
// and where no new file can take its place the export fails.
TEST(ReplacingFiles, InAStickySharedDirectoryATableOfMoreThanOneNameGetsANewFile) {
  struct Case {
    const char* what;
    bool names_taken;
    std::vector<Fault> faults;
    int expected;
  };
  const Case cases[] = {
      {"a new file may be made", false, {}, 0},
      {"a named temporary", false, {{FileCall::kCreateUnnamed, EOPNOTSUPP}}, 0},
      {"every temporary name taken", true, {}, 0},
      {"every temporary name taken, no unnamed files", true, {{FileCall::kCreateUnnamed, EOPNOTSUPP}}, 0},
      {"the rename refused", false, {{FileCall::kRename, EPERM}}, EPERM},
  };
  for (const Case& c : cases) {
    TempDirectory top;
    const std::string shared = top / "shared";
    mkdir(shared.c_str(), 01777);
    chmod(shared.c_str(), 01777);
    const std::string table = shared + "/t.txt";
    Put(top / "victim", "a file of the user's own");
    ASSERT_EQ(link((top / "victim").c_str(), table.c_str()), 0);
    if (c.names_taken) {
      for (unsigned slot = 0; slot < kTemporarySlots; ++slot)
        ASSERT_EQ(mkdir(TemporaryName(table, slot).c_str(), 0755), 0);
    }
    ScriptedCalls calls(c.faults);
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), c.expected) << c.what;
    EXPECT_EQ(ReadFile(top / "victim"), "a file of the user's own") << c.what;
    EXPECT_EQ(ReadFile(table), c.expected == 0 ? "new" : "a file of the user's own") << c.what;
  }
}

// As the kernel: a chain of 40 links is followed, one of 41 is refused.
TEST(ReplacingFiles, AChainOfFortyLinksIsFollowedAndOneOfFortyOneIsNot) {
  const auto link_name = [](int n) {  // appended: gcc 12 at -O3 sees an overlap in the prepend
    std::string name = "l";
    name += std::to_string(n);
    return name;
  };
  for (const int links : {40, 41}) {
    TempDirectory dir;
    Put(dir / "real.txt", "old");
    for (int i = 0; i < links; ++i) {
      const std::string target = i + 1 == links ? "real.txt" : link_name(i + 1);
      const std::string name = i == 0 ? "t.txt" : link_name(i);
      ASSERT_EQ(symlink(target.c_str(), (dir / name).c_str()), 0);
    }
    const int by_kernel = open((dir / "t.txt").c_str(), O_RDONLY);
    EXPECT_EQ(by_kernel >= 0, links == 40) << links;  // what the kernel itself follows
    if (by_kernel >= 0) close(by_kernel);
    SafeFileWriter files;
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), links == 40 ? 0 : ELOOP) << links;
    EXPECT_EQ(ReadFile(dir / "real.txt"), links == 40 ? "new" : "old") << links;
    EXPECT_EQ(dir.Names().size(), static_cast<std::size_t>(links + 1)) << links;
  }
}

// In a sticky directory that anyone may write, another user may put a file,
// FIFO or link under the table's name after the open found none there, or
// just before it is named, or between the look and the rename: the new
// table never replaces it (the rename would remove it, for root too), on a
// file system without a no-replace rename either. One's own file and the
// directory owner's, put there meanwhile, are replaced as an old table is.
TEST(ReplacingFiles, InAStickySharedDirectoryANamePutThereSinceTheOpenIsReplacedOnlyIfOwnOrTheOwners) {
  if (geteuid() != 0) GTEST_SKIP() << "the planted names need other owners, which only root may give";
  enum class Planted { kNothing, kFile, kFifo, kLink };
  enum class When { kAfterOpen, kJustBeforeNaming, kAtTheRename };
  struct Case {
    const char* what;
    Planted planted;
    uid_t planted_by;
    When when;
    std::vector<Fault> faults;
    bool old_table;
    int expected;
  };
  constexpr uid_t kOther = 1234, kOwner = 4321;
  const std::vector<Fault> named_way = {{FileCall::kCreateUnnamed, EOPNOTSUPP}};
  const Case cases[] = {
      {.what = "another user's file",
       .planted = Planted::kFile,
       .planted_by = kOther,
       .when = When::kAfterOpen,
       .faults = {},
       .old_table = false,
       .expected = EACCES},
      {.what = "another user's file, named temporary",
       .planted = Planted::kFile,
       .planted_by = kOther,
       .when = When::kAfterOpen,
       .faults = named_way,
       .old_table = false,
       .expected = EACCES},
      {.what = "another user's FIFO",
       .planted = Planted::kFifo,
       .planted_by = kOther,
       .when = When::kAfterOpen,
       .faults = {},
       .old_table = false,
       .expected = EACCES},
      {.what = "another user's link",
       .planted = Planted::kLink,
       .planted_by = kOther,
       .when = When::kAfterOpen,
       .faults = named_way,
       .old_table = false,
       .expected = EACCES},
      {.what = "another user's file just before the naming",
       .planted = Planted::kFile,
       .planted_by = kOther,
       .when = When::kJustBeforeNaming,
       .faults = {},
       .old_table = false,
       .expected = EACCES},
      {.what = "another user's file just before the naming, named temporary",
       .planted = Planted::kFile,
       .planted_by = kOther,
       .when = When::kJustBeforeNaming,
       .faults = named_way,
       .old_table = false,
       .expected = EACCES},
      // Not written in place either: that file no longer has the name.
      {.what = "another user's file where the old table was taken away",
       .planted = Planted::kFile,
       .planted_by = kOther,
       .when = When::kAfterOpen,
       .faults = {},
       .old_table = true,
       .expected = EACCES},
      {.what = "one's own file",
       .planted = Planted::kFile,
       .planted_by = 0,
       .when = When::kAfterOpen,
       .faults = named_way,
       .old_table = false,
       .expected = 0},
      {.what = "one's own file just before the naming",
       .planted = Planted::kFile,
       .planted_by = 0,
       .when = When::kJustBeforeNaming,
       .faults = {},
       .old_table = false,
       .expected = 0},
      {.what = "the directory owner's file",
       .planted = Planted::kFile,
       .planted_by = kOwner,
       .when = When::kAfterOpen,
       .faults = {},
       .old_table = false,
       .expected = 0},
      {.what = "another user's file at the rename, without a no-replace rename",
       .planted = Planted::kFile,
       .planted_by = kOther,
       .when = When::kAtTheRename,
       .faults = {named_way[0], {FileCall::kRename, EINVAL, 1}},
       .old_table = false,
       .expected = EACCES},
      {.what = "another user's link at the rename, without a no-replace rename",
       .planted = Planted::kLink,
       .planted_by = kOther,
       .when = When::kAtTheRename,
       .faults = {named_way[0], {FileCall::kRename, EINVAL, 1}},
       .old_table = false,
       .expected = EACCES},
      {.what = "one's own file at the no-replace rename",
       .planted = Planted::kFile,
       .planted_by = 0,
       .when = When::kAtTheRename,
       .faults = named_way,
       .old_table = false,
       .expected = 0},
      {.what = "one's own file at the rename, without a no-replace rename",
       .planted = Planted::kFile,
       .planted_by = 0,
       .when = When::kAtTheRename,
       .faults = {named_way[0], {FileCall::kRename, EINVAL, 1}},
       .old_table = false,
       .expected = 0},
      {.what = "nothing, on a file system that cannot keep a name free",
       .planted = Planted::kNothing,
       .planted_by = 0,
       .when = When::kAfterOpen,
       .faults = {named_way[0], {FileCall::kRename, EINVAL, 1}},
       .old_table = false,
       .expected = 0},
  };
  for (const Case& c : cases) {
    TempDirectory top;
    const std::string shared = top / "shared";
    mkdir(shared.c_str(), 0755);
    chmod(shared.c_str(), 01777);
    ASSERT_EQ(chown(shared.c_str(), kOwner, kOwner), 0);
    const std::string table = shared + "/t.txt";
    const auto plant = [&] {
      if (c.planted == Planted::kNothing) return;
      unlink(table.c_str());
      if (c.planted == Planted::kFile) Put(table, "planted");
      if (c.planted == Planted::kFifo) {
        EXPECT_EQ(mkfifo(table.c_str(), 0666), 0) << c.what;
      }
      if (c.planted == Planted::kLink) {
        EXPECT_EQ(symlink((top / "victim").c_str(), table.c_str()), 0) << c.what;
      }
      EXPECT_EQ(lchown(table.c_str(), c.planted_by, c.planted_by), 0) << c.what;
    };
    Put(top / "victim", "a file of root's");
    if (c.old_table) Put(table, "old");
    bool planted = false;
    ScriptedCalls calls(c.faults);
    calls.watch = [&](FileCall call) {
      const bool naming = call == FileCall::kLink || call == FileCall::kRename;
      const bool at = c.when == When::kJustBeforeNaming ? naming : call == FileCall::kRename;
      if (c.when != When::kAfterOpen && at && !planted) {
        plant();
        planted = true;
      }
    };
    SafeFileWriter files(calls);
    ASSERT_EQ(files.Open(table), 0) << c.what;
    ASSERT_EQ(files.Write("new"), 0) << c.what;
    if (c.when == When::kAfterOpen) plant();
    EXPECT_EQ(files.Close(), c.expected) << c.what;
    struct stat named {};
    ASSERT_EQ(lstat(table.c_str(), &named), 0) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(ReadFile(table), "new") << c.what;
    } else {
      EXPECT_EQ(named.st_uid, c.planted_by) << c.what;
      const mode_t kind = c.planted == Planted::kFile   ? S_IFREG
                          : c.planted == Planted::kFifo ? S_IFIFO
                                                        : S_IFLNK;
      EXPECT_EQ(named.st_mode & S_IFMT, kind) << c.what;
      if (c.planted == Planted::kFile) {
        EXPECT_EQ(ReadFile(table), "planted") << c.what;
      }
    }
    EXPECT_EQ(ReadFile(top / "victim"), "a file of root's") << c.what;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(shared))
      names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"t.txt"}) << c.what;
  }
}

namespace {

// A sticky directory that anyone may write, of root's, in a directory of
// its own that every user may pass.
struct SharedPlace {
  SharedPlace() {
    chmod(top.path().c_str(), 0755);
    mkdir(shared.c_str(), 0755);
    chmod(shared.c_str(), 01777);
  }
  std::vector<std::string> Names() const { return NamesIn(shared); }
  TempDirectory top;
  const std::string shared = top / "shared";
  const std::string table = shared + "/t.txt";
};

}  // namespace

// As an ordinary user, on a file system without a no-replace rename: a
// third user's file put under the name between the look and the rename is
// refused with 13, as for root, and the old table, which no longer has the
// name, is not written in place.
TEST(ReplacingFiles, InAStickySharedDirectoryWithoutANoReplaceRenameAUsersExportRefusesANamePutThere) {
  if (geteuid() != 0) GTEST_SKIP() << "the case needs root to drop to a user and plant a third's file";
  constexpr uid_t kUser = 65534, kThird = 4321;
  for (const bool old_table : {false, true}) {
    const SharedPlace place;
    if (old_table) {
      Put(place.table, "old");
      ASSERT_EQ(chown(place.table.c_str(), kUser, kUser), 0);
    }
    const int old_inode = old_table ? open(place.table.c_str(), O_RDONLY) : -1;
    const int status = InChild([&] {
      // Entered as root, so that a private TMPDIR above it does not stop the user.
      if (chdir(place.shared.c_str()) != 0 || setegid(kUser) != 0 || seteuid(kUser) != 0) return 90;
      // A first table goes by a named temporary, else it is linked straight under its name.
      std::vector<Fault> faults = {{FileCall::kRename, EINVAL, 1}};
      if (!old_table) faults.push_back({FileCall::kCreateUnnamed, EOPNOTSUPP});
      ScriptedCalls calls(faults);
      calls.watch = [&](FileCall call) {
        if (call != FileCall::kRename || calls.Count(FileCall::kRename) != 1) return;
        if (seteuid(0) != 0) _exit(91);
        Put(place.table, "planted");
        if (chown(place.table.c_str(), kThird, kThird) != 0 || seteuid(kUser) != 0) _exit(92);
      };
      SafeFileWriter files(calls);
      if (files.Open("t.txt") != 0 || files.Write("new") != 0) return 93;
      if (old_table && unlink("t.txt") != 0) return 94;  // the old table taken away since the open
      return files.Close();
    });
    EXPECT_EQ(status, EACCES) << old_table;
    EXPECT_EQ(ReadFile(place.table), "planted") << old_table;
    EXPECT_EQ(StatusOf(place.table).st_uid, kThird) << old_table;
    EXPECT_EQ(place.Names(), std::vector<std::string>{"t.txt"}) << old_table;
    if (old_table) {
      EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(old_inode)), "old");
      close(old_inode);
    }
  }
}

// Without a no-replace rename the new table takes a free name by a link,
// which replaces no name, then lets its temporary name go. A link that
// reports EEXIST though it was made (NFS, on a lost reply) is taken for
// made; a file system without hard links ends the export with the link's
// error, never with a rename; a temporary name that fails to go stays a
// second name of the finished table, for the next sweep.
TEST(ReplacingFiles, InAStickySharedDirectoryWithoutANoReplaceRenameAFreeNameIsTakenByALink) {
  const Fault no_unnamed = {FileCall::kCreateUnnamed, EOPNOTSUPP};
  const Fault no_replace_refused = {FileCall::kRename, EINVAL, 1};
  struct Case {
    const char* what;
    std::vector<Fault> faults;
    bool old_table_taken_away;  // since the open
    bool link_made_before_its_failure;
    int expected;
    std::size_t names;  // in the directory afterwards
  };
  const Case cases[] = {
      {.what = "a first table",
       .faults = {no_replace_refused},
       .old_table_taken_away = false,
       .link_made_before_its_failure = false,
       .expected = 0,
       .names = 1},
      {.what = "a first table, named temporary",
       .faults = {no_unnamed, no_replace_refused},
       .old_table_taken_away = false,
       .link_made_before_its_failure = false,
       .expected = 0,
       .names = 1},
      {.what = "the link made, though it reported EEXIST",
       .faults = {no_unnamed, no_replace_refused, {FileCall::kLink, EEXIST, 1}},
       .old_table_taken_away = false,
       .link_made_before_its_failure = true,
       .expected = 0,
       .names = 1},
      {.what = "no hard links",
       .faults = {no_unnamed, no_replace_refused, {FileCall::kLink, EPERM, 1}},
       .old_table_taken_away = false,
       .link_made_before_its_failure = false,
       .expected = EPERM,
       .names = 0},
      {.what = "no hard links, the old table taken away",
       .faults = {no_unnamed, no_replace_refused, {FileCall::kLink, EPERM, 1}},
       .old_table_taken_away = true,
       .link_made_before_its_failure = false,
       .expected = EPERM,
       .names = 0},
      {.what = "the temporary name not let go",
       .faults = {no_unnamed, no_replace_refused, {FileCall::kUnlink, EIO}},
       .old_table_taken_away = false,
       .link_made_before_its_failure = false,
       .expected = 0,
       .names = 2},
  };
  for (const Case& c : cases) {
    const SharedPlace place;
    if (c.old_table_taken_away) Put(place.table, "old");
    const int old_inode = c.old_table_taken_away ? open(place.table.c_str(), O_RDONLY) : -1;
    ScriptedCalls calls(c.faults);
    calls.watch = [&](FileCall call) {
      if (c.link_made_before_its_failure && call == FileCall::kLink && calls.Count(FileCall::kLink) == 1) {
        EXPECT_EQ(link(TemporaryName(place.table, 0).c_str(), place.table.c_str()), 0) << c.what;
      }
    };
    SafeFileWriter files(calls);
    ASSERT_EQ(files.Open(place.table), 0) << c.what;
    ASSERT_EQ(files.Write("new"), 0) << c.what;
    if (c.old_table_taken_away) unlink(place.table.c_str());
    EXPECT_EQ(files.Close(), c.expected) << c.what;
    EXPECT_EQ(place.Names().size(), c.names) << c.what;
    if (c.expected == 0) {
      EXPECT_EQ(ReadFile(place.table), "new") << c.what;
      EXPECT_EQ(StatusOf(place.table).st_nlink, c.names) << c.what;  // the name left is the table's
    }
    if (old_inode >= 0) {
      EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(old_inode)), "old") << c.what;
      close(old_inode);
    }
    SafeFileWriter next;
    EXPECT_EQ(WriteWhole(next, place.table, "next"), 0) << c.what;  // its sweep takes what was left
    EXPECT_EQ(place.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

namespace {

// The descriptor of the unnamed new file that a writer holds in `directory`, or -1.
int UnnamedFileIn(const std::string& directory) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const std::string target = std::filesystem::read_symlink(entry.path(), error).string();
    if (!error && target.starts_with(directory + "/#") && target.ends_with(" (deleted)"))
      return std::stoi(entry.path().filename().string());
  }
  return -1;
}

}  // namespace

// A link that reports EEXIST though it was made (NFS, on a lost reply) is
// known by the file the name then holds, wherever the writer links: straight
// under the table's name, or under a temporary name. It goes on as made and
// leaves no second name of the table behind, which the next export would
// otherwise take for a table of more than one name.
TEST(ReplacingFiles, ALinkThatReportsEexistThoughItWasMadeGoesOnAsMade) {
  struct Case {
    const char* what;
    bool shared;
    bool old_table;  // so that the new file is linked under a temporary name
  };
  const Case cases[] = {
      {"a first table, linked straight under its name", false, false},
      {"a first table in a shared directory", true, false},
      {"over an old table, under a temporary name", false, true},
      {"over an old table in a shared directory", true, true},
  };
  for (const Case& c : cases) {
    const SharedPlace place;
    const std::string directory = c.shared ? place.shared : place.top.path();
    const std::string table = directory + "/t.txt";
    if (c.old_table) Put(table, "old");
    ScriptedCalls calls({{FileCall::kLink, EEXIST, 1}});
    calls.watch = [&](FileCall call) {
      if (call != FileCall::kLink || calls.Count(FileCall::kLink) != 1) return;
      const std::string to = c.old_table ? TemporaryName(table, 0) : table;
      const std::string from = "/proc/self/fd/" + std::to_string(UnnamedFileIn(directory));
      EXPECT_EQ(linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW), 0) << c.what;
    };
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, table, "new"), 0) << c.what;
    EXPECT_EQ(ReadFile(table), "new") << c.what;
    EXPECT_EQ(StatusOf(table).st_nlink, 1u) << c.what;
    EXPECT_FALSE(std::filesystem::exists(TemporaryName(table, 0))) << c.what;
    EXPECT_FALSE(std::filesystem::exists(TemporaryName(table, 1))) << c.what;
  }
}

// A second name of the table that the sweep removes (a temporary of a dead
// writer of this user that was the table's own file) leaves a table of one
// name: it gets a new file, and a reader who holds the old one open keeps
// the old table whole.
TEST(ReplacingFiles, ATableWhoseSecondNameTheSweepRemovedGetsANewFile) {
  TempDirectory dir;
  const std::string table = dir / "t.txt";
  Put(table, "old");
  ASSERT_EQ(link(table.c_str(), TemporaryName(table, 0).c_str()), 0);
  const ino_t before = StatusOf(table).st_ino;
  const int reader = open(table.c_str(), O_RDONLY);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, table, "new"), 0);
  EXPECT_EQ(ReadFile(table), "new");
  EXPECT_NE(StatusOf(table).st_ino, before);
  EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(reader)), "old");
  close(reader);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}
