/*
 * Walks the objects of one stave channel as a series of steps, in written order or in performance
 * order with repeats, numbered endings, segno, coda and fine. For a performance,
 * collectRepeatObjects first records every mark by page, system and bar, with the place each stave
 * reaches there, and PlayOrderWalker then takes that table. Each call of next first acts on the
 * barline, mark or new system that the previous call handed out, which may jump, and only then
 * reads another object. A stave whose system is empty borrows the barlines and time signatures of
 * another stave, so that its time still passes. Everything reads the channel memory in place, so
 * the channels must not change while a walk is under way.
 */
#include "Code/FileExporting/MIDIPlayOrder.h"

#include <algorithm>
#include <cstring>

#include "Code/FileExporting/MIDITables.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "platform/Choices.h"

namespace {

// A channel number out of range gives null, and channelEnd then gives 0, so a walk over it visits
// nothing.
const uint8_t* channelData(int c) { return c >= 0 && c < kScoreChannels ? manuscriptArea[c] : nullptr; }
int32_t channelEnd(int c) { return channelData(c) ? manuscriptPtr[c] : 0; }

// Steps through channel c from `from` to `to` in written order; f(object, offset) returns false
// to stop. A damaged object ends the walk.
template <typename F>
void walkWritten(int c, int32_t from, int32_t to, F&& f) {
  const uint8_t* data = channelData(c);
  if (!data) return;
  to = std::min(to, channelEnd(c));
  int32_t pos = std::max<int32_t>(from, 0);
  while (pos < to) {
    // The room left is passed along so that an object cut off by `to` can be told from a whole
    // one; a length of 0 or less would leave pos where it is and loop for ever.
    const int32_t len = objectLengthWithin(data + pos, to - pos, CurrentScoreVersion);
    if (len <= 0) return;
    if (!f(data + pos, pos)) return;
    pos += len;
  }
}

bool textEquals(const char16_t* a, const char16_t* b) { return _Uni_stricmp(a, b) == 0; }
bool textContains(const char16_t* text, const char16_t* word) {
  return stringContains(text, word, false, false, nullptr);
}

// A tempo from a tempo text or playable words: beats per minute, or -1 when the text sets none.
int32_t tempoFromText(const uint8_t* o, int32_t current) {
  const int subtype = objectSubtype(o[0]);
  if (subtype != kTextTempo && subtype != kTextDynamic) return -1;
  char16_t text[256];
  getTextRelative(o, text, 256);
  int value = 0;
  // A tempo text without a usable metronome value is not given up here: it goes on to be read as
  // playable words below.
  if (subtype == kTextTempo && retrieveTempo(text, &value, nullptr) && value > 0) return value;
  int code = 0;
  if (interpretMusicText(text, &code, &value)) {
    if (code == kPlayTempo && value > 0) return value;
    // A change is relative to the tempo in force and never falls below 1: at 100, a value of 20
    // gives 120 and a value of -120 gives 1.
    if (code == kPlayTempoChange) return std::max(1, current + value);
  }
  return -1;
}

}  // namespace

// Shared by the mark collector and the walker, so a state stored with a mark agrees with the one a
// walk would have there. Structure marks are turned away first because their bytes are not to be
// read as an object class.
void trackState(MusicState& state, const uint8_t* o) {
  const uint8_t b = o[0];
  if (isStructureMark(b)) return;
  switch (objectClass(b)) {
    case kClassClef:
      state.clef = (b >> 3) & 7;
      state.clefOctave = o[1] & 7;
      break;
    case kClassKeySig:
      // A key signature with bit 7 set changes nothing. Otherwise bit 3 tells sharps from flats
      // and bits 4 to 6 hold the count.
      if (!(b & 0x80)) {
        state.keySharps = (b & 0x08) != 0;
        state.keyCount = (b >> 4) & 7;
      }
      break;
    case kClassTimeSig:
      if (!timeSigDeleted(o)) {
        state.numerator = timeSigNumerator(o);
        state.code = timeSigBeatCode(o);
      }
      break;
    case kClassText: {
      const int32_t t = tempoFromText(o, state.tempo);
      if (t > 0) state.tempo = t;
      break;
    }
    default:
      break;
  }
}

// Staves are numbered from 1 in the loops here, so the lower bound of 1 means that there is no
// stave to visit.
int midiChannelCount() { return std::clamp(OpenPageChannelCount(), 1, kScoreChannels); }

