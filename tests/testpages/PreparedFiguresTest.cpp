// The engine's model of the committed clean pages prepared for its own output (rationalised,
// timed, attached and given its pitches), page by page and with each piece of several pages
// gathered into one score: the opening time signature, the bars the time analysis found
// consistent, the notes right with the onsets in their bars that the time analysis gives, and how
// the attachment left syllables, slurs and ties, against the ground truth; each page's prepared
// score written by the engine's MusicXML 1.0 and 1.1 writers, valid against the DTDs and read
// back note by note. The figures are held a
// little below what is measured; the developer tool prints them per page and per page kind beside
// the notes scored with onsets from the durations in column order:
//   vendrelread --prepared
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "host/resources/HostResources.h"
#include "support/GroundTruth.h"
#include "support/TestEnv.h"
#include "training/PageReading.h"

namespace fs = std::filesystem;

namespace {

// The least share of a figure: right of found (precision) and matched of expected (recall).
struct Least {
  const char* kind;
  double precision, recall;
};

class PreparedFiguresTest : public testing::Test {
 protected:
  void SetUp() override {
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    std::string error;
    ASSERT_TRUE(baseline::StartClean(error)) << error;
  }

  // Checks the summed figures against the table; every kind of the table must be there.
  static void ExpectAtLeast(const baseline::Figures& figures, const std::vector<Least>& least) {
    for (const Least& l : least) {
      auto f = std::find_if(figures.begin(), figures.end(), [&](const baseline::Figure& x) { return x.kind == l.kind; });
      ASSERT_NE(f, figures.end()) << l.kind;
      EXPECT_GE(f->Precision(), l.precision) << l.kind << ": " << f->right << " right of " << f->found << " found";
      EXPECT_GE(f->Recall(), l.recall) << l.kind << ": " << f->matched << " matched of " << f->expected << " expected";
    }
  }
};

// The 300-dpi clean pages, each piece's pages in page order.
std::map<std::string, std::vector<fs::path>> CleanPieces() {
  std::map<std::string, std::vector<fs::path>> pieces;
  for (const fs::path& file : groundtruth::PageTruthFiles()) {
    groundtruth::PageTruth truth;
    std::string error;
    if (groundtruth::ReadPageTruth(file, truth, error) && truth.variant == "clean" && truth.dpi == 300)
      pieces[truth.piece].push_back(file);
  }
  for (auto& [piece, pages] : pieces) std::sort(pages.begin(), pages.end());
  return pieces;
}

}  // namespace

// One stave (spacing 10, top line at row 100) with two crotchets, heads at columns 100 and 200,
// a slur from the first to the second, a tie printed over columns 105-195 and the syllable of the
// second note below it at column 200.
void SmallPage(groundtruth::PageTruth& truth, groundtruth::MusicTruth& music) {
  groundtruth::Stave stave;
  stave.system = stave.staff = 1;
  stave.spacing = 10;
  for (int l = 0; l < 5; ++l) stave.lines.push_back({0, 100.0 + 10 * l, 1000, 100.0 + 10 * l});
  truth.staves.push_back(stave);
  auto sym = [&](const char* kind, int event, double x0, double y0, double x1, double y1) {
    groundtruth::Symbol y;
    y.system = 1;
    y.staff = std::string(kind) == "LyricText" ? 0 : 1;
    y.kind = kind;
    y.event = event;
    y.box = {x0, y0, x1, y1};
    truth.symbols.push_back(y);
  };
  for (int n = 0; n < 2; ++n) {
    groundtruth::Note note;
    note.id = n + 1;
    note.staff = note.voice = 1;
    note.onset = groundtruth::MakeRational(n, 4);
    music.notes.push_back(note);
    sym("NoteHead", n + 1, 95 + 100 * n, 115, 105 + 100 * n, 125);
    groundtruth::Mark slur;
    slur.staff = slur.voice = 1;
    slur.onset = note.onset;
    slur.kind = "slur";
    slur.details = {n == 0 ? "start" : "stop"};
    music.marks.push_back(slur);
  }
  groundtruth::Syllable syllable;
  syllable.id = 3;
  syllable.onset = groundtruth::MakeRational(1, 4);
  music.syllables.push_back(syllable);
  sym("LyricText", 3, 190, 155, 210, 165);
  sym("Tie", 0, 105, 126, 195, 130);
}

