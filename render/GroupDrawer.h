// Group objects that span several notes (slurs, ties, pedal marks, ornaments) and tuplets: the
// state the page renderer keeps per voice while it walks a stave, how chords and rests advance
// it, and the drawing of each group once it ends.
#pragma once
#include <cstdint>

constexpr int kGroupVoices = 4;
constexpr int kGroupSlots = 8;

// One pending group of a voice (kind -1: the slot is free).
struct PendingGroup {
  int kind = -1;
  uint8_t kindByte = 0, shape = 0;
  int colour = 7;
  int row = -1;
  int objectNumber = 0;
  int span = 0, covered = 0;
  bool started = false;
  double startX = 0, startY = 0;
  double startCursor = 0;
  int32_t startOffset = 0;
  // Hairpins (kinds 274 opening, 275 closing): drawn at the next chord.
  int xOffset = 0, length = 0, yStart = 0, yEnd = 0, halfOpen = 0;
};

constexpr int kOpeningHairpin = 256 + 18, kClosingHairpin = 256 + 19;

// A fingering waiting for the next chord: its five data bytes and colour, and its row.
struct PendingFingering {
  const uint8_t* digits = nullptr;
  int colour = 7;
  int row = -1;
};

// The tuplet of a voice: remaining length in chord units (-1 none open).
struct VoiceTuplet {
  int remaining = -1;
  int total = 0, own = 0;
  int number = 0;
  int startX = -100;
  int objectNumber = 0;
  int row = -1;
  int colour = 7;
  bool overrun = false;
};

struct GroupState {
  PendingGroup slots[kGroupVoices][kGroupSlots];
  VoiceTuplet tuplets[kGroupVoices];
  PendingFingering fingering;
  void StartPass();
};

// What a chord or rest tells the groups: its place, voice, length and heads.
struct GroupStop {
  const uint8_t* data = nullptr;  // the channel's bytes
  int32_t offset = 0;             // the object's offset
  int channel = 1;
  int row = 0;                    // drawn stave row
  double xCursor = 0;
  int staveTop = 60;
  int gap = 6, tab = 9, lines = 5;
  bool tablature = false;
  bool rest = false;
  int voice = 0;
  int value = 5, dots = 0;
  bool stemDown = false;
  int lowY = 0, highY = 0;        // y (downward) of the lowest and highest heads or strings
  int closeNotes = 0;             // notes with another note within one position
  int groupUnits = 0;             // 1 << value with dots (pending groups count in these)
};

// A group object met on a drawn stave: takes a slot of its voice (or opens its voice's tuplet)
// and records its placeholder row.
void MeetGroup(GroupState& state, const uint8_t* object, int colour, int row, int* objectNumber, double* xCursor,
               int channel, int32_t offset);
// A hairpin text object met on a drawn stave: the first voice with a free slot takes it until
// the next chord; `middle` is the stave's middle.
void MeetHairpin(GroupState& state, const uint8_t* object, int length, int colour, int middle, int channel,
                 int32_t offset);
// A chord: advances every pending group and draws those it ends.
void GroupsAtChord(GroupState& state, const GroupStop& stop);
// A rest: the groups of its voice cover its length; pedals and ornaments start and end there.
void GroupsAtRest(GroupState& state, const GroupStop& stop);
// A multi-bar rest: every group of its voice covers one bar of the time signature per bar.
void GroupsAtBarRest(GroupState& state, int voice, int numerator, int denominatorCode);
// The tuplet of the voice counts the object down (`length` in chord units, 0 for an
// arrhythmic chord) and is drawn when its time has run out; x0 and x1 are the object's row.
void TupletAtObject(GroupState& state, const GroupStop& stop, int length, int x0, int x1, int referenceY);
// At every barline and structure mark: open tuplets end at the x cursor.
void TupletsAtBarline(GroupState& state, int row, int channel, double xCursor, int referenceY, int gap);
// At the end of a stave's part of a system: started slurs, ties, pedals and ornaments are drawn
// to 16 units before the x cursor; groups not started are dropped.
void GroupsAtSystemEnd(GroupState& state, const uint8_t* data, int row, int channel, double xCursor, int staveTop,
                       int gap, int tab, int lines);

// Draws one group object from (x0, y0) to (x1, y1) (y upward) and completes its row.
void runTimeGroup(int type, int kindByte, int shape, double x0, double y0, double x1, double y1, int row, double gap,
                  double lineGap, double refY, const uint8_t* channel, int32_t offset, int32_t targetOffset,
                  int stave, int lines, bool tablature);
