/*
 * Places notes and rests along a system and, when asked to write, fills the page's records for
 * them. The rest and note builders first settle x, the right edge and the room needed above and
 * below the stave, and only then append records, so a trial run moves along the line just as a
 * writing run does. Both hand a value's attached objects to one shared walker, once to measure and
 * once to write. Records refer to each other by table index, and slurs, ties and accidentals are
 * carried from call to call, so events have to arrive in time order.
 */
#include "relayout/NoteBuilders.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assembly/ChordNames.h"
#include "document/NotePitch.h"
#include "document/StaveChannel.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"
#include "records/ReadingGlobals.h"
#include "records/ScoreDocument.h"
#include "relayout/RelayoutState.h"
#include "relayout/ValueTiming.h"

namespace {

double pixelsPerMm() { return double(openScan.scannedDpi) / 25.4; }
// Drops the fraction: at 300 dpi, 2.4 mm is 28.3 pixels and gives 28. Positions that should fall
// on the nearest pixel use the rounded form below.
int32_t mmToPixels(double mm) { return int32_t(mm * pixelsPerMm()); }
int32_t mmToPixelsRounded(double mm) { return int32_t(std::lround(mm * pixelsPerMm())); }

int32_t staveMiddle(const stave& s) { return (s.top + s.bottom) / 2; }

// A new appenditure on a note or rest; null when it has ten already.
appenditure* newAppenditure(appenditure* apps, int16_t& count, int16_t type, int32_t link) {
  // Leaves count untouched when the list is full. A caller that writes through the result has to
  // test it or check the count beforehand.
  if (count >= kMaxAppenditures) return nullptr;
  appenditure& a = apps[count++];
  std::memset(&a, 0, sizeof a);
  a.type = type;
  a.link = link;
  return &a;
}

// Kind of the text record and appenditure code of a relative text subtype; false for others.
bool relativeTextKind(int subtype, uint16_t& kind, int16_t& code) {
  switch (subtype) {
    case 0: kind = 9; code = 24; return true;
    case 1: kind = 13; code = 19; return true;
    case 4: kind = 23; code = 28; return true;
    case 9: kind = 19; code = 25; return true;
    case 10: kind = 20; code = 26; return true;
    case 12: kind = 21; code = 27; return true;
    case 21: kind = 6; code = 20; return true;
    case 22: kind = 7; code = 21; return true;
    case 23: kind = 8; code = 22; return true;
    default: return false;
  }
}

// The two offset bytes of a relative text or chord diagram, in millimetres; dy kept within
// seven stave heights.
void relativeOffsets(const uint8_t* o, int32_t len, double& dx, double& dy) {
  // The offsets follow the text header, whose size depends on the version. An object too short to
  // hold them is placed at 0, 0.
  const int32_t h = textHeaderSize(g_RescoreObjectsVersion);
  dx = dy = 0;
  if (len < h + 2) return;
  dx = resolveNegativeFlag8(o[h]);
  const double limit = 7.0 * g_staveHeight;
  dy = std::clamp(double(resolveNegativeFlag8(o[h + 1])), -limit, limit);
}

// Writes a text into the short or the long texts; the appenditure link, or -1 when both are full.
// The box is (left, top) to (right, bottom), placed at y.
int32_t writeText(KanteloObjects& objects, const std::u16string& text, uint16_t kind, int16_t style, int32_t left,
                  int32_t top, int32_t right, int32_t bottom, int32_t y) {
  // Serves both record sizes. The record is zeroed and at most units - 1 characters are copied, so
  // the text keeps its closing zero and a longer one is cut.
  auto fill = [&](auto& t, int units) {
    std::memset(&t, 0, sizeof t);
    const size_t n = std::min(text.size(), size_t(units - 1));
    std::memcpy(t.text, text.data(), n * sizeof(char16_t));
    t.kind = kind;
    t.left = int16_t(left);
    t.top = int16_t(top);
    t.right = int16_t(right);
    t.bottom = int16_t(bottom);
    t.anchorY = int16_t(y);
    t.classification = style;
  };
  int32_t& n16 = objects.counts[kCountText16];
  // A text that leaves no room for the closing zero in a short record goes to the long texts, as
  // does any text once the short table is full.
  if (text.size() < size_t(kText16Units) && n16 < kMaxKanteloText16) {
    fill(objects.texts16[n16], kText16Units);
    return n16++;
  }
  int32_t& n256 = objects.counts[kCountText256];
  if (n256 >= kMaxKanteloText256) return -1;
  fill(objects.texts256[n256], kText256Units);
  // The added base tells long texts from short ones in a link: long text 3 is kLongTextLink + 3.
  return kLongTextLink + n256++;
}

}  // namespace

