#pragma once

#include "short_text.h"

class Console;

/// The main menu: its choices, their lines and their actions come from one
/// table (menu.cpp), so what is shown and what is dispatched cannot part.

// One menu cycle: draw the menu, read one choice, beep or run it.
void ShowMenu(Console& console);
bool IsValidChoice(const ShortText& choice);
// Runs the choice's action and, for all but "0", waits for Enter after it.
void RunOption(Console& console, const ShortText& choice);
// Menu cycles one after the other; ends only through an end of the program.
[[noreturn]] void RunMenu(Console& console);
