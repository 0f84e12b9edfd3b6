// The table export in the directories people really have, and under
// signals at any moment.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include "e2e/pty_session.h"
#include "support/temp_directory.h"
#include "support/program_texts.h"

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

std::vector<std::string> NamesIn(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs "T" in `directory`, as the unprivileged user where asked; gives the exit status.
int ExportIn(const std::string& directory, bool unprivileged, std::string* screen = nullptr) {
  PtySession::Options options;
  options.directory = directory;
  if (unprivileged) {
    options.program = "/usr/bin/setpriv";
    options.arguments = {"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                         "--clear-groups", KONWERTER_BINARY};
  }
  PtySession session(options);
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
      {"a read-only directory with a writable file",
       [](const std::string& dir) {
         Put(dir + "/tabela.txt", "old table", 0666);
         chmod(dir.c_str(), 0555);
       },
       true,
       "tabela.txt",
       {"tabela.txt"},
       0666,
       1,
       0},
      {"a sticky directory with another owner's writable file",
       [](const std::string& dir) {
         Put(dir + "/tabela.txt", "old table", 0666);
         chmod(dir.c_str(), 01777);
       },
       true,
       "tabela.txt",
       {"tabela.txt"},
       0666,
       1,
       0},
      {"a symbolic link into a read-only directory",
       [](const std::string& dir) {
         mkdir((dir + "/sub").c_str(), 0755);
         Put(dir + "/sub/real.txt", "old table", 0666);
         chmod((dir + "/sub").c_str(), 0555);
         ASSERT_EQ(symlink("sub/real.txt", (dir + "/tabela.txt").c_str()), 0);
       },
       true,
       "sub/real.txt",
       {"sub", "tabela.txt"},
       0666,
       1,
       0},
      {"a hard link",
       [](const std::string& dir) {
         Put(dir + "/tabela.txt", "old table", 0644);
         ASSERT_EQ(link((dir + "/tabela.txt").c_str(), (dir + "/copy.txt").c_str()), 0);
       },
       false,
       "copy.txt",
       {"copy.txt", "tabela.txt"},
       0644,
       2,
       0},
      {"a set-user-id file of the user's own",
       [](const std::string& dir) {
         Put(dir + "/tabela.txt", "old table", 0);
         ASSERT_EQ(chown((dir + "/tabela.txt").c_str(), kNobody, kNobody), 0);
         chmod((dir + "/tabela.txt").c_str(), 04751);
         ASSERT_EQ(chown(dir.c_str(), kNobody, kNobody), 0);
       },
       true,
       "tabela.txt",
       {"tabela.txt"},
       04751,
       1,
       kNobody},
      {"set-user-id and set-group-id bits, as root",
       [](const std::string& dir) {
         Put(dir + "/tabela.txt", "old table", 0);
         chmod((dir + "/tabela.txt").c_str(), 06751);
       },
       false,
       "tabela.txt",
       {"tabela.txt"},
       06751,
       1,
       0},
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

TEST(Export, ASignalAtAnyMomentLeavesTheOldOrTheNewTableAndNothingElse) {
  ASSERT_EQ(Table().size(), 8812u);
  std::mt19937 random(20261222);
  const int signals[] = {SIGTERM, SIGINT, SIGHUP, SIGKILL};
  int new_tables = 0, old_tables = 0, kill_leftovers = 0;
  for (int round = 0; round < 300; ++round) {
    const int signal = signals[random() % 4];
    const auto delay = std::chrono::microseconds(random() % 2000);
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
  }
  RecordProperty("new tables", new_tables);
  RecordProperty("old tables", old_tables);
  RecordProperty("left by a kill", kill_leftovers);
  EXPECT_GT(old_tables, 0);  // some signals did land during the export
  EXPECT_GT(new_tables, 0);
}
