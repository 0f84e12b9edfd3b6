/*
 * Shows a fixed page of help text on a cleared screen, checking for failure after each line. It
 * then finishes the input line of the menu choice and returns, leaving the wait for Enter to the
 * menu.
 */
#include "menu/about.h"

#include "console/console.h"

namespace {

constexpr const char* kAboutHelpLines[] = {
    "                                    O programie",
    "",
    "Ten program zostal napisany przez Morwina w Quillmarsh",
    "Program jest w pelni darmowy",
    "",
    "",
    "                                       Pomoc",
    "Program jest bardzo prosty w obsludze: najpierw wybieramy z jakiego systemu",
    "liczbowego chcemy konwertowac liczbe. Potem wpisujemy liczbe (mozna wpisac",
    "liczbe ujemna. Program automatycznie wyswieli liczbe zapisana w 3 pozostalych",
    "systemach liczbowych. Program jest bardzo prosty w obsludze. Wystepuje on",
    "wersji pod Linuxa jak i pod windowsa. Program akceptuje liczby max do",
    "65535 (jesli liczba ma byc ujemna to nie moze byc mniejsza niz -32736",
    "program zapisuje liczby w 1 lub 2 bajtach i podaje je w wersji dla procesora",
    "Intel tj. w liczbach 16 bitowych zamienia miejscami mlodszy ze starszym bajtem",
    "",
};

}  // namespace

void ShowAboutHelp(Console& console) {
  console.ClearScreen();
  for (const char* line : kAboutHelpLines) {
    console.WriteLine(line);
    console.CheckIo();
  }
  // The menu read just one character of the choice line. Its remainder has to go here, or the
  // SkipLine in BackToMenu would take it for the awaited Enter.
  console.SkipLine();
  console.CheckIo();
}