void FillRepeatPosition(RepeatPosition& p, int32_t offset, int32_t page, int32_t system, int32_t bar, uint8_t borrowed,
                        int32_t borrowedFor, int32_t resume, int32_t channel, int32_t end) {
  p.offset = offset;
  p.page = page;
  p.system = system;
  p.bar = bar;
  p.borrowed = borrowed;
  p.borrowedFor = borrowedFor;
  p.resume = resume;
  p.channel = channel;
  p.end = end;
}

// Pass null for each value that is not wanted.
void ExtractRepeatPosition(const RepeatPosition& p, int32_t* offset, int32_t* page, int32_t* system, int32_t* bar,
                           uint8_t* borrowed, int32_t* borrowedFor, int32_t* resume, int32_t* channel, int32_t* end) {
  if (offset) *offset = p.offset;
  if (page) *page = p.page;
  if (system) *system = p.system;
  if (bar) *bar = p.bar;
  if (borrowed) *borrowed = p.borrowed;
  if (borrowedFor) *borrowedFor = p.borrowedFor;
  if (resume) *resume = p.resume;
  if (channel) *channel = p.channel;
  if (end) *end = p.end;
}

// Returns the first entry at the place, whatever its kind, or -1; collectRepeatObjects relies on
// this to keep one entry per place.
int RepeatObjectHere(const RepeatObject* objects, int count, int32_t bar, int32_t system, int32_t page) {
  for (int i = 0; i < count; ++i)
    if (objects[i].bar == bar && objects[i].system == system && objects[i].page == page) return i;
  return -1;
}

// Leaves `active` and `state` alone: the caller sets them, and usually barCounter and start as
// well, straight after.
void ResetRepeatPositions(Repeat& level) {
  level.start = RepeatPosition{};
  for (RepeatEnding& e : level.endings) e = RepeatEnding{};
  level.barCounter = -1;
  level.currentEnding = 0;
  level.inEnding = false;
  level.codaArmed = false;
  level.fineArmed = false;
}

// ---- empty staves ----

namespace {

// Offset just after the i-th system mark of channel c (0 for i = 0), or -1.
int32_t systemStart(int c, int i) {
  if (i == 0) return channelData(c) ? 0 : -1;
  int32_t found = -1;
  int seen = 0;
  walkWritten(c, 0, channelEnd(c), [&](const uint8_t* o, int32_t off) {
    // The mark takes one byte, so the system begins at the next offset. A channel with fewer than
    // i marks gives -1.
    if (o[0] == kEndOfSystem && ++seen == i) {
      found = off + 1;
      return false;
    }
    return true;
  });
  return found;
}

// Counts the system marks in front of offset, which is the index of the system that offset lies
// in; `inclusive` also counts a mark exactly at offset.
int systemsBefore(int c, int32_t offset, bool inclusive) {
  int n = 0;
  walkWritten(c, 0, channelEnd(c), [&](const uint8_t* o, int32_t off) {
    if (off > offset || (off == offset && !inclusive)) return false;
    if (o[0] == kEndOfSystem) ++n;
    return true;
  });
  return n;
}

}  // namespace

// Looks for the lowest numbered other stave that has something in the same system, and returns the
// offset where that system starts in it. The outputs are untouched when the result is false.
bool getEmptyStaveReplacement(int stave, int32_t offset, int& otherStave, int32_t& otherOffset,
                              const int32_t* minOffsets) {
  const int i = systemsBefore(stave, offset, false);
  const int n = midiChannelCount();
  for (int s = 1; s < n; ++s) {
    if (s == stave) continue;
    int32_t at = systemStart(s, i);
    const int32_t len = channelEnd(s);
    if (at < 0 || at >= len) continue;
    const uint8_t* d = channelData(s);
    const uint8_t b = d[at];
    // The stave is empty here as well: its system ends at once, its data ends, or a page mark is
    // followed directly by the end of the system or of the data.
    if (b == kEndOfSystem || b == kEndOfData || (b == kEndOfPage && (at + 1 >= len || d[at + 1] == kEndOfSystem)))
      continue;
    // The page mark stands in front of the system's first object, so step over it; a borrowed walk
    // would otherwise take it for the end of the system.
    if (b == kEndOfPage) ++at;
    otherStave = s;
    otherOffset = minOffsets ? std::max(at, minOffsets[s]) : at;
    return true;
  }
  return false;
}

