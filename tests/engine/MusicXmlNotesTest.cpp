// What the engine's MusicXML writers write for hand-made prepared scores: the "<note>" elements
// of chords (pitches, rests, durations, grace chords, types, tuplets, beams, slurs and lyrics),
// directions and chord symbols, and whole MusicXML 1.0 documents checked against the DTD.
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

// Builds scores by hand, lets the engine prepare them and compares the MusicXML text its writers
// give. Three fixtures build on one another: the first writes single chords through write(), the
// second adds what stands around a symbol through around(), the third writes whole files through
// document() and has them validated against the DTD. Values that preparation would work out for
// itself are mostly set after prepare(), so a case controls exactly what the writer sees. state_
// is the writer's memory of open slurs, hairpins and the last voice; write() resets it on each
// call, around() keeps it.
class MusicXmlNotesTest : public EngineTest {
 protected:
  // The output settings live outside the fixture. They are reset before and after each case, so
  // neither an earlier suite's settings nor this one's leak into the next.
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
  // The signature sits at column 20, left of the first chord at 60, so in a bar that has one the
  // first chord is symbol 1 and not 0.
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
    // Columns 60, 140, 220 and so on, 80 apart.
    for (int i = 0; i < n; ++i) addchord(&bar(b), unvoicedchord(60 + 80 * i, p));
  }
  // A failed ASSERT here returns only from this helper; the case that called it goes on.
  void prepare() { ASSERT_EQ(environ_guard([&] { return preparescoreforsdkoutput(&score_); }), nullptr); }
  // Builds the stave's single lyric line before preparation and returns its elements. The cases
  // attach them to chords through this pointer afterwards, by bar and symbol index.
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
    // A fresh state for each call: slurs, voices or beams left from an earlier write would change
    // the text. The divisions belong to the same state and so are set after the reset.
    mxml_resetstate(&state_, f);
    state_.divisionforscore = divisions;
    cursor_ = 0;
    std::string out;
    errortag tag = environ_guard([&] {
      // The beam elements depend on the whole bar's groups, so this has to run before any of its
      // chords is written.
      setupxmlbeaminfoforbar(&bar(b), &state_.beams);
      for (int s = first; s <= last; ++s) {
        mxmlat at{&score_, 0, 0, 0, b, s, 0, 1, true, true};
        EXPECT_TRUE(writechorddata(&state_, at, &cursor_));
      }
    });
    EXPECT_EQ(tag, nullptr);
    // Back at zero only if as many elements were closed as were opened.
    EXPECT_EQ(state_.text.indentationlevel, 0);
    // A stream used for writing must be repositioned before it can be read.
    std::rewind(f);
    // c is an int so that EOF stays distinct from each byte that can be read.
    for (int c; (c = std::fgetc(f)) != EOF;)
      if (c != '\t') out += char(c);
    // Closing also removes the temporary file. state_ still holds the old stream, so the next use
    // has to give it a new one first, as write() and around() both do.
    std::fclose(f);
    return out;
  }
  // Counts plain text matches. A name without its closing bracket matches longer names too, so the
  // cases write the bracket where the exact element matters.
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
  // Set after prepare(), which works on the whole score, so that the writer gets just these
  // values.
  chord(0, 1).staccato = 1;
  chord(0, 1).notes[0].accid = maccid_Natural;
  // Position 0, the middle line, is B4 in the treble clef. At two divisions to the quarter the
  // crotchet lasts 2, which is also how far the cursor moves. Comparing the whole text pins the
  // order of the elements, which the DTD prescribes.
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
    // The chords were prepared as crotchets; duration, flag and beams are changed together so that
    // they agree on a quaver.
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
  // The two notes were added after preparation and carry copies of the first one's pitch. Without
  // this call all three would be written at the same pitch.
  fillinpitchinfoforscore(&score_);
  e[0].attachbar = 0;
  e[0].attachsymbol = 1;
  const std::string text = write(0, 1, 1, 2);
  EXPECT_EQ(count(text, "<note>"), 3);
  EXPECT_EQ(count(text, "<chord/>"), 2);
  EXPECT_EQ(count(text, "<beam number=\"1\">begin</beam>"), 1);
  EXPECT_EQ(count(text, "<lyric number=\"1\">"), 1);
  // The first "<chord/>" opens the second note, so whatever stands before it belongs to the first
  // one.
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
  // The tuplet, like the accent, is there only to show that a grace chord suppresses it.
  c.tuplettransform = makeniffrat(2, 3);
  const std::string text = write(0, 1, 1);
  EXPECT_EQ(count(text, "<grace slash=\"yes\"/>"), 1);
  // "<tie" without its bracket also catches "<tied" inside the notations.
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
  // At positions 0 and 1 the rest is plain; at -4 it needs a display position. The semibreve rest
  // goes without a type only when it fills the bar: at 1/2 in a bar of 1/1 it is written as
  // "whole", from its shape and not from its duration.
  for (const auto& c : cases) {
    r.notes[0].shape = static_cast<unsigned char>(c.shape);
    r.notes[0].p = c.p;
    r.duration = c.duration;
    // Gives the bar the length against which the whole-bar rest is judged.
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
  // Each chord repeats the 3:2 ratio; only the bracket's two ends are written once.
  EXPECT_EQ(count(text, "<actual-notes>3</actual-notes>\n<normal-notes>2</normal-notes>"), 3);
  EXPECT_EQ(count(text, "<tuplet type=\"start\"/>"), 1);
  EXPECT_EQ(count(text, "<tuplet type=\"stop\"/>"), 1);
  // The start stands before the first note closes and the stop after the last note opens, so they
  // are in the first and last chords.
  EXPECT_LT(text.find("<tuplet type=\"start\"/>"), text.find("</note>"));
  EXPECT_GT(text.find("<tuplet type=\"stop\"/>"), text.rfind("<note>"));
  // Each chord lasts 1/8 * 2/3 = 1/12 of a whole note, which is 1 at three divisions to the
  // quarter.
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
  // The array is enlarged before the count goes up, and it may move. slur below is therefore good
  // only until the next growth, and the loop further down reads sys.slurs again.
  growby1(&sys.slurs, sys.nofslurs);
  MScriptSlurEtc& slur = sys.slurs[sys.nofslurs++];
  sys.nofslurstheresroomfor = sys.nofslurs;
  mscrptio_filldefaultsluretc(&slur);
  // A negative radius bends upwards, which is written as "over".
  slur.radius = -40;
  slur.leftattach = {0, 0, 1, 1};  // the upper note of the first chord
  slur.rightattach = {0, 0, 2, 0};
  const std::string text = write(0, 1, 2);
  EXPECT_EQ(count(text, "<slur type=\"start\" number=\"1\" orientation=\"over\"/>"), 1);
  EXPECT_EQ(count(text, "<slur type=\"stop\" number=\"1\" orientation=\"over\"/>"), 1);
  // On the chord's second note, after its "<chord/>".
  EXPECT_GT(text.find("<slur type=\"start\""), text.find("<chord/>"));
  // A slur leaves the state's list when its stop is written. One left behind would keep its number
  // taken.
  EXPECT_TRUE(state_.slurs.empty());
  // Seven slurs open at once: the seventh is written at neither end.
  for (int k = 1; k < 7; ++k) {
    growby1(&sys.slurs, sys.nofslurs);
    sys.slurs[sys.nofslurs++] = sys.slurs[0];
  }
  sys.nofslurstheresroomfor = sys.nofslurs;
  const std::string seven = write(0, 1, 2);
  // MusicXML numbers only six slurs at once. The seventh must drop both ends, since a start or a
  // stop alone would be an unmatched slur.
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
  // 10 is the length of "<syllabic>", so the piece cut out runs from there to the next "<".
  for (std::size_t at = text.find("<syllabic>"); at != std::string::npos; at = text.find("<syllabic>", at + 1))
    syllabic.push_back(text.substr(at + 10, text.find('<', at + 10) - at - 10));
  // Six results from seven elements: the lone hyphen writes nothing itself but makes "men" an end.
  // The trailing hyphens of the first three syllables join them to "jah", and are left out of the
  // text.
  EXPECT_EQ(syllabic, (std::vector<std::string>{"begin", "middle", "middle", "end", "single", "end"}));
  EXPECT_EQ(count(text, "<text>Hal</text>"), 1);
  EXPECT_EQ(count(text, "<text>-</text>"), 0);
}

}  // namespace

