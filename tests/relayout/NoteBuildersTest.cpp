// The builders of rests, notes and chords and of the objects a value carries: the records they
// write, the room they take, ties and slurs between notes, texts short and long, the limit of ten
// appenditures, the extents they measure and a full note collector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "document/StaveChannel.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"
#include "records/ReadingGlobals.h"
#include "records/ScoreDocument.h"
#include "relayout/NoteBuilders.h"
#include "relayout/RelayoutState.h"
#include "relayout/ValueTiming.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A note object of one note: line (bits 0-4) and accidental code; byte 4 carries stem and beam.
Bytes NoteObject(int beat, int dots, int line, int accidental = 0, int mark = 0, int articulations = 0,
                 int byte4 = 0) {
  // The fields share bytes, so line must stay below 32 and accidental below 8 or they run into
  // each other. NoteObject(6, 1, 20, 2) packs beat and dots as 24 | 64 = 0x58 and line and
  // accidental as 20 | 64 = 0x54.
  return {uint8_t(1 << 3 | kClassNote), uint8_t(beat << 2 | dots << 6), uint8_t(mark << 5),
          uint8_t(articulations), uint8_t(byte4), uint8_t(line | accidental << 5)};
}
// The time is 14 bits wide, low byte first, and higher bits are dropped. A time of 32 becomes the
// bytes 0x20, 0x00.
Bytes Group(int kind, int time, int b3, int b4) {
  return {uint8_t(kind << 3 | kClassGroup), uint8_t(time & 0xFF), uint8_t((time >> 8) & 0x3F), uint8_t(b3),
          uint8_t(b4)};
}
// The text is encoded for the version in g_RescoreObjectsVersion, which SetUp sets, so call this
// from a test body. A failed build is recorded as a test failure, but the bytes are still returned
// and the test runs on.
Bytes Text(int subtype, const std::u16string& text, uint8_t dx = 0, uint8_t dy = 0) {
  const uint8_t prefix[3] = {dx, dy, 0};
  std::basic_string<uint8_t> out;
  EXPECT_TRUE(buildTextObject(subtype, prefix, text, g_RescoreObjectsVersion, out));
  return Bytes(out.begin(), out.end());
}
// The order of the parts matters: the builders add appenditures in the order of the objects, and
// the tests check them by index.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The fixture holds everything a builder writes to: the record arrays, their counts, the measured
// extents and the state of open ties and slurs. The events themselves live in the global track 0,
// so a test that loops over cases has to clear both the track and whatever fixture state it relies
// on.
class NoteBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlive the test, so their values are kept here for TearDown to put back.
    savedDpi_ = openScan.scannedDpi;
    savedLeft_ = pagestaves[0].left;
    // Millimetres become pixels as mm * 300 / 25.4 in the expected values below, so 2 mm is 23
    // when truncated and 24 when rounded.
    openScan.scannedDpi = 300;
    pagestaves[0].left = 100;
    g_staveHeight = 6.0;
    g_RescoreObjectsVersion = OutputScoreVersion;
    // Tests name events by index from 0, so the track must start empty.
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    g_TQCurrentTrack = 0;
    symbols_.assign(kMaxKanteloSymbols + 1, symbol{});
    // Room beyond the limit is needed because the note builder still writes a record at index
    // kMaxKanteloNotes when the count has reached that limit.
    notes_.assign(kMaxKanteloNotes + 2, note{});
    slurs_.assign(kMaxKanteloSlurs, slurtie{});
    hairpins_.assign(kMaxKanteloHairpins, hairpin{});
    texts16_.assign(kMaxKanteloText16, text16{});
    texts256_.assign(kMaxKanteloText256, text256{});
    frames_.assign(kMaxKanteloFrames, guitarframe{});
    // These are raw pointers into the vectors, which therefore must not be resized after this
    // point.
    objects_ = {symbols_.data(), notes_.data(), slurs_.data(), hairpins_.data(), texts16_.data(),
                texts256_.data(), frames_.data(), counts_, nullptr};
    std::memset(&stave_, 0, sizeof stave_);
    stave_.left = 100;
    stave_.right = 2400;
    stave_.top = 400;
    stave_.bottom = 452;  // five lines, gap 13
    stave_.lines = 5;
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    openScan.scannedDpi = savedDpi_;
    pagestaves[0].left = savedLeft_;
  }

  // Appends an event of one value carrying `objects` to track 0; its index.
  uint32_t AddEvent(int beat, int dots, const Bytes& objects, float chordLink = -1.0f, int voice = 0) {
    // The expectation only records a failure; the lines after it rely on the event having been
    // added.
    EXPECT_TRUE(TQAddNote(0));
    NoteTrack& t = tonquillTracks.tracks[0];
    NotesFound& e = t.notes[t.numNotes - 1];
    e.numNoteDurations = 1;
    // Notes of one chord share a link value, and -1 marks a note that stands alone. The second and
    // later notes of a chord also need numRestDurations set to -1, which the caller does
    // afterwards.
    e.chordLink = chordLink;
    e.voice = uint8_t(voice);
    TQNotationNoteDuration& v = e.noteDurations[0];
    v.beatCode = uint8_t(beat);
    v.dots = uint8_t(dots);
    // A ratio of 1 to 1 means no tuplet; tests that want one overwrite it.
    v.tupletNum = v.tupletDen = 1;
    // The value gets its own heap copy because the caller's Bytes is usually a temporary that is
    // gone after the call.
    v.objects = static_cast<uint8_t*>(std::malloc(objects.size()));
    std::memcpy(v.objects, objects.data(), objects.size());
    v.objectsLength = uint32_t(objects.size());
    return t.numNotes - 1;
  }
  NotesFound& Event(uint32_t i) { return tonquillTracks.tracks[0].notes[i]; }

  // Lays out value 0 of an event at x; returns the note record count written.
  bool Note(uint32_t event, double& x, double& xEnd, bool output = true, double minX = -100) {
    // The result is the builder's success flag; the number of records is read from counts_. Ties
    // and slurs work across calls because slots_, tieOpen_ and tieStart_ are passed by every call
    // and keep their state. The default minX of -100 lies far enough left that no neighbour pushes
    // the note, and 400.0 is the right end of the system.
    return addKanteloNote(objects_, stave_, 1, 0, x, xEnd, minX, maxEnd_, above_, below_, slots_, tieOpen_,
                          tieStart_, nullptr, Clef{2, 0}, 0, 0, event, 0, 1.0, false, 400.0, output);
  }

  std::vector<symbol> symbols_;
  std::vector<note> notes_;
  std::vector<slurtie> slurs_;
  std::vector<hairpin> hairpins_;
  std::vector<text16> texts16_;
  std::vector<text256> texts256_;
  std::vector<guitarframe> frames_;
  // One entry per kind of record, used by the builders as the next free index. Setting an entry to
  // 0 makes the next record land at index 0 again; setting it to the limit imitates a full
  // collector.
  int32_t counts_[kKanteloCountEntries] = {};
  KanteloObjects objects_;
  stave stave_;
  double maxEnd_ = 0;
  int16_t above_ = 0, below_ = 0;
  // Parallel arrays with one entry per slur slot. slots_ refers to them, so a test may change a
  // slot through either name.
  uint8_t open_[kSlurSlots] = {};
  int32_t remaining_[kSlurSlots] = {}, startNote_[kSlurSlots] = {}, startApp_[kSlurSlots] = {};
  SlurSlots slots_{open_, remaining_, startNote_, startApp_};
  // tieStart_ is -1 while no note has started a tie.
  int32_t tieOpen_ = 0, tieStart_ = -1;
  int32_t savedDpi_ = 0;
  int16_t savedLeft_ = 0;
};

