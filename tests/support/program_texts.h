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
