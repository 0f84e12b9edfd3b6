#include "console/terminal/speaker.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The kernel's word on the device itself, not the finder's.
bool TakesTones(int device) {
  unsigned long bits = 0;
  return ioctl(device, EVIOCGBIT(EV_SND, sizeof bits), &bits) >= 0 && ((bits >> SND_TONE) & 1u) != 0;
}

}  // namespace

// Where no device takes tones the finder gives none, and the terminal's
// bell rings instead; a device it gives is one a tone can be written to.
TEST(Speaker, TheToneDeviceFoundIsNoneOrOneThatTakesTones) {
  const int device = OpenToneDevice();
  if (device == -1) return;
  ASSERT_GE(device, 0);
  EXPECT_TRUE(TakesTones(device));
  EXPECT_EQ(fcntl(device, F_GETFL) & O_ACCMODE, O_WRONLY);
  close(device);
}
