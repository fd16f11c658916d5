// The stave-group pipeline and the frame of the channel writer: empty systems, channels without
// staves, the order of notes and symbols, the box table and what a failed group leaves.
#include <thread>

#include "AssemblyHarness.h"
#include "assembly/ChannelWriter.h"
#include "reading/KeptMessages.h"
#include "records/ReadingSession.h"

namespace {

using asmtest::Bytes;

class StaveGroupTest : public asmtest::AssemblyTest {};

// A system whose staves hold nothing: one stave start per stave, one 0x80 in every channel. The
// group pass gives each stave of a system of several a start clef (a repeat of the treble clef,
// as none came before) and, after it, the hidden placeholder of a key of no accidentals.
TEST_F(StaveGroupTest, EmptySystemGivesStaveStartsAndMarks) {
  readfix::Page page;
  page.addStave(0, 100, 200, 1900);
  page.addStave(0, 100, 400, 1900);
  const int before = greyblockn.load();
  ASSERT_TRUE(asmtest::ConvertPage(page));
  // One step for the note values, one for the finished group.
  EXPECT_EQ(greyblockn.load(), before + 2);
  EXPECT_EQ(pageChannelCount(), 3);
  for (int c = 1; c <= 2; ++c) {
    const std::vector<Bytes> objects = asmtest::Objects(c);
    ASSERT_EQ(objects.size(), 3u) << "channel " << c;
    EXPECT_EQ(objects[0][0], 0x87);
    EXPECT_EQ(objects[1].size(), 2u);
    EXPECT_EQ(objects[1][0] & 7, 1);  // a clef
    EXPECT_EQ(objects[2], (Bytes{0x82}));
  }
  for (int c = 1; c <= 12; ++c) EXPECT_EQ(asmtest::Channel(c).back(), kEndOfSystem) << c;
  EXPECT_TRUE(readsome);
  // The stave start's box lies outside the page, from the stave's top to its bottom.
  EXPECT_EQ(readScan.objectRects[0][0], -100);
  EXPECT_EQ(readScan.objectRects[0][1], -99);
  EXPECT_EQ(readScan.objectRects[3][2], 400);
  EXPECT_EQ(readScan.objectRects[3][3], 480);
  asmtest::ExpectChannelsSound(1);
}

TEST_F(StaveGroupTest, OneStavePerSystemStillClosesEveryChannel) {
  readfix::Page page;
  int a = page.addStave(0, 100, 200, 1900);
  int b = page.addStave(1, 100, 600, 1900);
  page.head(readfix::Head(a, 300, 14).stemUp());
  page.rest(b, 300, kValueMinim);
  ASSERT_TRUE(asmtest::ConvertPage(page));
  EXPECT_EQ(pageChannelCount(), 2);
  EXPECT_EQ(asmtest::ObjectsOfClass(1, kClassNote).size(), 1u);
  EXPECT_EQ(asmtest::ObjectsOfClass(1, kClassRest).size(), 1u);
  for (int c = 2; c <= 12; ++c) EXPECT_EQ(asmtest::Channel(c), (Bytes{0x80, 0x80})) << c;
  asmtest::ExpectChannelsSound(2);
}

TEST_F(StaveGroupTest, HandwrittenPageLeavesTheProgressAlone) {
  g_ReadingUsingHNP = true;
  readfix::Page page;
  page.addStave(0, 100, 200, 1900);
  const int before = greyblockn.load();
  ASSERT_TRUE(asmtest::ConvertPage(page));
  EXPECT_EQ(greyblockn.load(), before);
}

TEST_F(StaveGroupTest, CountsAreEmptiedButTextsStay) {
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);
  page.head(readfix::Head(s, 300, 14).stemUp());
  page.barline(s, 500);
  page.nSlurs = 2;
  page.nHairpins = 2;
  page.nTexts16 = 3;
  page.texts16[0].kind = 255;
  page.texts16[1].kind = 9;
  processInstruments(page.texts16.data(), &page.nTexts16, page.texts256.data(), &page.nTexts256,
                     page.staves.data(), &page.nStaves);
  EXPECT_EQ(page.texts16[0].kind, 255);
  EXPECT_EQ(page.texts16[1].kind, 0);
  ASSERT_TRUE(FinishStaveGroup(nullptr, nullptr, 0, 0, page.staves.data(), &page.nStaves,
                               page.notes.data(), &page.nNotes, page.symbols.data(), &page.nSymbols,
                               page.slurs.data(), &page.nSlurs, page.hairpins.data(), &page.nHairpins,
                               page.texts16.data(), &page.nTexts16, page.texts256.data(),
                               &page.nTexts256, page.frames.data(), &page.nFrames, 0));
  EXPECT_EQ(page.nNotes, 0);
  EXPECT_EQ(page.nSymbols, 0);
  EXPECT_EQ(page.nSlurs, 0);
  EXPECT_EQ(page.nHairpins, 0);
  // The page's texts stay, with the default metronome mark of a score's first group added: it
  // is tied to the head and written with it.
  EXPECT_EQ(page.nTexts16, 4);
  EXPECT_EQ(page.texts16[3].kind, 255);
}

