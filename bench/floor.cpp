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

// Echoes typed keys until Enter; false when the replay is over.
bool EchoUntilEnter(int tty) {
  char c = 0;
  while (read(tty, &c, 1) == 1) {
    if (c == '\r') return true;
    if (c == 'q' || write(tty, &c, 1) != 1) return false;
  }
  return false;
}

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
  // The first frame is the start; the dialogue then repeats from the second.
  for (std::size_t i = 0;; i = i + 1 < frames.size() ? i + 1 : 1) {
    if (write(tty, frames[i].data(), frames[i].size()) < 0 || !EchoUntilEnter(tty)) break;
  }
  tcsetattr(tty, TCSADRAIN, &saved);
  return 0;
}
