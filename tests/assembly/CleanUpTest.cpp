// Clean-up rules of a stave group: rests crossed by notes, small heads in symbols, multirest
// counts, stray slurs, same-time rests and the default metronome mark.
#include "assembly/CleanUp.h"

#include <string>

#include "AssemblyHarness.h"
#include "assembly/GroupObjects.h"

namespace {

// Each test places a few records at chosen pixel positions, calls one clean-up rule and looks at
// which records survive and what was written into them. The fixture supplies a page with one
// normal stave, and the rules work directly on the page's arrays and counts. Tests that loop over
// cases set the counts back to zero or take a new page, so that no case sees the records of the
// one before. The tempo and text helpers at the end need no page and run on plain character
// buffers.
class CleanUpTest : public asmtest::AssemblyTest {
 protected:
  // Must stay declared before s, whose initialiser adds a stave to it.
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);

  // Appends a text and returns its index. The width is 10 pixels a character, so "Title" at 600
  // ends at 650. Clearing the record first supplies the terminating zero that the copy does not
  // bring.
  int text(const std::u16string& t, int kind, int left, int top, int bottom) {
    text16& x = page.texts16[page.nTexts16];
    x = {};
    std::copy(t.begin(), t.end(), x.text);
    x.kind = uint16_t(kind);
    x.left = int16_t(left);
    x.right = int16_t(left + 10 * int(t.size()));
    x.top = int16_t(top);
    x.bottom = x.anchorY = int16_t(bottom);
    return page.nTexts16++;
  }
  void badCrotchets() {
    removeBadCrotchets(page.notes.data(), &page.nNotes, page.symbols.data(), &page.nSymbols,
                       page.staves.data(), page.nStaves, 0);
  }
};

// ledgerStep serves as the score here. With 2 above and 1 below the upper head goes and the one on
// stave 1 is left; the mirrored case keeps stave 0. Equal scores give no ground for a choice, so
// both heads stay. The heads are 3 pixels apart sideways, and so count as one head read twice.
TEST_F(CleanUpTest, DoubleHeadBetweenStavesLosesTheLargerScore) {
  const int lower = page.addStave(0, 100, 400, 1900);
  struct Case {
    int scoreUpper, scoreLower;
    int left;  // heads left, -1 both
  };
  for (const Case& c : {Case{2, 1, 1}, Case{1, 2, 0}, Case{1, 1, -1}}) {
    page.nNotes = 0;
    page.head(readfix::Head(s, 300, 6).origin(6)).ledgerStep = int16_t(c.scoreUpper);
    page.head(readfix::Head(lower, 303, 26).origin(6)).ledgerStep = int16_t(c.scoreLower);
    removeDoubleNotes(page.notes.data(), &page.nNotes, page.staves.data(), page.nStaves, 0, true);
    if (c.left < 0) {
      EXPECT_EQ(page.nNotes, 2);
    } else {
      ASSERT_EQ(page.nNotes, 1);
      EXPECT_EQ(int(page.notes[0].staveInGroup), c.left);
    }
  }
}

TEST_F(CleanUpTest, BarlineCoveredByStemsOverMoreThanSevenSlotsGoes) {
  // The page being read has no image here: its line table keeps the stave's lines one gap (20
  // pixels) apart from y 200 to 280, 16 slots of 5 pixels. An up stem of n gaps reaches 20 n + 10
  // pixels above the head's top.
  struct Case {
    std::vector<std::pair<int, int>> stems;  // head top, length in gaps
    bool kept;
  };
  // Seven covered slots still spare the barline and eight do not. A head top at 230 reaches slot
  // (230 - 200) / 5 = 6, which makes seven slots; 235 reaches slot 7, which makes eight. Separate
  // stems add up, 4 + 7 = 11 in the fourth case, but a slot covered twice counts once, as the last
  // case shows.
  const Case cases[] = {{{{230, 2}}, true},              // slots 0-6
                        {{{235, 2}}, false},             // slots 0-7
                        {{{280, 4}}, false},             // the whole stave
                        {{{215, 1}, {260, 1}}, false},   // slots 0-3 and 6-12
                        {{{230, 2}, {230, 2}}, true}};   // the same slots twice
  for (const Case& c : cases) {
    page.nNotes = page.nSymbols = 0;
    int right = 0;
    for (auto [top, length] : c.stems) {
      note& n = page.head(readfix::Head(s, 300, 16).stemUp(length).origin(6));
      // The top is set by hand after the head is placed, because the slot sums above depend on the
      // exact pixel.
      n.top = int16_t(top);
      right = n.right;
    }
    // An up stem stands at the right edge of its head, so the barline is put one pixel inside that
    // edge to fall on the stems.
    page.barline(s, right - 1).baseBonus = 0;
    removeBarlineNoteOverlaps(page.notes.data(), &page.nNotes, page.symbols.data(), &page.nSymbols,
                              page.staves.data(), page.nStaves, 0);
    EXPECT_EQ(page.nSymbols, c.kept ? 1 : 0) << c.stems[0].first << " " << c.stems.size();
  }
}

