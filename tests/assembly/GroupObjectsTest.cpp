// Objects hung on chords and rests in the stave channels: attached texts and their offsets,
// guitar chords, titles in the base stave, slur and tie groups, tuplets from beamed groups and
// fingering.
#include "assembly/GroupObjects.h"

#include <string>

#include "AssemblyHarness.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "FinishSupport.h"
#include "assembly/EasyMusic.h"
#include "assembly/CleanUp.h"
#include "document/Tuplets.h"
#include "records/ReadingGlobals.h"

namespace {

using asmtest::Bytes;

// Converts the page's first system with the text kinds the test gave: the stave positions are
// settled first (which clears the kinds for a new classification) and the kinds put back.
bool Convert(readfix::Page& page) {
  std::vector<uint16_t> kinds;
  for (int i = 0; i < page.nTexts16; ++i) kinds.push_back(page.texts16[i].kind);
  for (int i = 0; i < page.nTexts256; ++i) kinds.push_back(page.texts256[i].kind);
  processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                     page.staves.data(), &page.nStaves);
  for (int i = 0; i < page.nTexts16; ++i) page.texts16[i].kind = kinds[i];
  for (int i = 0; i < page.nTexts256; ++i) page.texts256[i].kind = kinds[page.nTexts16 + i];
  asmtest::SortSymbols(page);
  return MakeInternalFormat(page.symbols.data(), page.nSymbols, page.notes.data(), page.nNotes,
                            page.slurs.data(), page.hairpins.data(), page.texts16.data(),
                            &page.nTexts16, page.texts256.data(), &page.nTexts256, page.frames.data(),
                            &page.nFrames, page.staves.data(), 0, page.nStaves);
}

class GroupObjectsTest : public asmtest::AssemblyTest {
 protected:
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);

  int middle() const { return (page.staves[s].top + page.staves[s].bottom) / 2; }

  static void link(note& n, int type, int32_t l) {
    appenditure& a = n.appenditures[n.nAppend++];
    a = {};
    a.type = int16_t(type);
    a.link = l;
    a.staveInGroup = n.staveInGroup;
  }

  int text(const std::u16string& t, int kind, int left, int top, int baseline) {
    text16& x = page.texts16[page.nTexts16];
    x = {};
    std::copy(t.begin(), t.end(), x.text);
    x.kind = uint16_t(kind);
    x.left = int16_t(left);
    x.right = int16_t(left + 10 * int(t.size()));
    x.top = int16_t(top);
    x.bottom = int16_t(baseline);
    x.anchorY = int16_t(baseline);
    return page.nTexts16++;
  }

  int slur(int x0, int y0, int x1, int y1) {
    slurtie& sl = page.slurs[page.nSlurs];
    sl = {int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1), 60, 20};
    return page.nSlurs++;
  }

  note& quaver(int x, int line, bool start) {
    return page.head(readfix::Head(s, x, line).quaver().stemUp().beamed(start));
  }

  void convert() {
    ASSERT_TRUE(Convert(page));
    asmtest::ExpectChannelsSound(1);
  }

  // Channel 1's objects of the first byte given.
  static std::vector<Bytes> withFirst(uint8_t first) {
    std::vector<Bytes> out;
    for (const Bytes& o : asmtest::Objects(1))
      if (o[0] == first) out.push_back(o);
    return out;
  }
  static int indexOf(uint8_t first, int nth = 0) {
    const std::vector<Bytes> all = asmtest::Objects(1);
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i][0] == first && nth-- == 0) return int(i);
    return -1;
  }
  static int firstNote() {
    const std::vector<Bytes> all = asmtest::Objects(1);
    for (size_t i = 0; i < all.size(); ++i)
      if (objectClass(all[i][0]) == kClassNote) return int(i);
    return -1;
  }
};

// --- Attached texts ----------------------------------------------------------------------------

struct OffsetCase {
  int dx;
  uint8_t stored;
};

class TextOffsetTest : public GroupObjectsTest, public ::testing::WithParamInterface<OffsetCase> {};

