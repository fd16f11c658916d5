// The notehead finder on small drawn staves: the line tests of the head windows, the own search's
// heads on lines, in spaces and on ledger lines, the engine bridge on a hand-built manuscript
// model, the invisible rests of cross-staff notes, and the finder's ends (a tablature or
// percussion stave, a stop, work memory that cannot be had, a full note array).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

#include "platform/Choices.h"
#include "reading/EngineView.h"
#include "reading/NTupleClassifier.h"
#include "platform/Mem.h"
#include "reading/NoteClassifier.h"
#include "reading/NoteStore.h"
#include "reading/Noteheads.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"
#include "support/AlertRecorder.h"
#include "support/Raster1.h"
#include "support/ReadingFixture.h"
#include "engine/MscriptTest.h"
#include "reading/SymbolStore.h"
#include "records/ReadingSession.h"

namespace {

void TiltedHead(raster::Raster1& img, int x, int cy, int width = 26) {
  const double a = 0.35, ca = std::cos(a), sa = std::sin(a);
  const double rx = width / 2.0, ry = 0.36 * 20, cx = x + rx;
  for (int py = cy - 12; py <= cy + 12; ++py)
    for (int px = x - 2; px <= x + width + 2; ++px) {
      const double dx = px - cx, dy = py - cy;
      const double u = dx * ca - dy * sa, v = dx * sa + dy * ca;
      if ((u * u) / (rx * rx) + (v * v) / (ry * ry) <= 1.0) img.set(px, py);
    }
}

// The learned note shapes, loaded once.
void LoadNotation() {
  if (nCharBlocks > 0) return;
  std::ifstream in(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "Notation", std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_EQ(LoadNotationBytes(bytes.data(), bytes.size()), NotationLoad::Loaded);
}

class NoteheadsTest : public testing::Test {
 protected:
  static constexpr int kTop = 100, kGap = 20, kLeft = 60, kRight = 760;
  raster::Raster1 img{820, 400};
  readfix::Page page;
  int32_t nStaves = 0;
  int32_t nNotes = 0;

  void SetUp() override {
    LoadNotation();
    ReadingThread = 1;
    StopReading = false;
    g_ReadingUsingHNP = false;
    readScan.scannedDpi = 300;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
    img.install();
    g_EngineView.clear();
    percussion = readSession.UseVendrelForPercussionStaves;
    accuracy = readSession.Accuracy;
    opening = g_OpeningFiles;
    g_OpeningFiles = true;  // no progress events are posted
  }
  void TearDown() override {
    ReadingThread = 0;
    StopReading = false;
    readSession.UseVendrelForPercussionStaves = percussion;
    readSession.Accuracy = accuracy;
    SetNoteheadWorkAllocator(nullptr);
    SetPercussionHeadReader(nullptr);
    g_OpeningFiles = opening;
    for (auto& b : readScan.staveLinesBuilt) b = 0;
  }
  bool opening = false;
  uint8_t percussion = 1;
  int32_t accuracy = 4;

  int AddStave(int lines = 5, uint16_t kind = kStaveNormal, int top = kTop) {
    const int s = page.addStave(0, kLeft, top, kRight, lines, kGap, kind);
    nStaves = page.nStaves;
    if (kind != kStaveFewLines || lines > 1) img.staveLines(kLeft, top, kRight, kGap, lines, 2);
    else img.fill(kLeft, top, kRight, top + 1);
    return s;
  }
  // A filled head centred on line position `pos` (bottom line 12 .. top line 20) from column x:
  // an ellipse a little wider than a gap, tilted up to the right as printed heads are.
  void Filled(int x, int pos, int top = kTop) { TiltedHead(img, x, top + (20 - pos) * kGap / 2); }
  bool Find(int k = 0) {
    return FindNoteheads(reinterpret_cast<const uint8_t*>(img.data()), img.widthWordsMinus1(), img.height() - 1,
                         page.staves.data(), nStaves, k, page.notes.data(), nNotes, 0, 0);
  }
};

TEST_F(NoteheadsTest, HeadsInSpacesAndOnLedgerLinesAboveAndBelow) {
  AddStave();
  Filled(200, 17);
  Filled(400, 22);
  Filled(500, 10);
  img.fill(395, kTop - kGap, 430, kTop - kGap + 1);          // the ledger line above
  img.fill(495, kTop + 5 * kGap, 530, kTop + 5 * kGap + 1);  // the ledger line below
  ASSERT_TRUE(Find());
  ASSERT_EQ(nNotes, 3);
  struct Want {
    int left, linePos, ledgerStep;
  };
  const Want want[] = {{400, 22, 1}, {496, 10, 1}, {200, 17, 0}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const note& n = page.notes[size_t(i)];
    EXPECT_NEAR(n.left, want[i].left, 6);
    EXPECT_EQ(+n.linePos, want[i].linePos);
    EXPECT_EQ(+n.ledgerStep, want[i].ledgerStep);
    EXPECT_EQ(+n.trust, 6);
    EXPECT_GT(+n.certainty, 89);
    EXPECT_EQ(+n.gap, kGap);
  }
}

TEST_F(NoteheadsTest, ATablatureStaveIsLeftAlone) {
  AddStave(6, kStaveTablature);
  Filled(300, 15);
  EXPECT_TRUE(Find());
  EXPECT_EQ(nNotes, 0);
}

TEST_F(NoteheadsTest, APercussionStaveTakesTheEngineHeadsOnly) {
  AddStave(1, kStaveFewLines);
  Filled(300, 12 + 4);  // on the line
  readSession.UseVendrelForPercussionStaves = 1;
  // No engine model: the bridge refuses the stave, and no own search follows.
  EXPECT_FALSE(Find());
  EXPECT_EQ(nNotes, 0);
}

// The own heads the observer saw before their clean-up.
int g_observed = -1;
void CountObserved(const note*, int from, int count) { g_observed = count - from; }

TEST_F(NoteheadsTest, AStopEndsTheSearchAfterTheCleanUp) {
  AddStave();
  Filled(200, 17);
  StopReading = true;
  g_observed = -1;
  SetNoteheadObserver(CountObserved);
  EXPECT_FALSE(Find());
  SetNoteheadObserver(nullptr);
  EXPECT_EQ(g_observed, 0);  // the clean-up ran on what was found before the stop: nothing
  EXPECT_EQ(nNotes, 0);
}

// A stand-in for the tablature reader that reads a cross of the certainty asked for.
int g_crossCertainty = 0;
int CrossReader(const uint8_t*, int x, int, int, float, int, const stave*, int, int, int, int, int&, int&, int& left,
                int& right, int& certainty, int, bool) {
  left = x;
  right = x + 18;
  certainty = g_crossCertainty;
  return 256;
}

// The percussion heads the search stored, before their clean-up.
int g_crosses = 0;
void CountCrosses(const note* notes, int from, int count) {
  for (int i = from; i < count; ++i) g_crosses += notes[i].special == 1;
}

TEST_F(NoteheadsTest, AHeadIsStoredFromNinetyPercentOn) {
  // A one-line percussion stave read by the own search, its head near the page's right end where
  // the percussion kind can be read.
  readSession.UseVendrelForPercussionStaves = 0;
  SetPercussionHeadReader(CrossReader);
  for (const int certainty : {89, 90}) {
    SCOPED_TRACE(certainty);
    img = raster::Raster1(400, 300);
    img.install();
    page = readfix::Page();
    nNotes = 0;
    const int s = page.addStave(0, 40, 150, 395, 1, kGap, kStaveFewLines);
    page.staves[size_t(s)].gap = kGap;
    nStaves = page.nStaves;
    img.fill(40, 150, 395, 151);
    const int x = 400 - 65;
    img.fill(x, 146, x + 18, 172);  // a square head
    g_crossCertainty = certainty;
    g_crosses = 0;
    SetNoteheadObserver(CountCrosses);
    ASSERT_TRUE(Find(s));
    SetNoteheadObserver(nullptr);
    EXPECT_EQ(g_crosses > 0, certainty == 90);
  }
  SetPercussionHeadReader(nullptr);
}

int g_allocations = 0;
bool SecondAllocationFails(void** anchor, long size) {
  if (++g_allocations == 2) return false;
  return Mem_Alloc(anchor, size);
}

TEST_F(NoteheadsTest, WithoutWorkMemoryTheEngineHeadsStay) {
  AddStave();
  Filled(200, 17);
  page.head(readfix::Head(0, 500, 16));  // as the bridge would have left it
  nNotes = 1;
  g_allocations = 0;
  SetNoteheadWorkAllocator(SecondAllocationFails);
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(Find());
  EXPECT_EQ(nNotes, 1);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].text.find(u"not enough memory"), std::u16string::npos);
}

