// The whole road on the committed test pages: each page read by the program itself, its score
// exported as MusicXML and compared with the piece's events (tests/data/pages/BASELINE.md,
// measure "score"). The default run takes a few pages; every page runs in the slow run
// (-DKANTELO_SLOW_PAGE_TESTS=ON, label "slow", which sets KANTELO_SCORE_ALL_PAGES). Beside them,
// the comparison itself on a small printed bar pair and the MusicXML reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "testpages/PageBaseline.h"
#include "training/GroundTruth.h"
#include "training/ScoreFigures.h"

namespace fs = std::filesystem;

namespace {

using groundtruth::MakeRational;

// --- The comparison --------------------------------------------------------------------------------

// Notes of a measure as "STEP[#|b]OCTAVE/QUARTERS", a chord note prefixed with '+'.
std::string Measures(const std::vector<std::string>& measures) {
  std::ostringstream x;
  x << "<score-partwise><part-list/><part id=\"P1\">";
  for (size_t m = 0; m < measures.size(); ++m) {
    x << "<measure number=\"" << m + 1 << "\">";
    if (m == 0) x << "<attributes><divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time></attributes>";
    std::istringstream notes(measures[m]);
    std::string n;
    while (notes >> n) {
      x << "<note>";
      if (n[0] == '+') {
        x << "<chord/>";
        n = n.substr(1);
      }
      const size_t slash = n.find('/');
      x << "<pitch><step>" << n[0] << "</step>";
      if (n[1] == '#' || n[1] == 'b') x << "<alter>" << (n[1] == '#' ? 1 : -1) << "</alter>";
      x << "<octave>" << n[slash - 1] << "</octave></pitch><duration>" << n.substr(slash + 1)
        << "</duration><voice>1</voice></note>";
    }
    x << "</measure>";
  }
  x << "</part></score-partwise>";
  return x.str();
}

// One stave of two 4/4 bars: C4 E4 G4(half) | C5(whole), barlines at columns 100 and 200, its
// notes printed as `headKind` (fret numbers on a tablature stave are "TabNoteHead").
void TwoBars(groundtruth::PageTruth& page, groundtruth::MusicTruth& music, const char* headKind = "NoteHead") {
  groundtruth::Stave stave;
  stave.system = stave.staff = 1;
  page.staves.push_back(stave);
  for (int b : {2, 3}) {
    groundtruth::Barline bar;
    bar.system = bar.staff = 1;
    bar.kind = "BarLine";
    bar.barNumber = b;
    bar.box = {100.0 * (b - 1) - 1, 0, 100.0 * (b - 1) + 1, 40};
    page.bars.push_back(bar);
  }
  struct {
    int step, octave, onset, x;
  } const kNotes[] = {{0, 4, 0, 20}, {2, 4, 1, 40}, {4, 4, 2, 60}, {0, 5, 4, 120}};
  int id = 1;
  for (const auto& n : kNotes) {
    groundtruth::Note note;
    note.id = id;
    note.staff = note.voice = 1;
    note.onset = MakeRational(n.onset, 4);
    note.step = n.step;
    note.octave = n.octave;
    music.notes.push_back(note);
    groundtruth::Symbol head;
    head.system = head.staff = 1;
    head.kind = headKind;
    head.event = id++;
    head.box = {n.x - 5.0, 10, n.x + 5.0, 18};
    page.symbols.push_back(head);
  }
}

int Get(const scorefigures::Score& s, const std::string& kind, bool found) {
  for (const baseline::Figure& f : s.figures)
    if (f.kind == "score." + kind) return found ? f.right : f.matched;
  ADD_FAILURE() << kind;
  return -1;
}

struct Case {
  const char* what;
  std::vector<std::string> measures;
  // right in bar, from the start, no head, semitone, octave, other step, wrong onset, no measure, extra, full bars
  int expect[10];
};

TEST(ScoreFigures, EachPrintedNoteFallsInItsClass) {
  const Case kCases[] = {
      {"all right", {"C4/1 E4/1 G4/2", "C5/4"}, {4, 4, 0, 0, 0, 0, 0, 0, 0, 2}},
      {"a step off", {"C4/1 F4/1 G4/2", "C5/4"}, {3, 3, 0, 0, 0, 1, 0, 0, 0, 2}},
      {"a semitone off", {"C4/1 Eb4/1 G4/2", "C5/4"}, {3, 3, 0, 1, 0, 0, 0, 0, 0, 2}},
      {"an octave off", {"C4/1 E4/1 G4/2", "C4/4"}, {3, 3, 0, 0, 1, 0, 0, 0, 0, 2}},
      {"a value read long moves the bar and the page after it",
       {"C4/2 E4/1 G4/2", "C5/4"},
       {2, 1, 0, 0, 0, 0, 2, 0, 0, 1}},
      {"a head missing", {"C4/2 G4/2", "C5/4"}, {3, 3, 1, 0, 0, 0, 0, 0, 0, 2}},
      {"a short bar plays the next one early", {"C4/1 E4/1", "C5/4"}, {3, 2, 1, 0, 0, 0, 0, 0, 0, 1}},
      {"a bar missing", {"C4/1 E4/1 G4/2"}, {3, 3, 0, 0, 0, 0, 0, 1, 0, 1}},
      {"an extra chord note", {"C4/1 +A4/1 E4/1 G4/2", "C5/4"}, {4, 4, 0, 0, 0, 0, 0, 0, 1, 2}},
  };
  groundtruth::PageTruth page;
  groundtruth::MusicTruth music;
  TwoBars(page, music);
  const char* const kKinds[] = {"no-head", "semitone", "octave", "other-step", "wrong-onset", "no-measure"};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    scorefigures::ReadScore read;
    std::string error;
    ASSERT_TRUE(scorefigures::ParseMusicXML(Measures(c.measures), read, error)) << error;
    const scorefigures::Score s = scorefigures::ScoreAgainstTruth(page, music, read);
    EXPECT_EQ(Get(s, "bar-notes", false), c.expect[0]);
    EXPECT_EQ(Get(s, "page-notes", false), c.expect[1]);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(Get(s, kKinds[k], false), c.expect[2 + k]) << kKinds[k];
    EXPECT_EQ(Get(s, "extra", true), c.expect[8]);
    EXPECT_EQ(Get(s, "full-bars", true), c.expect[9]);
    EXPECT_EQ(Get(s, "measures", false), int(c.measures.size()));
    EXPECT_EQ(int(s.losses.size()), 4 - c.expect[0]);
  }
}

