#include "relayout/Decode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/MIDIPlayOrder.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "platform/Msgs.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "relayout/RelayoutState.h"

namespace {

// "There is not enough memory to enlarge the score."
constexpr int kMsgNoMemory = 494;

// Appends bytes to a value's objects; false when the block cannot grow (the old one is kept).
bool appendObjects(TQNotationNoteDuration& v, const uint8_t* bytes, uint32_t length) {
  if (length == 0) return true;
  void* grown = std::realloc(v.objects, size_t(v.objectsLength) + length);
  if (!grown) return false;
  v.objects = static_cast<uint8_t*>(grown);
  std::memcpy(v.objects + v.objectsLength, bytes, length);
  v.objectsLength += length;
  return true;
}

// Moves the pending objects into a value that has none yet.
bool takePending(TQNotationNoteDuration& v, std::vector<uint8_t>* pending) {
  if (!pending || pending->empty()) return true;
  if (!appendObjects(v, pending->data(), uint32_t(pending->size()))) return false;
  pending->clear();
  return true;
}

TQNotationNoteDuration* linkedValue(const ValueLink& link) {
  if (!link.set || link.track >= tonquillTracks.numTracks) return nullptr;
  NoteTrack& t = tonquillTracks.tracks[link.track];
  if (link.event >= t.numNotes) return nullptr;
  NotesFound& e = t.notes[link.event];
  return link.rest ? &e.restDurations[link.entry] : &e.noteDurations[link.entry];
}

void freshTuplet(KTTupletInfo& t) {
  t.ratio().SetExplicit(1, 1);
  t.unitCode = 0;
  t.remaining = 0;
  t.endTime = 0;
  t.starting = false;
}

// The tuplet fields of a value, and whether it ends the tuplet.
void writeTupletFields(TQNotationNoteDuration& v, KTTupletInfo& tuplet) {
  v.tupletNum = uint8_t(tuplet.GetNumerator());
  v.tupletDen = uint8_t(tuplet.GetDenominator());
  if (tuplet.endTime != 0 && tuplet.remaining == 0) {
    v.tupletPosition = 2;
  } else if (tuplet.starting) {
    v.tupletPosition = 0;
    tuplet.starting = false;
  } else {
    v.tupletPosition = 1;
  }
  v.tupletUnitCode = tuplet.unitCode;
}

void endCompletedTuplet(KTTupletInfo& tuplet) {
  if (tuplet.endTime != 0 && tuplet.remaining == 0) {
    tuplet.ratio().SetExplicit(1, 1);
    tuplet.endTime = 0;
  }
}

bool isChosen(uint8_t mask, int voice) { return voice < 2 && (mask & (1 << voice)) != 0; }

// Everything the decoder keeps while walking the chosen rows.
class FormatDecoder {
 public:
  FormatDecoder(int32_t* barTypes, uint32_t* barLengths) : barTypes_(barTypes), barLengths_(barLengths) {}

  bool decodeRow(const RescoreStaves& row, int rowNumber);

 private:
  // --- per row ---
  bool handleObject(const uint8_t* o, int32_t offset, int32_t length);
  bool handleBarline(const uint8_t* o, int32_t offset);
  bool fillEmptySystem(int32_t offset);
  void handleClef(const uint8_t* o);
  void handleKeySig(const uint8_t* o);
  void handleTimeSig(const uint8_t* o);
  bool handleNote(const uint8_t* o, int32_t offset, int32_t length);
  bool handleRest(const uint8_t* o, int32_t offset, int32_t length);
  void handleGroup(const uint8_t* o);
  bool handleText(const uint8_t* o, int32_t length);
  void advanceVoice(int voice, uint32_t length);
  bool carryClefOrKey(const uint8_t* o, int32_t length);
  bool appendToLink(const ValueLink& link, const uint8_t* o, int32_t length);
  bool keepClosingClefs();
  void markBarline(TQNotationNoteDuration& v, uint32_t at, uint32_t moved);

  // Whether a note or rest follows the object at offset in the channel.
  bool valuesFollow(int32_t offset) const;
  bool equaliseTiming(int32_t offset, int32_t length, int voice);
  bool addImplicitRests(const bool fill[2], uint32_t target, int32_t barCount);

