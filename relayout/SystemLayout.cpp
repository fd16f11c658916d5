/*
 * Lays out one system by moving its voices forward together, always those with the earliest
 * position next. After the opening clefs and keys, a loop alternates between placing the entries
 * of the chosen voices and closing bars that have become complete, until the music ends or the
 * line is full. Musical positions live in the caller's layout state, while right edges, stave room
 * and per-bar notes last for this system only. Two checkpoints, the start of the step and the last
 * bar that fitted, go into every end-of-line test. Trial and final runs share the arithmetic; only
 * final ones write records.
 */
#include "relayout/SystemLayout.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "document/NotePitch.h"
#include "document/StaveChannel.h"
#include "records/PageRecord.h"
#include "records/ScoreDocument.h"
#include "relayout/Decode.h"
#include "relayout/LayoutSteps.h"
#include "relayout/NoteBuilders.h"
#include "relayout/ValueTiming.h"

namespace {

struct Voice {
  uint32_t track;
  int stave;  // stave in the system
  int voice;
  int slot;   // flat voice slot
};

// A saved layout state with what goes with it.
struct Saved {
  LayoutVariables lv;
  bool pending = false;
  int16_t above[kMaxNoteTracks] = {};
  int16_t below[kMaxNoteTracks] = {};
  // The record counts at the time of saving, filled in for a final layout only; a trial writes no
  // records.
  int32_t notes = 0;
  int32_t symbols = 0;
};

// Treats a [track][1][2] array as flat, matching voiceSlotNumber: track 3, voice 1 is slot 7. This
// holds only while each track has one stave.
template <typename T>
T& at(T (&field)[kMaxNoteTracks][1][2], int slot) {
  return (&field[0][0][0])[slot];
}

// The barline closing the music: a final barline, unless the last bar ends with an end repeat (an
// end-and-start repeat has nothing left to start), which a final barline would drop.
int32_t closingBarType(int32_t lastBar) { return lastBar == '3' || lastBar == '4' ? '3' : '7'; }

int32_t pixels(double mm) { return int32_t(mm * double(openScan.scannedDpi) / 25.4); }

// Length of a value without its tuplet: 8 << code and its dots.
int32_t plainLength(const TQNotationNoteDuration& v) { return int32_t(beatUnitsOf(v.beatCode, v.dots)); }

// Serves a single system: it works directly on the caller's state, borrows the record arrays and
// staves, and sets most of its per-bar members only at construction, so a second run needs a new
// object.
class SystemLayout {
 public:
  SystemLayout(LayoutVariables* lv, bool* timeSigPending, signed char* transpose, KanteloObjects* objects,
               stave* staves, double width, double coefficient, bool final)
      : lv_(*lv), pending_(timeSigPending), transpose_(transpose), objects_(objects), staves_(staves),
        coefficient_(coefficient), final_(final && objects && staves) {
    const uint32_t n = std::min<uint32_t>(tonquillTracks.numTracks, kMaxNoteTracks);
    for (uint32_t t = 0; t < n; ++t) {
      // Left-out tracks get no voice at all, so they neither take room nor hold up the completion
      // of a bar.
      if (tonquillTracks.tracks[t].trackFlags & kTrackLeftOut) continue;
      for (int v = 0; v < g_numVoices[t] && v < 2; ++v)
        voices_.push_back({t, g_staveNumForTrack[t], v, voiceSlotNumber(int(t), 0, v)});
    }
    // A final layout starts at the left edge of the first stave, in the units of the positions; a
    // trial starts at 0. Since the limit shifts along, the same width is available in both.
    x0_ = final_ ? staves_[0].left * 25.4 / double(openScan.scannedDpi) : 0.0;
    limit_ = x0_ + width;
    // Without a collector the builders still need an object to refer to. This one has counts but
    // no record arrays, which is enough because output is off in that case.
    none_.counts = noneCounts_;
    if (!objects_) objects_ = &none_;
    std::memset(&blank_, 0, sizeof blank_);
    wholeRest_.beatCode = 7;
  }

  bool run(int16_t* rowHeights, int16_t* rowTops, double* remaining);

