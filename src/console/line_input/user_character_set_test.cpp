#include "console/line_input/user_character_set.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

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