// ---- Directions and chord symbols ----

class MusicXmlDirectionsTest : public MusicXmlNotesTest {
 protected:
  // Only the first bar has a signature, so its two chords are symbols 1 and 2, as the attachments
  // in the cases below assume.
  void SetUp() override {
    MusicXmlNotesTest::SetUp();
    makescore(&score_, {1}, 2);
    timesig(0, 2, 4);
    crotchets(0, 2);
    crotchets(1, 2);
    prepare();
  }
  MScriptStave& st() { return score_.pages[0].systems[0].staves[0]; }
  // An end left at -1 is not attached; only hairpins need both ends. Each call may move the array,
  // so no reference to an earlier dynamic survives it.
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
      // Above is asked before below on both sides of the symbol, so the text has one fixed order
      // whatever order the items were added in.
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
  // The words are added before the dynamic and still come out after it: the order inside a
  // direction goes by kind.
  text("dolce", 0, 72, 2);
  dynamic(mdyn_mf, 80, 0, 1);
  text("a<b", 3, -8);
  // Heights become tenths at 10 for 16 units, counted upwards: coda -24 gives 15, text -8 gives 5,
  // mf 80 gives -50, text 72 gives -45. The part has two staves here, so each direction also names
  // its staff.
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
  // Clears the hairpin slots before the walk, because around() does not. From then on the slot
  // taken at the start has to last until the stop.
  mxml_resethairpins(&state_);
  EXPECT_EQ(around(0, 1),
            "<direction placement=\"below\">\n<direction-type>\n"
            "<wedge type=\"crescendo\" number=\"1\" default-y=\"-44\"/>\n</direction-type>\n</direction>\n");
  EXPECT_EQ(around(0, 2), "");
  // The end carries the number of the start, remembered in state_ across three calls. Row 70 gives
  // 43.75 tenths, rounded to -44.
  EXPECT_EQ(around(1, 2),
            "<direction placement=\"below\">\n<direction-type>\n<wedge type=\"stop\" number=\"1\" default-y=\"-44\"/>\n"
            "</direction-type>\n</direction>\n");
  // The slot is free again, so a later hairpin can take number 1.
  EXPECT_FALSE(state_.hairpins[0].inuse);
}

