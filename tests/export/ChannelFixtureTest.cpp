// The fixture builder against the document's own reading of stave channels: object lengths,
// channel walks, page tables and the fields of each object.
#include <gtest/gtest.h>

#include <algorithm>

#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "support/ChannelFixture.h"

using namespace chanfix;

namespace {

// Every object the builder recorded has the length getnumbytes gives it, and the objects tile
// the channel; the whole channel walks cleanly.
void ExpectWellFormed(const Channel& ch) {
  const Bytes& b = ch.bytes();
  const std::vector<int32_t>& offsets = ch.objectOffsets();
  // A fatal failure here leaves only this helper; the calling test carries on.
  ASSERT_FALSE(offsets.empty());
  // An object ends where the next one starts, and the last at the channel's size, so a length that
  // disagrees with the recorded offsets shows up at the object concerned.
  for (size_t i = 0; i < offsets.size(); ++i) {
    const int32_t end = i + 1 < offsets.size() ? offsets[i + 1] : ch.size();
    EXPECT_EQ(getnumbytes(b.data() + offsets[i], ch.version()), end - offsets[i])
        << "object " << i << " at " << offsets[i] << " first byte " << int(b[size_t(offsets[i])]);
  }
  // checkChannel finds the objects from the bytes alone, so its count is an independent check on
  // the builder's list of offsets.
  const ChannelCheck check = checkChannel(b.data(), ch.size(), ch.version());
  EXPECT_TRUE(check.ok()) << "bad offset " << check.badOffset;
  EXPECT_EQ(check.objects, int32_t(offsets.size()));
}

// Copies out one recorded object by its position in writing order. An index past the end throws
// from at() instead of reading outside the list.
Bytes ObjectAt(const Channel& ch, size_t index) {
  const int32_t start = ch.objectOffsets().at(index);
  const int32_t end = index + 1 < ch.objectOffsets().size() ? ch.objectOffsets()[index + 1] : ch.size();
  return Bytes(ch.bytes().begin() + start, ch.bytes().begin() + end);
}

// One of everything the builder writes, in one channel.
void WriteEverything(Channel& ch) {
  // Several values sit on the limits that FieldsThatDoNotFitAreRefused tests from the other side:
  // note lines -12 and 19, voice 3, a multirest of 1023 bars, fingering digit 15. Empty notes,
  // texts and fingerings cover the shortest objects.
  GuitarChordData chord;
  chord.baseFret = 3;
  chord.strings = {7, 0, 2, 2, 1, 0};
  chord.root = 12;
  chord.type = 18;
  chord.bass = 15;
  ch.staffPosition(120, 640)
      .clef(kTreble)
      .clef(kBass, kOctaveDown)
      .key(-3)
      .key(2, true)
      .time(3, 4)
      .time(4, 4, true)
      .timeCode(6, 4, false, true, true)
      .note(Note(kQuarter, {{TrebleStep('C', 5)}, {TrebleStep('E', 5), kFlat}}).dot().down().beamFirst())
      .note(Note(kEighth, {{0}}).inVoice(1).together().beamNext().withMark(kStaccato).withArticulations(kAccent | kTenuto))
      .note(Note(kBreve, {{-12}, {19, kFlat2}}).asGrace().asSmall().head(2).cross(2).dot(3))
      .note(Note::Tab(kHalf, {{0, 0}, {3, 5}}).head(1))
      .note(Note::Raw(kWhole, {}))
      .rest(Rest(kWhole).dot(2).inVoice(3).together().withFermata(2).asHidden())
      .rest(k16th)
      .multiRest(37, 2)
      .multiRest(1023)
      .tuplet(3, 2, 32, 1)
      .tupletRaw(5, 31, 0x3FFF, 3, false)
      .slur(96, 2)
      .tie()
      .pedal(1)
      .ornament(4)
      .group(kDeletedGroup, 0, 0, 0, 0, false)
      .noteText(kLyric, -10, 30, u"la")
      .noteText(kExpression, 127, -127, u"")
      .noteText(kEndingNumber, 3, 4, u"1.", 7)
      .noteText(kInstruction, 0, 0, u"pizz.")
      .pageText(kTitle, 500, 80, u"Sonata")
      .pageText(kPageNumber, 0xFFFF, 0, u"2")
      .noteTextBytes(kTempo, 0, 0, {0x01, 0x20, 0x3D})
      .pageTextBytes(kCopyright, 10, 20, {})
      .hairpin(true, -1000, 25, 3000, -10, 40)
      .hairpin(false, 0, 0, 5 * 0x7FFF, 635, 2550)
      .guitarChord(-4, 9, chord)
      .fingering({1, 2, 3, 4, 5, 0, 15, 1, 2, 3})
      .fingering({})
      .misc(kCodaText, {0, 0}, ch.encode(u"To Coda"))
      .bar()
      .bar(kEndStartRepeat)
      .bar(kCodaMark)
      .endSystem()
      .endPage()
      .endScore();
}

}  // namespace