// Five lines enclose four gaps, so a stave 64 pixels high gives 16. With one line or none there is
// no height to divide, and the stored gap is used.
int16_t kanteloStaveGap(const stave& s) {
  if (s.lines > 1) return int16_t((s.bottom - s.top) / (s.lines - 1));
  return int16_t(s.gap);
}

// Works in one of two modes. With apps null it measures: above and below are raised and nothing is
// written, and noteTop is then an extent above the stave, not a page coordinate. With apps set it
// writes records and their appenditures and leaves the extents alone. slots may be null, and slurs
// are then passed over.
void addKanteloAttachedObjects(KanteloObjects* objects, const stave* staveRecord, const TQNotationNoteDuration* value,
                               appenditure* apps, int16_t* appCount, SlurSlots* slots, int32_t noteTop,
                               int32_t noteBottom, int32_t noteX, double systemEnd, int16_t* above,
                               int16_t* below) {
  const bool writing = apps != nullptr;
  if (writing ? (!objects || !staveRecord || !appCount) : (!above || !below)) return;
  const double halfStave = 0.5 * g_staveHeight;
  auto raise = [](int16_t* extent, double v) { *extent = int16_t(std::max<double>(*extent, v)); };
  const uint8_t version = g_RescoreObjectsVersion;

  walkValueObjects(value, [&](const uint8_t* o, int32_t len) {
    // Tested before each object so that no record is made without a place for its link. It is also
    // why the pedal and ornament branch can use newAppenditure's result without testing it.
    if (writing && *appCount >= kMaxAppenditures) return;
    const int cls = objectClass(o[0]);
    if (cls == kClassGroup && len >= 5) {
      const int kind = groupKind(o);
      if (kind == kGroupPedal || kind == kGroupOrnament) {
        if (!writing) {
          raise(above, noteTop + mmToPixels(2.4));
          return;
        }
        int16_t code = 0;
        if (kind == kGroupPedal && o[3] <= 1) code = int16_t(kAppPedalDown + o[3]);
        if (kind == kGroupOrnament && o[3] <= 4) code = int16_t(kAppOrnament + o[3]);
        appenditure* a = newAppenditure(apps, *appCount, code, -1);
        // Page y grows downward, so the minimum is the higher of the two tops and the mark clears
        // both note and stave.
        const int32_t base = std::min<int32_t>(noteTop, staveRecord->top);
        a->left = int16_t(noteX);
        a->right = int16_t(noteX + mmToPixels(3.6));
        a->top = int16_t(base - mmToPixels(2.4));
        a->bottom = int16_t(base - mmToPixels(1.6));
        return;
      }
      if (kind == kGroupSlur && writing && slots) {
        int free = 0;
        while (free < kSlurSlots && slots->open[free]) ++free;
        // Without a free slot or a free record the slur is dropped before any count has moved.
        if (free == kSlurSlots || objects->counts[kCountSlurs] >= kMaxKanteloSlurs) return;
        const int32_t index = objects->counts[kCountSlurs]++;
        slurtie& s = objects->slurs[index];
        std::memset(&s, 0, sizeof s);
        const bool upward = (o[4] & 0x80) != 0;
        s.x0 = int16_t(noteX + 1.625);
        // A provisional end; addKanteloNote replaces it on reaching the slur's last note.
        s.x1 = int16_t(noteX + 4.875);
        s.y0 = s.y1 = int16_t(upward ? noteTop - 2 : noteBottom + 2);
        s.apex = o[3];
        s.bulge = o[4];
        slots->open[free] = 1;
        // The slur's reach in beat units: the starting value's own length plus eight per unit of
        // group time, so a group time of 12 adds 96.
        slots->remaining[free] = int32_t(calcBeatUnitsFromDuration(value, false)) + groupTime(o) * 8;
        // The note being written is not counted yet, so the count is its index. In the same way
        // *appCount is the index of the appenditure about to be added, and has to be saved before
        // that happens.
        slots->startNote[free] = objects->counts[kCountNotes];
        slots->startApp[free] = *appCount;
        newAppenditure(apps, *appCount, kAppSlurStart, index);
      }
      return;
    }
    if (cls != kClassText) return;
    const int subtype = objectSubtype(o[0]);
    const int32_t h = textHeaderSize(version);
    uint16_t kind = 0;
    int16_t code = 0;
    if (relativeTextKind(subtype, kind, code)) {
      double dx, dy;
      relativeOffsets(o, len, dx, dy);
      if (!writing) {
        if (dy > 0) raise(above, mmToPixels(dy) - halfStave + mmToPixels(2.0));
        else raise(below, mmToPixels(-dy) - halfStave);
        return;
      }
      const std::u16string text = textOf(o, version);
      const int16_t style = subtype == 12 && len > h + 2 ? int16_t(o[h + 2]) : int16_t(0);
      const int32_t x = noteX + mmToPixels(dx);
      const int32_t y = staveMiddle(*staveRecord) - mmToPixelsRounded(dy);
      // The box is 1 mm wide per character, so five characters take 5 mm. The number is capped at
      // what a long record can hold.
      const size_t shown = std::min(text.size(), size_t(kText256Units - 1));
      const int32_t link = writeText(*objects, text, kind, style, x, y - mmToPixels(2.0),
                                     x + mmToPixels(double(shown)), y, y);
      if (link >= 0) newAppenditure(apps, *appCount, code, link);
      return;
    }
    if (subtype == kTextGuitarChord) {
      double dx, dy;
      relativeOffsets(o, len, dx, dy);
      if (!writing) {
        if (dy > 0) raise(above, mmToPixels(dy / 2) - halfStave + mmToPixels(10.0));
        else raise(below, mmToPixels(-dy / 2) - halfStave);
        return;
      }
      // Seven bytes have to follow the header: the two offsets and then the chord's data, which
      // starts at h + 2.
      if (len < h + 7 || objects->counts[kCountFrames] >= kMaxKanteloFrames) return;
      const GuitarChord chord = decodeGuitarChord(o + h + 2);
      const int32_t index = objects->counts[kCountFrames]++;
      guitarframe& f = objects->frames[index];
      std::memset(&f, 0, sizeof f);
      if (chord.showDiagram) {
        f.baseFret = uint8_t(chord.baseFret);
        for (int s = 0; s < 6; ++s) f.strings[s] = uint8_t(chord.strings[s]);
      } else {
        // A chord shown without its diagram has 0xFF for its base fret and its strings left at
        // zero.
        f.baseFret = 0xFF;
      }
      if (chord.showName) {
        const char16_t* name = constructGuitarChordSymbol(chord.root, chord.type, chord.bass);
        char16_t units[kText16Units] = {};
        // Stops one short of the zeroed buffer's end, so a long name is cut but still closed by a
        // zero.
        for (int i = 0; i < kText16Units - 1 && name[i]; ++i) units[i] = name[i];
        std::memcpy(f.spare, units, sizeof units);
      }
      const int32_t left = noteX + mmToPixels(dx);
      const int32_t bottom = staveMiddle(*staveRecord) - mmToPixels(dy);
      f.box[0] = int16_t(left);
      f.box[1] = int16_t(bottom - mmToPixels(10.0));
      f.box[2] = int16_t(left + mmToPixels(10.0));
      f.box[3] = int16_t(bottom);
      newAppenditure(apps, *appCount, kAppChordDiagram, index);
      return;
    }
    if (subtype == kTextFingering) {
      if (len < h + 5) return;
      const uint8_t* data = o + h;
      int numbers[10];
      int count = 0;
      // Keeps the non-zero digits in order, so unused places leave no hole in the stack.
      for (int i = 0; i < 10; ++i)
        if (fingeringDigit(data, i) != 0) numbers[count++] = fingeringDigit(data, i);
      if (!writing) {
        if (count > 0) raise(above, noteTop + mmToPixels(count * 2.4 + 2.2));
        return;
      }
      const int32_t base = std::min<int32_t>(noteTop, staveRecord->top);
      for (int i = 0; i < count; ++i) {
        // Each digit needs an appenditure of its own, so the room is tested again before a text
        // record is spent on it.
        if (*appCount >= kMaxAppenditures) return;
        char digits[8];
        std::snprintf(digits, sizeof digits, "%d", numbers[i]);
        const std::u16string text(digits, digits + std::strlen(digits));
        // Digits stack upward at 2.4 mm each. The third has its top 3 * 2.4 + 2.2 = 9.4 mm above
        // base, the same figure the measuring mode reserves for three digits.
        const int32_t top = base - mmToPixels((i + 1) * 2.4 + 2.2);
        // The kind has to agree with the table writeText will choose; a number's few characters go
        // to the long texts only when the short ones are full.
        const bool roomShort = objects->counts[kCountText16] < kMaxKanteloText16;
        const int32_t link = writeText(*objects, text, roomShort ? 16 : 256, 0, noteX, top,
                                       noteX + mmToPixels(3.6), top + mmToPixels(2.4), top + mmToPixels(2.4));
        if (link >= 0) newAppenditure(apps, *appCount, kAppFingering, link);
      }
      return;
    }
    if ((subtype == kTextCrescendo || subtype == kTextDiminuendo) && len >= h + 7) {
      const Hairpin pin = decodeHairpin(o + h);
      // The hairpin's figures are fifths of a millimetre (the spread tenths).
      const double sx = pin.startX / 5.0, sy = pin.startY / 5.0, ex = pin.endX / 5.0, ey = pin.endY / 5.0;
      const double op = pin.spread / 10.0;
      // A positive y lies above the stave's middle (the sense the score draws it in).
      if (!writing) {
        if (sy >= 0) raise(above, mmToPixels(sy) - halfStave);
        else raise(below, mmToPixels(-sy) - halfStave);
        return;
      }
      if (objects->counts[kCountHairpins] >= kMaxKanteloHairpins) return;
      const int32_t index = objects->counts[kCountHairpins]++;
      hairpin& hp = objects->hairpins[index];
      std::memset(&hp, 0, sizeof hp);
      const int32_t middle = staveMiddle(*staveRecord);
      const int32_t startX = int32_t(std::lround(noteX + sx * pixelsPerMm()));
      hp.x0 = int16_t(startX);
      hp.y0 = int16_t(std::lround(middle - sy * pixelsPerMm()));
      // The end is measured from the hairpin's start, not from the note: startX 10 and endX 50 are
      // 2 mm and 10 mm, so it closes 12 mm from the note. It is held at the system's end.
      hp.x1 = int16_t(std::min<int32_t>(int32_t(std::lround(startX + ex * pixelsPerMm())), kanteloPageX(systemEnd)));
      hp.y1 = int16_t(std::lround(middle - ey * pixelsPerMm()));
      hp.reserved = middle;
      // The opening goes into the low eight bits in pixels: a spread of 30 is 3 mm, which is 35 at
      // 300 dpi.
      hp.flags = kHairpinLinked | (uint32_t(std::lround(op * pixelsPerMm())) & 0xFF);
      newAppenditure(apps, *appCount, subtype == kTextCrescendo ? kAppHairpinCresc : kAppHairpinDim, index);
    }
  });
}