// Starting from x = 10, a rest is 3.25 wide, and x then moves on by the spacing of its value. A
// quarter ends at 13.25 and leaves x at 15.25. Rests that stand for whole bars leave x where it
// was, since nothing follows them in the bar's rhythm. The record's value field holds the dots of
// an ordinary rest but the number of bars of a bar rest.
TEST_F(NoteBuildersTest, RestsTheirTypesAndTheRoomTheyTake) {
  struct Case {
    const char* what;
    int beat, dots;
    int32_t barCount;
    int16_t type;
    int32_t value;
    double xEnd;  // from x = 10
    double x;
  };
  // The room after a value is calcNoteSpacing with coefficient 1.
  const Case cases[] = {
      {"quarter", 5, 0, 0, 69, 0, 13.25, 13.25 + 2.0},
      {"eighth", 4, 0, 0, 68, 0, 13.25, 13.25 + 1.0},
      {"sixteenth, 0.25 wider", 3, 0, 0, 67, 0, 13.5, 13.5 + 0.5},
      {"32nd, 0.5 wider", 2, 0, 0, 66, 0, 13.75, 13.75 + 0.5},
      {"dotted half: dot room after the advance", 6, 1, 0, 70, 1, 13.25 + 1.75, 13.25 + 6.0},
      {"breve", 8, 0, 0, 74, 0, 13.25, 13.25 + 8.0},
      {"whole-bar rest", 7, 0, 1, 74, 1, 13.25, 10.0},
      {"multirest of 12 bars", 7, 0, 12, 74, 12, 13.25, 10.0},
  };
  for (const Case& c : cases) {
    // Every case then writes its record to symbols_[0].
    counts_[kCountSymbols] = 0;
    TQNotationNoteDuration v;
    v.beatCode = uint8_t(c.beat);
    v.dots = uint8_t(c.dots);
    double x = 10, xEnd = 0, maxEnd = 0;
    int16_t above = 0, below = 0;
    ASSERT_TRUE(addKanteloRest(objects_, stave_, 2, 1, x, xEnd, 0.0, maxEnd, above, below, &v, 1, c.barCount, false,
                               1.0, 400, true))
        << c.what;
    EXPECT_DOUBLE_EQ(xEnd, c.xEnd) << c.what;
    EXPECT_DOUBLE_EQ(x, c.x) << c.what;
    ASSERT_EQ(counts_[kCountSymbols], 1) << c.what;
    const symbol& s = symbols_[0];
    EXPECT_EQ(s.type, c.type) << c.what;
    EXPECT_EQ(s.value, c.value) << c.what;
    EXPECT_EQ(s.voice, 1);
    EXPECT_EQ(s.restFlag, 1);
    EXPECT_EQ(s.staveInGroup, 2);
    EXPECT_EQ(s.staveTop, 400);
    EXPECT_EQ(s.gap, 13);
    // The record is placed from the x before the advance, which is why the expected left is the
    // same for every case.
    EXPECT_EQ(s.left, kanteloPageX(10.0));
  }
}

