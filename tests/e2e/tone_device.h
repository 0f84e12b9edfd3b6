#pragma once

#include <unistd.h>

#include "console/terminal/speaker.h"

/// True when the program, on a terminal that is no virtual console, sounds
/// its tones on a PC-speaker input device instead of the terminal's bell.
/// Asks the finder the program itself opens that device with.
inline bool ToneDeviceTakesTheTones() {
  const int device = OpenToneDevice();
  if (device < 0) return false;
  close(device);
  return true;
}
