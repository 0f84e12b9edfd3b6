// The table export in the directories people really have, and under
// signals at any moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

#include "e2e/pty_session.h"
#include "support/file_attributes.h"
#include "support/program_texts.h"
#include "support/temp_directory.h"

namespace {

using texts::kPrompt;
constexpr uid_t kNobody = 65534;

void Put(const std::string& path, const std::string& content, mode_t mode) {
  std::ofstream(path, std::ios::binary) << content;
  chmod(path.c_str(), mode);
}

struct stat StatusOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

PtySession::Options ExportOptions(const std::string& directory, bool unprivileged) {
  PtySession::Options options;
  options.directory = directory;
  if (unprivileged) {
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                         "--clear-groups", KONWERTER_BINARY};
  }
  return options;
}

// Runs "T" in `directory`, as the unprivileged user where asked; gives the exit status.
int ExportIn(const std::string& directory, bool unprivileged, std::string* screen = nullptr) {
  PtySession session(ExportOptions(directory, unprivileged));
  if (!session.WaitForText(kPrompt)) return -1;
  session.Send("T\r");
  session.WaitForText("Nacisnij enter aby wrocic do menu");
  if (screen) *screen = session.ScreenText();
  session.Send("\r0\r");
  return session.WaitForExit();
}

// The table as a plain export into an empty directory writes it.
const std::string& Table() {
  static const std::string table = [] {
    TempDirectory directory;
    ExportIn(directory.path(), false);
    return ReadFile(directory / "tabela.txt");
  }();
  return table;
}

// A tmpfs of its own for one case, where this process may mount one.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::string& path, const char* options) : path_(path) {
    mounted_ = options != nullptr && mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The line of source that addr2line names for the first address of a
// failure report, and the statement before it in that file.
struct ReportedLine {
  std::string text;
  std::string before;
};

// The file of a place addr2line names: as built, or, where the build maps the
// source tree to "." in the debug information (a Debian package build, for
// reproducible packages), the part after the last "./" in the source tree.
std::string SourceFile(const std::string& named) {
  if (named.starts_with('/')) return named;
  const std::size_t mapped = named.rfind("./");
  return std::string(KONWERTER_SOURCE_DIR "/") + named.substr(mapped == std::string::npos ? 0 : mapped + 2);
}

ReportedLine LineOfReport(const std::string& report) {
  const std::size_t at = report.find(" at 0x");
  if (at == std::string::npos) return {"no address", ""};
  const std::string command =
      "addr2line -e " KONWERTER_BINARY " " + report.substr(at + 4, 10) + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"no addr2line", ""};
  char place[1024] = {};
  const bool got = std::fgets(place, sizeof place, pipe) != nullptr;
  pclose(pipe);
  const std::string named = got ? place : "";
  const std::size_t colon = named.rfind(':');
  if (colon == std::string::npos) return {"no line: " + named, ""};
  std::ifstream source(SourceFile(named.substr(0, colon)));
  const int number = std::atoi(named.c_str() + colon + 1);
  ReportedLine line;
  std::string text;
  for (int i = 1; i <= number && std::getline(source, text); ++i) {
    if (i == number)
      line.text = text;
    else if (text.find_first_not_of(' ') != std::string::npos)
      line.before = text;
  }
  return line;
}

// A character device number that no driver of this machine serves.
std::optional<dev_t> DeviceWithoutDriver() {
  std::ifstream devices("/proc/devices");
  std::string all((std::istreambuf_iterator<char>(devices)), std::istreambuf_iterator<char>());
  all = all.substr(0, all.find("Block devices:"));
  // Appended, not prepended: gcc 12 at -O3 takes the prepend for an
  // overlapping copy (-Wrestrict) where there is none.
  for (unsigned major = 240; major <= 254; ++major) {
    if (all.find(std::string("\n").append(std::to_string(major)).append(" ")) == std::string::npos)
      return makedev(major, 0);
  }
  return std::nullopt;
}

// The name of a socket, as bind leaves one, but under a path of any length:
// bind takes at most 107 bytes, and a build directory's path may be longer.
bool MakeSocket(const std::string& path) { return mknod(path.c_str(), S_IFSOCK | 0666, 0) == 0; }

