// The floor for the terminal benchmarks: the same terminal I/O as the
// program and nothing else. It writes recorded screens one by one, each in
// one write, and between them echoes typed keys until Enter.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Frames(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  std::vector<std::string> frames;
  std::string frame;
  for (char c : all.str()) {
    if (c == '\0') {
      frames.push_back(frame);
      frame.clear();
    } else {
      frame += c;
    }
  }
  return frames;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::vector<std::string> frames = Frames(argv[1]);
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
  termios saved{};
  tcgetattr(tty, &saved);
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  tcsetattr(tty, TCSADRAIN, &raw);
  for (std::size_t i = 0;; i = (i + 1 < frames.size()) ? i + 1 : 1) {
    if (write(tty, frames[i].data(), frames[i].size()) < 0) break;
    char c = 0;
    for (;;) {
      if (read(tty, &c, 1) != 1) goto done;
      if (c == '\r') break;
      if (c == 'q') goto done;
      if (write(tty, &c, 1) != 1) goto done;
    }
  }
done:
  tcsetattr(tty, TCSADRAIN, &saved);
  return 0;
}
