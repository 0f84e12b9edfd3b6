#pragma once

#include <cstdint>

/// The PC speaker as the terminal offers it: the Linux console's tone
/// generator, the PC-speaker input device, or else the terminal's bell.

// Picks the first way that works for the terminal `tty_fd`.
void OpenSpeaker(int tty_fd);
// The descriptors a tone sounds on, -1 for a way not taken: a virtual
// console that takes KIOCSOUND, a PC-speaker input device. OpenSpeaker
// finds them; set before a tone can sound.
void RecordSpeaker(int console_fd, int device_fd);

// Starts a tone, or silences the speaker for 0. Gives true when the
// caller must ring the terminal bell instead.
bool SpeakerTone(std::uint16_t hertz);
// Safe in a signal handler.
void SilenceSpeaker();

// The first PC-speaker input device that takes tones, opened for writing,
// or -1: the device a terminal that is no virtual console sounds on.
int OpenToneDevice();
