// Attachment of slurs, ties, lyrics, dynamics, flow controls, floating symbols and stave texts to
// the chords of a hand-made score whose voices and times are set by hand.
#include <string>
#include <vector>

#include "Code/Vendrel/attach.h"
#include "Code/Vendrel/config.h"
#include "Code/Vendrel/mscrutil.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;

std::vector<MScriptSlurIndex> changes;
void onchange(int page, int system, int slur) { changes.push_back({page, system, slur}); }

class AttachTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    changes.clear();
  }
  void TearDown() override {
    config_setoutputformat("QVX");
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  MScriptSystem& system(int y) { return score_.pages[0].systems[y]; }
  MScriptStave& stave(int y, int s) { return system(y).staves[s]; }
  MScriptBar& bar(int y, int s, int b = 0) { return stave(y, s).bars[b]; }
  // A timed chord of voice 0 at the stave column (its stem column is 10 to the right).
  static MScriptChord timed(int column, int p, int eighths) {
    MScriptChord c = chordat(column + 10, p);
    c.time = makeniffrat(eighths, 8);
    c.duration = makeniffrat(1, 4);
    return c;
  }
  MScriptSlurEtc& addslur(int y, MScriptPoint left, MScriptPoint right, int radius) {
    MScriptSystem& s = system(y);
    growby1(&s.slurs, s.nofslurs);
    MScriptSlurEtc& slur = s.slurs[s.nofslurs++];
    s.nofslurstheresroomfor = s.nofslurs;
    mscrptio_filldefaultsluretc(&slur);
    slur.leftpt = left;
    slur.rightpt = right;
    slur.radius = radius;
    return slur;
  }
  MScriptLyricElement* lyrics(int y, int s, const std::vector<std::pair<const char*, int>>& syllables) {
    MScriptStave& st = stave(y, s);
    MScriptLyricLine* line = engarray(&st.lyriclines, 1);
    st.noflyriclines = 1;
    mscrptio_filldefaultlyricline(line);
    MScriptLyricElement* e = engarray(&line->elements, static_cast<int>(syllables.size()));
    line->nofelements = static_cast<int>(syllables.size());
    for (std::size_t i = 0; i < syllables.size(); ++i) {
      std::strcpy(e[i].text, syllables[i].first);
      e[i].midc = syllables[i].second;
    }
    return e;
  }
  MScriptScore score_{};
};

TEST_F(AttachTest, SlurEndsTakeTheNearestHeadsAndTiesAreRecognised) {
  makescore(&score_, {2});
  for (int i = 0; i < 4; ++i) addchord(&bar(0, 0), timed(100 * (i + 1), 0, 2 * i));
  bar(0, 0).symbols[3].chord.staccato = 1;
  bar(0, 0).symbols[2].chord.staccato = 1;
  // From above the first head to above the second (row 20 of the system, arched upwards).
  addslur(0, {20, 100}, {20, 200}, -200);
  addslur(0, {20, 300}, {20, 400}, -200);  // both chords staccato: a slur, not a tie
  addslur(0, {20, 200}, {20, 200}, -200);  // no length: left alone
  addslur(0, {20, 150}, {20, 100}, -200);  // runs backwards: left alone
  attach_slurs(&score_, onchange);
  const MScriptSlurEtc* s = system(0).slurs;
  EXPECT_EQ(s[0].leftattach.stave, 0);
  EXPECT_EQ(s[0].leftattach.symbol, 0);
  EXPECT_EQ(s[0].rightattach.symbol, 1);
  EXPECT_TRUE(s[0].istie);
  EXPECT_EQ(s[1].leftattach.symbol, 2);
  EXPECT_EQ(s[1].rightattach.symbol, 3);
  EXPECT_FALSE(s[1].istie);
  for (int i = 2; i < 4; ++i) {
    EXPECT_EQ(s[i].leftattach.stave, -1);
    EXPECT_EQ(s[i].rightattach.stave, -1);
    EXPECT_FALSE(attach_slurisattached(&score_, 0, 0, i));
  }
  EXPECT_TRUE(attach_slurisattached(&score_, 0, 0, 0));
  EXPECT_EQ(changes.size(), 2u);
  // A slur arched downwards looks below the heads: from row 20 nothing lies within 8 above.
  addslur(0, {20, 100}, {20, 200}, 200);
  attach_slurs(&score_, nullptr);
  EXPECT_EQ(system(0).slurs[4].leftattach.stave, -1);
}

