#pragma once

#include <signal.h>
#include <termios.h>

#include <cstdint>

// Everything that a signal handler reads lives in signal_state.cpp, beside
// the steps that the handlers take with it. Each of those steps is safe in
// a handler: they only call async-signal-safe functions and read values
// that are either a single sig_atomic_t or are changed only while the
// handled signals are blocked (`SignalsBlocked`).

// The signals whose default action ends the program, besides the crashes
// of the program itself; each of them restores the terminal first.
extern const int kEndingSignals[];
extern const int kEndingSignalCount;

// Blocks every signal that has a handler while it lives, so that no handler
// sees a value half rewritten.
class SignalsBlocked {
 public:
  SignalsBlocked();
  ~SignalsBlocked();
  SignalsBlocked(const SignalsBlocked&) = delete;
  SignalsBlocked& operator=(const SignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

// The terminal and the modes it had before the program changed them; set
// once, before any handler is installed.
void RecordTerminal(int tty_fd, const termios& saved_modes);
int RecordedTerminal();

// Raw mode, as the program keeps the terminal while it runs. The program
// wants it only while it runs: not while it is stopped or on its way out.
void EnterRawMode();
// Chosen once, before any handler is installed, for a terminal that cannot
// take escape sequences: "raw mode" then keeps the terminal's own line
// editing (canonical, with echo), and still no key raises a signal.
void KeepTerminalLineEditing();
void MarkRunning(bool running);
bool IsRunning();

// The speaker devices that a tone may be sounding on.
void RecordSpeaker(int console_fd, int device_fd);
int SpeakerConsole();
int SpeakerDevice();
// Starts a tone on the recorded input device, or silences it for 0.
void SoundSpeakerDevice(std::uint16_t hertz);
void SilenceSpeaker();

// The name of a table file that exists but is not finished yet. Record it
// before the name is made and forget it once the file is complete, both
// inside a `SignalsBlocked` that also holds the call making or renaming it.
void RecordUnfinishedFile(const char* path);
void ForgetUnfinishedFile();
void RemoveUnfinishedFile();

// Puts the terminal back as the program found it and silences the speaker.
void RestoreModes(int when);
// On the way out: restore, and remove an unfinished table file.
void RestoreTerminal(int when);
