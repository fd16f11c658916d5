/*
 * Turns score events into MusicXML elements and holds the state that spans several notes or
 * measures. Clef, key and time calls store a changed value and open the attributes section;
 * EndAttributeSection then writes whatever is pending in one go. Ties, slurs, tuplets, hairpins
 * and marks are stored when read and come out with a later chord or update, where the remaining
 * lengths of slurs and tuplets are counted down. SetMeasureAttributes has to precede the first
 * attributes section, which writes the divisions it stores, and Reset has to run before a new walk
 * so that nothing of the previous one leaks in.
 */
#include "Code/FileExporting/MusicXMLWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Code/FileExporting/KTDocInterface.h"
#include "document/NiffWriterError.h"
#include "records/ScoreDocument.h"

// Indexed by MIDI key minus kMXMLFirstDrumKey: key 38 gives index 3, Acoustic Snare, and key 81
// gives index 46, the last entry. The order carries the meaning, so entries cannot be sorted or
// dropped.
const char16_t* const MXMLSTR_DRUM[47] = {
    u"Acoustic Bass Drum", u"Bass Drum 1",   u"Side Stick",      u"Acoustic Snare",  u"Hand Clap",
    u"Electric Snare",     u"Low Floor Tom", u"Closed Hi-Hat",   u"High Floor Tom",  u"Pedal Hi-Hat",
    u"Low Tom",            u"Open Hi-Hat",   u"Low-Mid Tom",     u"Hi-Mid Tom",      u"Crash Cymbal 1",
    u"High Tom",           u"Ride Cymbal 1", u"Chinese Cymbal",  u"Ride Bell",       u"Tambourine",
    u"Splash Cymbal",      u"Cowbell",       u"Crash Cymbal 2",  u"Vibraslap",       u"Ride Cymbal 2",
    u"Hi Bongo",           u"Low Bongo",     u"Mute Hi Conga",   u"Open Hi Conga",   u"Low Conga",
    u"Hi Timbale",         u"Low Timbale",   u"High Agogo",      u"Low Agogo",       u"Cabasa",
    u"Maracas",            u"Short Whistle", u"Long Whistle",    u"Short Guiro",     u"Long Guiro",
    u"Claves",             u"Hi Wood Block", u"Low Wood Block",  u"Mute Cuica",      u"Open Cuica",
    u"Mute Triangle",      u"Open Triangle"};

double CMusicXMLWriter::s_MXMLUnits = 0.1;

namespace {

// Guards array indexes and map lookups; a false condition is reported as NiffDataError through
// NIFF_ASSERT.
void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "MusicXML writer"); }

// Order in which a key signature takes its flats and its sharps.
constexpr char16_t kFlatsOrder[] = u"BEADGCF";
// Each order is the reverse of the other, so the first n letters are the altered steps of a key
// with n accidentals.
constexpr char16_t kSharpsOrder[] = u"FCGDAEB";

// Beat-type figures of the time signature codes 0..7.
constexpr int32_t kBeatTypes[8] = {128, 64, 32, 16, 8, 4, 2, 1};

// Codes 0..7 run in step with kBeatTypes: code 5 is a quarter here and beat type 4 there. Code 8,
// the breve, has no beat type.
constexpr const char16_t* kNoteTypes[9] = {u"128th",   u"64th", u"32nd",  u"16th", u"eighth",
                                           u"quarter", u"half", u"whole", u"breve"};

// The unit in which slurs and tuplets are counted down. The product is formed in 64 bits and the
// quotient truncated: 1/4 gives 256, and 1/12 gives 85, so three of those add up to 255. A zero
// denominator counts as no length.
int32_t To1024ths(const CBeatCounter& d) {
  return d.GetDenominator() ? int32_t(int64_t(d.GetNumerator()) * 1024 / d.GetDenominator()) : 0;
}

}  // namespace

// Filling the map here lets LookupNote succeed even before the first Reset.
CMusicXMLWriter::CMusicXMLWriter() { InitAlterationTable(); }

// ---- setup ----

void CMusicXMLWriter::Reset() {
  m_NextChordTied = false;
  m_NextOrnament = m_NextPedal = m_NextCodaSegno = 0;
  m_NextCodaSegnoText[0] = 0;
  m_NextEnding = 0;
  std::memset(m_TieState, 0, sizeof m_TieState);
  // Only the flag needs clearing, as OnReadTuplet refills length, count and ratios when a new
  // tuplet takes the slot.
  for (TupletSlot& t : m_Tuplets) t.active = false;
  m_TupletStartPending = false;
  for (SlurSlot& s : m_Slurs) s.active = false;
  m_SlurStartPending = false;
  m_HairpinPending = m_HairpinStarted = false;
  // InitAlterationTable leaves existing entries as they are; it is SetKeySig(0) that clears old
  // alterations, locks and pending resets.
  InitAlterationTable();
  SetKeySig(0);
  // The tempo state is static, so it outlives any one writer and needs a reset of its own.
  CNiffDescriptionTextTempo::ResetTempo();
  ResetAttributes();
}

