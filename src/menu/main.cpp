/*
 * Runs the menu on the terminal until an action ends the program.
 */
#include "console/files/safe_file_writer.h"
#include "console/terminal/terminal_console.h"
#include "menu/menu.h"

int main() {
  SafeFileWriter files;
  TerminalConsole console(files);
  RunMenu(console);
}