  uint32_t barLength() const { return uint32_t(numerator_) << code_ << 3; }
  int32_t* barEntry() { return barIndex_ >= 0 && barIndex_ < kMaxBarTypes ? &barTypes_[barIndex_] : nullptr; }
  int slot(int voice) const { return voice == 0 ? 0 : ((mask_ & 1) ? 1 : 0); }

  int32_t* barTypes_;
  uint32_t* barLengths_;
  // Carried from row to row.
  int32_t numerator_ = 4;
  int32_t code_ = 5;
  std::vector<uint8_t> pending_;
  // How many bytes of the pending objects stood before the barline last met.
  uint32_t pendingBeforeBarline_ = 0;
  ValueLink lastValue_;
  ValueLink lastNote_;
  // Per row.
  uint32_t track_ = 0;
  int staveNumber_ = 0;
  int rowNumber_ = 0;
  uint8_t mask_ = 0;
  const uint8_t* channel_ = nullptr;
  int32_t channelLength_ = 0;
  uint8_t version_ = 0;
  uint32_t time_[2] = {};
  bool sounding_[2] = {};
  uint32_t latest_ = 0;
  KTTupletInfo tuplet_[2];
  int32_t barIndex_ = 0;
  bool firstTimeSig_ = true;
  bool barOpen_ = false;
  bool timedSeen_ = false;
  bool afterEmptyRest_ = false;
  bool firstBar_ = true;  // no bar with values of this stave has been closed yet
  bool pickUp_ = false;   // the stave's first bar was shorter than its time signature
  int32_t multirestCount_ = 0;
  // Per track.
  int lastClefCode_ = -1, lastClefOctave_ = 0;
  int lastKeyCount_ = 999, lastKeySharps_ = 0;
};

bool FormatDecoder::decodeRow(const RescoreStaves& row, int rowNumber) {
  const uint32_t before = tonquillTracks.numTracks;
  TQAddTrack(before);
  if (tonquillTracks.numTracks != before + 1) return false;
  track_ = before;
  staveNumber_ = row.staveNumber;
  rowNumber_ = rowNumber;
  mask_ = row.voiceMask;
  for (int v = 0; v < 2; ++v) {
    time_[v] = 0;
    sounding_[v] = false;
    freshTuplet(tuplet_[v]);
  }
  latest_ = 0;
  barIndex_ = 0;
  firstTimeSig_ = true;
  barOpen_ = false;
  timedSeen_ = false;
  afterEmptyRest_ = false;
  firstBar_ = true;
  pickUp_ = false;
  multirestCount_ = 0;
  lastClefCode_ = -1;
  lastClefOctave_ = 0;
  lastKeyCount_ = 999;
  lastKeySharps_ = 0;

  if (staveNumber_ < 1 || staveNumber_ >= kScoreChannels) return true;
  channel_ = manuscriptArea[staveNumber_];
  channelLength_ = channel_ ? manuscriptPtr[staveNumber_] : 0;
  version_ = CurrentScoreVersion;
  int32_t offset = 0;
  while (offset < channelLength_) {
    const uint8_t* o = channel_ + offset;
    const int32_t length = objectLengthWithin(o, channelLength_ - offset, version_);
    if (length <= 0) break;
    if (!handleObject(o, offset, length)) return false;
    if (o[0] == kEndOfData) break;
    offset += length;
  }
  // Objects after the stave's last note or rest (a clef or key change closing the music) have
  // no value of this stave to go after; carried on, they would change the next stave's clef or
  // key at its first note. A clef change among them stays with the stave's last value, marked
  // as standing after it.
  if (!keepClosingClefs()) return false;
  pending_.clear();
  pendingBeforeBarline_ = 0;
  return true;
}

bool FormatDecoder::handleObject(const uint8_t* o, int32_t offset, int32_t length) {
  switch (objectClass(o[0])) {
    case kClassBarline:
      return handleBarline(o, offset);
    case kClassClef:
      handleClef(o);
      return true;
    case kClassKeySig:
      handleKeySig(o);
      return true;
    case kClassTimeSig:
      handleTimeSig(o);
      return true;
    case kClassNote:
      return handleNote(o, offset, length);
    case kClassRest:
      return handleRest(o, offset, length);
    case kClassGroup:
      handleGroup(o);
      return true;
    default:
      return handleText(o, length);
  }
}

// A system in which this stave has nothing: the bars of another stave's same system are counted
// (and their barlines recorded), and each chosen voice gets one rest standing for them.
bool FormatDecoder::fillEmptySystem(int32_t offset) {
  int other = 0;
  int32_t at = 0;
  int32_t bars = 0;
  if (getEmptyStaveReplacement(staveNumber_, offset, other, at, nullptr) && other >= 1 && other < kScoreChannels &&
      manuscriptArea[other]) {
    const uint8_t* d = manuscriptArea[other];
    const int32_t end = manuscriptPtr[other];
    bool noteSeen = false;
    bool noteInBar = false;  // a note or rest since the last barline
    while (at < end) {
      const uint8_t* p = d + at;
      if (p[0] == kEndOfSystem || p[0] == kEndOfData) break;
      const int32_t len = objectLengthWithin(p, end - at, version_);
      if (len <= 0) break;
      const int cls = objectClass(p[0]);
      if (cls == kClassBarline && (p[0] & 0x80) == 0) {
        int sub = objectSubtype(p[0]);
        const bool joins = barOpen_ && !noteInBar && sub <= 9 && barIndex_ > 0;
        if ((sub == 2 && !barOpen_ && !noteSeen && barIndex_ > 0) || (joins && sub == 2)) {
          --barIndex_;
          if (int32_t* e = barEntry()) {
            if (*e == '3' || *e == '4') sub = 4;
            *e = 0;
          }
        } else if (joins) {
          // As on the stave itself: a barline straight after another closes no bar.
          --barIndex_;
        } else {
          ++bars;
        }
        if (int32_t* e = barEntry()) {
          if ((*e == 0 || *e == '0') && sub <= 9) *e = '0' + sub;
        }
        if (sub <= 9) ++barIndex_;
        barOpen_ = true;
        noteInBar = false;
      } else if (cls == kClassNote || cls == kClassRest) {
        noteSeen = true;
        noteInBar = true;
      }
      at += len;
    }
  }
  KTTupletInfo fresh;
  freshTuplet(fresh);
  for (int v = 0; v < 2; ++v) {
    if (!isChosen(mask_, v)) continue;
    if (!addTonquillRest(track_, slot(v), 7, 0, bars, fresh, &pending_, &lastValue_, nullptr, slot(v) != 0))
      return false;
  }
  pendingBeforeBarline_ = 0;
  afterEmptyRest_ = true;
  firstBar_ = false;
  return true;
}

bool FormatDecoder::handleBarline(const uint8_t* o, int32_t offset) {
  int sub = objectSubtype(o[0]);
  if (o[0] == kEndOfSystem && !barOpen_) {
    if (!fillEmptySystem(offset)) return false;
  }
  if (!barOpen_ && !timedSeen_ && sub == 2 && barIndex_ > 0) {
    --barIndex_;
    if (int32_t* e = barEntry()) {
      if (*e == '3' || *e == '4') sub = 4;
      *e = 0;
    }
  } else if (barOpen_ && !timedSeen_ && sub <= 9 && barIndex_ > 0) {
    // A barline straight after another (a coda or repeat mark beside a double bar) closes no
    // bar of its own: the bars are laid out by their time, so an entry for a bar without any
    // would move every later barline one bar on. It joins the barline before it, a start
    // repeat after an end repeat becoming the end-and-start repeat.
    --barIndex_;
    if (sub == 2) {
      if (int32_t* e = barEntry()) {
        if (*e == '3' || *e == '4') sub = 4;
        *e = 0;
      }
    }
  }
  if (int32_t* e = barEntry()) {
    if ((*e == 0 || *e == '0') && sub <= 9) *e = '0' + sub;
  }
  if (sub != 16 && sub != 17 && sub != 18 && timedSeen_) {
    // A pick-up (a first bar shorter than the time signature) keeps the length its values give
    // it, and so does the last bar of a stave that opened with one (the bar completing it): rests
    // filling the pick-up to a whole bar would put every later value and barline late, and rests
    // filling the last bar would run the music on past its end. Their voices are still brought
    // level with each other at the barline.
    uint32_t target = barLength();
    const uint32_t reached = std::max(time_[0], time_[1]);
    if (firstBar_) {
      pickUp_ = reached < target;
      target = std::min(target, reached);
    } else if (pickUp_ && !valuesFollow(offset)) {
      target = std::min(target, reached);
    }
    firstBar_ = false;
    // The layout completes such a bar at this length, not at its time signature's.
    if (target < barLength() && barLengths_ && barIndex_ >= 0 && barIndex_ < kMaxBarTypes)
      barLengths_[barIndex_] = std::max(barLengths_[barIndex_], target);
    const bool both[2] = {true, true};
    if (!addImplicitRests(both, target, multirestCount_)) return false;
  }
  time_[0] = time_[1] = 0;
  sounding_[0] = sounding_[1] = false;
  latest_ = 0;
  multirestCount_ = 0;
  timedSeen_ = false;
  if (sub <= 9) {
    pendingBeforeBarline_ = uint32_t(pending_.size());
    ++barIndex_;
    barOpen_ = true;
  } else {
    barOpen_ = false;
  }
  return true;
}

bool FormatDecoder::valuesFollow(int32_t offset) const {
  for (int32_t at = offset; at < channelLength_;) {
    const uint8_t* p = channel_ + at;
    const int32_t len = objectLengthWithin(p, channelLength_ - at, version_);
    if (len <= 0) break;
    if (at > offset && (objectClass(p[0]) == kClassNote || objectClass(p[0]) == kClassRest)) return true;
    at += len;
  }
  return false;
}

bool FormatDecoder::appendToLink(const ValueLink& link, const uint8_t* o, int32_t length) {
  TQNotationNoteDuration* v = linkedValue(link);
  if (!v) return false;
  return appendObjects(*v, o, uint32_t(length));
}

// The clef changes left pending at the end of a stave go with the stave's last value, after it
// (from its trailingFrom); the layout draws them before the final barline.
bool FormatDecoder::keepClosingClefs() {
  if (!lastValue_.set || lastValue_.track != track_) return true;
  TQNotationNoteDuration* v = linkedValue(lastValue_);
  if (!v) return true;
  for (size_t at = 0; at < pending_.size();) {
    const uint8_t* o = pending_.data() + at;
    const int32_t len = objectLengthWithin(o, int32_t(pending_.size() - at), version_);
    if (len <= 0) break;
    if (objectClass(o[0]) == kClassClef) {
      const uint32_t from = v->objectsLength;
      if (!appendObjects(*v, o, uint32_t(len))) return false;
      if (v->trailingFrom == 0) v->trailingFrom = from + 1;
    }
    at += size_t(len);
  }
  return true;
}

// The pending objects (moved bytes of them) have just gone into v from byte `at` on: those met
// after the last barline are told apart from those before it, so that the layout draws a clef
// on the side of the barline where the score had it.
void FormatDecoder::markBarline(TQNotationNoteDuration& v, uint32_t at, uint32_t moved) {
  if (moved > 0 && pendingBeforeBarline_ < moved) v.barlineSplit = at + pendingBeforeBarline_ + 1;
  pendingBeforeBarline_ = 0;
}

// A changed clef or key goes with the rest that stands for an empty system when one was just
// written, else with the next note or rest.
bool FormatDecoder::carryClefOrKey(const uint8_t* o, int32_t length) {
  if (afterEmptyRest_ && linkedValue(lastValue_)) return appendToLink(lastValue_, o, length);
  pending_.insert(pending_.end(), o, o + length);
  return true;
}

void FormatDecoder::handleClef(const uint8_t* o) {
  const int code = clefCode(o), octave = clefOctaveShift(o);
  if (code == lastClefCode_ && octave == lastClefOctave_) return;
  lastClefCode_ = code;
  lastClefOctave_ = octave;
  carryClefOrKey(o, 2);
}

void FormatDecoder::handleKeySig(const uint8_t* o) {
  if (o[0] & 0x80) return;
  const int count = (o[0] >> 4) & 7, sharps = (o[0] >> 3) & 1;
  if (count == lastKeyCount_ && sharps == lastKeySharps_) return;
  lastKeyCount_ = count;
  lastKeySharps_ = sharps;
  carryClefOrKey(o, getnumbytes(o, version_));
}

void FormatDecoder::handleTimeSig(const uint8_t* o) {
  if (timeSigDeleted(o)) return;
  const int32_t num = timeSigNumerator(o), code = timeSigBeatCode(o);
  if (num != numerator_ || code != code_ || firstTimeSig_) {
    const int32_t length = getnumbytes(o, version_);
    pending_.insert(pending_.end(), o, o + length);
    numerator_ = num;
    code_ = code;
    firstTimeSig_ = false;
  }
}

void FormatDecoder::advanceVoice(int voice, uint32_t length) {
  KTTupletInfo& t = tuplet_[voice];
  const int64_t den = t.GetDenominator() > 0 ? t.GetDenominator() : 1;
  time_[voice] += uint32_t(int64_t(length) * t.GetNumerator() / den);
  if (t.endTime != 0) {
    // A value running past the tuplet's written length ends it.
    t.remaining = t.remaining > length ? t.remaining - length : 0;
    if (t.remaining == 0) time_[voice] = t.endTime;
  }
}

bool FormatDecoder::handleNote(const uint8_t* o, int32_t offset, int32_t length) {
  int32_t voice = 0, shape = 0, beat = 0, dots = 0, count = 0;
  bool sameTime = false, stemDown = false, small = false, arrhythmic = false;
  CBeatCounter duration;
  try {
    KTDocInterface::ReadNoteBlock(o, staveNumber_, voice, duration, shape, beat, dots, count, sameTime, stemDown,
                                  small, arrhythmic);
  } catch (...) {
    return true;  // a value the score cannot hold carries no time
  }
  if (voice >= 2) return true;
  const uint32_t units = beatUnitsOf(beat, dots);
  if (!sameTime && !equaliseTiming(offset, length, voice)) return false;
  if (!arrhythmic) {
    advanceVoice(voice, units);
    latest_ = std::max(latest_, time_[voice]);
  }
  if (isChosen(mask_, voice)) {
    const int s = slot(voice);
    int32_t first = -1;
    count = std::min<int32_t>(count, length - 5);
    for (int32_t i = 0; i < count; ++i) {
      const int32_t index = addTonquillNoteIfNecessary(track_, s, false);
      if (index < 0) return false;
      NoteTrack& t = tonquillTracks.tracks[track_];
      NotesFound& e = t.notes[index];
      e.arrhythmic = arrhythmic ? 1 : 0;
      if (i == 0) {
        e.chordLink = -1.0f;
        first = index;
      } else {
        t.notes[first].chordLink = float(first);
        e.chordLink = float(first);
        e.numRestDurations = -1;
      }
      e.numNoteDurations = 1;
      TQNotationNoteDuration& v = e.noteDurations[0];
      const uint32_t at = v.objectsLength, moved = uint32_t(pending_.size());
      if (!takePending(v, &pending_)) return false;
      markBarline(v, at, moved);
      uint8_t single[6] = {0x0C, o[1], o[2], o[3], o[4], o[5 + i]};
      if (!appendObjects(v, single, 6)) return false;
      lastValue_ = ValueLink{true, track_, uint32_t(index), false, 0};
      lastNote_ = lastValue_;
      v.beatCode = uint8_t(beat);
      v.dots = uint8_t(dots);
      writeTupletFields(v, tuplet_[voice]);
      e.numPitches = 1;
    }
  }
  endCompletedTuplet(tuplet_[voice]);
  timedSeen_ = true;
  afterEmptyRest_ = false;
  return true;
}

bool FormatDecoder::handleRest(const uint8_t* o, int32_t offset, int32_t length) {
  const int voice = restVoice(o);
  if (voice >= 2) return true;
  int beat = 0, dots = 0;
  int32_t barCount = 0;
  uint32_t units = 0;
  if (restIsMultirest(o)) {
    const int32_t count = multirestBars(o);
    units = barLength();
    if (count > 1) {
      for (int32_t k = 0; k < count - 1; ++k, ++barIndex_)
        if (int32_t* e = barEntry()) *e = '0';
    }
    barCount = count;
    multirestCount_ = count;
  } else {
    beat = restBeatCode(o);
    dots = restDots(o);
    if (beat == 7 && dots == 0 && barLength() == 1024) {
      units = barLength();
      barCount = 1;
    } else {
      units = beatUnitsOf(beat, dots);
    }
  }
  if (!restSameTime(o) && barCount == 0 && !equaliseTiming(offset, length, voice)) return false;
  advanceVoice(voice, units);
  if (barCount == 0) latest_ = std::max(latest_, time_[voice]);
  if (isChosen(mask_, voice)) {
    const uint32_t moved = uint32_t(pending_.size());
    if (!addTonquillRest(track_, slot(voice), beat, dots, barCount, tuplet_[voice], &pending_, &lastValue_, o, false))
      return false;
    if (TQNotationNoteDuration* v = linkedValue(lastValue_)) markBarline(*v, 0, moved);
  } else {
    endCompletedTuplet(tuplet_[voice]);
  }
  timedSeen_ = true;
  afterEmptyRest_ = false;
  return true;
}

void FormatDecoder::handleGroup(const uint8_t* o) {
  const int kind = groupKind(o);
  if (kind == kGroupSlur || kind == kGroupTie || kind == kGroupPedal || kind == kGroupOrnament) {
    pending_.insert(pending_.end(), o, o + getnumbytes(o, version_));
    return;
  }
  if (kind != kGroupTuplet) return;
  const int voice = groupVoice(o);
  if (voice >= 2) return;
  const uint32_t span = uint32_t(groupTime(o)) * 8;
  const uint32_t unit = uint32_t(tupletUnit(o)) * 8;
  const uint32_t count = uint32_t(tupletNotes(o));
  // A tuplet of no values gives no ratio.
  if (count == 0 || unit == 0) return;
  KTTupletInfo& t = tuplet_[voice];
  t.ratio().SetExplicit(int32_t(span / unit), int32_t(count));
  t.remaining = unit * count;
  int c = 0;
  while ((8u << c) < unit && c < 15) ++c;
  t.unitCode = uint8_t(c);
  t.endTime = time_[voice] + span;
  t.starting = true;
}

bool FormatDecoder::handleText(const uint8_t* o, int32_t length) {
  const int s = objectSubtype(o[0]);
  switch (s) {
    case 0: case 1: case 4: case 9: case 10: case 14: case 21: case 22: case 23:
      if (linkedValue(lastValue_)) return appendToLink(lastValue_, o, length);
      break;
    case 15: case 18: case 19:
      break;
    case 12:
      if (linkedValue(lastNote_)) return appendToLink(lastNote_, o, length);
      break;
    default:
      return true;
  }
  pending_.insert(pending_.end(), o, o + length);
  return true;
}

// The voices that start together at the object at `offset` are brought to a common start time.
bool FormatDecoder::equaliseTiming(int32_t offset, int32_t length, int voice) {
  bool present[2] = {voice == 0, voice == 1};
  for (int32_t at = offset + length; at < channelLength_;) {
    const uint8_t* p = channel_ + at;
    const int32_t len = objectLengthWithin(p, channelLength_ - at, version_);
    if (len <= 0) break;
    const int cls = objectClass(p[0]);
    if (cls == kClassBarline) break;
    if (cls == kClassNote) {
      if (!noteSameTime(p)) break;
      if (noteVoice(p) < 2) present[noteVoice(p)] = true;
    } else if (cls == kClassRest) {
      if (!restSameTime(p)) break;
      const bool wholeBar = restIsMultirest(p) || (restBeatCode(p) == 7 && restDots(p) == 0 && barLength() == 1024);
      if (!wholeBar && restVoice(p) < 2) present[restVoice(p)] = true;
    }
    at += len;
  }
  bool any = false;
  uint32_t t = 0;
  for (int v = 0; v < 2; ++v) {
    if (present[v] && sounding_[v]) {
      t = any ? std::max(t, time_[v]) : time_[v];
      any = true;
    }
  }
  if (!any) t = latest_;
  if (!addImplicitRests(present, t, 1)) return false;
  for (int v = 0; v < 2; ++v) sounding_[v] = present[v] || (sounding_[v] && time_[v] > t);
  return true;
}

// Pads the voices in `fill` to `target` with rests; a rest is hidden unless every chosen voice
// is padded together, and always in the second slot.
bool FormatDecoder::addImplicitRests(const bool fill[2], uint32_t target, int32_t barCount) {
  bool together = true;
  for (int v = 0; v < 2; ++v)
    if (isChosen(mask_, v) && (!fill[v] || time_[v] >= target)) together = false;
  KTTupletInfo fresh;
  freshTuplet(fresh);
  for (int v = 0; v < 2; ++v) {
    if (!fill[v]) continue;
    const bool chosen = isChosen(mask_, v);
    const bool hidden = !together || slot(v) != 0;
    if (target == barLength() && time_[v] == 0) {
      // The whole rest stands for the whole bar. In a bar of another length than a whole note's
      // it counts as one bar, as its length would otherwise be read as 1024 units.
      const int32_t bars = barCount == 0 && barLength() != 1024 ? 1 : barCount;
      if (chosen && !addTonquillRest(track_, slot(v), 7, 0, bars, fresh, nullptr, nullptr, nullptr, hidden))
        return false;
      time_[v] = barLength();
    }
    while (time_[v] < target) {
      TQNotationNoteDuration value;
      const uint32_t l = calcRestDurationFromBeatUnits(value, time_[v], target - time_[v], numerator_, code_);
      if (chosen &&
          !addTonquillRest(track_, slot(v), value.beatCode, value.dots, 0, fresh, nullptr, nullptr, nullptr, hidden))
        return false;
      time_[v] += l;
    }
  }
  return true;
}

// The page texts and the geometry of the first page.
void fillPageData(AbsolutePageData* pageData) {
  if (!pageData) return;
  std::free(pageData->textBytes);
  *pageData = AbsolutePageData();
  const int32_t length = manuscriptArea[0] ? manuscriptPtr[0] : 0;
  if (length > 0) {
    pageData->textBytes = static_cast<uint8_t*>(std::malloc(size_t(length)));
    if (pageData->textBytes) {
      std::memcpy(pageData->textBytes, manuscriptArea[0], size_t(length));
      pageData->textLength = uint32_t(length);
    }
  }
  pageData->pageWidth = openScan.pageWidth;
  pageData->pageHeight = openScan.pageHeight;
  // A page without a resolution has no staves area to measure.
  if (openScan.scannedDpi <= 0) return;
  impixtomm0_2 = 254.0 / openScan.scannedDpi * 0.5;
  Rect r;
  getStaveBorders(openScan, r);
  pageData->margins[0] = int16_t(int32_t(r.top * impixtomm0_2));
  pageData->margins[1] = int16_t(int32_t(r.left * impixtomm0_2));
  pageData->margins[2] = int16_t(pageData->pageHeight - int32_t(r.bottom * impixtomm0_2));
  pageData->margins[3] = int16_t(pageData->pageWidth - int32_t(r.right * impixtomm0_2));
}

}  // namespace

