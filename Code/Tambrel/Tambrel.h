// Tambrel: the audio module. A shared library (libtambrel.so, beside the program) that renders a
// Standard MIDI file through FluidSynth into an AIFF file (16-bit big-endian stereo at 44100 Hz),
// or an Ogg Vorbis file when the destination name ends in ".ogg". The program loads it at the
// first audio export and binds these six functions by name; nothing else is exported.
//
// Order of calls: Initialise, Capture, IsRunning (polled until false), optionally CancelSave,
// then Finalise; GetErrorMessage after any failure. Once a call has failed, every later call
// fails too until the next Initialise. Calls out of this order are refused.
#pragma once
#include "Code/Tambrel/TambrelInterface.h"

#define TAMBREL_EXPORT extern "C" __attribute__((visibility("default")))

// Prepares an export: loads the soundfont, checks and loads the MIDI file `midiFile`, creates
// (or empties) the file `destinationName` in the folder `destinationFolder` (UTF-8 POSIX paths).
// True when nothing failed.
TAMBREL_EXPORT bool Initialise(const char* midiFile, const char* destinationFolder, const char* destinationName);
// Starts rendering on Tambrel's own thread; returns the seconds of sound that will be rendered
// (the song's length plus 2), or -1.0 on failure.
TAMBREL_EXPORT double Capture();
// True while the render thread renders; false once it has ended or anything failed.
TAMBREL_EXPORT bool IsRunning();
// Asks the render thread to stop after the block it is rendering; true when nothing failed.
TAMBREL_EXPORT bool CancelSave();
// Stops the player, closes the sound file and ends the export; true when nothing failed,
// rendering included.
TAMBREL_EXPORT bool Finalise();
// The technical text of the last failure (owned by the library), or null.
TAMBREL_EXPORT const wchar_t* GetErrorMessage();

