/*
 * Plays tones on a virtual console that accepts KIOCSOUND or, failing that, on an input device
 * that accepts tone events. Open stores the descriptor of the output it finds, and Tone and
 * SilenceSpeaker go by which descriptor is not negative. With neither, Tone plays nothing and
 * returns true for a nonzero pitch.
 */
#include "console/speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr unsigned long kTimerHertz = 1193180;

// Kept where a signal handler can reach them.
int g_console_fd = -1;  // a virtual console that takes KIOCSOUND
int g_device_fd = -1;   // a PC-speaker input device

bool TakesTones(int fd) {
  // The kernel sets one bit per supported sound code; SND_TONE is 2, so one word is enough.
  unsigned long bits = 0;
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0) return false;
  return (bits >> SND_TONE) & 1u;
}

// The caller owns the descriptor returned; devices that fail the test are closed along the way.
int OpenToneDevice() {
  DIR* directory = opendir("/dev/input");
  if (directory == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(directory)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    const std::string path = std::string("/dev/input/") + entry->d_name;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (TakesTones(fd)) {
      found = fd;
      break;
    }
    close(fd);
  }
  closedir(directory);
  return found;
}

void DeviceTone(std::uint16_t hertz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hertz;
  [[maybe_unused]] ssize_t ignored = write(g_device_fd, &event, sizeof event);
}

}  // namespace

void Speaker::Open(int tty_fd) {
  // Asking for silence tests for KIOCSOUND without making a sound.
  if (tty_fd >= 0 && ioctl(tty_fd, KIOCSOUND, 0) == 0) {
    g_console_fd = tty_fd;
    return;
  }
  g_device_fd = OpenToneDevice();
}

bool Speaker::Tone(std::uint16_t hertz) {
  if (g_console_fd >= 0) {
    // KIOCSOUND takes a period in timer ticks: 440 Hz gives 1193180 / 440 = 2711. Zero stops the
    // tone and must not reach the division.
    ioctl(g_console_fd, KIOCSOUND, hertz == 0 ? 0 : kTimerHertz / hertz);
    return false;
  }
  if (g_device_fd >= 0) {
    DeviceTone(hertz);
    return false;
  }
  return hertz != 0;
}

bool ToneDeviceAvailable() {
  const int fd = OpenToneDevice();
  if (fd < 0) return false;
  close(fd);
  return true;
}

void SilenceSpeaker() {
  if (g_console_fd >= 0) ioctl(g_console_fd, KIOCSOUND, 0);
  if (g_device_fd >= 0) DeviceTone(0);
}
