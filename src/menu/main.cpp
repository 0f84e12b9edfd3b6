#include "console/terminal_console.h"
#include "console/text_file.h"
#include "menu/menu.h"

int main() {
  PosixFileOps file_ops;
  ReplacingFileSystem files(file_ops);
  TerminalConsole console(files);
  RunMenu(console);
}