// A tablature stave's fret numbers are printed notes: read into the score, they count as right, and
// missed, as lost.
TEST(ScoreFigures, FretNumbersOnATablatureStaveAreNotes) {
  groundtruth::PageTruth page;
  groundtruth::MusicTruth music;
  TwoBars(page, music, "TabNoteHead");
  scorefigures::ReadScore read;
  std::string error;
  ASSERT_TRUE(scorefigures::ParseMusicXML(Measures({"C4/1 E4/1 G4/2", "C5/4"}), read, error)) << error;
  scorefigures::Score s = scorefigures::ScoreAgainstTruth(page, music, read);
  EXPECT_EQ(Get(s, "bar-notes", false), 4);
  EXPECT_EQ(Get(s, "extra", true), 0);
  scorefigures::ReadScore missing;
  ASSERT_TRUE(scorefigures::ParseMusicXML(Measures({"C4/1 E4/1", "C5/4"}), missing, error)) << error;
  s = scorefigures::ScoreAgainstTruth(page, music, missing);
  EXPECT_EQ(Get(s, "bar-notes", false), 3);
  EXPECT_EQ(Get(s, "no-head", false), 1);
}

TEST(ScoreFigures, ReadsStavesChordsBackupAndDivisions) {
  // Two staves of one part, divisions 2, the lower stave after a backup; a second part follows.
  const std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE score-partwise><score-partwise><part id=\"P1\"><measure number=\"1\">"
      "<attributes><divisions>2</divisions><time><beats>2</beats><beat-type>4</beat-type></time><staves>2</staves>"
      "</attributes>"
      "<note><pitch><step>D</step><alter>1</alter><octave>5</octave></pitch><duration>2</duration><voice>1</voice>"
      "<staff>1</staff></note>"
      "<note><chord/><pitch><step>F</step><octave>5</octave></pitch><duration>2</duration><voice>1</voice>"
      "<staff>1</staff></note>"
      "<note><grace/><pitch><step>A</step><octave>5</octave></pitch><voice>1</voice><staff>1</staff></note>"
      "<note><rest/><duration>2</duration><voice>1</voice><staff>1</staff></note>"
      "<backup><duration>4</duration></backup>"
      "<note><pitch><step>C</step><octave>3</octave></pitch><duration>1</duration><voice>2</voice><staff>2</staff></note>"
      "</measure><measure number=\"2\"/></part>"
      "<part id=\"P2\"><measure number=\"1\"><note><rest/><duration>1</duration><voice>1</voice></note></measure>"
      "<measure number=\"2\"><note><unpitched><display-step>E</display-step><display-octave>4</display-octave>"
      "</unpitched><duration>1</duration><voice>1</voice></note></measure></part></score-partwise>";
  scorefigures::ReadScore read;
  std::string error;
  ASSERT_TRUE(scorefigures::ParseMusicXML(xml, read, error)) << error;
  EXPECT_EQ(read.staves, 3);
  EXPECT_EQ(read.measures, 2);
  // stave, measure, rest, diatonic, alter, onset in bar and from the start in eighths
  const int kExpected[][7] = {{0, 0, 0, 5 * 7 + 1, 1, 0, 0}, {0, 0, 0, 5 * 7 + 3, 0, 0, 0}, {0, 0, 1, 0, 0, 2, 2},
                              {1, 0, 0, 3 * 7, 0, 0, 0},     {2, 0, 1, 0, 0, 0, 0},        {2, 1, 0, 4 * 7 + 2, 0, 0, 4}};
  ASSERT_EQ(read.notes.size(), std::size(kExpected));
  for (size_t i = 0; i < read.notes.size(); ++i) {
    const scorefigures::ReadNote& n = read.notes[i];
    const int* e = kExpected[i];
    EXPECT_EQ(std::vector<int>({n.stave, n.measure, n.rest, n.diatonic, n.alter}),
              std::vector<int>(e, e + 5)) << i;
    EXPECT_TRUE(n.inBar == MakeRational(e[5], 8)) << i;
    EXPECT_TRUE(n.fromStart == MakeRational(e[6], 8)) << i;
  }
  // The upper stave fills 2/4; the lower stave's voice does not; the empty measure does not.
  EXPECT_EQ(read.measureStaves, 6);
  EXPECT_EQ(read.fullMeasures, 0);
  EXPECT_FALSE(scorefigures::ParseMusicXML("<score-timewise/>", read, error));
}