// Places one rest at x, or further right when that is too close to minX, and moves x on to where
// the next event may start. A barCount other than 0 makes it a rest of whole bars, which takes no
// spacing and leaves x at the rest's own start. Positions and extents are settled whether or not
// output is set. False means the symbol table was full, and x, xEnd, maxEnd and the extents have
// changed by then.
bool addKanteloRest(KanteloObjects& objects, const stave& staveRecord, int staveIndex, int voice, double& x,
                    double& xEnd, double minX, double& maxEnd, int16_t& aboveExtent, int16_t& belowExtent,
                    const TQNotationNoteDuration* value, uint8_t restFlag, int32_t barCount, bool endGap,
                    double spacing, double systemEnd, bool output) {
  x = std::max(x, minX + N_OVERLAPPADDING);
  xEnd = x + N_NOTEWIDTH;
  double advance = 0;
  if (barCount == 0) {
    advance = calcNoteSpacing(value, spacing);
    // Each code below 4 adds one more width: code 3 adds one, code 1 adds three.
    if (value->beatCode < 4) xEnd += N_SHORTRESTWIDTH * (4 - value->beatCode);
  }
  maxEnd = std::max(maxEnd, xEnd);
  addKanteloAttachedObjects(nullptr, nullptr, value, nullptr, nullptr, nullptr, 0, 0, 0, systemEnd, &aboveExtent,
                            &belowExtent);
  if (output) {
    if (objects.counts[kCountSymbols] >= kMaxKanteloSymbols) return false;
    symbol& s = objects.symbols[objects.counts[kCountSymbols]++];
    std::memset(&s, 0, sizeof s);
    // Codes up to 7 are added to 64, so 4 gives 68. Code 8 shares type 74 with rests of whole
    // bars, and anything higher falls back to 69.
    if (barCount != 0 || value->beatCode == 8) s.type = 74;
    else s.type = int16_t(value->beatCode <= 7 ? 64 + value->beatCode : 69);
    s.value = barCount != 0 ? barCount : value->dots;
    s.voice = int16_t(voice);
    s.restFlag = restFlag;
    s.staveInGroup = int16_t(staveIndex);
    s.left = kanteloPageX(x);
    s.right = kanteloPageX(xEnd);
    s.top = 4;
    s.bottom = 12;
    s.staveTop = staveRecord.top;
    s.gap = kanteloStaveGap(staveRecord);
    // Only a tuplet's first value carries the ratio, packed into the link: a num of 3 and a den of
    // 2 give 3 + 256 * 2 = 515, plus 65536 times the unit code. Equal figures change no length and
    // are left out.
    if (barCount == 0 && value->tupletPosition == 0 && value->tupletDen != 0 &&
        value->tupletNum != value->tupletDen)
      newAppenditure(s.appenditures, s.nAppend, kAppTupletStart,
                     value->tupletNum + 256 * value->tupletDen + 65536 * value->tupletUnitCode);
    if (barCount == 0) {
      int32_t mark = 0;
      getKanteloRestData(value, &mark);
      // The mark is used directly as an index, so it has to lie within 0 to 3.
      static const int16_t kRestMarks[4] = {0, 144, 146, 147};
      if (mark != 0) newAppenditure(s.appenditures, s.nAppend, kRestMarks[mark], 0);
    }
    // A rest has no head, so the stave's top serves as both note edges. With null slots no slur
    // starts from a rest.
    addKanteloAttachedObjects(&objects, &staveRecord, value, s.appenditures, &s.nAppend, nullptr, staveRecord.top,
                              staveRecord.top, s.left, systemEnd, nullptr, nullptr);
  }
  if (barCount == 0) {
    x = xEnd + advance;
    // Dots use up the spacing already granted: x moves only when they reach beyond it.
    if (value->dots > 0) {
      xEnd += N_NOTEDOTWIDTH * value->dots;
      x = std::max(x, xEnd);
    }
    if (endGap) x += 3.0;
  }
  return true;
}

