// Making a manuscript score regular for output: added staves, split cross-stave chords, one time
// signature per bar number, lyric hyphens, stave links, output order and grand-staff joins.
#include <string>
#include <vector>

#include "Code/Vendrel/mscrutil.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;

// Builds small scores by hand, runs the rationaliser over them and checks the staves, symbols,
// lyrics and links it leaves. Each test fills score_ with makescore, alters the fields that matter
// and calls rationalise, which changes score_ in place and reports through added_ whether staves
// were added. Tests that use several scores tidy up score_ before filling it again, since
// makescore overwrites the old pointers, and then fetch their pointers afresh.
class RationaliseTest : public EngineTest {
 protected:
  void TearDown() override {
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  MScriptSystem& system(int y) { return score_.pages[0].systems[y]; }
  MScriptBar& bar(int y, int s, int b = 0) { return system(y).staves[s].bars[b]; }
  errortag rationalise() {
    // An error raised inside comes back as a tag; null means success.
    return environ_guard([&] { return mscrutil_rationalisescore(&score_, &added_); });
  }
  // Gives the column of each chord's stem end in bar order, skipping other symbols, so one
  // comparison checks both how many chords there are and their order.
  static std::vector<int> chordcolumns(const MScriptBar& b) {
    std::vector<int> v;
    for (int i = 0; i < b.nofsymbols; ++i)
      if (b.symbols[i].tag == msym_chord) v.push_back(b.symbols[i].chord.flagposn.c);
    return v;
  }
  MScriptScore score_{};
  bool added_ = false;
};

TEST_F(RationaliseTest, SystemsGetAsManyStavesAsTheLargest) {
  makescore(&score_, {2, 3, 3}, 2);
  // The first system's last stave has one bar fewer than its first: the extra bar's barline is
  // a plain invented one.
  MScriptStave& last = system(0).staves[1];
  // Freed while the bar is still within the count; after nofbars drops to 1 nothing would reach
  // these symbols.
  heapmem_free(&last.bars[1].symbols);
  last.nofbars = 1;
  // A type other than the default shows that the added stave takes its barline from the stave
  // above.
  bar(0, 1, 0).symbols[0].barline.type = mbarline_Double;
  ASSERT_EQ(rationalise(), nullptr);
  EXPECT_TRUE(added_);
  ASSERT_EQ(system(0).nofstaves, 3);
  const MScriptStave& added = system(0).staves[2];
  EXPECT_TRUE(added.invented);
  // The rows are 100 for the system, 260 for its second stave and 452 for the added one, which
  // makes the height checked below 452 - 100 + 64 = 416.
  EXPECT_EQ(added.top, system(0).staves[1].top + 192);
  EXPECT_EQ(added.left, system(0).left);
  EXPECT_EQ(added.size, 64);
  ASSERT_EQ(added.nofbars, 2);
  for (int b = 0; b < 2; ++b) {
    ASSERT_EQ(added.bars[b].nofsymbols, 1);
    EXPECT_EQ(added.bars[b].symbols[0].tag, msym_barline);
    EXPECT_TRUE(niffratisimpossible(added.bars[b].bartime));
  }
  EXPECT_EQ(added.bars[0].symbols[0].barline.type, mbarline_Double);
  EXPECT_FALSE(added.bars[0].symbols[0].barline.invented);
  EXPECT_EQ(added.bars[1].symbols[0].barline.type, mbarline_Single);
  EXPECT_TRUE(added.bars[1].symbols[0].barline.invented);
  EXPECT_EQ(system(0).height, added.top - system(0).top + 64);
  // The output order starts from the first system without an invented stave.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(system(1).staves[k].outindex, k);
  mscrptio_tidyup(&score_);
  makescore(&score_, {2, 2});
  ASSERT_EQ(rationalise(), nullptr);
  // The first run left added_ true, so this also shows that the call resets it when no stave is
  // needed.
  EXPECT_FALSE(added_);
}

TEST_F(RationaliseTest, ChordsOverTwoStavesAreSplitIntoUnbeamedChordsPerStave) {
  makescore(&score_, {2});
  for (int i = 0; i < 3; ++i) {
    MScriptChord c = chordat(100 * (i + 1), -2);
    // One group of three nodes joined by a single beam: the first chord has none to its left, the
    // last none to its right.
    c.beam = {7, 3, i == 0 ? 0 : 1, i == 2 ? 0 : 1};
    if (i == 1) {
      c.nofnotes = 2;
      c.notes[1] = c.notes[0];
      // Only the middle chord reaches into the lower stave, so that stave should get just one
      // chord, at column 200.
      c.notes[1].p = 10;
      c.notes[1].staveoffset = 1;
    }
    addchord(&bar(0, 0), c);
  }
  MScriptChord flagged = chordat(350, 1);
  flagged.nflags = 2;
  flagged.beam.id = 9;
  flagged.nofnotes = 2;
  flagged.notes[1] = flagged.notes[0];
  flagged.notes[1].p = 0;
  flagged.notes[1].staveoffset = 7;  // no stave that far down: dropped
  addchord(&bar(0, 0), flagged);
  ASSERT_EQ(rationalise(), nullptr);
  const MScriptBar& upper = bar(0, 0);
  EXPECT_EQ(chordcolumns(upper), (std::vector<int>{100, 200, 300, 350}));
  for (int i = 0; i < 4; ++i) {
    const MScriptChord& c = upper.symbols[i].chord;
    EXPECT_EQ(c.beam.nofnodes, 1);
    EXPECT_EQ(c.beam.nofleft + c.beam.nofright, 0);
    EXPECT_EQ(c.nofnotes, 1);
    EXPECT_EQ(c.notes[0].staveoffset, 0);
  }
  // The single beam turns into one flag once the chord stands alone.
  EXPECT_EQ(upper.symbols[0].chord.nflags, 1);
  EXPECT_EQ(upper.symbols[3].chord.nflags, 2);  // an unbeamed chord keeps its flags
  // Each chord must also get its own group number, or later steps could still take them for one
  // group.
  EXPECT_EQ(upper.symbols[0].chord.beam.id != upper.symbols[1].chord.beam.id, true);
  const MScriptBar& lower = bar(0, 1);
  ASSERT_EQ(chordcolumns(lower), (std::vector<int>{200}));
  EXPECT_EQ(lower.symbols[0].chord.notes[0].p, 10);
  EXPECT_EQ(lower.symbols[0].chord.headend, 10);
  EXPECT_EQ(lower.symbols[0].chord.flagposn.r, 32);  // a stem up from a low head reaches the middle line
}

// On a tie the topmost stave's signature wins, as 3/4 does in the first and last rows. The column
// is the mean over all the staves that have a signature, not just the winners: in the second row
// 4/4 wins and (40 + 60 + 80) / 3 = 60. It is rounded down, so 40 and 61 give 50.
TEST_F(RationaliseTest, EachBarNumberGetsTheTimeSignatureTheStavesVoteFor) {
  struct row {
    std::vector<std::vector<int>> times;  // per stave: top, bottom, column (empty: none)
    int top, bottom, column;
  };
  for (const row& r : std::vector<row>{
           {{{3, 4, 40}, {4, 4, 61}, {}}, 3, 4, 50},
           {{{3, 4, 40}, {4, 4, 60}, {4, 4, 80}}, 4, 4, 60},
           {{{}, {2, 2, 30}, {}}, 2, 2, 30},
           {{{3, 4, 40}, {4, 4, 60}, {6, 8, 80}}, 3, 4, 60},
       }) {
    mscrptio_tidyup(&score_);
    makescore(&score_, {3});
    for (int s = 0; s < 3; ++s) {
      const std::vector<int>& t = r.times[static_cast<std::size_t>(s)];
      if (t.empty()) continue;
      MScriptSymbol sym{};
      sym.tag = msym_timesig;
      sym.timesig.top = t[0];
      sym.timesig.bottom = t[1];
      sym.timesig.centre = {32, t[2]};
      addsymbol(&bar(0, s), sym);
    }
    ASSERT_EQ(rationalise(), nullptr);
    for (int s = 0; s < 3; ++s) {
      const MScriptBar& b = bar(0, s);
      // The signature and the closing barline: a stave that had no signature receives one, and a
      // stave that had one does not get a second.
      ASSERT_EQ(b.nofsymbols, 2) << s;
      ASSERT_EQ(b.symbols[0].tag, msym_timesig);
      EXPECT_EQ(b.symbols[0].timesig.top, r.top);
      EXPECT_EQ(b.symbols[0].timesig.bottom, r.bottom);
      EXPECT_EQ(b.symbols[0].timesig.centre.c, r.column);
    }
  }
}

TEST_F(RationaliseTest, LyricHyphensAreRepairedBeforeEditingOnly) {
  makescore(&score_, {1});
  score_.preedit = 1;
  MScriptStave& st = system(0).staves[0];
  addchord(&bar(0, 0), chordat(180));  // column 170
  addchord(&bar(0, 0), chordat(250));  // column 240
  MScriptLyricLine* line = engarray(&st.lyriclines, 1);
  st.noflyriclines = 1;
  mscrptio_filldefaultlyricline(line);
  MScriptLyricElement* e = engarray(&line->elements, 3);
  line->nofelements = 3;
  std::strcpy(e[0].text, "sing");
  e[0].midc = 20;
  std::strcpy(e[1].text, "-ing");
  e[1].midc = 60;
  std::strcpy(e[2].text, "ab-cd");  // halves at 200 - 16 and 200 + 24
  e[2].midc = 200;
  // Marks the syllables as attached to no bar or symbol.
  for (int i = 0; i < 3; ++i) e[i].attachbar = e[i].attachsymbol = -1;
  MScriptScore before{};
  // The copy is rationalised with preedit off to show the hyphens left alone, while score_ keeps
  // its original text for the run below. It owns its own memory and is tidied up separately.
  ASSERT_TRUE(mscrutil_copyscore(&before, &score_));
  before.preedit = 0;
  ASSERT_EQ(environ_guard([&] { return mscrutil_rationalisescore(&before, nullptr); }), nullptr);
  EXPECT_STREQ(before.pages[0].systems[0].staves[0].lyriclines[0].elements[2].text, "ab-cd");
  EXPECT_EQ(before.pages[0].systems[0].staves[0].lyriclines[0].nofelements, 3);
  mscrptio_tidyup(&before);
  ASSERT_EQ(rationalise(), nullptr);
  // Read through line from here on, since e may point to the array as it was before it grew.
  ASSERT_EQ(line->nofelements, 4);
  std::vector<std::string> texts;
  std::vector<int> mids;
  for (int i = 0; i < 4; ++i) {
    texts.push_back(line->elements[i].text);
    mids.push_back(line->elements[i].midc);
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"sing-", "ing", "ab-", "cd"}));
  // A hyphen is 16 wide, so gaining one at the end or losing one at the start moves the centre
  // right by 8: 20 to 28 and 60 to 68. At 16 a character "ab-cd" spans 160 to 240; "ab-" takes 160
  // to 208, centre 184, and "cd" 208 to 240, centre 224.
  EXPECT_EQ(mids, (std::vector<int>{28, 68, 184, 224}));
  EXPECT_EQ(line->elements[0].c0, 28);
  EXPECT_EQ(line->elements[2].c1, 184);
  EXPECT_EQ(line->elements[3].c0, 224);
  // Both halves near one chord: the syllable stays whole.
  mscrptio_tidyup(&score_);
  makescore(&score_, {1});
  score_.preedit = 1;
  addchord(&score_.pages[0].systems[0].staves[0].bars[0], chordat(210));
  MScriptStave& one = system(0).staves[0];
  MScriptLyricLine* l1 = engarray(&one.lyriclines, 1);
  one.noflyriclines = 1;
  MScriptLyricElement* e1 = engarray(&l1->elements, 1);
  l1->nofelements = 1;
  std::strcpy(e1[0].text, "ab-cd");
  e1[0].midc = 200;
  ASSERT_EQ(rationalise(), nullptr);
  EXPECT_EQ(l1->nofelements, 1);
  EXPECT_EQ(lyricstringwidth("AbC-"), 80);  // (0.6 + 0.4 + 0.6 + 0.4) x 40
}

