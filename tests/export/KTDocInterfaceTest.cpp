// Decoding and writing back the objects of the stave channels for export.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Code/FileExporting/KTDocInterface.h"
#include "document/NiffWriterError.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "support/ChannelFixture.h"

namespace {

using chanfix::Bytes;
using FileExporting::CTimeSig;

// The bytes of the single object a channel was given.
Bytes Only(const chanfix::Channel& channel) { return channel.bytes(); }

// Takes ownership of an array the reader allocated with new[] and frees it on return, so a caller
// must not use or delete the pointer afterwards. A null pointer becomes the text <null>, because
// building a string from null is undefined; a reader that allocated nothing then shows up as a
// plain mismatch.
std::u16string Take(char16_t* text) {
  std::unique_ptr<char16_t[]> owned(text);
  return text ? std::u16string(text) : std::u16string(u"<null>");
}

// Expects `call` to throw CNiffWriterError with the class and reason given.
template <typename Call>
void ExpectNiffError(Call call, int errorClass, int reason) {
  // The three outcomes stay apart: a call that returns reaches ADD_FAILURE, a CNiffWriterError has
  // its two numbers compared, and an exception of another type passes through to the test
  // framework. The failures recorded here don't stop the test, so a loop over several cases goes
  // on after a bad one.
  try {
    call();
    ADD_FAILURE() << "no CNiffWriterError";
  } catch (const CNiffWriterError& e) {
    EXPECT_EQ(e.GetClass(), errorClass);
    EXPECT_EQ(e.GetReason(), reason);
  }
}

// Every test starts from an empty score in the version it sets.
class KTDocTest : public ::testing::Test {
 protected:
  // Clearing both before and after keeps channels installed by one test out of the next. Other
  // globals that a test changes, such as openScan.scoreStaves, are not set back here.
  void SetUp() override { g_Document.clear(); }
  void TearDown() override { g_Document.clear(); }

  // Puts the channels into the open score, each block exactly as long as its bytes.
  void Install(const chanfix::Score& score) {
    // The callback runs for a channel index and its bytes. ASSERT_TRUE inside the lambda leaves
    // only the lambda, so a failed allocation is reported but the test body still goes on after
    // Install.
    score.installInto(g_Document, [](int c, const Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      // The used length equals the byte count exactly. Tests rely on this when they snapshot a
      // channel from manuscriptArea[c] to manuscriptArea[c] + manuscriptPtr[c], or expect the
      // length to change by one byte.
      manuscriptPtr[c] = int32_t(bytes.size());
    });
  }
};

// ---- durations ----

TEST_F(KTDocTest, DurationsOfBeatTypesAndDots) {
  // A dot adds half of the value before it: a quarter with one dot is 1/4 * 3/2 = 3/8, a half with
  // two is 1/2 * 7/4 = 7/8, and an eighth with three is 1/8 * 15/8 = 15/64. The dotted 128th gives
  // 3/256, so the result must be able to hold denominators beyond 128.
  struct Case {
    int beat, dots, n, d;
  } cases[] = {
      {chanfix::kQuarter, 1, 3, 8},  {chanfix::kHalf, 2, 7, 8},    {chanfix::kQuarter, 2, 7, 16},
      {chanfix::k128th, 0, 1, 128},  {chanfix::k128th, 1, 3, 256}, {chanfix::kWhole, 0, 1, 1},
      {chanfix::kBreve, 0, 2, 1},    {chanfix::kBreve, 1, 3, 1},   {chanfix::kEighth, 3, 15, 64},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KTDocInterface::GetDuration(c.beat, c.dots), CBeatCounter(c.n, c.d)) << c.beat << " " << c.dots;
  }
  // Beat codes run from 0, the 128th, to 8, the breve. The breve lasts two whole notes and so
  // needs the numerator 2. Code 9 is the first one past the range and has to throw rather than
  // give a duration.
  EXPECT_EQ(KTDocInterface::GetNumeratorFromKanteloBeatType(8), 2);
  EXPECT_EQ(KTDocInterface::GetDenominatorFromKanteloBeatType(0), 128);
  EXPECT_THROW(KTDocInterface::GetDuration(9, 0), CNiffWriterError);
}

// ---- barlines ----

TEST_F(KTDocTest, BarlineKindsAndTheirMusicXMLWords) {
  // The kind sits in the upper five bits, so the values step by 8: 0x20 is kind 4 and 0x80 is kind
  // 16. Kinds 9 and 15 bracket a stretch that reads as a normal barline, 16 to 18 end a staff,
  // page or score, and 19 and 31 fall back to normal again.
  struct Case {
    uint8_t first;
    KTBarlineType type;
    std::u16string style, direction;
  } cases[] = {
      {0x00, KTBarlineNormal, u"", u""},
      {0x08, KTBarlineDouble, u"light-light", u""},
      {0x10, KTBarlineStartRepeat, u"heavy-light", u"forward"},
      {0x18, KTBarlineEndRepeat, u"light-heavy", u"backward"},
      {0x20, KTBarlineEndStartRepeat, u"heavy-heavy", u"backward"},
      {0x28, KTBarlineFinal, u"light-heavy", u""},
      {0x30, KTBarlineKind6, u"light-light", u""},
      {0x38, KTBarlineKind7, u"light-heavy", u""},
      {0x40, KTBarlineKind8, u"light-light", u""},
      {0x48, KTBarlineNormal, u"", u""},  // coda mark
      {0x78, KTBarlineNormal, u"", u""},
      {0x80, KTBarlineEndOfStaff, u"", u""},
      {0x88, KTBarlineEndOfPage, u"", u""},
      {0x90, KTBarlineEndOfScore, u"", u""},
      {0x98, KTBarlineNormal, u"", u""},
      {0xF8, KTBarlineNormal, u"", u""},
  };
  for (const auto& c : cases) {
    const KTBarlineType type = KTDocInterface::ReadBarlineType(&c.first);
    EXPECT_EQ(type, c.type) << int(c.first);
    // This leans on the numeric order of the enumerators: the types that close a bar must stay
    // below 9 and the three end-of-staff, page and score types at 9 or above. Inserting an
    // enumerator in the middle would change what this line expects.
    EXPECT_EQ(KTDocInterface::SignifiesEndOfBar(type), c.type < 9) << int(c.first);
    EXPECT_EQ(std::u16string(KTDocInterface::GetMXMLBarlineStyleFromKanteloBarlineType(type)), c.style);
    EXPECT_EQ(std::u16string(KTDocInterface::GetMXMLRepeatDirFromKanteloBarlineType(type)), c.direction);
    // The low three bits hold the block type and are zero in every row, so each of these bytes
    // must be recognised as a barline block whatever its kind.
    EXPECT_EQ(KTDocInterface::ReadBlockType(&c.first), 0);
  }
}

// ---- clefs, keys and time signatures ----

TEST_F(KTDocTest, ClefsGiveNiffShapeStepAndOctave) {
  // Both arrays are indexed by the stored clef type, 0 to 10. Several types share a shape and
  // differ only in the staff step, as types 2 to 5 do with shape 3 on steps 0, 2, 4 and 6, so
  // shape alone does not identify a clef.
  const int shapes[11] = {1, 1, 3, 3, 3, 3, 2, 2, 6, 6, 4};
  const int steps[11] = {0, 2, 0, 2, 4, 6, 4, 6, 6, 8, 4};  // percussion clef on a five-line staff
  for (int t = 0; t <= 10; ++t) {
    chanfix::Channel channel;
    channel.clef(t);
    int shape = -1, step = -1, octave = -1;
    KTDocInterface::ReadClef(Only(channel).data(), shape, step, octave, 5);
    EXPECT_EQ(shape, shapes[t]) << t;
    EXPECT_EQ(step, steps[t]) << t;
    EXPECT_EQ(octave, 0);
    EXPECT_EQ(KTDocInterface::IsClefTransposable(shape), t != 10) << t;
  }
  // The octave codes are not in the order of the stored shifts: 1 and 2 change places, and so do 3
  // and 4. Passing the shift through unchanged would be right only for 0.
  const int octaves[5] = {0, 2, 1, 4, 3};
  for (int shift = 0; shift <= 4; ++shift) {
    chanfix::Channel channel;
    channel.clef(chanfix::kTreble, shift);
    int shape = 0, step = 0, octave = -1;
    KTDocInterface::ReadClef(Only(channel).data(), shape, step, octave, 5);
    EXPECT_EQ(octave, octaves[shift]) << shift;
  }
  // The percussion clef is the one type here shown to depend on the number of lines. It sits in
  // the middle: five lines span steps 0 to 8, which gives 4, and a single line gives 0.
  EXPECT_EQ(KTDocInterface::GetNiffClefStaffStepFromKanteloClefType(10, 1), 0);
  EXPECT_FALSE(KTDocInterface::IsClefTransposable(0));
  EXPECT_TRUE(KTDocInterface::IsClefTransposable(5));

  // The clef type is stored above the three block-type bits. Type 11 is one past the last clef, so
  // the byte is 11 * 8 + 1 = 89, a well-formed clef block with an unknown type.
  const uint8_t badClef[2] = {uint8_t(11 << 3 | 1), 0};
  int shape = 0, step = 0, octave = 0;
  ExpectNiffError([&] { KTDocInterface::ReadClef(badClef, shape, step, octave, 5); }, 0, 0);
  chanfix::Channel treble;
  treble.clef(chanfix::kTreble);
  // The clef is valid in both calls, so the refusal comes from the line count alone. The count is
  // checked even for a treble clef.
  EXPECT_THROW(KTDocInterface::ReadClef(Only(treble).data(), shape, step, octave, 7), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::ReadClef(Only(treble).data(), shape, step, octave, 0), CNiffWriterError);
}