TEST_P(TextOffsetTest, RelativeTextStoresItsOffsetSignedMagnitude) {
  readSession.impixtomm0_2 = 0.5;  // 0.1 per pixel in the offsets' unit
  note& n = page.head(readfix::Head(s, 300, 14).stemUp());
  const int x = n.left + GetParam().dx;
  link(n, 16, text(u"dolce", 13, x, 150, middle() - 40));
  convert();
  const std::vector<Bytes> texts = withFirst(0x0F);
  ASSERT_EQ(texts.size(), 1u);
  const Bytes expected = {0x0F, 12, 0, GetParam().stored, 4, 'd', 0, 'o', 0, 'l', 0, 'c', 0, 'e', 0};
  EXPECT_EQ(texts[0], expected);
  EXPECT_EQ(int(page.texts16[0].kind), kTextWrittenToBase);
  // Right after its chord.
  EXPECT_EQ(indexOf(0x0F), firstNote() + 1);
}

INSTANTIATE_TEST_SUITE_P(Offsets, TextOffsetTest,
                         ::testing::Values(OffsetCase{30, 3}, OffsetCase{-30, 0x83},
                                           OffsetCase{2000, 127}, OffsetCase{-2000, 0xFF}));

TEST_F(GroupObjectsTest, TitleInTheBaseStaveFollowsTheScoreVersion) {
  for (int version : {2, 3}) {
    asmtest::ResetReading();
    CurrentScoreVersion = uint8_t(version);
    readfix::Page p;
    p.addStave(0, 100, 300, 1900);
    text16& t = p.texts16[p.nTexts16++];
    t = {};
    const std::u16string title = u"Sonata in G!";
    std::copy(title.begin(), title.end(), t.text);
    t.kind = 1;
    t.left = 600;
    t.right = 900;
    t.top = 40;
    t.bottom = t.anchorY = 80;
    ASSERT_TRUE(Convert(p));
    const Bytes base = asmtest::Channel(0);
    const int x = int(600 * readSession.impixtomm0_2), y = int(80 * readSession.impixtomm0_2);
    Bytes expected = {0x2F};
    if (version == 2) {
      expected.push_back(16);
    } else {
      expected.push_back(28);
      expected.push_back(0);
    }
    for (int v : {x & 0xFF, x >> 8, y & 0xFF, y >> 8}) expected.push_back(uint8_t(v));
    for (char16_t c : title) {
      expected.push_back(uint8_t(c));
      if (version == 3) expected.push_back(0);
    }
    EXPECT_EQ(base, expected) << "version " << version;
    EXPECT_EQ(int(p.texts16[0].kind), kTextWrittenToBase);
  }
}

TEST_F(GroupObjectsTest, FrameWithoutDiagramOrNameGivesAnEmptyGuitarChord) {
  readSession.impixtomm0_2 = 0.5;
  note& n = page.head(readfix::Head(s, 300, 14).stemUp());
  guitarframe& f = page.frames[page.nFrames++];
  f = {};
  f.baseFret = 255;
  f.box[0] = int16_t(n.left - 15);  // -1.5 rounds away from zero
  f.box[1] = 100;
  f.box[2] = int16_t(n.left + 60);
  f.box[3] = int16_t(middle() - 25);  // 2.5 rounds to 3
  link(n, 176, 0);
  convert();
  const std::vector<Bytes> chords = withFirst(0x77);
  ASSERT_EQ(chords.size(), 1u);
  EXPECT_EQ(chords[0], (Bytes{0x77, 7, 0, 0x82, 3, 0, 0, 0, 0, 0}));
}

TEST_F(GroupObjectsTest, ChordNameTextOnARestShowsTheNameOnly) {
  readSession.impixtomm0_2 = 0.5;
  symbol& r = page.rest(s, 300, kValueCrotchet);
  appenditure& a = r.appenditures[r.nAppend++];
  a = {};
  a.type = 16;
  a.link = text(u"Xyz", 10, 300, 150, middle() - 25);  // no key: name bits only
  convert();
  const std::vector<Bytes> chords = withFirst(0x77);
  ASSERT_EQ(chords.size(), 1u);
  // On a rest dy is truncated: 2.5 gives 2.
  EXPECT_EQ(chords[0], (Bytes{0x77, 7, 0, 0, 2, 2, 0, 0, 0, 0}));
}