TEST_F(MusicXmlDirectionsTest, ChordSymbolsAsHarmonyInBothVersions) {
  text("Bb7/F", 1, -30);
  // The byte before "m7" comes out as a sharp, a root-alter of 1. The hex escape ends there
  // because "m" is no hex digit.
  text("F\x87m7", 1, -30);
  EXPECT_EQ(around(0, 1),
            "<harmony>\n<root>\n<root-step>B</root-step>\n<root-alter>-1</root-alter>\n</root>\n<kind>dominant</kind>\n"
            "<bass>\n<bass-step>F</bass-step>\n<bass-alter>0</bass-alter>\n</bass>\n"
            "<root>\n<root-step>F</root-step>\n<root-alter>1</root-alter>\n</root>\n<kind>minor-seventh</kind>\n"
            "</harmony>\n");
  st().texts[1].text[0] = 0;  // an empty chord symbol is not written
  std::strcpy(st().texts[0].text, "C#m7b5");
  // In 1.1 the altered fifth gets a degree element of its own, 5 by -1, and the symbol's words are
  // kept in the text attribute; the kind itself is the plain minor seventh.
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
  // The apostrophe must be written as an entity, and the ligature as the two letters "fi".
  EXPECT_EQ(count(write(0, 1, 1), "<text>don&apos;t fine</text>"), 1);
}

// ---- The MusicXML 1.0 document ----