// A symbol whose centre lies exactly at the note's head left edge comes first.
TEST_F(StaveGroupTest, SymbolAtTheHeadsLeftEdgeComesFirst) {
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);
  page.head(readfix::Head(s, 300, 14).stemUp());
  page.symbolAt(s, kSymSingleBarline, 298, 4, 4, 12);  // centre 300
  ASSERT_TRUE(asmtest::ConvertSystem(page));
  const std::vector<Bytes> objects = asmtest::Objects(1);
  ASSERT_EQ(objects.size(), 6u);
  EXPECT_EQ(objects[1], (Bytes{0x00}));
  EXPECT_EQ(objectClass(objects[5][0]), kClassNote);
}

TEST_F(StaveGroupTest, PlaceholdersFollowTheOption) {
  for (int option = 0; option <= 1; ++option) {
    asmtest::ResetReading();
    readSession.AdvancedCorrection = uint8_t(option);
    readfix::Page page;
    int s = page.addStave(0, 100, 200, 1900);
    page.clef(s, 110, kSymTrebleClef);
    page.rest(s, 300, kValueCrotchet);
    page.head(readfix::Head(s, 400, 14).stemUp());
    ASSERT_TRUE(asmtest::ConvertSystem(page));
    const std::vector<Bytes> objects = asmtest::Objects(1);
    const size_t hidden = size_t(std::count(objects.begin(), objects.end(), Bytes{0x03, 0x80}));
    EXPECT_EQ(hidden, option ? 2u : 0u);
    if (option) {
      // A clef came first, so the first placeholder follows the clef's box.
      EXPECT_EQ(readScan.objectRects[2][0], readScan.objectRects[1][0] + 1);
    }
    asmtest::ExpectChannelsSound(1);
  }
}

// A time signature in the score before the page is the one in force; later systems win.
TEST_F(StaveGroupTest, TimeSignatureOfTheLatestSystemIsInForce) {
  readfix::Page page;
  int s = page.addStave(0, 100, 200, 1900);
  page.time(s, 150, "3", "4");
  int t = page.addStave(1, 100, 600, 1900);
  page.time(t, 150, "6", "8");
  ASSERT_TRUE(asmtest::ConvertPage(page));
  const std::vector<Bytes> sigs = asmtest::ObjectsOfClass(1, kClassTimeSig);
  ASSERT_EQ(sigs.size(), 2u);
  EXPECT_EQ(sigs[0], (Bytes{0x1B, 0x05}));
  EXPECT_EQ(sigs[1], (Bytes{0x33, 0x04}));
}

// A breve rest alone in its bar is a rest of two bars, but of one where the time in force makes
// a bar a breve long: a time signature before it on its stave, or the latest system's.
TEST_F(StaveGroupTest, ABreveRestsBarsFollowTheTimeInForce) {
  struct Case {
    const char* upper;
    const char* lower;
    int bars;
  };
  for (const Case& c : {Case{"4", "2", 1}, Case{"4", "4", 2}, Case{"3", "2", 2}, Case{"8", "4", 1}}) {
    asmtest::ResetReading();
    readfix::Page page;
    const int s = page.addStave(0, 100, 200, 1900);
    page.time(s, 150, c.upper, c.lower);
    page.rest(s, 300, kValueBreve);
    page.barline(s, 500);
    const int t = page.addStave(1, 100, 600, 1900);
    page.rest(t, 300, kValueBreve);
    page.barline(t, 500);
    ASSERT_TRUE(asmtest::ConvertPage(page)) << c.upper << "/" << c.lower;
    const uint8_t multirest = uint8_t(13 | (c.bars << 4));
    std::vector<Bytes> rests;
    for (const Bytes& o : asmtest::ObjectsOfClass(1, kClassRest)) rests.push_back({o[0]});
    EXPECT_EQ(rests, (std::vector<Bytes>{{multirest}, {multirest}})) << c.upper << "/" << c.lower;
  }
}