uint32_t beatUnitsOf(int beatCode, int dots) {
  const uint32_t base = 8u << beatCode;
  uint32_t units = base;
  for (int k = 1; k <= dots; ++k) units += base >> k;
  return units;
}

int32_t addTonquillNoteIfNecessary(uint32_t track, int slot, bool forRest) {
  NoteTrack& t = tonquillTracks.tracks[track];
  int32_t use = -1;
  for (int32_t i = int32_t(t.numNotes) - 1; i >= 0; --i) {
    if (t.notes[i].voice == slot) {
      const NotesFound& e = t.notes[i];
      if (e.numNoteDurations == 0 && !(forRest && e.numRestDurations == kMaxRestDurations)) use = i;
      break;
    }
  }
  if (use < 0) {
    if (!TQAddNote(track)) return -1;
    use = int32_t(tonquillTracks.tracks[track].numNotes) - 1;
  }
  NotesFound& e = tonquillTracks.tracks[track].notes[use];
  e.staveInTrack = 0;
  e.voice = uint8_t(slot);
  return use;
}

bool addTonquillRest(uint32_t track, int slot, int beatCode, int dots, int32_t barCount, KTTupletInfo& tuplet,
                     std::vector<uint8_t>* pending, ValueLink* lastLink, const uint8_t* restObject, bool hidden) {
  const int32_t index = addTonquillNoteIfNecessary(track, slot, true);
  if (index < 0) return false;
  NotesFound& e = tonquillTracks.tracks[track].notes[index];
  e.chordLink = -1.0f;
  e.numNoteDurations = 0;
  if (e.numRestDurations < 0) e.numRestDurations = 0;
  const int32_t entry = e.numRestDurations;
  TQNotationNoteDuration& v = e.restDurations[entry];
  v = TQNotationNoteDuration();
  if (!takePending(v, pending)) return false;
  if (restObject && !appendObjects(v, restObject, 2)) return false;
  if (lastLink) *lastLink = ValueLink{true, track, uint32_t(index), true, entry};
  v.beatCode = uint8_t(beatCode);
  v.dots = uint8_t(dots);
  v.barCount = barCount;
  writeTupletFields(v, tuplet);
  endCompletedTuplet(tuplet);
  v.hidden = hidden ? 1 : 0;
  e.numRestDurations += 1;
  return true;
}

