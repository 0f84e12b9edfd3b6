#include "console/terminal/speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "console/signal_state.h"

namespace {

constexpr unsigned long kTimerHertz = 1193180;

bool TakesTones(int fd) {
  unsigned long bits = 0;
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0) return false;
  return (bits >> SND_TONE) & 1u;
}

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

}  // namespace

void OpenSpeaker(int tty_fd) {
  if (tty_fd >= 0 && ioctl(tty_fd, KIOCSOUND, 0) == 0) {
    RecordSpeaker(tty_fd, -1);
  } else {
    RecordSpeaker(-1, OpenToneDevice());
  }
}

bool SpeakerTone(std::uint16_t hertz) {
  if (hertz == 0) {
    SilenceSpeaker();
    return false;
  }
  if (SpeakerConsole() >= 0) {
    ioctl(SpeakerConsole(), KIOCSOUND, kTimerHertz / hertz);
    return false;
  }
  if (SpeakerDevice() >= 0) {
    SoundSpeakerDevice(hertz);
    return false;
  }
  return true;
}

bool ToneDeviceAvailable() {
  const int fd = OpenToneDevice();
  if (fd < 0) return false;
  close(fd);
  return true;
}