class MusicXmlDocumentTest : public MusicXmlNotesTest {
 protected:
  // A folder for each case, where its document and the validator's input lie.
  void SetUp() override {
    MusicXmlNotesTest::SetUp();
    dir_ = testenv::MakeTempFolder("mxml");
  }
  MScriptStave& stave(int s) { return score_.pages[0].systems[0].staves[s]; }
  void addto(int s, int b, int column, int p, bool down) { addchord(&stave(s).bars[b], unvoicedchord(column, p, down)); }
  void timeon(int s, int b, int top, int bottom) {
    MScriptSymbol y{};
    y.tag = msym_timesig;
    y.timesig.top = top;
    y.timesig.bottom = bottom;
    y.timesig.centre = {32, 20};
    addsymbol(&stave(s).bars[b], y);
  }
  // A prepared system of two staves joined by a brace, a crotchet of 1/4 on each.
  void joinedpair() {
    makescore(&score_, {2}, 1);
    timeon(0, 0, 1, 4);
    timeon(1, 0, 1, 4);
    addto(0, 0, 60, 0, false);
    addto(1, 0, 60, 0, false);
    // Set before prepare(), so that preparation already sees the two staves as one pair.
    stave(0).joinedtobelow = 1;
    prepare();
  }
  // Writes the document (MusicXML 1.0 or 1.1); its text, and whether xmllint finds it valid
  // against the DTD of its version.
  std::string document(bool* valid = nullptr, bool version11 = false) {
    // Each call overwrites the same file, so two documents can be compared only through the
    // strings returned.
    const std::filesystem::path file = dir_ / "out.xml";
    filelocation loc = locationof(file);
    EXPECT_EQ(environ_guard([&] {
                return version11 ? exptMXML11_mscripttofile(&score_, &loc) : exptMXML_mscripttofile(&score_, &loc);
              }),
              nullptr);
    // Runs while the file is still the one just written, and against the DTD of that version; the
    // other version's would not fit.
    if (valid != nullptr) *valid = testenv::ValidMusicXml(file, version11 ? "1.1" : "1.0", dir_);
    return readtext(file);
  }
  std::filesystem::path dir_;
};

TEST_F(MusicXmlDocumentTest, OneStaveIsOnePartOfValidMeasures) {
  makescore(&score_, {1}, 2);
  timeon(0, 0, 2, 4);
  for (int b = 0; b < 2; ++b) {
    addto(0, b, 60, 0, false);
    addto(0, b, 140, 0, false);
  }
  prepare();
  bool valid = false;
  const std::string xml = document(&valid);
  EXPECT_TRUE(valid) << xml;
  // rfind with position 0 can match only at the very start, so this is a test for the beginning of
  // the text.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n<!DOCTYPE score-partwise\n", 0), 0u);
  EXPECT_NE(xml.find("<part-list>\n\t\t<score-part id=\"P1\">\n\t\t\t<part-name>Part_1</part-name>\n"), std::string::npos);
  EXPECT_NE(xml.find("\t\t<measure number = \"1\">\n\t\t\t<attributes>\n\t\t\t\t<divisions>1</divisions>\n\t\t\t\t<key>\n"
                     "\t\t\t\t\t<fifths>0</fifths>\n\t\t\t\t</key>\n\t\t\t\t<time symbol=\"normal\">\n"
                     "\t\t\t\t\t<beats>2</beats>\n\t\t\t\t\t<beat-type>4</beat-type>\n\t\t\t\t</time>\n"
                     "\t\t\t\t<staves>1</staves>\n\t\t\t</attributes>\n\t\t\t<note>\n"),
            std::string::npos)
      << xml;
  EXPECT_EQ(count(xml, "<measure number = \""), 2);
  // Key, time and divisions are the same in the second bar, so it has no attributes element at
  // all.
  EXPECT_EQ(count(xml, "<attributes>"), 1);  // the second bar repeats nothing
  EXPECT_EQ(count(xml, "<note>"), 4);
  EXPECT_EQ(count(xml, "<!--===================================================-->\n"), 2);
  // 18 is the length of the closing tag with its line end.
  EXPECT_EQ(xml.substr(xml.size() - 18), "</score-partwise>\n");
}