// Measures are shared by every part: a part that shows no time signature of its own (a voice whose
// stave first appears after a system of the piano alone) plays in the time the other parts show.
TEST(ScoreFigures, APartWithoutATimeSignatureTakesTheScoresTime) {
  const std::string xml =
      "<score-partwise><part id=\"P1\">"
      "<measure number=\"1\"><note><rest measure=\"yes\"/><duration>3</duration><voice>1</voice></note></measure>"
      "<measure number=\"2\"><note><pitch><step>B</step><octave>4</octave></pitch><duration>3</duration>"
      "<voice>1</voice></note></measure></part>"
      "<part id=\"P2\"><measure number=\"1\"><attributes><divisions>1</divisions><time><beats>3</beats>"
      "<beat-type>4</beat-type></time></attributes><note><pitch><step>G</step><octave>3</octave></pitch>"
      "<duration>3</duration><voice>1</voice></note></measure>"
      "<measure number=\"2\"><note><pitch><step>D</step><octave>3</octave></pitch><duration>2</duration>"
      "<voice>1</voice></note></measure></part></score-partwise>";
  scorefigures::ReadScore read;
  std::string error;
  ASSERT_TRUE(scorefigures::ParseMusicXML(xml, read, error)) << error;
  EXPECT_EQ(read.measureStaves, 4);
  // Both measures of the first part fill 3/4; the second part's last measure falls short.
  EXPECT_EQ(read.fullMeasures, 3);
}

