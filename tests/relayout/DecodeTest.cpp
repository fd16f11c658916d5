// Decoding chosen staves into note tracks: timing in beat units, tuplets, chords, implicit rests
// that keep the voices in step, the bar-type array, the objects each value carries, and the
// faults a score's data must not turn into writes past an array.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "document/ScoreMemory.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/RelayoutState.h"
#include "relayout/ValueTiming.h"
#include "support/AlertRecorder.h"
#include "support/ChannelFixture.h"

using namespace chanfix;

namespace {

// One value of a track as text: "R5." for a dotted quarter rest, "N6" for a half note,
// "r7" for a hidden rest; tuplets add "t2/3@0".
std::string Value(const TQNotationNoteDuration& v, bool rest) {
  // Only rests carry the hidden mark into the text, so a hidden note would still read "N".
  std::string s = rest ? (v.hidden ? "r" : "R") : "N";
  s += std::to_string(v.beatCode);
  for (int d = 0; d < v.dots; ++d) s += ".";
  if (rest && v.barCount) s += "x" + std::to_string(v.barCount);
  // A plain value has the ratio 1/1 and gets no suffix. A triplet eighth reads "N4t2/3@0": two
  // eighths' time shared by three values, the first at position 0.
  if (v.tupletDen != 1 || v.tupletNum != 1) {
    s += "t" + std::to_string(v.tupletNum) + "/" + std::to_string(v.tupletDen) + "@" + std::to_string(v.tupletPosition);
  }
  return s;
}

// The values of one voice slot of a track in order, rests before their event's note.
std::vector<std::string> Voice(uint32_t track, int slot) {
  // Events of the other slot are skipped, so each voice reads as its own line of values. A chord
  // is stored as one event per note head and so gives one "N" for each head, while the -1 rest
  // count of its later members makes their rest loop run zero times.
  std::vector<std::string> out;
  const NoteTrack& t = tonquillTracks.tracks[track];
  for (uint32_t i = 0; i < t.numNotes; ++i) {
    const NotesFound& e = t.notes[i];
    if (e.voice != slot) continue;
    for (int32_t r = 0; r < e.numRestDurations; ++r) out.push_back(Value(e.restDurations[r], true));
    for (int32_t n = 0; n < e.numNoteDurations; ++n) out.push_back(Value(e.noteDurations[n], false));
  }
  return out;
}

using Strings = std::vector<std::string>;

// Fixture for decoding a small score built in memory. A test writes its channels, calls Install to
// put them in the open document, then Decode with the chosen rows; results are read from
// tonquillTracks through Voice and from barTypes_ through Bars. The document, the tracks and the
// stave count are globals, so they are cleared or put back around each test.
class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TQRemoveAllTracks(true, true);
    g_Document.clear();
    savedStaves_ = openScan.scoreStaves;
    // The eight entries past kMaxBarTypes hold 0x7777 as guards: a write beyond the array's real
    // end changes one of them. The entries before them start at zero, which Bars shows as a dot.
    barTypes_.assign(kMaxBarTypes + 8, 0x7777);
    std::fill(barTypes_.begin(), barTypes_.begin() + kMaxBarTypes, 0);
    barLengths_.assign(kMaxBarTypes, 0);
  }
  void TearDown() override {
    TQRemoveAllTracks(true, true);
    // The copied page texts are a malloc block that the fixture has to free.
    std::free(pageData_.textBytes);
    pageData_.textBytes = nullptr;
    g_Document.clear();
    openScan.scoreStaves = savedStaves_;
  }

  void Install(const Score& score) {
    // Called with the bytes of each channel. The channel's memory has to be grown before the copy,
    // and manuscriptPtr then has to hold the byte count, since it marks where the channel's data
    // ends.
    score.installInto(g_Document, [](int c, const Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    // The count includes channel 0, which holds the page texts, so Score(2) has one stave,
    // numbered 1.
    openScan.scoreStaves = score.channelCount();
  }

  // Tracks follow the order of the rows: the first chosen row becomes track 0. barTypes_ is not
  // cleared here, so a test that decodes more than once must clear it between calls.
  bool Decode(std::vector<RescoreStaves> rows) {
    return KTFormatDecode(rows.data(), int(rows.size()), barTypes_.data(), &pageData_, barLengths_.data());
  }
  // Bit 0 of the mask chooses voice 0 and bit 1 voice 1, so 3 takes both and 0 leaves the row out.
  // Voice 1 chosen alone is decoded into slot 0 of the track.
  static RescoreStaves Row(int stave, uint8_t mask) {
    RescoreStaves r;
    r.staveNumber = stave;
    r.voiceMask = mask;
    return r;
  }
  std::string Bars(int count) const {
    std::string s;
    // Bar types are stored as digit characters, so a plain bar is '0' and differs from an entry
    // never written, which is zero and shows as '.'. "005." therefore means three bars, the last
    // with a final barline.
    for (int i = 0; i < count; ++i) s += barTypes_[size_t(i)] ? char(barTypes_[size_t(i)]) : '.';
    return s;
  }

  std::vector<int32_t> barTypes_;
  // Beat units of a bar that keeps a length shorter than its time signature; 0 for a full bar.
  std::vector<uint32_t> barLengths_;
  AbsolutePageData pageData_;
  int32_t savedStaves_ = 0;
};

// Beat units are 8 shifted left by the beat code: 8 for a 128th (0), 128 for an eighth (4), 256
// for a quarter (5), 1024 for a whole (7). A dot adds half, so a dotted quarter is 384.
TEST(RestDurationTest, TheFirstRestOfARunFollowsTheMetre) {
  struct Case {
    const char* what;
    uint32_t position, length;
    int32_t numerator, code;
    int beatCode, dots;
    uint32_t units;
  };
  // Each rest is chosen to end on a natural division of the bar. In 4/4 from 256 with 768 left, a
  // dotted half would fit, but a quarter comes first to reach the half-bar at 512. In 6/8 from 128
  // an eighth comes first, and further rests must fill what remains. With 4 units left the result
  // is still a 128th of 8, so the returned units can exceed the length asked for.
  const Case cases[] = {
      {"6/8 from the bar's start: a dotted quarter", 0, 768, 6, 4, 5, 1, 384},
      {"6/8 second half: a dotted quarter", 384, 384, 6, 4, 5, 1, 384},
      {"6/8 after one eighth: an eighth", 128, 640, 6, 4, 4, 0, 128},
      {"5/8 start: the first three eighths compound", 0, 640, 5, 4, 5, 1, 384},
      {"5/8 the rest simple", 384, 256, 5, 4, 5, 0, 256},
      {"4/4 second half", 512, 512, 4, 5, 6, 0, 512},
      {"4/4 from beat 2: a quarter first", 256, 768, 4, 5, 5, 0, 256},
      {"4/4 whole bar", 0, 1024, 4, 5, 7, 0, 1024},
      {"3/4 whole bar: a dotted half", 0, 768, 3, 5, 6, 1, 768},
      {"4/4 an odd 128th", 8, 1016, 4, 5, 0, 0, 8},
      {"less than a 128th", 0, 4, 4, 5, 0, 0, 8},
  };
  for (const Case& c : cases) {
    TQNotationNoteDuration v;
    // A stale bar count shows that the function resets the field, which would otherwise make the
    // rest stand for whole bars.
    v.barCount = 5;
    const uint32_t units = calcRestDurationFromBeatUnits(v, c.position, c.length, c.numerator, c.code);
    EXPECT_EQ(units, c.units) << c.what;
    EXPECT_EQ(v.beatCode, c.beatCode) << c.what;
    EXPECT_EQ(v.dots, c.dots) << c.what;
    EXPECT_EQ(v.barCount, 0) << c.what;
    EXPECT_EQ(v.tupletNum, 1);
    EXPECT_EQ(v.tupletDen, 1);
  }
}

// The triplet's end falls exactly on start + 256: the padding at the barline is then one quarter.
// (The triplet's bar follows a full bar: a first bar keeps its own length.)
TEST_F(DecodeTest, ATripletOfEighthsTakesTwoEighthsExactly) {
  // A triplet eighth lasts 85 1/3 units. Cut to whole units, three of them would end at 255 and
  // leave 257 after the half note, which is more than the single quarter expected here.
  Score score(2);
  score[1].time(4, 4).note(Note(kWhole, {{4}})).bar().tuplet(3, 8, 32)
      .note(Note(kEighth, {{4}})).note(Note(kEighth, {{5}})).note(Note(kEighth, {{6}}))
      .note(Note(kHalf, {{4}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  EXPECT_EQ(Voice(0, 0), (Strings{"N7", "N4t2/3@0", "N4t2/3@1", "N4t2/3@2", "N6", "R5"}));
}

TEST_F(DecodeTest, AChordBecomesEventsSharingTheFirstEventsIndex) {
  Score score(2);
  score[1].time(4, 4).rest(kHalf).note(Note(kHalf, {{2}, {4}, {6}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  const NoteTrack& t = tonquillTracks.tracks[0];
  ASSERT_EQ(t.numNotes, 3u);
  // The half rest before the chord belongs to the first event. The later members carry -1 instead
  // of 0, which tells them apart from a new event that has no rest before it.
  EXPECT_EQ(t.notes[0].numRestDurations, 1);
  EXPECT_EQ(t.notes[1].numRestDurations, -1);
  EXPECT_EQ(t.notes[2].numRestDurations, -1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t.notes[i].chordLink, 0.0f);
    EXPECT_EQ(t.notes[i].numPitches, 1);
    ASSERT_EQ(t.notes[i].numNoteDurations, 1);
    // Each member carries its own note as a chord of one.
    const TQNotationNoteDuration& v = t.notes[i].noteDurations[0];
    // A chord of one takes six bytes, five of header and one for the note head, and stands last
    // among the value's objects, after anything carried in front of it.
    ASSERT_GE(v.objectsLength, 6u);
    EXPECT_EQ(v.objects[v.objectsLength - 6], 0x0C);
    // Object 2 of the channel is the chord, after the time signature and the rest. Its heads start
    // five bytes in, and event i takes head i, so the events keep the order of the heads.
    EXPECT_EQ(v.objects[v.objectsLength - 1], manuscriptArea[1][score[1].objectOffsets()[2] + 5 + i]);
  }
  // The time signature goes with the first value (the rest).
  EXPECT_EQ(t.notes[0].restDurations[0].objectsLength, 2u + 2u);
}

// Mask is the choice of voices, slot the track's voice slot to read back, and values what that
// slot must hold.
struct PaddingCase {
  const char* name;
  uint8_t mask;
  int slot;
  Strings values;
};

class ImplicitRestTest : public DecodeTest, public ::testing::WithParamInterface<PaddingCase> {};

// Voice 0 fills the bar with a whole note; voice 1 has only a half note.
TEST_P(ImplicitRestTest, IncompleteBarsArePaddedAtTheBarline) {
  // Voice 1 lacks 512 units in the first bar and the whole 1024 in the second; voice 0 lacks 512
  // in the second. Each gap is closed at its barline so that the next bar starts level in both
  // voices.
  Score score(2);
  score[1].time(4, 4).note(Note(kWhole, {{4}})).note(Note(kHalf, {{0}}).inVoice(1).together())
      .bar().note(Note(kHalf, {{4}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, GetParam().mask)}));
  EXPECT_EQ(Voice(0, GetParam().slot), GetParam().values);
}

// With both voices chosen, the padding of slot 1 is hidden ("r") and that of slot 0 visible ("R").
// Voice 1 chosen alone sits in slot 0, so the same rests become visible.
INSTANTIATE_TEST_SUITE_P(
    Voices, ImplicitRestTest,
    ::testing::Values(PaddingCase{"VoiceZeroAlone", 1, 0, {"N7", "N6", "R6"}},
                      PaddingCase{"BothVoicesSecond", 3, 1, {"N6", "r6", "r7"}},
                      PaddingCase{"BothVoicesFirst", 3, 0, {"N7", "N6", "R6"}},
                      PaddingCase{"SecondVoiceAlone", 2, 0, {"N6", "R6", "R7"}}),
    [](const ::testing::TestParamInfo<PaddingCase>& info) { return std::string(info.param.name); });

struct PickUpCase {
  const char* name;
  uint8_t mask;
  int slot;
  Strings values;
};

class PickUpTest : public DecodeTest, public ::testing::WithParamInterface<PickUpCase> {};

// A 3/4 stave opening with a one-quarter pick-up (voice 1 with an eighth beside it), then a bar
// that voice 0 leaves one quarter short, then a closing half-note bar completing the pick-up: the
// pick-up and the closing bar keep their lengths, their voices level with each other; the bar
// between them is filled at its barline. The two short bars' lengths are recorded for the layout.
TEST_P(PickUpTest, AFirstBarShorterThanTheTimeSignatureKeepsItsLength) {
  // A full 3/4 bar has 768 units. The pick-up keeps 256, so voice 1 adds an eighth rest to its
  // 128. In the second bar voice 0 adds a quarter to its 512. The closing bar keeps 512, and voice
  // 1 fills it with two quarter rests, since a half rest is not used from the start of a 3/4 bar.
  Score score(2);
  score[1].time(3, 4).note(Note(kQuarter, {{4}})).note(Note(kEighth, {{0}}).inVoice(1).together()).bar()
      .note(Note(kHalf, {{4}})).bar().note(Note(kHalf, {{4}})).bar(kFinalBar).endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, GetParam().mask)}));
  EXPECT_EQ(Voice(0, GetParam().slot), GetParam().values);
  EXPECT_EQ(Bars(4), "005.");
  EXPECT_EQ(std::vector<uint32_t>(barLengths_.begin(), barLengths_.begin() + 4),
            (std::vector<uint32_t>{256, 0, 512, 0}));
}

INSTANTIATE_TEST_SUITE_P(
    Voices, PickUpTest,
    ::testing::Values(PickUpCase{"VoiceZeroAlone", 1, 0, {"N5", "N6", "R5", "N6"}},
                      PickUpCase{"BothVoicesFirst", 3, 0, {"N5", "N6", "R5", "N6"}},
                      PickUpCase{"BothVoicesSecond", 3, 1, {"N4", "r4", "r7x1", "r5", "r5"}},
                      PickUpCase{"SecondVoiceAlone", 2, 0, {"N4", "R4", "R7x1", "R5", "R5"}}),
    [](const ::testing::TestParamInfo<PickUpCase>& info) { return std::string(info.param.name); });

// A voice with nothing in a 3/4 bar is padded with a whole rest standing for the bar: it lasts
// the bar's 768 units, not a whole note's 1024.
TEST_F(DecodeTest, AVoiceEmptyInABarIsPaddedWithARestOfTheWholeBar) {
  Score score(2);
  score[1].time(3, 4).note(Note(kHalf, {{4}}).dot()).note(Note(kHalf, {{0}}).inVoice(1).together())
      .bar().note(Note(kHalf, {{4}}).dot()).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 3)}));
  EXPECT_EQ(Voice(0, 1), (Strings{"N6", "r5", "r7x1"}));
  const NoteTrack& t = tonquillTracks.tracks[0];
  // The loop keeps its last match, so this ends at the final rest of voice 1, the one standing for
  // the second bar. The test for more than 0 rests also passes over the -1 of chord members.
  const TQNotationNoteDuration* padding = nullptr;
  for (uint32_t i = 0; i < t.numNotes; ++i)
    if (t.notes[i].voice == 1 && t.notes[i].numRestDurations > 0)
      padding = &t.notes[i].restDurations[t.notes[i].numRestDurations - 1];
  ASSERT_NE(padding, nullptr);
  TQNotationNoteDuration last = *padding;
  EXPECT_FLOAT_EQ(convertTimingToSecs(&last, 3, 4, true, true), convertBeatUnitsToSecs(768, 4));
}

