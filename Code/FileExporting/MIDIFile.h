// The Standard MIDI file writer: format 1, 256 ticks per crotchet, a conductor track with the
// titles, tempo map and time signatures, and one track per stave (or per voice) with the notes,
// rests, texts, dynamics, articulations, ties and tuplets of its stave channel, bar by bar in
// the order chosen (written, or performed with repeats and jumps, MIDIPlayOrder.h).
//
// The file is written to a temporary file beside the target and renamed over it only when every
// byte, every length patch and the close succeeded; otherwise message 664 is shown, the temporary
// file is removed, the earlier file stays as it was and the score is not marked saved.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "document/NotePitch.h"
#include "platform/Paths.h"

// ---- per-bar event buffers ----

enum MusicCommandKind : int32_t {
  kCommandChordEnd = 0,
  kCommandChordStart = 1,
  kCommandText = 2,
  kCommandTempo = 3,
  kCommandProgram = 4,
};

struct MusicCommand {
  int32_t kind = 0;
  int32_t value = 0;   // chord index, string index, microseconds per crotchet or program
  int32_t time = 0;    // ticks from the start of the bar being collected
  int32_t value2 = 0;  // a chord's length
  uint8_t voiceMask = 0;
};

constexpr int kMaxChordNotes = 32;
struct MusicChord {
  int32_t noteCount = 0;
  int32_t pitch[kMaxChordNotes] = {};
  int32_t position[kMaxChordNotes] = {};
  uint8_t startDeferred = 0;
  int32_t baseVelocity = 0;
  int32_t accent = 0;
};

constexpr int kMusicStringUnits = 256;
struct MusicString {
  char16_t text[kMusicStringUnits] = {};
  int32_t kind = 0;  // 1 marker, 2 lyric
};

constexpr int kMusicCommands = 4096;
constexpr int kMusicChords = 1024;
constexpr int kMusicStrings = 1536;
constexpr int kBarCommandLimit = 4080;
constexpr int kBarChordLimit = 1020;

// One bar's collected events.
struct MIDIBarBuffers {
  std::vector<MusicCommand> commands;
  std::vector<MusicChord> chords;
  std::vector<MusicString> strings;
  int commandCount = 0;
  int chordCount = 0;
  int stringCount = 0;
  bool allocate();  // false when the memory is not there
};

// ---- the played-bar table of the last file written for playback ----

struct PlayedBar {
  double endTime = 0;  // seconds from the start of the file
  int32_t bar = 0, system = 0, page = 0;
};
constexpr int kMaxPlayedBars = 65536;
inline std::vector<PlayedBar> playedBars;
inline int32_t nPlayedBars = 0;

// The last MIDI file exported: its full path and its leaf name.
inline char16_t MidFileChecked[1024] = {};
inline char16_t midiPath[kProgramPathBuffer] = {};

// Writes the stave channels in memory as a Standard MIDI file (see above); true when written. A
// file that cannot be made shows message 661, one that cannot be written 664, each with the path;
// any earlier file at path stays as it was.
// startPositions / endPositions: one offset per channel (null: whole channels); staveOn: one flag
// per channel (null: all on); forPlayback: the temporary file that playback plays.
bool SaveMIDIFile(const char16_t* path, const int32_t* startPositions, const int32_t* endPositions,
                  const bool* staveOn, bool forPlayback);

// A variable-length quantity: 7 bits a byte, most significant first, bit 7 set on all but the
// last. Returns the number of bytes (0 when the write failed).
int writeVarLen(FILE* file, uint32_t value);

// MIDI clocks per metronome click of a time signature (denominator code: denominator 2^(7 - code)).
int getMIDIClicks(int numerator, int code);

// What is in force at the start positions.
struct InitialSettings {
  int32_t numerator = 4, code = 5;
  int32_t clef[16] = {}, clefOctave[16] = {}, keyCount[16] = {};
  bool keySharps[16] = {};
  int32_t velocity[16] = {}, lengthPercent[16] = {}, program[16] = {};
  int32_t tempo = 100;
};
// Fills `settings`; returns 1 plus the number of page ends before the start of the last stave.
int getInitialSettings(const int32_t* starts, InitialSettings& settings);

// The voices (bits 0-3) of the notes of a stave channel.
int voicesUsedInStave(int channel);

// ---- track events ----

// Inserts after every command whose time is at most `time`; false when the buffer is full.
bool insertIntoBar(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t value, int32_t kind,
                   int32_t value2);
bool insertChordStart(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t chord, int32_t length);
// A program change already at `time` only takes the new value; otherwise inserts before every
// command whose time is at least `time`.
bool insertIntoBarFirst(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t value, int32_t kind,
                        int32_t value2);
bool insertChordEnd(MusicCommand* commands, uint8_t mask, int& count, int32_t time, int32_t chord);
void setBaseVolumeAt(const MusicCommand* commands, int count, MusicChord* chords, int32_t time, int32_t velocity);
void setNoteDurationAt(MusicCommand* commands, int count, int32_t time, int32_t percent);

// The articulation flags of one voice: fermata, staccato, staccatissimo, accent, marcato,
// tenuto, up-bow, down-bow, harmonic, plus.
struct Articulation {
  uint8_t flag[10] = {};
};
enum ArticulationFlag { kArtFermata, kArtStaccato, kArtStaccatissimo, kArtAccent, kArtMarcato, kArtTenuto,
                        kArtUpBow, kArtDownBow, kArtHarmonic, kArtPlus };
void resetArticulation(Articulation articulations[4]);
// Ticks cut from the end of a note of `length`.
int32_t calcNotePause(int32_t length, const Articulation& articulation, bool forPlayback, bool underSlur);
// The voice of the first note object between the offsets of channel `channel`, or -1.
int findNextNoteId(int channel, int32_t from, int32_t to);
// The alteration the key gives each stave position under the clef: `UpdateAccidentals`
// (document/NotePitch.h), shared with the score editor.
int inVolumeLimits(int v);