// Adds up the bars of the replacement stave's system in ticks and returns 0 when no stave can
// stand in. numerator and code must come in with the signature in force; each time signature met
// updates them for the bars after it and for the caller.
int32_t getEmptyStaveTiming(int stave, int32_t offset, bool strictlyBefore, int32_t& numerator, int32_t& code) {
  int other = 0;
  int32_t at = 0;
  const int i = systemsBefore(stave, offset, !strictlyBefore);
  const int32_t probe = systemStart(stave, i) >= 0 ? systemStart(stave, i) : offset;
  if (!getEmptyStaveReplacement(stave, probe, other, at, nullptr)) return 0;
  // Where the system lies: its page and its place on the page. On the page shown, bars before
  // the playback start do not count.
  int32_t page = 1, systemOnPage = 0;
  walkWritten(stave, 0, probe, [&](const uint8_t* o, int32_t) {
    if (o[0] == kEndOfPage) {
      ++page;
      systemOnPage = 0;
    } else if (o[0] == kEndOfSystem) {
      ++systemOnPage;
    }
    return true;
  });
  const bool startPage = page == CurrentPage;
  int32_t barIndex = 0;
  int32_t ticks = 0;
  bool music = false;
  walkWritten(other, at, channelEnd(other), [&](const uint8_t* o, int32_t) {
    if (isStructureMark(o[0])) return false;
    const int cls = objectClass(o[0]);
    if (cls == kClassNote || cls == kClassRest) music = true;
    if (cls == kClassTimeSig && !timeSigDeleted(o)) {
      numerator = timeSigNumerator(o);
      code = timeSigBeatCode(o);
    }
    if (cls == kClassBarline && !(o[0] & 0x80)) {
      // A start repeat before the first note or rest only opens the system, so it neither adds
      // time nor counts as a bar.
      const bool leadingRepeat = objectSubtype(o[0]) == 2 && !music;
      const bool beforeStart = startPage && (systemOnPage < midiStartStave ||
                                             (systemOnPage == midiStartStave && barIndex < midiStartBar));
      // Code 5 is a crotchet beat, so 4/4 gives (4 << 5) * 8 = 1024 ticks, four crotchets of 256;
      // 6/8 with code 4 gives (6 << 4) * 8 = 768.
      if (!leadingRepeat && !beforeStart) ticks += (numerator << code) * 8;
      if (!leadingRepeat) ++barIndex;
    }
    return true;
  });
  return ticks;
}

// Replays the stave from its start in written order and reports the place and state after the last
// step before offset. With no such step the results stay at page 1, system 0, bar 0 and the
// starting tempo. False means only that offset lies outside the channel.
bool GetPageStaveBarPositionFromTrackAndPtr(int stave, int32_t offset, int32_t& page, int32_t& system, int32_t& bar,
                                            MusicState& state, uint8_t& borrowed, int32_t& borrowedFor,
                                            int32_t& resume) {
  if (offset > channelEnd(stave) || offset < 0) return false;
  PlayOrderWalker walker(stave, 0, channelEnd(stave), false, nullptr, 0);
  PlayStep step;
  page = 1;
  system = 0;
  bar = 0;
  state = MusicState{};
  state.tempo = MIDITempo;
  borrowed = 0;
  borrowedFor = 0;
  resume = -1;
  while (walker.next(step)) {
    // Steps borrowed from another stave carry that stave's offsets, which cannot be compared with
    // this one, so the channel is tested first.
    if (step.channel == stave && step.offset >= offset) break;
    page = step.page;
    system = step.system;
    bar = step.bar;
    state = walker.state();
    borrowed = step.borrowed ? 1 : 0;
    borrowedFor = step.borrowed ? stave : 0;
  }
  return true;
}

// Moves the caller's counters on to just after the next barline. When there is none before `to`
// the result is false, but the counters have still moved past the system and page marks met.
bool FillNextBarDetails(int channel, int32_t from, int32_t to, int32_t& bar, int32_t& system, int32_t& page) {
  bool found = false;
  walkWritten(channel, from, to, [&](const uint8_t* o, int32_t) {
    if (o[0] == kEndOfSystem) {
      ++system;
      bar = 0;
    } else if (o[0] == kEndOfPage) {
      ++page;
      system = 0;
      bar = 0;
    } else if (objectClass(o[0]) == kClassBarline && !(o[0] & 0x80)) {
      ++bar;
      found = true;
      return false;
    }
    return true;
  });
  return found;
}

