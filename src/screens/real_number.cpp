/*
 * Tests the whole text against the accepted form before strtod converts it, because strtod by
 * itself would take the leading number of `12a` and also read `inf` or hexadecimal.
 */
#include "screens/real_number.h"

#include <cstdlib>
#include <string>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view text, std::size_t i) {
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i;
}

std::size_t SkipSign(std::string_view text, std::size_t i) {
  return i < text.size() && (text[i] == '+' || text[i] == '-') ? i + 1 : i;
}

// Where the number of the form starts, or npos when the text has another form.
std::size_t NumberStart(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  i = SkipSign(text, i);
  const std::size_t whole = i;
  i = SkipDigits(text, i);
  // Digits on either side of the point are enough: `5.` and `.5` pass, `.` does not.
  bool has_digits = i > whole;
  if (i < text.size() && text[i] == '.') {
    const std::size_t fraction = i + 1;
    i = SkipDigits(text, fraction);
    has_digits = has_digits || i > fraction;
  }
  if (!has_digits) return std::string_view::npos;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    const std::size_t exponent = SkipSign(text, i + 1);
    i = SkipDigits(text, exponent);
    // An exponent mark needs digits after it, so `1e` and `1e+` are refused.
    if (i == exponent) return std::string_view::npos;
  }
  return i == text.size() ? start : std::string_view::npos;
}

}  // namespace

double ReadRealNumber(const ShortText& entry) {
  const std::size_t start = NumberStart(entry.view());
  if (start == std::string_view::npos) return 0.0;
  // strtod needs a terminating null, which a string_view does not promise.
  const std::string number(entry.view().substr(start));
  return std::strtod(number.c_str(), nullptr);
}
