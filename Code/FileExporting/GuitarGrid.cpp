/*
 * Transposes guitar fingerings stored in score blocks: a block is read into a grid, its notes are
 * shifted and refingered, and the result is written back. Refingering may move the whole chord
 * across the strings, then silences frets out of reach, then tries to place the silenced pitches
 * on unplayed strings between the outer ones. Competing fingerings are compared by viability
 * index, where lower is better. Grid blocks hold frets relative to a fretboard offset, while the
 * calculations here use absolute frets. Tab staff chords go through the same steps but are read
 * and written without an offset.
 */
#include "Code/FileExporting/GuitarGrid.h"

#include <algorithm>

#include "Code/FileExporting/KTDocInterface.h"
#include "document/NiffWriterError.h"

namespace {

void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "guitar fingering"); }

// Open strings of a guitar in semitones above its lowest string; a bass uses the first four.
constexpr int32_t kOpenPitch[6] = {0, 5, 10, 15, 19, 24};
// The highest pitch a note may have: the open top string plus two octaves.
constexpr int32_t kHighestPitch = 24 + 24;

}  // namespace

CGuitarGrid::CGuitarGrid(int32_t strings)
    : m_Strings(strings),
      m_Frets(new int32_t[size_t(std::max(strings, 0))]()),
      m_Played(new bool[size_t(std::max(strings, 0))]()),
      m_Dropped(new int32_t[size_t(std::max(strings, 0))]()) {
  // The check runs after the arrays are allocated, so a negative count is taken as 0 for their
  // sizes and refused here.
  Check(strings >= 1 && strings <= 6);
}

// Allocates its own arrays first, so the trial copies made while searching for a fingering can be
// changed freely.
CGuitarGrid::CGuitarGrid(const CGuitarGrid& other) : CGuitarGrid(other.m_Strings) {
  std::copy_n(other.m_Frets.get(), m_Strings, m_Frets.get());
  std::copy_n(other.m_Played.get(), m_Strings, m_Played.get());
  std::copy_n(other.m_Dropped.get(), m_Strings, m_Dropped.get());
  m_DroppedCount = other.m_DroppedCount;
  m_Transposable = other.m_Transposable;
}

// The existing arrays are reused, so both grids must have the same number of strings. The checks
// come first, and a refusal leaves this grid unchanged.
CGuitarGrid& CGuitarGrid::operator=(const CGuitarGrid& other) {
  Check(other.m_Strings == m_Strings);
  Check(other.m_DroppedCount >= 0 && other.m_DroppedCount <= m_Strings);
  if (this == &other) return *this;
  std::copy_n(other.m_Frets.get(), m_Strings, m_Frets.get());
  std::copy_n(other.m_Played.get(), m_Strings, m_Played.get());
  std::copy_n(other.m_Dropped.get(), m_Strings, m_Dropped.get());
  m_DroppedCount = other.m_DroppedCount;
  m_Transposable = other.m_Transposable;
  return *this;
}

// A negative fret is accepted; IsImpossibleToPlay reports it later.
void CGuitarGrid::SetFret(int32_t s, int32_t fret, bool played) {
  Check(s >= 0 && s < m_Strings);
  m_Frets[size_t(s)] = fret;
  m_Played[size_t(s)] = played;
}

// Once the list holds one pitch per string, further pitches are forgotten.
void CGuitarGrid::AddDroppedPitch(int32_t pitch) {
  if (m_DroppedCount < m_Strings) m_Dropped[size_t(m_DroppedCount++)] = pitch;
}

CGuitarGrid* CGuitarGrid::ReadFrom(const uint8_t* block, const CGuitarGrid& prototype) {
  // Frees the copy if reading throws; on success the caller owns the returned grid.
  std::unique_ptr<CGuitarGrid> grid(prototype.Clone());
  grid->ReadFretsFrom(block);
  return grid.release();
}

void CGuitarGrid::ReadFretsFrom(const uint8_t* block) {
  Check(m_Strings == 6);
  int32_t frets[6];
  bool played[6];
  int32_t offset = 0;
  KTDocInterface::ReadGuitarGrid(block, frets, played, offset);
  for (int32_t s = 0; s < 6; ++s) {
    m_Played[size_t(s)] = played[s];
    m_Frets[size_t(s)] = frets[s];
  }
  // Makes the frets absolute: fret 2 in a block with offset 5 becomes 7. Strings that are not
  // fretted keep their value.
  OffsetFrettedStringsBy(offset);
}

