// The "<note>" elements the engine's MusicXML writers write for the chords of hand-made prepared
// scores: pitches, rests, durations, grace chords, types, tuplets, beams, slurs and lyrics.
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Code/Vendrel/config.h"
#include "Code/Vendrel/exptmxml.h"
#include "Code/Vendrel/exptutil.h"
#include "Code/Vendrel/sdkoutput.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;

class MusicXmlNotesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    config_resetoutputsettings();
  }
  void TearDown() override {
    config_resetoutputsettings();
    mscrptio_tidyup(&score_);
    EngineTest::TearDown();
  }
  MScriptBar& bar(int b) { return score_.pages[0].systems[0].staves[0].bars[b]; }
  MScriptChord& chord(int b, int symbol) { return bar(b).symbols[symbol].chord; }
  void timesig(int b, int top, int bottom) {
    MScriptSymbol y{};
    y.tag = msym_timesig;
    y.timesig.top = top;
    y.timesig.bottom = bottom;
    y.timesig.centre = {32, 20};
    addsymbol(&bar(b), y);
  }
  // Crotchets on note position p, each in a beam group of its own.
  void crotchets(int b, int n, int p = 0) {
    for (int i = 0; i < n; ++i) {
      MScriptChord c = chordat(60 + 80 * i, p);
      c.voiceID = -1;
      c.beam.id = 60 + 80 * i;
      addchord(&bar(b), c);
    }
  }
  void prepare() { ASSERT_EQ(environ_guard([&] { return preparescoreforsdkoutput(&score_); }), nullptr); }
  MScriptLyricElement* lyrics(const std::vector<const char*>& texts) {
    MScriptStave& st = score_.pages[0].systems[0].staves[0];
    MScriptLyricLine* line = engarray(&st.lyriclines, 1);
    st.noflyriclines = 1;
    mscrptio_filldefaultlyricline(line);
    MScriptLyricElement* e = engarray(&line->elements, static_cast<int>(texts.size()));
    line->nofelements = static_cast<int>(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) std::strcpy(e[i].text, texts[i]);
    return e;
  }
  // The lines written for the chords of bar b from symbol first to last, without indentation,
  // one string; the stave walk's cursor in cursor_.
  std::string write(int b, int first, int last, int divisions = 1) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    mxml_resetstate(&state_, f);
    state_.divisionforscore = divisions;
    cursor_ = 0;
    std::string out;
    errortag tag = environ_guard([&] {
      setupxmlbeaminfoforbar(&bar(b), &state_.beams);
      for (int s = first; s <= last; ++s) {
        mxmlat at{&score_, 0, 0, 0, b, s, 0, 1, true, true};
        EXPECT_TRUE(writechorddata(&state_, at, &cursor_));
      }
    });
    EXPECT_EQ(tag, nullptr);
    EXPECT_EQ(state_.text.indentationlevel, 0);
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
      if (c != '\t') out += char(c);
    std::fclose(f);
    return out;
  }
  static int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  }
  MScriptScore score_{};
  mxmlstate state_;
  long cursor_ = 0;
};

TEST_F(MusicXmlNotesTest, ACrotchetIsWrittenWhole) {
  makescore(&score_, {1}, 1);
  timesig(0, 1, 4);
  crotchets(0, 1);
  prepare();
  chord(0, 1).staccato = 1;
  chord(0, 1).notes[0].accid = maccid_Natural;
  EXPECT_EQ(write(0, 1, 1, 2),
            "<note>\n<pitch>\n<step>B</step>\n<octave>4</octave>\n</pitch>\n<duration>2</duration>\n"
            "<voice>1</voice>\n<type>quarter</type>\n<accidental>natural</accidental>\n<stem>up</stem>\n"
            "<notations>\n<articulations>\n<staccato/>\n</articulations>\n</notations>\n</note>\n");
  EXPECT_EQ(cursor_, 2);
  EXPECT_EQ(state_.lastmxmlvoiceoutput, 1);
}