TEST_F(MusicXmlDocumentTest, AJoinedPairIsOnePartOfTwoStaves) {
  joinedpair();
  bool valid = false;
  const std::string xml = document(&valid);
  EXPECT_TRUE(valid) << xml;
  EXPECT_EQ(count(xml, "<score-part "), 1);
  EXPECT_EQ(count(xml, "<staves>2</staves>"), 1);
  // The upper stave, back to the measure's start, the lower one.
  const std::size_t backup = xml.find("<backup>\n\t\t\t\t<duration>1</duration>");
  ASSERT_NE(backup, std::string::npos) << xml;
  EXPECT_LT(xml.find("<staff>1</staff>"), backup);
  EXPECT_GT(xml.find("<staff>2</staff>"), backup);
}

TEST_F(MusicXmlDocumentTest, ASplitStaveGivesAPartPerStemDirection) {
  makescore(&score_, {1}, 1);
  timeon(0, 0, 2, 4);
  // Two voices at the same columns: stems up on position -2, stems down on position 4.
  addto(0, 0, 60, -2, false);
  addto(0, 0, 140, -2, false);
  addto(0, 0, 60, 4, true);
  addto(0, 0, 140, 4, true);
  stave(0).voicessplit = 1;
  prepare();
  // Had preparation cleared the split, there would be one part and the counts below would mean
  // nothing.
  ASSERT_EQ(stave(0).voicessplit, 1);
  bool valid = false;
  const std::string xml = document(&valid);
  EXPECT_TRUE(valid) << xml;
  ASSERT_EQ(count(xml, "<score-part "), 2);
  const std::size_t second = xml.find("<part id=\"P2\">");
  ASSERT_NE(second, std::string::npos);
  // The piece before the second part also holds the part list, but that has no stems to disturb
  // the count.
  const std::string first = xml.substr(0, second), rest = xml.substr(second);
  EXPECT_EQ(count(first, "<stem>up</stem>"), 2);
  EXPECT_EQ(count(first, "<stem>down</stem>"), 0);
  EXPECT_EQ(count(rest, "<stem>down</stem>"), 2);
  EXPECT_EQ(count(rest, "<stem>up</stem>"), 0);
}

TEST_F(MusicXmlDocumentTest, DivisionsComeFromTheShortestValues) {
  const struct {
    std::vector<niffrat> durations;
    niffrat tuplet;
    int divisions;
  } cases[] = {
      {{makeniffrat(1, 4), makeniffrat(1, 4)}, makeniffrat(1, 1), 1},
      {{makeniffrat(1, 4), makeniffrat(1, 8)}, makeniffrat(1, 1), 2},
      {{makeniffrat(1, 8), makeniffrat(1, 8)}, makeniffrat(2, 3), 6},
      {{makeniffrat(1, 4), makeniffrat(1, 1)}, makeniffrat(1, 1), 1},
  };
  for (const auto& c : cases) {
    makescore(&score_, {1}, 1);
    for (size_t i = 0; i < c.durations.size(); ++i) {
      MScriptChord ch = chordat(60 + 80 * static_cast<int>(i));
      ch.duration = c.durations[i];
      // Only the second chord is in a tuplet. In the third row the plain 1/8 is half a quarter and
      // needs 2, the other is 1/8 * 2/3, a third of a quarter, and needs 3, so the score needs 6.
      ch.tuplettransform = i == 1 ? c.tuplet : makeniffrat(1, 1);
      addchord(&bar(0), ch);
    }
    EXPECT_EQ(mxml_divisionsforscore(&score_), c.divisions);
    // The next round calls makescore on the same member, so this score has to be freed first.
    mscrptio_tidyup(&score_);
  }
}

TEST_F(MusicXmlDocumentTest, AFileThatCannotBeOpenedOrWrittenGivesItsTag) {
  makescore(&score_, {1}, 1);
  timeon(0, 0, 1, 4);
  addto(0, 0, 60, 0, false);
  prepare();
  filelocation missing = locationof(dir_ / "no" / "such" / "out.xml");
  EXPECT_STREQ(environ_guard([&] { return exptMXML_mscripttofile(&score_, &missing); }), "Xopenxml");
  // On Linux this device opens normally and then refuses the data as if the disk were full. A
  // writer that buffers learns of it only when it flushes, so that result has to be checked as
  // well.
  filelocation full = locationof("/dev/full");
  EXPECT_STREQ(environ_guard([&] { return exptMXML_mscripttofile(&score_, &full); }), "Xwritexml");
}