// Sharps are coded by their number, 1 to 7, and flats follow on as 7 plus their number, so three
// flats give 10 and seven give 14. A hidden signature adds 64: three sharps hidden are 3 + 64 =
// 67, two flats hidden are 9 + 64 = 73, and a hidden C major is 64 rather than 0.
TEST_F(KTDocTest, KeySignatureCodes) {
  struct Case {
    int key;
    bool hidden;
    int code;
  } cases[] = {{-3, false, 10}, {3, false, 3}, {0, false, 0}, {-7, false, 14}, {7, false, 7},
               {-1, false, 8},  {3, true, 67}, {-2, true, 73}, {0, true, 64}};
  for (const auto& c : cases) {
    chanfix::Channel channel;
    channel.key(c.key, c.hidden);
    int code = -1;
    KTDocInterface::ReadKeySig(Only(channel).data(), code);
    EXPECT_EQ(code, c.code) << c.key << " " << c.hidden;
  }
}

TEST_F(KTDocTest, TimeSignatures) {
  chanfix::Channel channel;
  // Each signature takes two bytes, which is why the reads below step by 2. The last one is given
  // as a raw denominator code: 0 stands for 128, the same code order as the beat types.
  channel.time(6, 8).time(4, 4, true).time(3, 2, false, true, true).timeCode(5, 0);
  const Bytes& b = channel.bytes();
  // Both flags start out true so that the first read must really write false. Out parameters are
  // preset to a wrong value in this way in many tests here; a reader that skipped one would
  // otherwise pass by luck.
  bool deleted = true, invisible = true;
  CTimeSig ts;

  KTDocInterface::ReadTimeSig(b.data(), deleted, ts, invisible);
  EXPECT_EQ(ts.GetNumerator(), 6);
  EXPECT_EQ(ts.GetDenominator(), 8);  // not reduced
  EXPECT_FALSE(ts.GetSymbol());
  EXPECT_FALSE(deleted);
  EXPECT_FALSE(invisible);

  KTDocInterface::ReadTimeSig(b.data() + 2, deleted, ts, invisible);
  // The comparison holds although the signature just read carries the symbol and the right-hand
  // side is built with false. Equality therefore says nothing about the symbol, and it needs the
  // separate check that follows.
  EXPECT_EQ(ts, CTimeSig(4, 4, false));
  EXPECT_TRUE(ts.GetSymbol());

  KTDocInterface::ReadTimeSig(b.data() + 4, deleted, ts, invisible);
  EXPECT_EQ(ts, CTimeSig(3, 2, false));
  EXPECT_TRUE(deleted);
  EXPECT_TRUE(invisible);

  KTDocInterface::ReadTimeSig(b.data() + 6, deleted, ts, invisible);
  EXPECT_EQ(ts, CTimeSig(5, 128, false));
}

// ---- notes and chords ----

TEST_F(KTDocTest, NoteBlockFields) {
  // A note block is a five-byte header followed by one byte for each notehead. The three-note
  // chord takes 5 + 3 = 8 bytes and the single note after it 6, so the blocks start at offsets 0,
  // 8 and 14, the offsets used below. Adding a notehead here means moving the later reads.
  chanfix::Channel channel;
  channel.note(chanfix::Note(chanfix::kQuarter, {{0}, {4}, {-2}}).dot().inVoice(2).together().down().asSmall());
  channel.note(chanfix::Note(chanfix::kHalf, {{1}}).head(1).asGrace());
  channel.note(chanfix::Note(chanfix::kBreve, {{1}}).head(2));
  const Bytes& b = channel.bytes();

  int32_t voice = -1, shape = -1, beat = -1, dots = -1, count = -1;
  CBeatCounter duration;
  bool sameTime = false, stemDown = false, small = false, arrhythmic = true;
  KTDocInterface::ReadNoteBlock(b.data(), 1, voice, duration, shape, beat, dots, count, sameTime, stemDown, small,
                                arrhythmic);
  EXPECT_EQ(voice, 2);
  EXPECT_EQ(duration, CBeatCounter(3, 8));
  EXPECT_EQ(shape, 4);
  EXPECT_EQ(beat, chanfix::kQuarter);
  EXPECT_EQ(dots, 1);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(sameTime);
  EXPECT_TRUE(stemDown);
  EXPECT_TRUE(small);
  EXPECT_FALSE(arrhythmic);

  // The same variables are reused from the chord, which had sameTime and small set and arrhythmic
  // clear. The grace note must therefore turn all three round, which shows that flags are written
  // in both directions.
  KTDocInterface::ReadNoteBlock(b.data() + 8, 1, voice, duration, shape, beat, dots, count, sameTime, stemDown, small,
                                arrhythmic);
  EXPECT_EQ(shape, 8);
  EXPECT_TRUE(arrhythmic);
  EXPECT_FALSE(sameTime);
  EXPECT_FALSE(small);
  KTDocInterface::ReadNoteBlock(b.data() + 14, 1, voice, duration, shape, beat, dots, count, sameTime, stemDown, small,
                                arrhythmic);
  EXPECT_EQ(shape, 5);
  EXPECT_EQ(duration, CBeatCounter(2, 1));

  // Beat codes end at 8 and notehead kinds at 2, so 9 and 3 are the first values outside each
  // range. The rest of each block is valid, so each throw has a single cause.
  const Bytes badBeat = chanfix::Note(9, {{0}}).bytes();
  EXPECT_THROW(KTDocInterface::ReadNoteBlock(badBeat.data(), 1, voice, duration, shape, beat, dots, count, sameTime,
                                             stemDown, small, arrhythmic),
               CNiffWriterError);
  const Bytes badHead = chanfix::Note(chanfix::kQuarter, {{0}}).head(3).bytes();
  EXPECT_THROW(KTDocInterface::ReadNoteBlock(badHead.data(), 1, voice, duration, shape, beat, dots, count, sameTime,
                                             stemDown, small, arrhythmic),
               CNiffWriterError);
}

// Rows are the notehead kind, columns the beat code from the 128th to the breve. For kind 0 the
// half, whole and breve each have a shape of their own, while kinds 1 and 2 only separate quarters
// and shorter values from halves and longer ones: 7 against 8, and 6 against 5.
TEST_F(KTDocTest, NoteheadShapes) {
  const int expected[3][9] = {{4, 4, 4, 4, 4, 4, 3, 2, 1}, {7, 7, 7, 7, 7, 7, 8, 8, 8}, {6, 6, 6, 6, 6, 6, 5, 5, 5}};
  for (int h = 0; h < 3; ++h) {
    for (int beat = 0; beat < 9; ++beat) {
      EXPECT_EQ(KTDocInterface::GetNiffNoteheadShapeFromKanteloBeatType(beat, h), expected[h][beat]) << h << beat;
    }
  }
}

TEST_F(KTDocTest, ArticulationFlags) {
  // Despite its name this array holds the expected flags of every mark value. Marks 1 to 4 all
  // give 0x80, so they cannot be told apart afterwards; 5 is the staccato and gives 0x08, and 6
  // gives 0x800.
  const uint32_t fermata[7] = {0, 0x80, 0x80, 0x80, 0x80, 0x08, 0x800};
  for (int mark = 0; mark < 7; ++mark) {
    const Bytes b = chanfix::Note(chanfix::kQuarter, {{0}}).withMark(mark).bytes();
    // The flags start as a nonzero number because mark 0 must yield exactly 0. A reader that only
    // added bits to what it was given would leave 1234 here.
    uint32_t flags = 1234;
    KTDocInterface::ReadArticulation(b.data(), flags);
    EXPECT_EQ(flags, fermata[mark]) << mark;
  }
  // The stored articulation bits are not in the order of the exported flags: bit 0 gives 0x02 and
  // bit 1 gives 0x01, for instance, so the byte cannot be copied across. The note is also made
  // small, and that setting must not appear among the flags.
  const uint32_t bits[7] = {0x02, 0x01, 0x04, 0x20, 0x10, 0x40, 0x400};
  for (int bit = 0; bit < 7; ++bit) {
    const Bytes b = chanfix::Note(chanfix::kQuarter, {{0}}).withArticulations(1 << bit).asSmall().bytes();
    uint32_t flags = 0;
    KTDocInterface::ReadArticulation(b.data(), flags);
    EXPECT_EQ(flags, bits[bit]) << bit;
  }
  // The mark and the articulation bits are separate fields that end up in one set of flags. Here
  // 0x08 from the staccato joins 0x02 and 0x04 to give 0x0E, so neither source may overwrite the
  // other.
  const Bytes both = chanfix::Note(chanfix::kQuarter, {{0}})
                         .withMark(chanfix::kStaccato)
                         .withArticulations(chanfix::kAccent | chanfix::kTenuto)
                         .bytes();
  uint32_t flags = 0;
  KTDocInterface::ReadArticulation(both.data(), flags);
  EXPECT_EQ(flags, 0x08u | 0x02u | 0x04u);
}