TEST_F(NoteheadsTest, AFullNoteArrayEndsTheSearchQuietly) {
  AddStave();
  for (int x = 150; x < 700; x += 60) Filled(x, 17);
  // Heads of other staves fill the array but for one place.
  for (int i = 0; i < 4094; ++i) {
    note& n = page.notes[size_t(i)];
    n = note{};
    n.staveInGroup = 3;
    n.left = int16_t(i % 700);
  }
  nNotes = 4094;
  EXPECT_TRUE(Find());
  EXPECT_EQ(nNotes, 4095);
  EXPECT_EQ(+page.notes[4094].linePos, 17);
  EXPECT_EQ(+page.notes[0].staveInGroup, 3);
}

TEST(HeadImageTest, ColumnsOutsideThePageArePaper) {
  // A page 40 pixels wide keeps rows of 64: ink in the padding, and the next row's first pixel,
  // must never be read as lying beyond the page's right edge.
  raster::Raster1 img(64, 4);
  for (int x = 40; x < 64; ++x) img.set(x, 1);
  img.set(0, 2);
  readScan.imageInfo.width = 40;
  readScan.imageInfo.height = 4;
  const HeadImage h = HeadImageOf(reinterpret_cast<const uint8_t*>(img.data()), img.rowBytes());
  EXPECT_FALSE(h.ink(45, 1));
  EXPECT_FALSE(h.ink(64, 1));   // would be row 2's first pixel
  EXPECT_FALSE(h.ink(-1, 2));   // would be row 1's last padding pixel
  EXPECT_FALSE(h.ink(0, 4));
  EXPECT_TRUE(h.ink(0, 2));
  readScan.imageInfo.width = readScan.imageInfo.height = 0;
}