TEST_F(MusicXmlDocumentTest, Version11CarriesTheLayoutOfTheScan) {
  makescore(&score_, {1}, 2);
  timeon(0, 0, 2, 4);
  for (int b = 0; b < 2; ++b) {
    addto(0, b, 60, 0, false);
    addto(0, b, 140, 0, false);
  }
  prepare();
  MScriptStave& st = stave(0);
  growby1(&st.texts, st.noftexts);
  MScriptStaveText& chord = st.texts[st.noftexts++];
  mscrptio_filldefaultstavetext(&chord);
  std::strcpy(chord.text, "Cm7/G");
  chord.type = 1;
  chord.attachbar = 0;
  chord.attachsymbol = 1;
  bool valid = false;
  const std::string xml = document(&valid, true);
  EXPECT_TRUE(valid) << xml;
  EXPECT_NE(xml.find("PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\"\n"), std::string::npos);
  EXPECT_NE(xml.find("<score-partwise version=\"1.1\">\n"), std::string::npos);
  EXPECT_EQ(count(xml, "<tenths>40</tenths>"), 1);
  EXPECT_EQ(count(xml, "<millimeters>"), 1);
  // The DTD fixes the order of the header: the defaults come before the part list.
  EXPECT_LT(xml.find("<defaults>"), xml.find("<part-list>"));
  // One print element at the one system: its margins and distance from the top, no staff layout.
  EXPECT_EQ(count(xml, "<print>"), 1);
  EXPECT_EQ(count(xml, "<system-margins>"), 2);  // the defaults' and the first system's
  EXPECT_EQ(count(xml, "<top-system-distance>"), 1);
  EXPECT_EQ(count(xml, "<staff-layout"), 0);
  // Both bars have a width: the barlines at 400 and 800 output units.
  const exptutil_layoutinfo layout = exptutil_findlayoutinfo(&score_);
  // The expected width goes through the engine's own conversion. Each bar is 400 units wide, 0 to
  // 400 and 400 to 800, so both measures share one number.
  const int width = xmltenthsfrommm(layout, 400 * exptutil_mrounitinmm(&score_, 0));
  EXPECT_GT(width, 0);
  // The 1.1 writer puts no blanks around the equals sign of the number, the 1.0 writer does; the
  // search texts differ for that reason.
  EXPECT_EQ(count(xml, "<measure number=\"1\" width=\"" + std::to_string(width) + "\">"), 1) << xml;
  EXPECT_EQ(count(xml, "<measure number=\"2\" width=\"" + std::to_string(width) + "\">"), 1);
  EXPECT_NE(xml.find("<kind use-symbols=\"no\" text=\"Cm7/G\">minor-seventh</kind>"), std::string::npos);
  EXPECT_NE(xml.find("<bass-step>G</bass-step>"), std::string::npos);
  // The 1.0 writer's state is its own: the same score as 1.0 has none of it.
  const std::string old = document();
  EXPECT_EQ(count(old, "<print"), 0);
  EXPECT_EQ(count(old, "<kind>minor-seventh</kind>"), 1);
}

TEST_F(MusicXmlDocumentTest, Version11GivesAJoinedPairTheDistanceBetweenItsStaves) {
  joinedpair();
  bool valid = false;
  const std::string xml = document(&valid, true);
  EXPECT_TRUE(valid) << xml;
  const exptutil_layoutinfo layout = exptutil_findlayoutinfo(&score_);
  // The distance runs from the bottom of the upper stave to the top of the lower one, so the upper
  // stave's height is taken off the difference of the tops.
  const int distance =
      xmltenthsfrommm(layout, (stave(1).top - stave(0).top - stave(0).size) * exptutil_mrounitinmm(&score_, 0));
  EXPECT_NE(xml.find("<staff-layout number=\"2\">\n\t\t\t\t\t<staff-distance>" + std::to_string(distance) + "</staff-distance>"),
            std::string::npos)
      << xml;
  // The first staff's place is given by the system, so only the second carries a staff distance.
  EXPECT_EQ(count(xml, "<staff-layout number=\"1\">"), 0);
}