TEST_F(KTDocTest, BeamFlagsAsStored) {
  struct Case {
    chanfix::Note note;
    bool start, beamed;
  } cases[] = {
      {chanfix::Note(chanfix::kEighth, {{0}}).beamFirst(), true, true},
      {chanfix::Note(chanfix::kEighth, {{0}}).beamNext(), false, true},
      {chanfix::Note(chanfix::kEighth, {{0}}), false, false},
      {chanfix::Note(chanfix::kEighth, {{0}}), false, false},
  };
  // The beam-start bit alone does not start a beam.
  cases[3].note.beamStart = true;
  for (const auto& c : cases) {
    const Bytes b = c.note.bytes();
    // Each result starts as the opposite of what is expected, so both must be written in every
    // case, the unbeamed ones included.
    bool start = !c.start, beamed = !c.beamed;
    KTDocInterface::ReadBeam(b.data(), 1, 0, nullptr, start, beamed);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(beamed, c.beamed);
  }
}

TEST_F(KTDocTest, NoteheadsComeOutHighestFirst) {
  // Asking whether notes can be tied walks on through the note's channel: the chord stands in
  // channel 1 of the open score.
  chanfix::Score score(2);
  // The stored order is -3, 7, 2, 7 and the expected order 7, 7, 2, -3. The two notes on step 7
  // differ only in their accidental: the plain one is stored first and must come out first, which
  // an unstable sort would not guarantee.
  score[1].note(chanfix::Note(chanfix::kQuarter, {{-3, chanfix::kFlat}, {7}, {2, chanfix::kSharp2}, {7, chanfix::kSharp}}));
  score[1].bar().endSystem().finish();
  Install(score);
  // The scan must count channel 1 among the staves for the walk through it, so the number is
  // raised to 2 here. The fixture does not put it back, so the test saves the old value and
  // restores it at its end.
  const int32_t savedStaves = openScan.scoreStaves;
  openScan.scoreStaves = 2;
  StaveNumLines[1] = 5;
  const uint8_t* b = manuscriptArea[1];
  NiffNotehead notes[4];
  KTDocInterface::ReadAllNoteheads(b, 1, 4, 0, nullptr, notes, true);
  const int pitches[4] = {7, 7, 2, -3};
  const uint8_t first[4] = {0, 4, 7, 2};  // equal pitches keep their order
  const uint8_t second[4] = {0, 0, 4, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(notes[i].pitch, pitches[i]) << i;
    EXPECT_EQ(notes[i].accidentalShapes[0], first[i]) << i;
    EXPECT_EQ(notes[i].accidentalShapes[1], second[i]) << i;
    EXPECT_EQ(notes[i].string, -1);
    EXPECT_EQ(notes[i].fret, 0);
    EXPECT_EQ(notes[i].canBeTied, 1);
  }

  NiffNotehead untied[1];
  untied[0].canBeTied = 0;
  // With a count of 1 only the first stored note is looked at, so the pitch is -3 and not the
  // chord's highest: the count limits what is read before anything is ordered. The last argument
  // is false, and canBeTied must still be 0 afterwards.
  KTDocInterface::ReadAllNoteheads(b, 1, 1, 0, nullptr, untied, false);
  EXPECT_EQ(untied[0].canBeTied, 0);
  EXPECT_EQ(untied[0].pitch, -3);

  // A normal staff has no frets, a tablature staff no staff steps.
  int8_t pitch = 0;
  uint8_t shapes[2];
  // Noteheads are numbered from 0, so index 4 is one past the end of this four-note chord. The
  // next call uses the valid index 0, and there only the tablature flag set just before it makes
  // the read fail.
  EXPECT_THROW(KTDocInterface::ReadNotehead(b, 1, 4, 0, nullptr, pitch, shapes, nullptr), CNiffWriterError);
  TabStave[1] = true;
  EXPECT_THROW(KTDocInterface::ReadNotehead(b, 1, 0, 0, nullptr, pitch, shapes, nullptr), CNiffWriterError);
  openScan.scoreStaves = savedStaves;
}

TEST_F(KTDocTest, TablatureNotesSoundAsGuitarAndBassStrings) {
  TabStave[2] = true;
  StaveNumLines[2] = 6;
  // Each pair is fret, then string, with string 0 the lowest. The sounding pitch is the open
  // string plus the fret: string 0 opens at 40, so fret 3 gives 43; string 1 opens at 45, so fret
  // 1 gives 46; string 5 opens at 64, so fret 22 gives 86.
  const Bytes guitar = chanfix::Note::Tab(chanfix::kQuarter, {{0, 0}, {3, 0}, {0, 5}, {1, 1}, {1, 0}, {22, 5}}).bytes();
  const int midi[6] = {40, 43, 64, 46, 41, 86};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(KTDocInterface::GetGuitarNotePitchInMidiUnits(guitar.data(), 2, i), midi[i]) << i;
  }

  // Open low E sits one step below the bottom line of a treble staff an octave up; fret 1 on
  // the A string is B flat.
  int8_t pitch = 0, string = -1;
  uint8_t fret = 0, shapes[2] = {9, 9};
  KTDocInterface::ReadGuitarTabNotehead(guitar.data(), 2, 0, 0, nullptr, pitch, shapes, fret, string, nullptr, true);
  EXPECT_EQ(pitch, -2);
  EXPECT_EQ(string, 0);
  EXPECT_EQ(fret, 0);
  EXPECT_EQ(shapes[0], 3);  // natural
  KTDocInterface::ReadGuitarTabNotehead(guitar.data(), 2, 3, 0, nullptr, pitch, shapes, fret, string, nullptr, true);
  EXPECT_EQ(string, 1);
  EXPECT_EQ(fret, 1);
  EXPECT_EQ(shapes[0], 2);  // flat
  EXPECT_EQ(shapes[1], 0);

  // High notes are capped at step 19 when asked: from F, fret 13 on the top string.
  int8_t capped = 0;
  // Fret 13 on the top string lies on step 20 and is pulled down to 19 with the last argument
  // true. Fret 12 is on 19 by itself, so the limit is inclusive and leaves it alone.
  KTDocInterface::GetGuitarNotePitch(capped, shapes, 13, 5, false, true);
  EXPECT_EQ(capped, 19);
  KTDocInterface::GetGuitarNotePitch(capped, shapes, 12, 5, false, true);
  EXPECT_EQ(capped, 19);
  KTDocInterface::GetGuitarNotePitch(capped, shapes, 13, 5, false, false);
  EXPECT_EQ(capped, 20);
  KTDocInterface::ReadGuitarTabNotehead(guitar.data(), 2, 5, 0, nullptr, pitch, shapes, fret, string, nullptr, true);
  EXPECT_EQ(pitch, 19);
  KTDocInterface::ReadGuitarTabNotehead(guitar.data(), 2, 5, 0, nullptr, pitch, shapes, fret, string, nullptr, false);
  EXPECT_EQ(pitch, 25);

  NiffNotehead notes[6];
  // The final false here concerns ties, not the cap: fret 22 on the top string still comes out on
  // step 19, where the uncapped read above gave 25. Ordering from highest to lowest puts it first
  // and the open low string last, the reverse of their places in the stored list.
  KTDocInterface::ReadAllNoteheads(guitar.data(), 2, 6, 0, nullptr, notes, false);
  EXPECT_EQ(notes[0].string, 5);
  EXPECT_EQ(notes[0].fret, 22);
  EXPECT_EQ(notes[0].pitch, 19);
  EXPECT_EQ(notes[5].string, 0);
  EXPECT_EQ(notes[5].pitch, -2);

  TabStave[3] = true;
  // The number of staff lines chooses the tuning. With four lines string 0 opens at 28 and string
  // 3 at 43, so fret 5 gives 48, and string index 4 must be refused although a six-line staff
  // accepts it.
  StaveNumLines[3] = 4;
  const Bytes bass = chanfix::Note::Tab(chanfix::kQuarter, {{0, 0}, {5, 3}, {0, 4}}).bytes();
  EXPECT_EQ(KTDocInterface::GetGuitarNotePitchInMidiUnits(bass.data(), 3, 0), 28);
  EXPECT_EQ(KTDocInterface::GetGuitarNotePitchInMidiUnits(bass.data(), 3, 1), 48);
  // A fifth string on a bass staff does not exist.
  EXPECT_THROW(KTDocInterface::GetGuitarNotePitchInMidiUnits(bass.data(), 3, 2), CNiffWriterError);
  // A note past the top of the range is bad data.
  int8_t p = 0;
  uint8_t s[2];
  KTDocInterface::GetGuitarNotePitch(p, s, 31, 5, false, false);  // the highest fret: B two octaves up
  EXPECT_EQ(p, 30);
  EXPECT_THROW(KTDocInterface::GetGuitarNotePitch(p, s, 40, 5, false, false), CNiffWriterError);
}

