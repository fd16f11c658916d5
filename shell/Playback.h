// Playback: the score (or the chosen staves from the chosen bar on) is written as the temporary
// Standard MIDI file "Temp0001" in the music-pages folder and played through the host's
// synthesizer; a null-event claim follows the bar being heard and turns the score window to its
// page, system and bar. The same command pauses and resumes from the bar in which the pause fell.
//
// Times are kept on the 64-bit microsecond clock (MicrosecondsNow), which does not wrap; the
// rules measured in centiseconds (the half-second between commands, the pause time) are applied
// to differences of that clock.
//
// Main thread only.
#pragma once
#include <cstdint>

namespace audio {
class MidiPlayback;
}

// The player while a file is loaded (null when idle or paused).
inline audio::MidiPlayback* midiDevID = nullptr;
// Seconds into the file at which playback was paused; -1 when not paused.
inline float g_MIDIPlaybackPauseTime = -1;
// MicrosecondsNow() when the file started; of the last play command (0 after a stop).
inline uint64_t midiStartTime = 0;
inline uint64_t g_LastPlayStartStopTime = 0;
// The page the file begins on (its system and bar: midiStartStave, midiStartBar of
// Code/FileExporting/MIDIPlayOrder.h).
inline int32_t midiStartPage = 0;
// Set once playback has written its file.
inline int32_t g_MIDIPlaybackCaller = 0;

// The playback operations (in their own namespace: the lower layers reach PlayingMIDI and
// StopMIDI through hooks of the same names).
namespace playback {

// The play/pause command.
void PlayMIDI();
// Stops playback and clears a pause.
void StopMIDI();
// A file is playing, or, with includePaused, playback is also paused.
bool PlayingMIDI(bool includePaused);
bool playingMIDIPaused();
// Playback takes no MIDI messages: returns 1.
int processMIDIMessage(void* event);
// The null-event handler that follows the bar heard; true when it moved the display.
bool MIDIRedrawHandler(int32_t* pollblock, void* data);
// Redraws the stave rows that show the playing bar of `system` of the page shown.
void redrawStaveInOutput(int system);
// The drawn stave rows redrawStaveInOutput redraws for `system` (at most 13, in `rows`); their
// number.
int playbackRowsOfSystem(int system, int rows[13]);
// The score window's play buttons show the play image (0), play-pause (1, paused) or pause (2,
// playing); the window is redrawn when an image changed.
void updatePlayButton(int state);

// The start-up probe: true when a synthesizer starts and a soundfont loads into it.
bool IsQuickTimeInstalled();
// Connects the playback hooks (PlayingMIDI, StopMIDI, the play and stop commands).
void InstallPlayback();
// At shut-down: stops playback and frees the synthesizer.
void ShutDownPlayback();

}  // namespace playback