TEST_F(DecodeTest, AWholeRestIsAWholeBarOnlyInABarOf1024Units) {
  Score score(2);
  // The bars have 1024, 768 and 1536 units. The whole rest of 1024 fills the first, overruns the
  // second and leaves 512 in the third, which the half rest closes.
  score[1].time(4, 4).rest(kWhole).bar().time(3, 4).rest(kWhole).bar().time(3, 2).rest(kWhole).bar()
      .endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  // 3/4: the whole rest runs past the bar, nothing is padded; 3/2: a half rest pads it.
  EXPECT_EQ(Voice(0, 0), (Strings{"R7x1", "R7", "R7", "R6"}));
}

TEST_F(DecodeTest, AMultirestFillsTheBarTypesOfItsBars) {
  Score score(2);
  score[1].time(4, 4).note(Note(kWhole, {{4}})).bar(kDoubleBar).multiRest(4).bar(kFinalBar).endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  // The four bars of the multirest take entries 1 to 4. The first three are plain, and the barline
  // written after the multirest belongs to its last bar.
  EXPECT_EQ(Bars(7), "10005..");
  // One value stands for all four bars: its length lies in the bar count, and the beat code stays
  // 0.
  EXPECT_EQ(Voice(0, 0), (Strings{"N7", "R0x4"}));
}