TEST_F(MusicXmlDocumentTest, AFourBarRestIsFourMeasuresOfOneRest) {
  makescore(&score_, {1}, 2);
  timeon(0, 0, 4, 4);
  MScriptChord rest = chordat(200);
  rest.notes[0].shape = mshape_MultiBarRest;
  // One bar of the model stands for four measures, so the bar after it must be numbered 5.
  rest.nofmmrestbars = 4;
  rest.voiceID = -1;
  addchord(&bar(0), rest);
  for (int i = 0; i < 4; ++i) addto(0, 1, 60 + 80 * i, 0, false);
  prepare();
  bool valid = false;
  const std::string xml = document(&valid);
  EXPECT_TRUE(valid) << xml;
  std::vector<std::string> numbers;
  // 19 is the length of the search text up to and including the opening quote, so each piece cut
  // out is the number alone.
  for (std::size_t at = xml.find("<measure number = \""); at != std::string::npos; at = xml.find("<measure number = \"", at + 1))
    numbers.push_back(xml.substr(at + 19, xml.find('"', at + 19) - at - 19));
  EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(count(xml, "<multiple-rest>4</multiple-rest>"), 1);
  // Each rest fills a 4/4 bar: four quarters of one division.
  EXPECT_EQ(count(xml, "<rest/>\n\t\t\t\t<duration>4</duration>\n\t\t\t\t<voice>1</voice>"), 4) << xml;
  EXPECT_LT(xml.find("<multiple-rest>"), xml.find("<measure number = \"2\">"));
}

TEST_F(MusicXmlDocumentTest, AZeroTimeBarSharesTheNextBarsMeasure) {
  makescore(&score_, {1}, 3);
  timeon(0, 0, 2, 4);
  for (int b = 1; b < 3; ++b) {
    addto(0, b, 60, 0, false);
    addto(0, b, 140, 0, false);
  }
  prepare();
  // The first bar holds a signature but no chord, so it lasts no time. The case depends on that,
  // hence the ASSERT.
  ASSERT_TRUE(mscrutil_bariszerotime(&score_.pages[0].systems[0], 0));
  bool valid = false;
  const std::string xml = document(&valid);
  EXPECT_TRUE(valid) << xml;
  EXPECT_EQ(count(xml, "<measure number = \"1\">"), 1);
  EXPECT_EQ(count(xml, "<measure number = \"2\">"), 1);
  // Three bars but two measures: the first bar opens measure 1 and the second goes on in it. Its
  // separator line is still written, which makes three.
  EXPECT_EQ(count(xml, "<measure number = \""), 2);
  EXPECT_EQ(count(xml, "</measure>"), 2);
  EXPECT_EQ(count(xml, "<!--===================================================-->\n"), 3);  // one per bar
  EXPECT_EQ(count(xml, "<note>"), 4);
}