TEST_F(KTDocTest, AccidentalShapeTables) {
  // Types 6 and 7 need two shapes, 7 with 4 and 6 with 2; the others leave the second slot at 0.
  // The 99s written before each call make sure that this 0 is really stored.
  const uint8_t first[8] = {0, 3, 4, 2, 5, 1, 7, 6};
  const uint8_t second[8] = {0, 0, 0, 0, 0, 0, 4, 2};
  // The second kinds of sharp and flat come back as the plain ones.
  const int back[8] = {0, 1, 2, 3, 4, 5, 2, 3};
  for (int type = 0; type < 8; ++type) {
    uint8_t shapes[2] = {99, 99};
    KTDocInterface::GetNiffAccidentalShapesFromKanteloAccidentalType(shapes, type);
    EXPECT_EQ(shapes[0], first[type]) << type;
    EXPECT_EQ(shapes[1], second[type]) << type;
    EXPECT_EQ(KTDocInterface::GetKanteloAccidentalTypeFromNiffAccidentalShapes(shapes), back[type]) << type;
  }
  // The second slot decides the way back. Shape 7 followed by 4 returns type 2, but 7 alone
  // returns type 6; likewise 6 followed by 2 returns 3, and 6 alone returns 7. A caller therefore
  // has to set both slots before asking.
  const uint8_t seventh[2] = {7, 0};
  const uint8_t sixth[2] = {6, 0};
  EXPECT_EQ(KTDocInterface::GetKanteloAccidentalTypeFromNiffAccidentalShapes(seventh), 6);
  EXPECT_EQ(KTDocInterface::GetKanteloAccidentalTypeFromNiffAccidentalShapes(sixth), 7);
  uint8_t shapes[2];
  EXPECT_THROW(KTDocInterface::GetNiffAccidentalShapesFromKanteloAccidentalType(shapes, 8), CNiffWriterError);
  const uint8_t unknown[2] = {9, 0};
  // The two directions treat unknown input differently: an unknown shape quietly becomes type 0,
  // no accidental, while an unknown type throws as it does two checks earlier.
  EXPECT_EQ(KTDocInterface::GetKanteloAccidentalTypeFromNiffAccidentalShapes(unknown), 0);

  // A note definition counts semitones from double flat to double sharp, and the shape is that
  // number plus 3: -2 gives 1, 0 gives the natural, 3, and 2 gives 5. Unlike accidental type 0, a
  // 0 here does produce a shape.
  for (int accidental = -2; accidental <= 2; ++accidental) {
    KTDocInterface::GetNiffAccidentalShapesFromNoteDef(shapes, accidental);
    EXPECT_EQ(shapes[0], accidental + 3);
    EXPECT_EQ(shapes[1], 0);
  }
  EXPECT_THROW(KTDocInterface::GetNiffAccidentalShapesFromNoteDef(shapes, 3), CNiffWriterError);
}

// ---- rests ----

TEST_F(KTDocTest, WholeRestLastsTheBarOnlyInThreeFour) {
  // Only an undotted whole rest in 3/4 takes the bar's length. In 2/4 and 6/8 it keeps 1/1, and
  // with a dot in 3/4 it is 1/1 * 3/2 = 3/2, so both the signature and the dots enter into the
  // decision.
  struct Case {
    CTimeSig ts;
    int dots;
    int shape, n, d;
  } cases[] = {
      {CTimeSig(3, 4, false), 0, 2, 3, 4},
      {CTimeSig(2, 4, false), 0, 2, 1, 1},
      {CTimeSig(6, 8, false), 0, 2, 1, 1},
      {CTimeSig(3, 4, false), 1, 2, 3, 2},
  };
  for (const auto& c : cases) {
    const Bytes b = chanfix::Rest(chanfix::kWhole).dot(c.dots).inVoice(3).bytes();
    int32_t voice = -1, shape = -1, dots = -1, bars = -1;
    bool sameTime = true;
    CBeatCounter duration;
    KTDocInterface::ReadRest(b.data(), voice, duration, shape, dots, sameTime, c.ts, bars);
    EXPECT_EQ(shape, c.shape);
    EXPECT_EQ(duration, CBeatCounter(c.n, c.d)) << c.ts.GetNumerator() << "/" << c.ts.GetDenominator();
    EXPECT_EQ(voice, 3);
    EXPECT_EQ(dots, c.dots);
    EXPECT_EQ(bars, 0);
    EXPECT_FALSE(sameTime);
  }

  const Bytes eighth = chanfix::Rest(chanfix::kEighth).together().bytes();
  int32_t voice = 0, shape = 0, dots = 0, bars = 0;
  bool sameTime = false;
  CBeatCounter duration;
  KTDocInterface::ReadRest(eighth.data(), voice, duration, shape, dots, sameTime, CTimeSig(3, 4, false), bars);
  EXPECT_EQ(shape, 5);
  EXPECT_EQ(duration, CBeatCounter(1, 8));
  EXPECT_TRUE(sameTime);
  // Rest shapes run against the beat codes: a whole rest, code 7, has shape 2 and an eighth, code
  // 4, has shape 5, as the reads above found.
  for (int beat = 0; beat <= 8; ++beat) EXPECT_EQ(KTDocInterface::GetNiffRestShapeFromKanteloBeatType(beat), 9 - beat);
}

TEST_F(KTDocTest, MultiBarRestLastsOneBar) {
  chanfix::Channel channel;
  // The bar count and the duration are reported apart: 37 bars come back in the last argument,
  // while the duration covers a single bar. Code that needs the whole length has to combine the
  // two.
  channel.multiRest(37, 2);
  const Bytes& b = channel.bytes();
  EXPECT_EQ(b[0] >> 4, 5);
  EXPECT_EQ(b[1] & 0x3F, 2);
  int32_t voice = -1, shape = -1, dots = -1, bars = -1;
  bool sameTime = true;
  CBeatCounter duration;
  KTDocInterface::ReadRest(b.data(), voice, duration, shape, dots, sameTime, CTimeSig(6, 8, false), bars);
  EXPECT_EQ(bars, 37);
  EXPECT_EQ(voice, 2);
  EXPECT_EQ(shape, 12);
  EXPECT_EQ(dots, 0);
  EXPECT_FALSE(sameTime);
  // Numerator and denominator are compared one by one because 6/8 must stay unreduced.
  EXPECT_EQ(duration.GetNumerator(), 6);  // the bar as the signature writes it
  EXPECT_EQ(duration.GetDenominator(), 8);
}

// ---- horizontal groups ----

TEST_F(KTDocTest, SlursTupletsOrnamentsAndPedals) {
  chanfix::Channel channel;
  // Each of these objects takes five bytes, so the reads below use multiples of 5. The slur's 352
  // does not fit in one byte and comes back as 352/128, which shows that the length is put
  // together from more than one.
  channel.slur(96 + 256, 1).tuplet(3, 2, 32, 2, true).tupletRaw(5, 31, 16, 0, false).ornament(3).pedal(1).pedal(0);
  const Bytes& b = channel.bytes();
  CBeatCounter duration;
  int32_t voice = -1;
  KTDocInterface::ReadSlur(b.data(), 1, nullptr, duration, voice);
  EXPECT_EQ(duration, CBeatCounter(352, 128));
  EXPECT_EQ(voice, 1);
  EXPECT_EQ(KTDocInterface::ReadHorizGroupType(b.data()), 1);

  CTimeSig ratio;
  CBeatCounter span;
  int32_t grouping = -1;
  bool valid = false;
  KTDocInterface::ReadTuplet(b.data() + 5, 1, nullptr, ratio, span, grouping, voice, valid);
  EXPECT_EQ(ratio.GetNumerator(), 3);
  EXPECT_EQ(ratio.GetDenominator(), 2);
  // The stored length 32 counts 128ths, and 32/128 comes out as 1/4. The ratio, by contrast, keeps
  // its terms as given.
  EXPECT_EQ(span.GetNumerator(), 1);  // reduced
  EXPECT_EQ(span.GetDenominator(), 4);
  EXPECT_EQ(grouping, 7);
  EXPECT_EQ(voice, 2);
  EXPECT_TRUE(valid);
  KTDocInterface::ReadTuplet(b.data() + 10, 1, nullptr, ratio, span, grouping, voice, valid);
  EXPECT_EQ(ratio.GetNumerator(), 5);
  EXPECT_EQ(ratio.GetDenominator(), 4);
  EXPECT_EQ(grouping, 1);

  int32_t code = -1;
  KTDocInterface::ReadOrnament(b.data() + 15, code);
  EXPECT_EQ(code, 5);
  KTDocInterface::ReadPedal(b.data() + 20, code);
  EXPECT_EQ(code, 2);
  KTDocInterface::ReadPedal(b.data() + 25, code);
  EXPECT_EQ(code, 1);
  const int ornaments[5] = {7, 2, 1, 5, 6};
  for (int o = 0; o < 5; ++o) EXPECT_EQ(KTDocInterface::GetNiffOrnamentFromKanteloOrnament(o), ornaments[o]);
}

