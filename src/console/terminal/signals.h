#pragma once

/// The way out, whatever ends or interrupts the program: the handlers of
/// the table in console/handled_signals.h, and the terminal given back.

// Installs the handlers: a signal whose default action ends the program (a
// crash too, on a stack of its own) restores the terminal, then ends it by
// that same signal, also from the background of the terminal; a stop
// restores the modes and raw mode comes back when the program goes on; a
// continue and a resize are marked for a redraw (terminal_bytes.h). PIPE and
// XFSZ are ignored, so the failing write reports instead. The call a stop, a
// continue or a resize interrupted goes on (SA_RESTART).
void InstallSignalHandlers();

// Lets through what a launcher may have left blocked: every handled signal
// that ends or stops the program, and SIGTTOU; not the ignored ones, nor the
// continue and the resize, which the wait for a key lets through
// (line_input/terminal_bytes.h). Before that wait's mask is taken.
void UnblockTheProgramsSignals();

// The terminal as the program found it, on every way out: the speaker
// silent, the saved modes back for good, no unfinished table file left.
// Safe in a signal handler.
void RestoreTerminal(int when);