TEST_F(AttachTest, SlursBrokenByASystemBreakArePartneredAndShareTheTieFlag) {
  makescore(&score_, {1, 1});
  stave(0, 0).stavelink = 0;
  addchord(&bar(0, 0), timed(300, 0, 6));
  addchord(&bar(1, 0), timed(100, 0, 0));
  addslur(0, {20, 300}, {20, 500}, -200);  // runs past the last chord of its stave
  addslur(1, {22, 10}, {20, 100}, -200);   // starts before the first chord of the next system
  addslur(1, {80, 10}, {20, 100}, -200);   // farther from the first one's end row
  attach_slurs(&score_, nullptr);
  EXPECT_EQ(system(0).slurs[0].nextpartner, 0);
  EXPECT_EQ(system(1).slurs[0].prevpartner, 0);
  EXPECT_EQ(system(1).slurs[1].prevpartner, -1);
  EXPECT_TRUE(system(0).slurs[0].istie);
  EXPECT_TRUE(system(1).slurs[0].istie);
  EXPECT_TRUE(attach_slurisattached(&score_, 0, 0, 0));
  MScriptSymbolIndex right = mscrutil_findrightofslur(&score_, 0, 0, 0);
  EXPECT_EQ(right.system, 1);
  EXPECT_EQ(right.symbol, 0);
  // Redone for one system alone, the partners come back the same.
  attach_slursinonesys(&score_, 0, 1, onchange);
  EXPECT_EQ(system(1).slurs[0].prevpartner, 0);
  EXPECT_EQ(system(0).slurs[0].nextpartner, 0);
  EXPECT_TRUE(changes.empty());
}

TEST_F(AttachTest, ASyllableKeepsAChordNearEnoughForItsLength) {
  struct row {
    const char* text;
    int distance;
    bool attached;
  };
  // 3d - 16n when 8n < d, else d, at most 64.
  for (const row& r : std::vector<row>{{"abcdefghij", 60, true},
                                       {"abcdefghij", 65, false},
                                       {"ab", 30, true},
                                       {"ab", 40, false},
                                       {"a", 26, true},
                                       {"a", 27, false}}) {
    mscrptio_tidyup(&score_);
    makescore(&score_, {1});
    addchord(&bar(0, 0), timed(200, 0, 0));
    MScriptLyricElement* e = lyrics(0, 0, {{r.text, 200 + r.distance}});
    attach_lyrics(&score_);
    EXPECT_EQ(e[0].attachbar >= 0, r.attached) << r.text << " " << r.distance;
    EXPECT_EQ(e[0].attachsymbol, r.attached ? 0 : -1);
  }
}

TEST_F(AttachTest, OneSyllableAChordAndTheLowestChordOfATimeSlice) {
  makescore(&score_, {1});
  addchord(&bar(0, 0), timed(100, 0, 0));
  MScriptChord low = timed(104, 4, 0);  // same time slice, lower
  addchord(&bar(0, 0), low);
  addchord(&bar(0, 0), timed(300, 0, 2));
  MScriptLyricElement* e = lyrics(0, 0, {{"near", 102}, {"far", 120}, {"", 300}});
  for (int i = 0; i < 3; ++i) bar(0, 0).symbols[i].chord.timesliceID = i == 2 ? 1 : 0;
  attach_lyrics(&score_);
  EXPECT_EQ(e[0].attachsymbol, 1);  // the lower chord of the slice
  EXPECT_EQ(e[1].attachbar, -1);    // the farther syllable of the same chord
  EXPECT_EQ(e[2].attachbar, -1);    // no text
}