// Measuring moves x and xEnd but adds no symbol. With output on and the collector full, the
// builder returns false and leaves the count at its limit.
TEST_F(NoteBuildersTest, ARestAfterANeighbourEndGapAndAFullCollector) {
  TQNotationNoteDuration v;
  v.beatCode = 5;
  double x = 1, xEnd = 0, maxEnd = 30;
  int16_t above = 0, below = 0;
  // It keeps 2 units after the other voice's object, and the voice's last rest gets 3 more.
  ASSERT_TRUE(addKanteloRest(objects_, stave_, 0, 0, x, xEnd, 8.0, maxEnd, above, below, &v, 0, 0, true, 1.0, 400,
                             false));
  // The neighbour ends at 8, so the rest moves from 1 to 8 + 2 = 10 and ends at 10 + 3.25.
  EXPECT_DOUBLE_EQ(xEnd, 13.25);
  EXPECT_DOUBLE_EQ(x, 13.25 + 2.0 + 3.0);
  // maxEnd is a running maximum: this rest ends at 13.25 and must not pull it back from 30.
  EXPECT_DOUBLE_EQ(maxEnd, 30.0);
  EXPECT_EQ(counts_[kCountSymbols], 0);
  counts_[kCountSymbols] = kMaxKanteloSymbols;
  EXPECT_FALSE(addKanteloRest(objects_, stave_, 0, 0, x, xEnd, 0, maxEnd, above, below, &v, 0, 0, false, 1.0, 400,
                              true));
  EXPECT_EQ(counts_[kCountSymbols], kMaxKanteloSymbols);
}

TEST_F(NoteBuildersTest, ARestOpeningATupletWithAMark) {
  TQNotationNoteDuration v;
  v.beatCode = 4;
  v.tupletNum = 2;
  v.tupletDen = 3;
  v.tupletPosition = 0;
  v.tupletUnitCode = 4;
  const Bytes rest = {uint8_t(4 << 4 | kClassRest), uint8_t(2 << 2)};  // mark 2
  // The value only borrows these bytes; they belong to the vector, which has to outlive the
  // builder call.
  v.objects = const_cast<uint8_t*>(rest.data());
  v.objectsLength = uint32_t(rest.size());
  double x = 0, xEnd = 0, maxEnd = 0;
  int16_t above = 0, below = 0;
  ASSERT_TRUE(addKanteloRest(objects_, stave_, 0, 0, x, xEnd, 0, maxEnd, above, below, &v, 0, 0, false, 1.0, 400,
                             true));
  // Detached before v goes out of scope, so that it no longer refers to storage it does not own.
  v.objects = nullptr;
  const symbol& s = symbols_[0];
  ASSERT_EQ(s.nAppend, 2);
  EXPECT_EQ(s.appenditures[0].type, 192);
  // The ratio is packed by bytes, first figure lowest, then the second, then the unit code: 2 +
  // 768 + 262144 = 262914. The tuplet comes before the mark in the list.
  EXPECT_EQ(s.appenditures[0].link, 2 + 256 * 3 + 65536 * 4);
  EXPECT_EQ(s.appenditures[1].type, 146);
}

// Two heads a second apart cannot share a column, so the chord grows from 3.25 to 5.55, or from
// 2.0 to 3.0 for grace notes. The descending case {15, 14} shows that the order of the notes does
// not matter.
TEST_F(NoteBuildersTest, HeadWidthsOfNotesAndChords) {
  struct Case {
    const char* what;
    std::vector<int> lines;
    bool arrhythmic;
    double width;
  };
  const Case cases[] = {
      {"single note", {14}, false, 3.25},
      {"third apart", {14, 16}, false, 3.25},
      {"second apart", {14, 15}, false, 5.55},
      {"second in a three-note chord", {10, 14, 15}, false, 5.55},
      {"grace note", {14}, true, 2.0},
      {"grace chord of a second", {15, 14}, true, 3.0},
  };
  for (const Case& c : cases) {
    // Clearing the track for each case makes the first event index 0 again, which is the link
    // value the chord uses.
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    const float link = c.lines.size() > 1 ? 0.0f : -1.0f;
    uint32_t first = 0;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      const uint32_t e = AddEvent(5, 0, NoteObject(5, 0, c.lines[i]), link);
      Event(e).arrhythmic = c.arrhythmic;
      // The value -1 marks an event as a further note of the chord before it, not as the start of
      // one.
      if (i > 0) Event(e).numRestDurations = -1;
      else first = e;
    }
    // An event of another chord follows and stays out.
    AddEvent(5, 0, NoteObject(5, 0, c.lines[0] + 1), 5.0f);
    counts_[kCountNotes] = 0;
    double x = 0, xEnd = 0;
    ASSERT_TRUE(Note(first, x, xEnd)) << c.what;
    // x started at 0, so the end is the width itself.
    EXPECT_DOUBLE_EQ(xEnd, c.width) << c.what;
    EXPECT_EQ(counts_[kCountNotes], int32_t(c.lines.size())) << c.what;
  }
}

