// Spelled notes, intervals and key signatures.
#include <gtest/gtest.h>

#include "Code/FileExporting/KTDocInterface.h"
#include "document/NiffWriterError.h"
#include "Code/FileExporting/NoteDef.h"
#include "records/ScoreDocument.h"
#include "support/ChannelFixture.h"

namespace {

enum Letter { C = 0, D = 1, E = 2, F = 3, G = 4, A = 5, B = 6 };

// The single byte of a key signature object.
uint8_t KeyByte(int sharpsOrFlats, bool hidden = false) {
  chanfix::Channel channel;
  channel.key(sharpsOrFlats, hidden);
  return channel.bytes()[0];
}

void ExpectNote(const CNoteDef& note, int line, int accidental) {
  EXPECT_EQ(note.GetNoteLine(), line);
  EXPECT_EQ(note.GetAccidental(), accidental);
}

TEST(NoteDef, LettersOctavesAndSemitones) {
  const CNoteDef e1(E, 0, 1);
  EXPECT_EQ(e1.GetNoteLine(), 9);
  EXPECT_EQ(e1.GetNoteLetter(), E);
  EXPECT_EQ(e1.GetOctave(), 1);
  EXPECT_EQ(e1.GetInSemitones(), 16);

  // Below line 0 the letter and octave still count downwards from C0.
  const CNoteDef bBelow(-1, -1, 0);  // B flat of octave -1
  EXPECT_EQ(bBelow.GetNoteLetter(), B);
  EXPECT_EQ(bBelow.GetOctave(), -1);
  EXPECT_EQ(bBelow.GetInSemitones(), -2);
  EXPECT_EQ(bBelow.GetInSemitonesFromC(), 10);
}

TEST(NoteDef, DownwardIntervalsMirrorUpwardOnes) {
  const CInterval fifthUp(4, 0);
  const CInterval fifthDown(-4, 0);
  EXPECT_EQ(fifthUp.GetInSemitones(), 7);
  EXPECT_EQ(fifthDown.GetInSemitones(), -7);
  EXPECT_EQ(CInterval(-9, 0).GetInSemitones(), -16);  // a tenth down
  EXPECT_EQ(CInterval(-9, 0).GetOctave(), -1);
  EXPECT_EQ(CInterval(-9, 0).GetNoteLetter(), -2);
  EXPECT_EQ(GetChromaticInterval(-3), -5);
}

TEST(NoteDef, IntervalBetweenNotes) {
  // C to E flat: a minor third (two steps, one semitone below the major third).
  const CInterval third = CNoteDef(C, 0, 4).GetIntervalTo(CNoteDef(E, -1, 4));
  EXPECT_EQ(third.GetNoteCount(), 2);
  EXPECT_EQ(third.GetAccidental(), -1);
  EXPECT_EQ(third.GetInSemitones(), 3);
  // G down to C: a perfect fourth down.
  const CInterval fourth = CNoteDef(G, 0, 4).GetIntervalTo(CNoteDef(C, 0, 4));
  EXPECT_EQ(fourth.GetNoteCount(), -4);
  EXPECT_EQ(fourth.GetAccidental(), 0);
  EXPECT_EQ(fourth.GetInSemitones(), -7);
  // D down to C: a major second down, spelled as the mirror of the upward one.
  const CInterval second = CNoteDef(D, 0, 4).GetIntervalTo(CNoteDef(C, 0, 4));
  EXPECT_EQ(second.GetNoteCount(), -1);
  EXPECT_EQ(second.GetAccidental(), 0);
  EXPECT_EQ(second.GetInSemitones(), -2);
  // Transposing by the interval reaches the other note.
  CNoteDef note(F, 1, 3);
  const CNoteDef target(B, -1, 4);
  note.Transpose(note.GetIntervalTo(target), false);
  ExpectNote(note, target.GetNoteLine(), -1);
}

TEST(NoteDef, TransposeKeepsDoubleSharpsAndResolvesTriples) {
  CNoteDef eSharp(E, 1, 4, true);
  eSharp.Transpose(CInterval(1, 0), false);  // major second
  ExpectNote(eSharp, F + 28, 2);             // F double sharp

  CNoteDef again(E, 1, 4, true);
  again.Transpose(CInterval(1, 1), false);  // augmented second: F triple sharp
  ExpectNote(again, G + 28, 1);             // becomes G sharp
}

TEST(NoteDef, TransposeMarksAccidentalsShownOnlyWhenAsked) {
  CNoteDef note(C, 0, 4, false);
  note.Transpose(CInterval(1, 0), true);  // D: no accidental, flag kept
  EXPECT_FALSE(note.IsShown());
  note.Transpose(CInterval(2, 0), true);  // F sharp
  EXPECT_EQ(note.GetAccidental(), 1);
  EXPECT_TRUE(note.IsShown());

  CNoteDef quiet(C, 0, 4, false);
  quiet.Transpose(CInterval(1, 1), false);  // D sharp, not marked
  EXPECT_EQ(quiet.GetAccidental(), 1);
  EXPECT_FALSE(quiet.IsShown());
}

TEST(NoteDef, ResolveExcessAccidentalsKeepsThePitch) {
  CNoteDef note(C, 5, 4);
  const int pitch = note.GetInSemitones();
  note.ResolveExcessAccidentals(1);
  EXPECT_EQ(note.GetInSemitones(), pitch);
  EXPECT_LE(std::abs(note.GetAccidental()), 1);
  ExpectNote(note, E + 28, 1);  // E sharp: one sharp is allowed

  CNoteDef flat(E, -4, 4);
  flat.ResolveExcessAccidentals(2);
  ExpectNote(flat, D + 28, -2);
}

struct KeynoteCase {
  int line, accidental;
  int expectedLine, expectedAccidental;
};

TEST(NoteDef, MakeValidKeynote) {
  const KeynoteCase cases[] = {
      {D + 28, 1, E + 28, -1},   // D sharp -> E flat
      {C + 28, -1, B + 21, 0},   // C flat -> B one octave lower
      {F + 28, 1, F + 28, 1},    // F sharp stays
      {G + 28, -1, G + 28, -1},  // G flat stays
      {C + 28, 1, C + 28, 1},    // C sharp stays
      {B + 21, 1, C + 28, 0},    // B sharp -> C of the next octave
      {F + 28, -1, E + 28, 0},   // F flat -> E
      {E + 28, 1, F + 28, 0},    // E sharp -> F
      {G + 28, 1, A + 28, -1},   // G sharp -> A flat
      {A + 28, 1, B + 28, -1},   // A sharp -> B flat
      {D + 28, 2, E + 28, 0},    // D double sharp -> E
      {A + 28, 0, A + 28, 0},    // naturals stay
  };
  for (const KeynoteCase& c : cases) {
    CNoteDef note(c.line, c.accidental, 0);
    note.MakeValidKeynote();
    EXPECT_EQ(note.GetNoteLine(), c.expectedLine) << c.line << " " << c.accidental;
    EXPECT_EQ(note.GetAccidental(), c.expectedAccidental) << c.line << " " << c.accidental;
  }
}

TEST(NoteDef, ScoreAccidentalCodes) {
  const int accidentals[8] = {0, 0, 1, -1, 2, -2, 0, 0};
  const bool shown[8] = {false, true, true, true, true, true, false, false};
  for (int type = 0; type < 8; ++type) {
    CNoteDef note;
    note.SetFromKTDocValues(10, type);
    EXPECT_EQ(note.GetNoteLine(), 10);
    EXPECT_EQ(note.GetAccidental(), accidentals[type]) << type;
    EXPECT_EQ(note.IsShown(), shown[type]) << type;
  }
}

TEST(NoteDef, ReadAndWriteNoteBytes) {
  uint8_t block[8] = {uint8_t(3 << 3 | 4), 0, 0, 0, 0, 0, 0, 0};
  block[5] = uint8_t(14 | (3 << 5));  // line 14, flat
  CNoteDef note;
  note.Read(block, 20, 0);
  ExpectNote(note, 34, -1);
  EXPECT_TRUE(note.IsShown());

  note.Transpose(CInterval(1, 0), true);  // B flat up a major second: C, natural shown
  note.Write(block, 20, 1);
  EXPECT_EQ(block[6], uint8_t(15 | (1 << 5)));

  // The line is limited to the field; an accidental that is not shown writes no code.
  CNoteDef low(5, 1, 0, false);
  low.Write(block, 20, 2);
  EXPECT_EQ(block[7], 1);
  CNoteDef high(60, 2, 0, true);
  high.Write(block, 20, 2);
  EXPECT_EQ(block[7], uint8_t(31 | (4 << 5)));
  CNoteDef natural(25, 0, 0, true);
  natural.Write(block, 20, 2);
  EXPECT_EQ(block[7], uint8_t(5 | (1 << 5)));
  CNoteDef doubleFlat(25, -2, 0, true);
  doubleFlat.Write(block, 20, 2);
  EXPECT_EQ(block[7], uint8_t(5 | (5 << 5)));

  CNoteDef triple(25, 3, 0, true);
  EXPECT_THROW(triple.Write(block, 20, 2), CNiffWriterError);
}

TEST(NoteDef, GuitarChordKeyValues) {
  const int letters[17] = {C, C, D, D, D, E, E, F, F, G, G, G, A, A, A, B, B};
  const int accidentals[17] = {0, 1, -1, 0, 1, -1, 0, 0, 1, -1, 0, 1, -1, 0, 1, -1, 0};
  for (int key = 0; key < 17; ++key) {
    CNoteDef note;
    note.SetFromGuitarChordValue(key);
    EXPECT_EQ(note.GetNoteLine(), letters[key]) << key;
    EXPECT_EQ(note.GetAccidental(), accidentals[key]) << key;
    EXPECT_TRUE(note.IsShown());
  }
  CNoteDef note;
  EXPECT_THROW(note.SetFromGuitarChordValue(17), CNiffWriterError);
}

TEST(NoteDef, GuitarChordRootAndBassWriteBackAsKeynotes) {
  CurrentScoreVersion = 5;
  chanfix::GuitarChordData data;
  data.root = 0;
  data.bass = 7;
  data.type = 18;
  chanfix::Channel channel(5);
  channel.guitarChord(2, -3, data);
  chanfix::Bytes bytes = channel.bytes();

  // Every key value written as the root reads back as the key of its valid keynote: D#, G# and
  // A# are written as E flat, A flat and B flat.
  const int written[17] = {0, 1, 2, 3, 5, 5, 6, 7, 8, 9, 10, 12, 12, 13, 15, 15, 16};
  for (int key = 0; key < 17; ++key) {
    CNoteDef note;
    note.SetFromGuitarChordValue(key);
    note.WriteToGuitarBlock(bytes.data(), 0);
    int root = -1, bass = -1, type = -1;
    KTDocInterface::ReadGuitarChord(bytes.data(), root, bass, type);
    EXPECT_EQ(root, written[key]) << key;
    EXPECT_EQ(bass, 7);
    EXPECT_EQ(type, 18);
  }

  CNoteDef bass(B, -1, 3);  // B flat in any octave
  bass.WriteToGuitarBlock(bytes.data(), 1);
  CNoteDef readBack;
  readBack.ReadFromGuitarBlock(bytes.data(), 1);
  ExpectNote(readBack, B, -1);
  readBack.ReadFromGuitarBlock(bytes.data(), 0);
  ExpectNote(readBack, B, 0);  // the last root written (key 16)
}

struct KeyCase {
  int sharpsOrFlats;
  int line;
  int accidental;
};

TEST(KeySig, ReadsTheMajorKeynote) {
  const KeyCase cases[] = {
      {0, C, 0}, {-3, E, -1}, {2, D, 0}, {7, C, 1}, {-7, C, -1}, {1, G, 0}, {-1, F, 0}, {6, F, 1}, {-6, G, -1},
  };
  for (const KeyCase& c : cases) {
    const uint8_t byte = KeyByte(c.sharpsOrFlats);
    CKeySig key;
    key.Read(&byte);
    EXPECT_EQ(key.Get().GetNoteLetter(), c.line) << c.sharpsOrFlats;
    EXPECT_EQ(key.Get().GetAccidental(), c.accidental) << c.sharpsOrFlats;
  }
}

TEST(KeySig, WritesBackEveryKey) {
  // Seven flats read as C flat, which is counted as B: a transposed key is always respelled as
  // B before it is written.
  for (int k = -6; k <= 7; ++k) {
    const uint8_t byte = KeyByte(k);
    CKeySig key;
    key.Read(&byte);
    EXPECT_EQ(key.GetCount(), k < 0 ? -k : k) << k;
    EXPECT_EQ(key.GetIsSharp(), k >= 0) << k;
    uint8_t written = 2;
    key.Write(&written);
    // No key signature is written as C with the hidden bit set.
    EXPECT_EQ(written, k == 0 ? uint8_t(0x80 | 0x08 | 2) : byte) << k;
  }
}

TEST(KeySig, SevenFlatsTransposeAsB) {
  const uint8_t sevenFlats = KeyByte(-7);
  CKeySig key;
  key.Read(&sevenFlats);
  key.Transpose(CInterval());
  EXPECT_EQ(key.Get().GetNoteLetter(), B);
  EXPECT_EQ(key.Get().GetAccidental(), 0);
  uint8_t written = 2;
  key.Write(&written);
  EXPECT_EQ(written, KeyByte(5));
}

TEST(KeySig, TransposeRespellsAndCompares) {
  CKeySig key;
  const uint8_t twoSharps = KeyByte(2);
  key.Read(&twoSharps);
  key.Transpose(CInterval(2, 0));  // D up a major third: F sharp
  EXPECT_EQ(key.GetCount(), 6);
  EXPECT_TRUE(key.GetIsSharp());

  key.Transpose(CInterval(1, 0));  // G sharp major is written as A flat
  EXPECT_EQ(key.Get().GetNoteLetter(), A);
  EXPECT_EQ(key.Get().GetAccidental(), -1);
  EXPECT_EQ(key.GetCount(), 4);
  EXPECT_FALSE(key.GetIsSharp());

  CKeySig aFlat;
  const uint8_t fourFlats = KeyByte(-4);
  aFlat.Read(&fourFlats);
  EXPECT_FALSE(aFlat == key);  // same key, different octave
  CKeySig copy;
  copy = key;
  EXPECT_TRUE(copy == key);
  const CInterval between = aFlat.GetIntervalTo(key);
  EXPECT_EQ(between.GetInSemitones() % 12, 0);

  // C sharp major counts seven sharps, D flat major five flats.
  CKeySig cSharp;
  cSharp.Set(CNoteDef(C, 1, 4));
  EXPECT_EQ(cSharp.GetCount(), 7);
  CKeySig dFlat;
  dFlat.Set(CNoteDef(D, -1, 4));
  EXPECT_EQ(dFlat.GetCount(), 5);
  EXPECT_FALSE(dFlat.GetIsSharp());
}

}  // namespace