void CMusicXMLWriter::ResetAttributes() {
  m_DivisionsWritten = m_StaffDetailsWritten = m_TransposeWritten = false;
  m_KeyPending = m_TimePending = m_ClefPending = false;
  // The remembered key, time and clef values are not cleared here. Forcing makes the next ones
  // come out even if they equal the old values.
  m_ForceKey = m_ForceTime = m_ForceClef = true;
  m_PassedAttributes = false;
  m_MultipleRest = 0;
}

// Divisions, staff details and transposition are left alone, so a new system repeats only the
// clef, key and time that are handed in again.
void CMusicXMLWriter::ResetNewStaffAttributes() { m_ForceKey = m_ForceTime = m_ForceClef = true; }

void CMusicXMLWriter::SetMeasureAttributes(int32_t divisions, int32_t partIndex, int32_t transpose) {
  m_Divisions = divisions;
  m_PartIndex = partIndex;
  m_Transpose = transpose;
}

// ---- attributes ----

void CMusicXMLWriter::StartAttributeSection() {
  // WriteClef, WriteTimeSignature and WriteKeySignature each come through here, so the section may
  // already be open when it is started again.
  m_Writer.StartOptionalSection(m_AttributesSection);
  m_Writer.OnWriteInOptionalSection();
}

void CMusicXMLWriter::WriteClef(const char16_t* sign, int32_t line, int32_t octaveChange) {
  // The sign is compared by address, not by text, and the pointer is kept. Callers should pass the
  // MXMLSTR_CLEF_ constants; an equal string stored elsewhere would count as a change of clef.
  if (!m_ForceClef && sign == m_ClefSign && line == m_ClefLine && octaveChange == m_ClefOctaveChange) return;
  StartAttributeSection();
  m_ClefSign = sign;
  m_ClefLine = line;
  m_ClefOctaveChange = octaveChange;
  m_ClefPending = true;
  m_ForceClef = false;
}

void CMusicXMLWriter::WriteTimeSignature(int32_t code, int32_t beats, bool symbol) {
  if (!m_ForceTime && code == m_TimeCode && beats == m_Beats && symbol == m_TimeSymbol) return;
  StartAttributeSection();
  m_TimeCode = code;
  m_Beats = beats;
  m_TimeSymbol = symbol;
  m_TimePending = true;
  m_ForceTime = false;
}

void CMusicXMLWriter::WriteKeySignature(int32_t fifths) {
  if (fifths == m_KeyFifths && !m_ForceKey) return;
  StartAttributeSection();
  m_KeyFifths = fifths;
  m_KeyPending = true;
  m_ForceKey = false;
}

void CMusicXMLWriter::EndAttributeSection() {
  // Does nothing unless the attributes are the current section, so it can be called without
  // knowing whether a clef, key or time was written.
  if (m_Writer.GetCurrentOptionalSection() != &m_AttributesSection) return;
  // The pending values must go out while the section is still open.
  WriteMeasureAttributes();
  m_Writer.EndOptionalSection();
  m_PassedAttributes = true;
}

void CMusicXMLWriter::WriteDivisionsIfMissing() {
  if (m_DivisionsWritten) return;
  // Opening and closing at once is enough, because closing runs WriteMeasureAttributes, which
  // writes the divisions first.
  StartAttributeSection();
  EndAttributeSection();
}

bool CMusicXMLWriter::WriteMultipleRest(int32_t bars) {
  if (!m_PassedAttributes && m_Writer.GetCurrentOptionalSection() != &m_AttributesSection) return false;
  // When the attributes of the measure are already closed this opens a further section; the bar
  // count is written at the next EndAttributeSection.
  StartAttributeSection();
  m_MultipleRest = bars;
  return true;
}