// The higher dodgy value loses: 0 against 3 keeps the rest at 300, 3 against 0 the one at 304. On
// a tie the first of the two goes, so 2 against 2 also keeps 304.
TEST_F(CleanUpTest, OfTwoOverlappingSymbolsTheMoreDoubtfulGoes) {
  struct Case {
    int firstDodgy, secondDodgy;
    int keptLeft;
  };
  for (const Case& c : {Case{0, 3, 300}, Case{3, 0, 304}, Case{2, 2, 304}}) {
    page.nSymbols = 0;
    symbol& a = page.rest(s, 300, kValueQuaver);
    a.baseBonus = 0;
    a.dodgy = int16_t(c.firstDodgy);
    symbol& b = page.rest(s, 304, kValueQuaver);
    b.baseBonus = 0;
    b.dodgy = int16_t(c.secondDodgy);
    removeObjectOverlaps(page.staves.data(), page.nStaves, page.notes.data(), &page.nNotes,
                         page.symbols.data(), &page.nSymbols, 0);
    ASSERT_EQ(page.nSymbols, 1);
    EXPECT_EQ(int(page.symbols[0].left), c.keptLeft);
  }
}

// The key signature at 650 overlaps nothing, yet it goes because the clef before it, at 600, is
// removed. The barline after it stays.
TEST_F(CleanUpTest, ARemovedClefTakesItsKeySignatureAlong) {
  symbol& sure = page.clef(s, 590, kSymBassClef);
  sure.baseBonus = 0;
  symbol& doubtful = page.clef(s, 600, kSymBassClef);
  doubtful.baseBonus = 0;
  doubtful.dodgy = 4;
  page.key(s, 650, 2, true).baseBonus = 0;
  page.barline(s, 900).baseBonus = 0;
  // References taken before the sort name array slots and may now show another symbol, so the
  // checks below read the array by index.
  asmtest::SortSymbols(page);
  removeObjectOverlaps(page.staves.data(), page.nStaves, page.notes.data(), &page.nNotes,
                       page.symbols.data(), &page.nSymbols, 0);
  ASSERT_EQ(page.nSymbols, 2);
  EXPECT_EQ(int(page.symbols[0].left), 590);
  EXPECT_EQ(int(page.symbols[1].type), kSymSingleBarline);
}

// Both pairs overlap as closely as the rests in the test above. If the first rest took part, its
// dodgy value of 3 would cost it its place, so a count of 4 shows that neither pair was compared.
TEST_F(CleanUpTest, EngineSymbolsAndBarlinesTakeNoPartInOverlaps) {
  page.rest(s, 300, kValueQuaver).dodgy = 3;  // an engine record
  page.rest(s, 304, kValueQuaver).baseBonus = 0;
  page.barline(s, 500).baseBonus = 0;
  page.rest(s, 499, kValueQuaver).baseBonus = 0;
  asmtest::SortSymbols(page);
  removeObjectOverlaps(page.staves.data(), page.nStaves, page.notes.data(), &page.nNotes,
                       page.symbols.data(), &page.nSymbols, 0);
  EXPECT_EQ(page.nSymbols, 4);
}