// Whether `user` may open `path` for reading, tried in a child as that user.
// Its directory is entered as root, so the way there need not be open to
// the user (a private TMPDIR).
bool ReadableBy(uid_t user, const std::string& path) {
  const std::filesystem::path file(path);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(file.parent_path().c_str()) != 0 || setgid(user) != 0 || setuid(user) != 0) _exit(2);
    _exit(open(file.filename().c_str(), O_RDONLY) >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

TEST(Export, SucceedsWhereverTheOldFileMayBeWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "the cases need root to set up other owners and to drop to one";
  struct Case {
    const char* what;
    std::function<void(const std::string& dir)> setup;
    bool unprivileged;
    const char* written;  // the file that must hold the table
    std::vector<std::string> names;
    mode_t mode;
    nlink_t links;
    uid_t owner;
  };
  const std::vector<Case> cases = {
      {.what = "a read-only directory with a writable file",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0666);
             chmod(dir.c_str(), 0555);
           },
       .unprivileged = true,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 0666,
       .links = 1,
       .owner = 0},
      {.what = "a sticky directory with another owner's writable file",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0666);
             chmod(dir.c_str(), 01777);
           },
       .unprivileged = true,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 0666,
       .links = 1,
       .owner = 0},
      {.what = "a symbolic link into a read-only directory",
       .setup =
           [](const std::string& dir) {
             mkdir((dir + "/sub").c_str(), 0755);
             Put(dir + "/sub/real.txt", "old table", 0666);
             chmod((dir + "/sub").c_str(), 0555);
             ASSERT_EQ(symlink("sub/real.txt", (dir + "/tabela.txt").c_str()), 0);
           },
       .unprivileged = true,
       .written = "sub/real.txt",
       .names = {"sub", "tabela.txt"},
       .mode = 0666,
       .links = 1,
       .owner = 0},
      {.what = "a hard link",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0644);
             ASSERT_EQ(link((dir + "/tabela.txt").c_str(), (dir + "/copy.txt").c_str()), 0);
           },
       .unprivileged = false,
       .written = "copy.txt",
       .names = {"copy.txt", "tabela.txt"},
       .mode = 0644,
       .links = 2,
       .owner = 0},
      {.what = "a set-user-id file of the user's own",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0);
             ASSERT_EQ(chown((dir + "/tabela.txt").c_str(), kNobody, kNobody), 0);
             chmod((dir + "/tabela.txt").c_str(), 04751);
             ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
           },
       .unprivileged = true,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 04751,
       .links = 1,
       .owner = kNobody},
      {.what = "set-user-id and set-group-id bits, as root",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0);
             chmod((dir + "/tabela.txt").c_str(), 06751);
           },
       .unprivileged = false,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 06751,
       .links = 1,
       .owner = 0},
      {.what = "another user's writable file in a directory open to all",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0666);
             chmod(dir.c_str(), 0777);
           },
       .unprivileged = true,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 0666,
       .links = 1,
       .owner = 0},
      {.what = "a set-user-id file of the user's own in a read-only directory",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0);
             ASSERT_EQ(chown((dir + "/tabela.txt").c_str(), kNobody, kNobody), 0);
             chmod((dir + "/tabela.txt").c_str(), 04751);
             chmod(dir.c_str(), 0555);
           },
       .unprivileged = true,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 04751,
       .links = 1,
       .owner = kNobody},
      // Written in place by a user who may not set the bit again: the kernel clears it at the write.
      {.what = "another user's writable set-user-id file in a read-only directory",
       .setup =
           [](const std::string& dir) {
             Put(dir + "/tabela.txt", "old table", 0);
             chmod((dir + "/tabela.txt").c_str(), 04777);
             chmod(dir.c_str(), 0555);
           },
       .unprivileged = true,
       .written = "tabela.txt",
       .names = {"tabela.txt"},
       .mode = 0777,
       .links = 1,
       .owner = 0},
  };
  ASSERT_EQ(Table().size(), 8812u);
  for (const Case& c : cases) {
    TempDirectory top;
    chmod(top.path().c_str(), 0755);
    const std::string dir = top / "case";
    mkdir(dir.c_str(), 0755);
    c.setup(dir);
    std::string screen;
    EXPECT_EQ(ExportIn(dir, c.unprivileged, &screen), 0) << c.what;
    EXPECT_TRUE(screen.starts_with("Tabela zostala wyeksportowana do pliku tabela.txt")) << c.what << "\n"
                                                                                         << screen;
    EXPECT_EQ(ReadFile(dir + "/" + c.written), Table()) << c.what;
    const struct stat info = StatusOf(dir + "/" + c.written);
    EXPECT_EQ(info.st_mode & 07777, c.mode) << c.what;
    EXPECT_EQ(info.st_nlink, c.links) << c.what;
    EXPECT_EQ(info.st_uid, c.owner) << c.what;
    EXPECT_EQ(NamesIn(dir), c.names) << c.what;
    if (std::filesystem::is_directory(dir + "/sub")) {
      EXPECT_EQ(NamesIn(dir + "/sub"), std::vector<std::string>{"real.txt"}) << c.what;
      EXPECT_TRUE(std::filesystem::is_symlink(dir + "/tabela.txt")) << c.what;
    }
  }
}

// How long an export of this build takes, from "T" to its completion line:
// an unoptimized or sanitized build is many times slower than a release one.
std::chrono::microseconds ExportTime() {
  std::chrono::microseconds longest{0};
  for (int round = 0; round < 3; ++round) {
    TempDirectory directory;
    Put(directory / "tabela.txt", "old table", 0644);
    PtySession::Options options;
    options.directory = directory.path();
    PtySession session(options);
    if (!session.WaitForText(kPrompt)) continue;
    const auto start = std::chrono::steady_clock::now();
    session.Send("T\r");
    if (!session.WaitForText("pliku tabela.txt")) continue;
    longest = std::max(longest, std::chrono::duration_cast<std::chrono::microseconds>(
                                    std::chrono::steady_clock::now() - start));
  }
  return longest;
}

