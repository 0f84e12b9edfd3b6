#pragma once

class Console;

/// The about-and-help screen of choice "7".
void ShowAboutHelp(Console& console);
