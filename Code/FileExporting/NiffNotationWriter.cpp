/*
 * Turns score reader events into NIFF chunks for one staff of one system, after framing its page,
 * system and staff. Event overrides typically let the base act, then write a chunk and, for stems,
 * rests and noteheads, tell the symbol manager so that ties and beams can follow. A tie mark waits
 * as a flag for the next chord, and lyrics wait in a list until the next stem, rest, clef,
 * signature or bar end. Texts are matched in order against the string table, which must be filled
 * beforehand.
 */
#include "Code/FileExporting/NiffNotationWriter.h"

#include <cstdlib>

#include "document/NiffWriterError.h"
#include "records/ScoreDocument.h"

namespace {

// Voice -1 counts as voice 0 for the symbol manager; the voice tags here still get the raw value.
int32_t VoiceOf(int32_t voice) { return voice == -1 ? 0 : voice; }

// How each barline type is written: repeat sign before, repeat sign after, first barline thick,
// later barlines thick, number of barlines.
struct BarlineForm {
  bool repeatBefore;
  bool repeatAfter;
  bool firstThick;
  bool laterThick;
  int32_t count;
};

// Types not listed, the normal barline among them, fall to the default: one thin line without
// repeat signs. An end-start repeat gives two thick lines with a repeat sign on each side.
BarlineForm FormOf(KTBarlineType type) {
  switch (type) {
    case KTBarlineStartRepeat: return {false, true, true, false, 2};
    case KTBarlineEndRepeat: return {true, false, false, true, 2};
    case KTBarlineEndStartRepeat: return {true, true, true, true, 2};
    case KTBarlineKind6:
    case KTBarlineKind8: return {false, false, false, false, 2};
    case KTBarlineKind7: return {false, false, false, true, 2};
    default: return {false, false, false, false, 1};
  }
}

// Small notes: a grace note when it has no time of its own, else a cue-sized note.
void WriteSmallTags(const CNiffDescriptionChord& chord) {
  // The tag belongs to the chunk written last, so call this straight after the stem or notehead,
  // before another chunk starts.
  if (!chord.IsSmallNote()) return;
  if (chord.IsArrhythmicNote()) {
    NiffApi_WriteTagGraceNote();
  } else {
    NiffApi_WriteTagSmallSize();
  }
}

}  // namespace

// Works on the magnitude because integer division cuts toward zero; adding 63 first makes it round
// to nearest, and the sign is put back after. For example 1485 units (297 mm) give 148500, then
// 148563 / 127 = 1169, or 11.69 inches.
int32_t NiffUnitsFromPageUnits(int32_t pageUnits) {
  const int64_t scaled = int64_t(pageUnits) * 100;
  const int64_t rounded = (std::llabs(scaled) + 63) / 127;
  return int32_t(scaled < 0 ? -rounded : rounded);
}

// ---- CNiffNotationWriter ----

void CNiffNotationWriter::OutputBarline(const CBeatCounter& position, KTBarlineType type) {
  const BarlineForm f = FormOf(type);
  NiffApi_WriteBarline(RATIONAL(position), f.repeatBefore, f.repeatAfter, f.firstThick, f.laterThick, f.count);
}

void CNiffNotationWriter::OutputNoteStem(const CNiffDescriptionChord& chord, const CBeatCounter& /*position*/) {
  NiffApi_WriteNoteStem();
  NiffApi_WriteTagVoiceID(chord.GetVoiceID());
  NiffApi_WriteTagStemDirection(chord.IsStemDown());
  WriteSmallTags(chord);
}

void CNiffNotationWriter::OutputClef(int32_t shape, int32_t staffStep, int32_t octave) {
  NiffApi_WriteClef(shape, staffStep, octave);
}

void CNiffNotationWriter::OutputKeySig(int32_t code) { NiffApi_WriteKeySig(code); }

void CNiffNotationWriter::OutputTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  NiffApi_WriteTimeSig(RATIONAL(timeSig));
  if (invisible) NiffApi_WriteTagInvisible();
}

void CNiffNotationWriter::OutputTabFret(int32_t fret, int32_t string) {
  if (string != -1) NiffApi_WriteTabFretNumber(fret, string);
}