TEST_F(DecodeTest, AnEmptySystemBecomesOneRestOverTheBarsOfAnotherStave) {
  Score score(3);
  // The second system of stave 1 holds nothing but its end mark. Its length must come from stave
  // 2, which has two bars there although it is not among the chosen rows.
  score[1].time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem()
      .endSystem().finish();
  score[2].time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem()
      .note(Note(kWhole, {{4}})).bar().note(Note(kWhole, {{4}})).bar(kFinalBar).endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 3)}));
  EXPECT_EQ(Voice(0, 0), (Strings{"N7", "R7x2"}));
  // Slot 1 gets its own rest over the two bars, hidden like its other padding; without it the two
  // voices would no longer be level.
  EXPECT_EQ(Voice(0, 1), (Strings{"r7", "r7x2"}));
  EXPECT_EQ(Bars(4), "005.");
}

TEST_F(DecodeTest, AnEmptySystemCountsTwoBarlinesInARowOfTheOtherStaveAsOne) {
  Score score(3);
  score[1].time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem()
      .endSystem().finish();
  // The coda mark follows the double bar with no music between, so this system has two bars and
  // not three. Counting it separately would give "R7x3" and shift the bar types after it.
  score[2].time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem()
      .note(Note(kWhole, {{4}})).bar(kDoubleBar).bar(kCodaMark).note(Note(kWhole, {{4}})).bar(kFinalBar).endSystem()
      .finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  EXPECT_EQ(Voice(0, 0), (Strings{"N7", "R7x2"}));
  EXPECT_EQ(Bars(4), "015.");
}