TEST_F(KTDocTest, TupletsWithoutRatioOrSpanAreRejected) {
  chanfix::Channel channel;
  // One value is wrong in each object: a zero count, a second byte of 128, and a zero length. The
  // other values are ones that a valid tuplet may have, so each error can only come from its own
  // field.
  channel.tupletRaw(0, 63, 32).tupletRaw(3, 128, 32).tupletRaw(3, 63, 0);
  const Bytes& b = channel.bytes();
  for (int i = 0; i < 3; ++i) {
    CTimeSig ratio;
    CBeatCounter span;
    int32_t grouping = 0, voice = 0;
    bool valid = false;
    ExpectNiffError([&] { KTDocInterface::ReadTuplet(b.data() + 5 * i, 1, nullptr, ratio, span, grouping, voice, valid); },
                    1, 4);
  }
}

// ---- texts in both stream versions ----

class KTDocVersionTest : public KTDocTest, public ::testing::WithParamInterface<uint8_t> {
 protected:
  uint8_t version() const { return GetParam(); }
  // The base class clears the document first and the version is set last, so the test bodies run
  // with the parameter's version. The header size and the character width that the readers use
  // both depend on this global.
  void SetUp() override {
    KTDocTest::SetUp();
    CurrentScoreVersion = version();
  }
};

TEST_P(KTDocVersionTest, HeaderAndCharacterSize) {
  const bool unicode = version() > 2;
  // Versions above 2 store 16-bit characters and give the length field a second byte, which makes
  // the header three bytes instead of two. Tests take the header size from GetMiscDataBlockOffset
  // so that the same body works for both.
  EXPECT_EQ(KTDocInterface::IsTextUnicode(), unicode);
  EXPECT_EQ(KTDocInterface::GetMiscDataBlockOffset(), unicode ? 3 : 2);
  EXPECT_EQ(KTDocInterface::GetSizeOfTextChar(), unicode ? 2 : 1);
}

TEST_P(KTDocVersionTest, RelativeTexts) {
  chanfix::Channel channel(version());
  channel.noteText(chanfix::kLyric, -12, 7, u"la\u00e9");
  const Bytes& b = channel.bytes();
  EXPECT_EQ(KTDocInterface::ReadMiscBlockType(b.data()), chanfix::kLyric);
  EXPECT_EQ(KTDocInterface::ReadBlockType(b.data()), 7);
  const int charSize = version() > 2 ? 2 : 1;
  // The length counts the two position bytes and the characters but not the header: 2 + 3 * 2 = 8
  // in the newer layout and 2 + 3 = 5 in the older one. ReadTextRelativeLength takes the position
  // off again and answers in characters.
  EXPECT_EQ(KTDocInterface::ReadTextBlockLength(b.data()), 2 + 3 * charSize);
  int32_t x = 0, y = 0;
  KTDocInterface::ReadTextPositionRelative(b.data(), x, y);
  // Relative positions come back multiplied by 5: the stored -12 and 7 become -60 and 35.
  EXPECT_EQ(x, -60);
  EXPECT_EQ(y, 35);
  EXPECT_EQ(KTDocInterface::ReadTextRelativeLength(b.data()), 3);
  EXPECT_EQ(KTDocInterface::GetTextRelativeStringPtr(b.data()), b.data() + KTDocInterface::GetMiscDataBlockOffset() + 2);
  if (version() > 2) {
    char16_t* out = nullptr;
    char16_t* returned = KTDocInterface::ReadTextString(KTDocInterface::GetTextRelativeStringPtr(b.data()),
                                                        KTDocInterface::ReadTextRelativeLength(b.data()), out);
    // The returned pointer and the out parameter are the same array, not two copies. Only one of
    // them may be freed, and Take does that on the next line.
    EXPECT_EQ(returned, out);
    EXPECT_EQ(Take(out), u"la\u00e9");
  } else {
    // Two letters (the 8-bit accented letter depends on the code page).
    char16_t* out = nullptr;
    KTDocInterface::ReadTextString(KTDocInterface::GetTextRelativeStringPtr(b.data()), 2, out);
    EXPECT_EQ(Take(out), u"la");
  }
}

TEST_P(KTDocVersionTest, HiddenSectionsAndControlCodesAreDropped) {
  chanfix::Channel channel(version());
  // Codes 0x13 and 0x14 enclose one kind of hidden section, 0x15 and 0x16 another, and everything
  // between them is dropped along with the codes. Single control characters such as the tab vanish
  // without taking their neighbours with them.
  channel.noteText(chanfix::kExpression, 0, 0, std::u16string(u"\u0013abc\u0014de"));
  channel.noteText(chanfix::kExpression, 0, 0, std::u16string(u"a\tb\u0015x\u0016c\u0085"));
  // The explicit length of 5 keeps the characters behind the embedded zero in the stored text;
  // without it the string would already end at ab and the test would not show that the reader
  // stops there.
  channel.noteText(chanfix::kExpression, 0, 0, std::u16string(u"ab\0cd", 5));
  const Bytes& b = channel.bytes();
  const std::vector<int32_t>& at = channel.objectOffsets();
  const std::u16string expected[3] = {u"de", u"abc", u"ab"};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* block = b.data() + at[size_t(i)];
    char16_t* out = nullptr;
    KTDocInterface::ReadTextString(KTDocInterface::GetTextRelativeStringPtr(block),
                                   KTDocInterface::ReadTextRelativeLength(block), out);
    EXPECT_EQ(Take(out), expected[i]) << i;
  }
  // maxChars stops the reading.
  char16_t* out = nullptr;
  // The limit counts stored characters, hidden ones included. The first six are the opening code,
  // a, b, c, the closing code and d, so only d remains.
  KTDocInterface::ReadTextString(KTDocInterface::GetTextRelativeStringPtr(b.data()), 6, out);
  EXPECT_EQ(Take(out), u"d");
}

// Words for another notation program: a metronome mark's note signs become Unicode notes, the
// grey-text mark and control codes go, hidden sections stay out.
TEST_P(KTDocVersionTest, TempoWordsShowTheirNotesAsUnicodeNotes) {
  // Each row gives the stored text and the words expected from it. The whole, half, sixteenth and
  // thirty-second notes lie outside the 16-bit range and take two units each, so the last but one
  // row grows from three units to six and the result cannot share the input's length.
  struct Case {
    std::u16string text, words;
  } cases[] = {
      {u"~\u0008\u0004 = 100", u"\u2669 = 100"},
      {u"\u0004\u0007 = 60", u"\u2669. = 60"},
      {u"\u0003 = 132", u"\u266A = 132"},
      {u"\u0005 = 50", u"\U0001D15E = 50"},
      {u"\u0006\u0002\u0001", u"\U0001D15D\U0001D161\U0001D162"},
      {u"Allegro \u0013x\u0014(\u0004 = 120)", u"Allegro (\u2669 = 120)"},
  };
  chanfix::Channel channel(version());
  for (const Case& c : cases) channel.noteText(chanfix::kTempo, 0, 0, c.text);
  const Bytes& b = channel.bytes();
  const std::vector<int32_t>& at = channel.objectOffsets();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint8_t* block = b.data() + at[i];
    EXPECT_EQ(KTDocInterface::ReadTextAsWords(KTDocInterface::GetTextRelativeStringPtr(block),
                                              KTDocInterface::ReadTextRelativeLength(block)),
              cases[i].words)
        << i;
  }
}

TEST_P(KTDocVersionTest, PageTextsAndStaffPositions) {
  chanfix::Channel channel(version());
  // The values 40000 and 65000 lie above 32767, so the fields must be read as unsigned: a signed
  // 16-bit read would turn 40000 into -25536. These positions are also returned as stored, without
  // the factor 5 of relative texts.
  channel.pageText(chanfix::kTitle, 1300, 40000, u"Suite").staffPosition(70, 65000);
  const Bytes& b = channel.bytes();
  int32_t x = 0, y = 0;
  KTDocInterface::ReadTextPositionAbsolute(b.data(), x, y);
  EXPECT_EQ(x, 1300);
  EXPECT_EQ(y, 40000);
  EXPECT_EQ(KTDocInterface::ReadTextAbsoluteLength(b.data()), 5);
  char16_t* out = nullptr;
  KTDocInterface::ReadTextString(KTDocInterface::GetTextAbsoluteStringPtr(b.data()),
                                 KTDocInterface::ReadTextAbsoluteLength(b.data()), out);
  EXPECT_EQ(Take(out), u"Suite");

  const uint8_t* position = b.data() + channel.objectOffsets()[1];
  KTDocInterface::ReadStaffPosition(position, x, y);
  EXPECT_EQ(x, 70);
  EXPECT_EQ(y, 65000);
}

TEST_P(KTDocVersionTest, CodaAndSegnoTexts) {
  chanfix::Channel channel(version());
  channel.noteText(chanfix::kSegnoText, 1, 1, u"D.S. al Fine").noteText(chanfix::kCodaText, 1, 1, u"To Coda");
  const Bytes& b = channel.bytes();
  int32_t code = 0;
  char16_t text[64];
  KTDocInterface::ReadCodaSegno(b.data(), code, text, 64);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(std::u16string(text), u"D.S. al Fine");
  KTDocInterface::ReadCodaSegno(b.data() + channel.objectOffsets()[1], code, text, 64);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(std::u16string(text), u"To Coda");
  // The caller's buffer bounds the copy.
  char16_t small[4] = {1, 1, 1, 1};
  // The size includes the closing zero, so four units leave room for three letters. The buffer is
  // filled with ones beforehand, so the string built from it is only right if the zero was really
  // written.
  KTDocInterface::ReadCodaSegno(b.data(), code, small, 4);
  EXPECT_EQ(std::u16string(small), u"D.S");
}