// Repeat barlines are counted in the first part (the parts below repeat its bars) against the
// page's barlines whose glyph opens (a start repeat) or closes (an end repeat) with dots, each bar
// number of a system once: a repeat read where none is printed is found but not right.
TEST(ScoreFigures, RepeatBarlinesAreCountedAgainstThePage) {
  const auto barline = [](int measure, const char* location, const char* direction) {
    return "<measure number=\"" + std::to_string(measure) + "\"><barline location=\"" + location +
           "\"><repeat direction=\"" + direction + "\"/></barline></measure>";
  };
  const std::string part = barline(1, "left", "forward") + barline(2, "right", "backward") +
                           barline(3, "right", "backward");
  const std::string xml = "<score-partwise><part id=\"P1\">" + part + "</part><part id=\"P2\">" + part +
                          "</part></score-partwise>";
  scorefigures::ReadScore read;
  std::string error;
  ASSERT_TRUE(scorefigures::ParseMusicXML(xml, read, error)) << error;
  EXPECT_EQ(read.forwardRepeats, 1);
  EXPECT_EQ(read.backwardRepeats, 2);

  groundtruth::PageTruth page;
  groundtruth::MusicTruth music;
  TwoBars(page, music);
  page.bars[0].glyph = ":|.";  // an end repeat on the stave and across the system: one
  groundtruth::Barline span = page.bars[0];
  span.staff = 0;
  span.kind = "SpanBar";
  page.bars.push_back(span);
  page.bars[1].glyph = ":..:";  // both
  const scorefigures::Score s = scorefigures::ScoreAgainstTruth(page, music, read);
  const auto it = std::find_if(s.figures.begin(), s.figures.end(),
                               [](const baseline::Figure& f) { return f.kind == "score.repeats"; });
  ASSERT_NE(it, s.figures.end());
  // found 3, right 1 forward + 2 backward, printed 1 forward + 2 backward
  EXPECT_EQ(std::vector<int>({it->found, it->right, it->expected, it->matched}), std::vector<int>({3, 3, 3, 3}));
  page.bars[1].glyph = "|";
  const scorefigures::Score fewer = scorefigures::ScoreAgainstTruth(page, music, read);
  for (const baseline::Figure& f : fewer.figures)
    if (f.kind == "score.repeats") {
      EXPECT_EQ(std::vector<int>({f.found, f.right, f.expected, f.matched}), std::vector<int>({3, 1, 1, 1}));
    }
}

TEST(ScoreFigures, APickUpFillsWhenItsVoicesEndTogether) {
  // A crotchet before a 3/4 bar, in two voices: the pick-up fills when both voices reach the same
  // length, and only when it is marked implicit; a short bar after it never fills.
  struct {
    const char* first;
    const char* second;
    int full;
  } const kCases[] = {
      {"<measure number=\"0\" implicit=\"yes\">", "<duration>1</duration>", 2},
      {"<measure number=\"0\" implicit=\"yes\">", "<duration>2</duration>", 1},
      {"<measure number=\"1\">", "<duration>1</duration>", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.first) + c.second);
    const std::string xml =
        std::string("<?xml version=\"1.0\"?><score-partwise><part id=\"P1\">") + c.first +
        "<attributes><divisions>1</divisions><time><beats>3</beats><beat-type>4</beat-type></time></attributes>"
        "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1</duration><voice>1</voice></note>"
        "<backup><duration>1</duration></backup>"
        "<note><rest/>" + c.second + "<voice>2</voice></note></measure>"
        "<measure number=\"2\"><note><pitch><step>D</step><octave>5</octave></pitch><duration>3</duration>"
        "<voice>1</voice></note></measure></part></score-partwise>";
    scorefigures::ReadScore read;
    std::string error;
    ASSERT_TRUE(scorefigures::ParseMusicXML(xml, read, error)) << error;
    EXPECT_EQ(read.measureStaves, 2);
    EXPECT_EQ(read.fullMeasures, c.full);
  }
}

