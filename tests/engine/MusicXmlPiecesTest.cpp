// The pieces the engine's MusicXML writers share: the text layer, the conversion of the engine's
// 8-bit text, note type and step names, the chord-symbol parser and the beam counts of a bar.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Code/Vendrel/exptmxml.h"
#include "engine/EngineTest.h"

namespace {

// Exercises the building blocks of MusicXML output one at a time, comparing their results with
// literal expectations. The text layer writes to a real stream that is read back, and its error
// flag is checked on a stream that refuses writing. The other pieces mostly run through tables
// whose entries name the failing case. For beams, a small bar is built from a compact description,
// and the counts for its symbols are compared in order. The tests share no state, so they can run
// in any order.
TEST(MusicXmlTextLayerTest, WritesIndentedLinesAndStopsAtTheFirstFailedWrite) {
  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  mxmltext t{f};
  EXPECT_TRUE(mxml_writelinedeeper(&t, "<a>"));
  EXPECT_TRUE(mxml_writelinedeeper(&t, "<b>"));
  EXPECT_TRUE(mxml_writeintelement(&t, "octave", -1));
  EXPECT_TRUE(mxml_writeseparator(&t));
  // The level drops before the line is written, so the closing tag gets one tab and lines up with
  // its opening tag. The separator above ignores the level and starts at the margin.
  EXPECT_TRUE(mxml_higherwriteline(&t, "</b>"));
  EXPECT_TRUE(mxml_writeemptyline(&t));
  EXPECT_TRUE(mxml_writetextelement(&t, "step", "C"));
  EXPECT_TRUE(mxml_higherwriteline(&t, "</a>"));
  EXPECT_EQ(t.indentationlevel, 0);
  // Going back to the start is also what C requires between writing to a stream and reading from
  // it.
  std::rewind(f);
  std::string text;
  // The character is held in an int so that EOF stays distinct from every byte value.
  for (int c; (c = std::fgetc(f)) != EOF;) text += char(c);
  std::fclose(f);
  EXPECT_EQ(text, "<a>\n\t<b>\n\t\t<octave>-1</octave>\n<!--===================================================-->\n"
                  "\t</b>\n\n\t<step>C</step>\n</a>\n");

  // A stream open only for reading refuses every write: the first failure stops the rest.
  std::FILE* r = std::fopen("/dev/null", "r");
  ASSERT_NE(r, nullptr);
  mxmltext bad{r};
  EXPECT_FALSE(mxml_writelinedeeper(&bad, "<a>"));
  // The level rises only after a successful write, so a failed opening line leaves it at 0.
  EXPECT_EQ(bad.indentationlevel, 0);
  EXPECT_FALSE(bad.ok);
  EXPECT_FALSE(mxml_writeemptyline(&bad));
  EXPECT_FALSE(mxml_writeseparator(&bad));
  EXPECT_FALSE(mxml_higherwriteline(&bad, "</a>"));
  std::fclose(r);
}

TEST(MusicXmlTextTest, EightBitTextBecomesEscapedUtf8) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b>\"c\"&d'e", "a&lt;b&gt;&quot;c&quot;&amp;d&apos;e"},
      {"caf\xE9 \xA0", "caf\xC3\xA9 \xC2\xA0"},
      {"F\x87m and B\x88", "F\xE2\x99\xAFm and B\xE2\x99\xAD"},
      {"don\x91t \x9Enish \x9Fy", "don&apos;t finish fly"},
      {"\x01\t\x7F\x80\x9D\xFFx", "x"},
  };
  // Bytes 0x87 and 0x88 become the sharp and flat signs, and 0x9E and 0x9F spread into the two
  // letters "fi" and "fl". The control bytes and the unmapped bytes of the last case vanish
  // without a replacement.
  for (const auto& c : cases) EXPECT_EQ(textISOtoUTF8(c.in.c_str()), c.out) << c.in;
  // The conversion stops once 169 bytes or more are written.
  EXPECT_EQ(textISOtoUTF8(std::string(200, 'a').c_str()), std::string(169, 'a'));
  // With 168 bytes written the limit is not yet reached, so the ampersand is still converted
  // whole. That gives 173 bytes, and "bc" is dropped. An escape is therefore not cut in the
  // middle.
  EXPECT_EQ(textISOtoUTF8((std::string(168, 'a') + "&bc").c_str()), std::string(168, 'a') + "&amp;");
}

