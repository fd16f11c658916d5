// The order in which the MIDI writer plays the stave channels: repeat barlines, numbered
// endings, D.C./D.S., "To Coda", coda and fine marks, and the borrowing of the bars of another
// stave for a stave that is empty in a system. The voice alignment of a time slice lives in
// platform/BeatAlign.h, shared with the rhythm code of score assembly.
//
// Positions are counted as the walk goes: pages (0x88), systems within the page (0x80) and bars
// within the system (barlines with bit 7 clear).
#pragma once
#include <cstdint>
#include "platform/BeatAlign.h"

constexpr int kMaxRepeatObjects = 256;
constexpr int kMaxRepeatLevels = 8;
constexpr int kMaxEndings = 9;
constexpr int kRepeatChannels = 13;
constexpr int kRepeatTextUnits = 256;

// A place in the score as the walk sees it.
struct RepeatPosition {
  int32_t offset = -1;     // byte offset in the channel being read
  int32_t page = 0;
  int32_t system = 0;
  int32_t bar = 0;
  uint8_t borrowed = 0;    // the walk is inside another stave's channel
  int32_t borrowedFor = 0; // the stave borrowed for
  int32_t resume = -1;     // where to go on in the own channel
  int32_t channel = 0;     // the channel being read
  int32_t end = 0;         // its end offset
};

void FillRepeatPosition(RepeatPosition& p, int32_t offset, int32_t page, int32_t system, int32_t bar, uint8_t borrowed,
                        int32_t borrowedFor, int32_t resume, int32_t channel, int32_t end);
// Copies out the fields whose destination is given (not null).
void ExtractRepeatPosition(const RepeatPosition& p, int32_t* offset, int32_t* page, int32_t* system, int32_t* bar,
                           uint8_t* borrowed, int32_t* borrowedFor, int32_t* resume, int32_t* channel, int32_t* end);

// Clef, key, time signature and tempo in force at a place.
struct MusicState {
  int32_t numerator = 4;
  int32_t code = 5;
  int32_t clef = 1;
  int32_t clefOctave = 0;
  bool keySharps = false;
  int32_t keyCount = 0;
  int32_t tempo = 100;
};

// Takes a clef (code from bits 3-5, as playback reads it), key, time signature (not deleted) or
// tempo text into `state`; other objects leave it as it is.
void trackState(MusicState& state, const uint8_t* object);

// What each stave recorded of a mark when it reached it.
struct RepeatObjectStave {
  RepeatPosition position;  // offset just after the mark (or where the stave reached its bar)
  MusicState state;
  bool recorded = false;
  bool holds = false;  // the mark stands in this stave's own channel
};

// One mark that can change the order: kind 9 coda mark, 10 D.C./D.S./fine mark, 12 ending.
struct RepeatObject {
  uint8_t kind = 0;
  char16_t text[kRepeatTextUnits] = {};
  int32_t passes = 0;       // an ending's byte 5: its length in bars
  int32_t bar = 0, system = 0, page = 0;
  RepeatObjectStave stave[kRepeatChannels];
  int32_t numerator = 4, code = 5, tempo = 100;  // in force at the mark
  int32_t used = 0;
};

// The object at that bar, system and page, or -1.
int RepeatObjectHere(const RepeatObject* objects, int count, int32_t bar, int32_t system, int32_t page);

struct RepeatEnding {
  RepeatPosition start;
  RepeatPosition after;
  int32_t length = -1;
};

// One open repeat.
struct Repeat {
  int32_t active = 0;
  RepeatPosition start;
  MusicState state;
  RepeatEnding endings[kMaxEndings];
  int32_t barCounter = -1;
  int32_t currentEnding = 0;
  bool inEnding = false;
  bool codaArmed = false;
  bool fineArmed = false;
};

// Forgets every position of the level and clears its counters and flags.
void ResetRepeatPositions(Repeat& level);

// ---- empty staves ----

// The first other stave (1 .. n-1) with content in the system of `stave` that holds `offset`,
// and the offset of that system's first object (raised to minOffsets[other] when given).
bool getEmptyStaveReplacement(int stave, int32_t offset, int& otherStave, int32_t& otherOffset,
                              const int32_t* minOffsets);