TEST_F(GroupObjectsTest, DefaultMetronomeMarkFollowsTheTimeSignature) {
  struct Case {
    const char* upper;
    const char* lower;
    std::u16string text;
  };
  const Case cases[] = {{"6", "8", u"~\x08\x04\x07 = 66"},
                        {"3", "4", u"~\x08\x04 = 100"},
                        {"2", "2", u"~\x08\x05 = 50"}};
  for (const Case& c : cases) {
    asmtest::ResetReading();
    readfix::Page p;
    const int st = p.addStave(0, 100, 200, 1900);
    p.time(st, 150, c.upper, c.lower);
    // The clean-up makes the default mark and ties it to the head below it.
    const note& n = p.head(readfix::Head(st, 300, 14).stemUp());
    addDefaultMetronomeMark(p.staves.data(), 0, p.nStaves, p.notes.data(), p.nNotes,
                            p.symbols.data(), p.nSymbols, p.texts16.data(), &p.nTexts16,
                            p.texts256.data(), &p.nTexts256);
    ASSERT_EQ(int(n.nAppend), 1);
    EXPECT_EQ(int(n.appenditures[0].type), 22);
    ASSERT_TRUE(Convert(p));
    std::vector<Bytes> tempo;
    for (const Bytes& o : asmtest::Objects(1))
      if (o[0] == 0xBF) tempo.push_back(o);
    ASSERT_EQ(tempo.size(), 1u) << c.upper << "/" << c.lower;
    std::u16string written;
    for (size_t i = 5; i + 1 < tempo[0].size(); i += 2) written.push_back(char16_t(tempo[0][i] | tempo[0][i + 1] << 8));
    EXPECT_EQ(written, c.text) << c.upper << "/" << c.lower;
  }
}

// --- Slurs and ties ----------------------------------------------------------------------------

TEST_F(GroupObjectsTest, SpansOfTiesSlursAndOpenEnds) {
  struct Case {
    int startMark;
    bool ends;
    Bytes expected;
    bool converted = false;  // laid out again from a score
  };
  // A converted score's slur and tie starts (163, 164) end on their last note and give the chords
  // strictly between, as a 162 does. A converted score's tie still open at the system's end ends
  // on the next system's first chord of its voice: it spans the chords after its own; a slur, or a
  // read page's tie, stays open.
  const Case cases[] = {{163, true, {0xF6, 1, 0, 60, 20}},
                        {162, true, {0x8E, 0, 0, 60, 20}},
                        {162, false, {0x8E, 0xFF, 0xFF, 60, 20}},
                        {164, false, {0x8E, 0xFF, 0xFF, 60, 20}},
                        {163, true, {0xF6, 0, 0, 60, 20}, true},
                        {164, true, {0x8E, 0, 0, 60, 20}, true},
                        {162, true, {0x8E, 0, 0, 60, 20}, true},
                        {164, false, {0x8E, 1, 0, 60, 20}, true},
                        {163, false, {0xF6, 0xFF, 0xFF, 60, 20}, true}};
  for (const Case& c : cases) {
    asmtest::ResetReading();
    g_FromTonquillFormat = c.converted;
    readfix::Page p;
    const int st = p.addStave(0, 100, 200, 1900);
    note& a = p.head(readfix::Head(st, 300, 14).stemUp());
    const int y = (a.top + a.bottom) / 2;
    p.slurs[p.nSlurs++] = {int16_t(a.right), int16_t(y), 420, int16_t(y), 60, 20};
    link(a, c.startMark, 0);
    note& b = p.head(readfix::Head(st, 420, 14).stemUp());
    if (c.ends) link(b, 167, 0);
    const bool converted = Convert(p);
    g_FromTonquillFormat = false;
    ASSERT_TRUE(converted);
    std::vector<Bytes> groups = asmtest::ObjectsOfClass(1, kClassGroup);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0], c.expected) << c.startMark << " " << c.ends << " " << c.converted;
    asmtest::ExpectChannelsSound(1);
  }
}

