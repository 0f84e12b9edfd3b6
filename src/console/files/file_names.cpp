#include "console/files/file_names.h"

#include <cerrno>
#include <charconv>
#include <string_view>
#include <vector>

namespace {

std::string BaseNameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Appended, not prepended: gcc 12 at -O3 takes the prepend for an overlapping
// copy (-Wrestrict) where there is none.
std::string TemporaryPrefix(const std::string& path) {
  return std::string(".").append(BaseNameOf(path)) + ".";
}

// All of `text` as a number, digits only.
template <class Number>
std::optional<Number> WholeNumber(std::string_view text) {
  Number number{};
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string TemporaryName(const std::string& path, pid_t process, unsigned number) {
  return DirectoryOf(path) + "/" + TemporaryPrefix(path) + std::to_string(process) + "-" +
         std::to_string(number);
}

std::optional<pid_t> TemporaryNameOwner(const std::string& path, const std::string& entry) {
  const std::string prefix = TemporaryPrefix(path);
  if (!entry.starts_with(prefix)) return std::nullopt;
  const std::string_view rest = std::string_view(entry).substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == std::string_view::npos || !WholeNumber<unsigned>(rest.substr(dash + 1))) return std::nullopt;
  const std::optional<pid_t> process = WholeNumber<pid_t>(rest.substr(0, dash));
  if (!process || *process <= 0) return std::nullopt;
  return process;
}

void RemoveLeftTemporaries(FileCalls& calls, const std::string& path) {
  std::vector<std::string> names;
  if (calls.ListDirectory(DirectoryOf(path), names) != 0) return;
  for (const std::string& name : names) {
    const std::optional<pid_t> owner = TemporaryNameOwner(path, name);
    // EPERM: it runs, as another user.
    if (owner && calls.ProbeProcess(*owner) != 0 && errno == ESRCH)
      calls.Unlink(DirectoryOf(path) + "/" + name);
  }
}