// The ticks of the bars of that system in the first stave with content there (0 when none),
// with the time signature in force at its end.
int32_t getEmptyStaveTiming(int stave, int32_t offset, bool strictlyBefore, int32_t& numerator, int32_t& code);
// Where `offset` lies in stave channel `stave` and what is in force there; false when the
// offset lies beyond the channel.
bool GetPageStaveBarPositionFromTrackAndPtr(int stave, int32_t offset, int32_t& page, int32_t& system, int32_t& bar,
                                            MusicState& state, uint8_t& borrowed, int32_t& borrowedFor,
                                            int32_t& resume);
// Counts from `from` to the first barline before `to`: true when one was found.
bool FillNextBarDetails(int channel, int32_t from, int32_t to, int32_t& bar, int32_t& system, int32_t& page);

// Playback starts at this system and bar of the first page (bars before it are not counted by
// getEmptyStaveTiming); 0 and 0 play from the start.
inline int32_t midiStartStave = 0;
inline int32_t midiStartBar = 0;

// ---- voice alignment of a time slice: equaliseBeatc, platform/BeatAlign.h ----

// ---- walking a stave in play order ----

// One object handed out by the walker.
struct PlayStep {
  const uint8_t* object = nullptr;  // null for an added stretch of silence
  int32_t offset = 0;
  int channel = 0;
  bool borrowed = false;   // from another stave: only barlines, time signatures and marks
  bool barEnd = false;     // a barline that ends a bar
  int32_t silence = 0;     // ticks of an empty system that no stave fills
  bool jumped = false;     // the walk jumped before this step: `state` is in force
  MusicState state;
  int32_t page = 0, system = 0, bar = 0;  // after the object
};

class PlayOrderWalker {
 public:
  // Walks stave channel `stave` from `start` to `end`. With `performance`, repeats and jumps are
  // followed using the marks in `objects` (as collected by collectRepeatObjects).
  PlayOrderWalker(int stave, int32_t start, int32_t end, bool performance, RepeatObject* objects, int objectCount);
  // The next object in play order; false at the end (or where the channel is damaged).
  bool next(PlayStep& step);
  const MusicState& state() const { return state_; }

 private:
  enum Pending { kNone, kBarline, kMark, kPosition };
  bool afterBarline();
  void afterMark(int index);
  // Marks of other staves at the bar just reached act as if this stave held them.
  void marksOfOtherStaves();
  void newSystem();
  void takeBarline(const uint8_t* o, PlayStep& step);
  void jumpTo(const RepeatPosition& p, const MusicState& s);
  bool startBorrowingIfEmpty(PlayStep& step);
  RepeatPosition here() const;
  void track(const uint8_t* o);
  int objectAt(int kind) const;

  int stave_;
  int32_t ownEnd_;
  bool performance_;
  RepeatObject* objects_;
  int objectCount_;
  const uint8_t* data_;
  int channel_;
  int32_t pos_;
  int32_t end_;
  bool borrowed_ = false;
  int32_t resume_ = -1;
  int32_t page_ = 1, system_ = 0, bar_ = 0;
  bool notesInSystem_ = false;
  MusicState state_;
  Repeat levels_[kMaxRepeatLevels];
  int nLevels_ = 0;
  Pending pending_ = kNone;
  const uint8_t* pendingObject_ = nullptr;
  bool pendingBarEnd_ = false;
  bool jumped_ = false;
  bool finished_ = false;
  bool checkEmpty_ = true;
  bool codaArmed_ = false;
  bool fineArmed_ = false;
  bool reached_[kMaxRepeatObjects] = {};
  int steps_ = 0;
};

// Collects the marks of stave channels 1 .. n-1 (first pass) and each stave's place at each of
// them (second pass); returns their number (at most kMaxRepeatObjects).
int collectRepeatObjects(RepeatObject* objects, const int32_t* starts, const int32_t* ends);

// The stave count of the shown page (channels 0 .. n-1), at most 13.
int midiChannelCount();