TEST(MusicXmlTextTest, NoteTypesAndSteps) {
  const struct {
    int type;
    const char* name;
  } types[] = {{0, "breve"}, {1, "whole"},  {2, "half"},   {4, "quarter"}, {8, "eighth"},  {16, "16th"},
               {32, "32nd"}, {64, "64th"},  {128, "128th"}, {256, "256th"}, {3, "quarter"}, {-1, "quarter"}};
  // The number is the denominator of the note's length, with 0 for the breve. Values outside the
  // list, such as 3 and -1, fall back to a quarter.
  for (const auto& t : types) EXPECT_STREQ(notetypetoxmlstring(t.type), t.name) << t.type;
  EXPECT_EQ(xmlnotefromnumberinscale(0), 'C');
  EXPECT_EQ(xmlnotefromnumberinscale(6), 'B');
  EXPECT_BREAKS_CHECK(xmlnotefromnumberinscale(7));
  EXPECT_BREAKS_CHECK(xmlnotefromnumberinscale(-1));
}

TEST(MusicXmlHarmonyTest, ChordSymbolsAreTakenApart) {
  const struct {
    const char* text;
    char root;
    int alter;
    const char* kind;
    // Set by the slash itself: "C/x" has a bass although x names no step, and the bass then stays
    // at C.
    bool bass;
    char bassstep;
    int bassalter;
    const char* degree;  // "value alter type", or "" for none
  } cases[] = {
      {"Bb7/F", 'B', -1, "dominant", true, 'F', 0, ""},
      {"C#m7b5", 'C', 1, "minor-seventh", false, 'C', 0, "5 -1 alter"},
      {"Hm", 'C', 0, "major", false, 'C', 0, ""},
      {"F\x87m7", 'F', 1, "minor-seventh", false, 'C', 0, ""},
      {"B\x88", 'B', -1, "major", false, 'C', 0, ""},
      {"E\x88" "m7\x88" "5", 'E', -1, "minor-seventh", false, 'C', 0, "5 -1 alter"},
      {"D/F#", 'D', 0, "major", true, 'F', 1, ""},
      {"Am/Bb", 'A', 0, "minor", true, 'B', -1, ""},
      {"G/Bb#", 'G', 0, "major", true, 'B', 1, ""},
      {"C/x", 'C', 0, "major", true, 'C', 0, ""},
      {"G7sus4", 'G', 0, "suspended-fourth", false, 'C', 0, "7 0 add"},
      {"Ab6(add9)", 'A', -1, "major-sixth", false, 'C', 0, "9 0 add"},
      {"C(no 3rd)", 'C', 0, "major", false, 'C', 0, "3 0 subtract"},
      {"F#7(#5)", 'F', 1, "dominant", false, 'C', 0, "5 +1 alter"},
      {"Dmaj", 'D', 0, "major", false, 'C', 0, ""},
      {"DMAJ7", 'D', 0, "major", false, 'C', 0, ""},  // suffixes match with their case
      {"mmaj7", 'C', 0, "major-minor", false, 'C', 0, ""},
  };
  // "C#m7b5" splits into root C, alter +1, kind "minor-seventh" and the degree "5 -1 alter". Text
  // without a root letter keeps C as its root. Of two accidentals in a row the last one counts, so
  // "G/Bb#" has bass alter 1.
  for (const auto& c : cases) {
    const mxmlharmony h = mxml_parseharmony(c.text);
    EXPECT_EQ(h.rootstep, c.root) << c.text;
    EXPECT_EQ(h.rootalter, c.alter) << c.text;
    EXPECT_STREQ(h.kind, c.kind) << c.text;
    EXPECT_EQ(h.hasbass, c.bass) << c.text;
    EXPECT_EQ(h.bassstep, c.bassstep) << c.text;
    EXPECT_EQ(h.bassalter, c.bassalter) << c.text;
    // A null degree value means there is no altered degree. It has to be tested first, because a
    // std::string must not be built from a null pointer.
    const std::string degree =
        h.degreevalue ? std::string(h.degreevalue) + " " + h.degreealter + " " + h.degreetype : std::string();
    EXPECT_EQ(degree, c.degree) << c.text;
  }
}

