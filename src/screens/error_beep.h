#pragma once

class Console;

/// Two 200 ms tones of 1300 Hz with 100 ms between; the speaker ends silent.
void ErrorBeep(Console& console);