 private:
  int staveCount() const { return std::max<int>(1, g_numStavesPerSystem); }
  const stave& staveRecord(int s) const { return final_ ? staves_[s] : blank_; }
  NoteTrack& track(const Voice& v) const { return tonquillTracks.tracks[v.track]; }
  // A position at or past numNotes means the voice has run out. event() does not test this, so
  // callers must ask here first.
  bool hasEvent(const Voice& v) const { return at(lv_.notePos, v.slot) < track(v).numNotes; }
  NotesFound& event(const Voice& v) const { return track(v).notes[at(lv_.notePos, v.slot)]; }
  bool inRests(const Voice& v) const {
    const NotesFound& e = event(v);
    // A count of -1 means the event has no such list, as opposed to an empty one; the position is
    // compared as signed for that reason.
    return e.numRestDurations != -1 && int32_t(at(lv_.restPos, v.slot)) < e.numRestDurations;
  }
  bool inNotes(const Voice& v) const {
    const NotesFound& e = event(v);
    return e.numNoteDurations != -1 && int32_t(at(lv_.durationPos, v.slot)) < e.numNoteDurations;
  }
  // The voice's current entry: its next rest, else its next note value; null when none.
  TQNotationNoteDuration* entry(const Voice& v) const {
    if (!hasEvent(v)) return nullptr;
    NotesFound& e = event(v);
    // The rests of an event come before its notes, so a note value is current only once the rests
    // are used up.
    if (inRests(v)) return &e.restDurations[at(lv_.restPos, v.slot)];
    if (inNotes(v)) return &e.noteDurations[at(lv_.durationPos, v.slot)];
    return nullptr;
  }
  // The length that completes the bar being laid out: its own when the decoder kept it at one (a
  // pick-up and the bar completing it), else the time signature's.
  uint32_t completingLength() const {
    const int32_t bar = lv_.barNumber;
    const uint32_t own = bar >= 0 && bar < kMaxBarTypes ? lv_.barLengths[bar] : 0;
    return own != 0 ? own : barLength_;
  }
  void setBarLength() {
    // 3/4 gives 768 and 4/4 gives 1024. Without a valid denominator the length is 0.
    const double len = lv_.timeSigDen > 0 ? double(lv_.timeSigNum) / double(lv_.timeSigDen) * 1024.0 : 0.0;
    barLength_ = uint32_t(std::clamp(len, 0.0, 4294967295.0));
  }
  void save(Saved& s) const {
    copyLayoutVariables(&s.lv, &lv_);
    s.pending = *pending_;
    std::copy(above_, above_ + kMaxNoteTracks, s.above);
    std::copy(below_, below_ + kMaxNoteTracks, s.below);
    if (final_) {
      s.notes = objects_->counts[kCountNotes];
      s.symbols = objects_->counts[kCountSymbols];
    }
  }
  // The largest cursor and edge of a stave's voices.
  double staveX(int stave) const {
    double x = 0;
    for (const Voice& v : voices_)
      if (v.stave == stave) x = std::max(x, at(lv_.xPos, v.slot));
    return x;
  }
  double staveEdge(int stave) const {
    double x = 0;
    for (const Voice& v : voices_)
      if (v.stave == stave) x = std::max(x, at(edge_, v.slot));
    return x;
  }
  void setStave(int stave, double x, double edge) {
    // Voices that share a stave must agree on what is drawn there, so a clef, signature or barline
    // moves all of them.
    for (Voice& v : voices_)
      if (v.stave == stave) {
        at(lv_.xPos, v.slot) = x;
        at(edge_, v.slot) = edge;
      }
  }
  // Stands for the whole stave where clef, key and barline are drawn once; null for a stave
  // without voices, which callers skip.
  const Voice* firstOf(int stave) const {
    for (const Voice& v : voices_)
      if (v.stave == stave) return &v;
    return nullptr;
  }
  void resetAccidentals(int stave, uint32_t track) {
    const int32_t key = lv_.keySig[track];
    UpdateAccidentals(accidentals_[stave], key > 0, key < 0 ? -key : key, lv_.clef[track].current.type - 1);
  }
  bool checkEnd(double x) {
    // Passes the live state together with both checkpoints. When it reports the end of the line,
    // the callers return at once and place nothing more.
    return checkForEndOfLine(final_ ? objects_ : nullptr, &lv_, &step_->lv, &bar_->lv, step_->notes,
                             step_->symbols, bar_->notes, bar_->symbols, highestVoice_, above_, below_,
                             step_->above, step_->below, bar_->above, bar_->below, pending_, step_->pending,
                             bar_->pending, x, limit_, barsInSystem_, changesFit_, edge_, final_);
  }
  // Moves a voice on by one bar of its whole-bar rest entry, on the given positions.
  template <typename Positions>
  void consumeRestBar(const Voice& v, Positions& state) const;
  // Whether the voice's next entry, on the given positions, is a whole-bar rest that may merge.
  template <typename Positions>
  bool restBarAhead(const Voice& v, const Positions& state) const;
  bool musicEnded() const;
  void openingClefs();
  void closingClefs();
  void opening();
  // One step; false when the line is full.
  bool step();
  // After a step: completed bars, rests, end of music; 0 go on, 1 music ended, -1 line full.
  int afterStep();

