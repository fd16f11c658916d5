// The General MIDI soundfont that playback and the audio export load into their synthesizer, and
// the gain both play it at.
#pragma once
#include <string>

// The soundfont file: the one named by KANTELO_SOUNDFONT when that is set (only that one, and
// only when it exists), else the first existing of Debian's General MIDI soundfonts:
// /usr/share/sounds/sf2/default-GM.sf2 (the sf2-soundfont-gm alternative),
// /usr/share/sounds/sf3/default-GM.sf3, /usr/share/sounds/sf2/TimGM6mb.sf2 and
// /usr/share/sounds/sf2/FluidR3_GM.sf2. Empty when there is none.
std::string FindSoundFont();

// FindSoundFont(), looked up at the first call and kept for the run.
const std::string& SoundFontPath();
// Forgets the kept answer, so that the next SoundFontPath() looks again (after the environment
// changed).
void ForgetSoundFontPath();

// The synthesizer's master gain. At the synthesizer's default of 0.2 the own MIDI files of the
// committed pieces peak near -17 (10-orchestra), -23 (14-piano-etude) and -25 dBFS
// (05-piano-minuet) with TimGM6mb; at 1.0 they peak at -3.4, -8.6 and -10.6 dBFS: the loudest
// well up without clipping.
constexpr double kSynthesizerGain = 1.0;
