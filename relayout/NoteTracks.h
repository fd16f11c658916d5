// The note-track store: at most five note tracks, each a growing list of note events in time
// order. The re-layout (rescore and part extraction) takes the open score apart into one track per
// chosen stave, lays the tracks out again on new pages and removes them when it has finished.
//
// The record layouts are those of the audio-to-notation track format; of its per-track analysis
// data only what the re-layout reads or sets is kept here. The store also names six buffer files
// per track in the music-pages folder, which it renames and deletes together with its tracks; no
// code of this program writes them.
#pragma once
#include <cstdint>

constexpr int kMaxNoteTracks = 5;
// Events a track's block grows by.
constexpr uint32_t kNoteBlockStep = 128;
constexpr int kMaxPitchEntries = 10;
constexpr int kMaxNoteDurations = 64;
constexpr int kMaxRestDurations = 16;
// Slots of a track's initial-value table.
constexpr int kTrackSlotCount = 512;

// One note or rest value of an event.
struct TQNotationNoteDuration {
  uint8_t beatCode = 0;        // 0 = 128th ... 7 = whole, 8 = breve; lasts 8 << beatCode beat units
  uint8_t dots = 0;            // augmentation dots
  uint8_t unused[6] = {};
  int32_t barCount = 0;        // rests: 0 ordinary, 1 whole bar, n a multirest; pitch tracks: beam state
  uint8_t hidden = 0;          // rests: an implicit rest not drawn; pitch tracks: stem down
  uint8_t tupletNum = 0;       // real time = written time * tupletNum / tupletDen
  uint8_t tupletDen = 0;
  uint8_t tupletPosition = 0;  // 0 first value of a tuplet, 2 last, 1 any other
  uint8_t tupletUnitCode = 0;  // beat code of the tuplet's unit
  uint8_t* objects = nullptr;  // stave-channel objects carried by the value (malloc, owned)
  uint32_t objectsLength = 0;
  // Where the barline that opens the value's bar stood among the carried objects: those from byte
  // barlineSplit - 1 on stood after it, the others before it; 0 when none stood after it.
  uint32_t barlineSplit = 0;
  // Objects from byte trailingFrom - 1 on stood after the value itself (a clef change closing the
  // stave's music after its last note or rest); 0 when none did.
  uint32_t trailingFrom = 0;
};

// The end of the objects that stand before the value (all but those that stood after it).
inline uint32_t objectsBeforeValue(const TQNotationNoteDuration& v) {
  return v.trailingFrom != 0 && v.trailingFrom - 1 < v.objectsLength ? v.trailingFrom - 1 : v.objectsLength;
}

// Whether the carried object at byte `offset` of the value's objects stood after the barline that
// opens the value's bar (a clef there is drawn after that barline, not before it).
inline bool standsAfterBarline(const TQNotationNoteDuration& v, uint32_t offset) {
  return v.barlineSplit != 0 && offset + 1 >= v.barlineSplit;
}

// The flags byte of a measured event's analysis record has this bit set.
constexpr uint8_t kAnalysisMeasured = 0x10;
struct TQNoteAnalysis {
  uint8_t flags = 0;
};

struct TQPitchEntry {
  uint8_t pitch = 0;  // MIDI note number
};

// One event of a track: the rests of its voice that come before it, then its sounding note.
struct NotesFound {
  float startTime = 0;  // seconds; 0 for every event the re-layout makes
  float endTime = 0;
  uint32_t strength = 0;
  TQNoteAnalysis* analysis = nullptr;
  TQPitchEntry pitches[kMaxPitchEntries] = {};
  uint8_t numPitches = 0;
  TQNotationNoteDuration noteDurations[kMaxNoteDurations] = {};
  int32_t numNoteDurations = 0;
  TQNotationNoteDuration restDurations[kMaxRestDurations] = {};
  int32_t numRestDurations = 0;  // -1: an event that takes no rests (a chord member)
  float chordLink = 0;           // -1 single; else the index of the chord's first event
  int32_t arrhythmic = 0;        // the note takes no time
  uint8_t staveInTrack = 0;
  uint8_t voice = 0;             // voice slot within its stave (0 or 1)
};