void CNiffNotationWriter::OutputGuitarGrid(int32_t frets, int32_t strings, int32_t offset) {
  NiffApi_WriteGuitarGrid(frets, strings, offset);
}

void CNiffNotationWriter::OutputGuitarChordSymbol(int32_t offset) { NiffApi_WriteGuitarChordSymbol(offset); }

void CNiffNotationWriter::OutputAccidentals(const uint8_t* pair) {
  for (int i = 0; i < 2; ++i) {
    if (pair[i] != 0) NiffApi_WriteAccidental(pair[i]);
  }
}

void CNiffNotationWriter::OutputDots(int32_t count) {
  for (int32_t i = 0; i < count; ++i) NiffApi_WriteAugmentationDot();
}

void CNiffNotationWriter::OutputRest(const CNiffDescriptionRest& rest) {
  NiffApi_WriteRest(rest.GetShape(), RATIONAL(rest.GetDuration()));
  NiffApi_WriteTagVoiceID(rest.GetVoiceID());
  OutputDots(rest.GetDotCount());
}

void CNiffNotationWriter::OutputNotehead(const CNiffDescriptionChord& chord, int32_t note) {
  NiffApi_WriteNotehead(chord.GetShape(), RATIONAL(chord.GetWrittenDuration()), chord.GetNoteLine(note));
  // Size tags go before the fret, accidental and dot chunks; any later and they would attach to
  // one of those.
  WriteSmallTags(chord);
  OutputTabFret(chord.GetFretNumber(note), chord.GetStringNumber(note));
  // The chord's first note decides for the whole chord whether accidentals are written.
  if (!chord.IsTabNote(0)) {
    // A natural before a sharp or a flat is one shape of the score and two chunks here.
    const uint8_t* shapes = chord.GetNoteAccShape(note);
    uint8_t pair[2] = {shapes[0], shapes[1]};
    // Shape 7 becomes 3 then 4, and shape 6 becomes 3 then 2; the second entry of the score's pair
    // is overwritten in both cases. Other shapes pass unchanged.
    if (pair[0] == 7) {
      pair[0] = 3;
      pair[1] = 4;
    } else if (pair[0] == 6) {
      pair[0] = 3;
      pair[1] = 2;
    }
    OutputAccidentals(pair);
  }
  OutputDots(chord.GetDotCount());
}

void CNiffNotationWriter::OutputArticulationMarks(int32_t flags) {
  for (int32_t i = 0; i < 12; ++i) {
    // Bit i stands for mark i + 1: flags 0x005 write marks 1 and 3. Bits from 12 up are ignored.
    if (flags & (1 << i)) NiffApi_WriteArticulationMark(i + 1);
  }
}

void CNiffNotationWriter::OutputNewTimeSlice(const CBeatCounter& position) {
  NiffApi_WriteEventTimeSlice(RATIONAL(position));
}

// ---- CKTReaderWriter: events ----

void CKTReaderWriter::PreOutputNewStaff(const CBarList& bars) {
  CKTReader::PreOutputNewStaff(bars);
  // Pending marks must not leak from the previous staff, or this staff's first chord could start
  // ties it does not have.
  m_NextChordTied = false;
  m_NextChordOrnament = 0;
  m_NextChordPedal = 0;
  m_CodaSegno = 0;
  m_TimeSigWritten = false;
}

void CKTReaderWriter::OnEndOfBar(KTBarlineType type) {
  // Held lyrics belong to the bar that is ending, so they go out before the barline.
  FlushLyricBuffer();
  CKTReader::OnEndOfBar(type);
  WriteBarline(type);
  m_TimeSigWritten = false;
}

void CKTReaderWriter::WriteBarline(KTBarlineType type) {
  // The base has already moved the timing on: the measure-start slice carries the next bar's start.
  m_NotationWriter.OutputBarline(GetTiming().GetPosAbsolute(), type);
}

void CKTReaderWriter::OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) {
  if (m_NextChordTied && chord.CanNoteBeTied(note)) StartTie(chord.GetVoiceID(), chord.GetNoteLineForTies(note));
  CKTReader::OnReadNotehead(chord, note);
}