TEST(Export, ASignalAtAnyMomentLeavesTheOldOrTheNewTableAndNothingElse) {
  ASSERT_EQ(Table().size(), 8812u);
  // Signals land up to twice an export's time after "T", some after it is done.
  const auto window = std::max<long>(2000, 2 * ExportTime().count());
  std::mt19937 random(20261222);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
  int new_tables = 0, old_tables = 0, kill_leftovers = 0;
  for (int round = 0; round < 300; ++round) {
    const int signal = signals[random() % 4];
    const auto delay = std::chrono::microseconds(random() % window);
    TempDirectory directory;
    Put(directory / "tabela.txt", "old table", 0644);
    PtySession::Options options;
    options.directory = directory.path();
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt));
    session.Send("T\r");
    std::this_thread::sleep_for(delay);
    session.Signal(signal);
    EXPECT_EQ(session.WaitForExit(), 128 + signal) << "round " << round;
    const std::string table = ReadFile(directory / "tabela.txt");
    EXPECT_TRUE(table == "old table" || table == Table())
        << "round " << round << ": " << table.size() << " bytes";
    (table == Table() ? new_tables : old_tables) += 1;
    for (const std::string& name : directory.Names()) {
      if (name == "tabela.txt") continue;
      // Only a KILL between naming the new table and renaming it leaves it behind, whole.
      EXPECT_EQ(signal, SIGKILL) << "round " << round << " left " << name;
      EXPECT_EQ(ReadFile(directory / name), Table()) << "round " << round << " left " << name;
      ++kill_leftovers;
    }
    if (directory.Names().size() > 1) {  // the next export removes what the killed one left
      EXPECT_EQ(ExportIn(directory.path(), false), 0) << "round " << round;
      EXPECT_EQ(directory.Names(), std::vector<std::string>{"tabela.txt"}) << "round " << round;
    }
  }
  RecordProperty("new tables", new_tables);
  RecordProperty("old tables", old_tables);
  RecordProperty("left by a kill", kill_leftovers);
  EXPECT_GT(old_tables, 0);  // some signals did land during the export
  EXPECT_GT(new_tables, 0);
}

