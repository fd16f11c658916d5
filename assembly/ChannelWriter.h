// Conversion of one stave group (one system) into the temporary stave channels of the page being
// read, with the page's object-box table.
//
// Channel slot 0 is the base stave (page titles); slot k (1 to 12) holds stave position k - 1 of
// every system. A call appends one run of objects per channel, closed by the system-end mark
// 0x80. Every object written to channels 1 to 12 (not the marks) gets one entry in the page's
// box table, in writing order, while the table has room.
#pragma once
#include <cstdint>
#include <cstring>

#include "records/ReadingRecords.h"

// Slots of the temporary channels that hold stave positions.
constexpr int kFirstStaveChannel = 1;
constexpr int kLastStaveChannel = 12;
// The two bytes of a hidden time-signature placeholder.
constexpr uint8_t kHiddenTimeSig0 = 0x03;
constexpr uint8_t kHiddenTimeSig1 = 0x80;
// Room made in a channel at once, and the bytes written after which more is made.
constexpr int32_t kChannelGrowth = 0x4000;
constexpr int32_t kChannelGrowthUsed = 1783;
// Keys at or beyond these take an object out of the choice.
constexpr int kNoteKeyLimit = 8192;
constexpr int kSymbolKeyLimit = 8192;
// Voices and open slurs kept per voice while a channel is converted.
constexpr int kVoices = 4;
constexpr int kOpenSlursPerVoice = 4;
// Heads of one chord whose texts and marks are written.
constexpr int kChordHeadList = 64;
// Note bytes one chord object holds (a 5-bit count).
constexpr int kMaxChordNoteBytes = 31;
// A head excluded from the chord search for the moment.
constexpr int16_t kHeadSetAside = -1000;

// The tag of a note lives in its four reserved bytes; the tag of a symbol is its link.
inline int32_t noteTag(const note& n) {
  int32_t t;
  std::memcpy(&t, n.reserved, sizeof t);
  return t;
}
inline void setNoteTag(note& n, int32_t t) { std::memcpy(n.reserved, &t, sizeof t); }
inline int32_t symbolTag(const symbol& s) { return s.link; }

// The number of stave channels in use on the page being read, the base stave included.
int pageChannelCount();
void setPageChannelCount(int count);

// The time signature in force for the next system: that of the latest system in stave channels
// 1 to channelCount - 1 that shows one (the later channel on a tie), as its numerator and beat
// code (the denominator 128 >> code). Both are left as they are when no channel has one.
void timeSignatureInForce(int channelCount, int& numerator, int& beatCode);

// The last clef type and shift written per channel (`lastclef`, `lastclefshift`, kept with the
// score document) serve the clef-repeat symbol and last across calls and pages.

// The working state of one conversion call, handed to the writers of every object kind.
struct GroupConversion {
  // The group's arrays.
  symbol* symbols = nullptr;
  int nSymbols = 0;
  note* notes = nullptr;
  int nNotes = 0;
  slurtie* slurs = nullptr;
  hairpin* hairpins = nullptr;
  text16* texts16 = nullptr;
  int* nTexts16 = nullptr;
  text256* texts256 = nullptr;
  int* nTexts256 = nullptr;
  guitarframe* frames = nullptr;
  int* nFrames = nullptr;
  stave* staves = nullptr;
  int first = 0;
  int staveCount = 0;
  int channelCount = 0;
  int systemLeft = 0;  // document units

  // The channel being converted.
  int channel = 0;
  int position = 0;     // the channel's stave's number in its system (inSystem - 1), else channel - 1
  int staveIndex = -1;  // the channel's stave of this system in `staves`, -1 none
  int32_t barStart = 0;
  int barBox = 0;
  int32_t grownAt = 0;  // channel length when room was last made
  int numerator = -1;
  int denominator = -1;
  bool staveStartPending = true;
  bool firstNoteOrRest = true;
  bool noSymbolYet = true;
  int pendingBeam[kVoices] = {};
  int openSlurs[kVoices][kOpenSlursPerVoice] = {};

  // Set when channel memory ran out; the conversion then ends with false.
  bool outOfMemory = false;
};

// Writes the group's objects into the temporary channels. False only when channel memory could
// not be grown (message 494, kept for the main thread when this runs on the reading task).
bool MakeInternalFormat(symbol* symbols, int nSymbols, note* notes, int nNotes, slurtie* slurs,
                        hairpin* hairpins, text16* texts16, int* nTexts16, text256* texts256,
                        int* nTexts256, guitarframe* frames, int* nFrames, stave* staves, int first,
                        int staveCount);

// --- Writing helpers shared by the writers of each object kind -------------------------------

// Makes sure the channel has room for `bytes` more; false (message 494 kept or shown) otherwise.
bool channelRoom(GroupConversion& g, int channel, int32_t bytes);
// Appends an object to the current channel after making room for it; false on no memory.
bool writeObject(GroupConversion& g, const uint8_t* bytes, int32_t n);
// Appends a box entry (page pixels) to the page's table while it has room; the tag is set only
// when given. Returns the entry's index, or -1 when the table is full.
int addObjectBox(int x0, int x1, int y0, int y1);
int addObjectBox(int x0, int x1, int y0, int y1, int32_t tag);
// Inserts a box entry at index `at` (later entries move up; the last one falls off a full table)
// or deletes entry `at`; both do nothing for an index outside the table.
void insertObjectBox(int at, int x0, int x1, int y0, int y1, int32_t tag);
void deleteObjectBox(int at);
// One hidden time-signature placeholder with its box; `first` places it at the stave's left + 8
// while no symbol was written in the channel.
bool writePlaceholder(GroupConversion& g, bool first);
// Before the channel's first note or rest: two placeholders when AdvancedCorrection is on.
bool writeFirstNoteOrRestPlaceholders(GroupConversion& g);
// The bytes of the current channel and its used length.
uint8_t* channelBytes(const GroupConversion& g);
int32_t channelLength(const GroupConversion& g);
// The current channel's stretch that ended at oldEnd now ends at newEnd (the voice pass may drop
// trailing objects): the channel length follows, pending group offsets past oldEnd move with it,
// and those of objects that were dropped are no longer pending.
void followStretchEnd(GroupConversion& g, int32_t oldEnd, int32_t newEnd);