// Two voices: voice 0's rest took event 0 and voice 1 made events of its own before voice 0's chord
// came; the chord's first note went into event 0 beside the rest and its other notes after voice 1's.
TEST_F(NoteBuildersTest, AChordKeepsItsNotesPastAnotherVoicesEvents) {
  struct Case {
    const char* what;
    int between;  // events of voice 1 between the chord's first note and its others
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"one rest of voice 1 between", 1, {12, 14, 16}},
      {"two events of voice 1 between, chord of two", 2, {12, 16}},
  };
  for (const Case& c : cases) {
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    // The event holds both a rest and the chord's first note, so a positive rest count must not
    // keep the note from being laid out.
    const uint32_t first = AddEvent(6, 0, NoteObject(6, 0, c.lines[0]), 0.0f, 0);
    Event(first).numRestDurations = 1;
    Event(first).restDurations[0].beatCode = 5;
    for (int b = 0; b < c.between; ++b) {
      // These events have rests and no note values. They stand between the chord's notes, so
      // stopping at the first event that is not part of the chord would lose the rest of it.
      EXPECT_TRUE(TQAddNote(0));
      NotesFound& rest = Event(tonquillTracks.tracks[0].numNotes - 1);
      rest.voice = 1;
      rest.chordLink = -1.0f;
      rest.numRestDurations = 1;
      rest.restDurations[0].beatCode = 5;
    }
    for (size_t i = 1; i < c.lines.size(); ++i)
      Event(AddEvent(6, 0, NoteObject(6, 0, c.lines[i]), 0.0f, 0)).numRestDurations = -1;
    // Voice 1's next note and voice 0's next chord stay out.
    AddEvent(5, 0, NoteObject(5, 0, 20), -1.0f, 1);
    const uint32_t next = AddEvent(6, 0, NoteObject(6, 0, 18), 0.0f, 0);
    // The link is the index of the chord's first event, known only once the event has been added,
    // hence the placeholder 0.0 in the call. Left at 0, this event would share the first chord's
    // link.
    Event(next).chordLink = float(next);
    Event(AddEvent(6, 0, NoteObject(6, 0, 10), float(next), 0)).numRestDurations = -1;
    counts_[kCountNotes] = 0;
    double x = 0, xEnd = 0;
    ASSERT_TRUE(Note(first, x, xEnd)) << c.what;
    ASSERT_EQ(counts_[kCountNotes], int32_t(c.lines.size())) << c.what;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      // Records come in chord order, whatever lies between the events. The lines are at least two
      // apart, so no head is displaced.
      EXPECT_EQ(notes_[i].linePos, c.lines[i]) << c.what << " note " << i;
      EXPECT_EQ(notes_[i].displacement, 0) << c.what << " note " << i;
    }
  }
}

// A flag takes 2.0 beyond the head, but only on an unbeamed stem that points up; each dot takes
// 1.75. The two are not added: the double-dotted eighth gets 2 * 1.75 = 3.5, not 5.5.
TEST_F(NoteBuildersTest, RoomAfterFlagsDotsAndTheVoicesLastNote) {
  struct Case {
    const char* what;
    int beat, dots, byte4;
    bool last;
    double extra;  // beyond the head
  };
  const int stemDown = 0x20, beamed = 0x40;
  const Case cases[] = {
      {"unbeamed stem-up eighth", 4, 0, 0, false, 2.0},
      {"unbeamed stem-down eighth", 4, 0, stemDown, false, 0.0},
      {"beamed stem-up eighth", 4, 0, beamed, false, 0.0},
      {"stem-up quarter", 5, 0, 0, false, 0.0},
      {"dotted quarter", 5, 1, 0, false, 1.75},
      {"double-dotted eighth, stem up", 4, 2, 0, false, 3.5},
      {"voice's last note", 5, 0, 0, true, 0.0},
  };
  for (const Case& c : cases) {
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    const uint32_t e = AddEvent(c.beat, c.dots, NoteObject(c.beat, c.dots, 14, 0, 0, 0, c.byte4));
    // Without a following event of the same voice the note counts as the last one and gets the
    // extra room tested separately.
    if (!c.last) AddEvent(5, 0, NoteObject(5, 0, 14));
    double x = 10, xEnd = 0;
    ASSERT_TRUE(Note(e, x, xEnd, false)) << c.what;
    EXPECT_DOUBLE_EQ(xEnd, 13.25 + c.extra) << c.what;
    TQNotationNoteDuration& v = Event(e).noteDurations[0];
    // The next x is the larger of the normal spacing and the end of flags and dots. An unbeamed
    // stem-up eighth has spacing 1.0, giving 14.25, but its flag ends at 15.25, so 15.25 wins. The
    // voice's last note adds 3 on top.
    const double expected = std::max(13.25 + calcNoteSpacing(&v, 1.0), xEnd) + (c.last ? 3.0 : 0.0);
    EXPECT_DOUBLE_EQ(x, expected) << c.what;
  }
}