TEST_F(MusicXmlNotesTest, AChordOfThreeNotesCarriesBeamsAndLyricsOnItsFirstNoteOnly) {
  makescore(&score_, {1}, 1);
  timesig(0, 2, 8);
  crotchets(0, 2);
  MScriptLyricElement* e = lyrics({"la"});
  prepare();
  for (int s = 1; s <= 2; ++s) {
    MScriptChord& c = chord(0, s);
    c.duration = makeniffrat(1, 8);
    c.nflags = 1;
    c.beam = {0, 2, s == 1 ? 0 : 1, s == 1 ? 1 : 0};
  }
  MScriptChord& c = chord(0, 1);
  c.nofnotes = 3;
  c.notes[1] = c.notes[0];
  c.notes[2] = c.notes[0];
  c.notes[1].p = -2;
  c.notes[2].p = -4;
  fillinpitchinfoforscore(&score_);
  e[0].attachbar = 0;
  e[0].attachsymbol = 1;
  const std::string text = write(0, 1, 1, 2);
  EXPECT_EQ(count(text, "<note>"), 3);
  EXPECT_EQ(count(text, "<chord/>"), 2);
  EXPECT_EQ(count(text, "<beam number=\"1\">begin</beam>"), 1);
  EXPECT_EQ(count(text, "<lyric number=\"1\">"), 1);
  EXPECT_LT(text.find("<lyric"), text.find("<chord/>"));
  EXPECT_LT(text.find("<beam"), text.find("<chord/>"));
  EXPECT_EQ(count(text, "<notations>"), 3);
  EXPECT_EQ(cursor_, 1);  // an eighth at two divisions to the quarter
}

TEST_F(MusicXmlNotesTest, AGraceChordHasNoDurationTiesOrArticulations) {
  makescore(&score_, {1}, 1);
  timesig(0, 1, 4);
  crotchets(0, 1);
  prepare();
  MScriptChord& c = chord(0, 1);
  for (int j = 0; j < c.nofnotes; ++j) c.notes[j].shape = mshape_Grace;
  c.stemslash = 1;
  c.accent = 1;
  c.tuplettransform = makeniffrat(2, 3);
  const std::string text = write(0, 1, 1);
  EXPECT_EQ(count(text, "<grace slash=\"yes\"/>"), 1);
  for (const char* absent : {"<duration>", "<tie", "<time-modification>", "<articulations>", "<lyric"})
    EXPECT_EQ(count(text, absent), 0) << absent;
  c.stemslash = 0;
  EXPECT_EQ(count(write(0, 1, 1), "<grace/>"), 1);
}

TEST_F(MusicXmlNotesTest, RestsAreWrittenByTheirPlaceAndAWholeBarRestWithoutAType) {
  makescore(&score_, {1}, 1);
  timesig(0, 4, 4);
  crotchets(0, 1);
  prepare();
  MScriptChord& r = chord(0, 1);
  const struct {
    int shape, p;
    niffrat duration;
    const char* rest;
    const char* type;  // null: none written
  } cases[] = {
      {mshape_CrotchetRest, 0, makeniffrat(1, 4), "<rest/>", "<type>quarter</type>"},
      {mshape_CrotchetRest, 1, makeniffrat(1, 4), "<rest/>", "<type>quarter</type>"},
      {mshape_CrotchetRest, -4, makeniffrat(1, 4), "<rest>\n<display-step>", "<type>quarter</type>"},
      {mshape_SBreveRest, 0, makeniffrat(1, 1), "<rest/>", nullptr},
      {mshape_SBreveRest, 0, makeniffrat(1, 2), "<rest/>", "<type>whole</type>"},
  };
  for (const auto& c : cases) {
    r.notes[0].shape = static_cast<unsigned char>(c.shape);
    r.notes[0].p = c.p;
    r.duration = c.duration;
    bar(0).bartime = makeniffrat(1, 1);
    const std::string text = write(0, 1, 1);
    EXPECT_NE(text.find(c.rest), std::string::npos) << c.shape << " " << c.p << "\n" << text;
    EXPECT_EQ(count(text, "<type>"), c.type ? 1 : 0) << text;
    if (c.type) {
      EXPECT_NE(text.find(c.type), std::string::npos) << text;
    }
    EXPECT_EQ(count(text, "<pitch>"), 0);
  }
}