uint32_t calcRestDurationFromBeatUnits(TQNotationNoteDuration& value, uint32_t position, uint32_t length,
                                       int32_t numerator, int32_t code) {
  value.tupletNum = value.tupletDen = 1;
  value.barCount = 0;
  const uint32_t beat = 8u << code;
  bool compound = false;
  int top = 8;
  if (numerator % 3 == 0) {
    compound = true;
    top = code;
  } else if (numerator % 2 != 0) {
    const float groups = float(int32_t(float(numerator) / 3.0f + 0.5f) * 3 - 3);
    const uint32_t split = uint32_t(int32_t(float(beat) * groups));
    if (position < split) {
      compound = true;
      top = code;
      if (split < position + length) length = split - position;
    } else {
      position -= split;
    }
  }
  auto choose = [&](int c, int d, uint32_t units) {
    value.beatCode = uint8_t(c);
    value.dots = uint8_t(d);
    return units;
  };
  for (int i = 0; i <= top && (8u << i) <= length; ++i) {
    const uint32_t group = compound && (8u << i) == beat ? 3 : 2;
    if ((position / (8u << i)) % group != 0) return choose(i, 0, 8u << i);
  }
  if (compound && length >= (12u << (top + 1)) && (position / beat) % 3 == 0)
    return choose(top + 1, 1, 12u << (top + 1));
  for (int k = top; k >= 0; --k)
    if ((8u << k) <= length) return choose(k, 0, 8u << k);
  return choose(0, 0, 8);
}

bool KTFormatDecode(const RescoreStaves* rows, int rowCount, int32_t* barTypes, AbsolutePageData* pageData,
                    uint32_t* barLengths) {
  DisplayPageInScore(1, false, true);
  fillPageData(pageData);
  const uint32_t firstTrack = tonquillTracks.numTracks;
  FormatDecoder decoder(barTypes, barLengths);
  int decoded = 0;
  for (int k = 0; k < rowCount; ++k) {
    if (rows[k].voiceMask == 0) continue;
    // Only five tracks exist: further chosen rows are not decoded.
    if (decoded == kMaxDecodedRows) break;
    ++decoded;
    if (!decoder.decodeRow(rows[k], k + 1)) {
      for (uint32_t t = firstTrack; t < tonquillTracks.numTracks; ++t) TQClearNotes(t);
      tonquillTracks.numTracks = firstTrack;
      Msgs_Report(0, kMsgNoMemory);
      return false;
    }
  }
  return true;
}