TEST_F(NoteBuildersTest, TheNoteRecord) {
  // A dotted half on the top line (20) with a sharp, a mark 2 and an accent and tenuto.
  const uint32_t e = AddEvent(6, 1, NoteObject(6, 1, 20, 2, 2, 0x05, 0x20 | 0x02), -1.0f, 1);
  double x = 10, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  ASSERT_EQ(counts_[kCountNotes], 1);
  const note& n = notes_[0];
  EXPECT_EQ(n.value, 6);
  EXPECT_EQ(n.dots, 1);
  EXPECT_EQ(n.displacement, 1);
  EXPECT_EQ(n.staveInGroup, 1);
  EXPECT_EQ(n.linePos, 20);
  EXPECT_EQ(n.stemDown, 1);
  EXPECT_EQ(n.special, 2);
  EXPECT_EQ(n.stemUpLeft, 3);
  EXPECT_EQ(n.stemDownRight, 3);
  EXPECT_EQ(n.stemUpLeftInfo, uint16_t(Tailstart * SlightShift));
  EXPECT_EQ(n.staveTop, 400);
  EXPECT_EQ(n.gap, 13);
  EXPECT_EQ(n.top, (19 - 20) * (13 / 2) + 400);
  EXPECT_EQ(n.bottom, n.top + 13);
  EXPECT_EQ(n.left, kanteloPageX(10.0));
  EXPECT_EQ(n.right, n.left + 13 * 4 / 3);
  // The order is fixed: the sharp (129), the mark (146), then the two articulations of 0x05 (152
  // and 155).
  ASSERT_EQ(n.nAppend, 4);
  EXPECT_EQ(n.appenditures[0].type, 129);
  EXPECT_EQ(n.appenditures[1].type, 146);
  EXPECT_EQ(n.appenditures[2].type, 152);
  EXPECT_EQ(n.appenditures[3].type, 155);
  // The reach of the head and its down stem.
  const int32_t step = int32_t(6.0 * 0.25 * 300 / 25.4);
  // step is 17 and its half 8. The head reaches 8 above the stave; the stem's end comes to -56 +
  // 51 = -5, still inside the stave, so the reach below is clamped to 0.
  EXPECT_EQ(above_, (20 - 19) * (step / 2));
  EXPECT_EQ(below_, std::max(0, (13 - 20) * (step / 2) + 3 * step));
}

// The right edge depends on the value, in whole pixels with the remainder dropped: 21 for a whole
// note, 34 for a breve and 17 for an eighth, at a gap of 13.
TEST_F(NoteBuildersTest, HeadWidthsOfWholeNotesAndBreves) {
  const struct {
    int beat;
    int right;
  } cases[] = {{7, 13 * 5 / 3}, {8, 13 * 8 / 3}, {4, 13 * 4 / 3}};
  for (const auto& c : cases) {
    counts_[kCountNotes] = 0;
    const uint32_t e = AddEvent(c.beat, 0, NoteObject(c.beat, 0, 12));
    double x = 0, xEnd = 0;
    ASSERT_TRUE(Note(e, x, xEnd));
    EXPECT_EQ(notes_[0].right - notes_[0].left, c.right) << c.beat;
  }
}

// One slur record serves both ends: the first note links to it with type 164, the second with 167.
// Its right end is known only when the second note is laid out, so the calls must follow the order
// of the notes. The third note stays free because the end closed the tie.
TEST_F(NoteBuildersTest, ATiedNoteAndItsFollower) {
  const uint32_t a = AddEvent(5, 0, Join({NoteObject(5, 0, 14), Group(kGroupTie, 0, 40, 0x85)}));
  const uint32_t b = AddEvent(5, 0, NoteObject(5, 0, 14));
  const uint32_t c = AddEvent(5, 0, NoteObject(5, 0, 14));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(a, x, xEnd));
  ASSERT_TRUE(Note(b, x, xEnd));
  ASSERT_TRUE(Note(c, x, xEnd));
  ASSERT_EQ(counts_[kCountSlurs], 1);
  ASSERT_EQ(notes_[0].nAppend, 1);
  EXPECT_EQ(notes_[0].appenditures[0].type, 164);
  EXPECT_EQ(notes_[0].appenditures[0].link, 0);
  ASSERT_EQ(notes_[1].nAppend, 1);
  EXPECT_EQ(notes_[1].appenditures[0].type, 167);
  EXPECT_EQ(notes_[1].appenditures[0].link, 0);
  EXPECT_EQ(notes_[2].nAppend, 0);
  const slurtie& tie = slurs_[0];
  EXPECT_EQ(tie.x0, notes_[0].right);
  EXPECT_EQ(tie.x1, notes_[1].left);
  EXPECT_EQ(tie.y0, notes_[0].top);
  EXPECT_EQ(tie.apex, 40);
  EXPECT_EQ(tie.bulge, 0x85);
  EXPECT_EQ(tieOpen_, 0);
}

