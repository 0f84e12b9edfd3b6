#include "menu/menu.h"

#include <array>

#include "console/console.h"
#include "export/table_export.h"
#include "menu/about.h"
#include "screens/conversion_screens.h"
#include "screens/error_beep.h"

namespace {

constexpr const char* kMenuLines[] = {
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

void Quit(Console& console) { console.Terminate(0); }

struct Option {
  const char* choice;
  void (*action)(Console&);
};

constexpr std::array<Option, 10> kOptions{{
    {"0", Quit},
    {"1", ShowBinaryScreen},
    {"2", ShowBcdScreen},
    {"3", ShowDecimalScreen},
    {"4", ShowNegativeDecimalScreen},
    {"5", ShowOctalScreen},
    {"6", ShowHexScreen},
    {"7", ShowAboutHelp},
    {"T", ExportByteTable},
    {"Y", ExportNegativeTable},
}};

void BackToMenu(Console& console) {
  console.WriteLine();
  console.CheckIo();
  console.WriteLine("Nacisnij enter aby wrocic do menu");
  console.CheckIo();
  console.SkipLine();
  console.CheckIo();
}

ShortText FoldedChoice(const ShortText& typed) { return UpperCase(typed.Sub(0, 1)); }

}  // namespace

bool IsValidChoice(const ShortText& choice) {
  for (const Option& option : kOptions) {
    if (choice == option.choice) return true;
  }
  return false;
}

void RunOption(Console& console, const ShortText& choice) {
  for (const Option& option : kOptions) {
    if (choice == option.choice) {
      option.action(console);
      BackToMenu(console);
      return;
    }
  }
}

void ShowMenu(Console& console) {
  console.ClearScreen();
  console.ToneOff();
  for (const char* line : kMenuLines) {
    console.WriteLine(line);
    console.CheckIo();
  }
  console.WriteText("Twoj wybor >>");
  console.CheckIo();
  const ShortText choice = FoldedChoice(console.ReadText(1));
  console.CheckIo();
  if (!IsValidChoice(choice)) {
    ErrorBeep(console);
    console.SkipLine();
    console.CheckIo();
    return;
  }
  RunOption(console, choice);
}

void RunMenu(Console& console) {
  for (;;) ShowMenu(console);
}