void CGuitarGrid::WriteTo(uint8_t* block, int32_t offset, int32_t /*stave*/) const {
  Check(m_Strings == 6);
  // The offset is taken off a copy, so this grid keeps its absolute frets.
  CGuitarGrid copy(*this);
  copy.OffsetFrettedStringsBy(-offset);
  int32_t frets[6];
  bool played[6];
  for (int32_t s = 0; s < 6; ++s) {
    frets[s] = copy.m_Frets[size_t(s)];
    played[s] = copy.m_Played[size_t(s)];
  }
  KTDocInterface::WriteGuitarGrid(block, frets, played, offset);
}

// Takes in open strings too, as a transposition must: up two semitones, an open string becomes
// fret 2. Downwards, frets can turn negative until the chord is refingered.
void CGuitarGrid::OffsetFretsBy(int32_t n) {
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (IsPlayed(s)) m_Frets[size_t(s)] += n;
  }
}

void CGuitarGrid::OffsetFrettedStringsBy(int32_t n) {
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (IsFretted(s)) m_Frets[size_t(s)] += n;
  }
}

void CGuitarGrid::GetRanges(int32_t& lowest, int32_t& highest) const {
  // With nothing played these starting values remain, so a loop from lowest + 1 up to highest does
  // nothing.
  lowest = m_Strings;
  highest = -1;
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (!IsPlayed(s)) continue;
    lowest = std::min(lowest, s);
    highest = std::max(highest, s);
  }
}

int32_t CGuitarGrid::GetOpenPitch(int32_t s) {
  Check(s >= 0 && s < 6);
  return kOpenPitch[s];
}

// Pitch 12 is fret 2 on string 2, whose open pitch is 10, but fret -3 on string 3, whose open
// pitch is 15.
void CGuitarGrid::SetAbsPitch(int32_t s, int32_t pitch) { SetFret(s, pitch - GetOpenPitch(s), true); }

double CGuitarGrid::GetMeanFret() const {
  const int32_t count = GetFretCount();
  // Avoids dividing by zero when no string is fretted.
  if (count == 0) return 0;
  double sum = 0;
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (IsFretted(s)) sum += m_Frets[size_t(s)];
  }
  return sum / count;
}

double CGuitarGrid::GetSumOfSquares(double mean) const {
  double sum = 0;
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (IsFretted(s)) sum += (m_Frets[size_t(s)] - mean) * (m_Frets[size_t(s)] - mean);
  }
  return sum;
}

int32_t CGuitarGrid::GetFretCount() const {
  int32_t count = 0;
  for (int32_t s = 0; s < m_Strings; ++s) count += IsFretted(s) ? 1 : 0;
  return count;
}

int32_t CGuitarGrid::GetPlayedCount() const {
  int32_t count = 0;
  for (int32_t s = 0; s < m_Strings; ++s) count += IsPlayed(s) ? 1 : 0;
  return count;
}

// Only strings between the outermost played ones count: with strings 0 and 3 played alone there
// are two gaps.
int32_t CGuitarGrid::GetGapCount() const {
  int32_t lowest = 0, highest = 0;
  GetRanges(lowest, highest);
  int32_t gaps = 0;
  for (int32_t s = lowest + 1; s < highest; ++s) gaps += IsPlayed(s) ? 0 : 1;
  return gaps;
}

// Frets 1, 2 and 3 have mean 2 and squares summing to 2, so the index is 60 + 4 + 10 = 74.
double CGuitarGrid::GetDifficultyIndex() const {
  const double mean = GetMeanFret();
  return 20.0 * GetFretCount() + 2.0 * GetSumOfSquares(mean) + 5.0 * mean;
}

// That chord, with three strings played and neither gaps nor dropped pitches, scores 74 + 60 / 4 =
// 89. A gap adds 100, far more than a dropped pitch. Adding 1 to the played count avoids dividing
// by zero.
double CGuitarGrid::GetViabilityIndex() const {
  return 100.0 * GetGapCount() + 20.0 * m_DroppedCount + GetDifficultyIndex() +
         60.0 * (m_DroppedCount + 1) / (GetPlayedCount() + 1);
}

