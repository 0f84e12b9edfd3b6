#include "console/line_input/user_character_set.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_directory.h"

namespace {

// The locale variables as a test sets them, and as they were after it.
class LocaleEnvironment {
 public:
  LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      const char* value = getenv(kNames[i]);
      saved_[i] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  ~LocaleEnvironment() {
    for (int i = 0; i < 3; ++i) {
      if (saved_[i]) setenv(kNames[i], saved_[i]->c_str(), 1);
      if (!saved_[i]) unsetenv(kNames[i]);
    }
  }
  void Set(const char* all, const char* ctype, const char* lang) {
    const char* values[] = {all, ctype, lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] != nullptr) setenv(kNames[i], values[i], 1);
      if (values[i] == nullptr) unsetenv(kNames[i]);
    }
  }

 private:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  std::optional<std::string> saved_[3];
};

}  // namespace

void PrintTo(CharacterSet set, std::ostream* out) {
  *out << (set == CharacterSet::kUtf8 ? "UTF-8" : "single-byte");
}

// What stays UTF-8 as today; the e2e test of a Latin-2 console makes a
// single-byte locale of its own and sees it taken.
TEST(UserCharacterSet, UnsetCAndPosixUtf8NamesAndLocalesThatCannotLoadStayUtf8) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr},
      {"C", nullptr, "pl_PL.ISO-8859-2"},
      {"", "POSIX", nullptr},
      {nullptr, nullptr, "pl_PL.UTF-8"},
      {nullptr, nullptr, "de_DE.utf8@euro"},
      {nullptr, "xx_NOWHERE.ISO-8859-2", nullptr},
  };
  LocaleEnvironment environment;
  for (const Case& c : cases) {
    environment.Set(c.all, c.ctype, c.lang);
    EXPECT_EQ(UserCharacterSet(), CharacterSet::kUtf8)
        << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

namespace {

// Locales of the test's own, made where it may write: a single-byte one
// and one whose codeset is ASCII.
class MadeLocales {
 public:
  static constexpr const char* kLatin2 = "pl_PL.ISO-8859-2";
  static constexpr const char* kAscii = "pl_PL.ASCII";

  MadeLocales() { made_ = Make(kLatin2, "ISO-8859-2") && Make(kAscii, "ANSI_X3.4-1968"); }
  bool made() const { return made_; }
  std::string Path() const { return "LOCPATH=" + directory_.path(); }

 private:
  bool Make(const char* name, const char* codeset) {
    const std::string command =
        std::string("localedef -i pl_PL -f ") + codeset + " '" + directory_ / name + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  TempDirectory directory_;
  bool made_ = false;
};

const char* const kWhy =
    "localedef could not make the locales (Debian: the locales package has their sources)";

// The character set chosen in a child of the test whose whole environment
// is `entries`, in their order, as a launcher's execve would leave them;
// none when the child failed. A child of its own, since the C library keeps
// the list that it makes of LOCPATH at each load of a locale, which a leak
// checker would count against the test.
std::optional<CharacterSet> CharacterSetWith(const std::vector<std::string>& entries) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> launched;
    for (const std::string& entry : entries) launched.push_back(const_cast<char*>(entry.c_str()));
    launched.push_back(nullptr);
    environ = launched.data();
    _exit(UserCharacterSet() == CharacterSet::kSingleByte ? 10 : 11);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return std::nullopt;
  if (WEXITSTATUS(status) == 10) return CharacterSet::kSingleByte;
  if (WEXITSTATUS(status) == 11) return CharacterSet::kUtf8;
  return std::nullopt;
}

}  // namespace

// LC_ALL over LC_CTYPE over LANG, an empty one skipped, as the C library
// takes them; a locale whose codeset is ASCII counts in UTF-8, as the C
// and POSIX locales do.
TEST(UserCharacterSet, TheVariablesCountInTheCLibrarysOrder) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    CharacterSet expected;
  };
  using L = MadeLocales;
  const CharacterSet single = CharacterSet::kSingleByte, utf8 = CharacterSet::kUtf8;
  const Case cases[] = {
      {nullptr, nullptr, L::kLatin2, single},
      {L::kLatin2, "C.UTF-8", nullptr, single},
      {L::kLatin2, "C.UTF-8", "C.UTF-8", single},
      {"C.UTF-8", L::kLatin2, L::kLatin2, utf8},
      {"", L::kLatin2, "C.UTF-8", single},
      {nullptr, "", L::kLatin2, single},
      {"", "", L::kLatin2, single},
      {nullptr, "C.UTF-8", L::kLatin2, utf8},
      {nullptr, nullptr, L::kAscii, utf8},
      {L::kAscii, L::kLatin2, L::kLatin2, utf8},
  };
  MadeLocales locales;
  if (!locales.made()) GTEST_SKIP() << kWhy;
  for (const Case& c : cases) {
    std::vector<std::string> entries = {locales.Path()};
    if (c.all != nullptr) entries.push_back(std::string("LC_ALL=") + c.all);
    if (c.ctype != nullptr) entries.push_back(std::string("LC_CTYPE=") + c.ctype);
    if (c.lang != nullptr) entries.push_back(std::string("LANG=") + c.lang);
    EXPECT_EQ(CharacterSetWith(entries), c.expected) << testing::PrintToString(entries);
  }
}

// A launcher may leave two entries of one name in the environment (an
// execve with both): the C library takes the first, and so must the
// character set, whatever the second says.
TEST(UserCharacterSet, TheFirstOfTwoEntriesOfANameCounts) {
  struct Case {
    std::vector<std::string> entries;
    CharacterSet expected;
  };
  const std::string latin2 = MadeLocales::kLatin2;
  const Case cases[] = {
      {{"LANG=" + latin2, "LANG=C.UTF-8"}, CharacterSet::kSingleByte},
      {{"LANG=C.UTF-8", "LANG=" + latin2}, CharacterSet::kUtf8},
      {{"LC_CTYPE=" + latin2, "LANG=C.UTF-8", "LC_CTYPE=C.UTF-8"}, CharacterSet::kSingleByte},
      {{"LC_ALL=", "LANG=" + latin2, "LC_ALL=C.UTF-8"}, CharacterSet::kSingleByte},
  };
  MadeLocales locales;
  if (!locales.made()) GTEST_SKIP() << kWhy;
  for (const Case& c : cases) {
    std::vector<std::string> entries = {locales.Path()};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    EXPECT_EQ(CharacterSetWith(entries), c.expected) << testing::PrintToString(c.entries);
  }
}
