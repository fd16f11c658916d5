/*
 * Keeps the table of note tracks together with the memory and buffer files that belong to each
 * slot. Adding a track opens a gap in the table, so records, selection flags and files move up
 * together, and the new record takes its settings from the current track. Events are appended one
 * at a time to a block that realloc enlarges, and clearing a track frees the objects its values
 * carry before the block itself. File names are built in one shared buffer, from which the path
 * helper copies them before use.
 */
#include "relayout/NoteTracks.h"

#include <cstdlib>
#include <cstring>

#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/NTThread.h"
#include "platform/Paths.h"

const char16_t* const kTrackFileExtensions[6] = {u"fw", u"ssk", u"ft", u"fi", u"ft+", u"fi+"};

namespace {

// Cuts the name at 127 units and adds the terminator, so `to` needs 128 units, or room for the
// whole source and its terminator when that is shorter.
void copyName(char16_t* to, const char16_t* from) {
  int i = 0;
  for (; i < 127 && from[i]; ++i) to[i] = from[i];
  to[i] = 0;
}

// A track record as a new track gets it; the settings come from the current track.
void initialiseTrack(NoteTrack& t, uint32_t position) {
  const NoteTrack& current = tonquillTracks.tracks[g_TQCurrentTrack];
  // The settings are read before the reset below, which would wipe them if `t` were the current
  // track's own record.
  const uint16_t s1 = current.setting1, s2 = current.setting2;
  const uint8_t s3 = current.setting3;
  t = NoteTrack();
  t.numStaves = 1;
  t.afterStaves = 0;
  t.timeThreshold = 0;
  t.trackFlags = 1;
  copyName(t.instrumentName, g_TQDefaultInstrumentName);
  t.reserved = 0;
  t.setting1 = s1;
  t.setting2 = s2;
  t.setting3 = s3;
  t.trackNumber = uint8_t(position);
}

// The values are part of the event record, so only the objects they own are freed; clearing the
// pointer keeps a second pass from freeing them twice.
void freeValues(TQNotationNoteDuration* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    std::free(values[i].objects);
    values[i].objects = nullptr;
    values[i].objectsLength = 0;
  }
}

MutexSlot g_FilenameMutex = nullptr;
char16_t g_FilenameBuffer[64];

// The program path of a track's buffer file in the music-pages folder.
void trackFilePath(char16_t* out, uint32_t track, const char16_t* extension) {
  char16_t leaf[64];
  const char16_t* name = TQConstructBufferFilename(track, extension, 0);
  // The name lies in the shared buffer, which the next call overwrites, so it is copied out first.
  copyName(leaf, name);
  MakeDadodOdavaFileName(out, leaf);
}

}  // namespace

void TQAddTrack(uint32_t position) {
  TonquillTracks& store = tonquillTracks;
  if (position > store.numTracks) {
    Error_Report(0, u"TQAddTrack() - Track position past end");
    return;
  }
  if (store.numTracks >= uint32_t(kMaxNoteTracks)) {
    Error_Report(0, u"TQAddTrack() - Too many tracks");
    return;
  }
  // Runs from the last track down so that nothing is overwritten before it has moved: with three
  // tracks and position 1, track 2 goes to 3, then 1 to 2. The copy is shallow, so the slot at
  // `position` must be replaced afterwards or two records would own one block.
  for (int32_t i = int32_t(store.numTracks) - 1; i >= int32_t(position); --i) {
    store.tracks[i + 1] = store.tracks[i];
    g_TQSelectedTrack[i + 1] = g_TQSelectedTrack[i];
    TQChangeTrackFilesNumber(uint32_t(i), uint32_t(i + 1));
  }
  store.numTracks += 1;
  // The settings are read before the record is overwritten: the current track may be the one
  // at `position`, which has just been copied one place up.
  NoteTrack fresh;
  initialiseTrack(fresh, position);
  store.tracks[position] = fresh;
  g_TQSelectedTrack[position] = 0;
  // Tracks that moved up get the next number, while 0xFF is left as it is. Inserting at 1 turns
  // the old numbers 0, 1, 2 into 0, 2, 3.
  for (uint32_t i = 0; i < store.numTracks; ++i) {
    if (i == position) continue;
    uint8_t& n = store.tracks[i].trackNumber;
    if (n != 0xFF && n >= position) n = uint8_t(n + 1);
  }
}

bool TQAddNote(uint32_t track) {
  if (track >= tonquillTracks.numTracks) {
    Error_Report(0, u"TQAddNote() - Track does not exist");
    return false;
  }
  NoteTrack& t = tonquillTracks.tracks[track];
  if (t.numNotes >= t.notesCapacity) {
    const uint32_t capacity = t.notesCapacity + kNoteBlockStep;
    // A first call has a null block, which realloc treats as a fresh allocation. Growing may move
    // the block, so pointers to events must not be kept across this call.
    void* grown = std::realloc(t.notes, size_t(capacity) * sizeof(NotesFound));
    if (!grown) {
      // The old block is released with everything its values own; the track has no events.
      TQClearNotes(track);
      return false;
    }
    t.notes = static_cast<NotesFound*>(grown);
    t.notesCapacity = capacity;
  }
  NotesFound* e = &t.notes[t.numNotes];
  std::memset(static_cast<void*>(e), 0, sizeof(NotesFound));
  t.numNotes += 1;
  return true;
}