TEST(NoteLineTests, WindowsOnLinesAndBetweenThem) {
  struct Row {
    uint16_t kind;
    int lines;
    std::vector<int> through, above, below;
  };
  const Row rows[] = {
      {kStaveNormal, 5, {8, 10, 12, 20, 28}, {9, 11, 19, 21}, {9, 11, 19, 21}},
      {kStaveFewLines, 1, {10}, {11}, {9}},
      {kStaveFewLines, 2, {10, 14}, {11, 15}, {9, 13}},
      {kStaveFewLines, 3, {10, 14, 18}, {11, 15, 19}, {9, 13, 17}},
      {kStaveTablature, 6, {}, {}, {}},
  };
  for (const Row& r : rows) {
    stave s{};
    s.kind = r.kind;
    s.lines = int16_t(r.lines);
    for (int k = 0; k <= 30; ++k) {
      SCOPED_TRACE("kind " + std::to_string(r.kind) + " lines " + std::to_string(r.lines) + " k " + std::to_string(k));
      auto in = [k](const std::vector<int>& v) { return std::find(v.begin(), v.end(), k) != v.end(); };
      if (r.kind == kStaveNormal) {
        EXPECT_EQ(lineThroughNotePos(k, s), k % 2 == 0);
        EXPECT_EQ(lineAboveNotePos(k, s), k % 2 != 0);
        EXPECT_EQ(lineBelowNotePos(k, s), k % 2 != 0);
      } else {
        EXPECT_EQ(lineThroughNotePos(k, s), in(r.through));
        EXPECT_EQ(lineAboveNotePos(k, s), in(r.above));
        EXPECT_EQ(lineBelowNotePos(k, s), in(r.below));
      }
    }
  }
}

