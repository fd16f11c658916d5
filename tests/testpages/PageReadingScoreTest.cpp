// The scoring of a page's reading against its ground truth, on a small page made in the test:
// one system of one stave with two bars of 3/4; a note is right when its stave, pitch and onset
// in its bar are right, and a note that is not is put down to what went wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "training/PageReading.h"

using namespace pagereading;
using groundtruth::MakeRational;

namespace {

// A stave with its top line at row 100, spacing 10, from column 100 to 700; barlines at columns
// 400 and 700. Bar 1: C5 crotchet, E5 crotchet, a crotchet rest. Bar 2: a chord G4+B4 minim,
// then F#5 crotchet. The piece starts at onset 0; bar 2 at 3/4.
struct page {
  groundtruth::PageTruth truth;
  groundtruth::MusicTruth music;

  page() {
    groundtruth::Stave st;
    st.system = 1;
    st.staff = 1;
    st.spacing = 10;
    for (int l = 0; l < 5; ++l) st.lines.push_back({100, 100.0 + 10 * l, 700, 100.0 + 10 * l});
    truth.staves.push_back(st);
    for (double x : {400.0, 700.0}) {
      groundtruth::Barline b;
      b.system = 1;
      b.staff = 1;
      b.kind = "BarLine";
      b.box = {x - 1, 100, x + 1, 140};
      truth.bars.push_back(b);
    }
    note(1, 150, 0, 4, 0, 5, 0, 2, 1);      // C5: third space, staff position 1
    note(2, 250, 1, 4, 2, 5, 0, 2, 3);      // E5: top space, position 3
    rest(3, 350, 2, 4);
    note(4, 450, 3, 4, 4, 4, 0, 1, -3, 1);  // G4: second line, position -3
    note(5, 450, 3, 4, 6, 4, 0, 1, -1, 1);  // B4: middle line, position -1
    note(6, 600, 5, 4, 3, 5, 1, 2, 4);      // F#5: top line, position 4
  }
  // A note at onset num/den whole notes, of value 1/2^log, at a staff position.
  void note(int id, double x, int num, int den, int step, int octave, int alter, int log, int position,
            int chord = 0) {
    groundtruth::Note n;
    n.id = id;
    n.staff = 1;
    n.onset = MakeRational(num, den);
    n.duration.log = log;
    n.duration.scale = MakeRational(1, 1);
    n.step = step;
    n.octave = octave;
    n.alter = MakeRational(alter, 1);
    n.chord = chord;
    music.notes.push_back(n);
    const double row = 120 - 5 * position;  // the middle line is at row 120
    symbol("NoteHead", id, {x - 6, row - 5, x + 6, row + 5}, std::to_string(position));
  }
  void rest(int id, double x, int num, int den) {
    groundtruth::Rest r;
    r.id = id;
    r.staff = 1;
    r.onset = MakeRational(num, den);
    r.duration.log = 2;
    music.rests.push_back(r);
    symbol("Rest", id, {x - 5, 110, x + 5, 130}, "2");
  }
  void symbol(const char* kind, int event, const groundtruth::Box& box, const std::string& detail) {
    groundtruth::Symbol s;
    s.system = 1;
    s.staff = 1;
    s.kind = kind;
    s.event = event;
    s.box = box;
    s.detail = detail;
    truth.symbols.push_back(s);
  }
};

Chord chordof(int column, int log, std::vector<Note> notes, int num, int den) {
  Chord c;
  c.left = column - 6;
  c.right = column + 6;
  c.log = log;
  c.onset = MakeRational(num, den);
  for (Note& n : notes) n.column = column;
  c.notes = std::move(notes);
  return c;
}

Note pitch(int step, int octave, int alter = 0) {
  Note n;
  n.step = step;
  n.octave = octave;
  n.alter = alter;
  return n;
}

// The reading of the page as it is printed.
Reading rightreading() {
  Stave st;
  st.top = 100;
  st.bottom = 140;
  st.spacing = 10;
  st.left = 100;
  st.right = 700;
  Bar one, two;
  one.left = 100;
  one.right = 400;
  one.chords = {chordof(150, 2, {pitch(0, 5)}, 0, 1), chordof(250, 2, {pitch(2, 5)}, 1, 4)};
  Chord rest = chordof(350, 2, {}, 1, 2);
  rest.rest = true;
  one.chords.push_back(rest);
  two.left = 400;
  two.right = 700;
  two.chords = {chordof(450, 1, {pitch(4, 4), pitch(6, 4)}, 0, 1), chordof(600, 2, {pitch(3, 5, 1)}, 1, 2)};
  st.bars = {one, two};
  System sys;
  sys.staves.push_back(st);
  Reading r;
  r.initResult = r.staveResult = r.readResult = 0;
  r.systems.push_back(sys);
  return r;
}

Bar& barof(Reading& r, int b) { return r.systems[0].staves[0].bars[b]; }

}  // namespace

TEST(PageReadingScoreTest, EachWrongNoteIsCountedOnceWithItsCause) {
  const page p;
  struct change {
    const char* what;
    void (*apply)(Reading&);
    int rightnotes;
    const char* cause;  // the one loss, or null
    int rightdurations;
  };
  const change changes[] = {
      {"read as printed", [](Reading&) {}, 5, nullptr, 5},
      {"a note a step too high", [](Reading& r) { barof(r, 0).chords[1].notes[0].step = 3; }, 4, "wrong pitch", 4},
      {"a sharp missed", [](Reading& r) { barof(r, 1).chords[1].notes[0].alter = 0; }, 4, "wrong alteration", 4},
      {"a head of the chord missed", [](Reading& r) { barof(r, 1).chords[0].notes.pop_back(); }, 4, "no head", 4},
      {"a note a crotchet late", [](Reading& r) { barof(r, 1).chords[1].onset = MakeRational(3, 4); }, 4, "wrong onset", 4},
      {"a minim read as a crotchet", [](Reading& r) { barof(r, 1).chords[0].log = 2; }, 5, nullptr, 3},
      {"the barline between the bars missed: the second bar's notes come too late in the first",
       [](Reading& r) {
         Bar& one = barof(r, 0);
         one.right = 700;
         for (Chord c : barof(r, 1).chords) {
           c.onset = groundtruth::MakeRational(c.onset.num * 4 + 3 * c.onset.den, c.onset.den * 4);
           one.chords.push_back(c);
         }
         r.systems[0].staves[0].bars.pop_back();
       },
       2, "wrong onset", 2},
  };
  for (const change& c : changes) {
    SCOPED_TRACE(c.what);
    Reading r = rightreading();
    c.apply(r);
    const Score s = ScoreReading(p.truth, p.music, r);
    const baseline::Figure* notes = s.Find("read.notes");
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->expected, 5);
    EXPECT_EQ(notes->matched, c.rightnotes);
    EXPECT_EQ(notes->right, c.rightnotes);
    EXPECT_EQ(s.Find("read.durations")->right, c.rightdurations);
    if (c.cause == nullptr) {
      EXPECT_TRUE(s.losses.empty());
    } else {
      ASSERT_FALSE(s.losses.empty());
      EXPECT_EQ(s.losses.front().cause, c.cause);
      EXPECT_EQ(int(s.losses.size()), 5 - c.rightnotes);
    }
    EXPECT_EQ(s.Find("read.rests")->right, 1);
    EXPECT_EQ(s.Find("read.systems")->right, 1);
  }
}
