// The QVX file: what the writer puts down for hand-made scores, what the reader makes of good
// files, and the tag, empty score and freed heap of every kind of bad file.
#include <string>
#include <vector>

#include "Code/Vendrel/mscrptio.h"
#include "QvxTest.h"

namespace {

using namespace enginetest;
namespace fs = std::filesystem;

// Checks the QVX writer and reader against each other through real files in a temporary folder.
// Tests build a score in a_ by hand, have written() turn it into text, and compare that text or
// pass it, often edited, to read(), which fills b_. roundtrip() joins the two halves and compares
// a_ with b_. Texts that the writer would not produce come from onechord() and from string
// replacement on its result. A null tag means success, and both scores hold heap memory that must
// be released before the base fixture's TearDown.
class QvxFileTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    dir_ = testenv::MakeTempFolder("qvx");
  }
  void TearDown() override {
    // Both scores go before EngineTest::TearDown, because the base fixture checks the heap there
    // and would count anything they still hold as a leak.
    mscrptio_tidyup(&a_);
    mscrptio_tidyup(&b_);
    EngineTest::TearDown();
  }
  // Writes a_ and returns the file's text.
  std::string written() {
    // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function returning
    // void. After a failed write the function therefore carries on and returns whatever can be
    // read from a.qvx.
    EXPECT_EQ(writeqvx(&a_, dir_ / "a.qvx"), nullptr);
    return readtext(dir_ / "a.qvx");
  }
  // Reads the text into b_; the tag.
  errortag read(const std::string& text) {
    // Releasing b_ first lets a test call read() many times without leaking the previous score,
    // and means that whatever b_ holds afterwards comes from this read alone.
    mscrptio_tidyup(&b_);
    writetext(dir_ / "in.qvx", text);
    return readqvx(&b_, dir_ / "in.qvx");
  }
  // Writes a_, reads it into b_ and checks every field of the file came back.
  void roundtrip() {
    // A failed ASSERT here leaves only roundtrip(), not the test that called it, so statements
    // after the call still run against whatever b_ holds.
    ASSERT_EQ(read(written()), nullptr);
    EXPECT_TRUE(samefilefields(a_, b_));
  }
  fs::path dir_;
  MScriptScore a_{};
  MScriptScore b_{};
};

const std::string header = "MalvoricMusicOCROutputFile\nfileheader\n{\nversion 3100 characterencoding ISO88591 }\n";

// A good file of one page, one system, one stave and one bar with one chord; inner goes into
// the chord's block and bar into the bar's block.
std::string onechord(const std::string& inner = "", const std::string& bar = "", const std::string& stave = "") {
  // An array is a named block holding nof, then that many elements, each the element's name and
  // its own block. The inserted text lands ahead of the fixed keys: stave before bars, bar before
  // chords. The tests below search for exact runs such as "nof 1\nchord", so changing the spacing
  // or line breaks here breaks their replacements.
  return header + "score\n{\ntitle$ \"t\" \npages\n{\nnof 1\npage\n{\nspacing 20480 systems\n{\nnof 1\nsystem\n{\n"
                  "staves\n{\nnof 1\nstave\n{\n" + stave + " bars\n{\nnof 1\nbar\n{\n" + bar +
         " chords\n{\nnof 1\nchord\n{\n" + inner +
         " }\n\n}\nbarline\n{\ntype Single leftlinex 400 rightlinex 400 invented False }\n}\n\n}\n}\n\n}\n}\n\n}\n}\n\n}\n}\n";
}

TEST_F(QvxFileTest, AScoreWithoutPagesWritesItsScalarsOnlyAndReadsBackEmpty) {
  mscrptio_filldefaultscore(&a_);
  std::strcpy(a_.title, "Nothing");
  a_.preedit = 1;
  // The whole text is compared, so a key that is added, dropped or moved shows up here. With no
  // pages there is no pages block at all, rather than one with nof 0, which the reader refuses.
  EXPECT_EQ(written(), header +
                           "score\n{\ntitle$ \"Nothing\" \nunitsperstavespacing 16 miditempo 120 midivelocity 64 "
                           "midilyrics False midirepeats False preedit True \n}\n");
  ASSERT_EQ(read(written()), nullptr);
  EXPECT_EQ(b_.nofpages, 0);
  EXPECT_STREQ(b_.title, "Nothing");
  EXPECT_EQ(b_.preedit, 1);
}