// A bar of chords with the given beams (id, nodes, left, right); a negative id makes a rest.
struct beamed {
  int id, nodes, left, right;
};
// The bar returned points into the caller's vector, which must outlive it and must not grow while
// the bar is in use.
MScriptBar BarOf(std::vector<MScriptSymbol>& symbols, const std::vector<beamed>& chords) {
  symbols.clear();
  for (const beamed& b : chords) {
    MScriptSymbol s{};
    s.tag = msym_chord;
    mscrptio_fillemptychord(&s.chord);
    s.chord.nofnotes = 1;
    s.chord.notes[0].p = 0;
    s.chord.notes[0].shape = b.id < 0 ? mshape_CrotchetRest : mshape_Solid;
    // A rest keeps the nodes and beam numbers it was given, under id 9, so the rest case shows
    // that such values count for nothing on a rest.
    s.chord.beam = {b.id < 0 ? 9 : b.id, b.nodes, b.left, b.right};
    symbols.push_back(s);
  }
  MScriptSymbol barline{};
  barline.tag = msym_barline;
  // The closing barline is a symbol too, so the counts have one more entry than there are chords,
  // and the last one is all zeros.
  symbols.push_back(barline);
  MScriptBar bar{};
  bar.nofsymbols = bar.nofsymbolstheresroomfor = static_cast<int>(symbols.size());
  // Taken only after the last push_back, since growing the vector may move its elements.
  bar.symbols = symbols.data();
  return bar;
}

TEST(MusicXmlBeamTest, BeamCountsOfABar) {
  const struct {
    const char* what;
    std::vector<beamed> chords;
    // Per symbol: continuing, beginning, ending, forward hooks, backward hooks.
    std::vector<std::vector<int>> counts;
  } cases[] = {
      {"two sixteenths", {{0, 2, 0, 2}, {0, 2, 2, 0}}, {{0, 2, 0, 0, 0}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 0}}},
      {"an eighth and a sixteenth",
       {{0, 2, 0, 1}, {0, 2, 2, 0}},
       {{0, 1, 0, 0, 0}, {0, 0, 1, 0, 1}, {0, 0, 0, 0, 0}}},
      {"three eighths",
       {{0, 3, 0, 1}, {0, 3, 1, 1}, {0, 3, 1, 0}},
       {{0, 1, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}}},
      {"a dotted eighth and a sixteenth with a forward hook",
       {{0, 2, 0, 2}, {0, 2, 1, 0}},
       {{0, 1, 0, 1, 0}, {0, 0, 1, 0, 0}, {0, 0, 0, 0, 0}}},
      {"an unbeamed chord and a rest", {{1, 1, 0, 0}, {-1, 2, 0, 1}}, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
      {"two groups apart",
       {{0, 2, 0, 1}, {1, 2, 0, 2}, {0, 2, 1, 0}, {1, 2, 2, 0}},
       {{0, 1, 0, 0, 0}, {0, 2, 0, 0, 0}, {0, 0, 1, 0, 0}, {0, 0, 2, 0, 0}, {0, 0, 0, 0, 0}}},
  };
  for (const auto& c : cases) {
    std::vector<MScriptSymbol> symbols;
    const MScriptBar bar = BarOf(symbols, c.chords);
    std::vector<mxmlbeamcounts> counts;
    // Beams shared by neighbours of the same group begin, continue or end, and the surplus becomes
    // hooks. With 2 to the right and then 1 to the left, the first chord has one beginning and one
    // forward hook. With 1 and then 2, the second chord has one ending and one backward hook.
    // Groups are matched by id, so they may interleave.
    setupxmlbeaminfoforbar(&bar, &counts);
    // A size mismatch must end the test here, because the loop uses the same index for both lists.
    ASSERT_EQ(counts.size(), c.counts.size()) << c.what;
    for (size_t i = 0; i < counts.size(); ++i) {
      const mxmlbeamcounts& b = counts[i];
      EXPECT_EQ((std::vector<int>{b.continuing, b.beginning, b.ending, b.forwardhooks, b.backwardhooks}), c.counts[i])
          << c.what << ", symbol " << i;
    }
  }
}

}  // namespace