TEST_F(MusicXmlNotesTest, AnEighthTripletIsMarkedFromItsFirstToItsLastChord) {
  makescore(&score_, {1}, 1);
  timesig(0, 1, 4);
  crotchets(0, 3);
  prepare();
  for (int s = 1; s <= 3; ++s) {
    MScriptChord& c = chord(0, s);
    c.duration = makeniffrat(1, 8);
    c.nflags = 1;
    c.tuplettransform = makeniffrat(2, 3);
    c.tupletID = 0;
  }
  const std::string text = write(0, 1, 3, 3);
  EXPECT_EQ(count(text, "<actual-notes>3</actual-notes>\n<normal-notes>2</normal-notes>"), 3);
  EXPECT_EQ(count(text, "<tuplet type=\"start\"/>"), 1);
  EXPECT_EQ(count(text, "<tuplet type=\"stop\"/>"), 1);
  EXPECT_LT(text.find("<tuplet type=\"start\"/>"), text.find("</note>"));
  EXPECT_GT(text.find("<tuplet type=\"stop\"/>"), text.rfind("<note>"));
  EXPECT_EQ(cursor_, 3);  // three triplet eighths at three divisions to the quarter
}

TEST_F(MusicXmlNotesTest, ASlurIsWrittenOnceAtEachEndOnTheNoteItIsAttachedTo) {
  makescore(&score_, {1}, 1);
  timesig(0, 2, 4);
  crotchets(0, 2);
  prepare();
  MScriptChord& first = chord(0, 1);
  first.nofnotes = 2;
  first.notes[1] = first.notes[0];
  first.notes[1].p = -2;
  fillinpitchinfoforscore(&score_);
  MScriptSystem& sys = score_.pages[0].systems[0];
  growby1(&sys.slurs, sys.nofslurs);
  MScriptSlurEtc& slur = sys.slurs[sys.nofslurs++];
  sys.nofslurstheresroomfor = sys.nofslurs;
  mscrptio_filldefaultsluretc(&slur);
  slur.radius = -40;
  slur.leftattach = {0, 0, 1, 1};  // the upper note of the first chord
  slur.rightattach = {0, 0, 2, 0};
  const std::string text = write(0, 1, 2);
  EXPECT_EQ(count(text, "<slur type=\"start\" number=\"1\" orientation=\"over\"/>"), 1);
  EXPECT_EQ(count(text, "<slur type=\"stop\" number=\"1\" orientation=\"over\"/>"), 1);
  // On the chord's second note, after its "<chord/>".
  EXPECT_GT(text.find("<slur type=\"start\""), text.find("<chord/>"));
  EXPECT_TRUE(state_.slurs.empty());
  // Seven slurs open at once: the seventh is written at neither end.
  for (int k = 1; k < 7; ++k) {
    growby1(&sys.slurs, sys.nofslurs);
    sys.slurs[sys.nofslurs++] = sys.slurs[0];
  }
  sys.nofslurstheresroomfor = sys.nofslurs;
  const std::string seven = write(0, 1, 2);
  EXPECT_EQ(count(seven, "<slur type=\"start\""), 6);
  EXPECT_EQ(count(seven, "<slur type=\"stop\""), 6);
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(count(seven, "<slur type=\"start\" number=\"" + std::to_string(n) + "\""), 1) << n;
    EXPECT_EQ(count(seven, "<slur type=\"stop\" number=\"" + std::to_string(n) + "\""), 1) << n;
  }
  EXPECT_TRUE(state_.slurs.empty());
}