TEST_F(QvxFileTest, EveryRecordWritesItsKeysInOrderAndReadsBackFieldForField) {
  makescore(&a_, {2}, 2);
  MScriptStave& s = a_.pages[0].systems[0].staves[0];
  s.voicessplit = 1;
  s.stavelink = 1;
  MScriptSymbol clef{};
  clef.tag = msym_clef;
  clef.clef.shape = mclef_Alto;
  clef.clef.centre = {32, 20};
  clef.clef.pitchposn = 0;
  addsymbol(&s.bars[0], clef);
  MScriptSymbol key{};
  key.tag = msym_keysig;
  key.keysig.key = -3;
  key.keysig.centre = {32, 40};
  addsymbol(&s.bars[0], key);
  MScriptSymbol time{};
  time.tag = msym_timesig;
  time.timesig.top = 6;
  time.timesig.bottom = 8;
  time.timesig.centre = {32, 60};
  addsymbol(&s.bars[0], time);
  MScriptChord c = chordat(100, 2);
  c.nofnotes = 2;
  // Copying the first note carries over the fields not set below, which is why the expected text
  // shows the second note as Solid with normalside True as well.
  c.notes[1] = c.notes[0];
  c.notes[1].p = 5;
  c.notes[1].accid = maccid_NaturalFlat;
  c.notes[1].accid_dc = -12;
  c.notes[1].staveoffset = 1;
  c.tuplettransform = makeniffrat(2, 3);
  c.tupletID = 0;
  c.staccato = c.invmordent = 1;
  c.naugdots = 2;
  c.nflags = 1;
  addchord(&s.bars[0], c);
  // engarray supplies the elements but the count is a separate field, so each array added here has
  // its nof member set by hand next to it. The writer goes by that count.
  MScriptLyricLine* lines = engarray(&s.lyriclines, 1);
  s.noflyriclines = 1;
  mscrptio_filldefaultlyricline(&lines[0]);
  lines[0].abot = 120;
  MScriptLyricElement* el = engarray(&lines[0].elements, 1);
  lines[0].nofelements = 1;
  std::strcpy(el[0].text, "la-");
  el[0].midc = 100;
  MScriptStaveText* t = engarray(&s.texts, 1);
  s.noftexts = 1;
  mscrptio_filldefaultstavetext(&t[0]);
  std::strcpy(t[0].text, "Andante");
  t[0].type = 1;
  MScriptDynamic* d = engarray(&s.dynamics, 1);
  s.nofdynamics = 1;
  // No default filler is called for this element or for the flow control and floating symbol
  // below. The expected text relies on their unset fields being zero, as in "c0 0 c1 0 r 0".
  d[0].type = mdyn_sfz;
  d[0].c = 70;
  MScriptFlowControl* f = engarray(&s.flowcontrols, 1);
  s.nofflowcontrols = 1;
  f[0].type = mflow_Ending2;
  MScriptFloatingSymbol* fl = engarray(&s.floatingsymbols, 1);
  s.noffloatingsymbols = 1;
  fl[0].type = mfloat_OrnamentTurn;
  fl[0].c = 300;
  MScriptSystem& y = a_.pages[0].systems[0];
  MScriptSlurEtc* slur = engarray(&y.slurs, 1);
  y.nofslurs = 1;
  slur[0].leftpt = {-4, 90};
  slur[0].rightpt = {-6, 300};
  slur[0].radius = -200;
  const std::string text = written();
  // Each piece is searched for separately, so a failure names the record that changed. Inside a
  // piece the order and spacing are exact: clefs, keysigs and timesig come before chords, and
  // timesig is a single block without nof.
  for (const char* piece :
       {"chord\n{\nvirtualstem False stemup True stemslash False \ntuplettransform 2/3 tupletID 0 nofmmrestbars 0 \n",
        "accent False staccato True marcato False staccatissimo False tenuto False pause False upbow False downbow "
        "False trill False mordent False invmordent True \nnaugdots 2 nflags 1 flagposn -8,100 headend 2 beam\n{\nid 0 "
        "nofnodes 1 nofleft 0 nofright 0 }\nnotes\n{\nnof 2\nnote\n{\nshape Solid staveoffset 0 p 2 accid None "
        "accid_dc 0 normalside True }\nnote\n{\nshape Solid staveoffset 1 p 5 accid NaturalFlat accid_dc -12 "
        "normalside True }\n\n}\n}\n",
        "bar\n{\nclefs\n{\nnof 1\nclef\n{\nshape Alto centre 32,20 pitchposn 0 }\n\n}\nkeysigs\n{\nnof 1\nkeysig\n{\n"
        "key -3 centre 32,40 }\n\n}\ntimesig\n{\nshowasalpha False top 6 bottom 8 centre 32,60 }\nchords\n",
        "floatingsymbol\n{\ntype OrnamentTurn c 300 r 0 }\n", "dynamic\n{\ntype Dyn_sfz c 70 c0 0 c1 0 r 0 }\n",
        "flowcontrol\n{\ntype Ending2 c 0 c0 0 c1 0 r 0 }\n",
        "text\n{\nabot 0 c0 0 c1 0 height 0 style 5 type 1 text$ \"Andante\" }\n",
        "lyricelement\n{\nextender False c0 0 c1 0 text$ \"la-\" midc 100 }\n",
        "slur\n{\nleftpt -4,90 rightpt -6,300 radius -200 \n}\n",
        "stave\n{\ntop 100 left 50 width 1800 size 64 voicessplit True joinedtobelow False stavelink 1 invented False "
        "bars\n"})
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  roundtrip();
  EXPECT_EQ(b_.pages[0].systems[0].staves[0].floatingsymbols[0].type, mfloat_OrnamentTurn);
  // A freshly read bar has the impossible rational as its bartime, so code that needs bar times
  // cannot take them straight from the reader.
  EXPECT_EQ(b_.pages[0].systems[0].staves[0].bars[0].bartime, impossibleniffrat());
}

