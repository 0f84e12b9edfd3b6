#pragma once

#include <string_view>

/// The terminal and its modes: the one descriptor of the terminal that
/// everything else is given, the modes it had before the program changed
/// them, and raw mode, which the program keeps the terminal in while it runs
/// (not while it is stopped or on its way out).

// Opens the controlling terminal and records it. Where there is none
// (ENXIO) but standard input is a terminal open for reading and writing, as
// `su -c` and `runuser -c` leave it, records a duplicate of that one, and
// makes it the controlling terminal of nobody. -1, with errno, if neither.
int OpenTerminal();
// The terminal opened by OpenTerminal, or -1.
int Terminal();
// True when that terminal is standard input's, the program having no
// controlling terminal: no resize, hang-up or stop comes from it as a signal.
bool TerminalIsNotControlling();
// Records the terminal's present modes as the ones to restore; false when
// they cannot be read. Done before any handler is installed.
bool SaveModes();

// Chosen once, before any handler is installed, for a terminal that cannot
// take escape sequences: "raw mode" then keeps the terminal's own line
// editing (canonical, the echo and output modes as the client left them),
// and still no key raises a signal.
void KeepTerminalLineEditing();

// The bytes that end a line on the terminal as the program runs it, CR LF
// once: LF alone where the terminal's own output processing adds the CR,
// as a terminal that edits its lines may.
std::string_view LineEnd();

// The program switches to raw mode and wants it from now on.
void EnterRawMode();

// Safe in a signal handler, each of them:
// Raw mode again, if the program still wants it (after a stop, say).
void ResumeRawMode();
// The saved modes back, where the program got its own in (a switch that a
// stop held up leaves the foreground's); raw mode is still wanted, as
// while stopped.
void RestoreModes(int when);
// The saved modes back for good: the program is on its way out.
void LeaveRawMode(int when);