// ---- collecting the marks ----

namespace {

// Position counting while walking a channel in written order.
struct Counter {
  int32_t page = 1, system = 0, bar = 0;
  MusicState state;
  // Must count just as PlayOrderWalker does, since marks are found again by comparing page, system
  // and bar. The bar number is the count of barlines passed in the system, so an object after the
  // second barline is in bar 2.
  void take(const uint8_t* o) {
    const uint8_t b = o[0];
    if (b == kEndOfSystem) {
      ++system;
      bar = 0;
      return;
    }
    if (b == kEndOfPage) {
      ++page;
      system = 0;
      bar = 0;
      return;
    }
    if (b == kEndOfData) return;
    if (objectClass(b) == kClassBarline && !(b & 0x80)) ++bar;
    trackState(state, o);
  }
};

// The kind of repeat object a channel object makes (9, 10, 12), or 0.
int markKind(const uint8_t* o) {
  const int cls = objectClass(o[0]);
  // A coda barline is kind 9 like the coda text, so both can serve as the target of a jump.
  if (cls == kClassBarline && o[0] == (9 << 3)) return 9;
  if (cls != kClassText) return 0;
  const int sub = objectSubtype(o[0]);
  return sub == kTextCoda || sub == kTextSegno || sub == kTextExtraByte ? sub : 0;
}

}  // namespace

// Works in two passes: the first lists the marks of all staves, the second goes through each stave
// again to note where it stands at each listed place. The second needs the finished list, because
// a stave may pass a place whose mark is held by a later one.
int collectRepeatObjects(RepeatObject* objects, const int32_t* starts, const int32_t* ends) {
  (void)starts;
  const int n = midiChannelCount();
  int count = 0;
  for (int s = 1; s < n; ++s) {
    Counter counter;
    counter.state.tempo = MIDITempo;
    walkWritten(s, 0, ends ? ends[s] : channelEnd(s), [&](const uint8_t* o, int32_t) {
      // Counted before the mark is looked at, so a coda barline is filed under the bar that
      // follows it, which is where the walker stands when it acts on it.
      counter.take(o);
      const int kind = markKind(o);
      if (kind == 0 || count >= kMaxRepeatObjects) return true;
      // The same mark is often written in several staves; the first stave to have it supplies the
      // text, and any other mark at that place is dropped.
      if (RepeatObjectHere(objects, count, counter.bar, counter.system, counter.page) >= 0) return true;
      RepeatObject& r = objects[count++];
      r = RepeatObject{};
      r.kind = uint8_t(kind);
      if (objectClass(o[0]) == kClassText) getTextRelative(o, r.text, kRepeatTextUnits);
      if (kind == 12) {
        const int32_t len = getnumbytes(o);
        // Used by afterMark as the length of the ending in bars; an object too short to hold the
        // byte gives 0.
        r.passes = len > 5 ? int8_t(o[5]) : 0;
      }
      r.bar = counter.bar;
      r.system = counter.system;
      r.page = counter.page;
      r.numerator = counter.state.numerator;
      r.code = counter.state.code;
      r.tempo = counter.state.tempo;
      return true;
    });
  }
  // Each stave's place at each mark: where it reaches the mark's bar, or just after the mark.
  for (int s = 1; s < n && s < kRepeatChannels; ++s) {
    Counter counter;
    counter.state.tempo = MIDITempo;
    const int32_t end = ends ? ends[s] : channelEnd(s);
    auto record = [&](int32_t offset, bool itself) {
      const int i = RepeatObjectHere(objects, count, counter.bar, counter.system, counter.page);
      if (i < 0) return;
      RepeatObjectStave& st = objects[i].stave[s];
      // The first place recorded in a bar stands, unless the stave holds the mark itself; then the
      // offset just after the mark replaces it, so that a jump lands past the mark and does not
      // meet it again.
      if (st.recorded && !itself) return;
      FillRepeatPosition(st.position, offset, counter.page, counter.system, counter.bar, 0, 0, -1, s, end);
      st.state = counter.state;
      st.recorded = true;
      // Once set this stays set; marksOfOtherStaves uses it to leave the mark to the stave's own
      // object.
      st.holds = st.holds || itself;
    };
    // Covers marks in the very first bar, which no barline or system mark comes before.
    record(0, false);
    walkWritten(s, 0, end, [&](const uint8_t* o, int32_t off) {
      counter.take(o);
      const int32_t after = off + getnumbytes(o);
      const int kind = markKind(o);
      if (kind != 0) {
        const int i = RepeatObjectHere(objects, count, counter.bar, counter.system, counter.page);
        record(after, i >= 0 && objects[i].kind == kind);
      } else if (o[0] == kEndOfSystem || o[0] == kEndOfPage ||
                 (objectClass(o[0]) == kClassBarline && !(o[0] & 0x80))) {
        record(after, false);
      }
      return true;
    });
  }
  return count;
}