// The rhythm checker's marks (optexport --bad-bars) found among the read measures by part, system
// and bar within the system: the doubtful bars counted, and the measures that neither fill their
// time signature nor are marked, and the marks that meet no measure, listed.
TEST(ScoreFigures, EveryBarFillsItsTimeOrIsMarkedDoubtful) {
  struct {
    const char* what;
    std::vector<std::string> measures;
    bool secondSystem;  // the second measure starts a new system
    const char* marks;
    int doubtful;
    std::vector<std::string> unmarked, stray;
  } const kCases[] = {
      {"every bar full, none marked", {"C4/1 E4/1 G4/2", "C5/4"}, false, "bars 2\ndoubtful 0\n", 0, {}, {}},
      {"a short bar not marked", {"C4/1 E4/1", "C5/4"}, false, "bars 2\ndoubtful 0\n", 0, {"staff 1 measure 1"}, {}},
      {"a short bar marked", {"C4/1 E4/1", "C5/4"}, false, "bars 2\ndoubtful 1\nbar 0 0 0\n", 1, {}, {}},
      {"a full bar marked counts", {"C4/1 E4/1 G4/2", "C5/4"}, false, "bars 2\ndoubtful 1\nbar 0 0 1\n", 1, {}, {}},
      {"a mark in the second system", {"C4/1 E4/1 G4/2", "C5/2"}, true, "bars 2\ndoubtful 1\nbar 0 1 0\n", 1, {}, {}},
      {"a mark on the first system's second bar misses the next system",
       {"C4/1 E4/1 G4/2", "C5/2"}, true, "bars 2\ndoubtful 1\nbar 0 0 1\n", 0, {"staff 1 measure 2"},
       {"part 0 system 0 bar 1"}},
      {"a mark on a part not read", {"C4/1 E4/1 G4/2", "C5/4"}, false, "bars 2\ndoubtful 1\nbar 1 0 0\n", 0, {},
       {"part 1 system 0 bar 0"}},
  };
  groundtruth::PageTruth page;
  groundtruth::MusicTruth music;
  TwoBars(page, music);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    std::string xml = Measures(c.measures);
    if (c.secondSystem) {
      const std::string second = "<measure number=\"2\">";
      xml.replace(xml.find(second), second.size(), second + "<print new-system=\"yes\"/>");
    }
    scorefigures::ReadScore read;
    std::string error;
    ASSERT_TRUE(scorefigures::ParseMusicXML(xml, read, error)) << error;
    ASSERT_TRUE(scorefigures::ParseBadBars(c.marks, read, error)) << error;
    const scorefigures::Score s = scorefigures::ScoreAgainstTruth(page, music, read);
    const auto f = std::find_if(s.figures.begin(), s.figures.end(),
                                [](const baseline::Figure& x) { return x.kind == "score.doubtful-bars"; });
    ASSERT_NE(f, s.figures.end());
    EXPECT_EQ(f->found, 2);
    EXPECT_EQ(f->right, c.doubtful);
    EXPECT_EQ(f->expected - f->matched, int(c.unmarked.size()));
    EXPECT_EQ(s.unmarked, c.unmarked);
    EXPECT_EQ(s.strayMarks, c.stray);
  }
  scorefigures::ReadScore read;
  std::string error;
  EXPECT_FALSE(scorefigures::ParseBadBars("bars 2\nbar 0 1\n", read, error));
  EXPECT_FALSE(scorefigures::ParseBadBars("doubtful 1 2\n", read, error));
  EXPECT_FALSE(scorefigures::ParseBadBars("bad 1\n", read, error));
}

