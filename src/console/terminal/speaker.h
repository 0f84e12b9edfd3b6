#pragma once

#include <cstdint>

// The PC speaker as the terminal offers it: the Linux console's tone
// generator, the PC-speaker input device, or else the terminal's bell.

// Picks the first way that works for the terminal `tty_fd`.
void OpenSpeaker(int tty_fd);
// Starts a tone, or silences the speaker for 0. Gives true when the
// caller must ring the terminal bell instead.
bool SpeakerTone(std::uint16_t hertz);

// True when a PC-speaker input device takes tones here, so that a
// terminal that is no virtual console hears the speaker, not its bell.
bool ToneDeviceAvailable();