// ---- the walk ----

PlayOrderWalker::PlayOrderWalker(int stave, int32_t start, int32_t end, bool performance, RepeatObject* objects,
                                 int objectCount)
    : stave_(stave),
      ownEnd_(std::min(end, channelEnd(stave))),
      performance_(performance && objects != nullptr),
      objects_(objects),
      objectCount_(objects ? objectCount : 0),
      data_(channelData(stave)),
      channel_(stave),
      pos_(std::max<int32_t>(start, 0)),
      end_(std::min(end, channelEnd(stave))) {
  state_.tempo = MIDITempo;
  // The table can serve one walk after another, so the count of jumps taken begins afresh for
  // each.
  for (int i = 0; i < objectCount_; ++i) objects_[i].used = 0;
  // The base level: an end repeat without a start repeat returns to the start of the music.
  ResetRepeatPositions(levels_[0]);
  // `active` is the number of returns still to make: 1 means that the passage is played twice.
  levels_[0].active = 1;
  levels_[0].barCounter = 0;
  levels_[0].start = here();
  levels_[0].state = state_;
  nLevels_ = 1;
}

// Takes in the borrowing too, so that a return to a repeat that began in a borrowed system goes
// back to the right channel and can still find its way home through resume_.
RepeatPosition PlayOrderWalker::here() const {
  RepeatPosition p;
  FillRepeatPosition(p, pos_, page_, system_, bar_, borrowed_ ? 1 : 0, borrowed_ ? stave_ : 0, resume_, channel_,
                     end_);
  return p;
}

void PlayOrderWalker::track(const uint8_t* o) { trackState(state_, o); }

void PlayOrderWalker::jumpTo(const RepeatPosition& p, const MusicState& s) {
  // A negative offset is a place that was never filled in; the jump is then dropped and the walk
  // goes straight on.
  if (p.offset < 0 || !channelData(p.channel)) return;
  channel_ = p.channel;
  data_ = channelData(p.channel);
  pos_ = p.offset;
  end_ = std::min(p.end, channelEnd(p.channel));
  borrowed_ = p.borrowed != 0;
  resume_ = p.resume;
  page_ = p.page;
  system_ = p.system;
  bar_ = p.bar;
  state_ = s;
  // The landing may be in the middle of a system, so a start repeat met next has to count as the
  // end of a bar, and the test for an empty system must not run.
  notesInSystem_ = true;
  checkEmpty_ = false;
  jumped_ = true;
}

int PlayOrderWalker::objectAt(int kind) const {
  for (int i = 0; i < objectCount_; ++i) {
    const RepeatObject& r = objects_[i];
    if (r.kind == kind && r.bar == bar_ && r.system == system_ && r.page == page_) return i;
  }
  return -1;
}

