// What the engine's NIFF writer writes for hand-made prepared scores, walked back chunk by chunk:
// the frame (setup section, string and font tables, pages, systems and staves, time slices) and
// the notation chunks of rests, chords, beams, tuplets, slurs and ties, grace notes, clefs, keys,
// barlines, chord symbols and lyrics.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/exptniff.h"
#include "QvxTest.h"
#include "support/NiffRifxReader.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// With the page spacing of makescore (20 pixels) at 300 dpi an output unit is 3/720 inch.
constexpr int kUnit = 3;

// Fixture for the NIFF writer. A test builds score_ by hand, write() sends it through the engine
// to out.nif in a fresh folder and reads it back as text lines, and the helpers below search those
// lines. Members are public because the case tables hold lambdas that reach them through an
// EngineNiffTest pointer; protected access through a base pointer would not compile from the
// derived class TEST_F makes.
class EngineNiffTest : public EngineTest {
 public:
  // Output settings are global to the engine, so they are reset both here and in TearDown: a test
  // neither inherits settings from an earlier one nor leaves its own behind.
  void SetUp() override {
    EngineTest::SetUp();
    config_resetoutputsettings();
    dir_ = testenv::MakeTempFolder("niff");
  }
  void TearDown() override {
    config_resetoutputsettings();
    // The looping tests tidy score_ at the end of each round, so this call also meets a score that
    // has been tidied already.
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  // The arguments run system, stave, page, not from the outermost inwards; bar() puts its own bar
  // number first and stays on page 0.
  MScriptStave& stave(int y = 0, int s = 0, int p = 0) { return score_.pages[p].systems[y].staves[s]; }
  MScriptBar& bar(int b, int y = 0, int s = 0) { return stave(y, s).bars[b]; }
  // A chord of one note on position p at column c, its time and basic duration set.
  static MScriptChord timed(int c, int p, niffrat time, niffrat duration = makeniffrat(1, 4)) {
    // Position 0 is the middle line and positions grow downwards, eight units each, so position 2
    // is the second line from the bottom.
    MScriptChord chord = chordat(c, p);
    chord.time = time;
    chord.duration = duration;
    // A ratio of 1/1 leaves the duration as it is; the tuplet case replaces it with 2/3.
    chord.tuplettransform = makeniffrat(1, 1);
    return chord;
  }
  // Bar start times from 0 in whole notes, every stave of every system.
  void starttimes() {
    // Bar b starts at b/1, so bars follow one another a whole note apart whatever they contain.
    // This touches bars only, so it may run before or after the chords are added, but the pages,
    // systems and staves must exist.
    for (int p = 0; p < score_.nofpages; ++p)
      for (int y = 0; y < score_.pages[p].nofsystems; ++y)
        for (int s = 0; s < score_.pages[p].systems[y].nofstaves; ++s)
          for (int b = 0; b < stave(y, s, p).nofbars; ++b) stave(y, s, p).bars[b].starttime = makeniffrat(b, 1);
  }
  // Finds a chord's index in its bar by column, for attachments that refer to symbols by index.
  // Look it up after the last addition to the bar, since an insertion can shift indices. With two
  // chords in one column the first is returned; without a match, -1.
  int symbolat(int b, int c, int y = 0) {
    for (int i = 0; i < bar(b, y).nofsymbols; ++i)
      if (bar(b, y).symbols[i].tag == msym_chord && bar(b, y).symbols[i].chord.flagposn.c == c) return i;
    return -1;
  }
  // Writes the score and walks the file back; the walk must succeed.
  testenv::NiffWalk write(bool grey = true, errortag* tag = nullptr) {
    // The two entry points differ in how they treat chords without a time: the g one writes them
    // as grey notes and the m one leaves them out.
    const filelocation loc = locationof(dir_ / "out.nif");
    errortag t = environ_guard(
        [&] { return grey ? exptNIFFg_mscripttofile(&score_, &loc) : exptNIFFm_mscripttofile(&score_, &loc); });
    if (tag != nullptr) *tag = t;
    else EXPECT_EQ(t, nullptr);
    // These checks use EXPECT because a function that returns a value cannot use ASSERT. After a
    // failure the walk is still returned and the calling test goes on with it.
    testenv::NiffWalk walk = testenv::WalkNiffFile((dir_ / "out.nif").string());
    EXPECT_TRUE(walk.ok()) << walk.error;
    // So every score written through here also has its cross references checked: node counts
    // against the chunks that share an identifier, and string offsets against the string table.
    const std::vector<std::string> faults = testenv::NiffReferenceFaults(walk);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
    return walk;
  }
  // The lines from the n-th "StartStaff" to its "EndStaff".
  static Lines staffof(const Lines& lines, int n = 0) {
    // n counts from 0 over the whole file, so with one stave to a system n is the system's index.
    // The closing "EndStaff" is left out, and too few staves give an empty list.
    auto it = lines.begin();
    for (int k = 0; k <= n; ++k) {
      // From the second round on the search starts one past the last hit; otherwise it would find
      // the same "StartStaff" again.
      it = std::find(k == 0 ? it : it + 1, lines.end(), "StartStaff");
      if (it == lines.end()) return {};
    }
    return Lines(it, std::find(it, lines.end(), "EndStaff"));
  }
  // The run must stand in the lines unbroken and in order, so a case also fails when an unexpected
  // chunk comes between two expected ones.
  static bool holds(const Lines& lines, const Lines& run) {
    return std::search(lines.begin(), lines.end(), run.begin(), run.end()) != lines.end();
  }
  static long count(const Lines& lines, const std::string& line) { return std::count(lines.begin(), lines.end(), line); }
  static long countprefix(const Lines& lines, const std::string& prefix) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  // Coordinates are in output units of 1/720 inch, so callers multiply model units by kUnit first.
  static std::string at(int x, int y) { return "AbsPlacement " + std::to_string(x) + " " + std::to_string(y); }

  MScriptScore score_{};
  fs::path dir_;
};

// A score of one stave and one bar: a crotchet on the middle line at time 0 closed by a barline.
TEST_F(EngineNiffTest, AOneStaveScoreHasTheWholeFrame) {
  makescore(&score_, {1}, 1);
  // Nine bytes hold the eight characters of "page.tif" and the closing zero. The path must come
  // from the engine's heap because it becomes part of score_, which mscrptio_tidyup releases.
  ASSERT_TRUE(heapmem_zalloc(&score_.pages[0].imagefpath, 9));
  std::strcpy(score_.pages[0].imagefpath, "page.tif");
  // The chord goes in ahead of the barline that makescore put in the bar, so it is symbol 0 below
  // and the barline stays last.
  addchord(&bar(0), timed(60, 0, makeniffrat(0, 1)));
  starttimes();
  const testenv::NiffWalk walk = write();
  // Model units times 3. Vertical placements in a stave are taken from its bottom line at 64,
  // hence 192 for the time slices. The stem's free end is seven positions above the middle line: 8
  // * -7 + 32 - 64 = -88, written as -264.
  const int x = kUnit * (mscrptio_xposnofsymbol(&bar(0).symbols[0]) - 0);
  const int barx = kUnit * 400;
  // Some numbers are offsets into the string table, each string taking its length plus a closing
  // zero. "?*?" fills 0 to 3, so "Part_1" is at 4, "Part_2" at 11 and "Times New Roman" at 18, the
  // number in both Font lines. "page.tif" is at 48, the number in PageImage.
  const Lines expected = {
      "CreateStorage", "StartForm", "StartSetupSection", "DefaultCLT", "StartInfo", "Info ISFT Malvoric2", "EndInfo",
      "NiffInfo 6b 2 1 720 -1", "StartParts", "Part 0 4 4 1 0 -1 0", "EndParts", "StringTable 8", "String ?*?",
      "String Part_1", "String Part_2", "String Times New Roman", "String Arial", "String Courier",
      "String page.tif", "String 0", "StartFonts", "Font 18 240 0 -1 0", "Font 18 240 0 -1 2", "EndFonts",
      "EndSetupSection", "StartDataSection", "StartPage", "PageHeader", "Width 6000", "Height 9000",
      "PageImage bm 48 1228800 0 0 0", "StartSystem", "SystemHeader", at(150, 300), "Width 5400", "Height 192",
      "StartStaff", "StaffHeader", "Anchor pghd", at(150, 300), "Width 5400", "Height 192", "StaffLines 5",
      "TimeSlice 1 0/1", at(0, 192), "TimeSlice 2 0/1", at(x, 192), "Stem", "LogicalPlacement 0 1 0",
      at(0, kUnit * (8 * -7 + 32 - 64)), "Height " + std::to_string(kUnit * 56), "Notehead 4 4 1/4", "PartId 0",
      "Voice 0", "TimeSlice 2 1/1", at(kUnit * 400, 192), "Barline 1 1 1", "TimeSlice 1 1/1", at(barx, 192),
      "EndStaff", "EndSystem", "EndPage", "EndDataSection", "EndForm", "DeleteStorage"};
  // The whole list is compared, so adding, dropping or moving one chunk anywhere in the frame
  // fails here. The other tests look only for the part they are about.
  EXPECT_EQ(walk.lines, expected);
  EXPECT_EQ(walk.lengths.size(), 73u);
  EXPECT_EQ(walk.lengths.at("rest"), 6);
  EXPECT_EQ(walk.lengths.at("fntd"), 11);
  EXPECT_EQ(walk.StringAt(4), "Part_1");
  // The chunk length table is 73 pairs, 584 bytes.
  const std::string bytes = readtext(dir_ / "out.nif");
  const size_t clt = bytes.find("clt ");
  ASSERT_NE(clt, std::string::npos);
  // 584 is hexadecimal 248, stored with the high byte first. The length 4 has to be given because
  // the bytes begin with zeros, which would otherwise end the string at once.
  EXPECT_EQ(bytes.substr(clt + 4, 4), std::string("\0\0\x02\x48", 4));
}

// The edge cases of the frame, each a change of the one-stave score.
TEST_F(EngineNiffTest, FrameCases) {
  // Both function pointers take captureless lambdas, so a case gets at the fixture only through
  // its argument. A case that does not set grey is written with grey notes.
  struct {
    const char* name;
    void (*change)(EngineNiffTest*);
    void (*check)(const testenv::NiffWalk&, const Lines&);
    bool grey = true;
  } cases[] = {
      {"an invented stave's header starts with the invisible tag",
       [](EngineNiffTest* t) { t->stave().invented = 1; },
       [](const testenv::NiffWalk&, const Lines& st) {
         // The ASSERT returns from the lambda only, which is enough to keep st[1] and st[2] within
         // range.
         ASSERT_GE(st.size(), 3u);
         EXPECT_EQ(st[1], "StaffHeader");
         EXPECT_EQ(st[2], "Invisible");
       }},
      {"a bar whose first symbol has no time and nothing else at 0 has no measure start",
       [](EngineNiffTest* t) {
         // The chord at time 0 loses its time, leaving 1/4 as the bar's earliest event. Of the two
         // "TimeSlice 1" lines in the whole frame only the closing one remains.
         t->bar(0).symbols[0].chord.time = impossibleniffrat();
         addchord(&t->bar(0), timed(200, 0, makeniffrat(1, 4)));
       },
       [](const testenv::NiffWalk&, const Lines& st) {
         EXPECT_EQ(countprefix(st, "TimeSlice 1 "), 1);  // the stave's final one only
         EXPECT_EQ(count(st, "TimeSlice 2 0/1"), 0);
         EXPECT_EQ(count(st, "TimeSlice 2 1/4"), 1);
       }},
      {"a chord without a time is written with grey notes",
       [](EngineNiffTest* t) { addchord(&t->bar(0), timed(70, 2, impossibleniffrat())); },
       [](const testenv::NiffWalk&, const Lines& st) { EXPECT_EQ(countprefix(st, "Notehead "), 2); }},
      {"and left out without them",
       [](EngineNiffTest* t) { addchord(&t->bar(0), timed(70, 2, impossibleniffrat())); },
       [](const testenv::NiffWalk&, const Lines& st) {
         // Together the two counts show that the note left is the timed one on the middle line,
         // not the untimed one on position 2, which would read "Notehead 4 2".
         EXPECT_EQ(countprefix(st, "Notehead "), 1);
         EXPECT_EQ(count(st, "Notehead 4 4 1/4"), 1);
       },
       false},
      {"a syllable met twice is stored once, one with an extender too",
       [](EngineNiffTest* t) {
         // The second chord has to be in the bar before the syllables are attached, because
         // symbolat looks up the index each one stores.
         addchord(&t->bar(0), timed(200, 0, makeniffrat(1, 4)));
         MScriptStave& st = t->stave();
         engarray(&st.lyriclines, 1);
         st.noflyriclines = 1;
         mscrptio_filldefaultlyricline(&st.lyriclines[0]);
         st.lyriclines[0].abot = 120;
         MScriptLyricElement* e = engarray(&st.lyriclines[0].elements, 2);
         st.lyriclines[0].nofelements = 2;
         for (int k = 0; k < 2; ++k) {
           std::strcpy(e[k].text, "la");
           e[k].attachbar = 0;
           e[k].attachsymbol = t->symbolat(0, k == 0 ? 60 : 200);
         }
         e[1].extender = 1;
       },
       [](const testenv::NiffWalk& w, const Lines& st) {
         EXPECT_EQ(count(w.lines, "String la"), 1);
         // Searching with a zero on both sides matches a whole string, not the tail of a longer
         // one. The hit is the zero before the string, so adding 1 gives the offset the lyric
         // chunks use.
         const int la = int(w.strings.find(std::string("\0la\0", 4)) + 1);
         EXPECT_EQ(count(st, "Lyric " + std::to_string(la) + " 0"), 2);
         // One verse, placed from the line's baseline.
         EXPECT_EQ(count(w.lines, "LyricVerseOffset " + std::to_string(kUnit * (120 - 64)) + " 0"), 1);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makescore(&score_, {1}, 1);
    addchord(&bar(0), timed(60, 0, makeniffrat(0, 1)));
    starttimes();
    // The change comes after the score is complete and timed, so it can override anything set
    // before, and before write(), which reads the result.
    c.change(this);
    const testenv::NiffWalk walk = write(c.grey);
    c.check(walk, staffof(walk.lines));
    mscrptio_tidyup(&score_);
  }
}

TEST_F(EngineNiffTest, EachPageConvertsWithItsOwnSpacing) {
  MScriptScore second{};
  makescore(&second, {1}, 1);
  makescore(&score_, {1}, 1);
  // The page array grows from one element to two. The new element is filled by the assignment
  // below before nofpages admits it.
  ASSERT_TRUE(heapmem_extendarray(&score_.pages, sizeof(MScriptPage), 1, 2));
  score_.pages[1] = second.pages[0];
  score_.nofpages = 2;
  // Only the second score's page array is freed. Its systems and staves were handed over by the
  // plain copy above and now belong to score_; tidying the whole of second would release them
  // twice.
  heapmem_free(&second.pages);
  // The spacing is held in 1024ths of a pixel. At 40 pixels a staff space is 40/300 inch, or 96
  // output units, and has 16 model units, so one model unit becomes 6 instead of 3. The same page,
  // 2000 model units wide, then measures 12000 instead of 6000.
  score_.pages[1].spacing = 40 * 1024;
  starttimes();
  const testenv::NiffWalk walk = write();
  const Lines& l = walk.lines;
  const auto first = std::find(l.begin(), l.end(), "PageHeader");
  // Each search is asserted before the line after its hit is read, as first + 1 would otherwise
  // run past the end.
  ASSERT_NE(first, l.end());
  EXPECT_EQ(*(first + 1), "Width 6000");
  const auto next = std::find(first + 1, l.end(), "PageHeader");
  ASSERT_NE(next, l.end());
  EXPECT_EQ(*(next + 1), "Width 12000");
  // Before the first page the mean spacing (30 pixels) sizes the lyric fonts: 40 units, 18 points.
  EXPECT_EQ(count(l, "Font 18 360 0 -1 0"), 1);
}

// The notation chunks of a bar, each case a bar of the one-stave score and the run of lines
// expected in its stave.
TEST_F(EngineNiffTest, NotationChunkCases) {
  // Each run is searched for as one unbroken piece of the stave. Many end with the line of the
  // next time slice or chunk, which shows that nothing further was written for the symbol.
  struct {
    const char* name;
    void (*make)(EngineNiffTest*);
    Lines run;
  } cases[] = {
      {"a dotted crotchet with a sharp",
       [](EngineNiffTest* t) {
         // The dot leaves the written duration at 1/4 and becomes a chunk of its own. Position 2
         // gives staff step 4 - 2 = 2, counted up from the bottom line, and a stem ending at
         // position 2 - 7 = -5.
         MScriptChord c = timed(60, 2, makeniffrat(0, 1));
         c.notes[0].accid = maccid_Sharp;
         c.naugdots = 1;
         addchord(&t->bar(0), c);
       },
       {"Stem", "LogicalPlacement 0 1 0", at(0, kUnit * (8 * -5 + 32 - 64)), "Height " + std::to_string(kUnit * 56),
        "Notehead 4 2 1/4", "PartId 0", "Voice 0", "Accidental 4", "AugDot", "TimeSlice 2 1/1"}},
      {"three beamed quavers: one identifier, the count on the first",
       [](EngineNiffTest* t) {
         for (int k = 0; k < 3; ++k) {
           MScriptChord c = timed(60 + 80 * k, 0, makeniffrat(k, 8), makeniffrat(1, 8));
           // The values are the beam's identifier, its number of chords, and the beams to the left
           // and to the right. The first chord has none on its left and the last none on its
           // right, so the lines read "Beam 0 1" and then "Beam 1 1".
           c.beam = {0, 3, k == 0 ? 0 : 1, k == 2 ? 0 : 1};
           addchord(&t->bar(0), c);
         }
       },
       {"Beam 0 1", "Nodes 3", "Id 0", "Notehead 4 4 1/8", "PartId 0", "Voice 0", "TimeSlice 2 1/8",
        at(kUnit * 130, 192), "Stem", "LogicalPlacement 0 1 0", at(0, kUnit * (8 * -7 + 32 - 64)),
        "Height " + std::to_string(kUnit * 56), "Beam 1 1", "Id 0"}},
      {"a quaver triplet: the count and ratio on the first",
       [](EngineNiffTest* t) {
         for (int k = 0; k < 3; ++k) {
           // The time steps are the sounding length: a written 1/8 times 2/3 is 1/12. The
           // description gives the same ratio as three eighths in the time of two.
           MScriptChord c = timed(60 + 80 * k, 0, makeniffrat(k, 12), makeniffrat(1, 8));
           c.tupletID = 5;
           c.tuplettransform = makeniffrat(2, 3);
           c.nflags = 1;
           addchord(&t->bar(0), c);
         }
       },
       {"NumberOfFlags 1", "Tuplet", "Id 0", "Nodes 3", "TupletDescription 3/8 2/8 0", "Notehead 4 4 1/8", "PartId 0",
        "Voice 0", "TimeSlice 2 1/12", at(kUnit * 130, 192), "Stem", "LogicalPlacement 0 1 0",
        at(0, kUnit * (8 * -7 + 32 - 64)), "Height " + std::to_string(kUnit * 56), "NumberOfFlags 1", "Tuplet",
        "Id 0", "Notehead 4 4 1/8"}},
      {"two grace notes before a crotchet: -2/32 and -1/32",
       [](EngineNiffTest* t) {
         for (int k = 0; k < 2; ++k) {
           // Both grace notes share time 0 with the crotchet and so stand in its time slice. Their
           // place is measured from the crotchet's column, which gives 90 - 200 = -110 units for
           // the second. Counting down, the one nearest the crotchet gets -1/32.
           MScriptChord c = timed(60 + 30 * k, 0, makeniffrat(0, 1), makeniffrat(1, 8));
           c.notes[0].shape = mshape_Grace;
           addchord(&t->bar(0), c);
         }
         addchord(&t->bar(0), timed(200, 0, makeniffrat(0, 1)));
       },
       {"Height " + std::to_string(kUnit * 56), "Grace -2/32", "Small", "Notehead 4 4 1/8", "PartId 0", "Voice 0",
        "Grace -2/32", "Small", "Stem", "LogicalPlacement 0 1 0",
        at(kUnit * (90 - 200), kUnit * (8 * -7 + 32 - 64)), "Height " + std::to_string(kUnit * 56), "Grace -1/32",
        "Small", "Notehead 4 4 1/8", "PartId 0", "Voice 0", "Grace -1/32", "Small", "Stem"}},
      {"a back-to-back repeat: five chunks in order",
       [](EngineNiffTest* t) { t->bar(0).symbols[t->bar(0).nofsymbols - 1].barline.type = mbarline_Backtobackrepeat; },
       {"RepeatSign 10 2", "Barline 1 1 1", "Barline 2 1 1", "Barline 1 1 1", "RepeatSign 10 1", "TimeSlice 1 1/1"}},
      {"a key of three flats: code 10, eighteen units left of its place",
       [](EngineNiffTest* t) {
         MScriptSymbol k{};
         k.tag = msym_keysig;
         // Flats are negative in the model. In the file they follow the seven sharp keys, so three
         // flats become 7 + 3 = 10.
         k.keysig.key = -3;
         k.keysig.centre = {32, 30};
         k.keysig.timeslice = makeniffrat(0, 1);
         addsymbol(&t->bar(0), k);
       },
       {"TimeSlice 2 0/1", at(kUnit * 30, 192), "KeySig 10", at(-kUnit * 18, 0), "TimeSlice 2 1/1"}},
      {"an invisible rest: a rest of its duration, invisible",
       [](EngineNiffTest* t) {
         MScriptChord c = timed(60, 0, makeniffrat(0, 1), makeniffrat(1, 2));
         c.notes[0].shape = mshape_InvisibleRest;
         c.virtualstem = 1;
         addchord(&t->bar(0), c);
       },
       {"Rest 3 4 1/2", at(0, kUnit * (32 - 64)), "PartId 0", "Voice 0", "Invisible", "TimeSlice 2 1/1"}},
      {"an opening treble clef with no key: a key of none follows",
       [](EngineNiffTest* t) {
         MScriptSymbol k{};
         k.tag = msym_clef;
         k.clef.shape = mclef_Treble;
         // Row 32 is the middle line, yet the clef is written at position 2, the G line, which is
         // staff step 2. The height comes from the clef's shape here, not from its centre.
         k.clef.centre = {32, 10};
         k.clef.timeslice = makeniffrat(0, 1);
         addsymbol(&t->bar(0), k);
       },
       {"TimeSlice 2 0/1", at(kUnit * 10, 192), "Clef 1 2 0", at(-kUnit * 24, kUnit * (8 * 2 + 32 - 64)), "KeySig 0",
        at(0, 0), "TimeSlice 2 1/1"}},
      {"a p at its chord and a crescendo from it to the next chord",
       [](EngineNiffTest* t) {
         addchord(&t->bar(0), timed(60, 0, makeniffrat(0, 1)));
         addchord(&t->bar(0), timed(200, 0, makeniffrat(1, 4)));
         MScriptStave& st = t->stave();
         MScriptDynamic* d = engarray(&st.dynamics, 2);
         st.nofdynamics = 2;
         for (int k = 0; k < 2; ++k) mscrptio_filldefaultdynamic(&d[k]);
         d[0].type = mdyn_p;
         // The time slice stands at column 50, ten left of its chord. The hairpin's start is 70 -
         // 50 = 20 from it and its height 90 - 64 = 26 below the bottom line. Its end at column
         // 190 is exactly the second slice's column, hence 0.
         d[0].r = 80;
         d[0].c = 50;
         d[0].startbar = d[0].startsymbol = 0;
         d[1].type = mdyn_Hairpincres;
         d[1].r = 90;
         d[1].c0 = 70;
         d[1].c1 = 190;
         // A hairpin is tied to its chords by bar and symbol index: it opens at symbol 0 and
         // closes at symbol 1, so it gives two chunks with one identifier, and the node count
         // stands on the first.
         d[1].startbar = d[1].startsymbol = d[1].endbar = 0;
         d[1].endsymbol = 1;
       },
       {"TimeSlice 2 0/1", at(kUnit * 50, 192), "Dynamic 4", at(-kUnit * 8, kUnit * 32), "Stem",
        "LogicalPlacement 0 1 0", at(0, kUnit * (8 * -7 + 32 - 64)), "Height " + std::to_string(kUnit * 56),
        "Notehead 4 4 1/4", "PartId 0", "Voice 0", "Hairpin 2", "Id 0", at(kUnit * 20, kUnit * 26), "Nodes 2",
        "TimeSlice 2 1/4", at(kUnit * 190, 192), "Hairpin 0", at(0, kUnit * 26), "Id 0", "Stem"}},
      {"a multi-bar rest names its bars",
       [](EngineNiffTest* t) {
         MScriptChord c = timed(60, 0, makeniffrat(0, 1), makeniffrat(1, 1));
         c.notes[0].shape = mshape_MultiBarRest;
         // The count is written as text, not as a number. Its string starts at 4 + 7 + 7 + 16 + 6
         // + 8 = 48, the lengths of the six strings before it with their closing zeros.
         c.nofmmrestbars = 4;
         c.virtualstem = 1;
         addchord(&t->bar(0), c);
       },
       // "4" follows "?*?", "Part_1", "Part_2", "Times New Roman", "Arial" and "Courier".
       {"Rest 12 4 1/1", at(0, kUnit * (32 - 64)), "PartId 0", "Voice 0", "Text 48", "TimeSlice 2 1/1"}},
      {"a natural-flat, an accent, a staccato and a trill",
       [](EngineNiffTest* t) {
         MScriptChord c = timed(60, 0, makeniffrat(0, 1));
         // One accidental in the model becomes two chunks, the natural (3) before the flat (2).
         c.notes[0].accid = maccid_NaturalFlat;
         c.accent = c.staccato = c.trill = 1;
         addchord(&t->bar(0), c);
       },
       {"Notehead 4 4 1/4", "PartId 0", "Voice 0", "Accidental 3", "Accidental 2", "Articulation 2", "Articulation 4",
        "Ornament 7", "TimeSlice 2 1/1"}},
      {"common time as a symbol",
       [](EngineNiffTest* t) {
         MScriptSymbol y{};
         y.tag = msym_timesig;
         y.timesig.showasalpha = 1;
         y.timesig.top = y.timesig.bottom = 4;
         y.timesig.centre = {32, 20};
         y.timesig.timeslice = makeniffrat(0, 1);
         addsymbol(&t->bar(0), y);
       },
       // The bottom -1 read back as the unsigned byte it is stored in.
       {"TimeSig -1 255", at(0, 0), "TimeSlice 2 1/1"}},
      {"a stem-down chord of a split stave belongs to its second part",
       [](EngineNiffTest* t) {
         t->stave().voicessplit = 1;
         MScriptChord c = timed(60, 0, makeniffrat(0, 1));
         c.stemup = 0;
         // The stem's free end goes below the note, at position 7: 8 * 7 + 32 - 64 = 24 units
         // under the bottom line. Its length is still 56, and the second number of
         // LogicalPlacement changes from 1 to 2.
         c.flagposn = {mscrptio_noteposntostaver(7), 60};
         addchord(&t->bar(0), c);
       },
       {"Stem", "LogicalPlacement 0 2 0", at(0, kUnit * (8 * 7 + 32 - 64)), "Height " + std::to_string(kUnit * 56),
        "Notehead 4 4 1/4", "PartId 1", "Voice 0"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makescore(&score_, {1}, 1);
    // Bar times can be set before the case adds its symbols, since the symbols carry times of
    // their own.
    starttimes();
    c.make(this);
    const testenv::NiffWalk walk = write();
    const Lines st = staffof(walk.lines);
    EXPECT_TRUE(holds(st, c.run)) << ::testing::PrintToString(st);
    mscrptio_tidyup(&score_);
  }
}

// Two systems, a crotchet ending each one's only bar; a tie (or slur) from the first system's
// chord continues into the second to its chord.
class EngineNiffSlurTest : public EngineNiffTest {
 protected:
  // Builds one slur record on each system and links the two as halves of one curve. With tie false
  // the same geometry makes a slur.
  void make(bool tie) {
    makescore(&score_, {1, 1}, 1);
    addchord(&bar(0, 0), timed(300, 0, makeniffrat(0, 1)));
    addchord(&bar(0, 1), timed(60, 0, makeniffrat(0, 1)));
    addchord(&bar(0, 1), timed(60, 2, makeniffrat(0, 1)));
    // The second system's two chords share a column and a time; separate voices keep them apart.
    // symbolat below returns the first of them, so the curve ends on the note on the middle line.
    bar(0, 1).symbols[1].chord.voiceID = 1;
    starttimes();
    for (int y = 0; y < 2; ++y) {
      MScriptSystem& sys = score_.pages[0].systems[y];
      engarray(&sys.slurs, 1);
      sys.nofslurs = sys.nofslurstheresroomfor = 1;
      MScriptSlurEtc& s = sys.slurs[0];
      mscrptio_filldefaultsluretc(&s);
      s.istie = tie;
      s.radius = -20;
      // Points are row, then column. The first half runs from the chord to column 1800, the right
      // edge of the system, and the second from column 0 to its chord.
      s.leftpt = y == 0 ? MScriptPoint{10, 310} : MScriptPoint{10, 0};
      s.rightpt = y == 0 ? MScriptPoint{10, 1800} : MScriptPoint{10, 50};
      if (y == 0) {
        s.leftattach = {0, 0, 0, 0};
        // A partner is the index of the other half in the neighbouring system's slurs, and -1
        // means none. Each half is attached at one end only and continues through its partner at
        // the other.
        s.nextpartner = 0;
      } else {
        s.rightattach = {0, 0, symbolat(0, 60, 1), 0};
        s.prevpartner = 0;
      }
    }
  }
};

TEST_F(EngineNiffSlurTest, ATieAcrossASystemBreakHasFourNodesWithOneIdentifier) {
  make(true);
  const testenv::NiffWalk walk = write();
  const Lines first = staffof(walk.lines, 0), second = staffof(walk.lines, 1);
  // The four nodes are the first chord, the end of its system, the start of the next system and
  // the last chord. Only the first node carries the count and the direction.
  EXPECT_TRUE(holds(first, {"Notehead 4 4 1/4", "PartId 0", "Voice 0", "Tie", "Id 0", "Nodes 4", "TieDirection 1"}));
  EXPECT_TRUE(holds(first, {"Barline 1 1 1", "Tie", "Id 0", "MultiNodeEndOfSystem", "Anchor tmsl", "TimeSlice 1 1/1"}));
  // Written once at the start of the second system though two chords stand at its time 0.
  EXPECT_EQ(count(second, "MultiNodeStartOfSystem"), 1);
  EXPECT_TRUE(holds(second, {"Tie", "Id 0", "MultiNodeStartOfSystem", "Anchor tmsl", "Stem"}));
  // What follows the closing node may be a note or the next chord's stem. Either way its
  // identifier is followed by no node count and no system mark.
  EXPECT_TRUE(holds(second, {"Notehead 4 4 1/4", "PartId 0", "Voice 0", "Tie", "Id 0", "Notehead"}) ||
              holds(second, {"Notehead 4 4 1/4", "PartId 0", "Voice 0", "Tie", "Id 0", "Stem"}));
  EXPECT_EQ(count(walk.lines, "Tie"), 4);
  EXPECT_EQ(count(walk.lines, "Id 0"), 4);
}

// A system whose first chords stand after time 0: the tie from the previous system comes before
// its first chord all the same.
TEST_F(EngineNiffSlurTest, ATieIntoASystemThatStartsLateComesBeforeItsFirstChord) {
  make(true);
  // Symbols 0 and 1 are the two chords; the barline after them keeps its time. The time slice for
  // 1/4 is then placed at column 60 - 10 = 50.
  for (int i = 0; i < 2; ++i) bar(0, 1).symbols[i].chord.time = makeniffrat(1, 4);
  const testenv::NiffWalk walk = write();
  const Lines second = staffof(walk.lines, 1);
  EXPECT_EQ(count(second, "MultiNodeStartOfSystem"), 1);
  EXPECT_TRUE(holds(second, {"TimeSlice 2 1/4", at(kUnit * 50, 192), "Tie", "Id 0", "MultiNodeStartOfSystem",
                             "Anchor tmsl", "Stem"}));
}

TEST_F(EngineNiffSlurTest, ASlurAcrossASystemBreakCarriesItsCurve) {
  make(false);
  const testenv::NiffWalk walk = write();
  const Lines first = staffof(walk.lines, 0), second = staffof(walk.lines, 1);
  EXPECT_EQ(count(walk.lines, "Slur"), 4);
  EXPECT_TRUE(holds(first, {"Slur", "Id 0", "Nodes 4", "TieDirection 1"}));
  EXPECT_TRUE(holds(first, {"Slur", "Id 0", "MultiNodeEndOfSystem", "Anchor tmsl"}));
  EXPECT_TRUE(holds(second, {"Slur", "Id 0", "MultiNodeStartOfSystem", "Anchor tmsl"}));
  // Each half has a curve of its own, with an outgoing handle at its left node and an incoming one
  // at its right, so two halves give two of each.
  EXPECT_EQ(countprefix(walk.lines, "BezierOutgoing "), 2);
  EXPECT_EQ(countprefix(walk.lines, "BezierIncoming "), 2);
}

TEST_F(EngineNiffSlurTest, ASlurNeitherAttachedNorContinuedIsNotWritten) {
  make(false);
  // The left end keeps its chord, but the right end now has neither a chord nor a partner. The
  // slur is then dropped whole; a lone first node would announce nodes that do not follow.
  score_.pages[0].systems[0].slurs[0].nextpartner = -1;
  score_.pages[0].systems[1].nofslurs = 0;
  const testenv::NiffWalk walk = write();
  EXPECT_EQ(count(walk.lines, "Slur"), 0);
}

// A slur read from a chord back to the same chord (a few pixels long) is written whole: its
// first node, then its closing node, at that chord.
TEST_F(EngineNiffSlurTest, ASlurFromAChordToItselfHasBothNodes) {
  make(false);
  MScriptSlurEtc& s = score_.pages[0].systems[0].slurs[0];
  s.rightattach = s.leftattach;
  s.rightpt = {12, 330};
  s.nextpartner = -1;
  score_.pages[0].systems[1].nofslurs = 0;
  const testenv::NiffWalk walk = write();
  const Lines st = staffof(walk.lines, 0);
  const size_t n = size_t(std::find(st.begin(), st.end(), "Nodes 2") - st.begin());
  // If "Nodes 2" is not found, n equals the size and the test stops here. The bounds cover the
  // reads from n - 2 to n + 7.
  ASSERT_TRUE(n >= 2 && n + 8 < st.size());
  // The first node (identifier, nodes, direction, place, outgoing handle), then the closing one.
  EXPECT_EQ(st[n - 2], "Slur");
  EXPECT_EQ(st[n + 1], "TieDirection 1");
  EXPECT_EQ(st[n + 3].rfind("BezierOutgoing ", 0), 0u);
  EXPECT_EQ(st[n + 4], "Slur");
  EXPECT_EQ(st[n + 5], "Id 0");
  EXPECT_EQ(st[n + 7].rfind("BezierIncoming ", 0), 0u);
  EXPECT_EQ(count(walk.lines, "Slur"), 2);
  EXPECT_EQ(count(walk.lines, "Id 0"), 2);
}

TEST_F(EngineNiffTest, ChordSymbolsTakeTheFileSharpAndFlat) {
  // Type 1 is converted and type 0 is copied as it stands. A flat is recognised only straight
  // after a root letter, so the b in "Cm7b5" stays, and of two flats only the first becomes "@".
  // The last case also shows the limit: 33 characters are cut to 31.
  struct {
    const char* text;
    unsigned char type;
    const char* stored;
  } cases[] = {
      {"F\x87m7", 1, "F#m7"}, {"B\x88", 1, "B@"},   {"Bb7/Eb", 1, "B@7/E@"},
      {"Bb", 0, "Bb"},        {"Cm7b5", 1, "Cm7b5"}, {"Abb/CbbC0123456789012345678901234", 1, "A@b/C@bC01234567890123456789012"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MScriptStaveText t;
    mscrptio_filldefaultstavetext(&t);
    t.type = c.type;
    std::strcpy(t.text, c.text);
    EXPECT_EQ(exptniff_convertstavetext(&t), c.stored);
  }
  // In a file: the chord symbol chunk refers to the converted text.
  makescore(&score_, {1}, 1);
  addchord(&bar(0), timed(60, 0, makeniffrat(0, 1)));
  starttimes();
  MScriptStave& st = stave();
  engarray(&st.texts, 1);
  st.noftexts = 1;
  mscrptio_filldefaultstavetext(&st.texts[0]);
  st.texts[0].type = 1;
  st.texts[0].attachbar = 0;
  st.texts[0].attachsymbol = 0;
  st.texts[0].height = 40;
  std::strcpy(st.texts[0].text, "F\x87m7");
  const testenv::NiffWalk walk = write();
  const int offset = int(walk.strings.find(std::string("\0F#m7\0", 6)) + 1);
  // A failed search gives npos, and adding 1 wraps it to 0, so a positive offset proves that the
  // converted text was found.
  ASSERT_GT(offset, 0);
  EXPECT_TRUE(holds(staffof(walk.lines), {"ChordSymbol " + std::to_string(offset), "FontId 0"}));
}

// The walk's reference check finds a beam chunk that is missing and a lyric that refers into the
// middle of a string.
TEST_F(EngineNiffTest, TheReferenceCheckFindsWhatIsMissing) {
  makescore(&score_, {1}, 1);
  for (int k = 0; k < 2; ++k) {
    MScriptChord c = timed(60 + 80 * k, 0, makeniffrat(k, 8), makeniffrat(1, 8));
    // Chord k has k beams on its left and 1 - k on its right, so the second chord's line is "Beam
    // 1 0".
    c.beam = {0, 2, k, 1 - k};
    addchord(&bar(0), c);
  }
  starttimes();
  const testenv::NiffWalk walk = write();
  testenv::NiffWalk damaged = walk;
  const auto second = std::find(damaged.lines.begin(), damaged.lines.end(), "Beam 1 0");
  ASSERT_NE(second, damaged.lines.end());
  damaged.lines.erase(second, second + 2);  // the chunk and its identifier
  EXPECT_EQ(testenv::NiffReferenceFaults(damaged), std::vector<std::string>{"Beam 0 met 1 times, 2 nodes"});
  // Starting again from the intact walk keeps the first damage out of the second result, which
  // must list exactly one fault. "Part_1" begins at offset 4, so 5 points at its second letter.
  damaged = walk;
  damaged.lines.push_back("Lyric 5 0");  // inside "Part_1"
  EXPECT_EQ(testenv::NiffReferenceFaults(damaged), std::vector<std::string>{"'Lyric 5 0' refers to no string"});
}

TEST_F(EngineNiffTest, AFileThatCannotBeOpenedGivesItsTag) {
  makescore(&score_, {1}, 1);
  starttimes();
  const filelocation loc = locationof(dir_ / "missing" / "out.nif");
  // write() cannot be used here, as it expects a file that can be walked. The guard turns the
  // engine's error into a tag, which is compared as text.
  EXPECT_STREQ(environ_guard([&] { return exptNIFFg_mscripttofile(&score_, &loc); }), "Xopenniff");
}

}  // namespace