TEST(ChannelFixtureTest, EveryObjectHasItsLengthInBothTextFormats) {
  // The text format changes at version 3, so two versions lie on each side. The same calls then
  // give objects of different lengths, which is why the version goes into each length check.
  for (uint8_t version : {uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(5)}) {
    SCOPED_TRACE(int(version));
    Channel ch(version);
    WriteEverything(ch);
    ExpectWellFormed(ch);
  }
}

TEST(ChannelFixtureTest, SignaturesAndBarlinesMatchTheEditorsBytes) {
  Channel ch;
  // The checks below pick objects by writing order: 0 to 3 are clefs, 4 to 7 keys, 8 to 10 time
  // signatures, 11 and 12 barlines, 13 to 15 the end marks. Inserting a call shifts the indexes
  // after it.
  ch.clef(kTreble).clef(kTreble, kTwoOctavesUp).clef(kBass, kOctaveDown).clef(kPercussion);
  ch.key(-7).key(0).key(7).key(-3, true);
  ch.time(4, 4, true).time(3, 8, false, true).time(2, 1).bar(kStartRepeat).bar(kEndRepeat).endSystem();
  ch.endPage().endScore();
  ExpectWellFormed(ch);

  // Clef rows 0, 4, 12 and 16 of the clef command, key indexes 0, 7 and 14 of the key command.
  uint8_t expected[2];
  // The buffer is reused for each row, so a refused row has to stop the test; otherwise the bytes
  // of the previous clef would be compared.
  ASSERT_TRUE(clefChoiceBytes(0, expected));
  EXPECT_EQ(ObjectAt(ch, 0), Bytes(expected, expected + 2));
  ASSERT_TRUE(clefChoiceBytes(4, expected));
  EXPECT_EQ(ObjectAt(ch, 1), Bytes(expected, expected + 2));
  ASSERT_TRUE(clefChoiceBytes(12, expected));
  EXPECT_EQ(ObjectAt(ch, 2), Bytes(expected, expected + 2));
  ASSERT_TRUE(clefChoiceBytes(16, expected));
  EXPECT_EQ(ObjectAt(ch, 3), Bytes(expected, expected + 2));
  // A key's index is its value plus 7: -7 gives 0, 0 gives 7 and 7 gives 14.
  EXPECT_EQ(ObjectAt(ch, 4), Bytes{uint8_t(keyChoiceByte(0))});
  EXPECT_EQ(ObjectAt(ch, 5), Bytes{uint8_t(keyChoiceByte(7))});
  EXPECT_EQ(ObjectAt(ch, 6), Bytes{uint8_t(keyChoiceByte(14))});
  EXPECT_EQ(ObjectAt(ch, 7), (Bytes{0xB2}));  // 3 flats, not shown
  EXPECT_EQ(keySignatureValue(ch.bytes()[size_t(ch.objectOffsets()[7])]), -3);

  // Time signatures: numerator << 3 | 3, then the beat code with invisible (8) and symbol (32).
  EXPECT_EQ(ObjectAt(ch, 8), (Bytes{35, 5 + 32}));
  // 3/8 gives 3 << 3 | 3 = 27. The beat code falls by one each time the denominator doubles, from
  // 7 for 1 through 5 for 4 to 4 for 8, so the hidden signature's second byte is 4 + 8 = 12.
  EXPECT_EQ(ObjectAt(ch, 9), (Bytes{27, 4 + 8}));
  EXPECT_EQ(ObjectAt(ch, 10), (Bytes{19, 7}));
  const uint8_t* ts = ch.bytes().data() + ch.objectOffsets()[9];
  EXPECT_EQ(timeSigNumerator(ts), 3);
  EXPECT_EQ(timeSigDenominator(ts), 8);
  EXPECT_TRUE(timeSigInvisible(ts));
  EXPECT_FALSE(timeSigSymbol(ts));

  EXPECT_EQ(barlineExportType(ch.bytes()[size_t(ch.objectOffsets()[11])]), 2);
  EXPECT_EQ(barlineExportType(ch.bytes()[size_t(ch.objectOffsets()[12])]), 3);
  // The end marks for system, page and score are one byte each and differ by 8, so they leave the
  // low three bits zero.
  EXPECT_EQ(ObjectAt(ch, 13), Bytes{0x80});
  EXPECT_EQ(ObjectAt(ch, 14), Bytes{0x88});
  EXPECT_EQ(ObjectAt(ch, 15), Bytes{0x90});
}

