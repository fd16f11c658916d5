/*
 * Keeps live records packed at the front of fixed arrays, with the count as the only sign of where
 * they end, so appending and deleting both change it.
 */
#include "reading/NoteStore.h"

#include <cstring>

#include "reading/ReadingArrays.h"

note* newNote(note* notes, int32_t* count) {
  if (*count < 0 || *count >= kNoteLimit) return nullptr;
  note* n = &notes[*count];
  std::memset(static_cast<void*>(n), 0, sizeof *n);
  ++*count;
  return n;
}

int removeNote(note* notes, int32_t* count, int i) {
  if (i < 0 || i >= *count) return *count;
  // Moves the count - i - 1 later records, none when i is the last. Indices above i held elsewhere
  // are then one too high.
  std::memmove(static_cast<void*>(&notes[i]), &notes[i + 1], sizeof(note) * size_t(*count - i - 1));
  return --*count;
}

bool betterResult(int certainty, int width, const NoteResult& slot) {
  if (slot.certainty < certainty) return true;
  return slot.certainty == certainty && slot.right - slot.left < width;
}

namespace {

template <typename Record>
bool AddMark(Record& r, const appenditure& mark) {
  int n = r.nAppend;
  if (n < 0 || n >= kMaxAppenditures) return false;
  r.appenditures[n] = mark;
  r.nAppend = int16_t(n + 1);
  return true;
}

}  // namespace

bool addAppenditure(note& n, const appenditure& mark) { return AddMark(n, mark); }
bool addAppenditure(symbol& s, const appenditure& mark) { return AddMark(s, mark); }
