// The program's preference globals with their defaults; the shell's start-up loads them.
#pragma once
#include <cstdint>

// Reading options.
// "Advanced Correction": hidden time-signature placeholders before a stave's first note or rest,
// the full page finishing and the voice assignment that relies on them.
extern uint8_t AdvancedCorrection;
// "Bracket tuplets": tuplet groups made while reading, and quick tuplets made in the editor,
// show their bracket. The one flag of the preference.
extern uint8_t BracketTuplets;
// "Read in one voice only": every bar gets one voice.
extern uint8_t OneVoice;
// "Read slurs, hairpins and ties".
extern uint8_t ReadSlursTies;
// Reading accuracy 1 to 4; 1 is the coarse setting.
extern int32_t Accuracy;
// What reading takes from the recognition engine's result: the notes the engine wrote in a
// neighbouring stave of the system but placed on this one count on this stave; the engine's
// multi-bar rests count as recognised objects; key signatures are taken from the engine (and
// the own key-signature reader skipped); the engine's clefs, times, rests and single barlines
// are also taken on staves of one to three lines.
extern uint8_t g_ReadCrossStaffNotes;
extern uint8_t g_UseVendrelForMultiRests;
extern uint8_t g_UseVendrelKeysigs;
extern uint8_t g_UseVendrelForPercussionStaves;
// "General settings": texts, articulation and small notes are read; ReadTextType[i] says whether
// texts of type i are (7: tempo marks).
inline uint8_t ReadText = 0, ReadTextType[16] = {}, ReadArticulation = 0, ReadSmallNotes = 0;
// "Quick Prefs": the preferences dialog may open by itself for one stage of the work (below 10).
inline uint8_t QuickPrefs = 1;

// Page preparation and display options (the shell's "General settings" and "Global settings").
// "Auto rotate": straighten skewed pages and turn pages lying on their side.
extern uint8_t AutoRotate;
// "Show BWWarning dialog": warn when a 1-bit page is opened.
extern uint8_t ShowBWWarning;
// The other warnings' show-again flags ("Global settings"; true shows the warning). The dialogs
// write them and their callers test them.
inline uint8_t ShowBTWarning = 1, ShowAccuracyWarning = 1;
inline uint8_t ShowHandwrittenWarning = 1, ShowDottedStavesWarning = 1, ShowBadStavesWarning = 1;
inline uint8_t ShowProStavesWarning = 1, ShowPercussionStavesWarning = 1;
inline uint8_t ShowTWAINWarning = 1, ShowTigerScanWarning = 1, ShowScannedPageWarning = 0;
// The list of bars of bad timing that the bad-timing warning shows (filled by its caller).
inline char16_t btwarning_str[1024] = {};
// Width of the view-pages pane beside the score window.
inline int32_t g_KTViewPagesPaneSizeX = 260;
// The next page is read as handwritten music.
extern uint8_t g_ReadUsingHNP;
// The recognition language (an index of the languages named by messages 800 to 936) and the
// language of the instrument catalogue, which the text-types dialog sets together.
inline int32_t Language = 0, instLang = 0;
// Page images are smoothed when drawn.
extern uint8_t AntiAliase;
// What the score window draws beside the music: attachment lines, beat counts, the stave
// channels' numbers, objects not highlighted in grey.
extern uint8_t DrawAttachment, DrawBeatCount, ShowChannels, ShadeUnhighlightedObjects;

// MIDI options.
// MIDI files written by Save As play the bars in performance order (repeats, endings, jumps),
// shorten notes slightly for playback, and apply playing percentages.
extern bool OptimiseMIDIForPlayback;
// MIDI files written by Save As hold one track per voice rather than one per stave.
extern bool OneVoicePerMIDITrack;
// Playback plays the bars as written and each multi-bar rest as one bar.
extern bool g_PlaybackIgnoreRepeats;
// The default tempo of MIDI output, crotchets per minute (that of the default metronome mark).
extern int MIDITempo;