void CMusicXMLWriter::WriteMeasureAttributes() {
  CXMLWriter& w = m_Writer;
  // The blocks of this method follow the child order the MusicXML DTD prescribes for attributes:
  // divisions, key, time, clef, staff-details, transpose, measure-style. Moving one would make the
  // output invalid.
  if (!m_DivisionsWritten) {
    w.WriteXMLTagInt(MXMLSTR_DIVISIONS, m_Divisions);
    m_DivisionsWritten = true;
  }
  if (m_KeyPending) {
    w.StartXMLSection(MXMLSTR_KEY);
    w.WriteXMLTagInt(MXMLSTR_FIFTHS, m_KeyFifths);
    w.EndXMLSection(MXMLSTR_KEY);
    m_KeyPending = false;
  }
  if (m_TimePending) {
    // The symbol is used only where it fits the figures: 2 beats of code 6 (beat type 2) is cut
    // time, 4 beats of code 5 (beat type 4) is common time. Other signatures get a plain element.
    // The end tag is the bare name in all three cases.
    const char16_t* tag = MXMLSTR_TIME;
    if (m_TimeSymbol && m_Beats == 2 && m_TimeCode == 6) tag = MXMLSTR_TIMECUT;
    if (m_TimeSymbol && m_Beats == 4 && m_TimeCode == 5) tag = MXMLSTR_TIMECOMMON;
    w.StartXMLSection(tag);
    w.WriteXMLTagInt(MXMLSTR_BEATS, m_Beats);
    w.WriteXMLTagInt(MXMLSTR_BEATTYPE, kBeatTypes[m_TimeCode & 7]);
    w.EndXMLSection(MXMLSTR_TIME);
    m_TimePending = false;
  }
  if (m_ClefPending && m_ClefSign) {
    w.StartXMLSection(MXMLSTR_CLEF);
    w.WriteXMLTagString(MXMLSTR_SIGN, m_ClefSign);
    // Zero means absent for both the line and the octave change, and the element is left out.
    if (m_ClefLine != 0) w.WriteXMLTagInt(MXMLSTR_LINE, m_ClefLine);
    if (m_ClefOctaveChange != 0) w.WriteXMLTagInt(MXMLSTR_CLEFOCTAVECHANGE, m_ClefOctaveChange);
    w.EndXMLSection(MXMLSTR_CLEF);
    m_ClefPending = false;
  }
  const int32_t p = m_PartIndex;
  Check(p >= 0 && p < kChannelSlots);
  const int32_t lines = StaveNumLines[p];
  // A normal-sized stave of five lines needs no details, so the flag is set only when something
  // was written.
  if (!m_StaffDetailsWritten && (lines != 5 || SmallStave[p])) {
    w.StartXMLSection(MXMLSTR_STAFFDETAILS);
    if (SmallStave[p]) w.WriteXMLTagString(MXMLSTR_STAFFTYPE, MXMLSTR_EDITORIAL);
    if (lines != 5) {
      w.WriteXMLTagInt(MXMLSTR_STAFFLINES, lines);
      // Open strings from the bottom line up: six lines get E2 A2 D3 G3 B3 E4, four lines get E1
      // A1 D2 G2. Tablature with another number of lines gets its line count but no tuning.
      if (TabStave[p] && (lines == 6 || lines == 4)) {
        static const char16_t kSix[] = u"EADGBE";
        static const int32_t kSixOctaves[] = {2, 2, 3, 3, 3, 4};
        static const char16_t kFour[] = u"EADG";
        static const int32_t kFourOctaves[] = {1, 1, 2, 2};
        for (int32_t l = 0; l < lines; ++l) {
          w.StartXMLSectionWithParam(MXMLSTR_STAFFTUNINGLINE, l + 1, MXMLSTR_EMPTY, MXMLSTR_EMPTY);
          w.WriteXMLTagChar(MXMLSTR_TUNINGSTEP, lines == 6 ? kSix[l] : kFour[l]);
          w.WriteXMLTagInt(MXMLSTR_TUNINGOCTAVE, lines == 6 ? kSixOctaves[l] : kFourOctaves[l]);
          w.EndXMLSection(MXMLSTR_STAFFTUNING);
        }
      }
    }
    w.EndXMLSection(MXMLSTR_STAFFDETAILS);
    m_StaffDetailsWritten = true;
  }
  if (!m_TransposeWritten && m_Transpose != 0) {
    w.StartXMLSection(MXMLSTR_TRANSPOSE);
    w.WriteXMLTagInt(MXMLSTR_CHROMATIC, m_Transpose);
    w.EndXMLSection(MXMLSTR_TRANSPOSE);
    m_TransposeWritten = true;
  }
  if (m_MultipleRest > 0) {
    w.StartXMLSection(u"measure-style");
    w.WriteXMLTagInt(u"multiple-rest", m_MultipleRest);
    w.EndXMLSection(u"measure-style");
    // Cleared after writing, so the rest is announced in one section only.
    m_MultipleRest = 0;
  }
}

// ---- accidentals ----

void CMusicXMLWriter::InitAlterationTable() {
  for (int32_t o = NotePitchDescription::minOctave(); o <= NotePitchDescription::maxOctave(); ++o) {
    for (char16_t s = NotePitchDescription::minStep(); s <= NotePitchDescription::maxStep(); ++s) {
      // Seven steps in ten octaves make 70 entries. emplace does not overwrite, so a repeated call
      // adds nothing and changes nothing.
      m_Accidentals.emplace(NotePitchDescription{s, o}, PitchAlterationDescription(0));
    }
  }
}