// The measures of a multi-bar rest (the first announcing them with "multiple-rest") take the one
// place in their system that the rest's bar has in the saved score, where the rhythm checker's
// marks point; they still count as measures and play their length.
TEST(ScoreFigures, TheMeasuresOfAMultiBarRestShareTheirBarsPlace) {
  const std::string rest = "<note><rest/><duration>4</duration><voice>1</voice></note>";
  const std::string xml =
      "<?xml version=\"1.0\"?><score-partwise><part id=\"P1\"><measure number=\"1\"><attributes>"
      "<divisions>1</divisions><time><beats>4</beats><beat-type>4</beat-type></time><measure-style>"
      "<multiple-rest>3</multiple-rest></measure-style></attributes>" + rest + "</measure><measure number=\"2\">" +
      rest + "</measure><measure number=\"3\">" + rest + "</measure><measure number=\"4\"><note><pitch>"
      "<step>C</step><octave>5</octave></pitch><duration>4</duration><voice>1</voice></note></measure>"
      "<measure number=\"5\">" + rest + "</measure></part></score-partwise>";
  scorefigures::ReadScore read;
  std::string error;
  ASSERT_TRUE(scorefigures::ParseMusicXML(xml, read, error)) << error;
  EXPECT_EQ(read.measures, 5);
  EXPECT_EQ(read.fullMeasures, 5);
  std::vector<int> places;
  for (const scorefigures::ReadBar& b : read.bars) places.push_back(b.inSystem);
  EXPECT_EQ(places, (std::vector<int>{0, 0, 0, 1, 2}));
  ASSERT_EQ(read.notes.size(), 5u);
  EXPECT_EQ(read.notes[3].fromStart, MakeRational(3, 1));
}

// --- The committed pages ---------------------------------------------------------------------------

class ScoreFiguresTest : public testing::TestWithParam<fs::path> {};

fs::path Page(const char* key) { return fs::path(KANTELO_TEST_DATA_DIR) / "pages" / (std::string(key) + ".txt"); }

std::vector<fs::path> AllPages() {
  return std::getenv("KANTELO_SCORE_ALL_PAGES") ? groundtruth::PageTruthFiles() : std::vector<fs::path>{};
}

}  // namespace

// The page's figures are the baseline's (with the bars that neither fill their time signature nor
// are marked doubtful, listed here), and every bar the rhythm checker marks is a read measure.
TEST_P(ScoreFiguresTest, ReadsTheScoreAsWellAsTheBaseline) {
  std::string error;
  ASSERT_TRUE(baseline::StartClean(error)) << error;
  scorefigures::Score score;
  ASSERT_TRUE(scorefigures::ScorePage(GetParam(), score, error)) << error;
  pagebaseline::ExpectAsBaseline(GetParam(), score.figures);
  for (const std::string& bar : score.unmarked) std::printf("neither full nor marked doubtful: %s\n", bar.c_str());
  for (const std::string& mark : score.strayMarks) ADD_FAILURE() << "marked doubtful but not read: " << mark;
}

INSTANTIATE_TEST_SUITE_P(Pages, ScoreFiguresTest,
                         testing::Values(Page("05-piano-minuet/05-piano-minuet-p1-300-clean"),
                                         Page("03-note-values/03-note-values-p1-300-clean"),
                                         Page("06-song/06-song-p1-300-clean"),
                                         Page("15-song-intro/15-song-intro-p1-300-clean")),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
INSTANTIATE_TEST_SUITE_P(AllPages, ScoreFiguresTest, testing::ValuesIn(AllPages()),
                         [](const testing::TestParamInfo<fs::path>& info) { return pagebaseline::TestName(info.param); });
