// The manuscript model's records on their own: unit conversions, enumeration words, default
// fillers, chord durations, the left-to-right order of a bar and its beam numbering, and the
// tidy-up of a whole score.
#include <cstring>
#include <string>
#include <vector>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscrptio.h"
#include "EngineTest.h"

namespace {

using namespace enginetest;

// Turns a fraction into text so that expectations can be written as "3/32". An impossible
// fraction, the mark of a value not yet set, is caught first and shown as "?".
std::string rat(niffrat r) {
  if (niffratisimpossible(r)) return "?";
  return std::to_string(getniffrattop(r)) + "/" + std::to_string(getniffratbottom(r));
}

// Builds a default chord with one note per given shape. The list has to fit the chord's fixed
// notes array, as its length is not checked here.
MScriptChord chordof(std::vector<int> shapes) {
  MScriptChord c;
  mscrptio_filldefaultchord(&c);
  c.nofnotes = static_cast<int>(shapes.size());
  for (int i = 0; i < c.nofnotes; ++i) c.notes[i].shape = static_cast<unsigned char>(shapes[i]);
  return c;
}

// Builds a chord symbol whose place in the bar follows from flagposn and the stem. With a virtual
// stem the column is used as it stands, which lets a test choose the order column directly.
MScriptSymbol chordsymbol(int column, bool stemup, bool virtualstem, int beamid = 0) {
  MScriptSymbol s{};
  s.tag = msym_chord;
  mscrptio_filldefaultchord(&s.chord);
  s.chord.flagposn = {0, column};
  s.chord.stemup = stemup;
  s.chord.virtualstem = virtualstem;
  s.chord.beam.id = beamid;
  return s;
}

MScriptSymbol barlinesymbol(int leftlinex, int type = mbarline_Single, bool invented = false) {
  MScriptSymbol s{};
  s.tag = msym_barline;
  s.barline.type = static_cast<unsigned char>(type);
  s.barline.leftlinex = leftlinex;
  s.barline.invented = invented;
  // Gives mscrptio_actualbartime a known value to find, since it reads the bar's length from the
  // closing barline.
  s.barline.timeslice = makeniffrat(3, 4);
  return s;
}

// Most tests here fill single records on the stack and call one function on them. The fixture's
// base supplies blocks_, the heap block count that the tidy-up test has to return to.
class MscriptRecordsTest : public EngineTest {};

// The spacing is in 1/1024 pixel. The distance is first rounded to eighths of a spacing and then
// doubled, so results are even. For example, 3 pixels at a spacing of 16 give 1.5 eighths, rounded
// to 2, and so 4 units.
TEST_F(MscriptRecordsTest, PixelsBecomeEvenOutputUnitsRoundedHalfAwayFromZero) {
  struct row {
    int a, spacing, units;
  };
  for (const row& r : std::vector<row>{{0, 10240, 0},
                                        {16, 16384, 16},    // one spacing is 16 units
                                        {1, 16384, 2},      // 0.5 rounds up
                                        {-1, 16384, -2},    // and -0.5 down
                                        {3, 16384, 4},
                                        {5, 10240, 8},      // 4.0 -> 8
                                        {-5, 10240, -8},
                                        {7, 10240, 12},     // 5.6 -> 6 -> 12
                                        {131070, 1024, 2 * 131070 * 8}}) {
    SCOPED_TRACE(r.a);
    EXPECT_EQ(mscrptio_pixelstounits(r.a, r.spacing), r.units);
  }
  // A spacing that divides nothing evenly is swept on both sides of zero. In C++ the remainder of
  // a negative odd number is -1, so comparing with 0 works for either sign.
  for (int a = -50; a <= 50; ++a) EXPECT_EQ(mscrptio_pixelstounits(a, 12345) % 2, 0) << a;
  // The accepted range ends at 131070 in size, the value in the table above; one more on either
  // side is refused, as is a spacing of 0.
  EXPECT_BREAKS_CHECK(mscrptio_pixelstounits(131071, 1024));
  EXPECT_BREAKS_CHECK(mscrptio_pixelstounits(-131071, 1024));
  EXPECT_BREAKS_CHECK(mscrptio_pixelstounits(1, 0));
  // Text heights in 1/1024 pixel: 16 units to the spacing, rounded once.
  EXPECT_EQ(mscrptio_fxdpttounits(24 * 1024, 16 * 1024), 24);
  // Heights are not doubled after rounding, so an odd result is possible: 10.5 becomes 11.
  EXPECT_EQ(mscrptio_fxdpttounits(10 * 1024 + 512, 16 * 1024), 11);
}

// Position 0 is the middle line at row 32, and each step is 8 rows downward, so row = 32 + 8p. The
// way back rounds to the nearest step with halves away from zero: row 36 is half a step below the
// middle and gives 1, row 28 half a step above and gives -1.
TEST_F(MscriptRecordsTest, NotePositionsAndStaveRows) {
  EXPECT_EQ(mscrptio_noteposntostaver(-4), 0);
  EXPECT_EQ(mscrptio_noteposntostaver(0), 32);
  EXPECT_EQ(mscrptio_noteposntostaver(4), 64);
  struct row {
    int r, p;
  };
  for (const row& x : std::vector<row>{{0, -4}, {64, 4}, {35, 0}, {36, 1}, {28, -1}, {27, -1}, {-8, -5}}) {
    SCOPED_TRACE(x.r);
    EXPECT_EQ(mscrptio_stavertonoteposn(x.r), x.p);
  }
  // Rows made from a position are exact multiples of a step, so the round trip must return the
  // same position, also outside the stave.
  for (int p = -12; p <= 12; ++p) EXPECT_EQ(mscrptio_stavertonoteposn(mscrptio_noteposntostaver(p)), p);
}

// Values run from 0 to count - 1 without gaps. Adding an enumerator means adding its word at the
// same place and raising the count expected here.
TEST_F(MscriptRecordsTest, EveryEnumerationValueHasItsWordAndBack) {
  struct row {
    mscrptio_enumkind kind;
    int count;
    int value;
    const char* word;
  };
  for (const row& r : std::vector<row>{{mscrptio_enumkind::shape, 15, mshape_InvisibleRest, "InvisibleRest"},
                                        {mscrptio_enumkind::shape, 15, mshape_SQuaverRest, "SQuaverRest"},
                                        {mscrptio_enumkind::accidental, 8, maccid_NaturalFlat, "NaturalFlat"},
                                        {mscrptio_enumkind::clef, 7, mclef_BassDown8, "BassDown8"},
                                        {mscrptio_enumkind::barline, 6, mbarline_Backtobackrepeat, "Backtobackrepeat"},
                                        {mscrptio_enumkind::dynamic, 19, mdyn_f, "Dyn_f"},
                                        {mscrptio_enumkind::dynamic, 19, mdyn_sfpp, "Dyn_sfpp"},
                                        {mscrptio_enumkind::flowcontrol, 6, mflow_Ending4, "Ending4"},
                                        {mscrptio_enumkind::floatingsymbol, 8, mfloat_OrnamentInvertedTurn,
                                         "OrnamentInvertedTurn"},
                                        {mscrptio_enumkind::charencoding, 3, mcharenc_UTF8, "UTF8"}}) {
    SCOPED_TRACE(r.word);
    EXPECT_EQ(mscrptio_enumcount(r.kind), r.count);
    EXPECT_STREQ(mscrptio_enumword(r.kind, r.value), r.word);
    // This covers the whole kind, not just the row's own value. Two values sharing one word would
    // fail, as the word could lead back to only one of them.
    for (int v = 0; v < r.count; ++v) EXPECT_EQ(mscrptio_wordtoenum(r.kind, mscrptio_enumword(r.kind, v)), v);
    EXPECT_BREAKS_CHECK(mscrptio_enumword(r.kind, r.count));
    EXPECT_BREAKS_CHECK(mscrptio_enumword(r.kind, -1));
  }
  EXPECT_BREAKS_CHECK(mscrptio_wordtoenum(mscrptio_enumkind::shape, "Crotchet"));
  // Matching is sensitive to case: "Dyn_f" is the word, "dyn_f" is refused. An unknown word breaks
  // the check instead of giving a default value.
  EXPECT_BREAKS_CHECK(mscrptio_wordtoenum(mscrptio_enumkind::dynamic, "dyn_f"));
}

TEST_F(MscriptRecordsTest, FillersSetTheirDefaults) {
  MScriptScore score;
  // A nonzero pattern is laid down first, so a field that the filler forgot would show up instead
  // of passing as a lucky zero.
  std::memset(static_cast<void*>(&score), 0x55, sizeof score);
  mscrptio_filldefaultscore(&score);
  EXPECT_EQ(score.miditempo, 120);
  EXPECT_EQ(score.midivelocity, 64);
  EXPECT_EQ(score.pages, nullptr);
  EXPECT_EQ(score.nofpages, 0);

  MScriptStave stave;
  mscrptio_filldefaultstave(&stave);
  EXPECT_EQ(stave.stavelink, -1);
  // The size is in output units: four spacings of 16, which matches row 64 for the bottom line.
  EXPECT_EQ(stave.size, 64);
  EXPECT_EQ(stave.bars, nullptr);

  MScriptBar bar;
  mscrptio_filldefaultbar(&bar);
  // A new bar has no length yet, and the impossible fraction says so; 0 would look like a real
  // length.
  EXPECT_TRUE(niffratisimpossible(bar.bartime));
  EXPECT_EQ(bar.nofsymbols, 0);

  MScriptLyricLine line;
  mscrptio_filldefaultlyricline(&line);
  EXPECT_EQ(line.height, 60);
  EXPECT_EQ(line.style, 4);
  MScriptStaveText text;
  mscrptio_filldefaultstavetext(&text);
  EXPECT_EQ(text.style, 5);
  EXPECT_EQ(text.type, 0);

  MScriptSlurEtc slur;
  mscrptio_filldefaultsluretc(&slur);
  EXPECT_EQ(slur.leftattach.stave, -1);
  EXPECT_EQ(slur.rightattach.stave, -1);
  EXPECT_EQ(slur.prevpartner, -1);
  EXPECT_EQ(slur.nextpartner, -1);
  EXPECT_EQ(slur.istie, 0);

  MScriptDynamic dyn;
  mscrptio_filldefaultdynamic(&dyn);
  EXPECT_EQ(dyn.type, mdyn_f);
  // Each of the four links starts at -1, giving -4 in all.
  EXPECT_EQ(dyn.startbar + dyn.startsymbol + dyn.endbar + dyn.endsymbol, -4);
  MScriptFlowControl flow;
  mscrptio_filldefaultflowcontrol(&flow);
  EXPECT_EQ(flow.type, mflow_Coda);
  EXPECT_EQ(flow.startbar + flow.startsymbol + flow.endbar + flow.endsymbol, -4);
  MScriptFloatingSymbol fl;
  mscrptio_filldefaultfloatingsymbol(&fl);
  EXPECT_EQ(fl.type, 0);
  EXPECT_EQ(fl.bar, -1);
  EXPECT_EQ(fl.symbol, -1);

  MScriptChord c;
  mscrptio_filldefaultchord(&c);
  EXPECT_EQ(rat(c.time), "?");
  EXPECT_EQ(rat(c.duration), "?");
  // The neutral factor 1/1 leaves a duration unchanged when no tuplet applies.
  EXPECT_EQ(rat(c.tuplettransform), "1/1");
  EXPECT_EQ(c.tupletID, -1);
  EXPECT_EQ(c.nofnotes, 1);
  EXPECT_EQ(c.notes[0].shape, mshape_Solid);
  EXPECT_EQ(c.notes[0].accid, maccid_None);
  EXPECT_EQ(c.notes[0].normalside, 1);
  EXPECT_EQ(c.notes[0].p, 0);
  EXPECT_EQ(c.stemup, 1);
  EXPECT_EQ(c.beam.nofnodes, 1);
  EXPECT_EQ(c.voiceID, -1);
  EXPECT_EQ(c.timesliceID, -1);

  MScriptChord e;
  // The empty chord differs from the default one: no notes, stem down, and timesliceID 0 where the
  // default has -1. Code that swaps one filler for the other changes these starting values.
  mscrptio_fillemptychord(&e);
  EXPECT_EQ(e.nofnotes, 0);
  EXPECT_EQ(e.stemindex, -1);
  EXPECT_EQ(e.stemup, 0);
  EXPECT_EQ(e.timesliceID, 0);
  // All slots of the notes array are filled although nofnotes is 0, so a note added later starts
  // from known values.
  for (const MScriptNote& n : e.notes) {
    EXPECT_EQ(n.p, 100);
    EXPECT_EQ(n.head.type, -1);
    EXPECT_EQ(n.head.index, -1);
  }
}

// The note shape gives a base value, each flag or beam halves it, and dots then lengthen it. Two
// flags on a crotchet give 1/16, and one dot makes that 3/32. More than one beam node means
// beamed, and then the flags are not counted.
TEST_F(MscriptRecordsTest, BasicDurationFromShapeFlagsBeamsAndDots) {
  struct row {
    const char* what;
    std::vector<int> shapes;
    int nflags, nofnodes, nofleft, nofright, dots, mmbars;
    const char* duration;
  };
  for (const row& r : std::vector<row>{
           {"crotchet", {mshape_Solid}, 0, 1, 0, 0, 0, 0, "1/4"},
           {"crotchet, two flags, a dot", {mshape_Solid}, 2, 1, 0, 0, 1, 0, "3/32"},
           {"negative flags count none", {mshape_Solid}, -1, 1, 0, 0, 0, 0, "1/4"},
           {"minim ignores flags", {mshape_Minim}, 2, 1, 0, 0, 0, 0, "1/2"},
           {"beamed minim, one beam each side", {mshape_Minim}, 0, 2, 1, 1, 0, 0, "1/8"},
           {"beamed crotchet, two beams right", {mshape_Solid}, 5, 3, 0, 2, 0, 0, "1/16"},
           {"semibreve", {mshape_SBreve}, 0, 1, 0, 0, 0, 0, "1/1"},
           {"breve rest", {mshape_BreveRest}, 0, 1, 0, 0, 0, 0, "2/1"},
           {"double-dotted minim rest", {mshape_MinimRest}, 0, 1, 0, 0, 2, 0, "7/8"},
           {"triple-dotted quaver rest", {mshape_QuaverRest}, 0, 1, 0, 0, 3, 0, "15/64"},
           {"four dots change nothing", {mshape_HDSQuaverRest}, 0, 1, 0, 0, 4, 0, "1/64"},
           {"multi-bar rest", {mshape_MultiBarRest}, 0, 1, 0, 0, 0, 7, "7/1"},
           {"grace only", {mshape_Grace, mshape_Grace}, 0, 1, 0, 0, 0, 0, "0/1"},
           {"the last non-grace note", {mshape_Grace, mshape_Minim, mshape_Grace}, 0, 1, 0, 0, 0, 0, "1/2"},
       }) {
    // In a beam the count starts from 1/4 whatever the head, so the beamed minim gives 1/8. The
    // larger of the two sides counts, not their sum: one beam left and one right halve once.
    SCOPED_TRACE(r.what);
    MScriptChord c = chordof(r.shapes);
    c.nflags = r.nflags;
    c.beam.nofnodes = r.nofnodes;
    c.beam.nofleft = r.nofleft;
    c.beam.nofright = r.nofright;
    // One to three dots multiply by 3/2, 7/4 and 15/8: the quaver rest becomes 1/8 * 15/8 = 15/64.
    // Four dots leave the value as it was.
    c.naugdots = r.dots;
    c.nofmmrestbars = r.mmbars;
    EXPECT_EQ(rat(mscrptio_shapetobasicduration(&c)), r.duration);
  }
  MScriptChord invisible = chordof({mshape_InvisibleRest});
  // An invisible rest has no length that its shape could give, so the call is refused.
  EXPECT_BREAKS_CHECK(mscrptio_shapetobasicduration(&invisible));

  MScriptChord triplet = chordof({mshape_Solid});
  triplet.duration = makeniffrat(1, 8);
  triplet.tuplettransform = makeniffrat(2, 3);
  // Here the stored duration is used, not the shape: 1/8 * 2/3 = 1/12, although the solid head
  // alone would give 1/4.
  EXPECT_EQ(rat(mscrptio_chordduration(&triplet)), "1/12");
}

TEST_F(MscriptRecordsTest, RestsGraceChordsAndTheHeadEnd) {
  struct row {
    int shape;
    bool rest;
  };
  // An invisible rest does not count as a rest here, despite its name, so callers that must cover
  // it have to test its shape themselves.
  for (const row& r : std::vector<row>{{mshape_Solid, false},
                                        {mshape_Grace, false},
                                        {mshape_BreveRest, true},
                                        {mshape_MultiBarRest, true},
                                        {mshape_InvisibleRest, false}}) {
    MScriptChord c = chordof({r.shape});
    EXPECT_EQ(mscrptio_chordisarest(&c), r.rest) << r.shape;
  }
  MScriptChord g = chordof({mshape_Grace, mshape_Grace});
  EXPECT_TRUE(mscrptio_chordisgrace(&g));
  g.notes[1].shape = mshape_Solid;
  // One ordinary note is enough to stop the chord from being a grace chord.
  EXPECT_FALSE(mscrptio_chordisgrace(&g));

  MScriptChord c = chordof({mshape_Solid, mshape_Solid, mshape_Solid});
  c.notes[0].p = 3;
  c.notes[1].p = -2;
  c.notes[2].p = 1;
  c.stemup = 1;
  // Positions grow downward, so with the stem up the head end is the lowest note, the largest p;
  // with the stem down it is the smallest. The notes are still unsorted at this point, so the
  // result does not rest on their order.
  EXPECT_EQ(mscrptio_headendofchord(&c), 3);
  c.stemup = 0;
  EXPECT_EQ(mscrptio_headendofchord(&c), -2);
  mscrptio_sortnheadsinchord(&c);
  EXPECT_EQ(c.notes[0].p, -2);
  EXPECT_EQ(c.notes[1].p, 1);
  EXPECT_EQ(c.notes[2].p, 3);
}

TEST_F(MscriptRecordsTest, ABarSortsLeftToRightWithTheBarlineLast) {
  std::vector<MScriptSymbol> symbols = {barlinesymbol(10), chordsymbol(100, true, false),
                                        chordsymbol(100, false, false), chordsymbol(95, true, true)};
  MScriptSymbol clef{};
  clef.tag = msym_clef;
  clef.clef.centre = {0, 20};
  symbols.push_back(clef);
  // Order columns: stem up 90, stem down 110, virtual stem 95, clef 20; the barline at 10 last.
  EXPECT_EQ(mscrptio_xposnofsymbol(&symbols[1]), 90);
  EXPECT_EQ(mscrptio_xposnofsymbol(&symbols[2]), 110);
  EXPECT_EQ(mscrptio_xposnofsymbol(&symbols[3]), 95);
  MScriptBar bar;
  mscrptio_filldefaultbar(&bar);
  bar.nofsymbols = static_cast<int>(symbols.size());
  // The bar borrows the vector's storage and is sorted in place. The vector must not grow while
  // the bar is in use, or the pointer would dangle.
  bar.symbols = symbols.data();
  mscrptio_sortbarleftright(&bar);
  std::vector<int> order;
  // The barline is shown as -1 because it goes last by its tag, not by its column.
  for (const MScriptSymbol& s : symbols) order.push_back(s.tag == msym_barline ? -1 : mscrptio_xposnofsymbol(&s));
  EXPECT_EQ(order, (std::vector<int>{20, 90, 95, 110, -1}));
  EXPECT_EQ(rat(mscrptio_actualbartime(&bar)), "3/4");
  // A normal barline is a single one that was not invented. Each condition is broken alone below,
  // with the other one restored first.
  EXPECT_TRUE(mscrptio_barlinenormal(&bar));
  symbols.back().barline.invented = 1;
  EXPECT_FALSE(mscrptio_barlinenormal(&bar));
  symbols.back().barline.invented = 0;
  symbols.back().barline.type = mbarline_Double;
  EXPECT_FALSE(mscrptio_barlinenormal(&bar));

  // A bar whose last symbol is no barline, and a symbol of an unknown tag.
  std::swap(symbols.front(), symbols.back());
  // Both functions look at the last symbol. After the swap that is the clef, so they break the
  // check instead of searching the bar for its barline.
  EXPECT_BREAKS_CHECK(mscrptio_actualbartime(&bar));
  EXPECT_BREAKS_CHECK(mscrptio_barlinenormal(&bar));
  MScriptSymbol odd{};
  odd.tag = 5;
  EXPECT_BREAKS_CHECK(mscrptio_xposnofsymbol(&odd));
}

// Old ids are replaced by 0, 1, 2 in the order in which they first occur, and equal ids stay
// equal: 7, 3, 7, 9 become 0, 1, 0, 2. The return value is the number of different ids.
TEST_F(MscriptRecordsTest, BeamIdsAreNumberedByFirstAppearance) {
  std::vector<MScriptSymbol> symbols = {chordsymbol(10, true, false, 7), chordsymbol(20, true, false, 3),
                                        chordsymbol(30, true, false, 7), chordsymbol(40, true, false, 9),
                                        barlinesymbol(50)};
  MScriptBar bar;
  mscrptio_filldefaultbar(&bar);
  bar.nofsymbols = static_cast<int>(symbols.size());
  bar.symbols = symbols.data();
  EXPECT_EQ(mscrptio_sortoutbeamidsinbar(&bar), 3);
  std::vector<int> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(symbols[i].chord.beam.id);
  EXPECT_EQ(ids, (std::vector<int>{0, 1, 0, 2}));

  // Only 100 ids are listed: the 101st keeps its own.
  std::vector<MScriptSymbol> many;
  for (int i = 0; i < 101; ++i) many.push_back(chordsymbol(i, true, true, 1000 + i));
  bar.nofsymbols = 101;
  bar.symbols = many.data();
  // The 100th id, 1099, becomes 99 and the count stops at 100. The 101st chord keeps 1100, so ids
  // in such a bar do not run without gaps.
  EXPECT_EQ(mscrptio_sortoutbeamidsinbar(&bar), 100);
  EXPECT_EQ(many[99].chord.beam.id, 99);
  EXPECT_EQ(many[100].chord.beam.id, 1100);
}

TEST_F(MscriptRecordsTest, SortingAScoreOrdersEveryBarAndRenumbersItsBeams) {
  std::vector<MScriptSymbol> first = {barlinesymbol(90), chordsymbol(60, true, true, 4), chordsymbol(30, true, true, 9)};
  std::vector<MScriptSymbol> second = {chordsymbol(80, true, true, 2), chordsymbol(20, true, true, 5), barlinesymbol(5)};
  // These records live on the stack or in vectors, so this score must not be given to
  // mscrptio_tidyup, which frees arrays of the engine heap.
  MScriptBar bars[2];
  mscrptio_filldefaultbar(&bars[0]);
  mscrptio_filldefaultbar(&bars[1]);
  bars[0].nofsymbols = 3;
  bars[0].symbols = first.data();
  bars[1].nofsymbols = 3;
  bars[1].symbols = second.data();
  MScriptStave stave;
  mscrptio_filldefaultstave(&stave);
  stave.nofbars = 2;
  stave.bars = bars;
  MScriptSystem system;
  mscrptio_filldefaultsystem(&system);
  system.nofstaves = 1;
  system.staves = &stave;
  MScriptPage page{};
  page.nofsystems = 1;
  page.systems = &system;
  MScriptScore score;
  mscrptio_filldefaultscore(&score);
  score.nofpages = 1;
  score.pages = &page;
  mscriptiosortbars(&score);
  for (const std::vector<MScriptSymbol>* bar : {&first, &second}) {
    // This holds only if a bar is sorted before its beams are numbered. In the first bar the chord
    // at column 60 stands ahead of the one at 30; numbering first would give it 0, and the sort
    // would then leave 1 at the front.
    EXPECT_EQ((*bar)[0].chord.beam.id, 0);
    EXPECT_EQ((*bar)[1].chord.beam.id, 1);
    EXPECT_LT((*bar)[0].chord.flagposn.c, (*bar)[1].chord.flagposn.c);
    EXPECT_EQ((*bar)[2].tag, msym_barline);
  }
}

// A syllable sorts by midc, an extender by the middle of its two ends. With keys 50, 20 and 30 the
// order becomes extender, 30, 50; by its midc of 90 the extender would have come last.
TEST_F(MscriptRecordsTest, SyllablesSortByTheirMiddle) {
  std::vector<MScriptLyricElement> e(3);
  e[0].midc = 50;
  e[1].extender = 1;  // sorts by (0 + 40) / 2 = 20, whatever its midc
  e[1].c0 = 0;
  e[1].c1 = 40;
  e[1].midc = 90;
  e[2].midc = 30;
  MScriptLyricLine line;
  mscrptio_filldefaultlyricline(&line);
  line.nofelements = 3;
  line.elements = e.data();
  mscrptio_sortlyriclineleftright(&line);
  EXPECT_EQ(e[0].extender, 1);
  EXPECT_EQ(e[1].midc, 30);
  EXPECT_EQ(e[2].midc, 50);
}

TEST_F(MscriptRecordsTest, TheTidyUpFreesEveryArrayOfTheScore) {
  MScriptScore score;
  mscrptio_filldefaultscore(&score);
  std::strcpy(score.title, "kept until the tidy-up");
  // Without a page array the function returns early and clears nothing, not even the title.
  mscrptio_tidyup(&score);  // no page array: left as it is
  EXPECT_STREQ(score.title, "kept until the tidy-up");

  // The counts have to be set along with the arrays, since the tidy-up needs them to reach the
  // nested ones. In all, 43 arrays are made: the pages, a path, the systems, two for each system
  // and nine for each stave.
  score.nofpages = 1;
  heapmem_growarray(&score.pages, 0, 1);
  MScriptPage& page = score.pages[0];
  heapmem_growarray(&page.imagefpath, 0, 4);
  page.nofsystems = 2;
  heapmem_growarray(&page.systems, 0, 2);
  for (int y = 0; y < 2; ++y) {
    MScriptSystem& sys = page.systems[y];
    sys.nofstaves = 2;
    heapmem_growarray(&sys.staves, 0, 2);
    // The room is recorded but no number of slurs is set, so the array has to be freed even though
    // no slur was entered. The symbols of the bars below are in the same state.
    heapmem_grow(&sys.slurs, 0, &sys.nofslurstheresroomfor, 20);
    for (int k = 0; k < 2; ++k) {
      MScriptStave& st = sys.staves[k];
      st.nofbars = 2;
      heapmem_grow(&st.bars, 0, &st.nofbarstheresroomfor, 100);
      for (int b = 0; b < 2; ++b) heapmem_grow(&st.bars[b].symbols, 0, &st.bars[b].nofsymbolstheresroomfor, 2);
      st.noflyriclines = 1;
      heapmem_growarray(&st.lyriclines, 0, 1);
      st.lyriclines[0].nofelements = 1;
      heapmem_growarray(&st.lyriclines[0].elements, 0, 1);
      st.noftexts = st.nofdynamics = st.nofflowcontrols = st.noffloatingsymbols = 1;
      heapmem_growarray(&st.texts, 0, 1);
      heapmem_growarray(&st.dynamics, 0, 1);
      heapmem_growarray(&st.flowcontrols, 0, 1);
      heapmem_growarray(&st.floatingsymbols, 0, 1);
    }
  }
  // Makes sure that blocks were really taken; without it the comparison after the tidy-up could
  // pass with nothing to free.
  EXPECT_GT(heapmem_blocksinuse(), blocks_);
  mscrptio_tidyup(&score);
  EXPECT_EQ(heapmem_blocksinuse(), blocks_);
  EXPECT_EQ(score.pages, nullptr);
  // The score is zeroed, not refilled: the tempo is 0 instead of the default 120. A score used
  // again needs mscrptio_filldefaultscore first.
  EXPECT_EQ(score.miditempo, 0);
  EXPECT_EQ(score.title[0], '\0');
}

}  // namespace
