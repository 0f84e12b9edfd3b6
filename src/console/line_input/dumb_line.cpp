/*
 * Gathers bytes until a line feed, skipping redraws and Ctrl+Z, and cuts the result to whole
 * characters at the end.
 */
#include "console/line_input/dumb_line.h"

#include "console/line_input/line_editor.h"
#include "utf8.h"

namespace {

constexpr std::uint8_t kCtrlZ = 0x1A;

}  // namespace

std::optional<std::string> ReadDumbLine(ByteSource& bytes) {
  std::string line;
  for (;;) {
    const ByteRead read = bytes.NextByte(kForever);
    if (read.outcome == ByteRead::Outcome::kRedraw) continue;
    // Bytes already gathered are dropped with it: a final 5 without a line feed gives no line.
    if (!read.Got()) return std::nullopt;
    if (read.byte == '\n') break;
    if (read.byte == kCtrlZ) continue;  // ignored, as the key decoder ignores it
    line += static_cast<char>(read.byte);
  }
  line.resize(LengthOfCharacters(line, LineEditor::kMaxCharacters));
  return line;
}
