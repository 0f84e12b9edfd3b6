#pragma once

// The program's own texts that tests wait for or compare whole screens
// against, written once.

#include <string>
#include <vector>

namespace texts {

inline const char* const kPrompt = "Twoj wybor >>";
inline const char* const kBack = "Nacisnij enter aby wrocic do menu";

// The menu screen above its prompt, line by line as the program writes them.
inline const std::vector<std::string> kMenu = {
    "Konwerter v 1.0                                             (c) Morwin",
    "",
    "M E N U: ",
    "1) Konwersja liczby z systemu binarnego na pozostale systemy liczbowe",
    "2) Konwersja liczby z systemu BCD na pozostale systemy liczbowe",
    "3) Konwersja liczby z systemu dziesietnego na pozostale systemy liczbowe",
    "4) Konwersja ujemnej liczby z sys. dziesietnego na pozostale systemy liczbowe",
    "5) Konwersja liczby z systemu osemkowego na pozostale systemy liczbowe",
    "6) Konwersja liczby z systemu szesnastkowego na pozostale systemy liczbowe",
    "7) O programie & pomoc",
    "0) Wyjscie",
    "",
};

// The choices the menu lists, as its lines begin: "1" of "1) Konwersja ...".
inline std::vector<std::string> ListedChoices() {
  std::vector<std::string> choices;
  for (const std::string& line : kMenu) {
    if (line.size() > 2 && line[1] == ')' && line[2] == ' ') choices.push_back(line.substr(0, 1));
  }
  return choices;
}

// The choices the menu has without listing them.
inline const std::vector<std::string> kUnlistedChoices = {"T", "Y"};

// The one wrong choice the tests name: a character that is no choice of the
// menu, which a test checks, so that making it a choice fails there first.
inline const char* const kWrongChoice = "8";

// The row of the menu's prompt, counted from 0: below every line of the menu.
inline int MenuPromptRow() { return static_cast<int>(kMenu.size()); }

// A number's prompt stands below one empty line of its cleared screen.
inline constexpr int kEntryPromptRow = 1;

// The about-and-help screen, line by line, then the two lines that every
// choice's screen ends with above its wait for Enter.
inline const std::vector<std::string> kAboutHelp = {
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
    "",
    kBack,
};

// The menu as a terminal shows it: rows joined by line ends, trailing blanks
// gone, the prompt last.
inline std::string MenuScreen() {
  std::string screen;
  for (std::string line : kMenu) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    screen += line + "\n";
  }
  return screen + kPrompt;
}

}  // namespace texts
