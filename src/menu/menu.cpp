#include "menu/menu.h"

#include <variant>

#include "console/console.h"
#include "export/table_export.h"
#include "menu/about.h"
#include "screens/conversion_screens.h"
#include "screens/error_beep.h"

namespace {

constexpr const char* kTitle[] = {
    "Konwerter v 1.0                                             (c) Morwin",
    "",
    "M E N U: ",
};

void Quit(Console& console) { console.Terminate(0); }

// What a choice does: a conversion's screen, or an action of its own.
using Action = std::variant<Conversion, void (*)(Console&)>;

// One choice of the menu: what is typed, the line that lists it, and what it does.
struct Option {
  const char* choice;
  const char* line;  // nullptr: a choice the menu does not list
  Action action;
};

// The menu lists its choices in this order.
constexpr Option kOptions[] = {
    {"1", "1) Konwersja liczby z systemu binarnego na pozostale systemy liczbowe", Conversion::kBinary},
    {"2", "2) Konwersja liczby z systemu BCD na pozostale systemy liczbowe", Conversion::kBcd},
    {"3", "3) Konwersja liczby z systemu dziesietnego na pozostale systemy liczbowe", Conversion::kDecimal},
    {"4", "4) Konwersja ujemnej liczby z sys. dziesietnego na pozostale systemy liczbowe",
     Conversion::kNegativeDecimal},
    {"5", "5) Konwersja liczby z systemu osemkowego na pozostale systemy liczbowe", Conversion::kOctal},
    {"6", "6) Konwersja liczby z systemu szesnastkowego na pozostale systemy liczbowe", Conversion::kHex},
    {"7", "7) O programie & pomoc", ShowAboutHelp},
    {"0", "0) Wyjscie", Quit},
    {"T", nullptr, ExportByteTable},
    {"Y", nullptr, ExportNegativeTable},
};

void WriteMenuLine(Console& console, const char* line) {
  console.WriteLine(line);
  console.CheckIo();
}

// The title, a line for every listed choice, an empty line.
void WriteMenu(Console& console) {
  for (const char* line : kTitle) WriteMenuLine(console, line);
  // Choices without a line, T and Y, are skipped here but still found by IsValidChoice and
  // RunOption.
  for (const Option& option : kOptions) {
    if (option.line != nullptr) WriteMenuLine(console, option.line);
  }
  WriteMenuLine(console, "");
}

void BackToMenu(Console& console) {
  console.WriteLine();
  console.CheckIo();
  console.WriteLine("Nacisnij enter aby wrocic do menu");
  console.CheckIo();
  // Waits for a whole new line, which works only if the action has already consumed the line of
  // the choice.
  console.SkipLine();
  console.CheckIo();
}

// Keeps the first character in upper case, so "t" and "Tab" both become T. An empty line stays
// empty and matches no choice.
ShortText FoldedChoice(const ShortText& typed) { return UpperCase(typed.Sub(0, 1)); }

}  // namespace

bool IsValidChoice(const ShortText& choice) {
  for (const Option& option : kOptions) {
    // Compares the whole text exactly; a caller passes the choice through FoldedChoice first if
    // lower case is to count.
    if (choice == option.choice) return true;
  }
  return false;
}

// The action is run here, not in a function of its own, which the compiler
// would inline: the failure report would then name this function twice.
void RunOption(Console& console, const ShortText& choice) {
  for (const Option& option : kOptions) {
    if (choice != option.choice) continue;
    if (const Conversion* conversion = std::get_if<Conversion>(&option.action)) {
      ShowConversionScreen(console, *conversion);
    } else {
      std::get<void (*)(Console&)>(option.action)(console);
    }
    BackToMenu(console);
    return;
  }
}

void ShowMenu(Console& console) {
  console.ClearScreen();
  // Each cycle starts silent, whatever tone was sounding before.
  console.ToneOff();
  WriteMenu(console);
  console.WriteText("Twoj wybor >>");
  console.CheckIo();
  const ShortText choice = FoldedChoice(console.ReadText(1));
  console.CheckIo();
  if (!IsValidChoice(choice)) {
    ErrorBeep(console);
    // An invalid choice has no action to consume its line, so the remainder is dropped here.
    // Otherwise typing "ab" would make the next cycle read "b" as another choice.
    console.SkipLine();
    console.CheckIo();
    return;
  }
  RunOption(console, choice);
}

void RunMenu(Console& console) {
  for (;;) ShowMenu(console);
}