void CGuitarGrid::EliminateInvalidNotes() {
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (!IsPlayed(s)) continue;
    const int32_t pitch = GetAbsPitch(s);
    // Such a note is not put on the dropped list, so FillGaps cannot bring it back. A negative
    // fret with a pitch of 0 or more survives, since a lower string may still hold it.
    if (pitch > kHighestPitch || pitch < 0) m_Played[size_t(s)] = false;
  }
}

// One fretted string at fret 4 or lower is enough for false, and so is having none fretted.
bool CGuitarGrid::IsTooFarAlong() const {
  bool anyFretted = false;
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (!IsFretted(s)) continue;
    anyFretted = true;
    if (m_Frets[size_t(s)] <= 4) return false;
  }
  return anyFretted;
}

bool CGuitarGrid::IsImpossibleToPlay() const {
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (IsPlayed(s) && m_Frets[size_t(s)] < 0) return true;
  }
  return false;
}

int32_t CGuitarGrid::DetermineNewFretboardOffset() const {
  if (GetPlayedCount() == 0) return 0;
  int32_t lowest = 32, highest = 0;
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (!IsFretted(s)) continue;
    lowest = std::min(lowest, m_Frets[size_t(s)]);
    highest = std::max(highest, m_Frets[size_t(s)]);
  }
  // The first term keeps the lowest fret at 1 or more above the offset; the second just brings the
  // highest within reach. Taking the smaller means that in too wide a stretch the high frets stay
  // out of reach and are silenced.
  return std::clamp(std::min(lowest - 1, highest - g_nMaxFretNumber), 0, 15);
}

void CGuitarGrid::SilenceString(int32_t s) {
  if (!IsPlayed(s)) return;
  // Remembers the pitch so that FillGaps can try it on another string.
  AddDroppedPitch(GetAbsPitch(s));
  m_Played[size_t(s)] = false;
}

void CGuitarGrid::EliminateInvalidFrets(int32_t offset) {
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (!IsPlayed(s)) continue;
    // Transpose refingers a chord with negative frets before it gets here.
    Check(m_Frets[size_t(s)] >= 0);
    if (m_Frets[size_t(s)] > offset + g_nMaxFretNumber) SilenceString(s);
  }
}

void CGuitarGrid::ShiftAcrossStrings(int32_t n) {
  // Reads from a copy, because a note written to its new string would overwrite one not yet moved.
  CGuitarGrid source(*this);
  for (int32_t s = 0; s < m_Strings; ++s) m_Played[size_t(s)] = false;
  for (int32_t s = 0; s < m_Strings; ++s) {
    if (!source.IsPlayed(s)) continue;
    const int32_t pitch = source.GetAbsPitch(s);
    const int32_t target = s + n;
    if (target >= 0 && target < m_Strings) {
      // The pitch stays and the fret changes: fret 2 on string 2 moves to fret 7 on string 1.
      SetAbsPitch(target, pitch);
    } else {
      AddDroppedPitch(pitch);
    }
  }
}

CGuitarGrid CGuitarGrid::SimplifyFingering() const {
  int32_t lowest = 0, highest = 0;
  GetRanges(lowest, highest);
  const bool unshiftedPlayable = !IsImpossibleToPlay();
  CGuitarGrid best(*this);
  bool haveBest = unshiftedPlayable;
  double bestViability = unshiftedPlayable ? GetViabilityIndex() : 0;
  // Each end of the range pushes one outer string off the edge. With strings 1 to 4 of six in use,
  // n runs from -2 to 2. Zero is skipped because the unshifted grid is already scored.
  for (int32_t n = -(lowest + 1); n <= m_Strings - highest; ++n) {
    if (n == 0) continue;
    CGuitarGrid shifted(*this);
    shifted.ShiftAcrossStrings(n);
    if (shifted.IsImpossibleToPlay()) continue;
    const double viability = shifted.GetViabilityIndex();
    // Strictly less, so on a tie the unshifted or earlier fingering stays.
    if (!haveBest || viability < bestViability) {
      best = shifted;
      bestViability = viability;
      haveBest = true;
    }
  }
  Check(haveBest && !best.IsImpossibleToPlay());
  return best;
}

// Later pitches move down one place, so the list keeps its order without holes.
void CGuitarGrid::RemoveDeletedNote(int32_t k) {
  Check(k >= 0 && k < m_DroppedCount);
  for (int32_t i = k; i + 1 < m_DroppedCount; ++i) m_Dropped[size_t(i)] = m_Dropped[size_t(i + 1)];
  --m_DroppedCount;
}

