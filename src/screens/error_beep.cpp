/*
 * Sounds two beeps, silencing the speaker first so that both start from silence.
 */
#include "screens/error_beep.h"

#include "console/console.h"

void ErrorBeep(Console& console) {
  console.ToneOff();
  console.ToneOn(1300);
  console.Pause(200);
  console.ToneOff();
  console.Pause(100);
  console.ToneOn(1300);
  console.Pause(200);
  console.ToneOff();
}