void CMusicXMLWriter::SetKeySig(int32_t fifths) {
  m_KeySig = fifths;
  ResetAllPitchAlterations();
}

// Puts one note back to what the key signature gives it and drops its lock. With a key of -2 the
// first two flats are B and E, so every B and E gets -1; with 3 sharps F, C and G get 1; with 0
// the loop does not run. The order strings have seven letters, hence the limit on the count.
void CMusicXMLWriter::ResetPitchAlterationForNote(const NotePitchDescription& note) {
  const int32_t count = std::abs(m_KeySig);
  Check(count < 8);
  PitchAlterationDescription& a = LookupNote(note);
  a.alteration = 0;
  const char16_t* order = m_KeySig > 0 ? kSharpsOrder : kFlatsOrder;
  for (int32_t i = 0; i < count; ++i) {
    if (order[i] == note.step) a.alteration = m_KeySig > 0 ? 1 : -1;
  }
  a.locked = false;
  a.pendingReset = false;
}

void CMusicXMLWriter::SetAllPitchAlterationsForCurrentKeySig(bool exceptLocked) {
  for (auto& [note, a] : m_Accidentals) {
    if (exceptLocked && a.locked) continue;
    // This looks the note up again but inserts nothing, so the running iteration over the map
    // stays valid.
    ResetPitchAlterationForNote(note);
  }
}

void CMusicXMLWriter::OnReadBarline() {
  // Locked notes must be marked before the reset that follows, which skips them: they keep their
  // alteration into the new bar and carry the mark that it is due to end.
  for (auto& [note, a] : m_Accidentals) {
    if (a.locked) a.pendingReset = true;
  }
  ResetAllPitchAlterationsExceptTiedNotes();
}

PitchAlterationDescription& CMusicXMLWriter::LookupNote(const NotePitchDescription& note) {
  auto it = m_Accidentals.find(note);
  Check(it != m_Accidentals.end());
  return it->second;
}

void CMusicXMLWriter::SetCurrentAlterationForNote(const NotePitchDescription& note, int32_t alteration) {
  PitchAlterationDescription& a = LookupNote(note);
  // An alteration set after the barline is valid for the new bar, so the due reset is dropped. The
  // lock is left as it was.
  a.alteration = alteration;
  a.pendingReset = false;
}

int32_t CMusicXMLWriter::GetCurrentAlterationForNote(const NotePitchDescription& note) {
  return LookupNote(note).alteration;
}

bool CMusicXMLWriter::IsPendingReset(const NotePitchDescription& note) { return LookupNote(note).pendingReset; }

bool CMusicXMLWriter::IsAlterationLocked(const NotePitchDescription& note) { return LookupNote(note).locked; }

void CMusicXMLWriter::LockPitchAlterationForNote(const NotePitchDescription& note, bool locked) {
  LookupNote(note).locked = locked;
}

// ---- timing ----

bool CMusicXMLWriter::IsTupletActiveOrPending(int32_t voice) const {
  const int32_t v = voice < 0 ? 0 : voice;
  Check(v < 4);
  return m_Tuplets[v].active || m_TupletStartPending;
}

// Scales a written duration by CD/AB. With AB 3/8 and CD 2/8, an eighth becomes 1/8 * 2/8 / (3/8)
// = 1/12. Outside a tuplet the duration is returned unchanged.
CBeatCounter CMusicXMLWriter::GetActualNoteDuration(const CBeatCounter& duration, int32_t voice) const {
  const int32_t v = voice < 0 ? 0 : voice;
  if (!IsTupletActiveOrPending(v)) return duration;
  const CNiffDescriptionTuplet& t = m_Tuplets[v].tuplet;
  const CBeatCounter ab(t.GetRatioAB().GetNumerator(), t.GetRatioAB().GetDenominator());
  return duration * t.GetRatioCD() / ab;
}

int32_t CMusicXMLWriter::ToDivisions(const CBeatCounter& duration, int32_t divisions) {
  if (duration.GetDenominator() == 0) return 0;
  const int64_t n = int64_t(duration.GetNumerator()) * 4 * divisions;
  // Adding half the denominator rounds to the nearest division. With 12 divisions 1/8 gives (48 +
  // 4) / 8 = 6; with 8 divisions 1/12 gives (32 + 6) / 12 = 3.
  return int32_t((n + duration.GetDenominator() / 2) / duration.GetDenominator());
}