// Two crotchets with opposite stems lying over one crotchet rest are taken as a misreading of the
// rest, so both notes go and the rest stays. A single stem through a rest has the opposite result,
// as the next test shows.
TEST_F(CleanUpTest, CrossingCrotchetsKeepTheCrotchetRest) {
  page.rest(s, 300, kValueCrotchet).baseBonus = 0;
  page.head(readfix::Head(s, 296, 24).crotchet().stemDown(4).origin(6));
  page.head(readfix::Head(s, 300, 22).crotchet().stemUp(4).origin(6));
  badCrotchets();
  EXPECT_EQ(page.nNotes, 0);
  EXPECT_EQ(page.nSymbols, 1);
}

TEST_F(CleanUpTest, RestCrossedByAStemGoes) {
  page.rest(s, 300, kValueMinim).baseBonus = 0;
  page.head(readfix::Head(s, 290, 12).minim().stemUp(4).origin(6));
  badCrotchets();
  EXPECT_EQ(page.nSymbols, 0);
  EXPECT_EQ(page.nNotes, 1);
}

TEST_F(CleanUpTest, RestClearOfNotesStays) {
  page.rest(s, 300, kValueCrotchet).baseBonus = 0;
  page.head(readfix::Head(s, 500, 16).crotchet().stemUp(4).origin(6));
  badCrotchets();
  EXPECT_EQ(page.nSymbols, 1);
}

// Size and position must both fit before a head is removed. The two survivors keep their order, so
// index 0 is the full-size head inside the clef and index 1 the small one at 600.
TEST_F(CleanUpTest, SmallHeadInsideASymbolGoes) {
  page.clef(s, 300, kSymTrebleClef).baseBonus = 0;
  page.head(readfix::Head(s, 305, 16, 12).small().origin(6));
  page.head(readfix::Head(s, 305, 16, 12).origin(6));   // full size: stays
  page.head(readfix::Head(s, 600, 16, 12).small().origin(6));  // elsewhere: stays
  removeSmallNotesOverlappingSymbols(page.notes.data(), &page.nNotes, page.symbols.data(),
                                     &page.nSymbols, page.staves.data(), page.nStaves, 0);
  ASSERT_EQ(page.nNotes, 2);
  EXPECT_EQ(int(page.notes[0].small), 0);
  EXPECT_EQ(int(page.notes[1].left), 600);
}

TEST_F(CleanUpTest, MultirestCountFromTheTextAbove) {
  struct Case {
    std::u16string text;
    int data;
    int kind;
  };
  // "1S" is read as 15, since S counts as the digit 5, and its text gets kind 22. With no text, a
  // count of 1 or a word with another letter in it, the value becomes 10 and the text keeps kind
  // 0.
  const Case cases[] = {{u"1S", 15, 22}, {u"", 10, 0}, {u"1", 10, 0}, {u"x3", 10, 0}};
  for (const Case& c : cases) {
    // A new page for each case, because the rule writes into both the symbol and the text. The
    // stave has to be added again along with it.
    page = readfix::Page();
    s = page.addStave(0, 100, 200, 1900);
    page.multirest(s, 300, 1000);
    if (!c.text.empty()) text(c.text, 0, 330, 160, 190);
    SetMultirestValues(page.staves.data(), page.nStaves, 0, page.symbols.data(), &page.nSymbols,
                       page.texts16.data(), &page.nTexts16);
    EXPECT_EQ(int(page.symbols[0].value), c.data);
    if (!c.text.empty()) {
      EXPECT_EQ(int(page.texts16[0].kind), c.kind);
    }
  }
}

// Only a slur with both ends above the title's centre at y 100 is dropped: 90 and 95 qualify, 90
// and 110 do not. A dropped slur keeps its slot and is marked through apex, so the indexes of the
// others stay valid.
TEST_F(CleanUpTest, SlursAboveTheTitleAreDropped) {
  text(u"Title", 100, 600, 80, 120);  // centre 100
  page.slurs[0] = {300, 90, 400, 95, 60, 20};
  page.slurs[1] = {300, 90, 400, 110, 60, 20};
  page.nSlurs = 2;
  deleteStrangeSlurs(page.slurs.data(), &page.nSlurs, page.texts16.data(), &page.nTexts16,
                     page.texts256.data(), &page.nTexts256);
  EXPECT_EQ(int(page.slurs[0].apex), kSlurDropped);
  EXPECT_EQ(int(page.slurs[1].apex), 60);
}