CGuitarGrid CGuitarGrid::FillGaps(const CGuitarGrid& best, int32_t offset) const {
  CGuitarGrid result(best);
  int32_t lowest = 0, highest = 0;
  GetRanges(lowest, highest);
  for (int32_t gap = lowest + 1; gap < highest; ++gap) {
    if (IsPlayed(gap)) continue;
    for (int32_t k = 0; k < m_DroppedCount; ++k) {
      // Each pitch is tried from the same starting grid, whatever the earlier trials did.
      CGuitarGrid copy(*this);
      copy.SetAbsPitch(gap, m_Dropped[size_t(k)]);
      copy.RemoveDeletedNote(k);
      const int32_t fret = copy.GetFret(gap);
      // Accepts an open string, or a fret within reach above the offset.
      if (fret == 0 || (fret - offset >= 1 && fret - offset <= g_nMaxFretNumber)) {
        // Tries the remaining pitches in the remaining gaps. Each level uses up one dropped pitch,
        // so the recursion ends.
        const CGuitarGrid filled = copy.FillGaps(copy, offset);
        if (filled.GetViabilityIndex() < result.GetViabilityIndex()) result = filled;
      }
    }
  }
  return result;
}

int32_t CGuitarGrid::Transpose(int32_t semitones) {
  // Measured before the shift, so that a chord that has become harder is refingered even if it can
  // still be played.
  const double before = GetDifficultyIndex();
  OffsetFretsBy(semitones);
  EliminateInvalidNotes();
  if (IsTooFarAlong() || IsImpossibleToPlay() || GetDifficultyIndex() > before) *this = SimplifyFingering();
  int32_t offset = 0;
  // Silencing strings changes the range of frets, so the offset is worked out again and the
  // strings checked against it.
  for (int pass = 0; pass < 2; ++pass) {
    offset = DetermineNewFretboardOffset();
    EliminateInvalidFrets(offset);
  }
  const CGuitarGrid self(*this);
  *this = self.FillGaps(self, offset);
  return offset;
}

void CGuitarGrid::Transpose(uint8_t* block, int32_t semitones, const CGuitarGrid& prototype, int32_t stave) {
  std::unique_ptr<CGuitarGrid> grid(ReadFrom(block, prototype));
  // Asked after reading, since the tab reader is handed m_Transposable; a chord that must not be
  // transposed leaves its block untouched.
  if (!grid->IsTransposable()) return;
  const int32_t offset = grid->Transpose(semitones);
  grid->WriteTo(block, offset, stave);
}

void CGuitarGrid::Transpose(uint8_t* block, const CInterval& interval, int32_t stave) {
  Transpose(block, interval.GetInSemitones(), CGuitarGrid(6), stave);
}

void CGuitarTabStaffChord::ReadFretsFrom(const uint8_t* block) {
  // The local arrays hold six entries for either size, and a four-string chord copies back only
  // the first four.
  Check(m_Strings == 4 || m_Strings == 6);
  int32_t frets[6] = {0, 0, 0, 0, 0, 0};
  bool played[6] = {false, false, false, false, false, false};
  KTDocInterface::ReadTabStaffChord(block, frets, played, m_Strings, m_Transposable);
  for (int32_t s = 0; s < m_Strings; ++s) {
    m_Frets[size_t(s)] = frets[s];
    m_Played[size_t(s)] = played[s];
  }
}

// The offset is ignored: frets are passed on as absolute numbers.
void CGuitarTabStaffChord::WriteTo(uint8_t* block, int32_t /*offset*/, int32_t stave) const {
  int32_t frets[6] = {0, 0, 0, 0, 0, 0};
  bool played[6] = {false, false, false, false, false, false};
  for (int32_t s = 0; s < m_Strings; ++s) {
    frets[s] = m_Frets[size_t(s)];
    played[s] = m_Played[size_t(s)];
  }
  KTDocInterface::WriteTabStaffChord(block, frets, played, m_Strings, GetPlayedCount(), stave);
}

// The prototype carries the number of strings and selects tab reading and writing in the shared
// steps.
void CGuitarTabStaffChord::Transpose(uint8_t* block, const CInterval& interval, int32_t strings, int32_t stave) {
  CGuitarGrid::Transpose(block, interval.GetInSemitones(), CGuitarTabStaffChord(strings), stave);
}