// A tied chord: its tie starts on its first note and ends on the first note of the next chord;
// the chord's other notes (each carrying the tie too, or not) neither end it nor start another.
TEST_F(NoteBuildersTest, ATiedChordEndsOnTheNextChord) {
  for (const bool everyNoteTied : {false, true}) {
    TQRemoveAllTracks(true, true);
    TQAddTrack(0);
    // The tie state and the counts live in the fixture and would otherwise carry over from the
    // first pass.
    counts_[kCountNotes] = counts_[kCountSlurs] = 0;
    tieOpen_ = 0;
    tieStart_ = -1;
    const Bytes tie = Group(kGroupTie, 0, 40, 5);
    const uint32_t a = AddEvent(5, 0, Join({NoteObject(5, 0, 12), tie}), 0.0f);
    const uint32_t a2 = AddEvent(5, 0, everyNoteTied ? Join({NoteObject(5, 0, 16), tie}) : NoteObject(5, 0, 16), 0.0f);
    Event(a2).numRestDurations = -1;
    // The link 1.0 is not this chord's event index, which is 2. It only has to be equal within the
    // chord and differ from the first chord's 0.0.
    const uint32_t b = AddEvent(5, 0, NoteObject(5, 0, 12), 1.0f);
    const uint32_t b2 = AddEvent(5, 0, NoteObject(5, 0, 16), 1.0f);
    Event(b2).numRestDurations = -1;
    double x = 0, xEnd = 0;
    ASSERT_TRUE(Note(a, x, xEnd));
    ASSERT_TRUE(Note(b, x, xEnd));
    // One call lays out a whole chord, so records 0 and 1 are the first chord and 2 and 3 the
    // second.
    ASSERT_EQ(counts_[kCountNotes], 4) << everyNoteTied;
    ASSERT_EQ(counts_[kCountSlurs], 1) << everyNoteTied;
    ASSERT_EQ(notes_[0].nAppend, 1) << everyNoteTied;
    EXPECT_EQ(notes_[0].appenditures[0].type, 164) << everyNoteTied;
    EXPECT_EQ(notes_[1].nAppend, 0) << everyNoteTied;
    ASSERT_EQ(notes_[2].nAppend, 1) << everyNoteTied;
    EXPECT_EQ(notes_[2].appenditures[0].type, 167) << everyNoteTied;
    EXPECT_EQ(notes_[2].appenditures[0].link, 0) << everyNoteTied;
    EXPECT_EQ(notes_[3].nAppend, 0) << everyNoteTied;
    EXPECT_EQ(slurs_[0].x1, notes_[2].left) << everyNoteTied;
    EXPECT_EQ(tieOpen_, 0) << everyNoteTied;
  }
}

TEST_F(NoteBuildersTest, ATieDoesNotEndOnAnotherVoice) {
  const uint32_t a = AddEvent(5, 0, Join({NoteObject(5, 0, 14), Group(kGroupTie, 0, 40, 5)}), -1.0f, 0);
  const uint32_t b = AddEvent(5, 0, NoteObject(5, 0, 14), -1.0f, 1);
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(a, x, xEnd));
  ASSERT_TRUE(Note(b, x, xEnd));
  EXPECT_EQ(notes_[1].nAppend, 0);
  EXPECT_EQ(tieOpen_, 1);
  EXPECT_EQ(tieStart_, 0);
}

TEST_F(NoteBuildersTest, ASlurEndsWhereItsTimeRunsOut) {
  // A slur over a quarter's span starting on a quarter: its end lies on the note after.
  const uint32_t a = AddEvent(5, 0, Join({NoteObject(5, 0, 14), Group(kGroupSlur, 32, 20, 0x83)}));
  const uint32_t b = AddEvent(5, 0, NoteObject(5, 0, 16));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(a, x, xEnd));
  ASSERT_TRUE(slots_.open[0]);
  // Time is counted with a quarter as 256, and the slur's own time is in units of an eighth of
  // that scale: 256 for the starting note plus 32 * 8 gives 512. Taking off the first quarter
  // leaves the 256 set below.
  EXPECT_EQ(slots_.remaining[0], 256 + 32 * 8);
  EXPECT_EQ(slots_.startNote[0], 0);
  ASSERT_EQ(notes_[0].nAppend, 1);
  EXPECT_EQ(notes_[0].appenditures[0].type, 163);
  EXPECT_EQ(slurs_[0].y0, notes_[0].top - 2);  // bends upward
  // The layout counts the time off; with a quarter left the next quarter closes it.
  slots_.remaining[0] = 256;
  ASSERT_TRUE(Note(b, x, xEnd));
  ASSERT_EQ(notes_[1].nAppend, 1);
  EXPECT_EQ(notes_[1].appenditures[0].type, 167);
  EXPECT_EQ(notes_[1].appenditures[0].link, 0);
  // 1.625 is half the head width of 3.25. The sum is cut to a whole number, as in the record.
  EXPECT_EQ(slurs_[0].x1, int16_t(notes_[1].left + 1.625));
  // The slur ends one gap above the head.
  EXPECT_EQ(slurs_[0].y1, notes_[1].top - 13);
}

TEST_F(NoteBuildersTest, ASlurFromAnEarlierSystemEndsWithARecordOfItsOwn) {
  // A slot carried from an earlier system has no start note here: the note where its time runs
  // out gets a slur end linked to a new record from the stave's left edge; a note whose length
  // does not match gets none.
  struct Case {
    int32_t remaining;
    bool ends;
  };
  const Case cases[] = {{256, true}, {512, false}};
  for (const Case& c : cases) {
    counts_[kCountNotes] = counts_[kCountSlurs] = 0;
    // The record of the first pass already has an appenditure, so it is cleared before the case
    // that expects none.
    notes_[0] = note{};
    const uint32_t a = AddEvent(5, 0, NoteObject(5, 0, 16));
    // The slot is opened by hand, standing in for a slur whose start was laid out before this
    // system.
    open_[0] = 1;
    remaining_[0] = c.remaining;
    startNote_[0] = kSlurFromEarlierSystem;
    startApp_[0] = 0;
    double x = 0, xEnd = 0;
    ASSERT_TRUE(Note(a, x, xEnd));
    if (!c.ends) {
      EXPECT_EQ(notes_[0].nAppend, 0) << c.remaining;
      EXPECT_EQ(counts_[kCountSlurs], 0) << c.remaining;
      continue;
    }
    ASSERT_EQ(notes_[0].nAppend, 1);
    EXPECT_EQ(notes_[0].appenditures[0].type, 167);
    EXPECT_EQ(notes_[0].appenditures[0].link, 0);
    ASSERT_EQ(counts_[kCountSlurs], 1);
    EXPECT_EQ(slurs_[0].x0, stave_.left);
    EXPECT_EQ(slurs_[0].x1, int16_t(notes_[0].left + 1.625));
    // A slur with this apex value would count as dropped; the new record needs a real one.
    EXPECT_NE(slurs_[0].apex, kSlurDropped);
    // It is ended once.
    EXPECT_NE(startNote_[0], kSlurFromEarlierSystem);
  }
}