void CKTReaderWriter::OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) {
  FlushLyricBuffer();
  CKTReader::OnReadClef(shape, staffStep, octave);
  m_NotationWriter.OutputClef(shape, staffStep, octave);
}

void CKTReaderWriter::OnReadKeySig(int8_t code) {
  FlushLyricBuffer();
  CKTReader::OnReadKeySig(code);
  // A code with bit 0x40 set reaches the base but writes no chunk: 0x42 is skipped, 0x02 is
  // written.
  if ((code & 0x40) == 0) m_NotationWriter.OutputKeySig(code);
}

void CKTReaderWriter::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  FlushLyricBuffer();
  CKTReader::OnReadTimeSig(timeSig, invisible);
  // Only the first time signature of a bar is written, though later ones still reach the base; the
  // bar end clears the flag.
  if (!m_TimeSigWritten) {
    m_NotationWriter.OutputTimeSig(timeSig, invisible);
    m_TimeSigWritten = true;
  }
}

void CKTReaderWriter::OnReadChord(const CNiffDescriptionChord& chord) {
  // The base goes first, while the pending marks are still set; clearing them earlier would hide
  // them from any notehead event it raises.
  CKTReader::OnReadChord(chord);
  m_NextChordTied = false;
  m_NextChordOrnament = 0;
  m_NextChordPedal = 0;
}

void CKTReaderWriter::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  FlushLyricBuffer();
  CKTReader::OnReadNoteStem(chord);
  m_NotationWriter.OutputArticulationMarks(chord.GetArticFlags());
}

void CKTReaderWriter::OnReadRest(const CNiffDescriptionRest& rest) {
  FlushLyricBuffer();
  CKTReader::OnReadRest(rest);
}

void CKTReaderWriter::OnReadText(const CNiffDescriptionText& text) {
  // Takes one string from the table for each text that needs an entry. A mismatch means the two
  // passes met the texts in a different order, and going on would give this and later texts wrong
  // offsets.
  if (text.RequiresStringTableEntry()) {
    NIFF_ASSERT(m_StringTable != nullptr, NiffDataError(), "no string table");
    const CNiffString* stored = m_StringTable->GetNextString();
    NIFF_ASSERT(stored != nullptr && *stored == text.GetString(), NiffDataError(),
                "a text that the strings pass did not store there");
  }
  if (const CNiffDescriptionTextLyric* lyric = text.IsLyric()) {
    m_Lyrics.AddLyric(*lyric);
  } else {
    text.OutputToNiffFile();
  }
}

void CKTReaderWriter::OutputNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OutputNoteStem(chord);
  m_NotationWriter.OutputNoteStem(chord, GetTiming().GetPosRelative(chord.GetVoiceID()));
  // Comes after the stem and its tags, because a chunk written for a symbol in between would take
  // those tags.
  NotifySymbolManager(CNiffEventOnOutputStem(chord));
}

void CKTReaderWriter::OutputRest(const CNiffDescriptionRest& rest) {
  CKTReader::OutputRest(rest);
  m_NotationWriter.OutputRest(rest);
  NotifySymbolManager(CNiffEventOnOutputRest(rest));
}

void CKTReaderWriter::OutputNotehead(const CNiffDescriptionChord& chord, int32_t note) {
  CKTReader::OutputNotehead(chord, note);
  m_NotationWriter.OutputNotehead(chord, note);
  const int32_t stave = GetStave();
  const bool tab = stave >= 0 && stave < kChannelSlots && TabStave[stave];
  const int32_t line = tab ? chord.GetStringNumber(note) : chord.GetNotePitch(note);
  NotifySymbolManager(
      CNiffEventOnOutputNotehead(VoiceOf(chord.GetVoiceID()), chord.GetNotePitch(note), line, chord.IsSmallNote()));
}

void CKTReaderWriter::OutputNewTimeSlice(const CBeatCounter& position) {
  // Here the chunk goes before the base acts, unlike the stem, rest and notehead outputs, so
  // whatever the base writes lands after the slice.
  m_NotationWriter.OutputNewTimeSlice(position);
  CKTReader::OutputNewTimeSlice(position);
}

