// Guitar fingerings: the chord grids above the staff and the chords of tablature staves. When a
// fingering is transposed, moving every note by the same number of frets is often unplayable, so
// the grid scores fingerings by difficulty and viability, shifts notes across strings, moves the
// hand position and places dropped notes again until it finds the most playable version.
//
// Strings are numbered from 0, the lowest-sounding string first; pitches are semitones above the
// open lowest string.
#pragma once
#include <cstdint>
#include <memory>

#include "Code/FileExporting/NoteDef.h"

class CGuitarGrid {
 public:
  // The widest hand span, in frets.
  static constexpr int32_t g_nMaxFretNumber = 5;

  explicit CGuitarGrid(int32_t strings);
  CGuitarGrid(const CGuitarGrid& other);
  // Requires the same string count and a sound dropped count.
  CGuitarGrid& operator=(const CGuitarGrid& other);
  virtual ~CGuitarGrid() = default;

  virtual CGuitarGrid* Clone() const { return new CGuitarGrid(*this); }
  // Writes the fingering into the guitar chord block with the hand position `offset`.
  virtual void WriteTo(uint8_t* block, int32_t offset, int32_t stave) const;
  virtual void ReadFretsFrom(const uint8_t* block);

  // A clone of `prototype` read from `block`; the caller deletes it.
  static CGuitarGrid* ReadFrom(const uint8_t* block, const CGuitarGrid& prototype);
  static void Transpose(uint8_t* block, int32_t semitones, const CGuitarGrid& prototype, int32_t stave);
  static void Transpose(uint8_t* block, const CInterval& interval, int32_t stave);

  int32_t GetStringCount() const { return m_Strings; }
  int32_t GetFret(int32_t s) const { return m_Frets[size_t(s)]; }
  void SetFret(int32_t s, int32_t fret, bool played);
  bool IsPlayed(int32_t s) const { return m_Played[size_t(s)]; }
  bool IsFretted(int32_t s) const { return m_Played[size_t(s)] && m_Frets[size_t(s)] != 0; }
  bool IsTransposable() const { return m_Transposable; }
  int32_t GetDroppedCount() const { return m_DroppedCount; }
  int32_t GetDroppedPitch(int32_t k) const { return m_Dropped[size_t(k)]; }
  void AddDroppedPitch(int32_t pitch);

  void OffsetFretsBy(int32_t n);
  void OffsetFrettedStringsBy(int32_t n);
  // Lowest and highest played strings (`strings` and -1 when none).
  void GetRanges(int32_t& lowest, int32_t& highest) const;
  static int32_t GetOpenPitch(int32_t s);
  int32_t GetAbsPitch(int32_t s) const { return m_Frets[size_t(s)] + GetOpenPitch(s); }
  void SetAbsPitch(int32_t s, int32_t pitch);
  double GetMeanFret() const;
  double GetSumOfSquares(double mean) const;
  int32_t GetFretCount() const;
  int32_t GetPlayedCount() const;
  int32_t GetGapCount() const;
  double GetDifficultyIndex() const;
  // Lower is better.
  double GetViabilityIndex() const;
  void EliminateInvalidNotes();
  bool IsTooFarAlong() const;
  bool IsImpossibleToPlay() const;
  int32_t DetermineNewFretboardOffset() const;
  void SilenceString(int32_t s);
  void EliminateInvalidFrets(int32_t offset);
  void ShiftAcrossStrings(int32_t n);
  CGuitarGrid SimplifyFingering() const;
  void RemoveDeletedNote(int32_t k);
  CGuitarGrid FillGaps(const CGuitarGrid& best, int32_t offset) const;
  // Re-fingers the grid `semitones` higher; returns the hand position to write.
  int32_t Transpose(int32_t semitones);
  void DebugDescribe(char* /*text*/) const {}

 protected:
  int32_t m_Strings;
  std::unique_ptr<int32_t[]> m_Frets;
  std::unique_ptr<bool[]> m_Played;
  std::unique_ptr<int32_t[]> m_Dropped;
  int32_t m_DroppedCount = 0;
  bool m_Transposable = true;
};

// A chord of a tablature staff (4 or 6 strings); its frets are absolute.
class CGuitarTabStaffChord : public CGuitarGrid {
 public:
  explicit CGuitarTabStaffChord(int32_t strings) : CGuitarGrid(strings) {}
  CGuitarTabStaffChord(const CGuitarTabStaffChord& other) = default;
  CGuitarGrid* Clone() const override { return new CGuitarTabStaffChord(*this); }
  // Rewrites the chord in channel `stave`; `offset` is not used.
  void WriteTo(uint8_t* block, int32_t offset, int32_t stave) const override;
  void ReadFretsFrom(const uint8_t* block) override;

  static void Transpose(uint8_t* block, const CInterval& interval, int32_t strings, int32_t stave);
};