TEST(SmallheadStep, MovesRightToTheNextSureSmallHeadOnly) {
  std::vector<note> notes(4);
  const int lefts[4] = {100, 200, 150, 300};
  for (int i = 0; i < 4; ++i) {
    notes[size_t(i)].left = int16_t(lefts[i]);
    notes[size_t(i)].small = 1;
    notes[size_t(i)].trust = 100;
  }
  notes[2].dodgy = 6;  // rejected
  const int32_t shift = SlightShift;
  SlightShift = 3;
  int x = 120;
  EXPECT_TRUE(moveXToNextVendrelSmallhead(notes.data(), 4, 0, 3, x));
  EXPECT_EQ(x, 197);
  x = 199;  // the head at 200 lies within the tolerance: x never moves left
  EXPECT_TRUE(moveXToNextVendrelSmallhead(notes.data(), 4, 0, 3, x));
  EXPECT_EQ(x, 199);
  x = 250;
  EXPECT_FALSE(moveXToNextVendrelSmallhead(notes.data(), 4, 0, 3, x));  // 300 is outside from..to
  EXPECT_EQ(x, 250);
  SlightShift = shift;
}

TEST(LedgerLimit, RemovesTheNotesBeyondTheWidestGap) {
  std::vector<note> notes(5);
  for (int i = 0; i < 5; ++i) notes[size_t(i)].left = int16_t(i);
  int32_t count = 5;
  const int ys[4] = {100, 110, 150, 160};
  int indices[4] = {0, 1, 3, 4};
  setLedgerLimit(notes.data(), count, ys, indices, 3);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(+notes[0].left, 0);
  EXPECT_EQ(+notes[1].left, 1);
  EXPECT_EQ(+notes[2].left, 2);
  int none[1] = {0};
  setLedgerLimit(notes.data(), count, ys, none, 0);
  EXPECT_EQ(count, 3);
}

TEST(CrossStaffRests, InvisibleCopiesBecomeRestsOnTheirStave) {
  readfix::Page page;
  page.addStave(0, 50, 100, 750);
  const int lower = page.addStave(0, 50, 300, 750);
  ReadingThread = 1;
  for (auto& b : readScan.staveLinesBuilt) b = 0;
  page.head(readfix::Head(0, 200, 16));
  note& copy = page.head(readfix::Head(lower, 300, 16).dots(1));
  copy.special = 4;
  copy.certainty = 97;
  copy.displacement = 2;
  int32_t nNotes = page.nNotes, nSymbols = 0, nStaves = page.nStaves;
  activateCrossStaffInvisibleRests(page.staves.data(), nStaves, 0, page.notes.data(), nNotes, page.symbols.data(),
                                   nSymbols);
  ASSERT_EQ(nNotes, 1);
  EXPECT_EQ(+page.notes[0].special, 0);
  ASSERT_EQ(nSymbols, 1);
  const symbol& r = page.symbols[0];
  EXPECT_EQ(+r.type, 64 + kValueCrotchet);
  EXPECT_EQ(+r.value, 1);
  EXPECT_EQ(+r.staveInGroup, 1);
  EXPECT_EQ(+r.sameTime, 1);
  EXPECT_EQ(+r.baseBonus, 100);
  EXPECT_EQ(+r.voice, 2);
  EXPECT_EQ(+r.certainty, 97);
  // A head on the middle line reaches from half a gap above it to half a gap below: from the
  // second line (position 6) down to the fourth (position 10).
  EXPECT_EQ(+r.top, 6);
  EXPECT_EQ(+r.bottom, 10);

  // With the symbol array full the copy still goes, without a rest.
  page.head(readfix::Head(lower, 400, 16)).special = 4;
  nNotes = page.nNotes - 1;
  page.notes[1] = page.notes[size_t(page.nNotes - 1)];
  nSymbols = kSymbolLimit;
  activateCrossStaffInvisibleRests(page.staves.data(), nStaves, 0, page.notes.data(), nNotes, page.symbols.data(),
                                   nSymbols);
  EXPECT_EQ(nNotes, 1);
  EXPECT_EQ(nSymbols, kSymbolLimit);
  ReadingThread = 0;
}

// ---- The engine bridge on a hand-built model ----

class EngineHeadsTest : public enginetest::MscriptTest {
 protected:
  std::vector<note> notes = std::vector<note>(kNotesAllocated);
  int32_t n = 0;
  // The program's staves of the standard page: two five-line staves in system 0, a five-line and
  // a three-line stave in system 1.
  std::vector<stave> staves = std::vector<stave>(4);
  uint8_t cross = 1, accidentals = 1;
  int32_t shift = 1;