TEST(ChannelFixtureTest, NoteFieldsReadBackThroughTheDocumentAccessors) {
  Channel ch;
  ch.note(Note(kQuarter, {{TrebleStep('G', 4)}, {TrebleStep('B', 4), kSharp}}).dot().down().beamFirst().inVoice(2));
  ch.note(Note(kEighth, {{-12, kNatural}}).together().beamNext().withMark(kFermata).withArticulations(kPlus).asSmall());
  ch.note(Note::Tab(kHalf, {{3, 0}, {12, 5}}).asGrace().head(1).cross(1));
  ExpectWellFormed(ch);  // notes only: still a valid walk (no marks to check)

  const uint8_t* a = ch.bytes().data();
  EXPECT_EQ(a[0], (2 << 3) | 4);
  EXPECT_EQ(noteCount(a), 2);
  EXPECT_EQ(noteBeatCode(a), kQuarter);
  EXPECT_EQ(noteDots(a), 1);
  EXPECT_FALSE(noteSameTime(a));
  EXPECT_EQ(noteVoice(a), 2);
  EXPECT_TRUE(noteStemDown(a));
  EXPECT_TRUE(noteBeamed(a));
  EXPECT_TRUE(noteBeamStart(a));
  // Lines are stored with 12 added, so the lowest, -12, becomes 0 and the highest, 19, becomes 31.
  // That fills the low five bits of the note byte, and the accidental takes the three above.
  EXPECT_EQ(noteLine(a[5]), 2 + 12);  // G4 is the second staff step of the treble staff
  EXPECT_EQ(noteAccidental(a[5]), 0);
  EXPECT_EQ(noteLine(a[6]), 4 + 12);
  EXPECT_EQ(noteAccidental(a[6]), kSharp);
  // A quarter is 32 of these units, and the dot adds half of that: 32 + 16 = 48.
  EXPECT_EQ(valueIn128ths(noteBeatCode(a), noteDots(a)), 48);

  const uint8_t* b = a + ch.objectOffsets()[1];
  EXPECT_TRUE(noteSameTime(b));
  EXPECT_TRUE(noteBeamed(b));
  EXPECT_FALSE(noteBeamStart(b));
  EXPECT_EQ(noteMark(b), kFermata);
  EXPECT_EQ(b[3], 0x80 | 0x40);  // small note, "plus" articulation
  // Line -12 is stored as 0, so the natural in the upper bits is all that remains of the byte.
  EXPECT_EQ(b[5], (1 << 5) | 0);

  const uint8_t* c = a + ch.objectOffsets()[2];
  EXPECT_TRUE(noteArrhythmic(c));
  EXPECT_EQ(noteHeadForm(c), 1);
  EXPECT_EQ(noteCrossStave(c), 1);
  // Tablature uses the same byte differently: the fret goes into the low five bits without the
  // offset of 12, and the string takes the place of the accidental.
  EXPECT_EQ(c[5], 3);               // fret 3 on string 0
  EXPECT_EQ(c[6], 12 | (5 << 5));   // fret 12 on string 5

  // Steps count from the bottom line of the staff: E4 is 0 in the treble and the top line F5 is 8.
  // In the bass the bottom line is G2, so A3 is 8 and C2, four steps below, is -4.
  EXPECT_EQ(TrebleStep('E', 4), 0);
  EXPECT_EQ(TrebleStep('F', 5), 8);
  EXPECT_EQ(BassStep('A', 3), 8);
  EXPECT_EQ(BassStep('C', 2), -4);
}