void CKTReaderWriter::NotifySymbolManager(const CNiffEventOnReadStem& event) {
  CKTReader::NotifySymbolManager(event);
  // After the others: a beam that starts here does not see its own first stem.
  StartBeamIfNecessary(event);
}

int32_t CKTReaderWriter::GetCurrentStringOffset() const {
  return m_StringTable ? m_StringTable->GetCurrentOffset() : 0;
}

// ---- CKTReaderWriter: set-up and framing ----

void CKTReaderWriter::BeginNewPage() {
  NIFF_ASSERT(m_Layout != nullptr, NiffDataError(), "no layout");
  NiffApi_BeginNewPage();
  PageOffset size;
  m_Layout->GetPageSize(size);
  NiffApi_WriteTagsSize(NiffUnitsFromPageUnits(size.h), NiffUnitsFromPageUnits(size.v));
}

void CKTReaderWriter::BeginNewSystem(const PageOffset& offset) {
  NIFF_ASSERT(m_Layout != nullptr, NiffDataError(), "no layout");
  // The layout must learn the system's offset before its staves begin, because BeginNewStaff asks
  // it for the offset relative to the system.
  m_Layout->BeginNewSystem(offset);
  NiffApi_BeginNewSystem();
  NiffApi_WriteTagAbsPlacement(NiffUnitsFromPageUnits(offset.h), NiffUnitsFromPageUnits(offset.v));
}

void CKTReaderWriter::BeginNewStaff(const PageOffset& offset, int32_t part, bool small) {
  NIFF_ASSERT(m_Layout != nullptr, NiffDataError(), "no layout");
  // Parts count from 0 and stave positions from 1, so part 0 reads slot 1; the check keeps part +
  // 1 inside the stave arrays.
  NIFF_ASSERT(part >= 0 && part + 1 < kChannelSlots, NiffDataError(), "part without a stave position");
  m_Layout->BeginNewStaff(offset);
  PageOffset size;
  m_Layout->GetStaffSize(size, small);
  NiffApi_BeginNewStaff(part, StaveNumLines[part + 1], TabStave[part + 1]);
  // NIFF anchors a staff to its system: its place is its offset from the system's.
  PageOffset relative;
  m_Layout->GetStaffOffset(relative);
  NiffApi_WriteTagAbsPlacement(NiffUnitsFromPageUnits(relative.h), NiffUnitsFromPageUnits(relative.v));
  NiffApi_WriteTagsSize(NiffUnitsFromPageUnits(size.h), NiffUnitsFromPageUnits(size.v));
}

void CKTReaderWriter::WriteEmptyBars(int32_t bars) {
  // Rewinds to the first block, then runs only the block-start and bar-end steps for each bar; a
  // count of zero writes no bars.
  SetFirstBlock(GetFirstBlock(), GetStave());
  for (int32_t i = 0; i < bars; ++i) {
    PreReadNewBlock();
    OnEndOfBar(KTBarlineNormal);
  }
}

void CKTReaderWriter::FlushLyricBuffer() {
  if (m_Lyrics.IsEmpty()) return;
  m_Lyrics.OutputToFile();
  m_Lyrics.Delete();
}

void CKTReaderWriter::StartBeam(int32_t voice, int32_t notes) { SymbolManager().StartBeam(VoiceOf(voice), notes); }

void CKTReaderWriter::StartTie(int32_t voice, int32_t line) { SymbolManager().StartTie(VoiceOf(voice), line); }

void CKTReaderWriter::StartHairpin(const CNiffDescriptionHairpin& hairpin) { SymbolManager().StartHairpin(hairpin); }

void CKTReaderWriter::StartBeamIfNecessary(const CNiffEventOnReadStem& event) {
  if (event.IsStartOfBeam()) StartBeam(event.GetVoiceID(), event.GetNumNotesInBeam());
}

void CKTReaderWriter::SetNextChordCodaSegno(int32_t code, const char16_t* text) {
  m_CodaSegno = code;
  int32_t i = 0;
  // Stops at 31 units to leave room for the terminator: a text of 40 units keeps its first 31. A
  // null text stores an empty string.
  for (; text && i < 31 && text[i]; ++i) m_CodaSegnoText[i] = text[i];
  m_CodaSegnoText[i] = 0;
}
