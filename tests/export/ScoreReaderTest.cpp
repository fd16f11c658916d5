// The score reader's walk: barlines, dropped overruns, bar padding, multi-bar rest labels, the
// events it raises and the ones it does not, and the lyric verse list.
#include <gtest/gtest.h>

#include "export/ReaderFixture.h"

namespace {

using chanfix::Note;
using chanfix::Rest;
using readertest::ReaderTest;
using readertest::RecordingPass;
using Lines = std::vector<std::string>;

using readertest::Crotchet;

// Three barline objects give two ends of bar. The start repeat after the clef has no music before
// it in the system, so it is raised through WriteBarline; counting it as a bar would bring in an
// empty, padded bar.
TEST_F(ReaderTest, StartRepeatAtSystemStartIsWrittenWithoutEndingABar) {
  chanfix::Score score(2);
  score[1].clef(chanfix::kTreble).bar(chanfix::kStartRepeat);
  for (int i = 0; i < 4; ++i) score[1].note(Crotchet());
  score[1].bar(chanfix::kStartRepeat);  // in mid-system it ends a bar
  for (int i = 0; i < 4; ++i) score[1].note(Crotchet());
  score[1].bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(pass.Lines("WriteBarline"), Lines({"WriteBarline 2"}));
  EXPECT_EQ(pass.Lines("EndOfBar"), Lines({"EndOfBar 2", "EndOfBar 0"}));
  EXPECT_EQ(pass.Lines("Pad"), Lines());
  EXPECT_EQ(pass.log.back(), "EndOfStaff");
}

// The coda mark is stored as a barline object at the same place as the plain barline before it. If
// it ended a bar, there would be a third EndOfBar with padding, and the bar number would reach 4
// instead of 3.
TEST_F(ReaderTest, CodaMarkBesideABarlineEndsNoBar) {
  chanfix::Score score(2);
  for (int i = 0; i < 4; ++i) score[1].note(Crotchet());
  score[1].bar().bar(chanfix::kCodaMark);
  for (int i = 0; i < 4; ++i) score[1].note(Crotchet());
  score[1].bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(pass.Lines("EndOfBar"), Lines({"EndOfBar 0", "EndOfBar 0"}));
  EXPECT_EQ(pass.Lines("Pad"), Lines());
  EXPECT_EQ(pass.GetTiming().GetCurrentBar(), 3);
}

// Three crotchets reach 3/4 and the minim would reach 5/4. From there everything up to the barline
// is skipped, even the crotchet that would have fitted, and one crotchet of padding fills the gap.
// The next bar is read normally.
TEST_F(ReaderTest, OverrunningChordIsDroppedWithTheRestOfItsBarAndPadded) {
  chanfix::Score score(2);
  score[1].note(Crotchet()).note(Crotchet()).note(Crotchet());
  score[1].note(Note(chanfix::kHalf, {{2}}));  // does not fit 4/4
  score[1].note(Crotchet()).rest(chanfix::kEighth).slur(32);  // dropped with it
  score[1].bar().note(Crotchet()).note(Crotchet()).note(Note(chanfix::kHalf, {{3}})).bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(pass.log, Lines({"Chord 1/4 v0", "Chord 1/4 v0", "Chord 1/4 v0", "EndOfBar 0", "Pad 1/4 v0",
                             "Chord 1/4 v0", "Chord 1/4 v0", "Chord 1/2 v0", "EndOfBar 0", "EndOfStaff"}));
}

TEST_F(ReaderTest, ShortBarsArePaddedShortestRestFirst) {
  struct Case {
    const char* name;
    std::vector<Note> notes;
    int timeNum, timeDen;
    Lines padding;
  } cases[] = {
      // The bar ends at 3/8, after the quaver.
      {"crotchet and quaver in 4/4",
       {Note(chanfix::kQuarter, {{4}}), Note(chanfix::kEighth, {{4}})},
       4,
       4,
       {"Pad 1/8 v0", "Pad 1/4 v0", "Pad 1/4 v0"}},
      {"nothing in 6/8", {}, 6, 8, {"Pad 3/4 v-1 bars 1"}},
      {"dotted crotchet in 6/8",
       {Note(chanfix::kQuarter, {{4}}).dot()},
       6,
       8,
       {"Pad 1/8 v0", "Pad 1/8 v0", "Pad 1/8 v0"}},
      // 1/2 + 1/4 + ... + 1/128 leaves 1/128: below 1/64, not filled.
      {"1/128 gap",
       {Note(chanfix::kHalf, {{4}}), Note(chanfix::kQuarter, {{4}}), Note(chanfix::kEighth, {{4}}),
        Note(chanfix::k16th, {{4}}), Note(chanfix::k32nd, {{4}}), Note(chanfix::k64th, {{4}}),
        Note(chanfix::k128th, {{4}})},
       4,
       4,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one global document, so it is emptied before the next score is installed.
    g_Document.clear();
    chanfix::Score score(2);
    for (const Note& n : c.notes) score[1].note(n);
    score[1].bar().endSystem().finish();
    Install(score);
    RecordingPass pass;
    // The channel holds no time signature object; the length of the bar comes from this list
    // alone.
    pass.Run(manuscriptArea[1], 1, CBarList{CBarInfo(FileExporting::CTimeSig(c.timeNum, c.timeDen, false))});
    // Padding climbs to the next larger beat first. From 3/8 in 4/4 a quaver reaches 1/2, then two
    // crotchets reach 1/1. In 6/8 three quavers take 3/8 to 3/4. A bar with nothing in it gets a
    // single rest of the full bar, with voice -1.
    EXPECT_EQ(pass.Lines("Pad"), c.padding);
    // The barline moves the position on by the full signature, even in the 1/128 case where the
    // output adds up to only 127/128. Small gaps therefore do not build up from bar to bar.
    EXPECT_EQ(pass.GetTiming().GetPosAbsolute(), CBeatCounter(c.timeNum, c.timeDen));
  }
}

// The label is raised as a text right after the rest, and only for more than one bar: the rest of
// one bar has none. The four bars share one rest and one end of bar.
TEST_F(ReaderTest, MultiBarRestRaisesItsBarCountAsALabel) {
  chanfix::Score score(2);
  score[1].multiRest(4).bar().multiRest(1).bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(pass.log, Lines({"Rest 1/1 v0 bars 4", "Text 4", "EndOfBar 0", "Rest 1/1 v0 bars 1", "EndOfBar 0",
                             "EndOfStaff"}));
}

TEST_F(ReaderTest, UnfinishedLastBarGetsAPlainBarlineUnlessTimingIsIgnored) {
  chanfix::Score score(2);
  score[1].note(Crotchet()).endSystem().bar().bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  // Makes the walk go past the first end of staff to the end of the score, which is needed to see
  // the second system.
  pass.wholeChannel = true;
  pass.Run(manuscriptArea[1], 1);
  // The second system holds only barlines: nothing is appended before its end.
  EXPECT_EQ(pass.log,
            Lines({"Chord 1/4 v0", "EndOfBar 0", "Pad 1/4 v0", "Pad 1/4 v0", "Pad 1/4 v0", "EndOfStaff", "EndOfBar 0",
                   "Pad 1/1 v0 bars 1", "EndOfBar 0", "Pad 1/1 v0 bars 1", "EndOfStaff", "EndOfPage", "EndOfScore"}));
  RecordingPass lenient;
  lenient.ignoreTiming = true;
  // With timing ignored, the open bar gets neither a barline nor padding. This pass keeps the
  // default for wholeChannel and stops at the first end of staff.
  lenient.Run(manuscriptArea[1], 1);
  EXPECT_EQ(lenient.log, Lines({"Chord 1/4 v0", "EndOfStaff"}));
}

// Of the signatures, the second key and the 2/4 leave no trace, while the 6/8 is still raised and
// marked invisible. A pass that cares about visibility has to look at that mark itself.
TEST_F(ReaderTest, HiddenAndDeletedSignaturesAndUnknownObjectsRaiseNothing) {
  chanfix::Score score(2);
  score[1].clef(chanfix::kBass).key(-3).key(2, true).time(3, 4).time(2, 4, false, false, true).time(6, 8, false, true);
  score[1].group(7, 0, 0, 0, 0);                        // a group kind export ignores
  score[1].tupletRaw(0, 3, 32);                         // a tuplet with a zero ratio: dropped
  score[1].misc(2, {}, {1, 2}).misc(chanfix::kInstruction, {}, {1, 2});
  score[1].pedal(1).ornament(3).tie();
  score[1].note(Crotchet()).bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  // This does not turn padding off: a barline that is present in the channel still gets its bar
  // filled.
  pass.ignoreTiming = true;
  pass.Run(manuscriptArea[1], 1);
  // Three crotchets of padding bring the bar from 1/4 to 4/4, although 3/4 and 6/8 were read.
  // Signature objects raise events, but the bar is measured by the bar list, and none is passed to
  // Run here.
  EXPECT_EQ(pass.log, Lines({"Clef 2 6 0", "Key 10", "Time 3/4", "Time 6/8 invisible", "Pedal 1", "Ornament 3", "Tie",
                             "Chord 1/4 v0", "EndOfBar 0", "Pad 1/4 v0", "Pad 1/4 v0", "Pad 1/4 v0", "EndOfStaff"}));
}

TEST_F(ReaderTest, TextsOfEveryKindAreRaisedWithTheirStrings) {
  chanfix::Score score(2);
  score[1].noteText(chanfix::kExpression, 2, 3, u"dolce").noteText(chanfix::kDynamic, 0, -4, u"mf");
  score[1].noteText(chanfix::kTempo, 0, 5, u"Allegro").noteText(chanfix::kLyric, 0, -8, u"la");
  score[1].pageText(chanfix::kTitle, 500, 80, u"Sonata").staffPosition(120, 340);
  score[1].hairpin(true, 10, 5, 200, 5, 30).hairpin(false, 10, 5, 200, 5, 30);
  chanfix::GuitarChordData chord;
  // A 7 stands for a string that is not played and comes out as x; the other values are frets. The
  // six entries read x32010 in the same order.
  chord.strings = {7, 3, 2, 0, 1, 0};
  score[1].guitarChord(0, 10, chord);
  score[1].bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  pass.Run(manuscriptArea[1], 1);
  // Events come in the order of the channel. One chord symbol raises two texts, its name and its
  // frets. None of these objects takes up time, so the bar counts as empty and is padded with one
  // whole-bar rest.
  EXPECT_EQ(pass.log, Lines({"Text dolce", "Text mf", "Text Allegro", "Text la", "Text Sonata",
                             "StaffPosition 120 340", "Hairpin 2", "Hairpin 1", "Text C", "Text x32010",
                             "EndOfBar 0", "Pad 1/1 v-1 bars 1", "EndOfStaff"}));
}

// Channels 0 and 1 are in use, so 2 and -1 are refused at once. The channel has no closing mark,
// so the walk must throw when it runs out of objects. The bar read before that has already been
// raised, which means a pass can be left with partial output.
TEST_F(ReaderTest, ReaderRefusesChannelsNotInUseAndNeverLeavesItsChannel) {
  chanfix::Score score(2);
  score[1].note(Crotchet()).bar();  // no end of staff, page or score
  Install(score);
  RecordingPass pass;
  EXPECT_THROW(pass.SetFirstBlock(manuscriptArea[1], 2), CNiffWriterError);
  EXPECT_THROW(pass.SetFirstBlock(manuscriptArea[1], -1), CNiffWriterError);
  EXPECT_THROW(pass.Run(manuscriptArea[1], 1), CNiffWriterError);
  EXPECT_EQ(pass.Lines("EndOfBar"), Lines({"EndOfBar 0"}));
}

TEST_F(ReaderTest, TwoVoicesMoveOnIndependently) {
  chanfix::Score score(2);
  score[1].note(Note(chanfix::kHalf, {{4}}));
  // The first crotchet starts together with the minim and the second follows it in voice 1 while
  // the minim still sounds. Voice 1 adds up to 1/4 + 1/4 + 1/2 and voice 0 to 1/2 + 1/2, so
  // neither overruns nor needs padding.
  score[1].note(Crotchet(0).inVoice(1).together()).note(Crotchet(0).inVoice(1));
  score[1].note(Note(chanfix::kHalf, {{4}})).note(Note(chanfix::kHalf, {{0}}).inVoice(1).together());
  score[1].bar().endSystem().finish();
  Install(score);
  RecordingPass pass;
  pass.Run(manuscriptArea[1], 1);
  EXPECT_EQ(pass.Lines("Pad"), Lines());
  EXPECT_EQ(pass.Lines("Chord").size(), 5u);
  EXPECT_EQ(pass.GetTiming().GetCurrentBar(), 2);
}

TEST(TimingTest, VoiceOneMovesOnAloneWhileVoiceZeroHoldsAMinim) {
  CKTTimingInfo timing;
  timing.OnOutputTimeSlice(CBeatCounter());
  timing.OnOutputNewChordOrRest(0, CBeatCounter(1, 2));
  // Voice 1 has to be brought to the time slice before its chord is put out, so that the chord
  // starts with the minim.
  timing.AlignVoiceWithLastTimeSlice(1);
  timing.OnOutputNewChordOrRest(1, CBeatCounter(1, 4));
  timing.AdvancePosition(1, true);
  EXPECT_EQ(timing.GetPosRelative(1), CBeatCounter(1, 4));
  // Only voice 1 was advanced, so voice 0 still stands at 0, where its minim began.
  // GetCurrentPosition already includes that minim and gives 1/2.
  EXPECT_EQ(timing.GetPosRelative(0), CBeatCounter());
  EXPECT_EQ(timing.GetCurrentPosition(0), CBeatCounter(1, 2));
  EXPECT_TRUE(timing.IsMidBar(true));
  EXPECT_FALSE(timing.IsMidBar(false));
  timing.OnEndOfBar();
  EXPECT_FALSE(timing.IsMidBar(true));
}

TEST(TimingTest, EndOfBarTakesTheNextSignatureOfTheBarList) {
  CKTTimingInfo timing;
  timing.StartNewStaff(CBarList{CBarInfo(FileExporting::CTimeSig(3, 4, false)),
                                CBarInfo(FileExporting::CTimeSig(2, 4, false))});
  EXPECT_EQ(timing.GetTimeSig(), FileExporting::CTimeSig(3, 4, false));
  timing.OnEndOfBar();
  // Nothing was put out, yet the position is 3/4: the end of a bar adds the length of the
  // signature that was in force during it, and only then takes the next one from the list.
  EXPECT_EQ(timing.GetPosAbsolute(), CBeatCounter(3, 4));
  EXPECT_EQ(timing.GetTimeSig(), FileExporting::CTimeSig(2, 4, false));
  EXPECT_EQ(timing.GetCurrentBar(), 2);
  timing.Reset();  // a further staff keeps the signature in force
  EXPECT_EQ(timing.GetTimeSig(), FileExporting::CTimeSig(2, 4, false));
}

TEST(LayoutTest, SmallStaffIsTwoThirdsHighAndStaffOffsetIsRelativeToItsSystem) {
  CKTLayoutInfo layout;
  layout.SetStaffSize(PageOffset{1800, 100});
  PageOffset size;
  layout.GetStaffSize(size, true);
  // Two thirds of 100 are cut down to 66, not rounded up to 67.
  EXPECT_EQ(size.v, 66);
  // The system has to be set before the staff, because the staff offset is measured from it: 650 -
  // 400 gives 250 down, and equal left edges give 0.
  layout.BeginNewSystem(PageOffset{100, 400});
  layout.BeginNewStaff(PageOffset{100, 650});
  PageOffset offset;
  layout.GetStaffOffset(offset);
  EXPECT_EQ(offset.h, 0);
  EXPECT_EQ(offset.v, 250);
}

// ---- lyric verses ----

class LyricOrder : public CKTLyricList {
 public:
  std::vector<int> written;
  // Stands in for the real output and keeps only the displacement, so the order of the calls can
  // be compared.
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override {
    written.push_back(lyric.GetVerticalDisplacement());
  }
};

TEST_F(ReaderTest, LyricsAreHandedOutHighestVerseFirst) {
  chanfix::Score score(2);
  score[1]
      .noteText(chanfix::kLyric, 0, 2, u"a")
      .noteText(chanfix::kLyric, 0, 4, u"b")
      .noteText(chanfix::kLyric, 0, 1, u"c");
  Install(score);
  LyricOrder list;
  list.OutputToFile();
  EXPECT_TRUE(list.written.empty());
  for (int i = 0; i < 3; ++i) {
    CNiffDescriptionTextLyric lyric;
    lyric.ReadFromKTDoc(Block(score, 1, i), 0);
    list.AddLyric(lyric);
  }
  std::vector<int> verses;
  for (auto* e = list.GetList().GetFirst(); e; e = e->GetNext()) verses.push_back(e->GetPrivateData()->GetVerseID());
  // The list keeps the order in which the lyrics were added; only the verse numbers tell their
  // height. 20 is highest and becomes verse 0, 10 verse 1 and 5 verse 2, and the output then goes
  // by verse number.
  EXPECT_EQ(verses, std::vector<int>({1, 0, 2}));  // displacements 10, 20, 5
  list.OutputToFile();
  EXPECT_EQ(list.written, std::vector<int>({20, 10, 5}));
}

}  // namespace