TEST_F(QvxFileTest, ArraysWithoutElementsAreLeftOut) {
  makescore(&a_, {1});
  const std::string text = written();
  // The newline and brace are part of the search, so only an opened block counts as present. The
  // round trip below then shows that the reader takes a missing array as an empty one.
  for (const char* key : {"lyriclines", "texts", "dynamics", "flowcontrols", "floatingsymbols", "slurs", "clefs", "chords"})
    EXPECT_EQ(text.find(std::string(key) + "\n{"), std::string::npos) << key;
  EXPECT_NE(text.find("barline\n{"), std::string::npos);
  roundtrip();
}

TEST_F(QvxFileTest, QuotesAreDoubledAndLongStringsCutToTheirFields) {
  makescore(&a_, {1});
  std::strcpy(a_.title, "The \"Big\" One");
  // 599 characters and the terminator make 600 bytes. The path is a heap string and not a fixed
  // field, so unlike the title it must survive at any such length without being cut.
  ASSERT_TRUE(heapmem_alloc(&a_.pages[0].imagefpath, 600));
  std::memset(a_.pages[0].imagefpath, 'p', 599);
  a_.pages[0].imagefpath[599] = '\0';
  EXPECT_NE(written().find("title$ \"The \"\"Big\"\" One\" "), std::string::npos);
  roundtrip();  // the image path comes back whole
  // Longer strings in a file are cut: title 255, syllable 31, stave text 103.
  std::string file = written();
  const std::string longtitle(300, 'T');
  // The overlong title is put into the text and not into a_.title, whose field has no room for 300
  // characters.
  file.replace(file.find("title$ \"The \"\"Big\"\" One\""), std::strlen("title$ \"The \"\"Big\"\" One\""),
               "title$ \"" + longtitle + "\"");
  ASSERT_EQ(read(file), nullptr);
  EXPECT_EQ(std::string(b_.title), longtitle.substr(0, 255));
  const std::string longtext(150, 'x');
  // One 150-character string tests two limits at once, 103 for the stave text and 31 for the
  // syllable. The null tag shows that cutting a string is not treated as an error.
  ASSERT_EQ(read(onechord("", "", "texts\n{\nnof 1\ntext\n{\ntext$ \"" + longtext +
                                      "\" }\n\n}\nlyriclines\n{\nnof 1\nlyricline\n{\nelements\n{\nnof 1\nlyricelement\n{\n"
                                      "text$ \"" + longtext + "\" }\n\n}\n}\n\n}\n")),
            nullptr);
  const MScriptStave& s = b_.pages[0].systems[0].staves[0];
  EXPECT_EQ(std::string(s.texts[0].text), longtext.substr(0, 103));
  EXPECT_EQ(std::string(s.lyriclines[0].elements[0].text), longtext.substr(0, 31));
}