// Moves the writing position to where the next chord or rest starts, since MusicXML notes follow
// one another in time. If the last one ended at 3/4 and this voice goes on at 1/2, the difference
// of 1/4 is written as a backup.
void CMusicXMLWriter::PreOutputStemOrRest(int32_t voice, bool alignWithLast, CKTTimingInfo& timing,
                                          int32_t divisions) {
  CBeatCounter difference;
  if (alignWithLast) {
    // The note starts together with the last one written, so the step back is that note's whole
    // length, read before the timing is changed.
    difference = timing.GetLastNoteLogicalDuration();
    timing.AlignVoiceWithLastTimeSlice(voice);
  } else {
    // the writing position: where the last chord or rest written ends
    const CBeatCounter current = timing.IsLastTimeSliceValid() ? timing.GetCurrentPosition() : CBeatCounter();
    timing.AdvancePosition(voice, voice != -1);
    const CBeatCounter position = timing.GetPosRelative(voice);
    // A new slice is recorded only for a new position, so voices that meet at one point share it.
    if (!timing.IsLastTimeSliceValid() || position != timing.GetLastTimeSlice()) timing.OnOutputTimeSlice(position);
    difference = current - timing.GetLastTimeSlice();
  }
  BackTrack(difference, divisions);
}

// A zero difference writes nothing. Durations in backup and forward are positive, so the sign
// picks the element and a negative amount is negated.
void CMusicXMLWriter::BackTrack(const CBeatCounter& difference, int32_t divisions) {
  if (!difference) return;
  const bool back = difference > CBeatCounter();
  const CBeatCounter amount = back ? difference : CBeatCounter() - difference;
  const char16_t* tag = back ? MXMLSTR_BACKUP : MXMLSTR_FORWARD;
  m_Writer.StartXMLSection(tag);
  m_Writer.WriteXMLTagInt(MXMLSTR_DURATION, ToDivisions(amount, divisions));
  m_Writer.EndXMLSection(tag);
}

void CMusicXMLWriter::WriteNoteDurationType(int32_t code) {
  if (code >= 0 && code <= 8) m_Writer.WriteXMLTagString(MXMLSTR_TYPE, kNoteTypes[code]);
}

const char16_t* CMusicXMLWriter::GetNoteTypeStringFromDenominator(int32_t d) {
  switch (d) {
    case 1: return u"whole";
    case 2: return u"half";
    case 4: return u"quarter";
    case 8: return u"eighth";
    case 16: return u"16th";
    case 32: return u"32nd";
    case 64: return u"64th";
    case 128: return u"128th";
    default: return MXMLSTR_EMPTY;
  }
}

void CMusicXMLWriter::WriteTimeModTag(int32_t divisions, int32_t voice) {
  const int32_t v = voice < 0 ? 0 : voice;
  if (!IsTupletActiveOrPending(v)) return;
  const CNiffDescriptionTuplet& t = m_Tuplets[v].tuplet;
  CBeatCounter cd = t.GetRatioCD();
  // The finer of the two denominators is used, capped at 4 * divisions, the number of divisions in
  // a whole note. With AB 3/8 and CD 1/4 the denominator is 8 and CD becomes 2/8: 3 actual notes,
  // 2 normal notes, type eighth.
  const int32_t den = std::min(std::max(t.GetRatioAB().GetDenominator(), cd.GetDenominator()), 4 * divisions);
  cd.ChangeDenominator(den);
  m_Writer.StartXMLSection(MXMLSTR_TIMEMODIFICATION);
  m_Writer.WriteXMLTagInt(MXMLSTR_ACTUALNOTES, t.GetRatioAB().GetNumerator());
  m_Writer.WriteXMLTagInt(MXMLSTR_NORMALNOTES, cd.GetNumerator());
  const char16_t* type = GetNoteTypeStringFromDenominator(cd.GetDenominator());
  if (type[0]) m_Writer.WriteXMLTagString(MXMLSTR_NORMALTYPE, type);
  m_Writer.EndXMLSection(MXMLSTR_TIMEMODIFICATION);
}

// ---- marks ----

void CMusicXMLWriter::SetNextChordCodaSegno(int32_t code, const char16_t* text) {
  m_NextCodaSegno = code;
  size_t i = 0;
  // A null text gives an empty string, and a long one is cut to 31 characters to leave room for
  // the terminator.
  for (; text && text[i] && i + 1 < std::size(m_NextCodaSegnoText); ++i) m_NextCodaSegnoText[i] = text[i];
  m_NextCodaSegnoText[i] = 0;
}