TEST_F(MusicXmlNotesTest, SyllablesAreJoinedByTheirHyphens) {
  makescore(&score_, {1}, 1);
  timesig(0, 6, 4);
  crotchets(0, 6);
  MScriptLyricElement* e = lyrics({"Hal-", "le-", "lu-", "jah", "A", "-", "men"});
  prepare();
  // The hyphen-only syllable shares the chord of "A"; "men" has a chord of its own.
  const int chords[] = {1, 2, 3, 4, 5, 5, 6};
  for (int i = 0; i < 7; ++i) {
    e[i].attachbar = 0;
    e[i].attachsymbol = chords[i];
  }
  const std::string text = write(0, 1, 6);
  std::vector<std::string> syllabic;
  for (std::size_t at = text.find("<syllabic>"); at != std::string::npos; at = text.find("<syllabic>", at + 1))
    syllabic.push_back(text.substr(at + 10, text.find('<', at + 10) - at - 10));
  EXPECT_EQ(syllabic, (std::vector<std::string>{"begin", "middle", "middle", "end", "single", "end"}));
  EXPECT_EQ(count(text, "<text>Hal</text>"), 1);
  EXPECT_EQ(count(text, "<text>-</text>"), 0);
}

}  // namespace

// ---- Directions and chord symbols ----

class MusicXmlDirectionsTest : public MusicXmlNotesTest {
 protected:
  void SetUp() override {
    MusicXmlNotesTest::SetUp();
    makescore(&score_, {1}, 2);
    timesig(0, 2, 4);
    crotchets(0, 2);
    crotchets(1, 2);
    prepare();
  }
  MScriptStave& st() { return score_.pages[0].systems[0].staves[0]; }
  void dynamic(int type, int r, int bar, int symbol, int bar2 = -1, int symbol2 = -1) {
    growby1(&st().dynamics, st().nofdynamics);
    MScriptDynamic& d = st().dynamics[st().nofdynamics++];
    mscrptio_filldefaultdynamic(&d);
    d.type = type;
    d.r = r;
    d.startbar = bar;
    d.startsymbol = symbol;
    d.endbar = bar2;
    d.endsymbol = symbol2;
  }
  void text(const char* words, int type, int abot, int style = 0) {
    growby1(&st().texts, st().noftexts);
    MScriptStaveText& t = st().texts[st().noftexts++];
    mscrptio_filldefaultstavetext(&t);
    std::strcpy(t.text, words);
    t.type = static_cast<unsigned char>(type);
    t.abot = abot;
    t.style = style;
    t.attachbar = 0;
    t.attachsymbol = 1;
  }
  // What the walk writes around the symbol: directions before (above, then below), harmony,
  // directions after; with the part's number of staves.
  std::string around(int b, int symbol, int nofstaves = 1) {
    std::FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    state_.text = mxmltext{f};  // the rest of the state carries over from call to call
    errortag tag = environ_guard([&] {
      const mxmlat at{&score_, 0, 0, 0, b, symbol, 0, nofstaves, true, true};
      for (int p : {mxml_above, mxml_below})
        if (therearexmldirectionsbefore(at, p)) {
          EXPECT_TRUE(writexmldirectionsbefore(&state_, at, p));
        }
      if (therearexmlharmonysat(at)) {
        EXPECT_TRUE(writexmlharmonysat(&state_, at));
      }
      for (int p : {mxml_above, mxml_below})
        if (therearexmldirectionsafter(at, p)) {
          EXPECT_TRUE(writexmldirectionsafter(&state_, at, p));
        }
    });
    EXPECT_EQ(tag, nullptr);
    EXPECT_EQ(state_.text.indentationlevel, 0);
    std::string out;
    std::rewind(f);
    for (int c; (c = std::fgetc(f)) != EOF;)
      if (c != '\t') out += char(c);
    std::fclose(f);
    return out;
  }
};