  LayoutVariables& lv_;
  bool* pending_;
  signed char* transpose_;
  KanteloObjects* objects_;
  KanteloObjects none_;
  int32_t noneCounts_[kKanteloCountEntries] = {};
  stave* staves_;
  stave blank_;
  double coefficient_;
  bool final_;
  double x0_ = 0, limit_ = 0;
  std::vector<Voice> voices_;
  // Pixels needed above and below each stave. They start at a fixed share of the stave height, are
  // handed to the note and rest builders by reference, and end up in the row heights.
  int16_t above_[kMaxNoteTracks] = {};
  int16_t below_[kMaxNoteTracks] = {};
  // Right end of the last object of each voice, while xPos in the layout state is where the next
  // one may start.
  double edge_[kMaxNoteTracks][1][2] = {};
  int32_t accidentals_[kMaxNoteTracks][32] = {};
  // The highest voice that has placed a note on the stave in this bar; it decides which whole-bar
  // rests are drawn.
  uint8_t highestVoice_[kMaxNoteTracks] = {};
  // Set when a barline falls inside an event that is still being written; the accidentals then
  // stay in force until its last value.
  bool resetPending_[kMaxNoteTracks] = {};
  // What a step has used per voice: note values, ordinary rests, bars of whole-bar rest. The
  // positions move on by these only when the step is accepted.
  int32_t counters_[kMaxNoteTracks * 2][3] = {};
  std::vector<int> wholeBarList_;  // indexes into voices_
  // A note or a drawn rest has been placed in the current bar (room besides its whole-bar rests).
  bool barDrawn_ = false;
  // The rest entry behind each voice in wholeBarList_, or null for a voice that has run out of
  // events.
  TQNotationNoteDuration* wholeBarEntry_[kMaxNoteTracks * 2] = {};
  uint32_t barsInSystem_ = 0;
  // The right end reported by the builders in the previous step, handed to the builders of the
  // next one.
  double carry_ = 0;
  uint32_t barLength_ = 0;
  bool changesFit_ = false;
  // Takes the place of an entry for voices that have none but still need a bar's rest.
  TQNotationNoteDuration wholeRest_;
  std::unique_ptr<Saved> step_ = std::make_unique<Saved>();
  std::unique_ptr<Saved> bar_ = std::make_unique<Saved>();
};

// Takes any object with the four position arrays, so the search for bars to merge can run ahead on
// a copy and the live state can follow later by the same rules.
template <typename Positions>
void SystemLayout::consumeRestBar(const Voice& v, Positions& state) const {
  NoteTrack& t = track(v);
  uint32_t& notePos = at(state.notePos, v.slot);
  if (notePos >= t.numNotes) return;
  NotesFound& e = t.notes[notePos];
  uint32_t& restPos = at(state.restPos, v.slot);
  uint32_t& into = at(state.barsIntoRest, v.slot);
  if (e.numRestDurations == -1 || int32_t(restPos) >= e.numRestDurations) return;
  ++into;
  // An entry of 4 bars is left after the fourth call; until then only the bar count within it
  // moves.
  if (int32_t(into) >= e.restDurations[restPos].barCount) {
    ++restPos;
    into = 0;
  }
  const bool restsDone = e.numRestDurations == -1 || int32_t(restPos) >= e.numRestDurations;
  const bool notesDone = e.numNoteDurations == -1 || int32_t(at(state.durationPos, v.slot)) >= e.numNoteDurations;
  // An event is finished when both its rests and its notes are used up. The inner positions must
  // return to 0, as they index the lists of the next event.
  if (restsDone && notesDone) {
    notePos = nextNoteInVoice(notePos, v.track, 0, uint8_t(v.voice));
    restPos = 0;
    at(state.durationPos, v.slot) = 0;
    into = 0;
  }
}

bool SystemLayout::musicEnded() const {
  for (const Voice& v : voices_) {
    if (!hasEvent(v)) continue;
    const NotesFound& e = event(v);
    const bool last = nextNoteInVoice(at(lv_.notePos, v.slot), v.track, 0, uint8_t(v.voice)) >= track(v).numNotes;
    // A voice is over when it has no event left, or stands on its last event with no note list and
    // an empty rest list. One voice with anything else keeps the music going.
    if (!(last && e.numNoteDurations == -1 && e.numRestDurations == 0)) return false;
  }
  return true;
}

// A system that starts with a bar whose first event carries a clef that stood after the bar's
// opening barline starts with that clef (the score had it there, at the start of a line).
void SystemLayout::openingClefs() {
  for (const Voice& v : voices_) {
    // A voice that is in the middle of a bar has no opening barline here, so its objects do not
    // concern the opening.
    if (at(lv_.barPos, v.slot) != 0) continue;
    const TQNotationNoteDuration* en = entry(v);
    if (!en || !en->objects) continue;
    // The objects of a multi-bar rest belong to its first bar and must not be applied again when a
    // system starts inside it.
    if (inRests(v) && en->barCount >= 2 && at(lv_.barsIntoRest, v.slot) != 0) continue;
    const uint32_t end = objectsBeforeValue(*en);
    for (uint32_t pos = 0; pos < end;) {
      const uint8_t* o = en->objects + pos;
      const int32_t len = objectLengthWithin(o, int32_t(end - pos), g_RescoreObjectsVersion);
      // A length of 0 or less would leave the walk standing still, so it ends here.
      if (len <= 0) break;
      if (objectClass(o[0]) == kClassClef && len >= 2 && standsAfterBarline(*en, pos))
        lv_.clef[v.track].current = Clef{clefCode(o) + 1, o[1] & 7};
      pos += uint32_t(len);
    }
  }
}

// A clef change that closed a stave's music, after its last note or rest, stands before the final
// barline. It takes no room of the line: the final barline stands at the line's end.
void SystemLayout::closingClefs() {
  for (int s = 0; s < staveCount(); ++s) {
    const Voice* first = firstOf(s);
    if (!first) continue;
    const NoteTrack& t = tonquillTracks.tracks[first->track];
    const TQNotationNoteDuration* closing = nullptr;
    // Searches backwards, so the last entry of the track with trailing objects is the one used.
    for (uint32_t i = t.numNotes; i-- > 0 && !closing;) {
      const NotesFound& e = t.notes[i];
      for (int32_t r = 0; r < e.numRestDurations && !closing; ++r)
        if (e.restDurations[r].trailingFrom != 0) closing = &e.restDurations[r];
      for (int32_t n = 0; n < e.numNoteDurations && !closing; ++n)
        if (e.noteDurations[n].trailingFrom != 0) closing = &e.noteDurations[n];
    }
    if (!closing || !closing->objects) continue;
    for (uint32_t pos = objectsBeforeValue(*closing); pos < closing->objectsLength;) {
      const uint8_t* o = closing->objects + pos;
      const int32_t len = objectLengthWithin(o, int32_t(closing->objectsLength - pos), g_RescoreObjectsVersion);
      if (len <= 0) break;
      pos += uint32_t(len);
      if (objectClass(o[0]) != kClassClef || len < 2) continue;
      lv_.clef[first->track].current = Clef{clefCode(o) + 1, o[1] & 7};
      // Keeps the clef left of the final barline. With the limit at 180 and the last object ending
      // by 175, a cursor past the line is cut to 179.5 and the clef runs from 176.5 to 179.5.
      double x = std::min(staveX(s), limit_ - 0.5), xEnd = staveEdge(s);
      addKanteloClef(*objects_, s, x, xEnd, lv_.clef[first->track].current, false, final_);
    }
  }
}

void SystemLayout::opening() {
  const int16_t room = int16_t(pixels(g_staveHeight * 0.66));
  for (int s = 0; s < kMaxNoteTracks; ++s) above_[s] = below_[s] = room;
  // A slur still open when the previous system ended keeps its slot: its last note, in this
  // system or a later one, ends it. Every other slot is cleared.
  for (int t = 0; t < kMaxNoteTracks; ++t)
    for (int v = 0; v < 2; ++v)
      for (int k = 0; k < kSlurSlots; ++k) {
        // Only a final layout carries slurs over; a trial clears every slot.
        const bool carried = final_ && lv_.tupletActive[t][0][v][k] && lv_.tupletRemaining[t][0][v][k] > 0;
        if (!carried) {
          lv_.tupletActive[t][0][v][k] = 0;
          lv_.tupletRemaining[t][0][v][k] = 0;
        }
        lv_.tupletFirstNote[t][0][v][k] = carried ? kSlurFromEarlierSystem : 0;
        lv_.tupletMark[t][0][v][k] = 0;
      }
  // Ties, unlike slurs, are not carried into the new system.
  std::memset(lv_.tieOpen, 0, sizeof lv_.tieOpen);
  std::memset(lv_.tieStartNote, 0, sizeof lv_.tieStartNote);
  for (const Voice& v : voices_) at(lv_.xPos, v.slot) = at(edge_, v.slot) = x0_ + 2.0;
  setBarLength();
  // Has to come before the clefs are drawn, since it may change the clef that each stave opens
  // with.
  openingClefs();
  for (int s = 0; s < staveCount(); ++s) {
    const Voice* first = firstOf(s);
    if (!first) continue;
    double& x = at(lv_.xPos, first->slot);
    double& xEnd = at(edge_, first->slot);
    addKanteloClef(*objects_, s, x, xEnd, lv_.clef[first->track].current, true, final_);
    addKanteloKeySig(*objects_, s, x, xEnd, lv_.keySig[first->track], final_);
    resetAccidentals(s, first->track);
  }
  // Staves with wide key signatures push the others along, so that the music starts at one
  // position on all of them.
  double x = 0, e = 0;
  for (int s = 0; s < staveCount(); ++s)
    if (const Voice* first = firstOf(s)) {
      x = std::max(x, at(lv_.xPos, first->slot));
      e = std::max(e, at(edge_, first->slot));
    }
  for (const Voice& v : voices_) {
    at(lv_.xPos, v.slot) = x;
    at(edge_, v.slot) = e;
  }
  if (lv_.barNumber > 0) {
    const int32_t previous = layoutBarType(lv_, lv_.barNumber - 1);
    // A start repeat, alone or as half of an end-and-start repeat, must be shown again where the
    // repeated music begins, at the head of the new line.
    if (previous == '2' || previous == '4') {
      for (int s = 0; s < staveCount(); ++s) {
        const Voice* first = firstOf(s);
        if (!first) continue;
        double bx = at(lv_.xPos, first->slot), bEnd = at(edge_, first->slot);
        addKanteloBarline(*objects_, s, bx, bEnd, '2', final_);
        setStave(s, bx, bEnd);
      }
    }
  }
  for (const Voice& v : voices_) {
    at(lv_.xPos, v.slot) += 2.0;
    at(edge_, v.slot) = at(lv_.xPos, v.slot);
  }
  // The first end-of-line test needs a last-bar state even before any bar is complete; with no bar
  // in the system yet this is the state after the opening.
  save(*bar_);
  changesFit_ = false;
  barsInSystem_ = 0;
  carry_ = 0;
  barDrawn_ = false;
}

bool SystemLayout::step() {
  // Taken before anything moves, so that a step that overruns the line can be given up whole.
  save(*step_);
  VoiceToUpdate list[kMaxLayoutVoices];
  const uint32_t count = findVoicesWithEarliestNotes(&lv_, edge_, list, nullptr, nullptr);
  std::vector<const Voice*> chosen;
  // The pointers lead into voices_, which no longer grows after construction; wholeBarList_ also
  // relies on that order.
  for (uint32_t i = 0; i < count; ++i)
    for (const Voice& v : voices_)
      if (v.track == list[i].track && v.voice == list[i].voice) chosen.push_back(&v);

  // Changes carried by the entries.
  double changeEnd = 0;
  for (const Voice* vp : chosen) {
    const Voice& v = *vp;
    TQNotationNoteDuration* en = entry(v);
    if (!en || !en->objects) continue;
    // A multi-bar rest brings its changes with its first bar only; in later bars they have already
    // been drawn.
    if (inRests(v) && en->barCount >= 2 && at(lv_.barsIntoRest, v.slot) != 0) continue;
    bool drewTime = false;
    const uint32_t end = objectsBeforeValue(*en);
    for (uint32_t pos = 0; pos < end;) {
      const uint8_t* o = en->objects + pos;
      const int32_t len = objectLengthWithin(o, int32_t(end - pos), g_RescoreObjectsVersion);
      if (len <= 0) break;
      pos += uint32_t(len);
      const int cls = objectClass(o[0]);
      double x = staveX(v.stave), xEnd = staveEdge(v.stave);
      if (cls == kClassKeySig) {
        if (barsInSystem_ == 0 && at(lv_.barPos, v.slot) == 0) continue;
        if (!(o[0] & 0x80)) lv_.keySig[v.track] = keySignatureValue(o[0]);
        // A change: a key of no accidentals here cancels the old one and must stay in the channel.
        addKanteloKeySig(*objects_, v.stave, x, xEnd, lv_.keySig[v.track], final_, true);
        changeEnd = std::max(changeEnd, x);
        setStave(v.stave, x, xEnd);
      } else if (cls == kClassTimeSig && len >= 2) {
        lv_.timeSigNum = timeSigNumerator(o);
        // The low three bits hold the denominator as a power of two counted down from 7: 5 gives 4
        // and 4 gives 8.
        lv_.timeSigDen = 1 << (7 - (o[1] & 7));
        setBarLength();
        const double before = x;
        addKanteloTimeSig(*objects_, v.stave, x, xEnd, lv_.timeSigNum, lv_.timeSigDen, (o[1] >> 5) & 1,
                          (o[1] & 0x08) != 0, drewTime, final_);
        drewTime = true;
        // Measured from the position before the signature, because an inline signature leaves x
        // where it was and would otherwise seem to take no room.
        changeEnd = std::max(changeEnd, before + timeSigWidth(lv_.timeSigNum, lv_.timeSigDen, (o[1] & 0x08) != 0));
        setStave(v.stave, x, xEnd);
      } else if (cls == kClassClef && len >= 2) {
        const Clef clef{clefCode(o) + 1, o[1] & 7};
        const bool barStart = at(lv_.barPos, v.slot) == 0;
        if (barStart) {
          // At the bar's first event: a clef that stood before the bar's opening barline was drawn
          // with that barline; one that stood after it is drawn here, after the barline, unless
          // the clef in force already is that clef (the opening of a system shows it).
          if (!standsAfterBarline(*en, pos - uint32_t(len))) continue;
          const Clef& current = lv_.clef[v.track].current;
          if (clef.type == current.type && clef.octave == current.octave) continue;
        }
        lv_.clef[v.track].current = clef;
        addKanteloClef(*objects_, v.stave, x, xEnd, clef, false, final_);
        setStave(v.stave, x, xEnd);
      }
    }
  }
  // The flag tells whether the last-bar state is one saved here, with the changes: it stays so
  // through the following steps of the bar, until a completed bar saves that state anew.
  if (changeEnd > 0 && changeEnd <= limit_) {
    save(*bar_);
    changesFit_ = true;
  }

  // A common position, with room for accidentals.
  double start = 0;
  for (const Voice* vp : chosen) {
    const Voice& v = *vp;
    // Only notes on ordinary staves ask for room for accidentals; rests and tablature do not widen
    // the gap.
    if (lv_.tabStave[v.track] || !hasEvent(v) || inRests(v) || !inNotes(v)) continue;
    int32_t accidental = 0;
    getKanteloNoteData(&event(v).noteDurations[0], nullptr, &accidental, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr);
    const double room = accidental == 0 ? 0.0 : (accidental <= 4 ? 3.8 : 5.3);
    // With xPos 40, edge 38 and an accidental needing 3.8, the note starts at 41.8. The largest
    // such start then holds for all chosen voices, which keeps simultaneous notes aligned.
    start = std::max(start, std::max(at(lv_.xPos, v.slot), at(edge_, v.slot) + room));
  }
  // Zero means that no note asked for a position, and the voices stay where they are.
  if (start != 0)
    for (const Voice* vp : chosen) at(lv_.xPos, vp->slot) = start;

  // Place each voice's entry.
  double carryOut = 0;
  for (size_t i = 0; i < chosen.size(); ++i) {
    const Voice& v = *chosen[i];
    int32_t* counters = counters_[v.slot];
    // Takes the length of the entry off what remains in each of the voice's five slots. A slot
    // with 256 left ends with a quarter note of 256; a longer entry stops at 0 instead of going
    // below.
    auto runDown = [&](int32_t length) {
      for (int k = 0; k < 5; ++k) {
        int32_t& r = lv_.tupletRemaining[v.track][0][v.voice][k];
        if (r == 0) continue;
        r = std::max(0, r - length);
        if (r == 0) lv_.tupletActive[v.track][0][v.voice][k] = 0;
      }
    };
    if (!hasEvent(v)) {
      // A voice without events counts a full bar at once, since the bar could otherwise never
      // become complete for all voices.
      at(lv_.barPos, v.slot) += barLength_;
      highestVoice_[v.stave] = 0;
      wholeBarList_.push_back(int(&v - voices_.data()));
      wholeBarEntry_[v.slot] = nullptr;
      continue;
    }
    NotesFound& e = event(v);
    const stave& st = staveRecord(v.stave);
    if (inRests(v)) {
      TQNotationNoteDuration& r = e.restDurations[at(lv_.restPos, v.slot)];
      if (r.barCount == 0) {
        ++counters[1];
        const uint32_t units = calcBeatUnitsFromDuration(&r, true);
        const bool last = int32_t(at(lv_.restPos, v.slot)) + 1 == e.numRestDurations && e.numNoteDurations == -1 &&
                          nextNoteInVoice(at(lv_.notePos, v.slot), v.track, 0, uint8_t(v.voice)) >= track(v).numNotes;
        // A hidden rest takes up time but no room, and does not count as something drawn in the
        // bar.
        if (r.hidden != 1) {
          barDrawn_ = true;
          double maxEnd = carryOut;
          addKanteloRest(*objects_, st, v.stave, v.voice, at(lv_.xPos, v.slot), at(edge_, v.slot), carry_, maxEnd,
                         above_[v.stave], below_[v.stave], &r, 0, 0, last, coefficient_, limit_, final_);
          carryOut = maxEnd;
        }
        runDown(plainLength(r));
        at(lv_.barPos, v.slot) += units;
      } else {
        // Only noted here: a whole-bar rest is centred in its bar, whose width is not known before
        // the other voices are placed.
        ++counters[2];
        runDown(int32_t(barLength_));
        at(lv_.barPos, v.slot) += barLength_;
        wholeBarList_.push_back(int(&v - voices_.data()));
        wholeBarEntry_[v.slot] = &r;
      }
      continue;
    }
    if (!inNotes(v)) continue;
    const int32_t valueIndex = int32_t(at(lv_.durationPos, v.slot));
    TQNotationNoteDuration& n = e.noteDurations[valueIndex];
    ++counters[0];
    const uint32_t units = calcBeatUnitsFromDuration(&n, true);
    if (!lv_.tabStave[v.track]) {
      int32_t line = 0;
      getKanteloNoteData(&n, &line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr);
      for (size_t j = 0; j < chosen.size(); ++j) {
        const Voice& o = *chosen[j];
        if (j == i || o.stave != v.stave || !hasEvent(o) || inRests(o) || !inNotes(o)) continue;
        const TQNotationNoteDuration& on = event(o).noteDurations[at(lv_.durationPos, o.slot)];
        int32_t otherLine = 0;
        getKanteloNoteData(&on, &otherLine, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr);
        if (otherLine == line + 1) {
          at(lv_.xPos, v.slot) += 2.55;
          break;
        }
        // Heads on the same line are separated if either value is a whole note or longer. The
        // voice test makes the higher-numbered voice move, not both.
        if (otherLine == line && (n.beatCode > 6 || on.beatCode > 6) && o.voice < v.voice) {
          at(lv_.xPos, v.slot) += 2.9;
          break;
        }
      }
    }
    SlurSlots slots{lv_.tupletActive[v.track][0][v.voice], lv_.tupletRemaining[v.track][0][v.voice],
                    lv_.tupletFirstNote[v.track][0][v.voice], lv_.tupletMark[v.track][0][v.voice]};
    // Starts from the end reached so far in this step, so the maximum runs through all voices,
    // while each builder still gets the end of the previous step in carry_.
    double maxEnd = carryOut;
    addKanteloNote(*objects_, st, v.stave, v.track, at(lv_.xPos, v.slot), at(edge_, v.slot), carry_, maxEnd,
                   above_[v.stave], below_[v.stave], slots, lv_.tieOpen[v.track][0][v.voice],
                   lv_.tieStartNote[v.track][0][v.voice], accidentals_[v.stave], lv_.clef[v.track].current,
                   lv_.keySig[v.track], transpose_ ? transpose_[v.track] : 0, at(lv_.notePos, v.slot), valueIndex,
                   coefficient_, lv_.tabStave[v.track], limit_, final_);
    carryOut = maxEnd;
    barDrawn_ = true;
    runDown(plainLength(n));
    // An arrhythmic event is drawn and takes room on the line, but adds nothing to the time in the
    // bar.
    if (!e.arrhythmic) at(lv_.barPos, v.slot) += units;
    highestVoice_[v.stave] = uint8_t(std::max<int>(highestVoice_[v.stave], v.voice));
    // The reset put off at the barline happens now that the last value of the event has been
    // written.
    if (resetPending_[v.stave] && valueIndex + 1 >= e.numNoteDurations) {
      resetAccidentals(v.stave, v.track);
      resetPending_[v.stave] = false;
    }
  }
  // Replaced only after the loop, so voices of the same step do not see each other's ends as
  // earlier objects.
  carry_ = carryOut;

  // The voices that come next start level.
  double maxX = 0;
  const uint32_t next = findVoicesWithEarliestNotes(&lv_, edge_, list, &maxX, nullptr);
  for (uint32_t i = 0; i < next; ++i) at(lv_.xPos, voiceSlotNumber(int(list[i].track), 0, list[i].voice)) = maxX;
  // The test comes before the positions are committed: when the line is full, the entries of this
  // step have not been counted as used.
  if (checkEnd(maxX)) return false;

  // Commit the entries used.
  for (const Voice& v : voices_) {
    int32_t* c = counters_[v.slot];
    if (hasEvent(v)) {
      NotesFound& e = event(v);
      uint32_t& restPos = at(lv_.restPos, v.slot);
      uint32_t& into = at(lv_.barsIntoRest, v.slot);
      into += uint32_t(c[2]);
      // Bars of rest are settled first, because finishing a multi-bar entry moves restPos on by
      // one; ordinary rests and note values are then added directly.
      if (c[2] != 0 && e.numRestDurations != -1 && int32_t(restPos) < e.numRestDurations &&
          int32_t(into) >= e.restDurations[restPos].barCount) {
        ++restPos;
        into = 0;
      }
      restPos += uint32_t(c[1]);
      at(lv_.durationPos, v.slot) += uint32_t(c[0]);
      const bool restsDone = e.numRestDurations == -1 || int32_t(restPos) >= e.numRestDurations;
      const bool notesDone = e.numNoteDurations == -1 || int32_t(at(lv_.durationPos, v.slot)) >= e.numNoteDurations;
      if (restsDone && notesDone) {
        at(lv_.notePos, v.slot) = nextNoteInVoice(at(lv_.notePos, v.slot), v.track, 0, uint8_t(v.voice));
        restPos = 0;
        at(lv_.durationPos, v.slot) = 0;
        into = 0;
      }
    }
    // Cleared for every voice, or the next step would count these entries a second time.
    c[0] = c[1] = c[2] = 0;
  }
  return true;
}

// The voice must still have an event, which the caller checks. The casts serve only to use at() on
// constant positions; nothing is changed.
template <typename Positions>
bool SystemLayout::restBarAhead(const Voice& v, const Positions& state) const {
  NoteTrack& t = track(v);
  const uint32_t notePos = at(const_cast<Positions&>(state).notePos, v.slot);
  const NotesFound& e = t.notes[notePos];
  const uint32_t restPos = at(const_cast<Positions&>(state).restPos, v.slot);
  if (e.numRestDurations == -1 || int32_t(restPos) >= e.numRestDurations) return false;
  const TQNotationNoteDuration& r = e.restDurations[restPos];
  if (r.barCount == 0) return false;
  // Objects matter only at the first bar of an entry. A clef or signature there must be drawn at
  // its own barline, so the bar cannot disappear into a merged rest.
  if (at(const_cast<Positions&>(state).barsIntoRest, v.slot) == 0 && r.objects) {
    // A clef closing the music after the rest does not keep it from merging.
    const uint32_t end = objectsBeforeValue(r);
    for (uint32_t pos = 0; pos < end;) {
      const uint8_t* o = r.objects + pos;
      const int32_t len = objectLengthWithin(o, int32_t(end - pos), g_RescoreObjectsVersion);
      if (len <= 0) return false;
      if (objectClass(o[0]) != kClassRest || len < 2 || (o[1] & 0x0C) != 0) return false;
      pos += uint32_t(len);
    }
  }
  return true;
}

int SystemLayout::afterStep() {
  const bool ended = musicEnded();
  bool complete = !voices_.empty();
  // A pick-up bar of one quarter completes at 256 even in 4/4. All voices must have got that far;
  // one that lags keeps the bar open.
  const uint32_t completing = completingLength();
  for (const Voice& v : voices_)
    if (at(lv_.barPos, v.slot) < completing) complete = false;
  if (ended || complete) {
    int multi = 1;
    // A bar whose only drawn objects are whole-bar rests, the other voices holding hidden rests
    // (the padding of a voice the stave leaves empty), gets the room of a bar of rests too: left
    // without room, its rest and barline would fall onto the barline before it. Only when every
    // voice rests may the bars merge into a multi-bar rest.
    const bool allWhole = !wholeBarList_.empty() && int32_t(wholeBarList_.size()) == g_numTotalVoices;
    if (!wholeBarList_.empty() && (allWhole || !barDrawn_)) {
      if (allWhole) {
        // Looks ahead on a copy of the positions, because a bar may turn out not to merge after
        // the search has already moved past it.
        struct Positions {
          uint32_t notePos[kMaxNoteTracks][1][2];
          uint32_t durationPos[kMaxNoteTracks][1][2];
          uint32_t restPos[kMaxNoteTracks][1][2];
          uint32_t barsIntoRest[kMaxNoteTracks][1][2];
        } copy;
        std::memcpy(copy.notePos, lv_.notePos, sizeof copy.notePos);
        std::memcpy(copy.durationPos, lv_.durationPos, sizeof copy.durationPos);
        std::memcpy(copy.restPos, lv_.restPos, sizeof copy.restPos);
        std::memcpy(copy.barsIntoRest, lv_.barsIntoRest, sizeof copy.barsIntoRest);
        for (;;) {
          bool any = false, merge = true;
          for (const Voice& v : voices_) {
            // A voice that has run out does not prevent merging, but when none has an event left
            // the search stops.
            if (at(copy.notePos, v.slot) >= track(v).numNotes) continue;
            any = true;
            if (!restBarAhead(v, copy)) merge = false;
          }
          if (!any || !merge) break;
          for (const Voice& v : voices_) consumeRestBar(v, copy);
          // A barline other than the plain '0' must be drawn, so merging ends before it. Four bars
          // of rest with plain barlines give multi = 4, with the bar number moved on by 3.
          if (layoutBarType(lv_, lv_.barNumber) != '0') break;
          ++lv_.barNumber;
          ++multi;
        }
      }
      const TQNotationNoteDuration* firstRest = &wholeRest_;
      for (const Voice& v : voices_)
        if (wholeBarEntry_[v.slot]) {
          firstRest = wholeBarEntry_[v.slot];
          break;
        }
      const double spacing = calcNoteSpacing(firstRest, coefficient_);
      // With spacing 4 and the edge at 30, a single bar of rest ends at 48 and a merged one at 58.
      for (const Voice& v : voices_)
        at(lv_.xPos, v.slot) = at(edge_, v.slot) + spacing + (multi == 1 ? 10.0 : 20.0) + spacing;
    }
    for (int index : wholeBarList_) {
      const Voice& v = voices_[size_t(index)];
      // The step has already used the first bar, so the live positions move on by multi - 1 bars.
      // This comes before the test below, as voices whose rest is not drawn must advance too.
      for (int k = 1; k < multi; ++k) consumeRestBar(v, lv_);
      // Draws the rest of voice 0 always, and that of voice 1 only when voice 1 also has notes in
      // the bar. A stave where both voices rest thus shows one rest.
      if (highestVoice_[v.stave] < v.voice) continue;
      const TQNotationNoteDuration* r = wholeBarEntry_[v.slot] ? wholeBarEntry_[v.slot] : &wholeRest_;
      // Centres the rest between the start of the bar and the current position; 1.625 is half a
      // note width. With 23 and 63 it is placed at 39.875.
      double x = ((at(bar_->lv.xPos, v.slot) - 3.0) + at(lv_.xPos, v.slot)) * 0.5 - 1.625;
      double xEnd = x, maxEnd = 0;
      int16_t& up = above_[v.stave];
      int16_t& down = below_[v.stave];
      addKanteloRest(*objects_, staveRecord(v.stave), v.stave, v.voice, x, xEnd, -1e9, maxEnd, up, down, r, 0, multi,
                     false, coefficient_, limit_, final_);
    }
    std::fill(std::begin(highestVoice_), std::end(highestVoice_), 0);
    wholeBarList_.clear();
  }
  double x = 0;
  for (const Voice& v : voices_) x = std::max(x, at(lv_.xPos, v.slot));
  // The room just given to whole-bar rests may have pushed the bar over the end of the line.
  if (checkEnd(x)) return -1;
  if (ended) {
    const int32_t type = closingBarType(layoutBarType(lv_, lv_.barNumber));
    closingClefs();
    for (int s = 0; s < staveCount(); ++s) {
      // The builder adds 1 unit before a barline, so starting at the limit less 1 puts the final
      // barline exactly at the limit on every stave.
      double bx = limit_ - 1, bEnd = 0;
      addKanteloBarline(*objects_, s, bx, bEnd, type, final_);
      for (const Voice& v : voices_)
        if (v.stave == s) at(edge_, v.slot) = bEnd;
    }
    ++lv_.barNumber;
    return 1;
  }
  if (!complete) return 0;

  // Room for the key and time changes the next bar opens with; clef changes are drawn now.
  double courtesy = 0;
  for (int s = 0; s < staveCount(); ++s) {
    double sum = 0;
    for (const Voice& v : voices_) {
      if (v.stave != s) continue;
      TQNotationNoteDuration* en = entry(v);
      if (!en || !en->objects) continue;
      if (inRests(v) && en->barCount >= 2 && at(lv_.barsIntoRest, v.slot) != 0) continue;
      const uint32_t end = objectsBeforeValue(*en);
      for (uint32_t pos = 0; pos < end;) {
        const uint8_t* o = en->objects + pos;
        const int32_t len = objectLengthWithin(o, int32_t(end - pos), g_RescoreObjectsVersion);
        if (len <= 0) break;
        pos += uint32_t(len);
        const int cls = objectClass(o[0]);
        // The widths add up within a stave and the widest stave counts: three sharps and a 4/4
        // signature need 8.4 + 6 = 14.4 units.
        if (cls == kClassKeySig && !(o[0] & 0x80)) {
          sum += keySigWidth(keySignatureValue(o[0]));
        } else if (cls == kClassTimeSig && len >= 2) {
          sum += timeSigWidth(timeSigNumerator(o), 1 << (7 - (o[1] & 7)), (o[1] & 0x08) != 0);
        } else if (cls == kClassClef && len >= 2 && !standsAfterBarline(*en, pos - uint32_t(len))) {
          // A clef that stood after the barline is drawn after it, with the bar's first event.
          lv_.clef[v.track].current = Clef{clefCode(o) + 1, o[1] & 7};
          double cx = staveX(s), cEnd = staveEdge(s);
          addKanteloClef(*objects_, s, cx, cEnd, lv_.clef[v.track].current, false, final_);
          setStave(s, cx, cEnd);
        }
      }
    }
    courtesy = std::max(courtesy, sum);
  }
  VoiceToUpdate list[kMaxLayoutVoices];
  double maxX = 0, maxEdge = 0;
  const uint32_t next = findVoicesWithEarliestNotes(&lv_, edge_, list, &maxX, &maxEdge);
  for (uint32_t i = 0; i < next; ++i) at(lv_.xPos, voiceSlotNumber(int(list[i].track), 0, list[i].voice)) = maxX;
  if (checkEnd(maxX)) return -1;

  const int32_t type = layoutBarType(lv_, lv_.barNumber);
  for (int s = 0; s < staveCount(); ++s) {
    const Voice* first = firstOf(s);
    if (!first) continue;
    double& bx = at(lv_.xPos, first->slot);
    double& bEnd = at(edge_, first->slot);
    addKanteloBarline(*objects_, s, bx, bEnd, type, final_);
    setStave(s, bx, bEnd);
  }
  // The new bar starts at 0 in every voice, whatever a voice had beyond the completing length.
  for (const Voice& v : voices_) at(lv_.barPos, v.slot) = 0;
  barDrawn_ = false;
  ++lv_.barNumber;
  ++barsInSystem_;
  if (const Voice* first = firstOf(0)) {
    const double fx = at(lv_.xPos, first->slot);
    // The bar becomes the new checkpoint if its barline starts within the limit and the changes
    // after it fit completely. With limit 180 and a plain barline, a cursor of 182 still passes.
    // Otherwise the earlier checkpoint stays in force.
    if (fx - (barlineWidth(type) + 1) <= limit_ && (courtesy <= 0 || fx + courtesy <= limit_)) {
      save(*bar_);
      changesFit_ = false;
      std::fill(std::begin(highestVoice_), std::end(highestVoice_), 0);
    }
  }
  for (int s = 0; s < staveCount(); ++s) {
    const Voice* first = firstOf(s);
    if (!first) continue;
    for (const Voice& v : voices_)
      if (v.stave == s && at(lv_.durationPos, v.slot) != 0) resetPending_[s] = true;
    if (!resetPending_[s]) resetAccidentals(s, first->track);
  }
  return 0;
}

bool SystemLayout::run(int16_t* rowHeights, int16_t* rowTops, double* remaining) {
  opening();
  // Without voices the music counts as ended at once, so callers that loop over systems come to a
  // stop.
  bool ended = voices_.empty();
  while (!ended) {
    if (!step()) break;
    const int r = afterStep();
    if (r < 0) break;
    if (r > 0) ended = true;
  }
  double x = x0_;
  for (const Voice& v : voices_) x = std::max(x, at(lv_.xPos, v.slot));
  // Measured from the furthest voice; planning uses this value to judge how well the line is
  // filled.
  if (remaining) *remaining = limit_ - x;
  const double h = g_staveHeight;
  const int rows = staveCount();
  for (int s = 0; s < rows; ++s) {
    if (rowHeights) {
      // Until heights have been measured, a row is 2.32 stave heights: 6 mm at 300 dpi gives 164
      // pixels.
      rowHeights[s] = int16_t(lv_.measuredHeights ? pixels(h) + above_[s] + below_[s] : pixels(h + 2 * 0.66 * h));
    }
    if (rowTops) rowTops[s] = int16_t(lv_.measuredHeights ? above_[s] : pixels(0.66 * h));
  }
  // A system of several staves gets three quarters of a stave height extra outside its first and
  // last rows. The first stave moves down by that amount within its row; the last row only grows
  // at the bottom.
  if (rows > 1) {
    if (rowHeights) {
      rowHeights[0] = int16_t(rowHeights[0] + pixels(0.75 * h));
      rowHeights[rows - 1] = int16_t(rowHeights[rows - 1] + pixels(0.75 * h));
    }
    if (rowTops) rowTops[0] = int16_t(rowTops[0] + pixels(0.75 * h));
  }
  return ended;
}

}  // namespace

bool layoutSystem(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, KanteloObjects* objects, stave* staves, double width, double coefficient,
                  int16_t* rowHeights, int16_t* rowTops, double* remaining, bool final) {
  (void)startPos;
  // Takes the flag when the caller passes none, so the layout can use the pointer without testing
  // it; its value is then dropped.
  bool pending = false;
  SystemLayout layout(lv, timeSigPending ? timeSigPending : &pending, transpose, objects, staves, width, coefficient,
                      final);
  return layout.run(rowHeights, rowTops, remaining);
}
