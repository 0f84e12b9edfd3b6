#pragma once

#include <optional>
#include <string>

#include "console/line_input/byte_source.h"

/// A line from a terminal that edits its lines itself (TERM=dumb, in
/// canonical mode): its bytes up to the line end, which the terminal has
/// echoed already where it echoes, without the Ctrl+Z that raw mode ignores
/// too and the Ctrl+L that redraws there. It keeps at most the line
/// editor's 254 characters and never splits one; redraws mean nothing to
/// such a terminal. Nothing once the terminal has gone.
std::optional<std::string> ReadDumbLine(ByteSource& bytes);