TEST_F(DecodeTest, AStartRepeatOpeningASystemJoinsThePreviousBarline) {
  Score score(2);
  // The repeat sign at the start of a system changes the entry of the bar before it instead of
  // opening a new one. After the end repeat the joint entry is '4'; after the plain barline it is
  // '2'.
  score[1].time(4, 4).note(Note(kWhole, {{4}})).bar(kEndRepeat).endSystem()
      .bar(kStartRepeat).note(Note(kWhole, {{4}})).bar().endSystem()
      .bar(kStartRepeat).note(Note(kWhole, {{4}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  EXPECT_EQ(Bars(4), "420.");
}

TEST_F(DecodeTest, ABarlineStraightAfterAnotherClosesNoBarOfItsOwn) {
  struct Case {
    BarKind first, second;
    const char* bars;
  };
  // The first digit is the joint type of the two barlines. It need not come from the first one: a
  // plain barline followed by a double one gives '1', as does a double one followed by a coda
  // mark.
  const Case cases[] = {
      {kDoubleBar, kCodaMark, "105."},
      {kEndRepeat, kStartRepeat, "405."},
      {kDoubleBar, kStartRepeat, "205."},
      {kPlainBar, kDoubleBar, "105."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    // SetUp runs once for the whole test, so the loop itself must clear the tracks, the document
    // and the bar types before each case.
    TQRemoveAllTracks(true, true);
    g_Document.clear();
    std::fill(barTypes_.begin(), barTypes_.begin() + kMaxBarTypes, 0);
    Score score(2);
    score[1].time(4, 4).note(Note(kWhole, {{4}})).bar(c.first).bar(c.second).note(Note(kWhole, {{4}})).bar()
        .note(Note(kWhole, {{4}})).bar(kFinalBar).endSystem().finish();
    Install(score);
    ASSERT_TRUE(Decode({Row(1, 1)}));
    EXPECT_EQ(Bars(4), c.bars);
    EXPECT_EQ(Voice(0, 0), (Strings{"N7", "N7", "N7"}));
  }
}

TEST_F(DecodeTest, AClefAfterAStavesLastNoteStaysOffTheNextStave) {
  Score score(3);
  score[1].clef(kTreble).time(4, 4).note(Note(kWhole, {{4}})).clef(kBass).bar().endSystem().finish();
  score[2].clef(kTreble).time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1), Row(2, 1)}));
  // The second stave's first note carries its own clef (2), time (2) and chord (6) only.
  const TQNotationNoteDuration& second = tonquillTracks.tracks[1].notes[0].noteDurations[0];
  EXPECT_EQ(second.objectsLength, 10u);
  // Zero goes with a value that has no object standing after it.
  EXPECT_EQ(second.trailingFrom, 0u);
  // The bass clef stays with the first stave's last value, standing after it.
  const TQNotationNoteDuration& first = tonquillTracks.tracks[0].notes[0].noteDurations[0];
  ASSERT_EQ(first.objectsLength, 12u);
  // Clef, time signature and chord take 2 + 2 + 6 bytes in front; the last two bytes are the bass
  // clef that follows the note.
  EXPECT_EQ(objectsBeforeValue(first), 10u);
  EXPECT_EQ(first.objects[10], uint8_t(kBass << 3 | kClassClef));
}

