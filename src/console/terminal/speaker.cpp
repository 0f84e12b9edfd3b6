// Rule: the ending and stop handlers silence the speaker through
// SilenceSpeaker, which reads the two descriptors below. They are written
// once, while the console starts, before a tone can sound.
#include "console/terminal/speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr unsigned long kTimerHertz = 1193180;

int g_speaker_console = -1;  // a virtual console that takes KIOCSOUND
int g_speaker_device = -1;   // a PC-speaker input device

// A value of 0 ends the tone. The result of the write is dropped, so a tone that fails to sound
// goes unreported.
void DeviceTone(std::uint16_t hertz) {
  input_event event{};
  event.type = EV_SND;
  event.code = SND_TONE;
  event.value = hertz;
  [[maybe_unused]] ssize_t ignored = write(g_speaker_device, &event, sizeof event);
}

// The ioctl gives a byte count on success, so only a negative result is a failure; a device with
// other sounds but no SND_TONE bit is turned down.
bool TakesTones(int fd) {
  unsigned long bits = 0;
  if (ioctl(fd, EVIOCGBIT(EV_SND, sizeof bits), &bits) < 0) return false;
  return (bits >> SND_TONE) & 1u;
}

}  // namespace

int OpenToneDevice() {
  DIR* directory = opendir("/dev/input");
  if (directory == nullptr) return -1;
  int found = -1;
  while (dirent* entry = readdir(directory)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    const std::string path = std::string("/dev/input/") + entry->d_name;
    const int fd = open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    // A device the user may not open is passed over, and the search goes on.
    if (fd < 0) continue;
    if (TakesTones(fd)) {
      // The break skips the close below: the descriptor stays open and passes to the caller.
      found = fd;
      break;
    }
    close(fd);
  }
  closedir(directory);
  return found;
}

void OpenSpeaker(int tty_fd) {
  // Asking for tone 0 makes no sound, yet fails on a terminal that is no virtual console.
  if (tty_fd >= 0 && ioctl(tty_fd, KIOCSOUND, 0) == 0) {
    RecordSpeaker(tty_fd, -1);
  } else {
    RecordSpeaker(-1, OpenToneDevice());
  }
}

void RecordSpeaker(int console_fd, int device_fd) {
  g_speaker_console = console_fd;
  g_speaker_device = device_fd;
}

bool SpeakerTone(std::uint16_t hertz) {
  // Handled first, as the division below needs a frequency other than 0.
  if (hertz == 0) {
    SilenceSpeaker();
    return false;
  }
  if (g_speaker_console >= 0) {
    // KIOCSOUND takes a period in timer ticks, not a frequency: 1300 Hz gives 1193180 / 1300 =
    // 917.
    ioctl(g_speaker_console, KIOCSOUND, kTimerHertz / hertz);
    return false;
  }
  if (g_speaker_device >= 0) {
    DeviceTone(hertz);
    return false;
  }
  return true;
}

void SilenceSpeaker() {
  // The handlers call this between any two steps of the program, which may be about to read errno.
  const int saved_errno = errno;
  if (g_speaker_console >= 0) ioctl(g_speaker_console, KIOCSOUND, 0);
  if (g_speaker_device >= 0) DeviceTone(0);
  errno = saved_errno;
}