// A converted score's slur still open at a system's end is closed by a slur end of its voice in a
// later system of the same page: its span gives the chords strictly between, across the system
// end; of two such slurs the end closes the inner, later one. An end of another voice, an end on
// the next page's first system, or a read page leave it open.
TEST_F(GroupObjectsTest, ASlurOpenAtASystemEndEndsInALaterSystemOfItsPage) {
  const Bytes open = {0xF6, 0xFF, 0xFF, 60, 20};
  struct Case {
    bool converted;
    int endVoice;
    bool nextPage;  // the second system starts a new page
    bool inner;     // a second slur starts on the first system's second chord
    std::vector<Bytes> expected;
  };
  const Case cases[] = {{true, 0, false, false, {{0xF6, 2, 0, 60, 20}}},
                        {true, 0, false, true, {open, {0xF6, 1, 0, 60, 20}}},
                        {true, 1, false, false, {open}},
                        {true, 0, true, false, {open}},
                        {false, 0, false, false, {open}}};
  for (const Case& c : cases) {
    asmtest::ResetReading();
    g_FromTonquillFormat = c.converted;
    // The first system: the slur starts on its first chord and is open at its end.
    readfix::Page one;
    one.addStave(0, 100, 200, 1900);
    note& a = one.head(readfix::Head(0, 300, 14).stemUp());
    one.slurs[one.nSlurs++] = {int16_t(a.left + 2), int16_t(a.top - 2), int16_t(a.left + 5), int16_t(a.top - 2), 60, 20};
    link(a, 163, 0);
    note& b = one.head(readfix::Head(0, 500, 12).stemUp());
    if (c.inner) {
      one.slurs[one.nSlurs++] = {int16_t(b.left + 2), int16_t(b.top - 2), int16_t(b.left + 5), int16_t(b.top - 2), 60, 20};
      link(b, 163, 1);
    }
    bool converted = asmtest::ConvertSystem(one, 0);
    // The second system, of the same page or the first of the next: a slur end with a record of
    // its own on its second chord.
    readfix::Page two;
    if (!c.nextPage) two.addStave(0, 100, 200, 1900);
    const int st = two.addStave(c.nextPage ? 0 : 1, 100, 600, 1900);
    two.head(readfix::Head(st, 300, 10).stemUp());
    note& d = two.head(readfix::Head(st, 500, 8).stemUp().voice(c.endVoice));
    two.slurs[two.nSlurs++] = {100, int16_t(d.top - 2), int16_t(d.left + 2), int16_t(d.top - 2), 0, 0};
    link(d, 167, 0);
    converted = converted && asmtest::ConvertSystem(two, st);
    g_FromTonquillFormat = false;
    ASSERT_TRUE(converted);
    EXPECT_EQ(asmtest::ObjectsOfClass(1, kClassGroup), c.expected)
        << c.converted << " voice " << c.endVoice << " next page " << c.nextPage << " inner " << c.inner;
    asmtest::ExpectChannelsSound(2);
  }
}

TEST_F(GroupObjectsTest, TwoSlursEndingTogetherGiveOneSlur) {
  note& a = page.head(readfix::Head(s, 300, 14).stemUp());
  const int y = (a.top + a.bottom) / 2;
  link(a, 163, slur(a.right, y + 200, 700, y + 200));  // far from the head: a tie form
  link(a, 162, slur(a.right, y, 710, y));
  convert();
  const std::vector<Bytes> groups = asmtest::ObjectsOfClass(1, kClassGroup);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0][0], 0x8E);
}

TEST_F(GroupObjectsTest, AFifthOpenSlurIsNotWritten) {
  note& a = page.head(readfix::Head(s, 300, 14).stemUp());
  const int y = (a.top + a.bottom) / 2;
  for (int k = 0; k < 5; ++k) link(a, 162, slur(a.right, y, 600 + 100 * k, y));
  convert();
  EXPECT_EQ(asmtest::ObjectsOfClass(1, kClassGroup).size(), 4u);
}

// --- Hairpins ------------------------------------------------------------------------------------