TEST_F(QvxFileTest, ABarIsReadInPositionOrderWhateverTheOrderOfItsArrays) {
  makescore(&a_, {1});
  MScriptBar& bar = a_.pages[0].systems[0].staves[0].bars[0];
  addchord(&bar, chordat(100));
  MScriptSymbol clef{};
  clef.tag = msym_clef;
  clef.clef.centre = {32, 150};
  addsymbol(&bar, clef);
  addchord(&bar, chordat(200));
  // Makes sure the test starts from an interleaved bar: chord at column 100, clef at 150, chord at
  // 200. The file groups symbols by kind, so the clef is written ahead of both chords and the
  // reader has to restore the order by column, with the barline last.
  ASSERT_EQ(bar.symbols[1].tag, msym_clef);
  const std::string text = written();
  EXPECT_LT(text.find("clefs"), text.find("chords"));
  ASSERT_EQ(read(text), nullptr);
  const MScriptBar& back = b_.pages[0].systems[0].staves[0].bars[0];
  std::vector<int> tags;
  for (int i = 0; i < back.nofsymbols; ++i) tags.push_back(back.symbols[i].tag);
  EXPECT_EQ(tags, (std::vector<int>{msym_chord, msym_clef, msym_chord, msym_barline}));
}

TEST_F(QvxFileTest, UnknownKeysAreSkippedWithTheirBlocksAndNewerKeysRead) {
  // Three kinds of unknown key are skipped here: a block with everything nested in it, a string
  // and a single value. The braces inside the quoted "}{" must not count towards the nesting. If
  // any skip ended in the wrong place, nflags 2 would not be read as the chord's own key.
  const std::string file = onechord("future { a 1 deeper { b { } c$ \"}{\" } d 2 } newer$ \"x\" unknown 5 nflags 2 flagposn 0,50",
                                    "clefs\n{\nnof 1\nclef\n{\ntimeslice 1/4 shape Bass }\n\n}\n",
                                    "size 48");
  ASSERT_EQ(read(file), nullptr);
  const MScriptStave& s = b_.pages[0].systems[0].staves[0];
  EXPECT_EQ(s.size, 48);
  const MScriptBar& bar = s.bars[0];
  ASSERT_EQ(bar.nofsymbols, 3);
  EXPECT_EQ(bar.symbols[0].tag, msym_clef);
  EXPECT_EQ(bar.symbols[0].clef.shape, mclef_Bass);
  EXPECT_EQ(bar.symbols[0].clef.pitchposn, 2);  // the default
  EXPECT_EQ(bar.symbols[0].clef.timeslice, makeniffrat(1, 4));
  EXPECT_EQ(bar.symbols[1].chord.nflags, 2);
}

TEST_F(QvxFileTest, OldFilesHaveTheirLyricHeightsReplaced) {
  std::string file = onechord("", "", "lyriclines\n{\nnof 1\nlyricline\n{\nheight 90 }\n\n}\n");
  ASSERT_EQ(read(file), nullptr);
  EXPECT_EQ(b_.pages[0].systems[0].staves[0].lyriclines[0].height, 90);
  // The 12 is the length of "version 3100". The same lyric line keeps its height of 90 under
  // version 3100 but gets 40 under 2000, so the header alone decides. mscrptio_lastfileversion()
  // reports the latest read and has to be asked before another one.
  file.replace(file.find("version 3100"), 12, "version 2000");
  ASSERT_EQ(read(file), nullptr);
  EXPECT_EQ(mscrptio_lastfileversion(), 2000);
  EXPECT_EQ(b_.pages[0].systems[0].staves[0].lyriclines[0].height, 40);
}