// The text's length decides where it goes: the two characters fill a text16, the twenty a text256.
// Links to long texts start at 4096, so one number tells both the array and the index.
TEST_F(NoteBuildersTest, ShortAndLongTexts) {
  const std::u16string longText = u"twenty characters...";
  ASSERT_EQ(longText.size(), 20u);
  const uint32_t e = AddEvent(5, 0,
                              Join({NoteObject(5, 0, 14), Text(kTextDynamic, u"pp", 2, 0x85),
                                    Text(kTextExpression, longText, 0, 3)}));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  const note& n = notes_[0];
  ASSERT_EQ(n.nAppend, 2);
  EXPECT_EQ(n.appenditures[0].type, 20);
  EXPECT_EQ(n.appenditures[0].link, 0);
  EXPECT_EQ(n.appenditures[1].type, 24);
  EXPECT_EQ(n.appenditures[1].link, 4096);
  ASSERT_EQ(counts_[kCountText16], 1);
  ASSERT_EQ(counts_[kCountText256], 1);
  const text16& dyn = texts16_[0];
  EXPECT_EQ(std::u16string(dyn.text), u"pp");
  EXPECT_EQ(dyn.kind, 6);
  EXPECT_EQ(dyn.left, n.left + int32_t(2 * 300 / 25.4));
  // In a text's dy the high bit means downward: 0x85 is 5 mm below the stave's middle, 426 + 59 =
  // 485. The expression's plain 3 lies above it.
  EXPECT_EQ(dyn.anchorY, (400 + 452) / 2 + std::lround(5 * 300 / 25.4));
  EXPECT_EQ(dyn.right, dyn.left + int32_t(2 * 300 / 25.4));
  EXPECT_EQ(std::u16string(texts256_[0].text), longText);
  // In numbers: 35 - 3 + 23 = 55.
  EXPECT_EQ(texts256_[0].kind, 9);
  // Measured: the expression 3 mm above the middle reaches 3 mm - 3 + 2 mm above the stave.
  EXPECT_EQ(above_, int32_t(3 * 300 / 25.4) - 3 + int32_t(2 * 300 / 25.4));
}

TEST_F(NoteBuildersTest, ALongTextIsCutToTheRecord) {
  const std::u16string text(200, u'a');
  const uint32_t e = AddEvent(5, 0, Join({NoteObject(5, 0, 14), Text(kTextExpression, text)}));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  ASSERT_EQ(counts_[kCountText256], 1);
  // What does not fit is cut off without an error, and the rest still reads back as a terminated
  // string.
  EXPECT_EQ(std::u16string(texts256_[0].text), text.substr(0, 159));
}

TEST_F(NoteBuildersTest, AnEleventhObjectFindsNoRoom) {
  // Accent..stopped: seven articulations, then four pedal and ornament marks.
  const uint32_t e = AddEvent(5, 0,
                              Join({NoteObject(5, 0, 14, 0, 0, 0x7F), Group(kGroupPedal, 0, 0, 0),
                                    Group(kGroupPedal, 0, 1, 0), Group(kGroupOrnament, 0, 2, 0),
                                    Group(kGroupOrnament, 0, 4, 0)}));
  double x = 0, xEnd = 0;
  // The builder reports success although the last ornament is dropped: a full note loses the
  // object, not the layout.
  ASSERT_TRUE(Note(e, x, xEnd));
  const note& n = notes_[0];
  ASSERT_EQ(n.nAppend, 10);
  EXPECT_EQ(n.appenditures[6].type, 159);
  EXPECT_EQ(n.appenditures[7].type, 208);
  EXPECT_EQ(n.appenditures[8].type, 209);
  EXPECT_EQ(n.appenditures[9].type, 213);
  EXPECT_EQ(n.appenditures[9].link, -1);
  // The head's top is 430, below the stave's top at 400, so the ornament is placed from the stave:
  // 400 - 28 = 372. A link of -1 means that no other record belongs to it.
  EXPECT_EQ(n.appenditures[9].top, std::min<int>(n.top, 400) - int32_t(2.4 * 300 / 25.4));
}

