#include "console/files/safe_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "support/temp_directory.h"

namespace {

void Put(const std::string& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

// The real calls, with failures where a test asks for them.
struct Faults {
  int open_error = 0;    // opening the old file
  int create_error = 0;  // making a new file
  int close_error = 0;
  long write_limit = -1;
  long written = 0;
  int unnamed_error = 0;  // making an unnamed file
  int rename_error = 0;
};

bool Creates(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

FileCalls FaultyCalls(Faults& faults) {
  FileCalls calls = FileCalls::Real();
  const FileCalls real = FileCalls::Real();
  calls.open = [&faults, real](const char* path, int flags, mode_t mode) {
    int error = (flags & O_ACCMODE) != O_RDONLY ? faults.open_error : 0;
    if (Creates(flags)) error = faults.create_error;
    if ((flags & O_TMPFILE) == O_TMPFILE && faults.unnamed_error != 0) error = faults.unnamed_error;
    if (error != 0) {
      errno = error;
      return -1;
    }
    return real.open(path, flags, mode);
  };
  calls.write = [&faults, real](int fd, const void* bytes, size_t count) -> ssize_t {
    if (faults.write_limit >= 0) {
      if (faults.written >= faults.write_limit) {
        errno = ENOSPC;
        return -1;
      }
      count = std::min(count, static_cast<size_t>(faults.write_limit - faults.written));
    }
    const ssize_t stored = real.write(fd, bytes, count);
    if (stored > 0) faults.written += stored;
    return stored;
  };
  calls.rename = [&faults, real](const char* from, const char* to) {
    if (faults.rename_error == 0) return real.rename(from, to);
    errno = faults.rename_error;
    return -1;
  };
  calls.close = [&faults, real](int fd) {
    const int result = real.close(fd);
    if (faults.close_error == 0) return result;
    errno = faults.close_error;
    return -1;
  };
  return calls;
}

int WriteWhole(FileWriter& files, const std::string& path, const std::string& content) {
  if (const int error = files.Open(path); error != 0) return error;
  if (const int error = files.Write(content); error != 0) {
    files.Abandon();
    return error;
  }
  return files.Close();
}

}  // namespace

TEST(ReplacingFiles, ReplacesALongerFileCompletelyAndKeepsItsPermissions) {
  TempDirectory dir;
  Put(dir / "t.txt", std::string(10000, 'x'));
  chmod((dir / "t.txt").c_str(), 0640);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  struct stat info {};
  stat((dir / "t.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

TEST(ReplacingFiles, AReplacedFileKeepsItsOwnerWhereThatMayBeSet) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  ASSERT_EQ(chown((dir / "t.txt").c_str(), 1234, 5678), 0);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  struct stat info {};
  stat((dir / "t.txt").c_str(), &info);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
}

TEST(ReplacingFiles, ANewFileGetsTheUsualPermissions) {
  TempDirectory dir;
  const mode_t mask = umask(022);
  SafeFileWriter files;
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "abc"), 0);
  umask(mask);
  struct stat info {};
  stat((dir / "t.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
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
  struct stat info {};
  stat("/dev/null", &info);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

TEST(ReplacingFiles, FailuresLeaveTheOldFileAsItWasAndNoTemporaryFile) {
  struct Case {
    const char* what;
    int open_error, create_error, close_error;
    long write_limit;
    int expected;
  };
  const Case cases[] = {
      {"old file may not be written", EACCES, 0, 0, -1, EACCES},
      {"read-only file system", EROFS, 0, 0, -1, 150},
      {"busy", ETXTBSY, 0, 0, -1, 5},
      {"no room for a new file", 0, ENOSPC, 0, -1, ENOSPC},
      {"no medium", 0, ENOMEDIUM, 0, -1, 152},
      {"disk full after some bytes", 0, 0, 0, 100, 101},
      {"disk full at once", 0, 0, 0, 0, 101},
      {"close failing", 0, 0, EIO, -1, 101},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    Put(dir / "t.txt", "the old table");
    Faults faults{c.open_error, c.create_error, c.close_error, c.write_limit};
    SafeFileWriter files(FaultyCalls(faults));
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", std::string(1000, 'n')), c.expected) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "the old table") << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

TEST(ReplacingFiles, AFailedFirstExportLeavesNoFile) {
  TempDirectory dir;
  Faults faults;
  faults.write_limit = 10;
  SafeFileWriter files(FaultyCalls(faults));
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", std::string(1000, 'n')), 101);
  EXPECT_TRUE(dir.Names().empty());
}

TEST(ReplacingFiles, ErrorNumbersOfARefusedCreate) {
  EXPECT_EQ(CreateErrorNumber(EROFS), 150);
  EXPECT_EQ(CreateErrorNumber(ENOMEDIUM), 152);
  EXPECT_EQ(CreateErrorNumber(ETXTBSY), 5);
  EXPECT_EQ(CreateErrorNumber(EACCES), EACCES);
  EXPECT_EQ(CreateErrorNumber(ENOENT), ENOENT);
}

TEST(ReplacingFiles, WhereTheNewFileCannotBePutInPlaceTheOldOneIsWrittenInPlace) {
  struct Case {
    const char* what;
    Faults faults;
  };
  const Case cases[] = {
      {"the directory refuses a new file", {.create_error = EACCES}},
      {"the rename is refused", {.rename_error = EPERM}},
      {"no unnamed files here, and the rename refused", {.unnamed_error = EOPNOTSUPP, .rename_error = EPERM}},
  };
  for (Case c : cases) {
    TempDirectory dir;
    Put(dir / "t.txt", std::string(5000, 'o'));
    chmod((dir / "t.txt").c_str(), 0604);
    struct stat before {};
    stat((dir / "t.txt").c_str(), &before);
    SafeFileWriter files(FaultyCalls(c.faults));
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "new") << c.what;
    struct stat after {};
    stat((dir / "t.txt").c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(after.st_mode & 07777, 0604u) << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

TEST(ReplacingFiles, WithoutUnnamedFilesANamedTemporaryServes) {
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  Faults faults;
  faults.unnamed_error = EOPNOTSUPP;
  SafeFileWriter files(FaultyCalls(faults));
  ASSERT_EQ(files.Open(dir / "t.txt"), 0);
  EXPECT_EQ(dir.Names().size(), 2u);  // the temporary beside the old file
  ASSERT_EQ(files.Write("new"), 0);
  EXPECT_EQ(files.Close(), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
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