TEST(ChannelFixtureTest, RestsAndGroupsByteExact) {
  Channel ch;
  ch.rest(Rest(kWhole).dot().inVoice(1).together());
  ch.multiRest(37, 1);
  ch.tuplet(3, 2, 32, 2);
  // Spans have fourteen bits, because the voice takes the top two bits of the high byte. The mask
  // leaves 0x1234 unchanged, and as the value needs both bytes it shows that its upper part
  // survives next to voice 3.
  ch.slur(0x1234 & 0x3FFF, 3);
  ch.pedal(0).ornament(2);
  ExpectWellFormed(ch);

  // The flag for sounding together is the top bit and the beat code sits below it: 0x80 | 7 << 4 |
  // 5 = 0xF5. The second byte holds the dots at the bottom and the voice in its top two bits: 1 |
  // 64 = 65.
  EXPECT_EQ(ObjectAt(ch, 0), (Bytes{uint8_t(0x80 | (7 << 4) | 5), uint8_t(1 | (1 << 6))}));
  const uint8_t* rest = ch.bytes().data();
  EXPECT_EQ(restBeatCode(rest), 7);
  EXPECT_TRUE(restSameTime(rest));
  EXPECT_EQ(restVoice(rest), 1);
  EXPECT_FALSE(restIsMultirest(rest));

  // 37 bars: 5 in the first byte's top half, 2 in the second byte's low bits.
  const Bytes multi = ObjectAt(ch, 1);
  // 37 = 2 * 16 + 5. Four bits here and six in the next byte make ten, so 1023 is the largest bar
  // count.
  EXPECT_EQ(multi[0] >> 4, 5);
  EXPECT_EQ(multi[1] & 0x3F, 2);
  // The same multirest from the document's own encoder must match byte for byte, so an error
  // shared by the builder and the two checks above would still be noticed.
  uint8_t editor[2];
  multirestBytes(37, 1, editor);
  EXPECT_EQ(multi, Bytes(editor, editor + 2));
  EXPECT_EQ(multirestBars(multi.data()), 37);

  // The tuplet command's object: 134, span, voice, notes + 128 with a bracket, 128 / normal - 1.
  EXPECT_EQ(ObjectAt(ch, 2), (Bytes{134, 32, 2 << 6, 3 + 128, 63}));
  const uint8_t* tuplet = ch.bytes().data() + ch.objectOffsets()[2];
  EXPECT_EQ(tupletNotes(tuplet), 3);
  EXPECT_EQ(128 / tupletUnit(tuplet), 2);
  EXPECT_EQ(groupTime(tuplet), 32);
  EXPECT_EQ(groupVoice(tuplet), 2);

  const uint8_t* slur = ch.bytes().data() + ch.objectOffsets()[3];
  EXPECT_EQ(groupKind(slur), kGroupSlur);
  EXPECT_EQ(groupTime(slur), 0x1234);
  EXPECT_EQ(groupVoice(slur), 3);
  // The symbol command's pedal and ornament objects.
  EXPECT_EQ(ObjectAt(ch, 4), (Bytes{214, 0, 0, 0, 0}));
  EXPECT_EQ(ObjectAt(ch, 5), (Bytes{230, 0, 0, 2, 0}));
}