// A bad file gives its tag, leaves the score empty and frees everything read before it (the
// fixture checks the heap).
TEST_F(QvxFileTest, BadFilesGiveTheirTagAndLeaveTheScoreEmpty) {
  // Replaces the first occurrence only, so from must include enough context to pick the right
  // place: "nof 1\nchord" reaches the chord array, while "nof 1" alone would hit the pages.
  auto with = [](std::string file, const std::string& from, const std::string& to) {
    std::size_t at = file.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return file.replace(at, from.size(), to);
  };
  const std::string good = onechord();
  // Eleven real notes follow the nof 11, so the refusal is due to the count and not to missing
  // elements.
  std::string elevennotes = "notes\n{\nnof 11\n";
  for (int i = 0; i < 11; ++i) elevennotes += "note\n{\np 0 }\n";
  elevennotes += "\n}\n";
  // A million braces are opened and never matched, so skipping must run to the end of the file and
  // give Xmstoken. A reader that recursed once per brace could exhaust the stack first.
  std::string nested = "skipped ";
  for (int i = 0; i < 1000000; ++i) nested += "{ ";
  struct row {
    const char* what;
    std::string file;
    const char* tag;
  };
  // Most rows change one thing in a good file, so the tag can be put down to that change. Some
  // values pass alone and fail only when combined: 30000 bars with one dot make 30000 * 3/2 =
  // 45000, beyond 32767. The nof of 2000000000 must be refused as syntax because so small a file
  // cannot hold that many elements.
  const std::vector<row> rows = {
      {"magic word with more on its line", with(good, "OutputFile\n", "OutputFile extra\n"), "Xmsident"},
      {"magic word run on", with(good, "OutputFile\n", "OutputFileX\n"), "Xmsident"},
      {"version 3101", with(good, "version 3100", "version 3101"), "Xmsversion"},
      {"no file header", with(good, "fileheader", "filehead"), "Xmssyntax"},
      {"nof 0", with(good, "nof 1\nchord", "nof 0\nchord"), "Xmssyntax"},
      {"wrong element name", with(good, "nof 1\nchord\n", "nof 1\nchords\n"), "Xmsarrsyn"},
      {"no closing brace after the elements", with(good, "}\n\n}\nbarline", "}\n\nbarline"), "Xmsarrsyn"},
      {"negative stave-point column", onechord("flagposn 3,-1"), "Xmsstavept"},
      {"negative image point", onechord("", "barline\n{\norigcentre -1,5 }"), "Xmsimagept"},
      {"string without its opening quote", with(good, "title$ \"t\"", "title$ t\""), "Xmsnodq"},
      {"string to the end of the file", header + "score\n{\ntitle$ \"runs on and on", "Xmstoken"},
      {"file ends inside a block", good.substr(0, good.size() / 2), "Xmstoken"},
      {"11-note chord", onechord(elevennotes), "Xmssyntax"},
      {"unknown word", onechord("", "barline\n{\ntype Triple }"), "Xmssyntax"},
      {"malformed boolean", onechord("stemup Yes"), "Xmssyntax"},
      {"malformed rational", onechord("tuplettransform 2:3"), "Xmssyntax"},
      {"rational part beyond 32767", onechord("tuplettransform 2/40000"), "Xmssyntax"},
      {"negative rational denominator", onechord("", "barline\n{\ntimeslice 1/-4 }"), "Xmssyntax"},
      {"malformed point", onechord("flagposn 3;4"), "Xmssyntax"},
      {"key 9", onechord("", "keysigs\n{\nnof 1\nkeysig\n{\nkey 9 }\n\n}\n"), "Xmssyntax"},
      {"key -8", onechord("", "keysigs\n{\nnof 1\nkeysig\n{\nkey -8 }\n\n}\n"), "Xmssyntax"},
      {"four dots", onechord("naugdots 4"), "Xmssyntax"},
      {"nine flags", onechord("nflags 9"), "Xmssyntax"},
      {"nine beams", onechord("beam { nofleft 9 }"), "Xmssyntax"},
      {"note position 100", onechord("notes\n{\nnof 1\nnote\n{\np 100 }\n\n}\n"), "Xmssyntax"},
      {"clef position -100", onechord("", "clefs\n{\nnof 1\nclef\n{\npitchposn -100 }\n\n}\n"), "Xmssyntax"},
      {"tuplet making a rational beyond 32767",
       onechord("tuplettransform 9/7 naugdots 3 nflags 8"), "Xmssyntax"},
      {"multi-bar count beyond 32767 with dots",
       onechord("nofmmrestbars 30000 naugdots 1 notes\n{\nnof 1\nnote\n{\nshape MultiBarRest }\n\n}\n"), "Xmssyntax"},
      {"zero tuplet denominator", onechord("tuplettransform 2/0"), "Xmssyntax"},
      {"page spacing 0", with(good, "spacing 20480", "spacing 0"), "Xmssyntax"},
      {"stave size -1", onechord("", "", "size -1"), "Xmssyntax"},
      {"nof 2000000000 in a 1 KB file", with(good, "nof 1\nchord", "nof 2000000000\nchord"), "Xmssyntax"},
      {"a million nested braces under an unknown key", with(good, "title$", nested + " title$"), "Xmstoken"},
  };
  for (const row& r : rows) {
    // EXPECT_STREQ accepts a null pointer, so a bad file that is read successfully is reported as
    // a mismatch instead of crashing the test.
    EXPECT_STREQ(read(r.file), r.tag) << r.what;
    EXPECT_EQ(b_.nofpages, 0) << r.what;
    // The pointer is checked as well as the count, since a pointer left behind would be released
    // again by the next read() or by TearDown. The title matters for rows that fail after "t" has
    // already been read.
    EXPECT_EQ(b_.pages, nullptr) << r.what;
    EXPECT_EQ(b_.title[0], '\0') << r.what;
  }
  EXPECT_LT(good.size(), 1024u);
  // The unedited text still reads after all those failures, so the refusals come from the edits
  // and a failed read leaves nothing behind that upsets the next one.
  EXPECT_EQ(read(good), nullptr);
  EXPECT_STREQ(readqvx(&a_, dir_ / "missing.qvx"), "Xmsopenr");
}

