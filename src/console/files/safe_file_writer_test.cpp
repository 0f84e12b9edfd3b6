#include "console/files/safe_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>

#include "console/files/file_names.h"
#include "support/file_attributes.h"
#include "support/temp_directory.h"

namespace {

void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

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
  explicit ScriptedCalls(std::vector<Fault> faults = {}, long room = -1)
      : faults_(std::move(faults)), room_(room) {}

  std::vector<FileCall> made;
  std::function<void(FileCall)> watch;  // sees each call before it is made

  std::size_t Count(FileCall call) const { return std::count(made.begin(), made.end(), call); }
  // Where the first call of that name stands among all made; made.size() for none.
  std::size_t First(FileCall call) const {
    return static_cast<std::size_t>(std::find(made.begin(), made.end(), call) - made.begin());
  }

 protected:
  int Refusal(FileCall call) override {
    made.push_back(call);
    if (watch) watch(call);
    const int count = ++counts_[call];
    for (const Fault& fault : faults_) {
      if (fault.call == call && (fault.nth == 0 || fault.nth == count)) return fault.error;
    }
    return call == FileCall::kWrite && room_ == 0 ? ENOSPC : 0;
  }
  std::size_t Room(std::size_t count) override {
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
  waitpid(child, nullptr, 0);
  return child;
}

}  // namespace