TEST(ChannelFixtureTest, TextsInEightBitAndUnicodeScores) {
  // One channel for each text format, filled by the same calls so that their objects can be
  // compared by index.
  Channel old(2), unicode(5);
  for (Channel* ch : {&old, &unicode}) {
    // Negative offsets are stored as a sign bit and a magnitude, so -3 is 0x83, not 0xFD. The
    // length field counts the position bytes as well: 2 + 5 characters = 7 in eight bits, 2 + 10 =
    // 12 in UTF-16.
    ch->noteText(kLyric, -3, 6, u"Gl\u00FCck").pageText(kComposer, 1050, 70, u"J. Smith").noteText(kEndingNumber, 1, 2, u"2.", 9);
  }
  ExpectWellFormed(old);
  ExpectWellFormed(unicode);

  // Below version 3: one-byte length, 8-bit characters.
  EXPECT_EQ(ObjectAt(old, 0), (Bytes{(1 << 3) | 7, 7, 0x83, 6, 'G', 'l', 0xFC, 'c', 'k'}));
  // From version 3: two-byte length, UTF-16 little-endian.
  EXPECT_EQ(ObjectAt(unicode, 0),
            (Bytes{(1 << 3) | 7, 12, 0, 0x83, 6, 'G', 0, 'l', 0, 0xFC, 0, 'c', 0, 'k', 0}));
  // Page texts: x and y unsigned 16-bit little-endian.
  EXPECT_EQ(ObjectAt(unicode, 1)[3], 1050 & 0xFF);
  // 1050 = 4 * 256 + 26, so a page position needs both bytes, where a note text has one byte for
  // each coordinate.
  EXPECT_EQ(ObjectAt(unicode, 1)[4], 1050 >> 8);
  EXPECT_EQ(ObjectAt(unicode, 1)[5], 70);

  // The document reads the texts back and builds the same objects (the 8-bit reading of
  // characters above 127 depends on the code page, so only the Unicode score's first text).
  EXPECT_EQ(textOf(unicode.bytes().data(), 5), u"Gl\u00FCck");
  for (const Channel* ch : {&old, &unicode}) {
    const uint8_t* b = ch->bytes().data();
    EXPECT_EQ(textOf(b + ch->objectOffsets()[1], ch->version()), u"J. Smith");
    EXPECT_EQ(textOf(b + ch->objectOffsets()[2], ch->version()), u"2.");
    for (size_t i = ch->version() >= 3 ? 0 : 1; i < 3; ++i) {
      const Bytes object = ObjectAt(*ch, i);
      // Rebuilds the object from its parts: the subtype from the upper five bits, the prefix bytes
      // copied from just after the header, and the decoded text. Equality with the original shows
      // that reading and building agree on where the prefix ends and the characters start.
      const int subtype = object[0] >> 3;
      const int32_t header = textHeaderSize(ch->version());
      std::basic_string<uint8_t> built;
      ASSERT_TRUE(buildTextObject(subtype, object.data() + header, textOf(object.data(), ch->version()),
                                  ch->version(), built));
      EXPECT_EQ(Bytes(built.begin(), built.end()), object);
    }
  }

  // Text bytes as given keep the extra prefix byte of an ending number.
  old.noteTextBytes(kEndingNumber, 0, 0, {'3'}, 4);
  // The length 4 counts two position bytes, the extra byte and one character.
  EXPECT_EQ(ObjectAt(old, 3), (Bytes{(kEndingNumber << 3) | 7, 4, 0, 0, 4, '3'}));
  // The reader has to skip the extra byte; otherwise the text would begin with a character of
  // value 4.
  EXPECT_EQ(textOf(old.bytes().data() + old.last(), 2), u"3");

  // Characters an 8-bit score cannot hold, and texts longer than the length field.
  EXPECT_THROW(old.noteText(kLyric, 0, 0, u"\u4E50"), std::invalid_argument);
  // The one-byte length holds at most 255, and two position bytes count towards it, so 253
  // characters still fit and 254 do not.
  EXPECT_THROW(old.noteText(kLyric, 0, 0, std::u16string(254, u'a')), std::length_error);
  EXPECT_NO_THROW(old.noteText(kLyric, 0, 0, std::u16string(253, u'a')));
  // A page text has four position bytes: 4 + 2 * 0x7FFE = 0x10000 overflows the two-byte length,
  // while one character fewer gives 0xFFFE.
  EXPECT_THROW(unicode.pageText(kTitle, 0, 0, std::u16string(0x7FFE, u'a')), std::length_error);
  EXPECT_NO_THROW(unicode.pageText(kTitle, 0, 0, std::u16string(0x7FFD, u'a')));
  // The refused texts must have left no partial object behind, or the walk would now fail.
  ExpectWellFormed(old);
  ExpectWellFormed(unicode);
}