TEST_F(AttachTest, HairpinsAndMarksMoveToTheStaveWhoseChordsTheyFind) {
  makescore(&score_, {2});
  addchord(&bar(0, 0), timed(100, 0, 0));
  addchord(&bar(0, 0), timed(200, 0, 2));
  MScriptStave& lower = stave(0, 1);
  MScriptDynamic* d = engarray(&lower.dynamics, 3);
  lower.nofdynamics = 3;
  d[0].type = mdyn_Hairpincres;
  d[0].r = -20;  // above the lower stave
  d[0].c0 = 100;
  d[0].c1 = 200;
  d[1].type = mdyn_f;
  d[1].r = -10;
  d[1].c = 190;
  d[2].type = mdyn_p;
  d[2].r = 80;  // below the lower stave: no stave there
  d[2].c = 100;
  attach_dynamics(&score_);
  ASSERT_EQ(stave(0, 0).nofdynamics, 2);
  ASSERT_EQ(lower.nofdynamics, 1);
  const MScriptDynamic& h = stave(0, 0).dynamics[0];
  EXPECT_EQ(h.type, mdyn_Hairpincres);
  EXPECT_EQ(h.r, -20 + 160);
  EXPECT_EQ(h.startsymbol, 0);
  EXPECT_EQ(h.endsymbol, 1);
  const MScriptDynamic& f = stave(0, 0).dynamics[1];
  EXPECT_EQ(f.startsymbol, 1);
  EXPECT_EQ(f.endbar, -1);
  EXPECT_EQ(lower.dynamics[0].type, mdyn_p);
  EXPECT_EQ(lower.dynamics[0].startbar, -1);
}

TEST_F(AttachTest, FlowControlsFloatingSymbolsAndTexts) {
  makescore(&score_, {1});
  addchord(&bar(0, 0), timed(100, 0, 0));
  addchord(&bar(0, 0), timed(200, 0, 2));
  MScriptStave& st = stave(0, 0);
  MScriptFlowControl* f = engarray(&st.flowcontrols, 2);
  st.nofflowcontrols = 2;
  f[0].type = mflow_Segno;
  f[0].c = 160;
  f[1].type = mflow_Ending1;
  f[1].c0 = 110;
  f[1].c1 = 150;
  MScriptFloatingSymbol* fl = engarray(&st.floatingsymbols, 1);
  st.noffloatingsymbols = 1;
  fl[0].c = 101;
  MScriptStaveText* t = engarray(&st.texts, 2);
  st.noftexts = 2;
  std::strcpy(t[0].text, "Am");
  t[0].type = 1;
  t[0].c0 = 120;
  t[0].height = 64;  // reference column 120 + 2 x 64 / 4 = 152
  std::strcpy(t[1].text, "dolce");
  t[1].c0 = 120;
  attach_all(&score_);
  EXPECT_EQ(f[0].startsymbol, 1);
  EXPECT_EQ(f[0].endbar, -1);
  EXPECT_EQ(f[1].startsymbol, 1);
  EXPECT_EQ(f[1].endsymbol, 1);
  EXPECT_EQ(fl[0].symbol, 1);
  EXPECT_EQ(t[0].attachsymbol, 1);
  EXPECT_EQ(t[1].attachsymbol, 0);
}

TEST_F(AttachTest, WithTheNiffFormatChordsWithoutVoicesCount) {
  makescore(&score_, {1});
  MScriptChord c = chordat(110, 0);  // no time
  c.voiceID = -1;
  addchord(&bar(0, 0), c);
  MScriptLyricElement* e = lyrics(0, 0, {{"la", 100}});
  MScriptDynamic* d = engarray(&stave(0, 0).dynamics, 1);
  stave(0, 0).nofdynamics = 1;
  d[0].type = mdyn_mf;
  d[0].r = 90;
  d[0].c = 100;
  attach_all(&score_);
  EXPECT_EQ(e[0].attachbar, -1);
  EXPECT_EQ(stave(0, 0).dynamics[0].startbar, -1);
  config_setoutputformat("NIFF");
  attach_all(&score_);
  EXPECT_EQ(e[0].attachbar, 0);
  EXPECT_EQ(stave(0, 0).dynamics[0].startsymbol, 0);
  config_setoutputformat("NIFFX");
  EXPECT_STREQ(config_outputformat(), "NIFFX");
  attach_lyrics(&score_);
  EXPECT_EQ(e[0].attachbar, -1);
}

}  // namespace