  void SetUp() override {
    enginetest::MscriptTest::SetUp();
    standardpage();
    build();
    for (int s = 0; s < 2; ++s) {
      mscript_addemptybar(0, s);
      mscript_addemptybar(1, s);
    }
    const int systems[4] = {0, 0, 1, 1}, lines[4] = {5, 5, 5, 3};
    for (int i = 0; i < 4; ++i) {
      staves[size_t(i)] = stave{};
      staves[size_t(i)].system = int16_t(systems[i]);
      staves[size_t(i)].lines = int16_t(lines[i]);
    }
    cross = readSession.ReadCrossStaffNotes;
    accidentals = g_UseVendrelAccidentals;
    shift = SlightShift;
    readSession.ReadCrossStaffNotes = 1;
    g_UseVendrelAccidentals = 1;
    SlightShift = 3;
  }
  void TearDown() override {
    readSession.ReadCrossStaffNotes = cross;
    g_UseVendrelAccidentals = accidentals;
    SlightShift = shift;
    enginetest::MscriptTest::TearDown();
  }
  // The heads of program stave `index` (number `inSystem` in its system).
  bool Bridge(int index, int inSystem, int staveInGroup = 0) {
    return Vendrel_FindNoteheads(staves.data(), inSystem, 4, notes.data(), n, staveInGroup, index);
  }
};

TEST_F(EngineHeadsTest, ValueCodesComeFromTheShapeFlagsAndBeams) {
  struct Row {
    const char* what;
    int shape, flags, left, right;
    int value, beamed, flagOrRight;
  };
  const Row rows[] = {
      {"crotchet", mshape_Solid, 0, 0, 0, 5, 0, 0},
      {"quaver by its flag", mshape_Solid, 1, 0, 0, 4, 0, 1},
      {"three flags are held at a semiquaver", mshape_Solid, 3, 0, 0, 3, 0, 1},
      {"four beams on the left are held at a semiquaver", mshape_Solid, 0, 4, 0, 3, 1, 0},
      {"beams on both sides, left counts", mshape_Solid, 0, 1, 1, 4, 1, 0},
      {"more beams on the right", mshape_Solid, 0, 1, 2, 3, 1, 1},
      {"minim", mshape_Minim, 1, 0, 0, 6, 0, 0},
      {"semibreve", mshape_SBreve, 0, 0, 0, 7, 0, 0},
      {"breve", mshape_Breve, 0, 0, 0, 8, 0, 0},
  };
  std::vector<MScriptChord> chords;
  for (size_t i = 0; i < std::size(rows); ++i) {
    MScriptChord c = chordat(100 + 40 * int(i));
    c.notes[0].shape = uint8_t(rows[i].shape);
    c.nflags = rows[i].flags;
    c.beam.nofleft = rows[i].left;
    c.beam.nofright = rows[i].right;
    chords.push_back(c);
  }
  MScriptChord grace = chordat(480);
  grace.notes[0].shape = mshape_Grace;
  chords.push_back(grace);
  addchords(0, 0, chords);
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_EQ(n, int(std::size(rows)));  // the grace head is left out
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].what);
    const note& h = notes[i];
    EXPECT_EQ(+h.value, rows[i].value);
    EXPECT_EQ(+h.beamed, rows[i].beamed);
    EXPECT_EQ(+h.flagOrRightBeam, rows[i].flagOrRight);
    EXPECT_EQ(+h.trust, 100);
    EXPECT_EQ(+h.gap, 16);
  }
}