TEST(ChannelFixtureTest, HairpinChordAndFingeringDataDecode) {
  Channel ch(3);
  GuitarChordData chord;
  chord.baseFret = 5;
  chord.strings = {7, 0, 2, 2, 1, 6};
  chord.root = 12;
  chord.type = 45;
  chord.bass = 16;
  // Turns off the chord's name but not its diagram, which the decoded flags below confirm
  // separately.
  chord.symbol = false;
  ch.hairpin(true, -1000, 25, 3000, -10, 40).guitarChord(-4, 9, chord).fingering({1, 2, 3, 0, 15});
  ExpectWellFormed(ch);

  const int32_t d = textHeaderSize(3);
  const uint8_t* pin = ch.bytes().data();
  EXPECT_EQ(pin[0] >> 3, kCrescendo);
  const Hairpin h = decodeHairpin(pin + d);
  EXPECT_EQ(h.startX, -1000);
  EXPECT_EQ(h.startY, 25);
  EXPECT_EQ(h.endX, 3000);
  EXPECT_EQ(h.endY, -10);
  EXPECT_EQ(h.spread, 40);

  const uint8_t* g = pin + ch.objectOffsets()[1];
  // The two position bytes come first and use the sign-and-magnitude form, so the chord data
  // proper starts two bytes further on.
  EXPECT_EQ(resolveNegativeFlag8(g[d]), -4);
  EXPECT_EQ(resolveNegativeFlag8(g[d + 1]), 9);
  const GuitarChord decoded = decodeGuitarChord(g + d + 2);
  EXPECT_TRUE(decoded.showDiagram);
  EXPECT_FALSE(decoded.showName);
  EXPECT_EQ(decoded.baseFret, 5);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(decoded.strings[s], chord.strings[size_t(s)]) << s;
  EXPECT_EQ(decoded.root, 12);
  EXPECT_EQ(decoded.type, 45);
  EXPECT_EQ(decoded.bass, 16);

  const uint8_t* f = pin + ch.objectOffsets()[2];
  EXPECT_EQ(f[0], 127);  // the fingering object's first byte
  for (int i = 0; i < 10; ++i) {
    // Five digits were given; the positions left out must read as 0.
    const int expected[10] = {1, 2, 3, 0, 15, 0, 0, 0, 0, 0};
    EXPECT_EQ(fingeringDigit(f + d, i), expected[i]) << i;
  }
}

TEST(ChannelFixtureTest, FieldsThatDoNotFitAreRefused) {
  Channel ch;
  // All these calls share one channel, so each has to throw before it appends anything. The final
  // check for an empty channel relies on that.
  EXPECT_THROW(ch.note(Note(kQuarter, {{20}})), std::invalid_argument);
  EXPECT_THROW(ch.note(Note(kQuarter, {{-13}})), std::invalid_argument);
  EXPECT_THROW(ch.note(Note(16, {{0}})), std::invalid_argument);
  EXPECT_THROW(ch.note(Note(kQuarter, {{0}}).inVoice(4)), std::invalid_argument);
  // A rest has three bits for its beat code, between the top flag and the low half, and the whole
  // rest already uses the largest value, 7.
  EXPECT_THROW(ch.rest(Rest(kBreve)), std::invalid_argument);
  EXPECT_THROW(ch.multiRest(1024), std::invalid_argument);
  EXPECT_THROW(ch.time(3, 3), std::invalid_argument);
  // The numerator is shifted up by three within one byte, which leaves five bits and a maximum of
  // 31.
  EXPECT_THROW(ch.time(32, 4), std::invalid_argument);
  EXPECT_THROW(ch.key(8), std::invalid_argument);
  EXPECT_THROW(ch.slur(0x4000), std::invalid_argument);
  EXPECT_THROW(ch.noteText(kLyric, 128, 0, u"x"), std::invalid_argument);
  EXPECT_THROW(ch.fingering({16}), std::invalid_argument);
  EXPECT_THROW(TrebleStep('H', 4), std::invalid_argument);
  EXPECT_TRUE(ch.bytes().empty());  // nothing half-written

  // Values that fit their fields but are never written by the program are kept for bad-data tests.
  ch.note(Note(9, {{0}}).head(3));
  EXPECT_EQ(noteBeatCode(ch.bytes().data()), 9);
  EXPECT_EQ(noteHeadForm(ch.bytes().data()), 3);
}