TEST_F(QvxFileTest, DeeplyNestedBlocksUnderAnUnknownKeyAreSkippedWhole) {
  // One brace here and 199999 from the loop make 200000, matched exactly by the closing ones.
  // Being off by one would either swallow size 32 or end the stave's block early.
  std::string nested = "skipped { ";
  for (int i = 1; i < 200000; ++i) nested += "k { ";
  for (int i = 0; i < 200000; ++i) nested += "} ";
  const std::string file = onechord("", "", nested + " size 32");
  ASSERT_EQ(read(file), nullptr);
  EXPECT_EQ(b_.pages[0].systems[0].staves[0].size, 32);
}

TEST_F(QvxFileTest, AFailedWriteGivesItsTag) {
  makescore(&a_, {1});
  EXPECT_STREQ(writeqvx(&a_, dir_ / "no" / "such" / "folder.qvx"), "Xmsopenw");
  // /dev/full is a Linux device that opens normally but fails writes with a full-disk error. It
  // reaches the write failure separately from the open failure above, and is skipped on systems
  // without it.
  if (fs::exists("/dev/full")) {
    EXPECT_STREQ(writeqvx(&a_, "/dev/full"), "Xmswrite");
  }
}

TEST_F(QvxFileTest, WordTablesGoBothWays) {
  EXPECT_EQ(clefshapefromtext("BassDown8"), mclef_BassDown8);
  EXPECT_STREQ(textualclefshape(mclef_TrebleUp8), "TrebleUp8");
  EXPECT_EQ(noteshapefromtext("HDSQuaverRest"), mshape_HDSQuaverRest);
  EXPECT_EQ(accidfromtext("NaturalSharp"), maccid_NaturalSharp);
  EXPECT_EQ(barlinetypefromtext("Backtobackrepeat"), mbarline_Backtobackrepeat);
  EXPECT_EQ(dynamictypefromtext("Dyn_sfpp"), mdyn_sfpp);
  EXPECT_EQ(flowcontroltypefromtext("Ending4"), mflow_Ending4);
  EXPECT_EQ(floatingsymboltypefromtext("OrnamentTurn"), 6);
  EXPECT_EQ(charencodingfromtext("UTF8"), mcharenc_UTF8);
  EXPECT_EQ(booleanfromtext("True"), 1);
  EXPECT_EQ(booleanfromtext("False"), 0);
  // Words are matched with their case, and an unknown word gives -1. For booleans that keeps a
  // malformed value apart from False, which is 0, so the result must be compared with -1 before it
  // is used as a truth value.
  EXPECT_EQ(booleanfromtext("true"), -1);
  EXPECT_EQ(clefshapefromtext("Tenor"), -1);
  EXPECT_STREQ(textualboolean(false), "False");
  // The opposite direction has no error value: an index outside the table breaks a check, so
  // callers must pass a valid shape.
  EXPECT_BREAKS_CHECK(textualnoteshape(15));
}

}  // namespace
