#include "console/line_input/user_character_set.h"

#include <langinfo.h>
#include <locale.h>
#include <unistd.h>

#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The locale that LC_CTYPE takes from the environment, in the C library's
// order: the first of LC_ALL, LC_CTYPE and LANG that is set and not empty,
// each the first entry of its name, as getenv finds it where a launcher
// left two. One pass over the environment, where three getenv calls made
// three.
std::string_view LocaleName() {
  static constexpr std::string_view kVariables[] = {"LC_ALL=", "LC_CTYPE=", "LANG="};
  std::optional<std::string_view> values[std::size(kVariables)];
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if ((*entry)[0] != 'L') continue;
    const std::string_view setting(*entry);
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      if (!values[i] && setting.starts_with(kVariables[i])) values[i] = setting.substr(kVariables[i].size());
    }
  }
  for (const std::optional<std::string_view> value : values) {
    if (value && !value->empty()) return *value;
  }
  return {};
}

// The codeset part of a name (pl_PL.UTF-8@euro) as the C library compares
// it: in lower case, without its dashes and underscores.
std::string NormalCodeset(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  std::string codeset;
  for (const char c : name.substr(dot + 1, name.find('@', dot) - dot - 1)) {
    if (c == '-' || c == '_') continue;
    codeset += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return codeset;
}

// What the name tells without loading the locale, which would cost the
// start a tenth of a millisecond: UTF-8 stays UTF-8 whether it loads or not.
bool KeepsUtf8ByName(std::string_view name) {
  return name.empty() || name == "C" || name == "POSIX" || NormalCodeset(name) == "utf8";
}

bool IsSingleByte(locale_t locale) {
  const locale_t previous = uselocale(locale);
  const bool single = MB_CUR_MAX == 1;
  uselocale(previous);
  return single && std::string_view(nl_langinfo_l(CODESET, locale)) != "ANSI_X3.4-1968";
}

}  // namespace

CharacterSet UserCharacterSet() {
  if (KeepsUtf8ByName(LocaleName())) return CharacterSet::kUtf8;
  const locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return CharacterSet::kUtf8;
  const bool single = IsSingleByte(user);
  freelocale(user);
  return single ? CharacterSet::kSingleByte : CharacterSet::kUtf8;
}
