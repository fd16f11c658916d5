// Spelled pitches for export, transposition and guitar chords: a note as letter, octave and
// accidental (CNoteDef), an interval spelled the same way (CInterval) and a key signature held
// as the tonic of its major key (CKeySig).
//
// Pitches count diatonic lines: line 0 is C of octave 0, line 7 is C of octave 1, line 9 is E of
// octave 1. Letters are 0 C, 1 D, 2 E, 3 F, 4 G, 5 A, 6 B. Accidentals are semitones: -2 double
// flat to +2 double sharp (larger only while a calculation is under way).
#pragma once
#include <cstdint>

class CInterval;

// Semitones above C of the natural letters C D E F G A B.
extern const int32_t pnInterval[7];

// Semitones of the natural letter `letter` above C; a negative letter (a downward interval)
// gives the negated value.
int32_t GetChromaticInterval(int32_t letter);

class CNoteDef {
 public:
  CNoteDef() = default;
  // The stored line is line + 7 * octave.
  CNoteDef(int32_t line, int32_t accidental, int32_t octave = 0, bool shown = false);
  CNoteDef(const CNoteDef& other) = default;
  CNoteDef& operator=(const CNoteDef& other) = default;
  virtual ~CNoteDef() = default;

  virtual int32_t GetNoteLetter() const;
  virtual int32_t GetOctave() const;

  // The stored line is line + 7 * octave.
  void Set(int32_t line, int32_t accidental, int32_t octave, bool shown = false);

  int32_t GetNoteLine() const { return m_Line; }
  int32_t GetAccidental() const { return m_Accidental; }
  bool IsShown() const { return m_Shown; }
  void SetShown(bool shown) { m_Shown = shown; }

  // Letter semitones + accidental + 12 per octave.
  int32_t GetInSemitones() const;
  // The pitch class, 0 (C) to 11 (B).
  int32_t GetInSemitonesFromC() const;

  // A note from the score's values: its line and its accidental code (1 natural, 2 sharp,
  // 3 flat, 4 double sharp, 5 double flat: written accidentals; anything else: none written).
  void SetFromKTDocValues(int32_t line, int32_t type);
  // Note byte `index` of a chord block: line lineBase + bits 0-4, accidental code bits 5-7.
  void Read(const uint8_t* block, int32_t lineBase, int32_t index);
  // Writes the note back into note byte `index`: the line (limited to 1..31 above lineBase) and
  // the accidental code when the accidental is shown (none otherwise). A shown accidental
  // beyond a double sharp or flat cannot be stored and throws CNiffWriterError.
  void Write(uint8_t* block, int32_t lineBase, int32_t index) const;

  // A guitar chord key value 0..16 (C, C#, Db, D, D#, Eb, E, F, F#, Gb, G, G#, Ab, A, A#, Bb,
  // B) in octave 0, accidental shown. Other values throw CNiffWriterError.
  void SetFromGuitarChordValue(int32_t key);
  // The root (which = 0) or the bass (which = 1) of a guitar chord object.
  void ReadFromGuitarBlock(const uint8_t* block, int32_t which);
  // Writes this note, respelled as a valid keynote, as the root (which = 0) or bass (which = 1)
  // of a guitar chord object. Throws CNiffWriterError when it has no key value.
  void WriteToGuitarBlock(uint8_t* block, int32_t which) const;

  // Moves the accidental into the letter until it is at most `max` semitones either way; the
  // sounding pitch stays.
  void ResolveExcessAccidentals(int32_t max);
  // Respells the note as the tonic a key signature can have: at most one sharp or flat, and
  // B#, D#, Fb, E#, G#, A#, Cb become C, Eb, E, F, Ab, Bb, B.
  void MakeValidKeynote();
  // Moves the note by `interval`, spelling the result on the line the interval reaches. With
  // `markShown` a resulting accidental is marked shown.
  void Transpose(const CInterval& interval, bool markShown);
  // The spelled interval from this note up (or down) to `other`.
  CInterval GetIntervalTo(const CNoteDef& other) const;

 protected:
  // Semitones of the natural note on the stored line (accidental ignored).
  int32_t NaturalSemitones() const;
  // Moves to the line within one step that carries `letter`, keeping the sounding pitch.
  void RespellOnLetter(int32_t letter);

  int32_t m_Line = 0;
  int32_t m_Accidental = 0;
  bool m_Shown = false;
};

// An interval: the line is its size in letter steps (0 unison, 4 a fifth, 7 an octave; negative
// downwards); letter and octave are taken with the remainder and quotient rounded toward zero so
// that a downward interval mirrors the upward one.
class CInterval : public CNoteDef {
 public:
  CInterval() = default;
  CInterval(int32_t noteCount, int32_t accidental, int32_t octave = 0, bool shown = false)
      : CNoteDef(noteCount, accidental, octave, shown) {}
  CInterval(const CInterval& other) = default;
  CInterval& operator=(const CInterval& other) = default;

  int32_t GetNoteLetter() const override;
  int32_t GetOctave() const override;
  int32_t GetNoteCount() const { return m_Line; }
};

// A key signature, held as the tonic of the major key that has it (C for none).
class CKeySig {
 public:
  CKeySig() = default;
  CKeySig(const CKeySig& other) = default;
  CKeySig& operator=(const CKeySig& other) = default;

  void Set(const CNoteDef& keynote) { m_Keynote = keynote; }
  const CNoteDef& Get() const { return m_Keynote; }
  // Same line and same accidental.
  bool operator==(const CKeySig& other) const;

  // Reads a key signature object: C flat of octave 6 moved up by perfect fifths, 7 + n times for
  // n sharps and 7 - n times for n flats.
  void Read(const uint8_t* block);
  // Writes the count, the sharp flag and (for no sharps or flats) the hidden flag into a key
  // signature object; its class bits are kept.
  void Write(uint8_t* block) const;
  // True unless the keynote is flat or F natural (C counts as sharp).
  bool GetIsSharp() const;
  // Sharps or flats of the key, 0..7.
  int32_t GetCount() const;
  // Moves the key by `interval` and respells the keynote as a valid keynote.
  void Transpose(const CInterval& interval);
  CInterval GetIntervalTo(const CKeySig& other) const;

 private:
  CNoteDef m_Keynote;
};