TEST_F(MusicXmlDocumentTest, Version11HidesAnInventedStaveAndShowsItAgain) {
  makescore(&score_, {2, 2, 2, 2}, 1);
  for (int y = 0; y < 4; ++y)
    for (int s = 0; s < 2; ++s) {
      MScriptStave& st = score_.pages[0].systems[y].staves[s];
      if (y == 0) timeon(s, 0, 1, 4);
      MScriptChord c = unvoicedchord(60, 0);
      addchord(&st.bars[0], c);
    }
  prepare();
  // Marked after preparation, so the score was prepared as if the stave were real.
  score_.pages[0].systems[2].staves[1].invented = 1;
  bool valid = false;
  const std::string xml = document(&valid, true);
  EXPECT_TRUE(valid) << xml;
  // Cut at the second part; the part list uses "score-part" and does not match.
  const std::string second = xml.substr(xml.find("<part id=\"P2\">"));
  // The measures of the second part: systems 1, 2, 3, 4.
  std::vector<std::string> measures;
  for (std::size_t at = second.find("<measure "); at != std::string::npos; at = second.find("<measure ", at + 1))
    measures.push_back(second.substr(at, second.find("</measure>", at) - at));
  ASSERT_EQ(measures.size(), 4u);
  EXPECT_EQ(count(measures[0], "<staff-details"), 0);
  EXPECT_EQ(count(measures[1], "<staff-details"), 0);
  // Visibility is written only where it changes: "no" at the third system, "yes" at the fourth,
  // nothing in the first two. A lost "yes" would leave the staff hidden to the end.
  EXPECT_EQ(count(measures[2], "<staff-details number=\"1\"  print-object=\"no\">"), 1) << measures[2];
  // A measure of the hidden stave has no width attribute, so the tag closes right after the
  // number.
  EXPECT_EQ(measures[2].rfind("<measure number=\"3\">", 0), 0u);  // no width
  EXPECT_EQ(count(measures[3], "<staff-details number=\"1\"  print-object=\"yes\">"), 1) << measures[3];
  EXPECT_NE(measures[3].find(" width=\""), std::string::npos);
  // The first part is never hidden.
  EXPECT_EQ(count(xml.substr(0, xml.find("<part id=\"P2\">")), "<staff-details"), 0);
}

TEST_F(MusicXmlDocumentTest, AForwardBeforeAnyNoteNamesNoVoiceOfAnEarlierDocument) {
  // A split stave whose bar holds only down-stem chords: the up-stem part's bar is one forward.
  makescore(&score_, {1}, 1);
  timeon(0, 0, 2, 4);
  addto(0, 0, 60, 4, true);
  addto(0, 0, 140, 4, true);
  stave(0).voicessplit = 1;
  prepare();
  const std::string once = document();
  const std::size_t forward = once.find("<forward>");
  ASSERT_NE(forward, std::string::npos) << once;
  const std::string first = once.substr(forward, once.find("</forward>", forward) - forward);
  // Nothing was written in this part before the forward, so there is no voice to name.
  EXPECT_EQ(count(first, "<voice>"), 0) << first;
  // Written again after a document that did write voices, the forward is the same.
  EXPECT_EQ(document(), once);
}

TEST_F(MusicXmlDocumentTest, AStaveWithFewerBarsThanTheFirstHasNothingInTheMeasuresItLacks) {
  // A joined pair whose lower stave has only the first bar, and a stave of its own with none,
  // as a damaged score file can give them: the measures follow the first stave.
  makescore(&score_, {3}, 2);
  for (int s = 0; s < 3; ++s) {
    timeon(s, 0, 1, 4);
    for (int b = 0; b < 2; ++b) addto(s, b, 60, 0, false);
  }
  stave(0).joinedtobelow = 1;
  prepare();
  // Cuts a stave down after preparation. The symbols of the dropped bars are freed before the
  // count is lowered, since the later tidy-up no longer reaches them; with no bars left the bar
  // array goes too.
  auto keepbars = [&](MScriptStave& st, int n) {
    for (int b = n; b < st.nofbars; ++b) heapmem_free(&st.bars[b].symbols);
    st.nofbars = st.nofbarstheresroomfor = n;
    if (n == 0) heapmem_free(&st.bars);
  };
  keepbars(stave(1), 1);
  keepbars(stave(2), 0);
  for (const bool version11 : {false, true}) {
    bool valid = false;
    const std::string xml = document(&valid, version11);
    EXPECT_TRUE(valid) << xml;
    const std::size_t second = xml.find("<part id=\"P2\">");
    ASSERT_NE(second, std::string::npos) << xml;
    const std::string pair = xml.substr(0, second), single = xml.substr(second);
    EXPECT_EQ(count(pair, "<measure number"), 2);
    // Two notes of the upper stave and one of the lower, whose second bar is gone.
    EXPECT_EQ(count(pair, "<note>"), 3);
    EXPECT_EQ(count(pair, "<staff>2</staff>"), 1);
    // The single stave still gets both measures, because their number follows the first stave;
    // they just hold no notes.
    EXPECT_EQ(count(single, "<measure number"), 2);
    EXPECT_EQ(count(single, "<note>"), 0);
  }
}