TEST_P(KTDocVersionTest, Hairpins) {
  chanfix::Channel channel(version());
  // The two horizontal positions are read differently: the start may be negative, as -1500 is,
  // while the end has to hold 40000, which is beyond a signed 16-bit value. Treating both alike
  // would break one of them.
  channel.hairpin(true, -1500, 35, 40000, -20, 30);
  const Bytes& b = channel.bytes();
  EXPECT_EQ(KTDocInterface::ReadMiscBlockType(b.data()), chanfix::kCrescendo);
  CBeatCounter duration;
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0, height = 0;
  KTDocInterface::ReadHairpin(b.data(), duration, x1, y1, x2, y2, height);
  EXPECT_EQ(x1, -1500);
  EXPECT_EQ(y1, 35);
  EXPECT_EQ(x2, 40000);
  EXPECT_EQ(y2, -20);
  EXPECT_EQ(height, 30);
  EXPECT_EQ(duration, CBeatCounter(1, 1));
}

TEST_P(KTDocVersionTest, GuitarChordsReadAndWriteBack) {
  chanfix::GuitarChordData data;
  data.baseFret = 3;
  // A 7 marks a string that is not played. The other values are frets counted from baseFret,
  // except 0, which is an open string. Root 12, type 18 and bass 15 are indexes into the name
  // tables and read as A flat, m7 and B flat.
  data.strings = {7, 0, 2, 2, 1, 0};
  data.root = 12;
  data.type = 18;
  data.bass = 15;
  chanfix::Channel channel(version());
  channel.guitarChord(-5, 20, data);
  Bytes b = channel.bytes();
  uint8_t* block = b.data();

  EXPECT_TRUE(KTDocInterface::DoesGuitarChordHaveFingeringInfo(block));
  EXPECT_TRUE(KTDocInterface::DoesGuitarChordHaveSymbolInfo(block));
  EXPECT_TRUE(KTDocInterface::IsGuitarChordSymbolInfoPresent(block));
  int32_t root = 0, bass = 0, type = 0;
  KTDocInterface::ReadGuitarChord(block, root, bass, type);
  EXPECT_EQ(root, 12);
  EXPECT_EQ(bass, 15);
  EXPECT_EQ(type, 18);
  char16_t rootLetter = 0, bassLetter = 0;
  int32_t rootAccidental = 9, bassAccidental = 9;
  KTDocInterface::ReadGuitarChordDetails(block, rootLetter, rootAccidental, bassLetter, bassAccidental, type);
  EXPECT_EQ(rootLetter, u'A');
  EXPECT_EQ(rootAccidental, -1);
  EXPECT_EQ(bassLetter, u'B');
  EXPECT_EQ(bassAccidental, -1);
  char16_t* out = nullptr;
  KTDocInterface::ReadGuitarChordAsNiffSymbolString(block, out);
  EXPECT_EQ(Take(out), u"A@m7/B@");

  int32_t frets[6];
  bool played[6];
  int32_t offset = -1;
  KTDocInterface::ReadGuitarGrid(block, frets, played, offset);
  EXPECT_EQ(offset, 3);
  const bool expectedPlayed[6] = {false, true, true, true, true, true};
  const int32_t expectedFrets[6] = {0, 0, 2, 2, 1, 0};
  for (int s = 0; s < 6; ++s) {
    EXPECT_EQ(played[s], expectedPlayed[s]) << s;
    EXPECT_EQ(frets[s], expectedFrets[s]) << s;
  }
  KTDocInterface::ReadGuitarGridAsString(block, out);
  // Fretted strings are shown as absolute frets: 2 + 3 = 5 and 1 + 3 = 4. An open string stays 0
  // and does not get the offset added, and the unplayed one becomes x.
  EXPECT_EQ(Take(out), u"x05540");

  // Writing back what was read leaves the bytes as they were; an unplayed string stays 7.
  const Bytes before = b;
  KTDocInterface::WriteGuitarGrid(block, frets, played, offset);
  KTDocInterface::WriteGuitarChord(block, root, bass, 18);
  EXPECT_EQ(b, before);

  // A changed grid and chord.
  const int32_t newFrets[6] = {3, 5, 5, 4, 0, 7};
  const bool newPlayed[6] = {true, true, true, true, true, false};
  KTDocInterface::WriteGuitarGrid(block, newFrets, newPlayed, 8);
  KTDocInterface::ReadGuitarGridAsString(block, out);
  EXPECT_EQ(Take(out), u";==<0x");  // frets of 10 and more continue past the digits
  KTDocInterface::WriteGuitarChord(block, 1, 16, 48);
  KTDocInterface::ReadGuitarChordAsNiffSymbolString(block, out);
  EXPECT_EQ(Take(out), u"C#dim7/B");
  EXPECT_TRUE(KTDocInterface::DoesGuitarChordHaveSymbolInfo(block));

  // Values that must not reach the block: a fret of 8 on a played string, and 17 for the root or
  // the bass, where the last valid index is 16.
  const int32_t tooHigh[6] = {8, 0, 0, 0, 0, 0};
  EXPECT_THROW(KTDocInterface::WriteGuitarGrid(block, tooHigh, newPlayed, 0), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::WriteGuitarChord(block, 17, 0, 0), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::WriteGuitarChord(block, 0, 17, 0), CNiffWriterError);
}

TEST_P(KTDocVersionTest, DeletingTheGridMovesTheChordName) {
  chanfix::GuitarChordData data;
  data.strings = {0, 0, 0, 0, 0, 0};
  chanfix::Channel channel(version());
  channel.guitarChord(-127, 122, data);
  Bytes b = channel.bytes();
  const int d = KTDocInterface::GetMiscDataBlockOffset();
  KTDocInterface::DeleteGuitarGrid(b.data());
  EXPECT_FALSE(KTDocInterface::DoesGuitarChordHaveFingeringInfo(b.data()));
  EXPECT_TRUE(KTDocInterface::DoesGuitarChordHaveSymbolInfo(b.data()));
  // The horizontal position is written as a sign bit over a magnitude, so -127 is 0xFF and not the
  // 0x81 of two's complement.
  EXPECT_EQ(b[size_t(d)], 0x80 | 127);
  EXPECT_EQ(b[size_t(d) + 1], 127);  // 122 + 8, limited

  // Without a grid nothing moves, and a grid cannot be written.
  const Bytes after = b;
  KTDocInterface::DeleteGuitarGrid(b.data());
  EXPECT_EQ(b, after);
  const int32_t frets[6] = {0, 0, 0, 0, 0, 0};
  const bool played[6] = {true, true, true, true, true, true};
  // The preceding deletion removed the grid, and writing does not bring it back: a caller has to
  // test DoesGuitarChordHaveFingeringInfo before it writes frets.
  EXPECT_THROW(KTDocInterface::WriteGuitarGrid(b.data(), frets, played, 0), CNiffWriterError);
}

TEST_P(KTDocVersionTest, DataShorterThanItsKindIsRefused) {
  // A guitar chord, hairpin or staff position whose length field holds only two data bytes:
  // reading or writing its fields would reach into the next object.
  for (const int subtype : {int(chanfix::kGuitarChord), int(chanfix::kCrescendo), int(chanfix::kStaffPosition)}) {
    // Eight bytes of 0xFF follow the two that the length field admits and stand in for the next
    // object. A reader that trusts the block type alone would find plausible data there, and a
    // writer would change bytes that the comparison at the end of the loop covers.
    Bytes b(size_t(KTDocInterface::GetMiscDataBlockOffset()) + 2 + 8, 0xFF);
    b[0] = uint8_t(subtype << 3 | 7);
    b[1] = 2;
    if (version() > 2) b[2] = 0;
    ASSERT_EQ(KTDocInterface::ReadTextBlockLength(b.data()), 2);
    const Bytes before = b;
    int32_t x = 0, y = 0, root = 0, bass = 0, type = 0, height = 0, frets[6] = {};
    bool played[6] = {};
    CBeatCounter duration;
    // A relative position needs exactly the two bytes present, so it is the one read that must
    // succeed. This shows that the check depends on how much each reader needs.
    EXPECT_NO_THROW(KTDocInterface::ReadTextPositionRelative(b.data(), x, y));
    EXPECT_THROW(KTDocInterface::ReadStaffPosition(b.data(), x, y), CNiffWriterError);
    EXPECT_THROW(KTDocInterface::ReadTextPositionAbsolute(b.data(), x, y), CNiffWriterError);
    EXPECT_THROW(KTDocInterface::ReadHairpin(b.data(), duration, x, y, x, y, height), CNiffWriterError);
    EXPECT_THROW(KTDocInterface::ReadGuitarChord(b.data(), root, bass, type), CNiffWriterError);
    EXPECT_THROW(KTDocInterface::WriteGuitarChord(b.data(), 0, 0, 0), CNiffWriterError);
    EXPECT_THROW(KTDocInterface::WriteGuitarGrid(b.data(), frets, played, 0), CNiffWriterError);
    EXPECT_THROW(KTDocInterface::DeleteGuitarGrid(b.data()), CNiffWriterError);
    EXPECT_EQ(b, before) << subtype;
  }
  // Six data bytes are one short of a hairpin or a guitar chord; seven are enough.
  for (const int length : {6, 7}) {
    // The buffer ends exactly where the data ends, with no spare bytes behind it. It is
    // zero-filled, so the upper byte of the newer length field is already right and only the lower
    // byte is set.
    Bytes b(size_t(KTDocInterface::GetMiscDataBlockOffset()) + size_t(length), 0);
    b[0] = uint8_t(chanfix::kGuitarChord << 3 | 7);
    b[1] = uint8_t(length);
    int32_t x = 0, y = 0, root = 0, bass = 0, type = 0, height = 0;
    CBeatCounter duration;
    if (length == 6) {
      EXPECT_THROW(KTDocInterface::ReadHairpin(b.data(), duration, x, y, x, y, height), CNiffWriterError);
      EXPECT_THROW(KTDocInterface::ReadGuitarChord(b.data(), root, bass, type), CNiffWriterError);
    } else {
      EXPECT_NO_THROW(KTDocInterface::ReadHairpin(b.data(), duration, x, y, x, y, height));
      EXPECT_NO_THROW(KTDocInterface::ReadGuitarChord(b.data(), root, bass, type));
    }
  }
}