// Runs at the start of the call after the one that gave out the barline, with pos_ and bar_
// already past it. The order matters: numbered endings first, then the end repeat, then the start
// repeat.
bool PlayOrderWalker::afterBarline() {
  const int sub = pendingObject_[0] >> 3;
  if (sub == 9) {
    afterMark(objectAt(9));
    return true;
  }
  if (nLevels_ > 0) {
    Repeat& level = levels_[nLevels_ - 1];
    RepeatEnding& ending = level.endings[level.currentEnding];
    if (pendingBarEnd_ && level.inEnding && ending.length >= 0) {
      // Only barlines that close a bar count towards the length of the ending.
      ++level.barCounter;
      auto bracketAt = [&](int32_t b, int32_t s, int32_t p) {
        const int i = RepeatObjectHere(objects_, objectCount_, b, s, p);
        return i >= 0 && objects_[i].kind == 12;
      };
      // The next bracket may be filed under this place, or under bar 0 of the next system or page
      // when the line breaks at this barline.
      const bool bracketNext = bracketAt(bar_, system_, page_) || bracketAt(0, system_ + 1, page_) ||
                               bracketAt(0, 0, page_ + 1);
      // A bracket that follows closes the ending even before its length in bars is used up.
      if (level.barCounter >= ending.length || bracketNext) {
        ending.after = here();
        if (!bracketNext) {
          // The repeat is complete: the level starts again here.
          ResetRepeatPositions(level);
          level.active = 1;
          level.barCounter = 0;
          level.start = here();
          level.state = state_;
        } else if (level.currentEnding + 1 < kMaxEndings) {
          // Example with endings 1 and 2 of one bar each: after bar one of ending 1 the counter
          // reaches 1, currentEnding becomes 1 and the walk goes back. At bracket 1 the second
          // time, afterMark skips to the place saved in `after`, where bracket 2 begins.
          ++level.currentEnding;
          level.barCounter = -1;
          level.inEnding = false;
          jumpTo(level.start, level.state);
          // Leaving here keeps an end repeat on the same barline from using up a return of its
          // own.
          return true;
        }
      }
    }
  }
  if (sub == 3 || sub == 4) {
    if (nLevels_ > 0) {
      Repeat& level = levels_[nLevels_ - 1];
      // The first time through, active goes from 1 to 0 and the walk returns; the second time the
      // level is removed and the music goes on.
      if (level.active > 0) {
        --level.active;
        jumpTo(level.start, level.state);
        return true;
      }
      --nLevels_;
    }
  }
  // Subtype 4 both ends and starts a repeat, so it opens the new level only when the old one is
  // finished. The start lies just after the barline, so a return does not open the level again.
  // Beyond kMaxRepeatLevels a start is ignored.
  if ((sub == 2 || sub == 4) && nLevels_ < kMaxRepeatLevels) {
    Repeat& level = levels_[nLevels_++];
    level = Repeat{};
    ResetRepeatPositions(level);
    level.active = 1;
    level.barCounter = -1;
    level.start = here();
    level.state = state_;
  }
  return true;
}

void PlayOrderWalker::marksOfOtherStaves() {
  for (int i = 0; i < objectCount_; ++i) {
    const RepeatObject& r = objects_[i];
    // A mark that this stave holds is acted on when its own object is reached; taking it here as
    // well would act on it twice.
    if (r.bar != bar_ || r.system != system_ || r.page != page_ || r.stave[stave_].holds) continue;
    const int32_t before = pos_;
    const int beforeChannel = channel_;
    afterMark(i);
    // After a jump the remaining marks belong to a place the walk has left.
    if (pos_ != before || channel_ != beforeChannel || finished_) return;  // jumped or ended
  }
}