TEST_F(MusicXmlDirectionsTest, CodaDynamicAndWordsInTheirOrderAndPlacement) {
  growby1(&st().flowcontrols, st().nofflowcontrols);
  MScriptFlowControl& coda = st().flowcontrols[st().nofflowcontrols++];
  mscrptio_filldefaultflowcontrol(&coda);
  coda.type = mflow_Coda;
  coda.r = -24;
  coda.startbar = 0;
  coda.startsymbol = 1;
  text("dolce", 0, 72, 2);
  dynamic(mdyn_mf, 80, 0, 1);
  text("a<b", 3, -8);
  EXPECT_EQ(around(0, 1, 2),
            "<direction placement=\"above\">\n<direction-type>\n<coda default-y=\"15\"/>\n</direction-type>\n"
            "<direction-type>\n<words default-y=\"5\" font-style=\"normal\">a&lt;b</words>\n</direction-type>\n"
            "<staff>1</staff>\n</direction>\n"
            "<direction placement=\"below\">\n<direction-type>\n<dynamics default-y=\"-50\">\n<mf/>\n</dynamics>\n"
            "</direction-type>\n<direction-type>\n<words default-y=\"-45\" font-style=\"italic\">dolce</words>\n"
            "</direction-type>\n<staff>1</staff>\n</direction>\n");
  EXPECT_EQ(around(0, 2), "");
}

TEST_F(MusicXmlDirectionsTest, AHairpinStartsAndStopsWithOneNumber) {
  dynamic(mdyn_Hairpincres, 70, 0, 1, 1, 2);
  dynamic(mdyn_Hairpindim, 70, 0, 2, -1, -1);  // attached at one end only: nothing
  mxml_resethairpins(&state_);
  EXPECT_EQ(around(0, 1),
            "<direction placement=\"below\">\n<direction-type>\n"
            "<wedge type=\"crescendo\" number=\"1\" default-y=\"-44\"/>\n</direction-type>\n</direction>\n");
  EXPECT_EQ(around(0, 2), "");
  EXPECT_EQ(around(1, 2),
            "<direction placement=\"below\">\n<direction-type>\n<wedge type=\"stop\" number=\"1\" default-y=\"-44\"/>\n"
            "</direction-type>\n</direction>\n");
  EXPECT_FALSE(state_.hairpins[0].inuse);
}

TEST_F(MusicXmlDirectionsTest, ChordSymbolsAsHarmonyInBothVersions) {
  text("Bb7/F", 1, -30);
  text("F\x87m7", 1, -30);
  EXPECT_EQ(around(0, 1),
            "<harmony>\n<root>\n<root-step>B</root-step>\n<root-alter>-1</root-alter>\n</root>\n<kind>dominant</kind>\n"
            "<bass>\n<bass-step>F</bass-step>\n<bass-alter>0</bass-alter>\n</bass>\n"
            "<root>\n<root-step>F</root-step>\n<root-alter>1</root-alter>\n</root>\n<kind>minor-seventh</kind>\n"
            "</harmony>\n");
  st().texts[1].text[0] = 0;  // an empty chord symbol is not written
  std::strcpy(st().texts[0].text, "C#m7b5");
  state_.version11 = true;
  EXPECT_EQ(around(0, 1),
            "<harmony>\n<root>\n<root-step>C</root-step>\n<root-alter>1</root-alter>\n</root>\n"
            "<kind use-symbols=\"no\" text=\"C#m7b5\">minor-seventh</kind>\n<degree print-object=\"no\">\n"
            "<degree-value>5</degree-value>\n<degree-alter>-1</degree-alter>\n<degree-type>alter</degree-type>\n"
            "</degree>\n</harmony>\n");
}

TEST_F(MusicXmlNotesTest, ALyricKeepsItsApostropheAndLigature) {
  makescore(&score_, {1}, 1);
  timesig(0, 1, 4);
  crotchets(0, 1);
  MScriptLyricElement* e = lyrics({"don\x91t \x9E" "ne"});
  prepare();
  e[0].attachbar = 0;
  e[0].attachsymbol = 1;
  EXPECT_EQ(count(write(0, 1, 1), "<text>don&apos;t fine</text>"), 1);
}