// The values 2 and 5 lie on either side of the switch to 16-bit text, so each test above runs once
// with the short header and once with the long one.
INSTANTIATE_TEST_SUITE_P(Versions, KTDocVersionTest, ::testing::Values(uint8_t(2), uint8_t(5)));

TEST_F(KTDocTest, EightBitTextConvertsThroughTheCodePage) {
  CurrentScoreVersion = 2;
  // The limit of 100 passed with this array is larger than the array itself, so reading must stop
  // at the closing zero.
  const uint8_t text[] = {'a', 0x13, 'x', 0x14, 'b', 0x09, 'c', 0};
  char16_t* out = nullptr;
  KTDocInterface::ReadTextStringAnsi(text, 100, out);
  EXPECT_EQ(Take(out), u"abc");

  char* filtered = KTDocInterface::FilterControlCodes(reinterpret_cast<const char*>(text), 100);
  EXPECT_STREQ(filtered, "abc");
  delete[] filtered;
  // With no output buffer the call only measures: three letters remain and the closing zero is
  // counted too, which gives 4. That is the size a caller has to allocate.
  EXPECT_EQ(KTDocInterface::FilterControlCodes(reinterpret_cast<const char*>(text), nullptr, 100, false), 4);
  EXPECT_EQ(KTDocInterface::FilterControlCodes(static_cast<const char*>(nullptr), 5), nullptr);
  EXPECT_EQ(KTDocInterface::FilterControlCodes(static_cast<const char16_t*>(nullptr), 5), nullptr);

  EXPECT_EQ(KTDocInterface::ConvertAnsiToUnicode(nullptr), nullptr);
  EXPECT_EQ(KTDocInterface::ConvertUnicodeToAnsi(nullptr), nullptr);
  EXPECT_EQ(Take(KTDocInterface::ConvertAnsiToUnicode("Allegro")), u"Allegro");
  std::unique_ptr<char[]> narrow(KTDocInterface::ConvertUnicodeToAnsi(u"Largo"));
  EXPECT_STREQ(narrow.get(), "Largo");
}

TEST_F(KTDocTest, ControlCodeClasses) {
  for (int c = 0; c < 0x200; ++c) {
    // The control characters are 0 to 31 and 127 to 159, in both character widths. For the narrow
    // type, values above 127 may be negative where char is signed, so the test inside has to work
    // on the unsigned value.
    const bool control = c < 32 || (c >= 127 && c <= 159);
    EXPECT_EQ(KTDocInterface::IsControlCode(char16_t(c)), control) << c;
    if (c < 256) {
      EXPECT_EQ(KTDocInterface::IsControlCode(char(c)), control) << c;
    }
  }
  EXPECT_TRUE(KTDocInterface::IsStartOfControlCode(char16_t(19)));
  EXPECT_TRUE(KTDocInterface::IsStartOfControlCode(char(21)));
  EXPECT_FALSE(KTDocInterface::IsStartOfControlCode(char16_t(20)));
  EXPECT_TRUE(KTDocInterface::IsEndOfControlCode(char(20)));
  EXPECT_TRUE(KTDocInterface::IsEndOfControlCode(char16_t(22)));
  // The low byte of 0x114 is 0x14, which is an end code. A wide character must be compared whole;
  // cut down to eight bits, an ordinary letter would end a hidden section.
  EXPECT_FALSE(KTDocInterface::IsEndOfControlCode(char16_t(0x114)));
  const int32_t list[2] = {3, 9};
  EXPECT_TRUE(KTDocInterface::IsCodeInList(9, list));
  EXPECT_FALSE(KTDocInterface::IsCodeInList(4, list));
}

// ---- chord symbols ----

TEST_F(KTDocTest, NiffChordSymbols) {
  EXPECT_EQ(std::u16string(KTDocInterface::ConstructNiffGuitarChordSymbol(12, 18, 15)), u"A@m7/B@");
  // The bass is named only when it differs from the root, and type 0 adds nothing, so equal
  // indexes leave the bare root. The @ stands for a flat.
  EXPECT_EQ(std::u16string(KTDocInterface::ConstructNiffGuitarChordSymbol(9, 0, 9)), u"G@");
  const std::u16string keys[17] = {u"C",  u"C#", u"D@", u"D", u"D#", u"E@", u"E",  u"F", u"F#",
                                   u"G@", u"G",  u"G#", u"A@", u"A", u"A#", u"B@", u"B"};
  for (int k = 0; k < 17; ++k) EXPECT_EQ(std::u16string(KTDocInterface::ConstructNiffGuitarChordSymbol(k, 0, k)), keys[k]);

  const std::u16string types[48] = {
      u"m",      u"m\\(maj7\\)", u"m\\(add9\\)", u"5",    u"sus2",    u"sus4",   u"6",      u"6/9",
      u"m@6",    u"m6",          u"m6/9",        u"7",    u"7@5",     u"7@9",    u"7#9",    u"7@5#9",
      u"7#11",   u"m7",          u"m7@5",        u"maj7", u"maj7#11", u"7sus4",  u"9",      u"9@5",
      u"maj9",   u"m9",          u"m9@5",        u"m9\\(maj7\\)", u"9sus4", u"add9", u"11",  u"m11",
      u"13",     u"m13",         u"maj13",       u"13sus4", u"aug",   u"aug7",   u"aug7@9", u"aug7#9",
      u"aug9",   u"+",           u"+7",          u"+7@9", u"+7#9",    u"+9",     u"dim",    u"dim7"};
  // Type numbers start at 1 because 0 means no suffix, hence the t - 1 into the table. Root and
  // bass are both 0, so only the suffix varies. Type 48 is the last; 49 is refused below.
  for (int t = 1; t <= 48; ++t) {
    EXPECT_EQ(std::u16string(KTDocInterface::ConstructNiffGuitarChordSymbol(0, t, 0)), u"C" + types[t - 1]) << t;
  }
  EXPECT_EQ(std::u16string(KTDocInterface::ConstructNiffGuitarChordSymbol(16, 28, 0)), u"Bm9\\(maj7\\)/C");

  // The buffer is shared: a second call overwrites the first result.
  const char16_t* first = KTDocInterface::ConstructNiffGuitarChordSymbol(0, 1, 0);
  const char16_t* second = KTDocInterface::ConstructNiffGuitarChordSymbol(2, 0, 2);
  EXPECT_EQ(first, second);
  EXPECT_EQ(std::u16string(first), u"D@");

  EXPECT_THROW(KTDocInterface::ConstructNiffGuitarChordSymbol(17, 0, 0), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::ConstructNiffGuitarChordSymbol(0, 49, 0), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::ConstructNiffGuitarChordSymbol(0, 0, 17), CNiffWriterError);
}

// ---- tablature chords ----

TEST_F(KTDocTest, ReadTabStaffChord) {
  const Bytes b = chanfix::Note::Tab(chanfix::kQuarter, {{3, 0}, {2, 4}, {0, 5}}).bytes();
  // The frets start at 9 and all strings as played, so strings 1 to 3, which have no note in this
  // chord, must be actively cleared.
  int32_t frets[6] = {9, 9, 9, 9, 9, 9};
  bool played[6] = {true, true, true, true, true, true};
  bool transposable = true;
  KTDocInterface::ReadTabStaffChord(b.data(), frets, played, 6, transposable);
  const bool expected[6] = {true, false, false, false, true, true};
  for (int s = 0; s < 6; ++s) EXPECT_EQ(played[s], expected[s]) << s;
  EXPECT_EQ(frets[0], 3);
  EXPECT_EQ(frets[4], 2);
  EXPECT_EQ(frets[5], 0);
  EXPECT_TRUE(transposable);

  // Drawn without frets: not transposable. A string beyond a bass staff: bad data.
  chanfix::Note noFrets = chanfix::Note::Tab(chanfix::kQuarter, {{3, 0}});
  const Bytes plain = noFrets.head(1).bytes();
  KTDocInterface::ReadTabStaffChord(plain.data(), frets, played, 4, transposable);
  EXPECT_FALSE(transposable);
  // The chord's highest note is on string index 5, so it needs six strings. Counts of 4 and 5 both
  // have to be refused.
  EXPECT_THROW(KTDocInterface::ReadTabStaffChord(b.data(), frets, played, 4, transposable), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::ReadTabStaffChord(b.data(), frets, played, 5, transposable), CNiffWriterError);
}

