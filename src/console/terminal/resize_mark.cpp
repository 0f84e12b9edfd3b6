// Rule: written by the SIGWINCH handler, taken by the program before it
// waits; a single sig_atomic_t.
#include "console/terminal/resize_mark.h"

#include <signal.h>

namespace {

volatile sig_atomic_t g_resized = 0;

}  // namespace

void MarkResized() { g_resized = 1; }

bool TakeResized() {
  if (g_resized == 0) return false;
  g_resized = 0;
  return true;
}
