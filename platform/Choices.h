// The program's preference globals with their defaults; the shell's start-up loads them.
#pragma once

// MIDI files written by Save As play the bars in performance order (repeats, endings, jumps),
// shorten notes slightly for playback, and apply playing percentages.
inline bool OptimiseMIDIForPlayback = true;
// MIDI files written by Save As hold one track per voice rather than one per stave.
inline bool OneVoicePerMIDITrack = false;
// Playback plays the bars as written and each multi-bar rest as one bar.
inline bool g_PlaybackIgnoreRepeats = false;
// The default tempo of MIDI output, crotchets per minute (that of the default metronome mark).
inline int MIDITempo = 100;