void CMusicXMLWriter::WriteDirectionSection() {
  // A pedal and a coda or segno on one chord go into one direction, each in its own
  // direction-type: a direction-type holds a single kind of mark.
  CXMLOptionalSection direction(MXMLSTR_DIRECTION);
  m_Writer.StartOptionalSection(direction);
  auto writeType = [&](const char16_t* tag) {
    CXMLOptionalSection type(MXMLSTR_DIRECTIONTYPE);
    m_Writer.StartOptionalSection(type);
    m_Writer.OnWriteInOptionalSection();
    m_Writer.StartXMLTag(tag, MXMLSTR_NEWLINE);
    m_Writer.EndOptionalSection();
  };
  if (m_NextPedal == 1 || m_NextPedal == 2) writeType(m_NextPedal == 1 ? MXMLSTR_PEDALSTART : MXMLSTR_PEDALSTOP);
  if (m_NextCodaSegno == 1 || m_NextCodaSegno == 2) writeType(m_NextCodaSegno == 1 ? MXMLSTR_SEGNO : MXMLSTR_CODA);
  m_Writer.EndOptionalSection();
  // Both marks belong to one chord; left set, they would be written again at the next.
  m_NextPedal = 0;
  m_NextCodaSegno = 0;
}

void CMusicXMLWriter::OnReadHairpin(const uint8_t* block, uint8_t direction) {
  // One hairpin can wait at a time; another read before UpdateHairpins is ignored.
  if (m_HairpinPending) return;
  m_PendingHairpin.ReadFromKTDoc(block);
  if (!m_PendingHairpin.IsSensiblePosition()) return;
  m_PendingHairpin.SetDirection(direction);
  m_HairpinPending = true;
}

// A hairpin is opened by one call and closed by the next. The old one is closed before the new one
// opens, and it is kept as a copy because the pending slot may be refilled before its end is
// written.
void CMusicXMLWriter::UpdateHairpins() {
  if (m_HairpinStarted) {
    m_StartedHairpin.OutputToMXMLFile(*this, true);
    m_HairpinStarted = false;
  }
  if (m_HairpinPending) {
    m_PendingHairpin.OutputToMXMLFile(*this, false);
    m_StartedHairpin = m_PendingHairpin;
    m_HairpinStarted = true;
    m_HairpinPending = false;
  }
}

// ---- notations ----

void CMusicXMLWriter::WriteNotationSection(int32_t voice, const CBeatCounter& duration, int32_t string, int32_t fret,
                                           uint32_t articulations, int32_t tieFlags, bool firstOfChord, bool grace) {
  CXMLOptionalSection notations(MXMLSTR_NOTATIONS);
  m_Writer.StartOptionalSection(notations);
  WriteOrnamentSection(m_NextOrnament);
  WriteArticulationSection(string, fret, articulations);
  if (!grace) {
    const int32_t length = To1024ths(duration);
    // Slur and tuplet lengths shrink by the chord's duration, so they are handled once per chord;
    // ties belong to each note. Grace notes take no part in any of these.
    if (firstOfChord) WriteSlurTags(voice, length);
    WriteTiedTags(tieFlags);
    if (firstOfChord) WriteTupletTags(voice, length);
  }
  m_Writer.EndOptionalSection();
}

void CMusicXMLWriter::WriteOrnamentSection(int32_t ornament) {
  const char16_t* mark = nullptr;
  switch (ornament) {
    case 1: mark = u"mordent/"; break;
    case 2: mark = u"inverted-mordent/"; break;
    case 5: mark = u"turn/"; break;
    // With g_MusicXMLVersion at 1.0 this writes a plain turn.
    case 6: mark = g_MusicXMLVersion >= 2.0f ? u"inverted-turn/" : u"turn/"; break;
    case 7: mark = u"trill-mark/"; break;
    default: return;
  }
  CXMLOptionalSection ornaments(MXMLSTR_ORNAMENTS);
  m_Writer.StartOptionalSection(ornaments);
  m_Writer.OnWriteInOptionalSection();
  m_Writer.StartXMLTag(mark, MXMLSTR_NEWLINE);
  m_Writer.EndOptionalSection();
}