void PlayOrderWalker::afterMark(int index) {
  if (index < 0 || index >= objectCount_) return;
  RepeatObject& mark = objects_[index];
  const int kind = mark.kind;
  // The first other mark that fits, and only if this stave has a recorded place there, since the
  // jump needs its offset.
  auto target = [&](auto&& accept) -> int {
    for (int i = 0; i < objectCount_; ++i)
      if (i != index && accept(objects_[i]) && objects_[i].stave[stave_].recorded) return i;
    return -1;
  };
  if (kind == 12) {
    if (nLevels_ == 0) return;
    Repeat& level = levels_[nLevels_ - 1];
    int values[8];
    const int n = integersInString(mark.text, values, 8);
    for (int k = 0; k < n; ++k) {
      const int e = values[k] - 1;
      // Text numbers count from 1 and endings from 0. A bracket reading 1, 2 sets endings 0 and 1
      // to the same place; endings already played are not set again.
      if (e < 0 || e >= kMaxEndings || e < level.currentEnding) continue;
      level.endings[e].start = here();
      level.endings[e].length = mark.passes;
      level.endings[e].after = RepeatPosition{};
    }
    const RepeatEnding& current = level.endings[level.currentEnding];
    // Either this bracket holds the ending now due, or its start is known from elsewhere and the
    // walk goes there. Counting its bars begins at 0.
    if (current.start.offset >= 0) {
      if (current.start.offset != pos_ || current.start.channel != channel_) jumpTo(current.start, state_);
      level.barCounter = 0;
      // The ending now due has not been met yet, so the walk goes to where the previous one
      // stopped. The present state is kept, since the music simply continues there.
      level.inEnding = true;
    } else if (level.currentEnding > 0 && level.endings[level.currentEnding - 1].after.offset >= 0) {
      jumpTo(level.endings[level.currentEnding - 1].after, state_);
      level.barCounter = -1;
    }
    return;
  }
  if (kind == 10) {
    if (mark.text[0] == 0) return;  // a segno sign
    if (textEquals(mark.text, u"fine")) {
      // The word counts only after a jump whose text names it; on the first pass it is played
      // through.
      if (fineArmed_) finished_ = true;
      return;
    }
    if (mark.used > 0) return;
    const int t = target([](const RepeatObject& r) { return r.kind == 10 && r.text[0] == 0; });
    // Only a sign already passed is a target, so the jump always leads back; the instruction is
    // not marked as used when no jump is made.
    if (t < 0 || !reached_[t]) return;
    ++mark.used;
    jumpTo(objects_[t].stave[stave_].position, objects_[t].stave[stave_].state);
    if (textContains(mark.text, u"coda")) codaArmed_ = true;
    else if (textContains(mark.text, u"fine")) fineArmed_ = true;
    return;
  }
  // kind 9
  if (textContains(mark.text, u"to")) {
    // Ignored until a jump naming the coda has been taken, and then followed once.
    if (!codaArmed_ || mark.used > 0) return;
    const int t = target([](const RepeatObject& r) { return r.kind == 9 && !textContains(r.text, u"to"); });
    if (t < 0) return;
    ++mark.used;
    jumpTo(objects_[t].stave[stave_].position, objects_[t].stave[stave_].state);
  } else if (codaArmed_) {
    // With the coda armed, playing straight on into a coda mark ends the performance. A jump to
    // the coda lands beyond its mark and does not come through here.
    finished_ = true;
  }
}

// Returns true only when it has filled in a step of silence. Borrowing returns false, and next
// then reads its step from the other channel.
bool PlayOrderWalker::startBorrowingIfEmpty(PlayStep& step) {
  if (pos_ >= end_ || !data_ || data_[pos_] != kEndOfSystem) return false;
  int other = 0;
  int32_t at = 0;
  if (getEmptyStaveReplacement(stave_, pos_, other, at, nullptr)) {
    // Just past the own system mark; the end of borrowing counts on that mark lying at resume_ -
    // 1.
    resume_ = pos_ + 1;
    channel_ = other;
    data_ = channelData(other);
    pos_ = at;
    end_ = channelEnd(other);
    borrowed_ = true;
    return false;
  }
  // No stave has anything here: the system's time passes in silence.
  int32_t numerator = state_.numerator, code = state_.code;
  int32_t ticks = getEmptyStaveTiming(stave_, pos_, false, numerator, code);
  // With nothing to measure, one bar of the signature in force stands in for the system.
  if (ticks == 0) ticks = (state_.numerator << state_.code) * 8;
  step.silence = ticks;
  step.channel = channel_;
  step.offset = pos_;
  step.page = page_;
  step.system = system_;
  step.bar = bar_;
  return true;
}

void PlayOrderWalker::newSystem() {
  ++system_;
  bar_ = 0;
  notesInSystem_ = false;
  checkEmpty_ = true;
  // Marks that other staves hold in bar 0 have no barline before them to bring them up, so the new
  // system itself does.
  if (performance_) pending_ = kPosition;
}

// A barline ends a bar unless it is the coda barline or a start repeat before the system's music.
void PlayOrderWalker::takeBarline(const uint8_t* o, PlayStep& step) {
  const int sub = o[0] >> 3;
  step.barEnd = sub != 9 && !(sub == 2 && !notesInSystem_);
  // Every barline moves the bar number on, even one that ends no bar, to stay in step with the
  // table of marks.
  ++bar_;
  if (performance_) {
    pending_ = kBarline;
    pendingObject_ = o;
    pendingBarEnd_ = step.barEnd;
  }
}