TEST(Export, AFailureEndsWithItsNumberAndNamesTheCheckAfterTheFailingCall) {
  struct Case {
    const char* what;
    const char* mount_options;                          // a tmpfs of its own for the case, or none
    std::function<bool(const std::string& dir)> setup;  // false where the case cannot be made here
    int status;
    const char* failed;     // the call that the reported CheckIo follows
    const char* old_table;  // what tabela.txt must still hold, if anything
  };
  const auto old_table = [](const std::string& dir) {
    Put(dir + "/tabela.txt", "old table", 0644);
    return true;
  };
  const auto hard_linked = [old_table](const std::string& dir) {
    return old_table(dir) && link((dir + "/tabela.txt").c_str(), (dir + "/copy.txt").c_str()) == 0;
  };
  const auto read_only = [old_table](const std::string& dir) {
    return old_table(dir) && mount("tmpfs", dir.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  };
  const Case cases[] = {
      {.what = "tabela.txt is a directory",
       .mount_options = nullptr,
       .setup = [](const std::string& dir) { return mkdir((dir + "/tabela.txt").c_str(), 0755) == 0; },
       .status = EISDIR,
       .failed = "CreateTextFile(",
       .old_table = nullptr},
      {.what = "tabela.txt is a socket",
       .mount_options = nullptr,
       .setup = [](const std::string& dir) { return MakeSocket(dir + "/tabela.txt"); },
       .status = ENXIO,
       .failed = "CreateTextFile(",
       .old_table = nullptr},
      {.what = "tabela.txt is a device without a driver",
       .mount_options = nullptr,
       .setup =
           [](const std::string& dir) {
             const std::optional<dev_t> device = DeviceWithoutDriver();
             return device && mknod((dir + "/tabela.txt").c_str(), S_IFCHR | 0666, *device) == 0;
           },
       .status = ENXIO,
       .failed = "CreateTextFile(",
       .old_table = nullptr},
      {.what = "a read-only file system",
       .mount_options = "size=64k",
       .setup = read_only,
       .status = 150,
       .failed = "CreateTextFile(",
       .old_table = "old table"},
      {.what = "no file left to make on the file system",
       .mount_options = "size=64k,nr_inodes=2",
       .setup = old_table,
       .status = ENOSPC,
       .failed = "CreateTextFile(",
       .old_table = "old table"},
      {.what = "a full disk while the table is written",
       .mount_options = "size=4k",
       .setup = old_table,
       .status = 101,
       .failed = "WriteLine(file",
       .old_table = "old table"},
      // Not shared, as a tmpfs is by default: there a table of more than one name gets a new file.
      {.what = "a full disk, the old table written in place",
       .mount_options = "size=4k,mode=0755",
       .setup = hard_linked,
       .status = 101,
       .failed = "CloseTextFile(",
       .old_table = "old table"},
  };
  for (const Case& c : cases) {
    TempDirectory top;
    const std::string dir = top / "case";
    mkdir(dir.c_str(), 0755);
    SmallFileSystem file_system(dir, c.mount_options);
    if ((c.mount_options && !file_system.mounted()) || !c.setup(dir)) {
      std::printf("skipped here: %s\n", c.what);
      continue;
    }
    PtySession::Options options;
    options.directory = dir;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what;
    session.Send("T\r");
    EXPECT_EQ(session.WaitForExit(), c.status) << c.what;
    const std::string report = session.Output();
    EXPECT_TRUE(report.starts_with("Runtime error " + std::to_string(c.status) + " at 0x"))
        << c.what << report;
    const ReportedLine line = LineOfReport(report);
    EXPECT_NE(line.text.find("console.CheckIo();"), std::string::npos) << c.what << ": " << line.text;
    EXPECT_NE(line.before.find(c.failed), std::string::npos) << c.what << ": after " << line.before;
    EXPECT_EQ(session.ScreenText().find("Tabela"), std::string::npos) << c.what;
    if (c.old_table) {
      EXPECT_EQ(ReadFile(dir + "/tabela.txt"), c.old_table) << c.what;
    }
    for (const std::string& name : NamesIn(dir))
      EXPECT_FALSE(name.starts_with(".")) << c.what << ": " << name;
  }
}

TEST(Export, TheReplacedTableKeepsItsAclAndExtendedAttributes) {
  if (geteuid() != 0) GTEST_SKIP() << "the case needs root to try the table as another user";
  TempDirectory top;
  chmod(top.path().c_str(), 0755);
  const std::string table = top / "tabela.txt";
  Put(table, "old table", 0644);
  ASSERT_TRUE(ReadableBy(kNobody, table)) << "the user must reach the table for the denial to show";
  const std::string acl = AclDenying(kNobody);
  ASSERT_EQ(setxattr(table.c_str(), "user.note", "kept", 4, 0), 0);
  if (setxattr(table.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
    GTEST_SKIP() << "no ACLs on this file system";
  ASSERT_FALSE(ReadableBy(kNobody, table));
  const ino_t before = StatusOf(table).st_ino;
  EXPECT_EQ(ExportIn(top.path(), false), 0);
  EXPECT_EQ(ReadFile(table), Table());
  EXPECT_NE(StatusOf(table).st_ino, before);  // a new file, named over the old one
  EXPECT_FALSE(ReadableBy(kNobody, table));
  EXPECT_EQ(Attribute(table, "system.posix_acl_access"), acl);
  EXPECT_EQ(Attribute(table, "user.note"), "kept");
  EXPECT_EQ(StatusOf(table).st_mode & 07777, 0644u);
}

// A reader that takes the FIFO's first 4096 bytes into its pipe and then
// reads no more: the export's write waits, and the terminal closes.
TEST(Export, AHangUpWhileAWriteToAFullFifoWaitsEndsTheProgram) {
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "tabela.txt").c_str(), 0666), 0);
  const int reader = open((directory / "tabela.txt").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  PtySession::Options options;
  options.directory = directory.path();
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("T\r");
  int queued = 0;
  ASSERT_TRUE(session.WaitUntil([&] { return ioctl(reader, FIONREAD, &queued) == 0 && queued == 4096; }))
      << queued << " bytes in the pipe";
  session.Settle(100);
  session.CloseTerminal();
  const int status = session.WaitForExit();
  close(reader);
  EXPECT_EQ(status, 100) << "-1: still waiting for the reader";
  EXPECT_TRUE(session.Output().starts_with("Runtime error 100 at 0x")) << session.Output();
}

// A reader that quits before the table is all in the FIFO: the export's
// write fails (EPIPE), as a write that stores less than asked, and ends the
// program with status 101, its report and the terminal given back; no
// SIGPIPE ends it, whatever the shell that started it did with that signal.
TEST(Export, AReaderOfTheFifoThatQuitsEarlyEndsTheProgramWithItsReport) {
  TempDirectory directory;
  ASSERT_EQ(mkfifo((directory / "tabela.txt").c_str(), 0666), 0);
  const int reader = open((directory / "tabela.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETPIPE_SZ, 4096), 4096);
  PtySession::Options options;
  options.directory = directory.path();
  options.before_start = [] { signal(SIGPIPE, SIG_DFL); };
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("T\r");
  int queued = 0;
  ASSERT_TRUE(session.WaitUntil([&] { return ioctl(reader, FIONREAD, &queued) == 0 && queued == 4096; }))
      << queued << " bytes in the pipe";
  close(reader);
  EXPECT_EQ(session.WaitForExit(), 101) << session.Output();
  EXPECT_TRUE(session.Output().starts_with("Runtime error 101 at 0x")) << session.Output();
  EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore()));
}

namespace {

constexpr uid_t kThirdUser = 1234;

bool PlantLink(const std::string& target, const std::string& link, uid_t owner) {
  return symlink(target.c_str(), link.c_str()) == 0 && lchown(link.c_str(), owner, owner) == 0;
}

// A directory that the other users may enter, with root's secret in it and
// `shared`, a sticky directory that anyone may write, as /tmp.
struct SharedDirectory {
  SharedDirectory() {
    chmod(top.path().c_str(), 0755);
    mkdir(shared.c_str(), 0755);
    chmod(shared.c_str(), 01777);
    Put(top / "secret", "root's secret", 0600);
  }
  TempDirectory top;
  const std::string shared = top / "shared";
};

// The export in `shared` refused at the name with 13, its report written.
void ExpectRefusedExport(const std::string& shared, bool unprivileged, int status, const std::string& what) {
  PtySession session(ExportOptions(shared, unprivileged));
  ASSERT_TRUE(session.WaitForText(kPrompt)) << what;
  session.Send("T\r");
  EXPECT_EQ(session.WaitForExit(), status) << what;
  EXPECT_TRUE(session.Output().starts_with("Runtime error 13 at 0x")) << what << session.Output();
}

}  // namespace

// In a sticky directory that anyone may write, as /tmp, a link is followed
// only where the kernel guarding such links would let the user follow it,
// whatever the system's setting: a link of the user's own or of the
// directory's owner. Any other link of the chain ends the export with 13,
// nothing written, made or left.
TEST(Export, ALinkInAStickySharedDirectoryIsFollowedOnlyWhereTheKernelWouldFollowIt) {
  if (geteuid() != 0) GTEST_SKIP() << "the cases need root to give links other owners and to drop to one";
  struct Case {
    const char* what;
    std::function<bool(const std::string& top, const std::string& shared)> setup;
    bool unprivileged;
    int status;
    const char* written;  // under top: the file that must hold the table, if any
  };
  const Case cases[] = {
      {.what = "another user's link to root's file",
       .setup =
           [](const std::string& top, const std::string& shared) {
             return PlantLink(top + "/secret", shared + "/tabela.txt", kNobody);
           },
       .unprivileged = false,
       .status = EACCES,
       .written = nullptr},
      {.what = "another user's dangling link",
       .setup =
           [](const std::string& top, const std::string& shared) {
             return PlantLink(top + "/made.txt", shared + "/tabela.txt", kNobody);
           },
       .unprivileged = false,
       .status = EACCES,
       .written = nullptr},
      {.what = "one's own link, then another user's",
       .setup =
           [](const std::string& top, const std::string& shared) {
             return PlantLink("hop", shared + "/tabela.txt", 0) &&
                    PlantLink(top + "/secret", shared + "/hop", kNobody);
           },
       .unprivileged = false,
       .status = EACCES,
       .written = nullptr},
      {.what = "one's own link, relative",
       .setup = [](const std::string&,
                   const std::string& shared) { return PlantLink("../own.txt", shared + "/tabela.txt", 0); },
       .unprivileged = false,
       .status = 0,
       .written = "own.txt"},
      {.what = "one's own link, absolute, to another user's link in a directory not shared",
       .setup =
           [](const std::string& top, const std::string& shared) {
             return PlantLink(top + "/sub/hop", shared + "/tabela.txt", 0) &&
                    PlantLink("../own.txt", top + "/sub/hop", kNobody);
           },
       .unprivileged = false,
       .status = 0,
       .written = "own.txt"},
      {.what = "the directory owner's link",
       .setup =
           [](const std::string&, const std::string& shared) {
             return chown(shared.c_str(), kNobody, kNobody) == 0 && chmod(shared.c_str(), 01777) == 0 &&
                    PlantLink("../own.txt", shared + "/tabela.txt", kNobody);
           },
       .unprivileged = false,
       .status = 0,
       .written = "own.txt"},
      {.what = "as another user, the directory owner's link",
       .setup = [](const std::string&,
                   const std::string& shared) { return PlantLink("../open.txt", shared + "/tabela.txt", 0); },
       .unprivileged = true,
       .status = 0,
       .written = "open.txt"},
      {.what = "as another user, a third user's dangling link",
       .setup =
           [](const std::string&, const std::string& shared) {
             return PlantLink("../made.txt", shared + "/tabela.txt", kThirdUser);
           },
       .unprivileged = true,
       .status = EACCES,
       .written = nullptr},
  };
  ASSERT_EQ(Table().size(), 8812u);
  for (const Case& c : cases) {
    const SharedDirectory place;
    const TempDirectory& top = place.top;
    const std::string& shared = place.shared;
    mkdir((top / "sub").c_str(), 0755);
    Put(top / "own.txt", "old table", 0644);
    Put(top / "open.txt", "old table", 0666);
    ASSERT_TRUE(c.setup(top.path(), shared)) << c.what;
    const std::vector<std::string> names = NamesIn(top.path()), shared_names = NamesIn(shared);
    if (c.status == 0) {
      EXPECT_EQ(ExportIn(shared, c.unprivileged), 0) << c.what;
    } else {
      ExpectRefusedExport(shared, c.unprivileged, c.status, c.what);
    }
    EXPECT_EQ(ReadFile(top / "secret"), "root's secret") << c.what;
    for (const char* file : {"own.txt", "open.txt"}) {
      const bool written = c.written && std::string(c.written) == file;
      EXPECT_EQ(ReadFile(top / file), written ? Table() : "old table") << c.what << ": " << file;
    }
    EXPECT_EQ(NamesIn(top.path()), names) << c.what;  // made.txt not made, no temporary left
    EXPECT_EQ(NamesIn(shared), shared_names) << c.what;
    EXPECT_EQ(NamesIn(top / "sub").size(), std::filesystem::is_symlink(top / "sub/hop") ? 1u : 0u) << c.what;
  }
}

// In a sticky directory that anyone may write, an existing table or FIFO
// is written only where it is the user's own or the directory owner's, as
// the kernel guards them there, whatever the system's setting and for
// root too: anything else ends the export with 13 at once, nothing
// touched or made. A table of more than one name gets a new file there,
// so that a hard link planted by another user takes nothing; other users'
// files under all sixteen temporary names leave it its new file, under a
// drawn name, which goes with the rename.
TEST(Export, InAStickySharedDirectoryOtherUsersFilesAreNeverWritten) {
  if (geteuid() != 0) GTEST_SKIP() << "the cases need root to give files other owners and to drop to one";
  struct Case {
    const char* what;
    std::function<bool(const std::string& top, const std::string& shared)> setup;
    bool unprivileged;
    int status;
    uid_t owner;  // of tabela.txt afterwards
  };
  const auto owned = [](const std::string& path, uid_t owner) {
    return chown(path.c_str(), owner, owner) == 0;
  };
  const auto table_of = [owned](uid_t owner) {
    return [owned, owner](const std::string&, const std::string& shared) {
      Put(shared + "/tabela.txt", "old table", 0666);
      return owned(shared + "/tabela.txt", owner);
    };
  };
  const auto fifo_of = [owned](uid_t owner) {
    return [owned, owner](const std::string&, const std::string& shared) {
      return mkfifo((shared + "/tabela.txt").c_str(), 0666) == 0 && owned(shared + "/tabela.txt", owner);
    };
  };
  const Case cases[] = {
      {.what = "as root, another user's table",
       .setup = table_of(kNobody),
       .unprivileged = false,
       .status = EACCES,
       .owner = kNobody},
      {.what = "as root, another user's FIFO",
       .setup = fifo_of(kNobody),
       .unprivileged = false,
       .status = EACCES,
       .owner = kNobody},
      {.what = "as a user, a third user's table",
       .setup = table_of(kThirdUser),
       .unprivileged = true,
       .status = EACCES,
       .owner = kThirdUser},
      {.what = "as a user, a third user's FIFO",
       .setup = fifo_of(kThirdUser),
       .unprivileged = true,
       .status = EACCES,
       .owner = kThirdUser},
      {.what = "as a user, one's own table",
       .setup = table_of(kNobody),
       .unprivileged = true,
       .status = 0,
       .owner = kNobody},
      {.what = "as a user, the directory owner's table",
       .setup = table_of(0),
       .unprivileged = true,
       .status = 0,
       .owner = 0},
      {.what = "as root, one's own table",
       .setup = table_of(0),
       .unprivileged = false,
       .status = 0,
       .owner = 0},
      {.what = "as root, another user's hard link to root's file",
       .setup =
           [](const std::string& top, const std::string& shared) {
             return link((top + "/secret").c_str(), (shared + "/tabela.txt").c_str()) == 0;
           },
       .unprivileged = false,
       .status = 0,
       .owner = 0},
      {.what = "as root, one's own table, every temporary name another user's",
       .setup =
           [table_of, owned](const std::string& top, const std::string& shared) {
             if (!table_of(0)(top, shared)) return false;
             for (int slot = 0; slot < 16; ++slot) {
               const std::string name = shared + "/.tabela.txt.part-" + std::to_string(slot);
               Put(name, "another user's", 0666);
               if (!owned(name, kNobody)) return false;
             }
             return true;
           },
       .unprivileged = false,
       .status = 0,
       .owner = 0},
  };
  ASSERT_EQ(Table().size(), 8812u);
  for (const Case& c : cases) {
    const SharedDirectory place;
    const TempDirectory& top = place.top;
    const std::string& shared = place.shared;
    ASSERT_TRUE(c.setup(top.path(), shared)) << c.what;
    const std::string table = shared + "/tabela.txt";
    const bool fifo = S_ISFIFO(StatusOf(table).st_mode);
    // A reader, so that an export that does open the FIFO fails the case instead of waiting.
    const int reader = fifo ? open(table.c_str(), O_RDONLY | O_NONBLOCK) : -1;
    const std::vector<std::string> names = NamesIn(shared);
    if (c.status == 0) {
      EXPECT_EQ(ExportIn(shared, c.unprivileged), 0) << c.what;
      EXPECT_EQ(ReadFile(table), Table()) << c.what;
    } else {
      ExpectRefusedExport(shared, c.unprivileged, c.status, c.what);
      int queued = 0;
      if (fifo) {
        EXPECT_TRUE(ioctl(reader, FIONREAD, &queued) == 0 && queued == 0) << c.what << ": " << queued;
      } else {
        EXPECT_EQ(ReadFile(table), "old table") << c.what;
      }
    }
    if (reader >= 0) close(reader);
    EXPECT_EQ(StatusOf(table).st_uid, c.owner) << c.what;
    EXPECT_EQ(ReadFile(top / "secret"), "root's secret") << c.what;
    EXPECT_EQ(NamesIn(shared), names) << c.what;
    for (const std::string& name : names) {
      if (name != "tabela.txt") {
        EXPECT_EQ(ReadFile(shared + "/" + name), "another user's") << c.what;
      }
    }
  }
}

// Another user's files under all sixteen temporary names that the sweep
// looks at: the export still gives the table a new file, so that a reader
// who has the old table open goes on reading it whole.
TEST(Export, OtherUsersFilesUnderEveryTemporaryNameLeaveTheOldTableWholeToItsReader) {
  if (geteuid() != 0) GTEST_SKIP() << "the cases need root to give files other owners and to drop to one";
  ASSERT_EQ(Table().size(), 8812u);
  for (const bool unprivileged : {false, true}) {
    const SharedDirectory place;
    const std::string table = place.shared + "/tabela.txt";
    const uid_t user = unprivileged ? kNobody : 0;
    Put(table, "old table", 0644);
    ASSERT_EQ(chown(table.c_str(), user, user), 0);
    for (int slot = 0; slot < 16; ++slot) {
      const std::string name = place.shared + "/.tabela.txt.part-" + std::to_string(slot);
      Put(name, "another user's", 0666);
      ASSERT_EQ(chown(name.c_str(), kThirdUser, kThirdUser), 0);
    }
    const std::vector<std::string> names = NamesIn(place.shared);
    const int reader = open(table.c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(ExportIn(place.shared, unprivileged), 0) << unprivileged;
    EXPECT_EQ(ReadFile(table), Table()) << unprivileged;
    EXPECT_EQ(StatusOf(table).st_uid, user) << unprivileged;
    EXPECT_EQ(ReadFile("/proc/self/fd/" + std::to_string(reader)), "old table") << unprivileged;
    close(reader);
    EXPECT_EQ(NamesIn(place.shared), names) << unprivileged;
    for (const std::string& name : names) {
      if (name != "tabela.txt") {
        EXPECT_EQ(ReadFile(place.shared + "/" + name), "another user's") << unprivileged;
      }
    }
  }
}

namespace {

// Starts the program with a fault of preloaded_faults.cpp, asked for by
// the environment.
std::function<void()> WithPreloadedFaults(std::vector<std::pair<const char*, std::string>> settings) {
  return [settings] {
    for (const auto& [name, value] : settings) setenv(name, value.c_str(), 1);
    setenv("LD_PRELOAD", PRELOADED_FAULTS, 1);
#ifdef KONWERTER_SANITIZED
    setenv("ASAN_OPTIONS", "verify_asan_link_order=0", 1);
#endif
  };
}

// The old table, hard-linked so that it is written in place.
std::string HardLinkedTable(const TempDirectory& directory, const std::string& content) {
  Put(directory / "tabela.txt", content, 0644);
  if (link((directory / "tabela.txt").c_str(), (directory / "copy.txt").c_str()) != 0)
    throw std::system_error(errno, std::generic_category(), "linking the old table");
  return content;
}

}  // namespace

// On a file system without a no-replace rename (NFS), a first table in a
// shared sticky directory is linked under its free name and its temporary
// name let go: the whole table under its name, nothing else.
TEST(Export, WithoutANoReplaceRenameAFirstTableInASharedDirectoryIsLinkedIntoPlace) {
  ASSERT_EQ(Table().size(), 8812u);
  for (const bool named_temporary : {false, true}) {
    const SharedDirectory place;
    PtySession::Options options;
    options.directory = place.shared;
    std::vector<std::pair<const char*, std::string>> faults = {{"FAIL_RENAME_NOREPLACE", "1"}};
    if (named_temporary) faults.emplace_back("HIDE_PROC_FD", "1");  // no unnamed file, so a named temporary
    options.before_start = WithPreloadedFaults(faults);
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << named_temporary;
    session.Send("T\r");
    ASSERT_TRUE(session.WaitForText("Nacisnij enter aby wrocic do menu")) << named_temporary;
    session.Send("\r0\r");
    EXPECT_EQ(session.WaitForExit(), 0) << named_temporary;
    EXPECT_EQ(ReadFile(place.shared + "/tabela.txt"), Table()) << named_temporary;
    EXPECT_EQ(StatusOf(place.shared + "/tabela.txt").st_nlink, 1u) << named_temporary;
    EXPECT_EQ(NamesIn(place.shared), std::vector<std::string>{"tabela.txt"}) << named_temporary;
  }
}

// Written in place under `ulimit -S -f 4`, the soft limit below a larger
// hard one: the limit is checked before the old table is touched, which
// stays whole.
TEST(Export, InPlaceATableOverTheFileSizeLimitEndsWith101AndTheOldTableWhole) {
  TempDirectory directory;
  const std::string old_table = HardLinkedTable(directory, "a 17-byte table.\n");
  PtySession::Options options;
  options.directory = directory.path();
  options.before_start = [] {
    const rlimit four_kib{4096, 1 << 20};
    setrlimit(RLIMIT_FSIZE, &four_kib);
  };
  PtySession session(options);
  ASSERT_TRUE(session.WaitForText(kPrompt));
  session.Send("T\r");
  EXPECT_EQ(session.WaitForExit(), 101);
  EXPECT_TRUE(session.Output().starts_with("Runtime error 101 at 0x")) << session.Output();
  EXPECT_EQ(ReadFile(directory / "tabela.txt"), old_table);
  EXPECT_EQ(directory.Names(), (std::vector<std::string>{"copy.txt", "tabela.txt"}));
}

// A file system without fallocate: the file grows before it is overwritten,
// and an ending signal that comes in the middle of the growth waits until
// the new table stands whole; the table never holds zeros.
TEST(Export, InPlaceWithoutFallocateASignalInTheGrowthLeavesNoZeros) {
  ASSERT_EQ(Table().size(), 8812u);
  for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
    TempDirectory directory;
    const std::string old_table = HardLinkedTable(directory, "xxxxxxxxxx");
    PtySession::Options options;
    options.directory = directory.path();
    options.before_start =
        WithPreloadedFaults({{"FAIL_FALLOCATE", "1"}, {"SIGNAL_AFTER_GROWTH", std::to_string(signal)}});
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << signal;
    session.Send("T\r");
    EXPECT_EQ(session.WaitForExit(), 128 + signal) << signal;
    const std::string table = ReadFile(directory / "tabela.txt");
    EXPECT_EQ(table.find('\0'), std::string::npos) << signal << ": " << table.size() << " bytes";
    EXPECT_EQ(table, Table()) << signal << ": " << table.size() << " bytes";
    EXPECT_EQ(directory.Names(), (std::vector<std::string>{"copy.txt", "tabela.txt"})) << signal;
  }
}

// The first query of the terminal's modes may fail: interrupted, it is
// asked again; failing for good, the terminal stays as it is. Either way
// the handlers are there, and an ending signal in the middle of an export
// removes the unfinished table, the old one whole. The temporary has a
// name here (no /proc/self/fd), which a death without the handler leaves.
TEST(Export, AnEndingSignalAfterAFailedFirstQueryOfTheTerminalRemovesTheUnfinishedTable) {
  struct Case {
    const char* what;
    const char* fault;
    bool raw;  // the terminal in raw mode while the program runs
  };
  const Case cases[] = {
      {.what = "the first query interrupted", .fault = "EINTR", .raw = true},
      {.what = "the modes never read", .fault = "EIO", .raw = false},
  };
  for (const Case& c : cases) {
    TempDirectory directory;
    Put(directory / "tabela.txt", "old table", 0644);
    PtySession::Options options;
    options.directory = directory.path();
    options.before_start = WithPreloadedFaults({{"FAIL_TCGETATTR", c.fault},
                                                {"HIDE_PROC_FD", "1"},
                                                {"SIGNAL_AT_FILE_WRITE", std::to_string(SIGTERM)}});
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt)) << c.what << ": " << session.Output();
    EXPECT_EQ((session.Modes().c_lflag & ICANON) == 0, c.raw) << c.what;
    session.Send("T\r");
    EXPECT_EQ(session.WaitForExit(), 128 + SIGTERM) << c.what << ": " << session.Output();
    EXPECT_EQ(ReadFile(directory / "tabela.txt"), "old table") << c.what;
    EXPECT_EQ(directory.Names(), std::vector<std::string>{"tabela.txt"}) << c.what;
    EXPECT_TRUE(SameModes(session.Modes(), session.ModesBefore())) << c.what;
  }
}