// One slot of a track's initial-value table.
struct TrackSlot {
  uint8_t code = 0xFF;
  uint32_t value = 0;
};

// Track flags: a track left out of the re-layout, and the time filter.
constexpr uint8_t kTrackLeftOut = 0x80;
constexpr uint8_t kTrackTimeFilter = 0x40;

struct NoteTrack {
  NotesFound* notes = nullptr;  // one contiguous block, grown with realloc
  uint32_t numNotes = 0;
  uint32_t notesCapacity = 0;   // 0: no block
  int32_t numTimingMarks = 0;
  double timingMarks[64] = {};
  float timeThreshold = 0;      // with the time filter on, earlier events count as absent
  char16_t instrumentName[128] = {};
  uint8_t reserved = 0;
  uint16_t setting1 = 0;        // three settings copied from the current track
  uint16_t setting2 = 0;
  uint8_t setting3 = 0;
  uint8_t trackFlags = 0;       // 1 for a new track; kTrackLeftOut, kTrackTimeFilter
  uint8_t trackNumber = 0;      // the track's own position in the table
  // The current track's frequency data and its counters (freed by TQCloseFTDataForTonquillTrack).
  float* ftData = nullptr;
  float* ftIndex = nullptr;
  float* ftExtra = nullptr;
  uint32_t ftCount = 0;
  uint32_t ftIndexCount = 0;
  // Two further buffers freed by TQRemoveAllTracks.
  void* heapBuffer = nullptr;
  void* arrayBuffer = nullptr;
  uint8_t numStaves = 0;        // staves the track is shown on
  uint8_t afterStaves = 0;
  TrackSlot slots[kTrackSlotCount];
  int16_t finalValue = -1;
};

struct TonquillTracks {
  NoteTrack tracks[kMaxNoteTracks];
  uint32_t numTracks = 0;
};

inline TonquillTracks tonquillTracks;
inline uint8_t g_TQSelectedTrack[kMaxNoteTracks] = {};
inline int32_t g_TQCurrentTrack = 0;
inline char16_t g_TQDefaultInstrumentName[128] = {};

// Inserts an empty track at `position` (0..numTracks); refuses past the end or with five tracks.
void TQAddTrack(uint32_t position);
// Appends one zero-filled event; false (the track left with no events) when it cannot.
bool TQAddNote(uint32_t track);
// Frees every value's objects and the event block.
void TQClearNotes(uint32_t track);
// Removes every track; deletes their buffer files unless either flag is set.
void TQRemoveAllTracks(bool keepFiles1, bool keepFiles2);
// Deletes the track's buffer files that exist.
void TQRemoveTrackFiles(uint32_t track);
// Renames the six buffer files of track `from` to those of track `to`; the last rename's result.
int TQChangeTrackFilesNumber(uint32_t from, uint32_t to);
// The buffer file name of a track (a shared static buffer, filled under its own mutex):
// track as four hex digits, ".", extension, then `number` in decimal when not 0.
const char16_t* TQConstructBufferFilename(uint32_t track, const char16_t* extension, int number);
// Clears the current track's frequency-data counters, and frees its buffers when asked.
bool TQCloseFTDataForTonquillTrack(bool freeBuffers);
// Integer mean of the event's pitches, 0 without any.
uint8_t TQAverageNotePitch(uint32_t track, uint32_t event);
uint8_t TQAverageNotePitch(uint32_t event);
// No event follows or precedes a position: the track's event count, and -1.
uint32_t TQNextNotePresent(uint32_t track, int32_t position);
uint32_t TQNextNotePresent_CT(int32_t position);
int32_t TQPrevNotePresent(uint32_t track, int32_t position);
int32_t TQPrevNotePresent_CT(int32_t position);

// The six buffer file extensions of a track, in order.
extern const char16_t* const kTrackFileExtensions[6];