// Gives out one step and returns false at the end of the music. The object pointer in the step,
// and the one kept for the next call, point into channel memory.
bool PlayOrderWalker::next(PlayStep& step) {
  step = PlayStep{};
  if (finished_ || !data_) return false;
  const Pending pending = pending_;
  pending_ = kNone;
  if (pending == kBarline) {
    const int32_t before = pos_;
    const int beforeChannel = channel_;
    afterBarline();
    // Looked at only when the barline itself caused no jump; otherwise the walk already stands at
    // another place.
    if (pos_ == before && channel_ == beforeChannel && !finished_) marksOfOtherStaves();
  } else if (pending == kMark) {
    afterMark(objectAt(objectSubtype(pendingObject_[0])));
  } else if (pending == kPosition) {
    marksOfOtherStaves();
  }
  if (finished_) return false;
  // Every jump is taken at most a bounded number of times; this stops a damaged score anyway.
  if (++steps_ > 64 * (ownEnd_ + 64) + 100000) return false;
  if (checkEmpty_ && !borrowed_) {
    // Cleared before the test, so that after a step of silence the next call reads the own system
    // mark instead of giving the silence again.
    checkEmpty_ = false;
    if (startBorrowingIfEmpty(step)) return true;
  }
  for (;;) {
    if (pos_ >= end_) {
      if (!borrowed_) return false;
      // a borrowed channel ended without its system mark: back to the own channel
      channel_ = stave_;
      data_ = channelData(stave_);
      pos_ = resume_;
      end_ = ownEnd_;
      borrowed_ = false;
      continue;
    }
    const uint8_t* o = data_ + pos_;
    const int32_t len = objectLengthWithin(o, end_ - pos_, CurrentScoreVersion);
    if (len <= 0) {
      finished_ = true;
      return false;
    }
    const int32_t offset = pos_;
    const int channel = channel_;
    pos_ += len;
    const uint8_t b = o[0];
    const int cls = objectClass(b);
    if (borrowed_) {
      if (isStructureMark(b)) {
        // The borrowed system ends: go on after the own empty system.
        channel_ = stave_;
        data_ = channelData(stave_);
        end_ = ownEnd_;
        pos_ = resume_;
        borrowed_ = false;
        newSystem();
        // The step shows the stave's own system mark, not the borrowed one, so the caller sees its
        // own channel move on.
        step.object = data_ + resume_ - 1;
        step.offset = resume_ - 1;
        step.channel = stave_;
      } else if (cls == kClassBarline || cls == kClassTimeSig || (performance_ && markKind(o) != 0)) {
        step.object = o;
        step.offset = offset;
        step.channel = channel;
        step.borrowed = true;
        if (cls == kClassTimeSig) track(o);
        if (cls == kClassBarline && !(b & 0x80)) {
          takeBarline(o, step);
        } else if (cls == kClassText && performance_) {
          pending_ = kMark;
          pendingObject_ = o;
        }
      } else {
        // Notes, rests and other objects of the borrowed stave are not this stave's music, so they
        // are passed over.
        continue;
      }
    } else {
      if (b == kEndOfData) continue;
      step.object = o;
      step.offset = offset;
      step.channel = channel;
      if (b == kEndOfSystem) {
        newSystem();
      } else if (b == kEndOfPage) {
        ++page_;
        // newSystem adds one, so the first system of the page is numbered 0.
        system_ = -1;
        newSystem();
      } else if (cls == kClassBarline && !(b & 0x80)) {
        takeBarline(o, step);
      } else if (cls == kClassNote || cls == kClassRest) {
        notesInSystem_ = true;
      } else {
        track(o);
        if (performance_ && cls == kClassText && markKind(o) != 0) {
          pending_ = kMark;
          pendingObject_ = o;
        }
      }
    }
    // Notes which marks have been passed, by place rather than by object, so a sign in another
    // stave counts too; a jump to a segno depends on it.
    for (int i = 0; i < objectCount_; ++i)
      if (objects_[i].bar == bar_ && objects_[i].system == system_ && objects_[i].page == page_) reached_[i] = true;
    step.page = page_;
    step.system = system_;
    step.bar = bar_;
    step.jumped = jumped_;
    step.state = state_;
    // Reported once, with the first object read after the jump.
    jumped_ = false;
    return true;
  }
}