TEST_F(NoteBuildersTest, FingeringChordDiagramAndHairpin) {
  // Fingers 3 and 5; a diagram-less chord name C; a crescendo 10 mm long, 2 mm above the middle.
  const Bytes fingering = {uint8_t(kTextFingering << 3 | kClassText), 5, 0, 0x53, 0, 0, 0, 0};
  Bytes chord = {uint8_t(kTextGuitarChord << 3 | kClassText), 7, 0, 0, 4, 2, 0, 0, 0, 0};
  Bytes pin = {uint8_t(kTextCrescendo << 3 | kClassText), 7, 0, 0, 0, 0x82, 10, 0, 0x82, 3};
  const uint32_t e = AddEvent(5, 0, Join({NoteObject(5, 0, 14), fingering, chord, pin}));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  const note& n = notes_[0];
  ASSERT_EQ(n.nAppend, 4);
  EXPECT_EQ(n.appenditures[0].type, 31);
  EXPECT_EQ(n.appenditures[1].type, 31);
  EXPECT_EQ(std::u16string(texts16_[0].text), u"3");
  EXPECT_EQ(std::u16string(texts16_[1].text), u"5");
  EXPECT_EQ(texts16_[0].kind, 16);
  EXPECT_EQ(n.appenditures[2].type, 176);
  // 0xFF stands for a chord name without a diagram; its box still gets a width of 10 mm.
  EXPECT_EQ(frames_[0].baseFret, 0xFF);
  EXPECT_EQ(frames_[0].box[3] - frames_[0].box[1], int32_t(10 * 300 / 25.4));
  EXPECT_EQ(n.appenditures[3].type, 160);
  EXPECT_EQ(n.appenditures[3].link, 0);
  const hairpin& h = hairpins_[0];
  EXPECT_EQ(h.x0, n.left);
  // The high bit in 0x82 means upward here, the reverse of a text's dy: 426 - 24 = 402. Hairpin
  // distances are rounded, while the text and box sizes above are truncated.
  EXPECT_EQ(h.y0, 426 - std::lround(2 * 300 / 25.4));
  EXPECT_EQ(h.x1, n.left + std::lround(10 * 300 / 25.4));
  EXPECT_EQ(h.reserved, 426);
  EXPECT_EQ(h.flags, kHairpinLinked | uint32_t(std::lround(3 * 300 / 25.4)));
}

TEST_F(NoteBuildersTest, AHairpinEndsAtTheSystemsEnd) {
  // The length bytes are low byte first, so 0xFF, 0x7F is 32767, and the hairpin ends at the 400.0
  // that Note passes as the system's end.
  Bytes pin = {uint8_t(kTextDiminuendo << 3 | kClassText), 7, 0, 0, 0, 0x82, 0xFF, 0x7F, 0x82, 3};
  const uint32_t e = AddEvent(5, 0, Join({NoteObject(5, 0, 14), pin}));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  EXPECT_EQ(notes_[0].appenditures[0].type, 161);
  EXPECT_EQ(hairpins_[0].x1, kanteloPageX(400.0));
}

// Notes treat their limit differently from rests. At the limit the note is still written, in the
// spare place after the last counted one, and the count stays; only a count beyond the limit makes
// the builder fail.
TEST_F(NoteBuildersTest, NotesPastTheCollectorsRoom) {
  const uint32_t e = AddEvent(5, 0, NoteObject(5, 0, 14));
  counts_[kCountNotes] = kMaxKanteloNotes;
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  EXPECT_EQ(counts_[kCountNotes], kMaxKanteloNotes);
  EXPECT_EQ(notes_[kMaxKanteloNotes].linePos, 14);
  counts_[kCountNotes] = kMaxKanteloNotes + 1;
  EXPECT_FALSE(Note(e, x, xEnd));
}

// Position 0 marks the tuplet's first note, which alone is tested here. The ratio is packed as for
// rests, and its sign sits one gap above the stave, at 387, though the head itself is at 430.
TEST_F(NoteBuildersTest, ATupletsFirstNoteCarriesItsRatio) {
  const uint32_t e = AddEvent(4, 0, NoteObject(4, 0, 14));
  TQNotationNoteDuration& v = Event(e).noteDurations[0];
  v.tupletNum = 2;
  v.tupletDen = 3;
  v.tupletPosition = 0;
  v.tupletUnitCode = 4;
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd));
  ASSERT_EQ(notes_[0].nAppend, 1);
  EXPECT_EQ(notes_[0].appenditures[0].type, 192);
  EXPECT_EQ(notes_[0].appenditures[0].link, 2 + 256 * 3 + 65536 * 4);
  EXPECT_EQ(notes_[0].appenditures[0].top, 400 - 13);
  EXPECT_EQ(notes_[0].top, (19 - 14) * 6 + 400);
}

// A measuring pass must leave no trace in the counts, slots or tie state, or a later writing pass
// would start from changed state. Only positions and extents are results.
TEST_F(NoteBuildersTest, MeasuringWritesNothing) {
  const uint32_t e = AddEvent(5, 0, Join({NoteObject(5, 0, 22), Group(kGroupPedal, 0, 0, 0),
                                          Group(kGroupTie, 0, 1, 1), Group(kGroupSlur, 8, 1, 1)}));
  double x = 0, xEnd = 0;
  ASSERT_TRUE(Note(e, x, xEnd, false));
  for (int i = 0; i < kKanteloCountEntries; ++i) EXPECT_EQ(counts_[i], 0) << i;
  EXPECT_FALSE(slots_.open[0]);
  EXPECT_EQ(tieOpen_, 0);
  const int32_t step = int32_t(6.0 * 0.25 * 300 / 25.4);
  // Line 22 with its up stem, then the pedal 2.4 mm above that.
  EXPECT_EQ(above_, (22 - 19) * (step / 2) + 3 * step + int32_t(2.4 * 300 / 25.4));
}

}  // namespace