void TQClearNotes(uint32_t track) {
  if (track >= uint32_t(kMaxNoteTracks)) return;
  NoteTrack& t = tonquillTracks.tracks[track];
  if (!t.notes) {
    t.numNotes = 0;
    t.notesCapacity = 0;
    return;
  }
  for (uint32_t i = 0; i < t.numNotes; ++i) {
    NotesFound& e = t.notes[i];
    // The counts are clamped to the array sizes, so a wrong count cannot lead the loop outside the
    // event.
    freeValues(e.noteDurations, e.numNoteDurations < 0 ? 0 : e.numNoteDurations > kMaxNoteDurations ? kMaxNoteDurations : e.numNoteDurations);
    if (e.numRestDurations != -1)
      freeValues(e.restDurations, e.numRestDurations < 0 ? 0 : e.numRestDurations > kMaxRestDurations ? kMaxRestDurations : e.numRestDurations);
  }
  std::free(t.notes);
  t.notes = nullptr;
  t.numNotes = 0;
  t.notesCapacity = 0;
}

void TQRemoveAllTracks(bool keepFiles1, bool keepFiles2) {
  TonquillTracks& store = tonquillTracks;
  for (uint32_t i = 0; i < store.numTracks; ++i) {
    NoteTrack& t = store.tracks[i];
    TQClearNotes(i);
    g_TQSelectedTrack[i] = 0;
    if (int32_t(i) == g_TQCurrentTrack) TQCloseFTDataForTonquillTrack(false);
    if (t.heapBuffer) {
      std::free(t.heapBuffer);
      t.heapBuffer = nullptr;
    }
    if (t.arrayBuffer) {
      std::free(t.arrayBuffer);
      t.arrayBuffer = nullptr;
    }
    // Runs after the track's memory is released; the names depend on the slot number alone, not on
    // the record.
    if (!keepFiles1 && !keepFiles2) TQRemoveTrackFiles(i);
  }
  store.numTracks = 0;
  for (uint8_t& s : g_TQSelectedTrack) s = 0;
}

void TQRemoveTrackFiles(uint32_t track) {
  char16_t path[kProgramPathBuffer];
  for (const char16_t* extension : kTrackFileExtensions) {
    trackFilePath(path, track, extension);
    if (File_Exists(path)) File_Delete(path);
  }
}

int TQChangeTrackFilesNumber(uint32_t from, uint32_t to) {
  char16_t fromPath[kProgramPathBuffer];
  char16_t toPath[kProgramPathBuffer];
  int result = 0;
  for (const char16_t* extension : kTrackFileExtensions) {
    trackFilePath(fromPath, from, extension);
    trackFilePath(toPath, to, extension);
    result = File_Rename(fromPath, toPath);
  }
  return result;
}

const char16_t* TQConstructBufferFilename(uint32_t track, const char16_t* extension, int number) {
  if (!g_FilenameMutex) NTCreateMutex(&g_FilenameMutex);
  WaitForSingleObject(&g_FilenameMutex, INFINITE_WAIT);
  // The extension is placed from index 4, after the four digits and the point, and stops at index
  // 40, which leaves room for a decimal number in the 64 units. Track 1 with "fw" and number 12
  // gives "0001.fw12".
  HexIntToString(g_FilenameBuffer, track > 0xFFFF ? 0xFFFF : int(track));
  int n = 4;
  g_FilenameBuffer[n++] = u'.';
  for (int i = 0; extension[i] && n < 40; ++i) g_FilenameBuffer[n++] = extension[i];
  g_FilenameBuffer[n] = 0;
  if (number != 0) IntToString(g_FilenameBuffer + n, number);
  ReleaseMutex(&g_FilenameMutex);
  return g_FilenameBuffer;
}

bool TQCloseFTDataForTonquillTrack(bool freeBuffers) {
  NoteTrack& t = tonquillTracks.tracks[g_TQCurrentTrack];
  t.ftCount = 0;
  t.ftIndexCount = 0;
  if (freeBuffers) {
    std::free(t.ftData);
    std::free(t.ftIndex);
    std::free(t.ftExtra);
    t.ftData = t.ftIndex = t.ftExtra = nullptr;
  }
  return true;
}

uint8_t TQAverageNotePitch(uint32_t track, uint32_t event) {
  const NotesFound& e = tonquillTracks.tracks[track].notes[event];
  const int n = e.numPitches > kMaxPitchEntries ? kMaxPitchEntries : e.numPitches;
  if (n == 0) return 0;
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += e.pitches[i].pitch;
  // The division drops the fraction: pitches 60, 64 and 67 add up to 191 and give 63.
  return uint8_t(sum / n);
}

uint8_t TQAverageNotePitch(uint32_t event) { return TQAverageNotePitch(uint32_t(g_TQCurrentTrack), event); }

uint32_t TQNextNotePresent(uint32_t track, int32_t) { return tonquillTracks.tracks[track].numNotes; }
uint32_t TQNextNotePresent_CT(int32_t position) { return TQNextNotePresent(uint32_t(g_TQCurrentTrack), position); }
int32_t TQPrevNotePresent(uint32_t, int32_t) { return -1; }
int32_t TQPrevNotePresent_CT(int32_t position) { return TQPrevNotePresent(uint32_t(g_TQCurrentTrack), position); }