void CMusicXMLWriter::WriteArticulationSection(int32_t string, int32_t fret, uint32_t articulations) {
  // Entry i + 1 belongs to bit i, so bit 0 is strong-accent and bit 11 staccatissimo. A null entry
  // means that the bit is not written here; bits 4, 5, 6 and 10 are found in kTechnical.
  static const char16_t* const kArticulation[13] = {nullptr,          u"strong-accent/", u"accent/", u"tenuto/",
                                                    u"staccato/",     nullptr,           nullptr,   nullptr,
                                                    nullptr,          nullptr,           nullptr,   nullptr,
                                                    u"staccatissimo/"};
  static const char16_t* const kTechnical[13] = {nullptr, nullptr, nullptr,          nullptr, nullptr,
                                                 u"down-bow/", u"up-bow/", u"open-string/", nullptr, nullptr,
                                                 nullptr, u"stopped/", nullptr};
  {
    CXMLOptionalSection section(MXMLSTR_ARTICULATIONS);
    m_Writer.StartOptionalSection(section);
    for (int32_t i = 0; i < 12; ++i) {
      if ((articulations >> i) & 1 && kArticulation[i + 1]) {
        m_Writer.OnWriteInOptionalSection();
        m_Writer.StartXMLTag(kArticulation[i + 1], MXMLSTR_NEWLINE);
      }
    }
    m_Writer.EndOptionalSection();
  }
  {
    CXMLOptionalSection section(MXMLSTR_TECHNICAL);
    m_Writer.StartOptionalSection(section);
    for (int32_t i = 0; i < 12; ++i) {
      if ((articulations >> i) & 1 && kTechnical[i + 1]) {
        m_Writer.OnWriteInOptionalSection();
        m_Writer.StartXMLTag(kTechnical[i + 1], MXMLSTR_NEWLINE);
      }
    }
    if (TabStave[m_PartIndex] && string >= 0) {
      m_Writer.OnWriteInOptionalSection();
      // MusicXML numbers strings from the highest, so the count is turned round: on six lines
      // string 1 becomes 6 and string 6 becomes 1. A negative string means there is no fret
      // position to write.
      m_Writer.WriteXMLTagInt(MXMLSTR_STRING, StaveNumLines[m_PartIndex] - string + 1);
      m_Writer.WriteXMLTagInt(MXMLSTR_FRET, fret);
    }
    m_Writer.EndOptionalSection();
  }
  // Bit 7 is null in both tables because a fermata stands directly in notations, after the two
  // inner sections are closed.
  if ((articulations >> 7) & 1) {
    m_Writer.OnWriteInOptionalSection();
    m_Writer.StartXMLTag(MXMLSTR_FERMATA, MXMLSTR_NEWLINE);
  }
}

int32_t CMusicXMLWriter::WriteTieTags(int32_t voice, int32_t position, bool grace, bool canTie, bool write) {
  const int32_t v = voice < 0 ? 0 : voice;
  Check(v >= 0 && v < 4 && position >= 0 && position < 32);
  int32_t flags = 0;
  // The stop is handled before the start, so a note in the middle of a chain of ties first uses up
  // the old state and then sets it for the next note; it returns 3. The state changes even when
  // `write` is false.
  if (m_TieState[v][position]) {
    if (write) m_Writer.StartXMLTag(MXMLSTR_TIESTOP, MXMLSTR_NEWLINE);
    m_TieState[v][position] = false;
    flags |= 2;
  }
  if (m_NextChordTied && !grace && canTie) {
    if (write) m_Writer.StartXMLTag(MXMLSTR_TIESTART, MXMLSTR_NEWLINE);
    m_TieState[v][position] = true;
    flags |= 1;
  }
  return flags;
}

void CMusicXMLWriter::WriteTiedTags(int32_t flags) {
  if (flags & 2) {
    m_Writer.OnWriteInOptionalSection();
    m_Writer.StartXMLTag(MXMLSTR_TIEDSTOP, MXMLSTR_NEWLINE);
  }
  if (flags & 1) {
    m_Writer.OnWriteInOptionalSection();
    m_Writer.StartXMLTag(MXMLSTR_TIEDSTART, MXMLSTR_NEWLINE);
  }
}

// Takes the first free slot but does not mark it active; WriteSlurTags does that at the chord
// where the slur starts. With all six slots in use the slur is dropped.
void CMusicXMLWriter::OnReadSlur(int32_t voice, int32_t length) {
  for (SlurSlot& s : m_Slurs) {
    if (s.active) continue;
    m_SlurStartPending = true;
    s.remainingLength = length;
    s.voice = voice;
    return;
  }
}

void CMusicXMLWriter::WriteSlurTags(int32_t voice, int32_t duration) {
  for (int32_t i = 0; i < kMXMLSlurSlots; ++i) {
    SlurSlot& s = m_Slurs[i];
    if (s.voice != voice) continue;
    if (m_SlurStartPending && !s.active) {
      m_Writer.OnWriteInOptionalSection();
      m_Writer.StartXMLTagWithParam(MXMLSTR_SLURSTART, i + 1, MXMLSTR_EMPTY, MXMLSTR_EMPTYELEMENT, MXMLSTR_NEWLINE);
      s.active = true;
      m_SlurStartPending = false;
    } else if (s.active) {
      // The opening chord is not subtracted. A length of 512 with quarter chords of 256 starts at
      // the first chord and stops at the third.
      s.remainingLength -= duration;
      if (s.remainingLength <= 0) {
        m_Writer.OnWriteInOptionalSection();
        m_Writer.StartXMLTagWithParam(MXMLSTR_SLURSTOP, i + 1, MXMLSTR_EMPTY, MXMLSTR_EMPTYELEMENT, MXMLSTR_NEWLINE);
        s.active = false;
        m_SlurStartPending = false;
      }
    }
  }
}