// Each clef a stave's values carry, in order, as "code:side": "b" when it stood before the barline
// that opens its value's bar, "a" when after it.
Strings ClefSides(uint32_t track) {
  // Walks the objects stored with each value, rests before notes as they sound, and asks for each
  // clef on which side of the barline it stood.
  Strings out;
  const NoteTrack& t = tonquillTracks.tracks[track];
  for (uint32_t i = 0; i < t.numNotes; ++i) {
    const NotesFound& e = t.notes[i];
    auto walk = [&](const TQNotationNoteDuration& v) {
      for (uint32_t at = 0; at < v.objectsLength;) {
        const uint8_t* o = v.objects + at;
        const int32_t n = objectLengthWithin(o, int32_t(v.objectsLength - at), CurrentScoreVersion);
        // Objects have no fixed length, so each step depends on the one just measured. A length of
        // 0 or less has to end the walk, as the offset would not move forward.
        if (n <= 0) break;
        if (objectClass(o[0]) == kClassClef)
          out.push_back(std::to_string(clefCode(o)) + ":" + (standsAfterBarline(v, at) ? "a" : "b"));
        at += uint32_t(n);
      }
    };
    for (int32_t r = 0; r < e.numRestDurations; ++r) walk(e.restDurations[r]);
    for (int32_t n = 0; n < e.numNoteDurations; ++n) walk(e.noteDurations[n]);
  }
  return out;
}