// A hairpin linked from the chord or rest it leads to, a re-laid-out score's or a read page's, is
// written in front of it with its figures in millimetres (10 pixels here), a y above the stave's
// middle with bit 7; a wedge linked to one note twice (found beside both its staves) is written once.
TEST_F(GroupObjectsTest, HairpinsGoInFrontOfTheirChordOrRest) {
  struct Case {
    int mark;
    bool onRest, converted;
    int links;
  };
  const Case cases[] = {{160, false, true, 1}, {161, true, true, 1}, {160, false, false, 1}, {161, false, false, 2}};
  for (const Case& c : cases) {
    asmtest::ResetReading();
    readSession.impixtomm0_2 = 0.5;
    g_FromTonquillFormat = c.converted;
    readfix::Page p;
    const int st = p.addStave(0, 100, 200, 1900);
    const int mid = (p.staves[st].top + p.staves[st].bottom) / 2;
    p.head(readfix::Head(st, 200, 14).stemUp());
    int left = 0;
    auto mark = [&]() -> appenditure& {
      if (c.onRest) {
        symbol& r = p.symbols[size_t(p.nSymbols - 1)];
        return r.appenditures[r.nAppend++];
      }
      note& n = p.notes[size_t(p.nNotes - 1)];
      return n.appenditures[n.nAppend++];
    };
    if (c.onRest) {
      left = p.rest(st, 500, kValueCrotchet).left;
    } else {
      left = p.head(readfix::Head(st, 500, 12).stemUp()).left;
    }
    // 2 mm before the anchor and 3 mm below the middle, 100 mm long, ending 5 mm above the middle,
    // opening 4 mm.
    for (int k = 0; k < c.links; ++k) {
      appenditure& a = mark();
      a = {};
      a.type = int16_t(c.mark);
      a.link = 2 * k;
      p.hairpins[size_t(2 * k)] = {int16_t(left - 20), int16_t(mid + 30), int16_t(left + 980), int16_t(mid - 50),
                                   mid, kHairpinLinked | 40};
    }
    const bool converted = Convert(p);
    g_FromTonquillFormat = false;
    ASSERT_TRUE(converted);
    const std::vector<Bytes> all = asmtest::Objects(1);
    std::vector<size_t> pins;
    size_t second = all.size();  // the second chord or rest
    int timed = 0;
    for (size_t i = 0; i < all.size(); ++i) {
      const int cls = objectClass(all[i][0]);
      const int sub = objectSubtype(all[i][0]);
      if (cls == kClassText && (sub == kTextCrescendo || sub == kTextDiminuendo)) pins.push_back(i);
      if ((cls == kClassNote || cls == kClassRest) && ++timed == 2) second = i;
    }
    ASSERT_EQ(pins.size(), 1u) << c.mark;
    const Bytes expected = {uint8_t(c.mark == 160 ? 0x97 : 0x9F), 7, 0, 2, 0x80, 0x03, 100, 0, 0x85, 4};
    EXPECT_EQ(all[pins[0]], expected) << c.mark;
    EXPECT_EQ(pins[0] + 1, second) << c.mark;
    asmtest::ExpectChannelsSound(1);
  }
}

// --- Tuplets from beamed groups ---------------------------------------------------------------

TEST_F(GroupObjectsTest, BeamedTripletWithItsNumberGetsOneTuplet) {
  for (const char16_t* number : {u"3", u"4"}) {
    asmtest::ResetReading();
    page = readfix::Page();
    s = page.addStave(0, 100, 200, 1900);
    quaver(300, 14, true);
    note& mid = quaver(360, 14, false);
    quaver(420, 14, false);
    link(mid, 16, text(number, 11, 350, 120, 140));
    page.head(readfix::Head(s, 600, 14).stemUp());  // closes the group
    convert();
    const std::vector<Bytes> tuplets = withFirst(0x86);
    if (number[0] == u'4') {
      EXPECT_TRUE(tuplets.empty());
      continue;
    }
    ASSERT_EQ(tuplets.size(), 1u);
    // Three quavers (48 128ths written) sound in a crotchet; the unit is a quaver.
    EXPECT_EQ(tuplets[0], (Bytes{0x86, uint8_t(TupletDuration(3, 48)), 0, 3, 15}));
    EXPECT_EQ(tuplets[0][1], 32);
    EXPECT_EQ(indexOf(0x86) + 1, firstNote());
    // Its box is the number's, in the entry before the first chord's.
    const int box = indexOf(0x86);
    EXPECT_EQ(readScan.objectRects[box][0], 350);
  }
}

