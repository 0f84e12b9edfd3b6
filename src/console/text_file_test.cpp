/*
 * Runs whole saves through ReplacingFileSystem on real files in a temporary directory and checks
 * content, permissions, owner, links and leftover files. WriteWhole drives the calls in their
 * required order, and FaultyOps passes them to the real operations except where a test sets an
 * error or a limit on the bytes written.
 */
#include "console/text_file.h"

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
class FaultyOps final : public FileOps {
 public:
  int LinkTarget(const std::string& p, std::string& t) override { return real.LinkTarget(p, t); }
  int Status(const std::string& p, FileStatus& s) override { return real.Status(p, s); }
  int OpenForWriting(const std::string& p, bool truncate) override {
    // Fails the probe of an existing regular file too, which comes before a temporary file is
    // created.
    return open_error ? -open_error : real.OpenForWriting(p, truncate);
  }
  int CreateNew(const std::string& p) override { return create_error ? -create_error : real.CreateNew(p); }
  int CopyAttributes(int fd, const FileStatus& status) override { return real.CopyAttributes(fd, status); }
  long Write(int fd, std::string_view bytes) override {
    // A negative limit means none. With a limit of 100 and 1000 bytes to store, the first call is
    // cut to 100 bytes and succeeds, and the next reports a full disk.
    if (write_limit >= 0) {
      if (written >= write_limit) return -ENOSPC;
      bytes = bytes.substr(0, static_cast<std::size_t>(write_limit - written));
    }
    const long stored = real.Write(fd, bytes);
    if (stored > 0) written += stored;
    return stored;
  }
  int Sync(int fd) override { return real.Sync(fd); }
  int Close(int fd) override {
    // The descriptor is really closed before the failure is reported, so a test with a failing
    // close leaks none.
    const int result = real.Close(fd);
    return close_error ? -close_error : result;
  }
  int Rename(const std::string& f, const std::string& t) override { return real.Rename(f, t); }
  int Remove(const std::string& p) override { return real.Remove(p); }
  int ProcessId() override { return real.ProcessId(); }

  PosixFileOps real;
  int open_error = 0;
  int create_error = 0;
  int close_error = 0;
  long write_limit = -1;
  long written = 0;
};

// After a failed Store the caller must abandon the file, while a failed Finish has already cleaned
// up by itself.
int WriteWhole(FileSystem& files, const std::string& path, const std::string& content) {
  int handle = -1;
  if (const int error = files.Begin(path, handle); error != 0) return error;
  if (const int error = files.Store(handle, content); error != 0) {
    files.Abandon(handle);
    return error;
  }
  return files.Finish(handle);
}

}  // namespace

TEST(ReplacingFiles, ReplacesALongerFileCompletelyAndKeepsItsPermissions) {
  TempDirectory dir;
  // Far longer than the new text, so any old bytes left behind would show in the comparison.
  Put(dir / "t.txt", std::string(10000, 'x'));
  chmod((dir / "t.txt").c_str(), 0640);
  PosixFileOps ops;
  ReplacingFileSystem files(ops);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  EXPECT_EQ(ReadFile(dir / "t.txt"), "new");
  struct stat info {};
  stat((dir / "t.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  // The directory must hold the target alone, which proves that the temporary file was renamed and
  // not copied.
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"});
}

TEST(ReplacingFiles, AReplacedFileKeepsItsOwnerWhereThatMayBeSet) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another owner";
  TempDirectory dir;
  Put(dir / "t.txt", "old");
  ASSERT_EQ(chown((dir / "t.txt").c_str(), 1234, 5678), 0);
  PosixFileOps ops;
  ReplacingFileSystem files(ops);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  struct stat info {};
  stat((dir / "t.txt").c_str(), &info);
  EXPECT_EQ(info.st_uid, 1234u);
  EXPECT_EQ(info.st_gid, 5678u);
}

TEST(ReplacingFiles, ANewFileGetsTheUsualPermissions) {
  TempDirectory dir;
  // The mask is process-wide, so it is fixed for a known result and put back afterwards: 0666
  // without the bits of 022 is 0644.
  const mode_t mask = umask(022);
  PosixFileOps ops;
  ReplacingFileSystem files(ops);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "abc"), 0);
  umask(mask);
  struct stat info {};
  stat((dir / "t.txt").c_str(), &info);
  EXPECT_EQ(info.st_mode & 07777, 0644u);
}

TEST(ReplacingFiles, ALinkKeepsPointingAtTheReplacedFile) {
  TempDirectory dir;
  Put(dir / "real.txt", "old");
  // The link's target is relative, so the save must look for it in the link's directory and not in
  // the working directory.
  symlink("real.txt", (dir / "t.txt").c_str());
  PosixFileOps ops;
  ReplacingFileSystem files(ops);
  EXPECT_EQ(WriteWhole(files, dir / "t.txt", "new"), 0);
  // The zeroed array, read into with one byte to spare, supplies the terminator that readlink does
  // not write.
  char target[64] = {};
  ASSERT_GT(readlink((dir / "t.txt").c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "real.txt");
  EXPECT_EQ(ReadFile(dir / "real.txt"), "new");
}

TEST(ReplacingFiles, ADeviceIsWrittenDirectly) {
  PosixFileOps ops;
  ReplacingFileSystem files(ops);
  EXPECT_EQ(WriteWhole(files, "/dev/null", "abc"), 0);
  struct stat info {};
  stat("/dev/null", &info);
  // Had the save renamed a file over the path, it would no longer be a character device.
  EXPECT_TRUE(S_ISCHR(info.st_mode));
}

// Each case breaks one step: the probe of the old file, the creation of the temporary one, a write
// or a close. Open and create errors come back through CreateErrorNumber, while write and close
// errors both end as 101.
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
      {"create refused", 0, EACCES, 0, -1, EACCES},
      {"no medium", 0, ENOMEDIUM, 0, -1, 152},
      {"disk full after some bytes", 0, 0, 0, 100, 101},
      {"disk full at once", 0, 0, 0, 0, 101},
      {"close failing", 0, 0, EIO, -1, 101},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    Put(dir / "t.txt", "the old table");
    // Fresh operations for each case, because the count of written bytes would otherwise carry
    // over into the next limit.
    FaultyOps ops;
    ops.open_error = c.open_error;
    ops.create_error = c.create_error;
    ops.close_error = c.close_error;
    ops.write_limit = c.write_limit;
    ReplacingFileSystem files(ops);
    EXPECT_EQ(WriteWhole(files, dir / "t.txt", std::string(1000, 'n')), c.expected) << c.what;
    EXPECT_EQ(ReadFile(dir / "t.txt"), "the old table") << c.what;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.txt"}) << c.what;
  }
}

TEST(ReplacingFiles, AFailedFirstExportLeavesNoFile) {
  TempDirectory dir;
  FaultyOps ops;
  // With no old file there is no probe, and the ten bytes that were stored must vanish with the
  // temporary file.
  ops.write_limit = 10;
  ReplacingFileSystem files(ops);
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