TEST(ReplacingFiles, ReplacesALongerFileCompletelyAndKeepsItsPermissions) {
  TempDirectory dir;
  Put(dir / "t.txt", std::string(10000, 'x'));
  chmod((dir / "t.txt").c_str(), 0640);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  EXPECT_EQ(StatusOf(dir / "t.txt").st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

TEST(ReplacingFiles, AReplacedFileKeepsItsOwnerGroupAndSetIdBitsWhereThatMayBeSet) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  struct Case {
    const char* what;
    uid_t owner;
    gid_t group;
    mode_t mode;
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
  const bool has_acl =
      setxattr((dir / "t.txt").c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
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

TEST(ReplacingFiles, AReplacedFileTakesNoAclFromItsDirectory) {
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  chmod((dir / "t.txt").c_str(), 0640);
  const std::string acl = AclDenying(65534);
  if (setxattr(dir.path().c_str(), "system.posix_acl_default", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(Attribute(dir / "t.txt", "system.posix_acl_access"), "none");
  EXPECT_EQ(StatusOf(dir / "t.txt").st_mode & 07777, 0640u);
}

TEST(ReplacingFiles, ANewFileGetsTheUsualPermissions) {
  TempDirectory dir;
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
  char target[64] = {};
  ASSERT_GT(readlink((dir / "t.txt").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.txt");
  EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
}

TEST(ReplacingFiles, ADeviceIsWrittenDirectly) {
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, "/dev/null", "abc"), 0);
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
  EXPECT_EQ(CreateErrorNumber(EROFS), 150);
  EXPECT_EQ(CreateErrorNumber(ENOMEDIUM), 152);
  EXPECT_EQ(CreateErrorNumber(ETXTBSY), 5);
  EXPECT_EQ(CreateErrorNumber(EBUSY), 5);
  EXPECT_EQ(CreateErrorNumber(EACCES), EACCES);
  EXPECT_EQ(CreateErrorNumber(ENOENT), ENOENT);
}

TEST(ReplacingFiles, WritingOrClosingWithNoFileOpenGives103) {
  SafeFileWriter files;
  EXPECT_EQ(files.Write("abc"), 103);
  EXPECT_EQ(files.Close(), 103);
}

TEST(ReplacingFiles, WhereTheNewFileCannotBePutInPlaceTheOldOneIsWrittenInPlace) {
  struct Case {
    const char* what;
    std::vector<Fault> faults;
  };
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

TEST(ReplacingFiles, InPlaceTheOldContentStaysUntilTheWholeNewContentHasRoom) {
  const Fault no_reserving = {FileCall::kReserve, EOPNOTSUPP};
  const FaultCase cases[] = {
      {"no room to reserve", {{FileCall::kReserve, ENOSPC}}, -1, 101},
      {"no reserving, and no room to grow", {no_reserving}, 0, 101},
      {"no reserving, and room for part of the growth", {no_reserving}, 3000, 101},
      {"no reserving, room enough", {no_reserving}, -1, 0},
      {"room enough", {}, -1, 0},
  };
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
    EXPECT_EQ(ReadFile(dir / "t.txt"), old_table) << c.what << ": written before Close";
    EXPECT_EQ(files.Close(), c.expected) << c.what;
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
    if (call != FileCall::kWrite && call != FileCall::kTruncate) return;
    sigset_t now;
    sigprocmask(SIG_BLOCK, nullptr, &now);
    ++checked;
    if (!sigismember(&now, SIGTERM) || !sigismember(&now, SIGHUP)) ++unblocked;
  };
  SafeFileWriter files(calls);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(calls.Count(FileCall::kWrite), 1u);  // the whole table in one go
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
    EXPECT_LT(synced, calls.First(FileCall::kLink)) << c.what;
    EXPECT_LT(synced, calls.First(FileCall::kRename)) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << c.what;
  }
}

TEST(ReplacingFiles, WithoutUnnamedFilesANamedTemporaryServes) {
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
    const std::string taken = TemporaryName(dir / "t.txt", getpid(), 0);
    Put(taken, "someone's");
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
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    if (c.old_file) Put(dir / "t.txt", std::string(5000, 'o'));
    if (c.hard_link) {
      ASSERT_EQ(link((dir / "t.txt").c_str(), (dir / "copy.txt").c_str()), 0) << c.what;
    }
    ScriptedCalls calls({{c.call, EINTR, 1}});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << c.what;
    EXPECT_GE(calls.Count(c.call), 1u) << c.what;
  }
}

TEST(ReplacingFiles, NoNamedFileExistsUntilTheTableIsComplete) {
  TempDirectory dir;
  SafeFileWriter files;
  ASSERT_EQ(files.Open(dir / "t.txt"), 0);
  ASSERT_EQ(files.Write("abc"), 0);
  EXPECT_TRUE(dir.Names().empty());
  EXPECT_EQ(files.Close(), 0);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
  EXPECT_EQ(ReadFile(dir / "t.txt"), "abc");
}

TEST(ReplacingFiles, TheTemporaryNamesOfProcessesNoLongerRunningGo) {
  TempDirectory dir;
  const std::string dead = std::to_string(DeadProcess());
  const std::string alive = std::to_string(getpid());
  const std::vector<std::string> left = {".t.txt." + dead + "-0", ".t.txt." + dead + "-17"};
  const std::vector<std::string> kept = {
      ".t.txt." + alive + "-3",  // this process's own
      ".t.txt.1-0",              // init's, whoever may signal it
      ".t.txt." + dead,
      ".t.txt." + dead + "-x",
      ".t.txt." + dead + "-",
      ".t.txt.-" + dead + "-0",
      ".t.txt.x" + dead + "-0",
      "t.txt." + dead + "-0",
      ".u.txt." + dead + "-0",
      ".t.txt.0-0",
  };
  for (const std::string& name : left) Put(dir / name, "left");
  for (const std::string& name : kept) Put(dir / name, "kept");
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  std::vector<std::string> expected = kept;
  expected.push_back("t.txt");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(dir.Names(), expected);
}

TEST(ReplacingFiles, RemovingLeftTemporariesNeverStopsAnExport) {
  const Fault faults[] = {
      {FileCall::kListDirectory, EACCES}, {FileCall::kUnlink, EACCES}, {FileCall::kProbeProcess, EPERM}};
  for (const Fault& fault : faults) {
    TempDirectory dir;
    const std::string left = ".t.txt." + std::to_string(DeadProcess()) + "-0";
    Put(dir / left, "left");
    ScriptedCalls calls({fault});
    SafeFileWriter files(calls);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{left, "t.txt"}));
  }
}
