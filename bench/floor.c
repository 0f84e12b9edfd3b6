/* The floor for the terminal benchmarks: the least C program that does the
 * terminal work of konwerter and nothing else. It takes the terminal as
 * konwerter does (raw mode, its size) and writes the screens konwerter
 * wrote, given as its arguments, one after the other: the first at the
 * start, the next at each Enter. Typed keys are echoed, those that come
 * together in one write with the screen that an Enter among them brings.
 * A 'q' ends it. */
#include <fcntl.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

enum { kOutputSize = 1 << 17 };

static char output[kOutputSize];
static size_t output_length;

static void Append(const char* bytes, size_t length) {
  if (length > kOutputSize - output_length) length = kOutputSize - output_length;
  memcpy(output + output_length, bytes, length);
  output_length += length;
}

/* Writes what is waiting; 0 when the terminal takes it no more. */
static int Flush(int tty) {
  size_t written = 0;
  while (written < output_length) {
    const ssize_t stored = write(tty, output + written, output_length - written);
    if (stored <= 0) return 0;
    written += (size_t)stored;
  }
  output_length = 0;
  return 1;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios saved;
  struct winsize size;
  if (tty < 0 || tcgetattr(tty, &saved) != 0) return 1;
  ioctl(tty, TIOCGWINSZ, &size);
  struct termios raw = saved;
  raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(tcflag_t)(IXON | IXOFF | ICRNL);
  raw.c_oflag &= ~(tcflag_t)OPOST;
  tcsetattr(tty, TCSADRAIN, &raw);
  /* The first screen is the start; the dialogue then repeats from the second. */
  int screen = 1;
  Append(argv[screen], strlen(argv[screen]));
  char keys[4096];
  ssize_t got = 0;
  while (Flush(tty) && (got = read(tty, keys, sizeof keys)) > 0) {
    if (memchr(keys, 'q', (size_t)got) != NULL) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (keys[i] != '\r') {
        Append(&keys[i], 1);
        continue;
      }
      screen = screen + 1 < argc ? screen + 1 : 2;
      Append(argv[screen], strlen(argv[screen]));
    }
  }
  tcsetattr(tty, TCSADRAIN, &saved);
  return 0;
}
