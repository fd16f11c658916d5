// Time signatures, bar times, chord times and voices of hand-made scores.
#include <string>
#include <vector>

#include "Code/Vendrel/mscrutil.h"
#include "Code/Vendrel/timevoic.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;

// Builds small scores symbol by symbol, has the timing code work through them and compares the
// times, voices and bar lengths it leaves in the score. Results are compared mostly as text:
// fractions in lowest terms, "?" for a time not yet set, and a bar's chords as time@voice in
// symbol order. A case makes the score, adds its symbols and only then runs the timing, since
// chords added later stay untimed until a bar update reaches them. Cases that loop reuse the one
// score and release it at the end of each pass.
std::string rat(niffrat r) {
  if (niffratisimpossible(r)) return "?";
  r = niffratreduce(r);
  return std::to_string(getniffrattop(r)) + "/" + std::to_string(getniffratbottom(r));
}

class TimeVoiceTest : public EngineTest {
 protected:
  void TearDown() override {
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  MScriptBar& bar(int b, int s = 0) { return score_.pages[0].systems[0].staves[s].bars[b]; }
  MScriptChord& chord(int b, int i, int s = 0) { return bar(b, s).symbols[i].chord; }
  // A chord with its own beam id; stem up unless down, the head at note position p.
  static MScriptChord note(int column, int p, int shape = mshape_Solid, bool down = false, int beam = -1) {
    MScriptChord c = chordat(column, p);
    c.notes[0].shape = static_cast<unsigned char>(shape);
    // No voice yet: a chord that the timing has not reached still shows -1 in the results.
    c.voiceID = -1;
    // With the column as default id, chords at different columns are not beamed together.
    c.beam.id = beam >= 0 ? beam : column;
    if (down) {
      c.stemup = 0;
      // Positions grow downwards, so the stem's end lies seven positions below the head.
      c.flagposn = {mscrptio_noteposntostaver(p + 7), column};
    }
    return c;
  }
  static MScriptChord rest(int column, int shape, int bars = 0) {
    MScriptChord c = note(column, 0, shape);
    c.virtualstem = 1;
    c.flagposn = {32, column};
    c.nofmmrestbars = bars;
    return c;
  }
  void timesig(int b, int top, int bottom, int column = 20) {
    MScriptSymbol s{};
    s.tag = msym_timesig;
    s.timesig.top = top;
    s.timesig.bottom = bottom;
    s.timesig.centre = {32, column};
    addsymbol(&bar(b), s);
  }
  void crotchets(int b, int n) {
    // Columns 60, 140, 220 and so on, to the right of a signature at the default column 20; cases
    // that place symbols between the crotchets rely on this spacing.
    for (int i = 0; i < n; ++i) addchord(&bar(b), note(60 + 80 * i, 0));
  }
  std::string times(int b, int s = 0) {
    std::string out;
    for (int i = 0; i < bar(b, s).nofsymbols; ++i) {
      const MScriptSymbol& y = bar(b, s).symbols[i];
      if (y.tag != msym_chord) continue;
      if (!out.empty()) out += " ";
      out += rat(y.chord.time) + "@" + std::to_string(y.chord.voiceID);
    }
    return out;
  }
  MScriptScore score_{};
};

// One single-stave score without a printed signature: a list entry for each bar, and the signature
// expected from the guess.
struct openingcase {
  const char* name;
  std::vector<int> crotchetsperbar;  // 0: two minims
  int top, bottom;
};

TEST_F(TimeVoiceTest, OpeningTimeSignatureIsGuessedFromTheBars) {
  // In the first score three bars last 3/4 and one lasts 4/4, and the more frequent length wins.
  // Two minims fill a whole and are reported as 4/4, while two crotchets come out as 1/2, not 2/4.
  const std::vector<openingcase> cases = {
      {"mostly three crotchets", {3, 3, 0, 3}, 3, 4},
      {"two minims a bar", {0, 0, 0}, 4, 4},
      {"two crotchets a bar: half a whole in lowest terms", {2, 2}, 1, 2},
  };
  for (const openingcase& c : cases) {
    SCOPED_TRACE(c.name);
    const int bars = static_cast<int>(c.crotchetsperbar.size());
    makescore(&score_, {1}, bars);
    for (int b = 0; b < bars; ++b) {
      if (c.crotchetsperbar[static_cast<std::size_t>(b)] > 0) {
        crotchets(b, c.crotchetsperbar[static_cast<std::size_t>(b)]);
      } else {
        addchord(&bar(b), note(60, 0, mshape_Minim));
        addchord(&bar(b), note(200, 0, mshape_Minim));
      }
    }
    timevoic_doscore(&score_, 1);
    const timevoic_timesig t = timevoic_getinitialtsig();
    EXPECT_EQ(t.top, c.top);
    EXPECT_EQ(t.bottom, c.bottom);
    EXPECT_FALSE(t.read);
    // Both sides are reduced before they are compared, so a 4/4 signature matches a bar time of
    // 1/1.
    EXPECT_EQ(rat(bar(bars - 1).bartime), rat(makeniffrat(c.top, c.bottom)));
    // The next pass makes a new score in the same member, so this one is released first.
    mscrptio_tidyup(&score_);
  }
}

TEST_F(TimeVoiceTest, APrintedSignatureInTheFirstBarIsTheOpeningOne) {
  makescore(&score_, {1}, 2);
  timesig(0, 3, 4);
  crotchets(0, 3);
  crotchets(1, 3);
  timevoic_doscore(&score_, 1);
  const timevoic_timesig t = timevoic_getinitialtsig();
  EXPECT_EQ(t.top, 3);
  EXPECT_EQ(t.bottom, 4);
  EXPECT_TRUE(t.read);
  // The second bar prints no signature of its own; the 3/4 of the first carries over.
  EXPECT_EQ(times(1), "0/1@0 1/4@0 1/2@0");
  EXPECT_TRUE(bar(1).barok);
}

TEST_F(TimeVoiceTest, AnUpbeatCrotchetMakesAPartialFirstBar) {
  makescore(&score_, {1}, 2);
  timesig(0, 4, 4);
  addchord(&bar(0), note(200, 0));
  crotchets(1, 4);
  timevoic_doscore(&score_, 1);
  // The bar's actual length is the one crotchet, while its nominal length stays that of the
  // signature. The bar still counts as correct, because an opening bar may be partial.
  EXPECT_EQ(rat(mscrptio_actualbartime(&bar(0))), "1/4");
  EXPECT_EQ(rat(bar(0).bartime), "1/1");
  EXPECT_TRUE(bar(0).barok);
  EXPECT_TRUE(timevoic_barmaybepartial(&score_, 0, 0, 0));
  EXPECT_FALSE(timevoic_barmaybepartial(&score_, 0, 0, 1));
  EXPECT_EQ(rat(mscrptio_actualbartime(&bar(1))), "1/1");
  EXPECT_EQ(times(1), "0/1@0 1/4@0 1/2@0 3/4@0");
  EXPECT_EQ(rat(bar(0).symbols[0].timesig.timeslice), "0/1");
}

TEST_F(TimeVoiceTest, AMultiBarRestLastsItsBars) {
  makescore(&score_, {1}, 1);
  timesig(0, 3, 4);
  addchord(&bar(0), rest(200, mshape_MultiBarRest, 8));
  timevoic_doscore(&score_, 1);
  // Eight bars of 3/4 last 24/4, which reduces to 6/1.
  EXPECT_EQ(rat(mscrptio_actualbartime(&bar(0))), "6/1");
  EXPECT_TRUE(bar(0).barok);
}

TEST_F(TimeVoiceTest, AWholeBarRestTakesTheBarsLength) {
  makescore(&score_, {1}, 2);
  timesig(0, 3, 4);
  crotchets(0, 3);
  addchord(&bar(1), rest(200, mshape_SBreveRest));
  timevoic_doscore(&score_, 1);
  // The rest's shape alone would mean a whole note, but here it lasts just the 3/4 of its bar.
  EXPECT_EQ(rat(chord(1, 0).duration), "3/4");
  EXPECT_EQ(times(1), "0/1@0");
  EXPECT_TRUE(bar(1).barok);
}

TEST_F(TimeVoiceTest, GraceChordsJoinTheVoiceTheirStemFollows) {
  for (bool down : {false, true}) {
    SCOPED_TRACE(down ? "grace stem down" : "grace stem up");
    makescore(&score_, {1}, 1);
    // A bar of one crotchet is filled by each of the two voices, which leaves no time for the
    // grace chord: it shares time 0/1 with them, and only its voice depends on the stem.
    timesig(0, 1, 4);
    addchord(&bar(0), note(100, 0, mshape_Grace, down));
    addchord(&bar(0), note(208, -3));                     // stem up, the higher voice
    addchord(&bar(0), note(192, 3, mshape_Solid, true));  // stem down in the same column
    timevoic_doscore(&score_, 1);
    EXPECT_EQ(times(0), down ? "0/1@1 0/1@0 0/1@1" : "0/1@0 0/1@0 0/1@1");
    mscrptio_tidyup(&score_);
  }
}

TEST_F(TimeVoiceTest, AClefAfterTheFirstCrotchetIsTimedAfterIt) {
  makescore(&score_, {1}, 1);
  timesig(0, 4, 4);
  crotchets(0, 4);
  MScriptSymbol clef{};
  clef.tag = msym_clef;
  clef.clef.shape = mclef_Bass;
  // Column 100 lies between the first crotchet at 60 and the second at 140, so the clef takes the
  // second one's time.
  clef.clef.centre = {32, 100};
  addsymbol(&bar(0), clef);
  timevoic_doscore(&score_, 1);
  // Without this flag the case would pass even if the clef were lost from the bar.
  bool seen = false;
  for (int i = 0; i < bar(0).nofsymbols; ++i)
    if (bar(0).symbols[i].tag == msym_clef) {
      EXPECT_EQ(rat(bar(0).symbols[i].clef.timeslice), "1/4");
      seen = true;
    }
  EXPECT_TRUE(seen);
}

TEST_F(TimeVoiceTest, OneBarOrTheRestOfTheScoreIsRedone) {
  makescore(&score_, {1, 1}, 2);
  timesig(0, 3, 4);
  crotchets(0, 3);
  crotchets(1, 3);
  timevoic_doscore(&score_, 1);
  MScriptBar& later = score_.pages[0].systems[1].staves[0].bars[0];
  for (int column : {100, 180, 260}) addchord(&bar(1), note(column, 0));
  addchord(&later, note(60, 0));
  // The new chords at 100, 180 and 260 fall between the timed ones at 60, 140 and 220, and adding
  // them changes no existing time.
  EXPECT_EQ(times(1), "0/1@0 ?@-1 1/4@0 ?@-1 1/2@0 ?@-1");
  // Six crotchets cannot fill 3/4: one voice placed chord after chord, running over the bar.
  timevoic_updatebar(&score_, 0, 0, 1);
  EXPECT_EQ(times(1), "0/1@0 1/4@0 1/2@0 3/4@0 1/1@0 5/4@0");
  // The single-bar update leaves the second system alone; its chord gets a time only from the
  // update that runs on from the given bar.
  EXPECT_TRUE(niffratisimpossible(later.symbols[0].chord.time));
  timevoic_updatefrombar(&score_, 0, 0, 1, 1);
  EXPECT_EQ(later.symbols[0].chord.time, makeniffrat(0, 1));
  EXPECT_EQ(rat(later.bartime), "3/4");
}

TEST_F(TimeVoiceTest, ChordsBeyondAHundredInAStaveBarStayUntimed) {
  makescore(&score_, {1}, 1);
  // The signature matches the content exactly: 101 chords, each made a semiquaver by its two flags
  // below. The bar therefore fails only because one chord is left out, not because the rhythm is
  // wrong. Column 5 keeps the signature left of the first chord at 20.
  timesig(0, 101, 16, 5);
  for (int i = 0; i < 101; ++i) addchord(&bar(0), note(20 + 14 * i, 0, mshape_Solid, false, i));
  for (int i = 0; i < bar(0).nofsymbols; ++i)
    if (bar(0).symbols[i].tag == msym_chord) bar(0).symbols[i].chord.nflags = 2;
  timevoic_doscore(&score_, 0);
  int timed = 0, last = -1;
  for (int i = 0; i < bar(0).nofsymbols; ++i) {
    const MScriptSymbol& y = bar(0).symbols[i];
    if (y.tag != msym_chord) continue;
    // Ends as the symbol index of the rightmost chord, which is not its chord number, since the
    // signature is in the same list.
    last = i;
    if (!niffratisimpossible(y.chord.time)) ++timed;
  }
  EXPECT_EQ(timed, 100);
  EXPECT_TRUE(niffratisimpossible(chord(0, last).time));
  EXPECT_EQ(chord(0, last).voiceID, -1);
  EXPECT_FALSE(bar(0).barok);
}

}  // namespace
