/*
 * Exercises the byte-level reading and writing of a stave channel, a run of packed notation
 * objects whose low three header bits give the class and whose remaining bits depend on it. The
 * tests start from object lengths, go on to the fields of each class, and end with walking and
 * checking whole channels, since stepping to the next object relies on the length being right.
 * Input is either literal bytes or a stream put together by fixtures::Channel, and expected values
 * are written out by hand. The score version runs through much of it because it decides the size
 * of a text's header. Two tests touch globals: one switches CurrentScoreVersion and puts it back,
 * the other overwrites the editor's template blocks and has setupEditor refill them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "document/ChannelFixtures.h"

namespace {

using fixtures::Bytes;

// One row of the length table: the leading bytes of an object, the score version to read them in,
// and the total size expected, header included. The object bytes may stop short of that size,
// because the length is worked out from the header alone.
struct LengthCase {
  const char* what;
  Bytes object;  // first bytes of the object (enough for its length field)
  uint8_t version;
  int32_t length;
};

// Builds the table by looping over the subtype bits of each class, so reserved codes are covered
// as well as used ones. Classes 0 to 6 have sizes fixed by the class, or by the note count in
// class 4; class 7 carries its own length field.
std::vector<LengthCase> AllLengthCases() {
  std::vector<LengthCase> cases;
  // Class 0: barlines 0..8, the reserved subtypes and the three structure marks.
  for (int sub = 0; sub < 32; ++sub) cases.push_back({"barline", {uint8_t(sub << 3)}, 5, 1});
  // Class 1: every clef code, with an octave shift.
  for (int code = 0; code <= 10; ++code) cases.push_back({"clef", {uint8_t(code << 3 | 1), 2}, 5, 2});
  // Class 2: flats, sharps, none, and the key with bit 7 set.
  for (uint8_t b : {0x02, 0x0A, 0x12, 0x72, 0x7A, 0x82}) cases.push_back({"key", {b}, 5, 1});
  // Class 3: figures, symbol, invisible, deleted.
  for (uint8_t b1 : {0x05, 0x25, 0x2D, 0x85}) cases.push_back({"time", {0x23, b1}, 5, 2});
  // Class 4: chords of 0..31 notes.
  for (int n = 0; n < 32; ++n) cases.push_back({"note", {uint8_t(n << 3 | 4), 0x14, 0, 0, 0}, 5, 5 + n});
  // Class 5: rests of every value, same-time rest and multirests.
  for (int code = 0; code < 8; ++code) cases.push_back({"rest", {uint8_t(code << 4 | 5), 0}, 5, 2});
  // 0xD5 is the rest header 0x55 with bit 7 added; the flag leaves the size at two bytes.
  cases.push_back({"same-time rest", {0xD5, 0x40}, 5, 2});
  cases.push_back({"multirest", {0xFD, 0x3F}, 5, 2});
  // Class 6: every kind, including the reserved ones.
  for (int kind = 0; kind < 16; ++kind) cases.push_back({"group", {uint8_t(0x80 | kind << 3 | 6), 1, 2, 3, 4}, 5, 5});
  // Class 7: every subtype in both header forms.
  for (int sub = 0; sub < 32; ++sub) {
    // Below version 3 the length field is one byte, so the total is the field plus 2: 6 + 2 = 8.
    cases.push_back({"text v2", {uint8_t(sub << 3 | 7), 6}, 2, 8});
    // From version 3 the field is two bytes and the total is the field plus 3: 6 + 3 = 9.
    cases.push_back({"text v5", {uint8_t(sub << 3 | 7), 6, 0}, 5, 9});
    // The low byte comes first: 0x02 + 0x01 * 256 = 258, plus the three header bytes makes 261.
    // Reading only the first length byte would give 5.
    cases.push_back({"long text v5", {uint8_t(sub << 3 | 7), 0x02, 0x01}, 5, 258 + 3});
  }
  // The shapes the format gives for the special subtypes.
  cases.push_back({"guitar chord v5", {0x77, 7, 0}, 5, 10});
  // The special subtypes follow the same rule as ordinary texts, so only the header form differs
  // between these rows: 7 + 2 here against 7 + 3 in the row above.
  cases.push_back({"guitar chord v2", {0x77, 7}, 2, 9});
  cases.push_back({"fingering v5", {0x7F, 5, 0}, 5, 8});
  cases.push_back({"staff position v4", {0x87, 4, 0}, 4, 7});
  cases.push_back({"crescendo v3", {0x97, 7, 0}, 3, 10});
  cases.push_back({"diminuendo v1", {0x9F, 7}, 1, 9});
  cases.push_back({"empty text template v5", {0x07, 0, 0}, 5, 3});
  // Both ends of the field's range: an empty text is just its header, and the full field gives
  // 65538, which no longer fits in 16 bits, so the length has to be held in a wider type.
  cases.push_back({"largest text v5", {0x07, 0xFF, 0xFF}, 5, 65535 + 3});
  cases.push_back({"largest text v2", {0x07, 0xFF}, 2, 255 + 2});
  return cases;
}

TEST(StaveChannelTest, EveryClassAndSubtypeHasItsLength) {
  for (const LengthCase& c : AllLengthCases()) {
    // Many rows share a label, so the first byte is added to tell which one failed; the
    // expectation below does not stop the loop.
    SCOPED_TRACE(std::string(c.what) + " first byte " + std::to_string(c.object[0]));
    EXPECT_EQ(getnumbytes(c.object.data(), c.version), c.length);
  }
}

// The one-argument form takes the header size from the global CurrentScoreVersion. The same bytes
// therefore measure 4 + 2 = 6 at version 2 and 4 + 256 + 3 = 263 at version 5.
TEST(StaveChannelTest, LengthWithoutVersionUsesTheVersionInMemory) {
  const uint8_t text[] = {0x07, 4, 1, 0, 0, 0};
  const uint8_t old = CurrentScoreVersion;
  CurrentScoreVersion = 2;
  EXPECT_EQ(getnumbytes(text), 6);
  CurrentScoreVersion = 5;
  EXPECT_EQ(getnumbytes(text), 4 + 256 + 3);
  // The global is shared with the other tests in the program, so the old value goes back. The
  // checks above are EXPECTs, which do not leave the test early, so this line is reached even when
  // one fails.
  CurrentScoreVersion = old;
}

// Shows why the version has to travel with the bytes: nothing in the stream itself reveals which
// header form was used.
TEST(StaveChannelTest, StreamWalkedInTheWrongVersionIsMisSized) {
  // Written at version 2: the text's length field is one byte, followed by a '1' offset byte.
  fixtures::Channel v2(2);
  // The text takes 6 bytes: type, length 4, two offsets and two one-byte characters. The barline
  // and the end of system add one each, 8 in all.
  v2.text(kTextExpression, {1, 0x87}, u"ff").bar().endSystem();
  ASSERT_TRUE(v2.ok);
  ASSERT_EQ(v2.bytes.size(), 6u + 1 + 1);
  EXPECT_EQ(getnumbytes(v2.bytes.data(), 2), 6);
  // At version 3 byte 2 (the x offset, 1) is taken as the high length byte.
  EXPECT_EQ(getnumbytes(v2.bytes.data(), 3), 4 + 256 + 3);
  EXPECT_TRUE(checkChannel(v2.bytes.data(), int32_t(v2.bytes.size()), 2).ok());
  // Read at version 3 the first object claims 263 bytes of a channel that holds 8, so the walk
  // cannot end on the channel's length.
  EXPECT_FALSE(checkChannel(v2.bytes.data(), int32_t(v2.bytes.size()), 3).fits);
}

// The second argument is the number of bytes available. The result is the object's length when it
// fits completely and -1 otherwise, including when too few bytes are there to read the length at
// all.
TEST(StaveChannelTest, ObjectLengthWithinRefusesObjectsRunningPastTheEnd) {
  const uint8_t note[] = {0x14, 0x14, 0, 0, 0, 16, 18};  // two notes: 7 bytes
  EXPECT_EQ(objectLengthWithin(note, 7, 5), 7);
  EXPECT_EQ(objectLengthWithin(note, 6, 5), -1);
  EXPECT_EQ(objectLengthWithin(note, 0, 5), -1);
  const uint8_t text[] = {0x07, 2};
  EXPECT_EQ(objectLengthWithin(text, 2, 5), -1);  // the two-byte length field is cut off
  EXPECT_EQ(objectLengthWithin(text, 2, 2), -1);  // 4 bytes long, only 2 there
  const uint8_t empty[] = {0x07, 0};
  // A zero length field is valid: at version 2 the object is just its two header bytes, which
  // exactly fill the space.
  EXPECT_EQ(objectLengthWithin(empty, 2, 2), 2);
}

// The deleted mark depends on the class. A time signature uses bit 7 of its second byte and a
// group uses kind 15, whereas in notes and rests bit 7 of the second byte belongs to other data
// and must not be taken as deletion.
TEST(StaveChannelTest, DeletedObjects) {
  const uint8_t deletedTime[] = {0x23, 0x85};
  const uint8_t time[] = {0x23, 0x25};
  const uint8_t deletedGroup[] = {0xFE, 0, 0, 0, 0};
  const uint8_t slur[] = {0x8E, 0, 0, 0, 0};
  const uint8_t note[] = {0x04, 0x94, 0, 0, 0};  // byte 1 bit 7 set: two dots, not deleted
  // In a rest the top two bits of byte 1 are the voice, so 0x80 means voice 2.
  const uint8_t rest[] = {0x55, 0x80};
  EXPECT_TRUE(objectDeleted(deletedTime));
  EXPECT_FALSE(objectDeleted(time));
  EXPECT_TRUE(objectDeleted(deletedGroup));
  EXPECT_FALSE(objectDeleted(slur));
  EXPECT_FALSE(objectDeleted(note));
  EXPECT_FALSE(objectDeleted(rest));
}

// The two lists do not overlap, and some subtypes, such as 14 to 16, 18 and 19, are in neither.
// Running over all 32 values checks that both functions answer false for those.
TEST(StaveChannelTest, RelativeAndAbsoluteTextSubtypes) {
  const std::vector<int> relative = {0, 1, 2, 3, 4, 9, 10, 12, 21, 22, 23};
  const std::vector<int> absolute = {5, 6, 7, 8, 17, 20, 25};
  for (int sub = 0; sub < 32; ++sub) {
    SCOPED_TRACE(sub);
    const bool isRelative = std::find(relative.begin(), relative.end(), sub) != relative.end();
    const bool isAbsolute = std::find(absolute.begin(), absolute.end(), sub) != absolute.end();
    EXPECT_EQ(RelativeText(sub), isRelative);
    EXPECT_EQ(AbsoluteText(sub), isAbsolute);
  }
}

// Offsets are stored as a sign bit plus a magnitude, not as two's complement: 0x87 is -7, and 0x80
// is a negative zero that reads as 0. Writing clamps to the 7-bit magnitude, so 200 becomes 127
// (0x7F) and -300 becomes -127 (0xFF).
TEST(StaveChannelTest, SignAndMagnitudeValues) {
  EXPECT_EQ(resolveNegativeFlag8(0x07), 7);
  EXPECT_EQ(resolveNegativeFlag8(0x87), -7);
  EXPECT_EQ(resolveNegativeFlag8(0x80), 0);
  EXPECT_EQ(resolveNegativeFlag8(0xFF), -127);
  EXPECT_EQ(resolveNegativeFlag16(0x7FFF), 32767);
  EXPECT_EQ(resolveNegativeFlag16(0x8005), -5);
  EXPECT_EQ(signedOffsetByte(-7), 0x87);
  EXPECT_EQ(signedOffsetByte(200), 0x7F);
  EXPECT_EQ(signedOffsetByte(-300), 0xFF);
  EXPECT_EQ(objptrDisp(nullptr), -1);
}

TEST(StaveChannelTest, BarlineTypesAndTheBarlineCommand) {
  // Subtypes 0 to 8 keep their number and the structure marks 16, 17 and 18 become 9, 10 and 11.
  // The reserved subtypes fall back to 0, the plain barline.
  const int expected[32] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0,
                            9, 10, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int sub = 0; sub < 32; ++sub) EXPECT_EQ(barlineExportType(uint8_t(sub << 3)), expected[sub]) << sub;
  // The bytes are subtypes shifted left by three, so choice 1 gives 6 << 3 = 0x30. Choice 3 lies
  // inside the range yet has no byte of its own and returns -1, the same answer as the
  // out-of-range choice 7; callers must test for it before storing the result.
  const int choices[7] = {0x00, 0x30, 0x38, -1, 0x10, 0x18, 0x20};
  for (int c = 0; c < 7; ++c) EXPECT_EQ(barlineChoiceByte(c), choices[c]) << c;
  EXPECT_EQ(barlineChoiceByte(7), -1);
}

TEST(StaveChannelTest, ClefsAndTheClefCommand) {
  // The first byte is the clef code shifted left by three with class 1 in the low bits, and the
  // second holds the octave shift. For example 0x39 is 7 << 3 | 1, clef code 7.
  const uint8_t expected[17][2] = {{0x09, 0}, {0x21, 0}, {0x29, 0}, {0x39, 0}, {0x09, 4}, {0x09, 2},
                                   {0x09, 1}, {0x01, 0}, {0x11, 0}, {0x19, 0}, {0x29, 1}, {0x39, 2},
                                   {0x39, 1}, {0x31, 0}, {0x49, 0}, {0x41, 0}, {0x51, 0}};
  for (int c = 0; c < 17; ++c) {
    // Filled with a value that no row expects, so a byte that clefChoiceBytes left unwritten would
    // show up.
    uint8_t b[2] = {0xEE, 0xEE};
    ASSERT_TRUE(clefChoiceBytes(c, b));
    EXPECT_EQ(b[0], expected[c][0]) << c;
    EXPECT_EQ(b[1], expected[c][1]) << c;
  }
  uint8_t b[2];
  EXPECT_FALSE(clefChoiceBytes(17, b));
  const uint8_t bass8[] = {0x39, 1};
  EXPECT_EQ(clefCode(bass8), 7);
  EXPECT_EQ(clefOctaveShift(bass8), 1);
  const int lines[11] = {1, 2, 1, 2, 3, 4, 3, 4, 5, 3, 0};
  for (int code = 0; code <= 10; ++code) EXPECT_EQ(clefStaffLine(code), lines[code]);
}

// Bits 4 to 6 count the accidentals and bit 3 selects sharps: 0x3A is 3 sharps, 0x32 is 3 flats
// and reads as -3. With a count of zero bit 3 makes no difference. Bit 7 means the object is not a
// key change.
TEST(StaveChannelTest, KeySignatures) {
  EXPECT_EQ(keySignatureValue(0x02), 0);
  EXPECT_EQ(keySignatureValue(0x0A), 0);  // no accidentals, with or without bit 3
  EXPECT_EQ(keySignatureValue(0x3A), 3);
  EXPECT_EQ(keySignatureValue(0x32), -3);
  EXPECT_EQ(keySignatureValue(0x7A), 7);
  EXPECT_TRUE(isKeyChange(0x02));
  EXPECT_TRUE(isKeyChange(0x0A));
  EXPECT_FALSE(isKeyChange(0x82));
  // The key command: 7 flats .. none .. 7 sharps.
  EXPECT_EQ(keyChoiceByte(0), 0x72);
  EXPECT_EQ(keyChoiceByte(6), 0x12);
  EXPECT_EQ(keyChoiceByte(7), 0x02);
  EXPECT_EQ(keyChoiceByte(8), 0x1A);
  EXPECT_EQ(keyChoiceByte(14), 0x7A);
  EXPECT_EQ(keyChoiceByte(15), -1);
  // Round trip through both directions: choice i stands for i - 7 accidentals, so 0 gives -7 and
  // 14 gives 7.
  for (int i = 0; i <= 14; ++i) EXPECT_EQ(keySignatureValue(uint8_t(keyChoiceByte(i))), i - 7) << i;
}

TEST(StaveChannelTest, TimeSignatures) {
  uint8_t b[2];
  // The numerator sits above the class bits, 4 << 3 | 3 = 0x23. The second byte is denominator
  // code 5 with 0x20 for the last argument; setting the third argument as well adds 0x08, giving
  // 0x2D.
  timeSigBytes(4, 5, false, true, b);
  EXPECT_EQ(b[0], 0x23);
  EXPECT_EQ(b[1], 0x25);
  timeSigBytes(4, 5, true, true, b);
  EXPECT_EQ(b[1], 0x2D);
  const uint8_t allaBreve[] = {0x13, 0x26};
  EXPECT_EQ(timeSigNumerator(allaBreve), 2);
  EXPECT_EQ(timeSigDenominator(allaBreve), 2);
  EXPECT_TRUE(timeSigSymbol(allaBreve));
  EXPECT_FALSE(timeSigInvisible(allaBreve));
  const uint8_t sixEight[] = {0x33, 0x04};
  EXPECT_EQ(timeSigDenominator(sixEight), 8);
  // An eighth is 16 128ths and each 128th counts as 8 units, so a whole note is 1024 units.
  EXPECT_EQ(timeSigBarUnits(sixEight), 6 * 16 * 8);  // 6 eighths = 768 of 1024
  // The denominator code counts down from 128 by halving: code 0 is 128, code 5 is 4 and code 7 is
  // 1.
  for (int code = 0; code < 8; ++code) {
    const uint8_t t[] = {0x0B, uint8_t(code)};
    EXPECT_EQ(timeSigDenominator(t), 128 >> code);
  }
}

TEST(StaveChannelTest, NotesAndValues) {
  fixtures::Channel ch;
  ch.note(5, {16, 0x40 | 18}, 2, 1);
  const uint8_t* o = ch.bytes.data();
  EXPECT_EQ(getnumbytes(o, 5), 7);
  EXPECT_EQ(noteCount(o), 2);
  EXPECT_EQ(noteBeatCode(o), 5);
  EXPECT_EQ(noteDots(o), 1);
  EXPECT_EQ(noteVoice(o), 2);
  EXPECT_EQ(noteLine(o[6]), 18);
  EXPECT_EQ(noteAccidental(o[6]), 2);
  // A chord header with a note count of zero still measures the five fixed bytes and still carries
  // a beat code.
  const uint8_t templ[] = {0x04, 0x14, 0, 0, 0};
  EXPECT_EQ(getnumbytes(templ, 5), 5);
  EXPECT_EQ(noteBeatCode(templ), 5);
  // The undotted value is 1 << code, so code 5 is 32, a quarter. Each dot adds half of what was
  // added before: 32 + 16 = 48, then 48 + 8 = 56.
  EXPECT_EQ(valueIn128ths(5, 0), 32);
  EXPECT_EQ(valueIn128ths(5, 1), 48);
  EXPECT_EQ(valueIn128ths(5, 2), 56);
  EXPECT_EQ(valueIn128ths(7, 3), 128 + 64 + 32 + 16);
  EXPECT_EQ(valueIn128ths(8, 0), 256);  // a breve lasts two whole notes
}

TEST(StaveChannelTest, RestsAndMultirests) {
  uint8_t b[2];
  // 1023 is the largest count that ten bits hold: four in the upper half of byte 0 and six in the
  // low part of byte 1. Bit 3 of byte 0 marks a multirest, and the top two bits of byte 1 are the
  // voice, so voice 2 adds 128 without disturbing the count.
  multirestBytes(1023, 0, b);
  EXPECT_EQ(b[0], 0xFD);
  EXPECT_EQ(b[1], 0x3F);
  multirestBytes(1023, 2, b);
  EXPECT_EQ(b[1], 0x3F + 128);
  EXPECT_TRUE(restIsMultirest(b));
  EXPECT_EQ(multirestBars(b), 1023);
  EXPECT_EQ(restVoice(b), 2);
  multirestBytes(17, 1, b);
  EXPECT_EQ(multirestBars(b), 17);
  const uint8_t quarter[] = {0x55, 0x00};
  EXPECT_FALSE(restIsMultirest(quarter));
  EXPECT_EQ(restBeatCode(quarter), 5);
  // 0xF5 differs from the multirest header 0xFD only in bit 3, so here the upper bits are the
  // same-time flag and beat code 7 rather than part of a bar count. In 0xE6 the top two bits are
  // voice 3, 0x20 is hidden, and the remaining 6 splits into fermata 1 and 2 dots.
  const uint8_t hidden[] = {0xF5, 0xE6};  // same time, whole, voice 3, hidden, fermata 1, 2 dots
  EXPECT_TRUE(restSameTime(hidden));
  EXPECT_EQ(restBeatCode(hidden), 7);
  EXPECT_EQ(restVoice(hidden), 3);
  EXPECT_TRUE(restHidden(hidden));
  EXPECT_EQ(restFermata(hidden), 1);
  EXPECT_EQ(restDots(hidden), 2);
}

TEST(StaveChannelTest, TupletOfThreeEighthsInAQuarter) {
  // The third byte holds the voice in its top two bits, so 0x40 is voice 1. The unit is stored one
  // lower than it reads: 15 gives 16.
  const uint8_t tuplet[] = {0x86, 32, 0x40, 3, 15};
  EXPECT_EQ(groupKind(tuplet), kGroupTuplet);
  EXPECT_EQ(groupTime(tuplet), 32);  // a quarter
  EXPECT_EQ(groupVoice(tuplet), 1);
  EXPECT_EQ(tupletNotes(tuplet), 3);
  EXPECT_EQ(tupletUnit(tuplet), 16);  // eighths
  EXPECT_FALSE(tupletBracket(tuplet));
  // The time is longer than a byte: 0x34 is its low part and the low bits of 0x82 supply the 2 in
  // 0x234, while the top bits of that same byte are voice 2.
  const uint8_t slur[] = {0x8E, 0x34, 0x82, 64, 0x88};
  EXPECT_EQ(groupKind(slur), kGroupSlur);
  EXPECT_EQ(groupTime(slur), 0x234);
  EXPECT_EQ(groupVoice(slur), 2);
  // The kind is the four bits above the class, leaving bit 7 out: 0xD6 >> 3 is 26, and 26 & 15 is
  // 10.
  const uint8_t kinds[] = {0x86, 0x8E, 0x96, 0xD6, 0xE6, 0xF6, 0xFE};
  const int expected[] = {0, 1, 2, 10, 12, 14, 15};
  for (int i = 0; i < 7; ++i) {
    const uint8_t o[] = {kinds[i], 0, 0, 0, 0};
    EXPECT_EQ(groupKind(o), expected[i]);
  }
}

// The length field counts the prefix and the characters but not the header. At version 5 "mf"
// takes 2 offsets + 4 bytes = 6, two bytes per character with the low byte first; at version 2 it
// takes 2 + 2 = 4, one byte per character.
TEST(StaveChannelTest, TextsBuildAndReadBackInBothForms) {
  const uint8_t offsets[] = {0, 0x87};
  std::basic_string<uint8_t> o;
  ASSERT_TRUE(buildTextObject(kTextDynamic, offsets, u"mf", 5, o));
  EXPECT_EQ(o, (std::basic_string<uint8_t>{0xAF, 6, 0, 0, 0x87, 'm', 0, 'f', 0}));
  EXPECT_EQ(getnumbytes(o.data(), 5), int32_t(o.size()));
  EXPECT_EQ(textOf(o.data(), 5), u"mf");

  ASSERT_TRUE(buildTextObject(kTextDynamic, offsets, u"mf", 2, o));
  EXPECT_EQ(o, (std::basic_string<uint8_t>{0xAF, 4, 0, 0x87, 'm', 'f'}));
  EXPECT_EQ(textOf(o.data(), 2), u"mf");

  const uint8_t position[] = {0x10, 0x02, 0x20, 0x00};
  ASSERT_TRUE(buildTextObject(kTextTitle, position, u"Sonata", 5, o));
  EXPECT_EQ(textLengthField(o.data(), 5), 4 + 12);
  EXPECT_EQ(textOf(o.data(), 5), u"Sonata");

  // This subtype has a prefix of three bytes, so the characters start one byte later than after
  // plain offsets and the field is 3 + 2 = 5.
  const uint8_t extra[] = {1, 2, 0x5A};
  ASSERT_TRUE(buildTextObject(kTextExtraByte, extra, u"x", 5, o));
  EXPECT_EQ(textLengthField(o.data(), 5), 3 + 2);
  EXPECT_EQ(o[5], 0x5A);
  EXPECT_EQ(textOf(o.data(), 5), u"x");

  // Objects that hold no text.
  const uint8_t fingering[] = {0x7F, 5, 0, 1, 0, 0, 0, 0};
  EXPECT_EQ(textOf(fingering, 5), u"");
  int32_t at = 0, n = 0;
  EXPECT_FALSE(textBytes(fingering, 5, &at, &n));
  EXPECT_FALSE(buildTextObject(kTextFingering, offsets, u"1", 5, o));
  // A length field shorter than the text's prefix.
  const uint8_t broken[] = {0x2F, 1, 0, 0};
  EXPECT_FALSE(textBytes(broken, 5, &at, &n));
}

// The limit is what the length field can count, less the prefix, divided by the bytes per
// character. For a version 2 title that is 255 - 4 = 251; from version 3 it is (65535 - 2) / 2 =
// 32766 with offsets and (65535 - 4) / 2 = 32765 with a position.
TEST(StaveChannelTest, TextsLongerThanTheirLengthFieldAreRefused) {
  const uint8_t offsets[] = {0, 0};
  const uint8_t position[] = {0, 0, 0, 0};
  std::basic_string<uint8_t> o;
  // One length byte below version 3: 255 - 2 characters after the offsets.
  EXPECT_EQ(maxTextCharacters(kTextLyric, 2), 253);
  EXPECT_TRUE(buildTextObject(kTextLyric, offsets, std::u16string(253, u'a'), 2, o));
  EXPECT_EQ(getnumbytes(o.data(), 2), int32_t(o.size()));
  // The output still holds the text built just before, so it is emptied first; otherwise the check
  // that a refused build leaves nothing behind would mean nothing.
  o.clear();
  EXPECT_FALSE(buildTextObject(kTextLyric, offsets, std::u16string(254, u'a'), 2, o));
  EXPECT_TRUE(o.empty());
  EXPECT_EQ(maxTextCharacters(kTextTitle, 2), 251);
  EXPECT_FALSE(buildTextObject(kTextTitle, position, std::u16string(252, u'a'), 2, o));
  // Two length bytes from version 3: 32766 characters of a note text.
  EXPECT_EQ(maxTextCharacters(kTextExpression, 5), 32766);
  EXPECT_TRUE(buildTextObject(kTextExpression, offsets, std::u16string(32766, u'a'), 5, o));
  EXPECT_EQ(getnumbytes(o.data(), 5), int32_t(o.size()));
  EXPECT_EQ(getnumbytes(o.data(), 5), 65534 + 3);
  EXPECT_FALSE(buildTextObject(kTextExpression, offsets, std::u16string(32767, u'a'), 5, o));
  EXPECT_EQ(maxTextCharacters(kTextTitle, 3), 32765);
  EXPECT_FALSE(buildTextObject(kTextTitle, position, std::u16string(32766, u'a'), 3, o));
}

// 0x13 to 0x14 and 0x15 to 0x16 enclose sequences that vanish together with their content, and an
// unclosed one swallows the rest of the text. Lone control characters, including 0x7F to 0x9F, are
// dropped singly, while 0xA0 stays.
TEST(StaveChannelTest, ControlSequencesAreDroppedFromShownTexts) {
  // The literal is split after \x13 because a hex escape takes in as many hex digits as follow,
  // and the f of "font" is one.
  EXPECT_EQ(visibleText(u"Allegro\x13" u"font 3\x14 vivace"), u"Allegro vivace");
  EXPECT_EQ(visibleText(u"a\x15xyz\x16" u"b"), u"ab");
  EXPECT_EQ(visibleText(u"a\x01\x7F\x9F\x85" u"b\u00A0"), u"ab\u00A0");
  EXPECT_EQ(visibleText(u"open\x13 never closed"), u"open");
}

TEST(StaveChannelTest, GuitarChordsFingeringAndHairpins) {
  // Diagram and name shown, base fret 3, strings 7,0,1,2,3,4, root 5, type 45, bass 9.
  uint32_t packed = 0;
  const int strings[6] = {7, 0, 1, 2, 3, 4};
  // Six strings of three bits make 18 bits, with string 0 lowest. They are spread over two bits at
  // the top of the first byte, eight in the second and eight in the third.
  for (int s = 0; s < 6; ++s) packed |= uint32_t(strings[s]) << (3 * s);
  const uint8_t d0 = uint8_t(1 | 2 | (3 << 2) | ((packed & 3) << 6));
  const uint8_t d1 = uint8_t(packed >> 2);
  const uint8_t d2 = uint8_t(packed >> 10);
  const int type = 45;
  // The type straddles two bytes: 45 is 101101 in binary, so its low three bits (5) go above the
  // root here and its high three bits (5) go below the bass in the next byte.
  const uint8_t d3 = uint8_t(5 | ((type & 7) << 5));
  const uint8_t d4 = uint8_t((type >> 3) | (9 << 3));
  const uint8_t data[5] = {d0, d1, d2, d3, d4};
  const GuitarChord g = decodeGuitarChord(data);
  EXPECT_TRUE(g.showDiagram);
  EXPECT_TRUE(g.showName);
  EXPECT_EQ(g.baseFret, 3);
  for (int s = 0; s < 6; ++s) EXPECT_EQ(g.strings[s], strings[s]) << s;
  EXPECT_EQ(g.root, 5);
  EXPECT_EQ(g.type, 45);
  EXPECT_EQ(g.bass, 9);

  uint8_t chord[10] = {0x77, 7, 0, 0x85, 0x7C, d0, d1, d2, d3, d4};
  // Removing the diagram clears bit 0 of the first data byte, leaves its other bits alone and
  // moves the y offset by 8. The offset has to be decoded before adding, because it is stored as
  // sign and magnitude.
  removeGuitarDiagram(chord, 5);
  EXPECT_EQ(chord[5] & 1, 0);
  EXPECT_EQ(chord[5] | 1, d0);
  EXPECT_EQ(chord[3], 0x85);        // x kept
  EXPECT_EQ(chord[4], 0x7F);        // 124 + 8 clamped to 127
  uint8_t low[10] = {0x77, 7, 0, 0, 0x8A, d0, d1, d2, d3, d4};
  removeGuitarDiagram(low, 5);
  EXPECT_EQ(low[4], 0x82);          // -10 + 8 = -2

  // Two fingers per byte, the low half first: 0x21 gives 1 then 2. Index 9 is the high half of the
  // fifth byte, 5.
  const uint8_t fingers[5] = {0x21, 0x0A, 0, 0, 0x50};
  EXPECT_EQ(fingeringDigit(fingers, 0), 1);
  EXPECT_EQ(fingeringDigit(fingers, 1), 2);
  EXPECT_EQ(fingeringDigit(fingers, 2), 10);
  EXPECT_EQ(fingeringDigit(fingers, 3), 0);
  EXPECT_EQ(fingeringDigit(fingers, 9), 5);

  // Start (-300, +4), end (2, -3), spread 6: the y sign runs the other way round.
  const uint8_t hairpin[7] = {0x2C, 0x81, 0x84, 0x02, 0x00, 0x03, 6};
  const Hairpin h = decodeHairpin(hairpin);
  EXPECT_EQ(h.startX, -300 * 5);
  EXPECT_EQ(h.startY, 4 * 5);
  EXPECT_EQ(h.endX, 2 * 5);
  EXPECT_EQ(h.endY, -3 * 5);
  EXPECT_EQ(h.spread, 60);
}

TEST(StaveChannelTest, WalkerStepsObjectByObject) {
  fixtures::Channel ch;
  ch.clef(0x09).key(0x1A).time(3, 5).note(5, {16}).rest(5).group(kGroupSlur, 32, 0, 64, 0x88)
      .note(4, {14, 16, 18}).text(kTextLyric, {0, 0x87}, u"la").textObject(kTextFingering, {1, 0, 0, 0, 0})
      .bar().endSystem().pageText(kTextTitle, 100, 50, u"Air").endPage().endData();
  ASSERT_TRUE(ch.ok);
  // The sums are header + prefix + content, for example 3 + 4 + 6 for the page text "Air" with its
  // four position bytes.
  const std::vector<int32_t> lengths = {2, 1, 2, 6, 2, 5, 8, 3 + 2 + 4, 3 + 5, 1, 1, 3 + 4 + 6, 1, 1};
  ChannelWalker w(ch.bytes.data(), int32_t(ch.bytes.size()), 5);
  std::vector<int32_t> seen;
  while (!w.atEnd()) {
    seen.push_back(w.objectLength());
    // Must be an ASSERT: a walker that failed to advance would otherwise keep this loop running
    // for ever.
    ASSERT_TRUE(w.next());
  }
  EXPECT_EQ(seen, lengths);
  EXPECT_FALSE(w.next());

  const ChannelCheck check = checkChannel(ch.bytes.data(), int32_t(ch.bytes.size()), 5);
  EXPECT_TRUE(check.ok());
  EXPECT_EQ(check.objects, int32_t(lengths.size()));
  EXPECT_EQ(check.systems, 1);
  EXPECT_EQ(check.pageMarks, 1);
  EXPECT_EQ(check.dataMarks, 1);
}

// A channel passes when its objects end exactly at the given length and its structure marks come
// in a valid order. An end-of-data mark is not required, but where present it must directly follow
// an end of page and have no further page after it.
TEST(StaveChannelTest, CheckChannelFindsDamage) {
  fixtures::Channel ch;
  ch.note(5, {16, 18}).bar().endSystem().endPage();
  const Bytes good = ch.bytes;
  EXPECT_TRUE(checkChannel(good.data(), int32_t(good.size()), 5).ok());
  EXPECT_TRUE(checkChannel(good.data(), 0, 5).ok());  // an empty channel

  // Cut inside the chord: the walk does not end at the length.
  for (int32_t cut = 1; cut < 7; ++cut) {
    const ChannelCheck c = checkChannel(good.data(), cut, 5);
    EXPECT_FALSE(c.ok()) << cut;
    // The bad offset is where the object that does not fit begins, not where the bytes run out;
    // the chord is first, so it stays 0 for each cut.
    EXPECT_EQ(c.badOffset, 0) << cut;
  }
  EXPECT_TRUE(checkChannel(good.data(), 7, 5).fits);  // whole objects only

  // End of data in the middle of a page, or not after an end of page.
  const Bytes midData = {0x00, 0x90, 0x80, 0x88};
  EXPECT_FALSE(checkChannel(midData.data(), 4, 5).marksValid);
  const Bytes afterSystem = {0x00, 0x80, 0x90};
  EXPECT_FALSE(checkChannel(afterSystem.data(), 3, 5).marksValid);
  const Bytes dataThenPage = {0x80, 0x88, 0x90, 0x80, 0x88};  // end of data before the last page
  EXPECT_FALSE(checkChannel(dataThenPage.data(), 5, 5).marksValid);
  const Bytes closed = {0x00, 0x80, 0x88, 0x90};
  EXPECT_TRUE(checkChannel(closed.data(), 4, 5).ok());
  EXPECT_FALSE(checkChannel(closed.data(), -1, 5).ok());
}

TEST(StaveChannelTest, SetupEditorFillsTheTemplates) {
  // Spoils some of the templates first, so that the values checked below must come from
  // setupEditor and not from what the blocks held before.
  edbarlineBlock[0] = 0xEE;
  edmiscBlock[0] = 0xEE;
  ednotesBlock[1] = 0xEE;
  setupEditor();
  EXPECT_EQ(edbarlineBlock[0], 0x00);
  EXPECT_EQ(edclefBlock[0], 0x09);
  EXPECT_EQ(edclefBlock[1], 0x00);
  EXPECT_EQ(edkeysigBlock[0], 0x12);
  EXPECT_EQ(edtimesigBlock[0], 0x23);
  EXPECT_EQ(edtimesigBlock[1], 0x25);
  const uint8_t notes[5] = {0x04, 0x14, 0, 0, 0};
  EXPECT_TRUE(std::equal(notes, notes + 5, ednotesBlock));
  EXPECT_EQ(edrestBlock[0], 0x55);
  EXPECT_EQ(edrestBlock[1], 0x00);
  const uint8_t group[5] = {0x86, 0x60, 0x00, 0x03, 0x02};
  EXPECT_TRUE(std::equal(group, group + 5, edgroupingBlock));
  const uint8_t misc[4] = {0x07, 0, 0, 0};
  EXPECT_TRUE(std::equal(misc, misc + 4, edmiscBlock));
  // The text template has a zero length field, so at version 5 it measures only its three header
  // bytes, although four bytes of the block are compared above.
  EXPECT_EQ(getnumbytes(edmiscBlock, 5), 3);
  EXPECT_EQ(getnumbytes(ednotesBlock, 5), 5);
}

}  // namespace