TEST_F(RationaliseTest, StaveLinksOutputOrderAndJoins) {
  makescore(&score_, {3, 3, 3});
  // A file's link of 50 names no stave: it becomes the stave's own index.
  system(0).staves[0].stavelink = 50;
  // A link names the stave of the next system that continues this one, so these two cross over.
  system(0).staves[1].stavelink = 2;
  system(0).staves[2].stavelink = 1;
  system(1).staves[0].stavelink = -1;
  system(1).staves[1].stavelink = 1;
  system(1).staves[2].stavelink = 2;
  system(2).staves[0].stavelink = 2;  // the last system links to itself
  system(0).staves[1].joinedtobelow = 0;
  system(0).staves[0].voicessplit = 1;
  ASSERT_EQ(rationalise(), nullptr);
  EXPECT_EQ(system(0).staves[0].stavelink, 0);
  EXPECT_EQ(system(1).staves[0].stavelink, 0);
  EXPECT_EQ(system(2).staves[0].stavelink, 0);
  std::vector<int> out;
  for (int y = 0; y < 3; ++y)
    for (int k = 0; k < 3; ++k) out.push_back(system(y).staves[k].outindex);
  // The first system keeps its own order. Its stave 1 leads to stave 2 of the second system, which
  // therefore comes out at 1, and stave 2 leads to stave 1, which comes out at 2. The straight
  // links after that carry the same order to the third system.
  EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 0, 2, 1, 0, 2, 1}));
  // Set only in the first system and carried down through the links.
  EXPECT_TRUE(system(2).staves[0].voicessplit);
  EXPECT_TRUE(mscrutil_printingstavesareordered(&score_) == false);
  // A join from the bottom stave: refused, and no stave stays joined.
  mscrptio_tidyup(&score_);
  makescore(&score_, {2, 2});
  system(0).staves[0].joinedtobelow = 1;
  system(0).staves[1].joinedtobelow = 1;
  EXPECT_STREQ(rationalise(), "Xbadstvjoin");
  for (int y = 0; y < 2; ++y)
    for (int k = 0; k < 2; ++k) EXPECT_FALSE(system(y).staves[k].joinedtobelow);
  // A good grand staff is carried to the next system.
  mscrptio_tidyup(&score_);
  makescore(&score_, {2, 2});
  system(0).staves[0].joinedtobelow = 1;
  ASSERT_EQ(rationalise(), nullptr);
  EXPECT_TRUE(system(1).staves[0].joinedtobelow);
}

TEST_F(RationaliseTest, AnExhaustedHeapGivesTheStepsTag) {
  // Unequal stave counts force a stave to be added, and so an allocation that 16 spare bytes
  // cannot hold.
  makescore(&score_, {1, 2});
  heapmem_setlimit(heapmem_bytesinuse() + 16);
  heapmem_registerfailfunction(heapoutofmemory);
  // An EXPECT and not an ASSERT, so that the limit is reset below even if this fails.
  EXPECT_STREQ(rationalise(), "Xmsmakesq");
  heapmem_setlimit(0);
}

}  // namespace
