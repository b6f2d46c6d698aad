// OpenAL Soft and the ALSA library it plays through print what they try and
// fail to the terminal themselves ("AL lib: (EE) ...", "ALSA lib ..."): on a
// machine without a sound card that is ten lines on every start, which tell
// a user nothing the program does not say once in its own words.
#pragma once

namespace Platform::Sound {

// Silences both libraries' own printing for the rest of the run; the user's
// own ALSOFT_LOGLEVEL is kept. Called before OpenAL's first use.
void QuietenAudioLibraries();

}  // namespace Platform::Sound