namespace {

// What a chord member's value says about its note.
struct MemberNote {
  // On a tab stave addKanteloNote takes accidental as the position and line as the figure for
  // tabExtra.
  int32_t line = 0, accidental = 0, mark = 0, articulations = 0, notehead = 0;
  int8_t crossStave = 0, small = 0, arrhythmic = 0, stemDown = 0, beamed = 0, beamStart = 0;
};

// A chord member can hold fewer values than the event being laid out and then answers with its
// first one. A negative index is held at 0 too.
const TQNotationNoteDuration& memberValue(const NotesFound& e, int32_t valueIndex) {
  const int32_t i = valueIndex < e.numNoteDurations ? valueIndex : 0;
  return e.noteDurations[std::max(i, 0)];
}

}  // namespace

// Lays out one value of an event, with the other notes of its chord, as a single column. The
// members are gathered first because the column's width depends on all of them; then x is fixed,
// each member raises the extents and, with output set, gets a note record, and last x moves past
// the chord. An event held over several values takes one call per valueIndex, in rising order,
// joined by ties. slots, the two tie variables and accidentalState carry over between calls.
bool addKanteloNote(KanteloObjects& objects, const stave& staveRecord, int staveIndex, uint32_t track, double& x,
                    double& xEnd, double minX, double& maxEnd, int16_t& aboveExtent, int16_t& belowExtent,
                    SlurSlots& slots, int32_t& tieOpen, int32_t& tieStartNote, int32_t accidentalState[32],
                    Clef clef, int32_t keyCount, int8_t transpose, uint32_t event, int32_t valueIndex,
                    double spacing, bool tabStave, double systemEnd, bool output) {
  if (objects.counts && objects.counts[kCountNotes] > kMaxKanteloNotes) return false;
  const NoteTrack& nt = tonquillTracks.tracks[track];
  const NotesFound& ev = nt.notes[event];
  const TQNotationNoteDuration& v = ev.noteDurations[valueIndex];
  // Events made from a score carry their note objects; events of a track that holds only pitches
  // (no note object) are spelled from the pitch.
  bool noteObject = false;
  walkValueObjects(&v, [&](const uint8_t* o, int32_t) { noteObject = noteObject || objectClass(o[0]) == kClassNote; });
  const bool pitched = ev.numPitches > 0 && !noteObject;

  // 1-3: the stem and beam of the value, the head width and the chord's members.
  MemberNote first;
  getKanteloNoteData(&v, &first.line, &first.accidental, &first.crossStave, &first.mark, &first.articulations,
                     &first.small, &first.notehead, &first.arrhythmic, &first.stemDown, &first.beamed,
                     &first.beamStart);
  int8_t stemDown = first.stemDown, beamed = first.beamed, beamStart = first.beamStart;
  // Pitch-only events carry their stem and beam in other fields of the value: hidden means stem
  // down, a non-zero barCount means beamed, and a barCount of 1 starts the beam.
  if (pitched) {
    stemDown = v.hidden != 0;
    beamed = v.barCount != 0;
    beamStart = v.barCount == 1;
  }
  const bool arrhythmic = ev.arrhythmic != 0;
  double width = arrhythmic ? N_APPOGGIATURAWIDTH : N_NOTEWIDTH;

  uint32_t members[64];
  int memberCount = 0;
  members[memberCount++] = event;
  // A link of -1 marks a note outside any chord, so there is nothing to gather.
  if (ev.chordLink != -1.0f) {
    const float evEnd = ev.endTime;
    // A chord whose first note went into an event that already held the voice's rests has its other
    // notes appended after the events of the other voice made since; those events lie between the
    // chord's notes and are passed over, so the chord ends only at another event of its own voice.
    for (uint32_t i = event + 1; i < nt.numNotes && memberCount < 64; ++i) {
      const NotesFound& e = nt.notes[i];
      if (!TQNotePresent(&e, int32_t(track), 0.0f)) continue;
      if (e.staveInTrack != ev.staveInTrack || e.voice != ev.voice) continue;
      if (e.chordLink != ev.chordLink) break;
      // Among pitch-only events, one that starts when this event has ended is not part of the
      // chord even if its link matches.
      if (pitched && e.startTime >= evEnd) break;
      members[memberCount++] = i;
    }
  }
  MemberNote notes[64];
  for (int m = 0; m < memberCount; ++m) {
    MemberNote& n = notes[m];
    const NotesFound& e = nt.notes[members[m]];
    // Stem and beam are not asked for here, since the whole chord takes those of its first note.
    getKanteloNoteData(&memberValue(e, valueIndex), &n.line, &n.accidental, &n.crossStave, &n.mark,
                       &n.articulations, &n.small, &n.notehead, &n.arrhythmic, nullptr, nullptr, nullptr);
    if (pitched && e.numPitches > 0) {
      const int pitch = e.pitches[0].pitch - transpose;
      n.line = calcLine(pitch, keyCount, clef.type, clef.octave);
      const int alteration = calcAcc(pitch, keyCount);
      // Written only when it differs from the bar's state of the line.
      n.accidental = 0;
      if (accidentalState && accidentalState[n.line] != alteration) {
        static const int kCodeOf[5] = {5, 3, 1, 2, 4};  // -2..2: double flat, flat, natural, sharp, double sharp
        // An alteration of -1 picks code 3, a flat, which becomes appenditure 127 + 3 = 130
        // further down.
        n.accidental = kCodeOf[std::clamp(alteration, -2, 2) + 2];
        // A measuring call must not mark the accidental as shown, or the writing call after it
        // would leave the accidental out.
        if (output) accidentalState[n.line] = alteration;
      }
    }
  }
  if (!tabStave) {
    // Heads on neighbouring positions cannot share a column, so one such pair gives the whole
    // chord the double width. Tab staves skip this because line is not a position there.
    for (int a = 0; a < memberCount; ++a)
      for (int b = a + 1; b < memberCount; ++b)
        if (std::abs(notes[a].line - notes[b].line) == 1)
          width = arrhythmic ? N_DOUBLEAPPOGIATURAWIDTH : N_DOUBLENOTEWIDTH;
  }

  // 4.
  x = std::max(x, minX + N_OVERLAPPADDING);
  xEnd = x + width;
  maxEnd = std::max(maxEnd, xEnd);

  const int16_t gap = kanteloStaveGap(staveRecord);
  const double staveMm = tabStave ? g_staveHeight / 3.0 : g_staveHeight * 0.25;
  // One stave space in pixels; half of it is one position up or down.
  const int32_t step = int32_t(staveMm * pixelsPerMm());
  const int32_t half = step / 2;
  int32_t stem = 0;
  // Codes 0, 1 and 2 get stems of 7, 6 and 5 steps, codes 3 to 6 get 3 steps, and higher codes
  // have no stem.
  if (v.beatCode <= 2) stem = step * (7 - v.beatCode);
  else if (v.beatCode <= 6) stem = step * 3;

  // 5. A tie pending from a note of this chord belongs to the chord: its other notes neither end it
  // nor start another.
  const int32_t chordFirst = output ? objects.counts[kCountNotes] : 0;
  for (int m = 0; m < memberCount; ++m) {
    const MemberNote& n = notes[m];
    const NotesFound& e = nt.notes[members[m]];
    const TQNotationNoteDuration& mv = memberValue(e, valueIndex);
    const int32_t position = tabStave ? n.accidental : n.line;
    const int8_t cross = n.crossStave == 1 ? -1 : (n.crossStave == 2 ? 1 : 0);
    // b: extents above and below the stave.
    int32_t up = (position - 19) * half;
    int32_t down = (13 - position) * half;
    if (stemDown) down += stem;
    else up += stem;
    aboveExtent = int16_t(std::max<int32_t>(aboveExtent, up));
    belowExtent = int16_t(std::max<int32_t>(belowExtent, down));
    // Here the two extents take the place of the note's page coordinates. The call comes before
    // the output test so that both kinds of run reserve the same room.
    addKanteloAttachedObjects(nullptr, nullptr, &mv, nullptr, nullptr, nullptr, up, down, 0, systemEnd, &aboveExtent,
                              &belowExtent);
    if (!output) continue;

    // c: the note record; past 4096 counted notes it goes into the spare record, uncounted.
    int32_t& count = objects.counts[kCountNotes];
    const int32_t index = count;
    note& r = objects.notes[index];
    std::memset(&r, 0, sizeof r);
    r.value = v.beatCode;
    r.dots = v.dots;
    r.displacement = e.voice;
    r.staveInGroup = int16_t(staveIndex);
    r.linePos = int16_t(position);
    if (tabStave) r.tabExtra = uint8_t(n.line);
    r.stemDown = uint8_t(stemDown);
    r.beamed = uint8_t(beamed);
    r.flagOrRightBeam = uint8_t(beamStart);
    r.stemUpLeft = r.stemUpRight = r.stemDownLeft = r.stemDownRight = 3;
    const uint16_t info = uint16_t(Tailstart * SlightShift);
    r.stemUpLeftInfo = r.stemUpRightInfo = r.stemDownLeftInfo = r.stemDownRightInfo = info;
    r.staveTop = staveRecord.top;
    r.gap = gap;
    // Position 19 has its top level with the stave's, and each position lower moves it half a gap
    // down: with a gap of 16, position 17 lies 16 pixels below.
    r.top = int16_t((19 - position) * (gap / 2) + staveRecord.top);
    r.bottom = int16_t(r.top + gap);
    r.left = kanteloPageX(x);
    // Head widths in whole pixels: a gap of 16 gives 26 for code 7, 42 for code 8 and 21 for the
    // others.
    if (v.beatCode == 7) r.right = int16_t(r.left + gap * 5 / 3);
    else if (v.beatCode == 8) r.right = int16_t(r.left + gap * 8 / 3);
    else r.right = int16_t(r.left + gap * 4 / 3);
    r.staveOffset = uint8_t(cross);
    r.small = uint8_t(n.small);
    r.smallOut = uint8_t(n.arrhythmic);
    r.special = uint8_t(n.notehead);

    // d: appenditures.
    static const int16_t kMarkCodes[7] = {0, 144, 146, 147, 148, 149, 150};
    static const int16_t kArticulationCodes[7] = {152, 153, 155, 156, 157, 158, 159};
    if (!tabStave && n.accidental >= 1 && n.accidental <= 7)
      newAppenditure(r.appenditures, r.nAppend, int16_t(127 + n.accidental), 0);
    if (n.mark >= 1 && n.mark <= 6) newAppenditure(r.appenditures, r.nAppend, kMarkCodes[n.mark], 0);
    // Articulations are a bit set, and each bit adds its own mark: 5 has bits 0 and 2 set and
    // gives 152 and 155.
    for (int bit = 0; bit < 7; ++bit)
      if (n.articulations & (1 << bit)) newAppenditure(r.appenditures, r.nAppend, kArticulationCodes[bit], 0);
    const int32_t length = int32_t(calcBeatUnitsFromDuration(&mv, false));
    for (int s = 0; s < kSlurSlots; ++s) {
      // A slur ends on the note whose own length equals what remains of it. This method neither
      // counts remaining down nor frees the slot.
      if (!slots.open[s] || slots.remaining[s] != length) continue;
      const int32_t startIndex = slots.startNote[s];
      if (startIndex == kSlurFromEarlierSystem) {
        // A slur from an earlier system ends here: a record of its own, from the system's start to
        // this head, carries the end mark that closes the slur left open there.
        if (!objects.counts || objects.counts[kCountSlurs] >= kMaxKanteloSlurs) continue;
        const int32_t index = objects.counts[kCountSlurs]++;
        slurtie& slur = objects.slurs[index];
        std::memset(&slur, 0, sizeof slur);
        slur.x0 = staveRecord.left;
        slur.x1 = int16_t(r.left + 1.625);
        slur.y0 = slur.y1 = int16_t(r.bottom + gap);
        // The other notes of the chord match the same slot; -1 makes them fail the index test
        // below, so the closing record is written once.
        slots.startNote[s] = -1;
        newAppenditure(r.appenditures, r.nAppend, kAppSlurEnd, index);
        continue;
      }
      if (slots.startApp[s] < 0 || slots.startApp[s] >= kMaxAppenditures) continue;
      if (startIndex < 0 || startIndex >= index) continue;
      const note& start = objects.notes[startIndex];
      // A slur closes only in the stave and voice it started in.
      if (start.staveInGroup != r.staveInGroup || start.displacement != r.displacement) continue;
      const appenditure& app = start.appenditures[slots.startApp[s]];
      // The saved indices are checked against the record itself before it is changed, so a slot
      // that no longer leads to a slur start is passed over.
      if (app.type != kAppSlurStart || app.link < 0 || app.link >= objects.counts[kCountSlurs]) continue;
      slurtie& slur = objects.slurs[app.link];
      slur.x1 = int16_t(r.left + 1.625);
      slur.y1 = int16_t((slur.bulge & 0x80) ? r.top - gap : r.bottom + gap);
      newAppenditure(r.appenditures, r.nAppend, kAppSlurEnd, app.link);
    }
    int32_t tieShape = 0, tieDirection = 0;
    // A value that the same event continues is tied onward even without a tie object, and only
    // from the chord's first note.
    const bool laterValue = m == 0 && valueIndex + 1 < ev.numNoteDurations;
    const bool tieGroup = getKanteloTieData(&mv, &tieShape, &tieDirection);
    // A pending tie from a note of this stave and voice ends here.
    auto endPendingTie = [&]() {
      // A tie can end only on a chord after the one it started in, so the start has to lie before
      // chordFirst.
      if (!tieOpen || tieStartNote < 0 || tieStartNote >= chordFirst) return false;
      const note& start = objects.notes[tieStartNote];
      if (start.staveInGroup != r.staveInGroup || start.displacement != r.displacement) return false;
      for (int a = 0; a < start.nAppend; ++a) {
        const appenditure& app = start.appenditures[a];
        if (app.type != kAppTieStart || app.link < 0 || app.link >= objects.counts[kCountSlurs]) continue;
        objects.slurs[app.link].x1 = r.left;
        // Between two values of one event the starting note also gets a mark pointing to the tie.
        // The loop is left straight after, so adding to the list being searched does no harm.
        if (m == 0 && valueIndex > 0)
          newAppenditure(objects.notes[tieStartNote].appenditures, objects.notes[tieStartNote].nAppend, kAppTieBack,
                         app.link);
        newAppenditure(r.appenditures, r.nAppend, kAppSlurEnd, app.link);
        break;
      }
      tieOpen = 0;
      return true;
    };
    // If the chord's records start at 10 and note 10 opened a tie, notes 11 and 12 find 10 between
    // chordFirst and their own index and leave the tie alone.
    const bool chordTiePending = tieOpen && tieStartNote >= chordFirst && tieStartNote < index;
    if (!chordTiePending && (tieGroup || laterValue)) {
      // A tie that was pending ends on this note before a new one starts from it.
      endPendingTie();
      // Both limits are tested before the record is taken, so no tie is left without a note that
      // links to it.
      if (objects.counts[kCountSlurs] < kMaxKanteloSlurs && r.nAppend < kMaxAppenditures) {
        const int32_t t = objects.counts[kCountSlurs]++;
        slurtie& tie = objects.slurs[t];
        std::memset(&tie, 0, sizeof tie);
        tie.x0 = r.right;
        // Provisional until endPendingTie moves it to the left edge of the note that closes the
        // tie.
        tie.x1 = r.left;
        tie.y0 = tie.y1 = r.top;
        tie.apex = uint8_t(tieShape);
        // The top bit holds the sign and the low seven the size: a direction of -5 gives 0x85.
        tie.bulge = uint8_t((tieDirection < 0 ? 0x80 : 0) | (std::abs(tieDirection) & 0x7F));
        newAppenditure(r.appenditures, r.nAppend, kAppTieStart, t);
        tieOpen = 1;
        tieStartNote = index;
      }
    } else if (!chordTiePending) {
      endPendingTie();
    }
    // Has to run before count goes up, because a slur starting here saves the count as this note's
    // index.
    addKanteloAttachedObjects(&objects, &staveRecord, &mv, r.appenditures, &r.nAppend, &slots, r.top, r.bottom,
                              r.left, systemEnd, nullptr, nullptr);
    // f: the first note of a tuplet carries its ratio.
    if (m == 0 && v.tupletPosition == 0 && v.tupletDen != 0 && v.tupletNum != v.tupletDen) {
      appenditure* a = newAppenditure(r.appenditures, r.nAppend, kAppTupletStart,
                                      v.tupletNum + 256 * v.tupletDen + 65536 * v.tupletUnitCode);
      // The ratio goes on the stem's side, one gap outside the stave. The list may be full by now,
      // hence the test.
      if (a) a->top = a->bottom = int16_t(stemDown ? staveRecord.bottom + gap : staveRecord.top - gap);
    }
    // e.
    if (count < kMaxKanteloNotes) ++count;
  }

  // 6-7: the room after the chord.
  x = xEnd + calcNoteSpacing(&v, spacing);
  // Dots, flag and tie share the same room to the right, so the largest demand counts and not
  // their sum. x gives way only if that demand exceeds the spacing.
  double extra = N_NOTEDOTWIDTH * v.dots;
  if (!beamed && !stemDown && v.beatCode <= 4) extra = std::max(extra, N_NOTEFLAGWIDTH);
  if (valueIndex + 1 < ev.numNoteDurations) extra = std::max(extra, N_TIEWIDTH);
  if (extra > 0) {
    xEnd += extra;
    x = std::max(x, xEnd);
  }
  // A further 3.0 follows the last value of the voice's last event, when nextNoteInVoice finds no
  // later one.
  if (valueIndex + 1 >= ev.numNoteDurations && nextNoteInVoice(event, track, ev.staveInTrack, ev.voice) >= nt.numNotes)
    x += 3.0;
  return true;
}