TEST_F(EngineHeadsTest, LinePositionsStemsAndSides) {
  MScriptChord down = chordat(100);
  down.stemup = 0;
  down.notes[0].p = -2;  // a line above the middle
  down.stembottom = {64, 100};
  down.naugdots = 2;
  addchords(0, 0, {down});
  MScriptChord onThree = chordat(100);
  onThree.notes[0].normalside = 0;
  onThree.virtualstem = 1;
  addchords(1, 1, {onThree});
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_TRUE(Bridge(3, 1, 1));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(+notes[0].linePos, 18);
  EXPECT_EQ(+notes[0].dots, 1);
  EXPECT_EQ(+notes[0].stemDown, 1);
  EXPECT_EQ(+notes[0].stemRight, 0);
  // The engine keeps no box for a head it was handed: the stem runs 64 rows below row 0.
  EXPECT_EQ(+notes[0].stemDownLeft, 4);
  EXPECT_EQ(+notes[0].stemDownLeftInfo, 100 + Tailstart * 3);
  // On a three-line stave the middle line is position 14; a virtual stem fills no stem field.
  EXPECT_EQ(+notes[1].linePos, 14);
  EXPECT_EQ(+notes[1].stemRight, 0);
  EXPECT_EQ(notes[1].stemUpLeft + notes[1].stemUpRight + notes[1].stemDownLeft + notes[1].stemDownRight, 0);
}

TEST_F(EngineHeadsTest, ACrossStaffChordGetsOneInvisibleCopyOnTheOtherStave) {
  MScriptChord c = chordat(100);
  c.nofnotes = 2;
  c.notes[1] = c.notes[0];
  c.notes[1].p = 2;
  c.notes[0].staveoffset = 1;
  c.notes[1].staveoffset = 1;
  addchords(0, 0, {c});
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_EQ(n, 3);
  int copies = 0;
  for (int i = 0; i < n; ++i)
    if (notes[size_t(i)].special == 4) {
      ++copies;
      EXPECT_EQ(+notes[size_t(i)].staveInGroup, 1);
      EXPECT_EQ(+notes[size_t(i)].staveOffset, 0);
    } else {
      EXPECT_EQ(+notes[size_t(i)].staveOffset, 1);
    }
  EXPECT_EQ(copies, 1);

  // Without cross-staff reading such notes are not taken at all.
  n = 0;
  readSession.ReadCrossStaffNotes = 0;
  ASSERT_TRUE(Bridge(0, 0));
  EXPECT_EQ(n, 0);
}

TEST_F(EngineHeadsTest, AnOffsetOutsideTheSystemMakesNoCopy) {
  MScriptChord up = chordat(100);
  up.notes[0].staveoffset = -1;  // above the system's first stave
  addchords(0, 0, {up});
  MScriptChord downOut = chordat(100);
  downOut.notes[0].staveoffset = 1;  // the next stave belongs to the next system
  addchords(0, 1, {downOut});
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_TRUE(Bridge(1, 1, 1));
  ASSERT_EQ(n, 2);
  EXPECT_EQ(+notes[0].staveOffset, 0xFF);
  EXPECT_EQ(+notes[1].staveOffset, 1);
  EXPECT_EQ(notes[0].special + notes[1].special, 0);
}

TEST_F(EngineHeadsTest, AStaveTheModelLacksGivesFalseAndNoHeads) {
  addchords(0, 0, {chordat(100)});
  EXPECT_FALSE(Bridge(0, 2));
  staves[0].system = 2;
  EXPECT_FALSE(Bridge(0, 0));
  EXPECT_EQ(n, 0);
}

TEST_F(EngineHeadsTest, AccidentalsAndExpressionsBecomeMarks) {
  MScriptChord c = chordat(100);
  c.notes[0].accid = maccid_Sharp;
  c.notes[0].accidmoi = {99, 0};  // an object the engine keeps no box for
  c.notes[0].accidmoi2 = {-1, -1};
  c.nofexpressions = 1;
  c.expressions[0] = {99, 1};
  addchords(0, 0, {c});
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_EQ(n, 1);
  ASSERT_EQ(+notes[0].nAppend, 1);
  EXPECT_EQ(+notes[0].appenditures[0].type, kMarkSharp);
  EXPECT_EQ(+notes[0].appenditures[0].source, 100);
  int count = 0;
  const MScriptChord* chords = mscript_getchordsinbar(0, 0, 0, 0, &count);
  ASSERT_EQ(count, 1);
  // The expression numbered by the note's mark count (1) does not exist; number 0 does.
  EXPECT_FALSE(addVendrelAppenditureToNotes(144, notes.data(), 0, chords, 0));
  notes[0].nAppend = 0;
  EXPECT_TRUE(addVendrelAppenditureToNotes(150, notes.data(), 0, chords, 0));
  EXPECT_EQ(+notes[0].appenditures[0].type, 150);
  EXPECT_FALSE(addVendrelAppenditureToNotes(140, notes.data(), 0, chords, 0));  // no such mark
  notes[0].nAppend = kMaxAppenditures;
  EXPECT_FALSE(addVendrelAppenditureToNotes(kMarkSharp, notes.data(), 0, chords, 0));
  EXPECT_EQ(+notes[0].nAppend, kMaxAppenditures);

  // Without engine accidentals the head comes without its mark.
  n = 0;
  g_UseVendrelAccidentals = 0;
  ASSERT_TRUE(Bridge(0, 0));
  EXPECT_EQ(+notes[0].nAppend, 0);
}