TEST_F(KTDocTest, GrowingATabChordMovesTheRestOfItsChannel) {
  chanfix::Score score(3, 5);
  score[0].pageText(chanfix::kTitle, 10, 10, u"T").finish();
  score[1].clef(chanfix::kTreble).rest(chanfix::kWhole).bar().endSystem().endPage()
      .rest(chanfix::kWhole).bar().endSystem().finish();
  score[2].clef(chanfix::kTabClef)
      .note(chanfix::Note::Tab(chanfix::kQuarter, {{0, 0}, {2, 1}}).inVoice(1))
      .rest(chanfix::kHalf).bar().endSystem().endPage()
      .clef(chanfix::kTabClef).note(chanfix::Note::Tab(chanfix::kWhole, {{5, 2}})).bar().endSystem().finish();
  Install(score);
  ASSERT_EQ(NumPages, 2);
  TabStave[2] = true;
  StaveNumLines[2] = 6;

  const Bytes oldChannel(manuscriptArea[2], manuscriptArea[2] + manuscriptPtr[2]);
  // Object 0 of the channel is the clef, so object 1 is the chord. The offset stays valid through
  // all the writes below because only bytes behind the chord's header move.
  const int32_t chordAt = score[2].objectOffsets()[1];
  const int32_t page2 = g_Document.pageStart(2, 2);
  const int32_t end = g_Document.pageStart(3, 2);
  const int32_t otherPage2 = g_Document.pageStart(2, 1);

  const int32_t frets[6] = {0, 2, 2, 0, 0, 0};
  const bool played[6] = {true, true, true, false, false, false};
  // The last three arguments are the number of strings, the number of played strings and the
  // channel. The chord had two notes and gets three, one byte more, so the channel grows by one.
  KTDocInterface::WriteTabStaffChord(manuscriptArea[2] + chordAt, frets, played, 6, 3, 2);

  ASSERT_EQ(manuscriptPtr[2], int32_t(oldChannel.size()) + 1);
  const uint8_t* chord = manuscriptArea[2] + chordAt;
  EXPECT_EQ(chord[0] >> 3, 3);
  EXPECT_EQ(chord[4], oldChannel[size_t(chordAt) + 4]);  // voice and the rest of the header kept
  EXPECT_EQ(chord[5], 0);
  // A notehead byte holds the fret in its low five bits and the string above them: 2 + 32 is fret
  // 2 on string 1, and 2 + 64 is fret 2 on string 2.
  EXPECT_EQ(chord[6], 2 + 32);
  EXPECT_EQ(chord[7], 2 + 64);
  // Everything after the chord moved by one byte; the channel still walks.
  const size_t tail = size_t(chordAt) + 7;
  EXPECT_TRUE(std::equal(oldChannel.begin() + long(tail), oldChannel.end(), manuscriptArea[2] + tail + 1));
  EXPECT_TRUE(checkChannel(manuscriptArea[2], manuscriptPtr[2], 5).ok());
  EXPECT_EQ(g_Document.pageStart(1, 2), 0);
  EXPECT_EQ(g_Document.pageStart(2, 2), page2 + 1);
  // The score has two pages, so the start of page 3 marks the end of the channel and must move
  // together with its length.
  EXPECT_EQ(g_Document.pageStart(3, 2), end + 1);
  EXPECT_EQ(g_Document.pageStart(2, 1), otherPage2);  // other channels stay

  // Shrinking back to one note moves everything the other way.
  const bool one[6] = {false, false, false, false, false, true};
  const int32_t high[6] = {0, 0, 0, 0, 0, 12};
  KTDocInterface::WriteTabStaffChord(manuscriptArea[2] + chordAt, high, one, 6, 1, 2);
  // The write goes from three notes to one, two bytes less than the grown channel and one less
  // than the original, which had two notes. That is why the page starts are also compared with the
  // original values minus 1.
  EXPECT_EQ(manuscriptPtr[2], int32_t(oldChannel.size()) - 1);
  EXPECT_EQ(manuscriptArea[2][chordAt + 5], 12 + 5 * 32);
  EXPECT_EQ(g_Document.pageStart(2, 2), page2 - 1);
  EXPECT_TRUE(checkChannel(manuscriptArea[2], manuscriptPtr[2], 5).ok());

  // No played string: the chord is only marked as drawn without frets.
  const Bytes kept(manuscriptArea[2], manuscriptArea[2] + manuscriptPtr[2]);
  const bool none[6] = {false, false, false, false, false, false};
  KTDocInterface::WriteTabStaffChord(manuscriptArea[2] + chordAt, high, none, 6, 0, 2);
  EXPECT_EQ(manuscriptPtr[2], int32_t(kept.size()));
  // The low two bits of the fifth header byte hold the notehead kind, and 1 is the kind that
  // ReadTabStaffChord reports as not transposable. The old notehead byte stays in place, so the
  // block never ends up with no notes and the channel keeps its length.
  EXPECT_EQ(manuscriptArea[2][chordAt + 4] & 3, 1);
  EXPECT_EQ(manuscriptArea[2][chordAt + 5], kept[size_t(chordAt) + 5]);
}

TEST_F(KTDocTest, AChordThatOpensAPageKeepsThatPageStart) {
  chanfix::Score score(2, 5);
  score[1].clef(chanfix::kTabClef).note(chanfix::Note::Tab(chanfix::kWhole, {{0, 0}})).bar().endSystem().endPage()
      .note(chanfix::Note::Tab(chanfix::kWhole, {{1, 0}})).bar().endSystem().finish();
  Install(score);
  ASSERT_EQ(NumPages, 2);
  TabStave[1] = true;
  StaveNumLines[1] = 6;
  const int32_t page2 = g_Document.pageStart(2, 1);
  const int32_t end = g_Document.pageStart(3, 1);
  // The low bits 4 identify a note block, which confirms that page 2 really opens with the chord
  // and not with a clef. The page start and the chord's address are then the same offset.
  ASSERT_EQ(manuscriptArea[1][page2] & 7, 4);

  const int32_t frets[6] = {1, 3, 0, 0, 0, 0};
  const bool played[6] = {true, true, false, false, false, false};
  KTDocInterface::WriteTabStaffChord(manuscriptArea[1] + page2, frets, played, 6, 2, 1);
  // The chord itself stays where its page begins; only what follows it moves.
  EXPECT_EQ(g_Document.pageStart(2, 1), page2);
  // Only starts that lie beyond the chord may be shifted. If the comparison also took in the
  // chord's own offset, page 2 would begin one byte inside the block.
  EXPECT_EQ(g_Document.pageStart(3, 1), end + 1);
  EXPECT_EQ(manuscriptArea[1][page2] >> 3, 2);
  EXPECT_TRUE(checkChannel(manuscriptArea[1], manuscriptPtr[1], 5).ok());
}

TEST_F(KTDocTest, TabChordWritesThatWouldBreakTheChannelAreRefused) {
  chanfix::Score score(2, 5);
  score[1].note(chanfix::Note::Tab(chanfix::kQuarter, {{0, 0}, {2, 1}})).bar().endSystem().finish();
  Install(score);
  const Bytes before(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]);
  const bool played[6] = {true, true, false, false, false, false};
  // Five bits hold frets up to 31, so 32 would spill into the string number and turn into fret 0
  // on the next string.
  const int32_t frets[6] = {1, 32, 0, 0, 0, 0};
  const int32_t good[6] = {1, 3, 0, 0, 0, 0};
  // A fret that does not fit, a count that disagrees with the strings, a bass with six strings.
  EXPECT_THROW(KTDocInterface::WriteTabStaffChord(manuscriptArea[1], frets, played, 6, 2, 1), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::WriteTabStaffChord(manuscriptArea[1], good, played, 6, 3, 1), CNiffWriterError);
  EXPECT_THROW(KTDocInterface::WriteTabStaffChord(manuscriptArea[1], good, played, 5, 2, 1), CNiffWriterError);
  // A block that is not in the named channel.
  uint8_t elsewhere[8] = {uint8_t(2 << 3 | 4), 0, 0, 0, 0, 0, 32, 0};
  EXPECT_THROW(KTDocInterface::WriteTabStaffChord(elsewhere, good, played, 6, 2, 1), CNiffWriterError);
  // All four refusals must come before the first byte is changed, so the channel is compared once
  // after the last of them.
  EXPECT_EQ(Bytes(manuscriptArea[1], manuscriptArea[1] + manuscriptPtr[1]), before);
}

}  // namespace
