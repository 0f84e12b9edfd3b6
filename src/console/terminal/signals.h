#pragma once

// Installs the handlers that keep the terminal usable whatever ends or
// interrupts the program, as the table in console/handled_signals.h says:
// every signal whose default action ends it restores the terminal, then
// ends it by that same signal (crashes too, on a stack of their own), also
// from the background of the terminal (SIGTTOU held off meanwhile); a
// stop restores the modes and raw mode comes back when the program goes on;
// a continue and a resize are marked for a redraw, taken where the program
// waits for a key (terminal_bytes.h). PIPE and XFSZ are ignored, so the failing
// write reports instead. A stop, a continue or a resize lets the call it
// interrupted go on (SA_RESTART).
void InstallSignalHandlers();

// Lets through what a launcher may have left blocked: every handled signal
// but the continue and the resize, which the wait for a key lets through
// (line_input/terminal_bytes.h), and SIGTTOU. Before that wait's mask is
// taken.
void UnblockTheProgramsSignals();

// The terminal as the program found it, on every way out: the speaker
// silent, the saved modes back for good, no unfinished table file left.
// Safe in a signal handler.
void RestoreTerminal(int when);