// The exporters' reader and the bar table both read the group as three quavers in a crotchet.
TEST_F(GroupObjectsTest, BeamedTripletReadsBackAsThreeQuaversInACrotchet) {
  quaver(300, 14, true);
  note& mid = quaver(360, 14, false);
  quaver(420, 14, false);
  link(mid, 16, text(u"3", 11, 350, 120, 140));
  page.head(readfix::Head(s, 600, 14).stemUp());
  convert();
  const Bytes channel = asmtest::Channel(1);
  const std::vector<Bytes> all = asmtest::Objects(1);
  const int at = indexOf(0x86);
  ASSERT_GE(at, 0);
  FileExporting::CTimeSig ratio;
  CBeatCounter span;
  int32_t grouping = 0, voice = -1;
  bool valid = false;
  KTDocInterface::ReadTuplet(all[size_t(at)].data(), 1, nullptr, ratio, span, grouping, voice, valid);
  EXPECT_TRUE(valid);
  EXPECT_EQ(ratio.GetNumerator(), 3);  // three of
  EXPECT_EQ(ratio.GetDenominator(), 8);  // quavers
  EXPECT_TRUE(span == CBeatCounter(1, 4));  // in a crotchet
  EXPECT_EQ(voice, 0);

  finishtest::Table t;
  t.build(channel);
  int32_t timing[4] = {};
  int busiest = 0;
  barTiming(t.t.cells, t.t.counts, t.t.rows, timing, busiest);
  // The triplet takes a crotchet (256 ticks) and the crotchet after it another.
  EXPECT_EQ(timing[0], 512);
}

TEST_F(GroupObjectsTest, TupletInsertedBeforeAnOpenSlurKeepsTheSpan) {
  note& a = quaver(300, 14, true);
  quaver(360, 14, false);
  note& c = quaver(420, 14, false);
  const int y = (a.top + a.bottom) / 2;
  link(a, 162, slur(a.right, y, 600, y));
  link(c, 16, text(u"3", 11, 410, 120, 140));
  note& d = page.head(readfix::Head(s, 600, 14).stemUp());
  link(d, 167, 0);
  convert();
  ASSERT_EQ(withFirst(0x86).size(), 1u);
  const std::vector<Bytes> slurs = withFirst(0x8E);
  ASSERT_EQ(slurs.size(), 1u);
  // Slur from the first chord to the fourth.
  EXPECT_EQ(slurs[0], (Bytes{0x8E, 2, 0, 60, 20}));
  // Both sit before the first chord.
  EXPECT_LT(indexOf(0x86), firstNote());
  EXPECT_LT(indexOf(0x8E), firstNote());
}

// --- Fingering ---------------------------------------------------------------------------------

TEST_F(GroupObjectsTest, FingersAreStoredLowestFirst) {
  note& n = page.head(readfix::Head(s, 300, 14).stemUp());
  link(n, 16, text(u"1", 16, 300, 100, 110));
  link(n, 16, text(u"3", 16, 300, 120, 130));
  link(n, 16, text(u"5", 16, 300, 140, 150));
  convert();
  const std::vector<Bytes> f = withFirst(0x7F);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0], (Bytes{0x7F, 5, 0, 0x35, 0x01, 0, 0, 0}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(int(page.texts16[i].kind), kTextWrittenToBase);
}

TEST_F(GroupObjectsTest, AnEleventhFingerStaysUnused) {
  note& a = page.head(readfix::Head(s, 300, 14).stemUp());
  note& b = page.head(readfix::Head(s, 300, 10).stemUp());
  for (int i = 0; i < 6; ++i) link(a, 16, text(i == 0 ? u"10" : u"2", 16, 300, 100 - 5 * i, 105 - 5 * i));
  for (int i = 0; i < 5; ++i) link(b, 16, text(u"4", 16, 300, 20 - 2 * i, 22 - 2 * i));
  convert();
  const std::vector<Bytes> f = withFirst(0x7F);
  ASSERT_EQ(f.size(), 1u);
  // "10" is the lowest text and comes first.
  EXPECT_EQ(f[0][3] & 0x0F, 10);
  int unused = 0;
  for (int i = 0; i < page.nTexts16; ++i) unused += page.texts16[i].kind != kTextWrittenToBase;
  EXPECT_EQ(unused, 1);
  EXPECT_EQ(int(page.texts16[10].kind), 16);
}

TEST(GroupUnits, CalcUnitsScalesTheCrotchetBase) {
  EXPECT_EQ(CalcUnits(5, 0, 32), 32);
  EXPECT_EQ(CalcUnits(4, 1, 32), 24);
  EXPECT_EQ(CalcUnits(7, 2, 32), 224);
  EXPECT_EQ(signedMagnitude(-3), 0x83);
  EXPECT_EQ(signedMagnitude(500), 127);
}

}  // namespace