void CMusicXMLWriter::OnReadTuplet(int32_t voice, int32_t span, int32_t length, const CNiffDescriptionTuplet& tuplet) {
  const int32_t v = voice < 0 ? 0 : voice;
  Check(v < 4);
  // A voice holds one tuplet at a time, so one read during another is ignored, as is one without
  // span or length.
  if (m_Tuplets[v].active || span == 0 || length == 0) return;
  m_Tuplets[v].remainingLength = length;
  m_TupletStartPending = true;
  m_Tuplets[v].remainingNotes = tuplet.GetTotalParts();
  m_Tuplets[v].tuplet = tuplet;
}

void CMusicXMLWriter::WriteTupletTags(int32_t voice, int32_t duration) {
  const int32_t v = voice < 0 ? 0 : voice;
  Check(v < 4);
  TupletSlot& t = m_Tuplets[v];
  if (m_TupletStartPending) {
    m_Writer.OnWriteInOptionalSection();
    m_Writer.StartXMLTagWithParam(MXMLSTR_TUPLETSTART, v + 1, MXMLSTR_EMPTY, MXMLSTR_EMPTYELEMENT, MXMLSTR_NEWLINE);
    t.active = true;
    m_TupletStartPending = false;
  }
  if (t.active) {
    t.remainingLength -= duration;
    if (t.remainingNotes > 0) --t.remainingNotes;
    // Whichever runs out first closes the tuplet. Three chords of 85 against a length of 256 would
    // leave 1, but a count of 3 has reached 0 by then. Unlike a slur, the opening chord is
    // counted.
    if (t.remainingLength <= 0 || t.remainingNotes == 0) {
      m_Writer.OnWriteInOptionalSection();
      m_Writer.StartXMLTagWithParam(MXMLSTR_TUPLETSTOP, v + 1, MXMLSTR_EMPTY, MXMLSTR_EMPTYELEMENT, MXMLSTR_NEWLINE);
      t.active = false;
    }
  }
}

// ---- measures and barlines ----

void CMusicXMLWriter::StartNewMeasure(int32_t n) {
  // Measure 0 is marked implicit, which tells a reader not to count it as a numbered bar.
  m_Writer.StartXMLSectionWithParam(MXMLSTR_MEASURENUMBER, n, MXMLSTR_EMPTY, n == 0 ? MXMLSTR_IMPLICITYES : MXMLSTR_EMPTY);
}

void CMusicXMLWriter::StartNewSystem() {
  m_Writer.StartXMLTag(MXMLSTR_PRINTNEWSYSTEM, MXMLSTR_NEWLINE);
  ResetNewStaffAttributes();
}

int32_t CMusicXMLWriter::WriteBarlineSection(int32_t type, const char16_t* location) {
  const bool right = std::u16string(location) == MXMLSTR_RIGHT;
  // Type 2 is not written at the right edge but handed back, so that the caller can place it at
  // the left of the next measure.
  if (type == 2 && right) return 2;
  if (type == 0) return 0;
  // 12: the forward repeat of a measure after a repeat at both sides, without a style of its own
  const KTBarlineType kind = static_cast<KTBarlineType>(type);
  const char16_t* style = KTDocInterface::GetMXMLBarlineStyleFromKanteloBarlineType(kind);
  const char16_t* repeat = type == 12 ? u"forward" : KTDocInterface::GetMXMLRepeatDirFromKanteloBarlineType(kind);
  m_Writer.StartXMLSectionWithParam(MXMLSTR_BARLINELOCATION, location, MXMLSTR_EMPTY, MXMLSTR_EMPTY);
  if (style[0]) m_Writer.WriteXMLTagString(MXMLSTR_BARSTYLE, style);
  if (repeat[0]) {
    m_Writer.StartXMLTagWithParam(MXMLSTR_REPEATDIRECTION, repeat, MXMLSTR_EMPTY, MXMLSTR_EMPTYELEMENT,
                                  MXMLSTR_NEWLINE);
  }
  m_Writer.EndXMLSection(MXMLSTR_BARLINE);
  // A repeat at both sides ends this measure and begins the next, so type 4 leaves 12 over for the
  // caller to write there.
  return type == 4 ? 12 : 0;
}

std::u16string CMusicXMLWriter::CompilePositionString(int32_t x, int32_t y) {
  char text[64];
  // Fractions are cut towards zero. At the default factor of 0.1, y = 300 gives 30 - 20 = 10 and x
  // = 55 gives 5. The fixed text has 27 characters and an int at most 11, so the longest result is
  // 49 and the limit of 50 cuts nothing.
  std::snprintf(text, sizeof text, "relative-y=\"%d\" relative-x=\"%d\"", int(std::trunc(ToMXMLUnits(y) - 20)),
                int(std::trunc(ToMXMLUnits(x))));
  std::u16string out;
  for (size_t i = 0; text[i] && i < 50; ++i) out.push_back(char16_t(text[i]));
  return out;
}