namespace {

// An ext2 image of its own, loop-mounted where root may: a file system
// without fallocate. Unmounted however the test ends, short of a KILL.
class Ext2FileSystem {
 public:
  Ext2FileSystem(const std::string& image, const std::string& path) : path_(path) {
    if (geteuid() != 0 || access("/usr/sbin/mkfs.ext2", X_OK) != 0) return;
    const std::string make =
        "truncate -s 4M " + image + " && /usr/sbin/mkfs.ext2 -q -F " + image + " >/dev/null 2>&1";
    mounted_ = std::system(make.c_str()) == 0 &&
               std::system(("mount -t ext2 -o loop " + image + " " + path + " 2>/dev/null").c_str()) == 0;
  }
  ~Ext2FileSystem() {
    if (mounted_) umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

}  // namespace

// The signal storm in place on ext2: the old table grows before it is
// overwritten, and no signal leaves it padded with zeros.
TEST(Export, InPlaceOnExt2ASignalAtAnyMomentLeavesTheOldOrTheNewTable) {
  TempDirectory top;
  const std::string dir = top / "ext2";
  mkdir(dir.c_str(), 0755);
  Ext2FileSystem file_system(top / "image", dir);
  if (!file_system.mounted())
    GTEST_SKIP() << "no ext2 image could be loop-mounted here (needs root and mkfs.ext2)";
  ASSERT_EQ(Table().size(), 8812u);
  const auto window = std::max<long>(2000, 2 * ExportTime().count());
  std::mt19937 random(20261225);
  const int signals[] = {SIGTERM, SIGHUP, SIGINT};
  int new_tables = 0, old_tables = 0;
  for (int round = 0; round < 60; ++round) {
    std::remove((dir + "/copy.txt").c_str());
    Put(dir + "/tabela.txt", "xxxxxxxxxx", 0644);
    ASSERT_EQ(link((dir + "/tabela.txt").c_str(), (dir + "/copy.txt").c_str()), 0);
    PtySession::Options options;
    options.directory = dir;
    PtySession session(options);
    ASSERT_TRUE(session.WaitForText(kPrompt));
    const int signal = signals[random() % 3];
    session.Send("T\r");
    std::this_thread::sleep_for(std::chrono::microseconds(random() % window));
    session.Signal(signal);
    const int status = session.WaitForExit();
    EXPECT_EQ(status, 128 + signal) << "round " << round;
    const std::string table = ReadFile(dir + "/tabela.txt");
    EXPECT_TRUE(table == "xxxxxxxxxx" || table == Table())
        << "round " << round << ": " << table.size() << " bytes";
    (table == Table() ? new_tables : old_tables) += 1;
  }
  RecordProperty("new tables", new_tables);
  RecordProperty("old tables", old_tables);
}