TEST_F(DecodeTest, ClefsKeepTheSideOfTheBarlineTheyStoodOn) {
  struct Case {
    const char* name;
    // Writes the music between the opening treble clef with 4/4 and the closing barline, which are
    // the same for each case.
    void (*write)(Channel&);
    Strings sides;
  };
  // The clef codes seen here are 1 for treble, 4 for alto and 7 for bass. A clef inside a bar
  // counts as after the barline, because that bar is already open.
  const Case cases[] = {
      // The first clef, before any barline, counts as after one.
      {"change before the barline",
       [](Channel& c) { c.note(Note(kWhole, {{4}})).clef(kBass).bar().note(Note(kWhole, {{4}})); },
       {"1:a", "7:b"}},
      {"change after the barline",
       [](Channel& c) { c.note(Note(kWhole, {{4}})).bar().clef(kBass).note(Note(kWhole, {{4}})); },
       {"1:a", "7:a"}},
      {"one before and one after",
       [](Channel& c) { c.note(Note(kWhole, {{4}})).clef(kBass).bar().clef(kAlto).note(Note(kWhole, {{4}})); },
       {"1:a", "7:b", "4:a"}},
      {"carried by a rest",
       [](Channel& c) { c.note(Note(kWhole, {{4}})).clef(kBass).bar().key(1).clef(kAlto).rest(kWhole); },
       {"1:a", "7:b", "4:a"}},
      {"within a bar",
       [](Channel& c) { c.note(Note(kHalf, {{4}})).clef(kBass).note(Note(kHalf, {{4}})); },
       {"1:a", "7:a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TQRemoveAllTracks(true, true);
    g_Document.clear();
    Score score(2);
    score[1].clef(kTreble).time(4, 4);
    c.write(score[1]);
    score[1].bar().endSystem().finish();
    Install(score);
    ASSERT_TRUE(Decode({Row(1, 1)}));
    EXPECT_EQ(ClefSides(0), c.sides);
  }
}

TEST_F(DecodeTest, RepeatedClefsAndKeysAreCarriedOnce) {
  Score score(2);
  // The second system repeats the clef and key in force, so its note carries neither. The third
  // uses the treble code again but an octave lower, which counts as a different clef and is
  // carried.
  score[1].clef(kTreble).key(2).time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem()
      .clef(kTreble).key(2).note(Note(kWhole, {{4}})).bar().endSystem()
      .clef(kTreble, kOctaveDown).key(-1).note(Note(kWhole, {{4}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  const NoteTrack& t = tonquillTracks.tracks[0];
  ASSERT_EQ(t.numNotes, 3u);
  // Clef (2) + key (1) + time (2) + the note (6); then the note alone; then clef, key and note.
  EXPECT_EQ(t.notes[0].noteDurations[0].objectsLength, 11u);
  EXPECT_EQ(t.notes[1].noteDurations[0].objectsLength, 6u);
  EXPECT_EQ(t.notes[2].noteDurations[0].objectsLength, 9u);
}

TEST_F(DecodeTest, TextsGoWithTheValueBeforeThemAndFingeringsWithTheNext) {
  Score score(2);
  score[1].time(4, 4).pageText(kTitle, 10, 10, u"Title").note(Note(kHalf, {{4}})).noteText(kLyric, 0, 0, u"la")
      .fingering({3}).rest(kHalf).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  const NoteTrack& t = tonquillTracks.tracks[0];
  ASSERT_EQ(t.numNotes, 2u);
  const TQNotationNoteDuration& note = t.notes[0].noteDurations[0];
  const TQNotationNoteDuration& rest = t.notes[1].restDurations[0];
  const Bytes& b = score[1].bytes();
  // Offsets follow the order of writing: time signature 0, title 1, note 2, lyric 3, fingering 4,
  // rest 5. The difference of two neighbours is the length of the first.
  const auto& at = score[1].objectOffsets();
  const int32_t lyricLength = at[4] - at[3];
  const int32_t fingerLength = at[5] - at[4];
  // time + note + lyric; the title is left out.
  EXPECT_EQ(note.objectsLength, uint32_t(2 + 6 + lyricLength));
  // The lyric starts at byte 8, after the 2 of the time signature and the 6 of the note.
  EXPECT_EQ(std::memcmp(note.objects + 8, b.data() + at[3], size_t(lyricLength)), 0);
  EXPECT_EQ(rest.objectsLength, uint32_t(fingerLength + 2));
}

TEST_F(DecodeTest, OnlyFiveChosenRowsGetTracks) {
  Score score(8);
  for (int c = 1; c < 8; ++c) score[c].time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem().finish();
  Install(score);
  std::vector<RescoreStaves> rows;
  // Stave 2 has an empty mask, so six of the seven rows are chosen, one more than there are
  // tracks.
  for (int c = 1; c < 8; ++c) rows.push_back(Row(c, c == 2 ? 0 : 1));
  testenv::AlertRecorder alerts;
  ASSERT_TRUE(Decode(rows));
  EXPECT_EQ(tonquillTracks.numTracks, 5u);
  // The sixth chosen row is dropped without a message and the decode still succeeds.
  EXPECT_TRUE(alerts.Shown().empty());
  for (uint32_t t = 0; t < 5; ++t) EXPECT_EQ(Voice(t, 0), (Strings{"N7"}));
}

TEST_F(DecodeTest, ATupletOfNoValuesIsIgnored) {
  Score score(2);
  score[1].time(4, 4).tupletRaw(0, 15, 32).note(Note(kHalf, {{4}})).note(Note(kHalf, {{4}})).bar().endSystem()
      .finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  // Both halves keep their full 512 units and no tuplet ratio, so they fill the bar and no padding
  // follows.
  EXPECT_EQ(Voice(0, 0), (Strings{"N6", "N6"}));
}

TEST_F(DecodeTest, BarsPastTheBarTypeArrayAreNotRecorded) {
  Score score(2);
  Channel& c = score[1];
  c.time(4, 4);
  // The three multirests cover bars 0 to 999, 1000 to 1999 and 2000 to 2999, each with its double
  // bar on the last bar.
  for (int i = 0; i < 3; ++i) c.multiRest(1000).bar(kDoubleBar);
  c.endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  EXPECT_EQ(barTypes_[999], '1');
  EXPECT_EQ(barTypes_[1999], '1');
  EXPECT_EQ(barTypes_[2047], '0');
  // The guard entries must still hold the value set in SetUp, which shows that nothing was written
  // past the array.
  for (size_t i = kMaxBarTypes; i < barTypes_.size(); ++i) EXPECT_EQ(barTypes_[i], 0x7777);
  // The limit applies to the bar types alone: the third rest keeps its full count of 1000 bars.
  EXPECT_EQ(Voice(0, 0), (Strings{"R0x1000", "R0x1000", "R0x1000"}));
}

TEST_F(DecodeTest, ThePageTextsAreCopied) {
  Score score(2);
  score[0].pageText(kTitle, 500, 80, u"Sonata").finish();
  score[1].time(4, 4).note(Note(kWhole, {{4}})).bar().endSystem().finish();
  Install(score);
  ASSERT_TRUE(Decode({Row(1, 1)}));
  // The copy takes channel 0 whole, including what finish adds at its end, so the length equals
  // the channel's size and not just that of the title.
  ASSERT_EQ(pageData_.textLength, uint32_t(score[0].size()));
  EXPECT_EQ(std::memcmp(pageData_.textBytes, score[0].bytes().data(), pageData_.textLength), 0);
}

}  // namespace
