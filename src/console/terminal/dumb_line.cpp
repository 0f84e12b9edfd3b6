/*
 * Collects bytes up to a line feed, which is dropped, then cuts the line to the editor's limit; a
 * failed read discards the partial line.
 */
#include "console/terminal/dumb_line.h"

#include "console/terminal/line_editor.h"
#include "utf8.h"

std::optional<std::string> ReadDumbLine(ByteSource& bytes) {
  std::string line;
  for (;;) {
    const ByteRead read = bytes.NextByte(kForever);
    if (read.outcome == ByteRead::Outcome::kRedraw) continue;
    if (!read.Got()) return std::nullopt;
    if (read.byte == '\n') break;
    line += static_cast<char>(read.byte);
  }
  line.resize(LengthOfCharacters(line, LineEditor::kMaxCharacters));
  return line;
}