// The prepared reading of that page: the syllable attached to the chord with the head at
// `syllablehead`, a slur attached from `slurleft` to `slurright`, the tie's curve flagged `tie`.
pagereading::Reading SmallReading(int syllablehead, int slurleft, int slurright, bool tie) {
  pagereading::Reading r;
  pagereading::Stave st;
  st.top = 100;
  st.bottom = 140;
  st.left = 0;
  st.right = 1000;
  st.spacing = 10;
  pagereading::Word w;
  w.column = 200;
  w.row = 160;
  w.attached = true;
  w.chordheads = {syllablehead};
  st.lyrics.push_back({w});
  pagereading::System sys;
  sys.staves.push_back(st);
  pagereading::Slur slur;
  slur.left = slurleft;
  slur.right = slurright;
  slur.leftstave = slur.rightstave = 0;
  slur.leftcolumn = slurleft;
  slur.rightcolumn = slurright;
  pagereading::Slur curve;
  curve.left = 105;
  curve.right = 195;
  curve.tie = tie;
  sys.slurs = {slur, curve};
  r.systems.push_back(sys);
  return r;
}

TEST(PreparedAttachmentScoreTest, MarksAreRightOnlyOnTheNotesTheyBelongTo) {
  struct Case {
    int syllablehead, slurleft, slurright;
    bool tie;
    int syllables, slurs, ties;  // right
  } cases[] = {
      {200, 100, 200, true, 1, 1, 1},   // all as printed
      {100, 100, 100, false, 0, 0, 0},  // syllable on the first note, slur back to it, tie unflagged
      {203, 96, 290, true, 1, 0, 1},    // heads a little off; the slur's right end on no note
  };
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;
  SmallPage(truth, music);
  for (const Case& c : cases) {
    const baseline::Figures f =
        pagereading::ScoreAttachments(truth, music, SmallReading(c.syllablehead, c.slurleft, c.slurright, c.tie));
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].kind, "prepared.syllables");
    EXPECT_EQ(f[0].expected, 1);
    EXPECT_EQ(f[0].right, c.syllables) << c.syllablehead;
    EXPECT_EQ(f[1].expected, 1);
    EXPECT_EQ(f[1].right, c.slurs) << c.slurleft << "-" << c.slurright;
    EXPECT_EQ(f[2].expected, 1);
    EXPECT_EQ(f[2].found, c.tie ? 1 : 0);
    EXPECT_EQ(f[2].right, c.ties);
  }
}

TEST_F(PreparedFiguresTest, CleanPagesEachPreparedOnItsOwn) {
  baseline::Figures sum;
  int pages = 0;
  const fs::path folder = testenv::MakeTempFolder("prepared");
  for (const auto& [piece, files] : CleanPieces())
    for (const fs::path& file : files) {
      std::string error;
      ASSERT_TRUE(pagereading::MeasurePrepared({file}, sum, error, folder)) << file << ": " << error;
      ++pages;
      // Both MusicXML files are valid against their DTDs.
      for (const char* version : {"1.0", "1.1"}) {
        const fs::path xml = folder / (file.stem().string() + (version[2] == '0' ? ".xml" : ".musicxml"));
        EXPECT_TRUE(testenv::ValidMusicXml(xml, version, folder)) << xml;
      }
    }
  ASSERT_EQ(pages, 17);
  // Measured: notes 1728 right of 2075 read, 2278 printed (1721 with the onsets in column
  // order); opening time signature 14 of 14 printed; 662 of 693 bars consistent; syllables 168
  // of 244 attached, 278 printed; slurs 32 of 36, 32 printed; ties 5 of 5 flagged, 11 printed;
  // the MusicXML files of both versions read back: 1670 notes right within their bars of 2073.
  ExpectAtLeast(sum, {
                         {"prepared.notes", 0.82, 0.74},
                         {"prepared.opening", 0.85, 0.95},
                         {"prepared.barok", 0.94, 0.94},
                         {"prepared.syllables", 0.66, 0.58},
                         {"prepared.slurs", 0.86, 0.95},
                         {"prepared.ties", 0.95, 0.44},
                         {"mxml10.notes", 0.79, 0.72},
                         {"mxml11.notes", 0.79, 0.72},
                     });
  // The time analysis places at least as many notes right in their bars as the column order.
  auto right = [&](const char* kind) {
    return std::find_if(sum.begin(), sum.end(), [&](const baseline::Figure& f) { return f.kind == kind; })->right;
  };
  EXPECT_GE(right("prepared.notes"), right("column.notes"));
}

TEST_F(PreparedFiguresTest, PiecesOfSeveralPagesGatheredIntoOneScore) {
  baseline::Figures sum;
  int pieces = 0;
  for (const auto& [piece, files] : CleanPieces()) {
    if (files.size() < 2) continue;
    std::string error;
    ASSERT_TRUE(pagereading::MeasurePrepared(files, sum, error)) << piece << ": " << error;
    ++pieces;
  }
  ASSERT_EQ(pieces, 2);
  // Measured (the orchestra and the piano etude, two pages each): notes 533 right of 574 read,
  // 575 printed; both opening time signatures; all 204 bars consistent. Neither prints
  // syllables, slurs or ties.
  ExpectAtLeast(sum, {
                         {"prepared.notes", 0.91, 0.91},
                         {"prepared.opening", 0.95, 0.95},
                         {"prepared.barok", 0.97, 0.97},
                     });
}
