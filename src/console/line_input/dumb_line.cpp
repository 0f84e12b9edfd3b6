#include "console/line_input/dumb_line.h"

#include "character_set.h"
#include "console/line_input/key_decoder.h"
#include "console/line_input/line_editor.h"

std::optional<std::string> ReadDumbLine(ByteSource& bytes) {
  std::string line;
  for (;;) {
    const ByteRead read = bytes.NextByte(kForever);
    if (read.kind == ByteRead::Kind::kRedraw) continue;
    if (!read.HasByte()) return std::nullopt;
    if (read.byte == '\n') break;
    // Ignored, as the key decoder ignores them: Ctrl+L draws the screen
    // again there, which a dumb terminal's line has no use for.
    if (IsIgnoredKeyByte(read.byte) || read.byte == kRedrawKeyByte) continue;
    line += static_cast<char>(read.byte);
  }
  line.resize(LengthOfCharacters(line, LineEditor::kMaxCharacters));
  return line;
}
