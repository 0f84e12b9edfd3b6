#pragma once

#include <signal.h>

// Installs the handlers that keep the terminal usable whatever ends or
// interrupts the program: every signal whose default action ends it
// restores the modes and silences the speaker, then ends it by that same
// signal (crashes too, on a stack of their own); a stop restores the modes
// and a continue brings raw mode back; a resize is marked for a redraw.
// PIPE and XFSZ are ignored, so the failing write reports instead.
void InstallSignalHandlers();

// Blocks SIGWINCH outside the waits that take it (`WaitMaskWithResize`).
void BlockResizeSignal();
// The signal mask for a wait that a resize should interrupt.
const sigset_t& WaitMaskWithResize();