TEST(ChannelFixtureTest, PageTableMatchesTheDocumentsRebuild) {
  Score score(4);
  score[0].pageText(kTitle, 500, 80, u"Suite").endPage().pageText(kPageNumber, 1000, 40, u"2").endPage().endScore();
  for (int c = 1; c <= 2; ++c) {
    // Channels 1 and 2 get the same music in different positions and clefs, but channel 2 runs one
    // page longer, so the channels' page counts differ.
    score[c].staffPosition(100, 300 + 200 * c).clef(c == 1 ? kTreble : kBass).time(3, 4);
    score[c].note(Note(kHalf, {{c}}).dot()).bar().endSystem();
    score[c].note(Note(kQuarter, {{1}, {3}})).rest(kHalf).bar().endSystem().endPage();
    score[c].multiRest(4).bar(kFinalBar).endSystem().endPage();
    if (c == 2) score[c].rest(kWhole).bar().endSystem().endPage();  // a third page
    score[c].endScore();
  }
  score[3].endSystem().endPage();  // no end of score: the table's last row is the data's end

  EXPECT_EQ(score[0].pages(), 2);
  EXPECT_EQ(score[1].pages(), 2);
  EXPECT_EQ(score[2].pages(), 3);
  EXPECT_EQ(score[3].pages(), 1);
  EXPECT_EQ(score.pages(), 3);

  ScoreDocument doc;
  // Puts one channel's bytes into the document. The old block is released and its fill count
  // cleared before room is requested, and the area is looked up only after that, since the earlier
  // address is no longer valid. The fill count is set last, once the bytes are in place.
  auto put = [&doc](int c, const Bytes& bytes) {
    DisposeManHandle(doc, c);
    doc.manuscriptPtr[c] = 0;
    ASSERT_TRUE(MoreManMem(doc, c, int32_t(bytes.size()) + 16));
    std::copy(bytes.begin(), bytes.end(), doc.manuscriptArea[c]);
    doc.manuscriptPtr[c] = int32_t(bytes.size());
  };
  score.installInto(doc, put);
  EXPECT_EQ(doc.CurrentScoreVersion, score.version());
  for (int c = 0; c < score.channelCount(); ++c) {
    SCOPED_TRACE(c);
    // Channel 3 stops without an end-of-score mark, so it is left out of the full walk and only
    // its size is checked.
    if (c < 3) ExpectWellFormed(score[c]);
    EXPECT_EQ(doc.manuscriptPtr[c], score[c].size());
  }
  // Copies the installed table first, because setPageStats writes the document's own page table
  // and count over it.
  const std::vector<int32_t> fixtureTable(std::begin(doc.PagePtr), std::end(doc.PagePtr));
  const int fixturePages = doc.NumPages;

  setPageStats(doc);
  EXPECT_EQ(doc.NumPages, fixturePages);
  for (int c = 0; c < score.channelCount(); ++c) {
    // Pages count from 1, and a row holds one slot per channel, hence (p - 1) * kPageTableSlots +
    // c. The extra row after a channel's last page marks where its data ends.
    for (int p = 1; p <= score[c].pages() + 1; ++p) {
      EXPECT_EQ(fixtureTable[size_t((p - 1) * kPageTableSlots + c)], doc.pageStart(p, c)) << "channel " << c << " page " << p;
    }
  }
  // Page 2 of channel 1 starts right after its first end of page.
  const std::vector<int32_t> starts = score[1].pageStarts();
  // Two pages give three entries, the last being the end row. The test stops here on any other
  // size, because the next lines index the list.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(score[1].bytes()[size_t(starts[1] - 1)], kEndOfPageByte);
  EXPECT_EQ(starts[2], score[1].size() - 1);  // the end of score follows the last page
}

TEST(ChannelFixtureTest, TooManyPagesForTheTable) {
  Score score(2);
  // Twenty pages is the most the table takes. Writing a 21st succeeds; the error comes only when
  // pagePtr builds the table.
  for (int p = 0; p < 20; ++p) score[1].bar().endSystem().endPage();
  score[1].endScore();
  EXPECT_NO_THROW(score.pagePtr());
  Score longer(2);
  for (int p = 0; p < 21; ++p) longer[1].bar().endSystem().endPage();
  longer[1].endScore();
  EXPECT_THROW(longer.pagePtr(), std::length_error);
  EXPECT_THROW(Score(16), std::invalid_argument);
}