// Once 4096 boxes are held, later objects get none; the boxes held still match the first
// objects one to one, in writing order (system by system, channel by channel).
TEST_F(StaveGroupTest, FullBoxTableKeepsItsFirstEntries) {
  constexpr int kSystems = 10, kBarlines = 240, kBarStep = 61, kHeadsFrom = 14800;
  CurrentPage = 2;  // a later page: no default metronome mark among the objects
  readfix::Page page;
  // Barlines stand further apart than the group pass's agreement window (three gaps), so each
  // stays one barline.
  for (int system = 0; system < kSystems; ++system)
    for (int k = 0; k < 2; ++k) {
      int s = page.addStave(system, 100, 200 + 600 * system + 200 * k, 15400);
      for (int i = 0; i < kBarlines; ++i) page.barline(s, 120 + kBarStep * i);
      for (int i = 0; i < 12; ++i) page.head(readfix::Head(s, kHeadsFrom + 40 * i, 14).stemUp());
    }
  ASSERT_TRUE(asmtest::ConvertPage(page));
  EXPECT_EQ(readScan.nObjectRects, kPageMaxObjectRects);

  // The objects in writing order.
  std::vector<Bytes> order;
  for (int system = 0; system < kSystems; ++system)
    for (int c = 1; c <= 2; ++c) {
      Bytes bytes = asmtest::Channel(c);
      ChannelWalker walk(bytes.data(), int32_t(bytes.size()), CurrentScoreVersion);
      int marks = 0;
      while (!walk.atEnd()) {
        const uint8_t* o = walk.object();
        if (o[0] == kEndOfSystem) ++marks;
        else if (marks == system) order.emplace_back(o, o + walk.objectLength());
        if (!walk.next()) break;
      }
    }
  ASSERT_GT(order.size(), size_t(kPageMaxObjectRects));
  for (int i = 0; i < kPageMaxObjectRects; ++i) {
    const int x0 = readScan.objectRects[i][0];
    const Bytes& o = order[size_t(i)];
    if (o[0] == 0x87) EXPECT_EQ(x0, -100) << i;
    else if (o == Bytes{0x00}) EXPECT_TRUE(x0 >= 120 && x0 < kHeadsFrom && (x0 - 120) % kBarStep == 0) << i;
    else if (o == Bytes{0x03, 0x80}) EXPECT_TRUE(x0 == readScan.objectRects[i - 1][0] + 1 || x0 == 108) << i;
    else if ((o[0] & 7) == 1 || o == Bytes{0x82}) EXPECT_LT(x0, 200) << i;  // start clef, hidden key
    else EXPECT_GE(x0, kHeadsFrom) << i;
  }
  asmtest::ExpectChannelsSound(kSystems);
}

TEST(BoxTable, InsertAndDeleteStayInsideTheTable) {
  asmtest::ResetReading();
  readScan.nObjectRects = kPageMaxObjectRects;
  readScan.objectRects[kPageMaxObjectRects - 1][0] = 77;
  insertObjectBox(kPageMaxObjectRects, 1, 2, 3, 4, 5);  // beyond the table: nothing
  EXPECT_EQ(readScan.nObjectRects, kPageMaxObjectRects);
  insertObjectBox(0, 1, 2, 3, 4, 5);  // the last entry falls off
  EXPECT_EQ(readScan.nObjectRects, kPageMaxObjectRects);
  EXPECT_EQ(readScan.objectRects[0][0], 1);
  EXPECT_EQ(int(readScan.objectValues[0]), 5);
  deleteObjectBox(kPageMaxObjectRects);
  EXPECT_EQ(readScan.nObjectRects, kPageMaxObjectRects);
  deleteObjectBox(0);
  EXPECT_EQ(readScan.nObjectRects, kPageMaxObjectRects - 1);
  readScan.nObjectRects = 0;
  deleteObjectBox(0);
  EXPECT_EQ(readScan.nObjectRects, 0);
}

// A message raised on the reading task is kept for the main thread, in order.
TEST(KeptMessages, OffTheMainThreadTheyAreKept) {
  TakeReadingMessages();
  KeepReadingMessageOffMainThread(494);  // the test's own thread shows its messages itself
  std::thread task([] {
    KeepReadingMessageOffMainThread(494);
    KeepReadingMessageOffMainThread(458);
  });
  task.join();
  std::vector<int> kept = TakeReadingMessages();
  EXPECT_EQ(kept.size() >= 2 ? std::vector<int>(kept.end() - 2, kept.end()) : kept,
            (std::vector<int>{494, 458}));
  EXPECT_TRUE(TakeReadingMessages().empty());
}

}  // namespace

namespace {

// Every object makes room for itself first, whatever the channel had left.
TEST(ChannelRoom, EachObjectMakesRoomForItself) {
  asmtest::ResetReading();
  ASSERT_TRUE(MoreManMemT(1, 8));  // a block of exactly 8 bytes
  GroupConversion g;
  g.channel = 1;
  std::vector<uint8_t> chord(36, 0x21);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(writeObject(g, chord.data(), int32_t(chord.size())));
  EXPECT_EQ(manuscriptPtrT[1], 36000);
  EXPECT_EQ(asmtest::Channel(1)[35999], 0x21);
  asmtest::ResetReading();
}

}  // namespace
