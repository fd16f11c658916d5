// The audio exports: the score as AIFF audio and as Ogg Vorbis audio (the Save As entry that was
// the movie). Each writes the score as a temporary Standard MIDI file in the music-pages folder
// ("MIDI_AIFF", "MIDI_QTM", kept after the export) with the playback settings, then renders it
// through the audio module libtambrel.so, loaded from the program's folder at the first export
// and kept loaded until shut-down.
//
// The sound is rendered into a scratch file beside the destination that keeps its extension
// ("NAME~part.aiff"), renamed over the destination only when rendering finished and was not
// cancelled; otherwise it is removed. So a failure or a cancel (Escape held while rendering)
// leaves an earlier file of that name as it was and the score not marked saved.
//
// Main thread only: the progress dialog is shown and Escape polled while the module renders on
// its own thread.
#pragma once
#include <string>

#include "Code/Tambrel/TambrelInterface.h"
#include "host/core/CFBundle.h"
#include "platform/Paths.h"

// The loaded module and its six functions (null until bound).
inline CFBundleRef g_MIDIToWaveBundleRef = nullptr;
inline TambrelInitialiseFn initialiseMIDIToWave = nullptr;
inline TambrelFlagFn finaliseMIDIToWave = nullptr;
inline TambrelCaptureFn captureMIDIToWave = nullptr;
inline TambrelFlagFn isRunningMIDIToWave = nullptr;
inline TambrelFlagFn cancelSaveMIDIToWave = nullptr;
inline TambrelErrorMessageFn getErrorMessageMIDIToWave = nullptr;

// The file a later plain Save writes to, and its leaf name (which titles the score window), of
// the AIFF and the Ogg Vorbis exports.
inline char16_t AIFFileChecked[kProgramPathBuffer] = {};
inline char16_t aiffPath[kProgramPathBuffer] = {};
inline char16_t QTMFileChecked[kProgramPathBuffer] = {};
inline char16_t qtmPath[kProgramPathBuffer] = {};

// Messages: the temporary MIDI file cannot be found; the destination folder cannot be written;
// the progress text's start and end; the sound could not be made (with the reason).
constexpr int kMsgAudioMIDIMissing = 611;
constexpr int kMsgAudioFolderNotWritable = 612;
constexpr int kMsgSavingAudioSeconds = 1013;
constexpr int kMsgSavingAudio = 1185;
constexpr int kMsgAudioFailed = 1186;

// The module's file name, looked for in the program's folder.
constexpr const char16_t* kAudioModuleName = u"libtambrel.so";

// Loads the module and binds its six functions, once; true when all are bound.
bool InitialiseMIDIToWaveLib();
// Unloads the module (at shut-down) and forgets its functions.
void DeinitialiseMIDIToWaveLib();
// Why the module could not be loaded or bound (empty when it was).
const std::u16string& MIDIToWaveLibProblem();

// Renders the MIDI file at `midiFile` into `destination` (program paths): true when the
// destination holds the whole sound. A folder that cannot be written shows message 612; a module
// that cannot be loaded or a failed rendering message 1186 with the reason; a cancel shows
// nothing.
bool ConvertMIDIToAIFF(const char16_t* midiFile, const char16_t* destination);

// The AIFF export (true when written; the score is then marked saved and the window retitled).
bool SaveAIFFFile(const char16_t* path);
// Wave files are not written: false, nothing written.
bool SaveWaveFile(const char16_t* path);

// The export's steps live in this namespace because the shell's hook through which Save As
// reaches the Ogg Vorbis export bears the same name.
namespace FileExporting {
bool SaveQTMFile(const char16_t* path);
}  // namespace FileExporting