// Every accidental the engine reads stays what it is, double sharps and flats and a natural before
// a sharp or flat too, so that the note keeps the pitch the engine read.
TEST_F(EngineHeadsTest, EveryEngineAccidentalKeepsItsKind) {
  const std::pair<int, int> kinds[] = {{maccid_Natural, kMarkNatural},           {maccid_Sharp, kMarkSharp},
                                       {maccid_Flat, kMarkFlat},                 {maccid_DoubleSharp, kMarkDoubleSharp},
                                       {maccid_DoubleFlat, kMarkDoubleFlat},     {maccid_NaturalSharp, kMarkNaturalSharp},
                                       {maccid_NaturalFlat, kMarkNaturalFlat}};
  std::vector<MScriptChord> chords;
  for (size_t i = 0; i < std::size(kinds); ++i) {
    MScriptChord c = chordat(100 + 40 * int(i));
    c.notes[0].accid = uint8_t(kinds[i].first);
    c.notes[0].accidmoi = {99, int(i)};
    c.notes[0].accidmoi2 = {-1, -1};
    chords.push_back(c);
  }
  addchords(0, 0, chords);
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_EQ(n, int(std::size(kinds)));
  for (size_t i = 0; i < std::size(kinds); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(+notes[i].nAppend, 1);
    EXPECT_EQ(+notes[i].appenditures[0].type, kinds[i].second);
  }
}

// The articulations the engine reads on a chord become marks of its first note, each of its kind;
// the ornaments, which are no note marks, are left out.
TEST_F(EngineHeadsTest, EveryEngineArticulationBecomesAMarkOfTheChordsFirstNote) {
  const std::pair<int, int> kinds[] = {
      {100, kMarkAccent},        {101, kMarkStaccato},      {102, kMarkStrongAccent}, {103, kMarkStrongAccent},
      {104, kMarkStaccatissimo}, {105, kMarkStaccatissimo}, {106, kMarkTenuto},       {107, kMarkFermata},
      {108, kMarkFermata},       {109, kMarkUpBow},         {110, kMarkDownBow},      {120, 0}};
  std::vector<MScriptChord> chords;
  for (size_t first = 0; first < std::size(kinds); first += mscrptio_maxexpressions) {
    MScriptChord c = chordat(100 + 60 * int(chords.size()));
    c.nofnotes = 2;
    c.notes[1] = c.notes[0];
    c.notes[1].p = 2;
    for (size_t e = first; e < std::size(kinds) && e < first + mscrptio_maxexpressions; ++e)
      c.expressions[c.nofexpressions++] = {
          kinds[e].first, fxdszsym_storeclassification(int(e) * 20, 10, int(e) * 20 + 8, 18, kinds[e].first, 100, 14)};
    chords.push_back(c);
  }
  addchords(0, 0, chords);
  ASSERT_TRUE(Bridge(0, 0));
  ASSERT_EQ(n, 4);
  std::vector<int> marks;
  for (int i = 0; i < n; ++i) {
    const note& head = notes[size_t(i)];
    if (i % 2 == 1) {
      EXPECT_EQ(+head.nAppend, 0) << "the chord's second note";
    }
    for (int m = 0; m < head.nAppend; ++m) {
      marks.push_back(head.appenditures[m].type);
      EXPECT_EQ(head.appenditures[m].right - head.appenditures[m].left, 8) << "the mark's box is the engine's";
    }
  }
  std::vector<int> expected;
  for (const auto& k : kinds)
    if (k.second != 0) expected.push_back(k.second);
  EXPECT_EQ(marks, expected);
}

}  // namespace