// The rest moves from 300 to 306, one pixel right of the head's left edge at 305, and takes voice
// 0. The rest at 800 has no head near it and keeps flag 0.
TEST_F(CleanUpTest, RestOverAHeadSoundsWithIt) {
  symbol& r = page.rest(s, 300, kValueCrotchet, 0, 2);
  page.head(readfix::Head(s, 305, 16));
  page.rest(s, 800, kValueCrotchet);
  setSymbolSameTimeFlags(page.symbols.data(), &page.nSymbols, page.notes.data(), &page.nNotes);
  EXPECT_EQ(int(r.restFlag), 1);
  EXPECT_EQ(int(r.left), 306);
  EXPECT_EQ(int(r.right), 320);
  EXPECT_EQ(int(r.voice), 0);
  EXPECT_EQ(int(page.symbols[1].restFlag), 0);
}

TEST(TempoMarks, DefaultMarkFollowsTheBeat) {
  struct Case {
    int numerator, code;
    std::u16string expected;
  };
  const std::u16string made = u"~\x08\x04 = 100";
  // The speed stays at 100 crotchets a minute while the beat changes, and fractions are cut off:
  // 100 / 1.5 gives 66, 100 / 2 gives 50, 100 * 2 gives 200 and 100 / 3 gives 33. The second and
  // last cases leave the mark as it was.
  const Case cases[] = {{6, 4, u"~\x08\x04\x07 = 66"}, {3, 5, made}, {2, 6, u"~\x08\x05 = 50"},
                        {4, 4, u"~\x08\x03 = 200"},     {9, 5, u"~\x08\x05\x07 = 33"},
                        {3, 3, made}};
  for (const Case& c : cases) {
    char16_t t[kText16Units] = {};
    std::copy(made.begin(), made.end(), t);
    adjustDefaultTempoMark(t, kText16Units, c.numerator, c.code);
    EXPECT_EQ(std::u16string(t), c.expected) << c.numerator << " " << c.code;
  }
}

TEST_F(CleanUpTest, DefaultMetronomeMarkOnlyOnAFirstPageWithoutTempo) {
  auto add = [&](int first) {
    addDefaultMetronomeMark(page.staves.data(), first, page.nStaves, page.notes.data(), page.nNotes,
                            page.symbols.data(), page.nSymbols, page.texts16.data(), &page.nTexts16,
                            page.texts256.data(), &page.nTexts256);
  };
  // This stave belongs to system 1, so a call starting at index 1 is not at the top of the page
  // and must add nothing.
  page.addStave(1, 100, 500, 1900);
  add(1);
  EXPECT_EQ(page.nTexts16, 0);
  CurrentPage = 2;
  add(0);
  EXPECT_EQ(page.nTexts16, 0);
  readStartPage = 0;  // the page current when the read began counts
  add(0);
  // Both globals are put back before the first fatal assertion, so a failure below cannot leave
  // them changed.
  readStartPage = -1;
  CurrentPage = 0;
  ASSERT_EQ(page.nTexts16, 1);
  const text16& t = page.texts16[0];
  EXPECT_EQ(int(t.kind), 8);
  EXPECT_EQ(int(t.top), 200 - 100);
  EXPECT_EQ(int(t.bottom), 100 + 40);
  EXPECT_EQ(int(t.left), 100 + 80);
  EXPECT_EQ(int(t.right), 100 + 280);
  EXPECT_EQ(std::u16string(t.text), u"~\x08\x04 = 100");
  add(0);  // a tempo text is there now
  EXPECT_EQ(page.nTexts16, 1);
}

TEST(TextCleaning, LettersLikeDigitsAndControlCodes) {
  char16_t t[] = u"BOoSsZzq1x";
  LettToNum(t);
  EXPECT_EQ(std::u16string(t), u"800552291x");
  // The literal is split after each escape because b and c are hex digits: unsplit, \x08b would be
  // read as one character.
  char16_t c[] = u"a\x08" u"b\x85" u"c~";
  // Source and target are the same buffer, so stripping in place has to work. The codes 0x08 and
  // 0x85 go, while the printable ~ stays.
  stripControlCodes(c, c);
  EXPECT_EQ(std::u16string(c), u"abc~");
}

}  // namespace
