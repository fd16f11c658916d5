/*
 * Turns the score held in the stave channels into a MusicXML partwise document and puts it in
 * place of the target file. SaveMusicXMLFile opens the file and runs WriteScore, which indexes the
 * score, writes the header and part list, settles the pick-up and the multi-bar rests, and then
 * walks the stave channels one part after another. CPartExport steps through a channel block by
 * block: signatures go out as attributes, group marks wait in the writer for the next chord or
 * rest, and EndBar pads and closes measures. The shared CMusicXMLWriter carries output and pending
 * marks, while each part's own timing object says where in the bar it stands. The reader
 * subclasses at the end are counting or look-ahead passes whose results must be known before the
 * elements that use them are written.
 */
#include "Code/FileExporting/MusicXMLExport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <string>

#include "Code/FileExporting/ExportSaved.h"
#include "document/InstrumentAbbreviations.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/KTReaderIndexer.h"
#include "Code/FileExporting/MIDITables.h"
#include "Code/FileExporting/MusicXMLTexts.h"
#include "Code/FileExporting/MusicXMLWriter.h"
#include "document/NiffWriterError.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/ReplacingFile.h"

namespace {

constexpr int kMessageMusicXMLNotSaved = 760;

void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "MusicXML export"); }

// Decimal digits are plain ASCII, so widening them one by one gives correct UTF-16.
std::u16string Number(int32_t n) {
  const std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

// "P<part>-I<instrument>".
std::u16string InstrumentId(int32_t part, int32_t instrument) {
  // Part 2, instrument 5 gives "P2-I5". The part list and the notes both build their ids here, so
  // a note's reference matches its declaration letter for letter.
  return u"P" + Number(part) + u"-I" + Number(instrument);
}

// Diatonic number (C0 = 0) of the note at stave position + 12 `q`, or false outside the range
// the clef can name.
bool DiatonicOf(int32_t q, const char16_t* sign, int32_t line, int32_t lines, bool tab, int32_t& d) {
  // The sign and line are ignored for tablature. The result is set even when the function returns
  // false, so a caller must look at the return value first.
  if (tab) {
    d = q + 6;
    return q - 8 >= -15 && q - 8 <= 33;
  }
  if (sign == MXMLSTR_CLEF_F) {
    const int32_t t = q - 2 * line;
    d = t + 14;
    return t >= -15 && t <= 33;
  }
  if (sign == MXMLSTR_CLEF_C && line != 0) {
    const int32_t t = q - 2 * line;
    d = t + 18;
    return t >= -13 && t <= 35;
  }
  const int32_t l = line == 0 ? 2 : line;
  const int32_t a = lines == 1 ? 4 : lines == 2 ? 1 : lines == 3 ? -2 : 0;
  int32_t u = q - a - 2 * l;
  u = (lines == 2 || lines == 3) ? (u - 8) / 2 + 12 : u + 4;
  d = u + 18;
  return u >= -7 && u <= 42;
}

// Alteration of an accidental code: 1 double flat .. 5 double sharp, 6 natural-flat, 7
// natural-sharp.
int32_t AlterationOf(int32_t code) {
  static const int32_t kAlter[8] = {0, -2, -1, 0, 1, 2, -1, 1};
  return kAlter[code & 7];
}

// Code 0 gives a null pointer, so callers must test for an accidental before they write the word.
const char16_t* AccidentalWord(int32_t code) {
  static const char16_t* const kWords[8] = {nullptr,       u"flat-flat",    u"flat",         u"natural",
                                            u"sharp",      u"double-sharp", u"natural-flat", u"natural-sharp"};
  return kWords[code & 7];
}

// A length of 3/8 gives 384. The product is formed in 64 bits so that a large numerator cannot
// overflow, the quotient is cut to a whole number (1/12 gives 85), and a zero denominator counts
// as no length.
int32_t In1024ths(const CBeatCounter& d) {
  return d.GetDenominator() ? int32_t(int64_t(d.GetNumerator()) * 1024 / d.GetDenominator()) : 0;
}

// The number of bytes in use in the channel; the block walks stop there, and zero or less means
// there is nothing to read.
int32_t ChannelLength(int32_t stave) { return manuscriptPtr[stave]; }

// The first bar of a stave channel as its music fills it, before any padding: how far its
// voices reach, the bar's length by its time signature, and whether a barline on the channel's
// first line closes it.
class CKTReaderFirstBar : public CKTReader {
 public:
  // Starts the timing from the bar list of the first system's index entry, if there is one, and
  // reads until one of the end callbacks stops it. The results are in the public fields
  // afterwards.
  void Measure(int32_t stave, const CKTReaderIndexer& index) {
    if (const CStaffInfo* entry = index.FindEntry(0, stave, -1)) GetTiming().StartNewStaff(entry->GetBarList());
    SetFirstBlock(manuscriptArea[stave], stave);
    ReadScore(0);
  }
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override {
    if (timeSig.GetNumerator() > 0) GetTiming().SetTimeSig(timeSig);
    CKTReader::OnReadTimeSig(timeSig, invisible);
  }
  // The base handler is deliberately not called: it would fill the short bar with rests, and the
  // reach measured here would then look like a full bar. The reach is that of the voice that gets
  // furthest.
  void OnEndOfBar(KTBarlineType /*type*/) override {
    PreOutputNewChunk(KTVoiceIDAll, false);
    for (int32_t v = 0; v < kKTVoices; ++v) {
      const CBeatCounter end = GetTiming().GetCurrentPosition(v);
      if (end > m_Reach) m_Reach = end;
    }
    const FileExporting::CTimeSig timeSig = GetTiming().GetTimeSig();
    m_Bar = CBeatCounter(timeSig.GetNumerator(), timeSig.GetDenominator());
    m_Closed = true;
    SetIsFinished(true);
  }
  // Reaching the end of the line before a barline leaves m_Closed false, which makes PickupLength
  // answer that there is no pick-up.
  void OnEndOfStaff() override { SetIsFinished(true); }
  void OnEndOfPage() override { SetIsFinished(true); }

  CBeatCounter m_Reach;
  CBeatCounter m_Bar;
  bool m_Closed = false;
};

// The length of the score's pick-up bar, or zero when it has none. The first bar is a pick-up
// when a barline on the first line closes it in every part, the parts with music in it agree on
// how far it reaches, and that is short of its time signature; the score has a bar after it.
// Such a bar is written as it stands (an implicit measure numbered 0), not filled up with rests
// as an incomplete bar is, so that the bars after it keep their places in time.
CBeatCounter PickupLength(const CKTReaderIndexer& index) {
  if (index.CountBarsInScore() < 2) return {};
  CBeatCounter reach;
  bool any = false;
  // Channels are numbered from 1, and the count includes slot 0, which is why the loops over parts
  // run from 1 to below it.
  const int32_t parts = KTStaveChannelsInUse();
  for (int32_t n = 1; n < parts; ++n) {
    if (ChannelLength(n) <= 0) continue;
    CKTReaderFirstBar first;
    first.Measure(n, index);
    if (!first.m_Closed) return {};
    // A part that is silent in the first bar has no say in the length, but its bar must still be
    // closed by a barline.
    if (!bool(first.m_Reach)) continue;
    // In 4/4, parts reaching 1/4 and 1/4 give a pick-up of 1/4. If one reaches 1/4 and another
    // 1/2, or one fills the bar to 4/4, there is none.
    if (!(first.m_Reach < first.m_Bar) || (any && first.m_Reach != reach)) return {};
    reach = first.m_Reach;
    any = true;
  }
  // When no part has music in the first bar it counts as an ordinary bar of silence, not as a
  // pick-up.
  return any ? reach : CBeatCounter();
}

// Per bar of the score (counted as the index counts them, from 1): the bars that the longest
// multi-bar rest of any part written there takes. Every part writes such a bar as that many
// measures, so that the parts keep the same measures and the music its length.
using RestBars = std::map<int32_t, int32_t>;

// Whether some stave channel holds a rest of more than one bar.
bool HasMultiBarRest() {
  const int32_t parts = KTStaveChannelsInUse();
  for (int32_t n = 1; n < parts; ++n) {
    const uint8_t* start = manuscriptArea[n];
    const int32_t used = ChannelLength(n);
    for (int32_t at = 0; start && at < used;) {
      const uint8_t* block = start + at;
      const int32_t length = objectLengthWithin(block, used - at, CurrentScoreVersion);
      // A block without a usable length ends the scan of this channel quietly, since the loop
      // could not move on. The export walk meets the same block later and raises the error there.
      if (length <= 0 || block[0] == kEndOfData) break;
      if (objectClass(block[0]) == kClassRest && restIsMultirest(block) && multirestBars(block) > 1) return true;
      at += length;
    }
  }
  return false;
}

// One part: the walk of its stave channel.
class CPartExport {
 public:
  // `restBars`: the measures each bar's multi-bar rests take; `found`, when given, collects the
  // multi-bar rests this part writes.
  CPartExport(CMusicXMLWriter& writer, const CKTReaderIndexer& index, int32_t part, const CBeatCounter& pickup,
              const RestBars& restBars, RestBars* found)
      : m_Writer(writer),
        m_W(writer.Writer()),
        m_Index(index),
        m_Part(part),
        m_Pickup(pickup),
        m_RestBars(restBars),
        m_Found(found) {}

  // Call it once per object: the measure counters, clef and end flags start from their
  // initialisers and are not reset here. The writer, index and rest maps are held by reference and
  // must outlive the object.
  void Write();

 private:
  void CheckNoteDurations();
  void WalkChannel();
  void OnClef(const uint8_t* block);
  void OnKey(const uint8_t* block);
  void OnTime(const uint8_t* block);
  void OnNote(const uint8_t* block);
  void OnRest(const uint8_t* block);
  void OnGroup(const uint8_t* block);
  void OnMisc(const uint8_t* block);
  void OnBarline(const uint8_t* block);
  // Drops the rest of the bar from a chord or rest the bar has no room for.
  void SkipRestOfBar(int32_t voice);
  void EndBar(int32_t type);
  void EndSystem();
  // A rest note lasting `actual`, with the texts, notations and lyrics that follow its block.
  void WriteRestNote(const uint8_t* block, int32_t voice, const CBeatCounter& actual, const char16_t* type,
                     int32_t dots);
  // True when the timed object may be written: the attributes are passed, the bar is not being
  // skipped and the part still has measures to write.
  bool TimedObjectAccepted();
  // The measures the current bar takes (more than one when a multi-bar rest stands in it).
  int32_t MeasuresOfBar() const;

  // m_W is the XML writer inside m_Writer, so elements written through either of them land in one
  // stream in the order of the calls.
  CMusicXMLWriter& m_Writer;
  CXMLWriter& m_W;
  const CKTReaderIndexer& m_Index;
  int32_t m_Part;
  int32_t m_Divisions = 1;
  int32_t m_Transpose = 0;
  bool m_Percussion = false;
  // Both arrays are indexed by stave position + 12 and are filled just for percussion parts.
  bool m_DrumUsed[32] = {};
  int32_t m_DrumNumber[32] = {};
  CKTTimingInfo m_Timing;
  // Counts bars of the score from 1, not measures written. It is the key into the multi-bar rest
  // maps and is compared with the index's bar counts, so number changes go into m_NumberShift
  // instead.
  int32_t m_Measure = 1;
  int32_t m_SystemFirstBar = 1;
  int32_t m_System = 0;
  int32_t m_BarsInScore = 0;
  CBeatCounter m_Pickup;      // the length of the score's pick-up bar (zero: none)
  int32_t m_NumberShift = 0;  // measure number written less m_Measure
  const RestBars& m_RestBars;
  RestBars* m_Found;
  int32_t m_RestVoice = 0;  // voice of the multi-bar rest of the current bar
  const char16_t* m_ClefSign = nullptr;
  int32_t m_ClefLine = 0;
  int32_t m_ClefOctave = 0;
  bool m_ClefWritten = false;
  // The last step and octave that could be named. They outlive the note because a head outside the
  // clef's range is written with them.
  char16_t m_Step = u' ';
  int32_t m_Octave = 0;
  // Length of a full bar in 1024ths of a whole note, four crotchets until a time signature is
  // read.
  int32_t m_BarLength = 4 * 256;
  // Lets the first time signature of a bar win over later ones in the same bar.
  bool m_TimeTakenInBar = false;
  // Tells a start-repeat at the head of a bar from one that follows music and so closes a bar.
  bool m_TimedSinceBarline = false;
  // Whether anything other than a barline-type block has been read on the current system; it helps
  // decide whether a line ends in the middle of a bar.
  bool m_MusicRead = false;
  // Set when a value no longer fits into its bar. Notes, rests and groups are then dropped until
  // the next block that OnBarline handles.
  bool m_Skip = false;
  bool m_EndHandled = false;
  bool m_MeasuresDone = false;  // every measure of the score is written; the last awaits its end tag
  const uint8_t* m_Block = nullptr;
};

// The order matters: the measure is opened first, then the divisions are found by a full pass over
// the channel, because they belong in the measure's attributes and every later duration is
// expressed in them.
void CPartExport::Write() {
  m_Writer.Reset();
  m_W.StartXMLSectionWithParam(MXMLSTR_PARTID, m_Part, MXMLSTR_P, MXMLSTR_EMPTY);
  m_Timing = CKTTimingInfo();
  GetInstrumentInfo(nullptr, nullptr, nullptr, nullptr, &m_Transpose, &m_Percussion, nullptr, nullptr, m_Part);
  m_BarsInScore = m_Index.CountBarsInScore();
  // A pick-up bar is measure 0, implicit; the first full bar is measure 1.
  m_NumberShift = bool(m_Pickup) ? -1 : 0;
  m_Writer.StartNewMeasure(m_Measure + m_NumberShift);
  CheckNoteDurations();
  CKTReaderDivisionsCalculator divisions;
  m_Divisions = divisions.GetDivisions(m_Part);
  m_Writer.SetMeasureAttributes(m_Divisions, m_Part, m_Transpose);
  if (m_Percussion) {
    // The same pass produced the numbers in the part list, so this part's notes refer to
    // instruments declared there.
    CKTReaderDrumSoundEnumerator drums;
    drums.GetDrumInfo(m_Part, m_DrumUsed, m_DrumNumber);
  }
  if (const CStaffInfo* entry = m_Index.FindEntry(0, m_Part, -1)) m_Timing.StartNewStaff(entry->GetBarList());
  WalkChannel();
  // EndBar has already taken back the indent of the score's last measure, so it may be taken back
  // here just when that measure was not reached.
  if (!m_EndHandled) {
    // a channel without its end mark: close what is open
    if (!m_MeasuresDone) m_W.UnIndent();
    m_W.EndXMLTag(MXMLSTR_MEASURE, false);
  }
  m_W.EndXMLSection(MXMLSTR_PART);
}

// Works out each note's length from its raw bits and compares it with what ReadNoteBlock reports,
// before any note is written, so that a disagreement stops the export instead of shifting later
// music. Tablature staves are left out of this comparison.
void CPartExport::CheckNoteDurations() {
  if (TabStave[m_Part]) return;
  const uint8_t* start = manuscriptArea[m_Part];
  const int32_t used = ChannelLength(m_Part);
  for (int32_t at = 0; start && at < used;) {
    const uint8_t* block = start + at;
    const int32_t length = objectLengthWithin(block, used - at, CurrentScoreVersion);
    Check(length > 0);
    if (block[0] == kEndOfData) break;
    if (objectClass(block[0]) == kClassNote) {
      const int32_t code = (block[1] >> 2) & 0x0F;
      const int32_t dots = (block[1] >> 6) & 3;
      // Lengths are in 1024ths: code 5 is 8 << 5 = 256, a quarter note, and each dot adds half of
      // the previous amount. One dot gives 256 + 128 = 384, which must equal the 3/8 that was
      // read.
      int32_t add = 8 << std::min(code, 8), total = add;
      for (int32_t i = 0; i < dots; ++i) {
        add /= 2;
        total += add;
      }
      int32_t voice = 0, shape = 0, beat = 0, dotCount = 0, count = 0;
      bool same = false, down = false, small = false, arrhythmic = false;
      CBeatCounter duration;
      KTDocInterface::ReadNoteBlock(block, m_Part, voice, duration, shape, beat, dotCount, count, same, down, small,
                                    arrhythmic);
      NIFF_ASSERT(In1024ths(duration) == total, NiffDataError(), "note duration");
    }
    at += length;
  }
}

void CPartExport::WalkChannel() {
  const uint8_t* start = manuscriptArea[m_Part];
  const int32_t used = ChannelLength(m_Part);
  for (int32_t at = 0; start && at < used && !m_EndHandled;) {
    const uint8_t* block = start + at;
    const int32_t length = objectLengthWithin(block, used - at, CurrentScoreVersion);
    // A length of zero or less would keep the walk on the same block for ever.
    Check(length > 0);
    m_Block = block;
    switch (objectClass(block[0])) {
      case kClassClef: OnClef(block); m_MusicRead = true; break;
      case kClassKeySig: OnKey(block); m_MusicRead = true; break;
      case kClassTimeSig: OnTime(block); m_MusicRead = true; break;
      case kClassNote: OnNote(block); m_MusicRead = true; break;
      case kClassRest: OnRest(block); m_MusicRead = true; break;
      case kClassGroup: OnGroup(block); m_MusicRead = true; break;
      case kClassText: OnMisc(block); m_MusicRead = true; break;
      // System, page and data ends arrive here along with barlines. They do not set m_MusicRead,
      // since EndSystem has just cleared it for the next line.
      default: OnBarline(block); break;
    }
    at += length;
  }
}

// ---- signatures ----

void CPartExport::OnClef(const uint8_t* block) {
  static const char16_t* const kSigns[16] = {
      MXMLSTR_CLEF_G, MXMLSTR_CLEF_G, MXMLSTR_CLEF_C,   MXMLSTR_CLEF_C,          MXMLSTR_CLEF_C, MXMLSTR_CLEF_C,
      MXMLSTR_CLEF_F, MXMLSTR_CLEF_F, MXMLSTR_CLEF_TAB, MXMLSTR_CLEF_TAB,        MXMLSTR_CLEF_PERCUSSION,
      MXMLSTR_CLEF_C, MXMLSTR_CLEF_C, MXMLSTR_CLEF_C,   MXMLSTR_CLEF_C,          MXMLSTR_CLEF_C};
  static const int32_t kLines[16] = {1, 2, 1, 2, 3, 4, 3, 4, 5, 3, 0, 0, 0, 0, 0, 0};
  // octave marks: none, 8 below, 8 above, 15 below, 15 above
  static const int32_t kOctaveChange[8] = {0, -1, 1, -2, 2, 0, 0, 0};
  const int32_t s = (block[0] >> 3) & 0x0F;
  const char16_t* sign = kSigns[s];
  const int32_t line = kLines[s];
  const int32_t octave = sign == MXMLSTR_CLEF_G || sign == MXMLSTR_CLEF_F || sign == MXMLSTR_CLEF_C
                             ? kOctaveChange[block[1] & 7]
                             : 0;
  // A clef equal to the one in force, such as one repeated at the start of a line, is not written
  // again.
  if (m_ClefWritten && sign == m_ClefSign && line == m_ClefLine && octave == m_ClefOctave) return;
  m_Writer.WriteClef(sign, line, octave);
  m_ClefSign = sign;
  m_ClefLine = line;
  m_ClefOctave = octave;
  m_ClefWritten = true;
}

void CPartExport::OnKey(const uint8_t* block) {
  // A block with the top bit set leaves the key as it is. Otherwise bits 4 to 6 hold the number of
  // signs and bit 3 says sharps, so a count of 3 gives 3 with the bit set and -3, three flats,
  // without it.
  if (block[0] & 0x80) return;
  const int32_t count = (block[0] >> 4) & 7;
  const int32_t fifths = (block[0] & 0x08) ? count : -count;
  m_Writer.WriteKeySignature(fifths);
  m_Writer.SetKeySig(fifths);
}

void CPartExport::OnTime(const uint8_t* block) {
  if (m_TimeTakenInBar || (block[1] & 0x80)) return;
  const int32_t code = block[1] & 7;
  const int32_t beats = block[0] >> 3;
  m_Writer.WriteTimeSignature(code, beats, (block[1] & 0x20) != 0);
  // The beat code counts like the note codes: three beats of code 5 are 3 * 256 = 768, and six
  // beats of code 4 are 6 * 128 = 768. Bar rests take their length from this, while padding goes
  // by the signature given to m_Timing.
  m_BarLength = beats * (8 << code);
  bool deleted = false, invisible = false;
  FileExporting::CTimeSig timeSig;
  KTDocInterface::ReadTimeSig(block, deleted, timeSig, invisible);
  if (!deleted && timeSig.GetNumerator() > 0) m_Timing.SetTimeSig(timeSig);
  m_TimeTakenInBar = true;
}

// ---- timed objects ----

int32_t CPartExport::MeasuresOfBar() const {
  // A lookup that must not add entries: a bar without a multi-bar rest takes one measure. In the
  // first, silent walk the map is empty, so every bar counts as one there.
  const auto it = m_RestBars.find(m_Measure);
  return it == m_RestBars.end() ? 1 : std::max(it->second, 1);
}

bool CPartExport::TimedObjectAccepted() {
  // This happens even when the object is then refused, so anything that belongs in the attributes
  // must be written before this call.
  m_Writer.EndAttributeSection();
  return m_Writer.PassedAttributeSection() && !m_Skip && !m_MeasuresDone;
}

void CPartExport::OnNote(const uint8_t* block) {
  if (!TimedObjectAccepted()) return;
  m_Writer.WriteDirectionSection();
  int32_t voice = 0, shape = 0, code = 0, dots = 0, count = 0;
  bool sameTime = false, stemDown = false, small = false, arrhythmic = false;
  CBeatCounter duration;
  KTDocInterface::ReadNoteBlock(block, m_Part, voice, duration, shape, code, dots, count, sameTime, stemDown, small,
                                arrhythmic);
  const bool grace = (block[4] & 0x04) != 0;
  // A head kind other than 0 makes the note unpitched, and kind 1 also gets an x head.
  const int32_t headKind = block[4] & 3;
  const bool beamed = (block[4] & 0x40) != 0 && !grace;
  const bool beamStart = (block[4] & 0x80) != 0;
  const bool tab = TabStave[m_Part];

  struct Head {
    int32_t q = 0, accidental = 0, string = -1, fret = 0;
  } heads[32];
  // Heads are stored in a fixed array of 32, so the count must be checked before the loop fills
  // it.
  Check(count <= 31);
  for (int32_t i = 0; i < count; ++i) {
    int8_t pitch = 0;
    uint8_t shapes[2] = {0, 0};
    if (tab) {
      uint8_t fret = 0;
      int8_t string = -1;
      KTDocInterface::ReadGuitarTabNotehead(block, m_Part, i, voice, nullptr, pitch, shapes, fret, string, nullptr,
                                            true);
      heads[i].string = string;
      heads[i].fret = fret;
    } else {
      KTDocInterface::ReadNotehead(block, m_Part, i, voice, nullptr, pitch, shapes, nullptr);
      // The low five bits of the head's byte must agree with the position read, which also keeps q
      // between 0 and 31 on staves other than tablature.
      NIFF_ASSERT((block[5 + i] & 0x1F) == pitch + 12, NiffDataError(), "notehead position");
    }
    heads[i].q = pitch + 12;
    heads[i].accidental = shapes[0];
  }

  // This may write a forward or backup to bring the measure's cursor to where the chord starts, so
  // it has to come before the test for room in the bar. The low bit of byte 1 marks a chord
  // aligned with the one before.
  m_Writer.PreOutputStemOrRest(voice, block[1] & 1, m_Timing, m_Divisions);
  // A grace note takes no time, so it cannot overfill the bar or move the voice on. Other notes
  // get their length after tuplets.
  const CBeatCounter actual = grace ? CBeatCounter() : m_Writer.GetActualNoteDuration(duration, voice);
  if (!m_Timing.CanOutputNoteOrRest(actual)) {
    SkipRestOfBar(voice);
    return;
  }
  m_TimedSinceBarline = true;

  const char16_t* beamValue = nullptr;
  if (beamed && code < 5) {
    if (beamStart) {
      beamValue = MXMLSTR_BEGIN;
    } else {
      // A separate reader looks ahead from this block, leaving this walk's state alone. The beam
      // goes on if the next chord of the same voice is beamed and does not start a beam of its
      // own.
      CKTReaderNextBeam next;
      beamValue = next.IsNextNoteContinuationOfBeam(block, m_Part, voice) ? MXMLSTR_CONTINUE : MXMLSTR_END;
    }
  }
  uint32_t articulations = 0;
  KTDocInterface::ReadArticulation(block, articulations);
  const bool unpitched = headKind != 0 || m_ClefSign == MXMLSTR_CLEF_PERCUSSION;

  for (int32_t i = 0; i < count; ++i) {
    const Head& h = heads[i];
    // Directions stand beside notes in the measure, not inside them, so they go out before the
    // note element opens, and once per chord.
    if (i == 0) m_Writer.WriteHairpinsAndWords(block);
    // MusicXML fixes the order of a note's children: grace or cue, chord, pitch, duration, tie,
    // instrument, voice, type, dots, accidental, time modification, stem, notehead, beams,
    // notations, lyrics. A new element must be put in at its proper place.
    m_W.StartXMLSection(MXMLSTR_NOTE);
    if (grace) {
      m_W.StartXMLTag(MXMLSTR_GRACE, MXMLSTR_NEWLINE);
    } else if (small) {
      m_W.StartXMLTag(MXMLSTR_CUE, MXMLSTR_NEWLINE);
    }
    // Heads after the first carry the chord mark, which makes them start with the first head
    // instead of following it.
    if (i > 0) m_W.StartXMLTag(MXMLSTR_CHORD, MXMLSTR_NEWLINE);
    int32_t d = 0;
    if (DiatonicOf(h.q, m_ClefSign, m_ClefLine, StaveNumLines[m_Part], tab, d)) {
      // an octave clef sounds (and is read) its octaves away from the plain clef
      if (!tab && !unpitched) d += 7 * m_ClefOctave;
      // Both lines round downwards, so notes below C0 come out right: d = -1 gives step B in
      // octave -1, and d = -8 gives B in octave -2.
      m_Step = u"CDEFGAB"[((d % 7) + 7) % 7];
      m_Octave = d >= 0 ? d / 7 : (d - 6) / 7;
    }
    const NotePitchDescription note{m_Step, m_Octave};
    if (unpitched) {
      m_W.StartXMLSection(MXMLSTR_UNPITCHED);
      m_W.WriteXMLTagChar(MXMLSTR_DISPLAYSTEP, m_Step);
      m_W.WriteXMLTagInt(MXMLSTR_DISPLAYOCTAVE, m_Octave);
      m_W.EndXMLSection(MXMLSTR_UNPITCHED);
    } else {
      // An accidental first changes the alteration the writer holds for this step and octave. The
      // value is then read back, so a note without an accidental takes whatever is in force.
      if (h.accidental != 0) m_Writer.SetCurrentAlterationForNote(note, AlterationOf(h.accidental));
      const int32_t alter = m_Writer.GetCurrentAlterationForNote(note);
      m_W.StartXMLSection(MXMLSTR_PITCH);
      m_W.WriteXMLTagChar(MXMLSTR_STEP, m_Step);
      if (alter != 0) m_W.WriteXMLTagInt(MXMLSTR_ALTER, alter);
      m_W.WriteXMLTagInt(MXMLSTR_OCTAVE, m_Octave);
      m_W.EndXMLSection(MXMLSTR_PITCH);
    }
    // MusicXML gives grace notes no duration element.
    if (!grace) m_W.WriteXMLTagInt(MXMLSTR_DURATION, CMusicXMLWriter::ToDivisions(actual, m_Divisions));
    // Ties are matched by string on tablature and by stave position elsewhere. WriteTieTags gets
    // the position with 12 added, while CanNoteBeTied wants it without, hence the - 12.
    const int32_t tiePosition = tab ? h.string : h.q;
    const bool canTie = KTDocInterface::CanNoteBeTied(block, m_Part, tab ? h.string : h.q - 12, voice, nullptr);
    // a cue note carries no tie element (its content has no room for one); its tied marks stay
    const int32_t tieFlags = m_Writer.WriteTieTags(voice, tiePosition, grace, canTie, !(small && !grace));
    if (!unpitched) {
      // Flag 1 is tested first, so a note with both flags keeps its alteration locked. With flag 2
      // alone the lock is released, or the alteration is reset if that was already pending.
      if (tieFlags & 1) {
        m_Writer.LockPitchAlterationForNote(note, true);
      } else if (tieFlags & 2) {
        if (m_Writer.IsPendingReset(note)) {
          m_Writer.ResetPitchAlterationForNote(note);
        } else {
          m_Writer.LockPitchAlterationForNote(note, false);
        }
      }
    }
    // Positions the drum pass did not find have no entry in the part list, and a reference to one
    // would point at nothing.
    if (m_Percussion && h.q >= 0 && h.q < 32 && m_DrumUsed[h.q]) {
      m_W.StartXMLTagWithParam(MXMLSTR_INSTRUMENTID, InstrumentId(m_Part, m_DrumNumber[h.q]).c_str(), MXMLSTR_EMPTY,
                               MXMLSTR_EMPTYELEMENT, MXMLSTR_NEWLINE);
    }
    // Voices count from 0 in the score and from 1 in the output.
    if (voice >= 0) m_W.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
    m_Writer.WriteNoteDurationType(code);
    for (int32_t k = 0; k < dots; ++k) m_W.StartXMLTag(MXMLSTR_DOT, MXMLSTR_NEWLINE);
    if (headKind == 0 && h.accidental != 0) m_W.WriteXMLTagString(MXMLSTR_ACCIDENTAL, AccidentalWord(h.accidental));
    if (!grace) m_Writer.WriteTimeModTag(m_Divisions, voice);
    m_W.WriteXMLTagString(MXMLSTR_STEM, stemDown ? MXMLSTR_DOWN : MXMLSTR_UP);
    if (headKind == 1) m_W.WriteXMLTagString(MXMLSTR_NOTEHEAD, MXMLSTR_X);
    if (beamValue) {
      // An eighth (code 4) has one beam level, a sixteenth (code 3) two and a 128th (code 0) five.
      // Each level takes the same begin, continue or end value.
      for (int32_t level = 1; level <= 5 - code; ++level) {
        m_W.StartXMLTagWithParam(MXMLSTR_BEAMNUMBER, level, MXMLSTR_EMPTY, MXMLSTR_EMPTY, MXMLSTR_EMPTY);
        m_W.Write(beamValue);
        m_W.EndXMLTag(MXMLSTR_BEAM, true);
      }
    }
    m_Writer.WriteNotationSection(voice, actual, h.string, h.fret, articulations, tieFlags, i == 0, grace);
    if (i == 0) m_Writer.WriteLyrics(block);
    m_W.EndXMLSection(MXMLSTR_NOTE);
  }
  // Pending marks are cleared after the last head, because each head's notations may still need
  // them, and they must not pass to the next chord.
  m_Writer.ClearNextChordMarks();
  // Time moves on once for the whole chord, whatever the number of heads.
  m_Timing.OnOutputNewChordOrRest(voice, actual);
}

void CPartExport::OnRest(const uint8_t* block) {
  const int32_t voice = (block[1] >> 6) & 3;
  if (restIsMultirest(block)) {
    // A rest of several bars is written as one measure per bar, the first announcing them all
    // with "multiple-rest" in its attributes (written before the rest ends them).
    const int32_t bars = multirestBars(block);
    // The announcement is made just at the very start of a bar. The larger count is used: a
    // three-bar rest here beside a five-bar rest in another part announces five, since this part
    // will write five measures too.
    if (bars > 1 && !m_Skip && !m_MeasuresDone && !bool(m_Timing.GetCurrentPosition()) &&
        m_Writer.WriteMultipleRest(std::max(bars, MeasuresOfBar()))) {
      // EndBar writes the further measures in this voice.
      m_RestVoice = voice;
      if (m_Found) (*m_Found)[m_Measure] = std::max((*m_Found)[m_Measure], bars);
    }
  }
  if (!TimedObjectAccepted()) return;
  m_Writer.WriteDirectionSection();
  const bool aligned = (block[0] & 0x80) != 0;
  // Whether a bar rest stands where it may be written: at the start of the bar, or beside the
  // last chord when that chord starts the bar.
  auto atBarStart = [&](bool besideLast) {
    const CBeatCounter& last = m_Timing.GetLastNoteLogicalDuration();
    // Going back by the last value's length must reach the start of the bar. After a half note at
    // the bar's start the position is 1/2, and 1/2 - 1/2 is zero, so the rest may stand beside it.
    if (besideLast) return !bool(m_Timing.GetCurrentPosition() - last);
    return !bool(m_Timing.GetCurrentPosition());
  };
  const int32_t code = (block[0] >> 4) & 7;
  bool barRest = false;
  if (restIsMultirest(block)) {
    const int32_t count = multirestBars(block);
    // A bar rest standing later in the bar is left out rather than squeezed in. A single-bar rest
    // may share its start with the last value, but a longer one must open the bar.
    if (!atBarStart(count == 1 && bool(m_Timing.GetLastNoteLogicalDuration()))) return;
    barRest = true;
  } else if (code == 7 && !(m_Timing.GetTimeSig() > FileExporting::CTimeSig(4, 4, false))) {
    // a whole rest fills a bar of up to four crotchets
    if (!atBarStart(aligned)) return;
    barRest = true;
  }
  if (barRest) {
    // The duration is that of the real bar although the type says "whole": in 3/4 it is 768 of
    // 1024, three quarters.
    const CBeatCounter barLength(m_BarLength, 1024);
    m_Writer.PreOutputStemOrRest(voice, aligned, m_Timing, m_Divisions);
    WriteRestNote(block, voice, barLength, u"whole", 0);
    return;
  }
  const int32_t dots = block[1] & 3;
  m_Writer.PreOutputStemOrRest(voice, aligned, m_Timing, m_Divisions);
  const CBeatCounter actual = m_Writer.GetActualNoteDuration(KTDocInterface::GetDuration(code, dots), voice);
  if (!m_Timing.CanOutputNoteOrRest(actual)) {
    SkipRestOfBar(voice);
    return;
  }
  static const char16_t* const kTypes[8] = {u"128th", u"64th", u"32nd", u"16th", u"eighth", u"quarter", u"half",
                                            u"whole"};
  // Both tables follow the note codes: code 5 is a quarter and code 7 a whole.
  WriteRestNote(block, voice, actual, kTypes[code], dots);
}

// The caller must already have moved the cursor with PreOutputStemOrRest and worked out the
// length. This writes the element, uses up the pending marks and moves the voice on.
void CPartExport::WriteRestNote(const uint8_t* block, int32_t voice, const CBeatCounter& actual,
                                const char16_t* type, int32_t dots) {
  m_TimedSinceBarline = true;
  m_Writer.WriteHairpinsAndWords(block);
  m_W.StartXMLSection(MXMLSTR_NOTE);
  m_W.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
  m_W.WriteXMLTagInt(MXMLSTR_DURATION, CMusicXMLWriter::ToDivisions(actual, m_Divisions));
  m_W.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
  m_W.WriteXMLTagString(MXMLSTR_TYPE, type);
  for (int32_t k = 0; k < dots; ++k) m_W.StartXMLTag(MXMLSTR_DOT, MXMLSTR_NEWLINE);
  m_Writer.WriteTimeModTag(m_Divisions, voice);
  {
    CXMLOptionalSection notations(MXMLSTR_NOTATIONS);
    m_W.StartOptionalSection(notations);
    m_Writer.WriteOrnamentSection(m_Writer.GetNextOrnament());
    m_Writer.WriteSlurTags(voice, In1024ths(actual));
    m_Writer.WriteTupletTags(voice, In1024ths(actual));
    m_W.EndOptionalSection();
  }
  m_Writer.WriteLyrics(block);
  m_W.EndXMLSection(MXMLSTR_NOTE);
  m_Writer.ClearNextChordMarks();
  m_Timing.OnOutputNewChordOrRest(voice, actual);
}

// ---- groups and texts ----

void CPartExport::OnGroup(const uint8_t* block) {
  m_Writer.EndAttributeSection();
  if (!m_Writer.PassedAttributeSection() || m_Skip) return;
  const int32_t voice = (block[2] >> 6) & 3;
  // the 14-bit span in 128ths of a whole note, as 1024ths
  const int32_t span = ((block[2] & 0x3F) * 256 + block[1]) * 8;
  switch ((block[0] >> 3) & 0x0F) {
    case 0: {
      CNiffDescriptionTuplet tuplet;
      CKTReader reader;
      // The tuplet is read by a fresh reader that takes over the current position, so reading it
      // cannot disturb this walk.
      reader.InheritTimingInfo(m_Timing, m_Skip, m_MusicRead, true, m_Part);
      bool valid = false;
      try {
        tuplet.ReadFromKTDoc(block, m_Part, reader, &valid, true);
      } catch (const CNiffWriterError& e) {
        // A tuplet that cannot be made sense of is left out and its notes keep their plain
        // lengths. Other errors pass on and end the export.
        if (e.GetReason() != kNiffErrorReasonTuplet) throw;
        valid = false;
      }
      // Byte 4 holds one less than the multiplier: a unit of 16 with a byte of 2 gives 16 * 3 * 8
      // = 384, the length of three eighths in 1024ths.
      if (valid) m_Writer.OnReadTuplet(voice, span, (block[3] & 0x7F) * (block[4] + 1) * 8, tuplet);
      break;
    }
    case 1: m_Writer.OnReadSlur(voice, span); break;
    case 2: m_Writer.SetNextChordIsTied(true); break;
    case 10: {
      int32_t code = 0;
      KTDocInterface::ReadPedal(block, code);
      m_Writer.SetNextChordPedal(code);
      break;
    }
    case 12: {
      int32_t code = 0;
      KTDocInterface::ReadOrnament(block, code);
      m_Writer.SetNextChordOrnament(code);
      break;
    }
    default: break;
  }
}

void CPartExport::OnMisc(const uint8_t* block) {
  const int32_t subtype = objectSubtype(block[0]);
  if (subtype == 18) {
    m_Writer.OnReadHairpin(block, 2);
  } else if (subtype == 19) {
    m_Writer.OnReadHairpin(block, 1);
  } else if (subtype == 9 || subtype == 10) {
    int32_t code = 0;
    char16_t text[32] = {};
    KTDocInterface::ReadCodaSegno(block, code, text, 32);
    m_Writer.SetNextChordCodaSegno(code, text);
  }
}

// ---- bars and systems ----

void CPartExport::OnBarline(const uint8_t* block) {
  m_Writer.EndAttributeSection();
  const uint8_t first = block[0];
  if (first >= 0x80 && first <= 0x87) {
    EndSystem();
  } else if (first >= 0x90 && first <= 0x97) {
    if (!m_EndHandled) {
      // After the score's last measure EndBar has taken the indent back and left just the end tag
      // to write. Here that tag is written exactly once, guarded by m_EndHandled, which also stops
      // the walk.
      if (!m_MeasuresDone) m_W.UnIndent();
      m_W.EndXMLTag(MXMLSTR_MEASURE, false);
      m_Measure = 0;
      m_EndHandled = true;
    }
  } else if (first >= 0x88 && first <= 0x8F) {
    // end of page: nothing
  } else if (objectSubtype(first) != 9) {
    // (subtype 9 is a coda mark kept beside its barline, not a barline)
    const KTBarlineType t = KTDocInterface::ReadBarlineType(block);
    // With no note or rest since the last barline, a start-repeat belongs to the left edge of the
    // measure already open. Closing the bar here would put in an empty measure.
    if (t == KTBarlineStartRepeat && !m_TimedSinceBarline) {
      if (!m_MeasuresDone) m_Writer.WriteBarlineSection(t, MXMLSTR_LEFT);
    } else if (KTDocInterface::SignifiesEndOfBar(t)) {
      m_Writer.OnReadBarline();
      EndBar(t);
    }
  }
  m_Skip = false;
}

// Call it after PreOutputStemOrRest and before anything of the refused value is written.
void CPartExport::SkipRestOfBar(int32_t voice) {
  // The forward or backup written before the value has already moved the measure's cursor to
  // where the value would have started. That place becomes where the last value written ends,
  // so that the bar's end moves the cursor on from there and not a second time from the value
  // before (which would make the measure longer than its bar and move every later note).
  m_Timing.AlignVoiceWithLastTimeSlice(voice);
  m_Timing.OnOutputNewChordOrRest(voice, CBeatCounter());
  m_Skip = true;
}

// Fills and closes the current measure and opens the next. EndSystem also calls it, for bars that
// have no barline of their own in this part.
void CPartExport::EndBar(int32_t type) {
  // Barlines beyond the number of bars in the score add no measures, so parts do not run past the
  // common end.
  if (m_MeasuresDone) return;
  m_Writer.WriteDivisionsIfMissing();
  m_Writer.PreOutputStemOrRest(-1, false, m_Timing, m_Divisions);
  CBarPadderXML padder(m_Writer, m_Divisions);
  // One division, the shortest rest that has a whole-number duration: with 2 divisions to the
  // quarter it is 1/8.
  const CBeatCounter smallest(1, 4 * m_Divisions);
  // With a pick-up of 1/4, a part silent in that bar has no last time slice, so its gap is the
  // full 1/4, and a part that has reached 1/4 gets nothing. Padding to the time signature would
  // lengthen this measure and delay the part.
  if (m_Measure == 1 && bool(m_Pickup)) {
    // The pick-up bar is filled only as far as the score's pick-up reaches.
    const CBeatCounter gap =
        m_Pickup - (m_Timing.IsLastTimeSliceValid() ? m_Timing.GetLastTimeSlice() : CBeatCounter());
    if (gap > CBeatCounter())
      padder.PadRemainingGap(m_Timing, gap, CBarPadder::GetMaxRest(m_Timing.GetTimeSig()),
                             m_Timing.GetLastVoiceOutput(), smallest);
  } else {
    padder.PadOutBar(m_Timing, smallest);
  }
  m_Timing.OnEndOfBar();
  // The further bars of a multi-bar rest: a measure each, holding a whole-bar rest; the bar's
  // closing barline goes to the last of them.
  const int32_t measures = MeasuresOfBar();
  // If bar 5 takes four measures, numbers 5 to 8 are written and the shift grows by 3, so bar 6
  // becomes measure 9. m_Measure itself does not move, because it counts bars of the score.
  for (int32_t k = 1; k < measures; ++k) {
    m_W.UnIndent();
    m_W.EndXMLTag(MXMLSTR_MEASURE, false);
    ++m_NumberShift;
    m_Writer.StartNewMeasure(m_Measure + m_NumberShift);
    m_W.StartXMLSection(MXMLSTR_NOTE);
    m_W.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
    m_W.WriteXMLTagInt(MXMLSTR_DURATION, CMusicXMLWriter::ToDivisions(CBeatCounter(m_BarLength, 1024), m_Divisions));
    m_W.WriteXMLTagInt(MXMLSTR_VOICE, m_RestVoice + 1);
    m_W.WriteXMLTagString(MXMLSTR_TYPE, u"whole");
    m_W.EndXMLSection(MXMLSTR_NOTE);
  }
  m_RestVoice = 0;
  // The returned type is what the next measure must open with on its left, so one barline can be
  // shared out between the two measures.
  const int32_t left = m_Writer.WriteBarlineSection(type, MXMLSTR_RIGHT);
  m_W.UnIndent();
  ++m_Measure;
  m_TimedSinceBarline = false;
  m_TimeTakenInBar = false;
  // The last measure is left open here: its end tag is written when the end mark is met, or by
  // Write when the channel has none.
  if (m_Measure - 1 >= m_BarsInScore) {
    m_MeasuresDone = true;
    return;
  }
  m_W.EndXMLTag(MXMLSTR_MEASURE, false);
  m_Writer.StartNewMeasure(m_Measure + m_NumberShift);
  m_Writer.WriteBarlineSection(left, MXMLSTR_LEFT);
}

void CPartExport::EndSystem() {
  // Music left without a barline at the end of a line still has to become a closed measure.
  if (m_Timing.IsMidBar(m_MusicRead)) EndBar(9);
  int32_t bars = 0;
  m_Index.FindLongestStaffOnSystem(m_System, bars);
  // The line's bars are those of its longest staff. If it starts at bar 5 and that staff has 4,
  // this part must stand at bar 9 afterwards, so missing bars are written as padded measures. The
  // cap stops at one past the last bar.
  const int32_t target = std::min(m_SystemFirstBar + bars, m_BarsInScore + 1);
  NIFF_ASSERT(m_MeasuresDone || target - m_Measure >= 0, NiffDataError(), "more bars than the system's longest staff");
  while (!m_MeasuresDone && m_Measure < target) EndBar(9);
  ++m_System;
  m_SystemFirstBar += bars;
  m_MusicRead = false;
  if (m_MeasuresDone) return;
  const CStaffInfo* entry = m_Index.FindEntry(m_System, m_Part, -1);
  NIFF_ASSERT(entry != nullptr, NiffDataError(), "no index entry for the next system");
  m_Writer.StartNewSystem();
  // The timing starts afresh with the new line's bar list, but the time signature stays in force,
  // so it is saved over the reset.
  const FileExporting::CTimeSig timeSig = m_Timing.GetTimeSig();
  m_Timing = CKTTimingInfo();
  m_Timing.SetTimeSig(timeSig);
  m_Timing.StartNewStaff(entry->GetBarList());
}

// ---- the score ----

void WritePartList(CMusicXMLWriter& writer, int32_t parts) {
  CXMLWriter& w = writer.Writer();
  w.StartXMLSection(MXMLSTR_PARTLIST);
  // One counter runs through the whole list, giving pitched parts successive MIDI channels.
  int32_t counter = 1;
  for (int32_t n = 1; n < parts; ++n) {
    char16_t name[128] = {};
    char16_t abbreviation[128] = {};
    int32_t program = 0, channel = 0;
    bool percussion = false;
    uint8_t drumMap[32] = {};
    GetInstrumentInfo(name, abbreviation, &program, &channel, nullptr, &percussion, drumMap, &counter, n);
    bool used[32] = {};
    int32_t numbering[32] = {};
    if (percussion) {
      CKTReaderDrumSoundEnumerator drums;
      drums.GetDrumInfo(n, used, numbering);
    }
    w.StartXMLSectionWithParam(MXMLSTR_SCOREPARTID, n, MXMLSTR_P, MXMLSTR_EMPTY);
    w.WriteXMLTagString(MXMLSTR_PARTNAME, name);
    w.WriteXMLTagString(MXMLSTR_PARTABBREVIATION, abbreviation);
    if (percussion) {
      // Two loops over the same drums, because MusicXML wants the part's instrument declarations
      // before its MIDI settings.
      for (int32_t p = 0; p < 32; ++p) {
        if (!used[p]) continue;
        const int32_t key = drumMap[p];
        w.StartXMLSectionWithParam(MXMLSTR_SCOREINSTRUMENTID, InstrumentId(n, numbering[p]).c_str(), MXMLSTR_EMPTY,
                                   MXMLSTR_EMPTY);
        // A key outside the table of drum names falls back to the part's own name.
        w.WriteXMLTagString(MXMLSTR_INSTRUMENTNAME, key >= kMXMLFirstDrumKey && key <= kMXMLLastDrumKey
                                                        ? MXMLSTR_DRUM[key - kMXMLFirstDrumKey]
                                                        : name);
        w.EndXMLSection(MXMLSTR_SCOREINSTRUMENT);
      }
      for (int32_t p = 0; p < 32; ++p) {
        if (!used[p]) continue;
        w.StartXMLSectionWithParam(MXMLSTR_MIDIINSTRUMENTID, InstrumentId(n, numbering[p]).c_str(), MXMLSTR_EMPTY,
                                   MXMLSTR_EMPTY);
        w.WriteXMLTagInt(MXMLSTR_MIDICHANNEL, channel);
        w.WriteXMLTagInt(MXMLSTR_MIDIPROGRAM, program);
        w.WriteXMLTagInt(MXMLSTR_MIDIUNPITCHED, drumMap[p]);
        w.EndXMLSection(MXMLSTR_MIDIINSTRUMENT);
      }
    } else {
      w.StartXMLSectionWithParam(MXMLSTR_SCOREINSTRUMENTID, InstrumentId(n, 1).c_str(), MXMLSTR_EMPTY, MXMLSTR_EMPTY);
      w.WriteXMLTagString(MXMLSTR_INSTRUMENTNAME, name);
      w.EndXMLSection(MXMLSTR_SCOREINSTRUMENT);
      w.StartXMLSectionWithParam(MXMLSTR_MIDIINSTRUMENTID, InstrumentId(n, 1).c_str(), MXMLSTR_EMPTY, MXMLSTR_EMPTY);
      w.WriteXMLTagInt(MXMLSTR_MIDICHANNEL, channel);
      w.WriteXMLTagInt(MXMLSTR_MIDIPROGRAM, program);
      w.EndXMLSection(MXMLSTR_MIDIINSTRUMENT);
    }
    w.EndXMLSection(MXMLSTR_SCOREPART);
  }
  w.EndXMLSection(MXMLSTR_PARTLIST);
}

// The part list and the rest map need facts about the whole score, so both are settled before the
// first part is written.
void WriteScore(CMusicXMLWriter& writer) {
  CKTReaderIndexer index;
  index.IndexWholeScore();
  CXMLWriter& w = writer.Writer();
  w.Write(MXMLSTR_XMLHEADER, MXMLSTR_NEWLINE);
  w.Write(MXMLSTR_DOCTYPE, MXMLSTR_NEWLINE);
  w.StartXMLSection(MXMLSTR_SCOREPARTWISE);
  writer.WriteHeaderSection();
  const int32_t parts = KTStaveChannelsInUse();
  WritePartList(writer, parts);
  const CBeatCounter pickup = PickupLength(index);
  // Multi-bar rests: a first walk of every part, writing nothing, finds the bars they stand in.
  RestBars restBars;
  if (HasMultiBarRest()) {
    CMusicXMLWriter silent;
    const RestBars none;
    for (int32_t n = 1; n < parts; ++n) {
      // The parts add to one map, each bar keeping the largest count met. The full map is needed
      // before the first real part, since a rest in the last part can add measures to the first.
      CPartExport part(silent, index, n, pickup, none, &restBars);
      part.Write();
    }
  }
  for (int32_t n = 1; n < parts; ++n) {
    CPartExport part(writer, index, n, pickup, restBars, nullptr);
    part.Write();
  }
  w.EndXMLSection(MXMLSTR_SCOREPARTWISE);
}

}  // namespace

// ---- operations ----

double GetMXMLUnits() {
  // a score without a measured stave size keeps the writer's own scale
  return StaveSize > 0 ? 50.0 / double(StaveSize) : 0.1;
}

int32_t GetRestDurationInMXMLUnits(const CBeatCounter& duration, int32_t divisions) {
  return CMusicXMLWriter::ToDivisions(duration, divisions);
}

// Each output may be null, with two ties: name and abbreviation are filled just when both are
// given, and channel and counter must come together. Text buffers need 128 characters and drumMap
// needs kPercussionMapBytes.
void GetInstrumentInfo(char16_t* name, char16_t* abbreviation, int32_t* program, int32_t* channel,
                       int32_t* transpose, bool* percussion, uint8_t* drumMap, int32_t* channelCounter,
                       int32_t staff) {
  Check(staff >= 0 && staff < kChannelSlots);
  NIFF_ASSERT((channel != nullptr) == (channelCounter != nullptr), NiffDataError(), "channel without a counter");
  if (name && abbreviation) {
    size_t i = 0;
    for (; i < 127 && StaveInstrument[staff][i]; ++i) name[i] = StaveInstrument[staff][i];
    name[i] = 0;
    const char16_t* abbr = GetInstrumentAbbreviation(staff);
    for (i = 0; i < 127 && abbr[i]; ++i) abbreviation[i] = abbr[i];
    abbreviation[i] = 0;
  }
  uint8_t map[kPercussionMapBytes];
  // A private copy of the default drum map is handed over, so that changes made for this staff do
  // not reach the shared default.
  std::copy(std::begin(defaultPercussionPatch), std::end(defaultPercussionPatch), map);
  int shift = 0;
  int prog = getMIDIProgram(StaveInstrument[staff], &shift, staff, map, nullptr, nullptr);
  // A staff of three lines or fewer counts as drums, as does a program number above 999.
  bool drum = StaveNumLines[staff] <= 3 || prog > 999;
  int32_t ch = 0;
  // Channel 10 is the percussion channel of General MIDI. It does not use up a number from the
  // counter.
  if (drum && !TabStave[staff]) {
    prog = 1;
    ch = 10;
  } else {
    // Tablature is never percussion here: if it looked like drums, it takes the staff's default
    // program. The channel is handed out before the counter moves, and the counter goes from 9 to
    // 11 to keep 10 free.
    if (drum) {
      drum = false;
      prog = defaultMIDIProgram(staff);
    }
    if (channelCounter) {
      ch = *channelCounter;
      *channelCounter = *channelCounter == 9 ? 11 : *channelCounter + 1;
    }
  }
  if (program) *program = prog;
  if (channel) *channel = ch;
  if (transpose) *transpose = shift;
  if (percussion) *percussion = drum;
  if (drumMap) std::copy(map, map + kPercussionMapBytes, drumMap);
}

// Writes through a replacing file, so the result takes the target's place at the commit. An empty
// path or a failed open returns false without a message from here.
bool SaveMusicXMLFile(const char16_t* path) {
  if (!path || !path[0]) return false;
  ReplacingFile file;
  File_Handle handle = file.Open(path, true);
  if (!handle) return false;
  bool written = false;
  try {
    CMusicXMLWriter writer;
    writer.Writer().Attach(handle);
    // The scale is shared by the whole writer class, so it is set before any element is written.
    CMusicXMLWriter::SetMXMLUnits(GetMXMLUnits());
    WriteScore(writer);
    // Write failures are collected by the writer and looked at once, after the whole score.
    written = !writer.Writer().Failed();
  } catch (const CNiffWriterError&) {
    written = false;
  }
  if (!written) file.Abandon();
  if (!file.Commit()) {
    File_ReportSaveFailure(kMessageMusicXMLNotSaved, file.Target());
    return false;
  }
  // The file type and the saved mark are set after a successful commit, so a failed export leaves
  // both untouched.
  File_SetType(file.Target(), kFileTypeMusicXML);
  MarkExportSaved(file.Target(), XMLFileChecked, std::size(XMLFileChecked), xmlPath);
  return true;
}

// ---- padding ----

void CBarPadderXML::WriteRest(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice,
                              const char16_t* type) {
  CXMLWriter& w = m_Writer.Writer();
  w.StartXMLSection(MXMLSTR_NOTE);
  w.StartXMLTag(MXMLSTR_REST, MXMLSTR_NEWLINE);
  w.WriteXMLTagInt(MXMLSTR_DURATION, GetRestDurationInMXMLUnits(duration, m_Divisions));
  if (voice >= 0) w.WriteXMLTagInt(MXMLSTR_VOICE, voice + 1);
  if (type && type[0]) w.WriteXMLTagString(MXMLSTR_TYPE, type);
  w.EndXMLSection(MXMLSTR_NOTE);
  timing.OnOutputNewChordOrRest(voice, duration);
  timing.AdvancePosition(-1, false);
  timing.OnOutputTimeSlice(timing.GetPosRelative(0));
}

void CBarPadderXML::WritePaddingRest(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) {
  // The note type comes from the denominator alone, so the duration should be a single note value
  // such as 1/4 or 1/8.
  WriteRest(timing, duration, voice, CMusicXMLWriter::GetNoteTypeStringFromDenominator(duration.GetDenominator()));
}

void CBarPadderXML::PadFullBar(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) {
  // A full bar of silence is shown as a whole rest whatever the bar's length; the duration carries
  // the real one.
  WriteRest(timing, duration, voice, u"whole");
}

// ---- counting passes ----

void CKTReaderDivisionsCalculator::OnEndOfBar(KTBarlineType type) {
  // the base pads short bars with rests the score does not hold: they do not count
  m_Padding = true;
  CKTReader::OnEndOfBar(type);
  m_Padding = false;
}

void CKTReaderDivisionsCalculator::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  CKTReader::OnReadTimeSig(timeSig, invisible);
  if (timeSig.GetNumerator() > 0) SetTimeSig(timeSig);
}

// Gathers the least common multiple of the denominators after tuplets. A quarter and a triplet
// eighth (1/8 * 2/3 = 1/12) give lcm(4, 12) = 12. The limit keeps the result within the 32 bits
// that GetDivisions returns.
void CKTReaderDivisionsCalculator::Take(const CBeatCounter& duration, int32_t voice) {
  if (m_Padding || !bool(duration)) return;
  const CBeatCounter scaled = duration * GetSymbolManager().GetActiveTupletTransformationRatio(voice);
  m_Multiple = std::lcm(m_Multiple, int64_t(scaled.GetDenominator()));
  Check(m_Multiple < (int64_t(1) << 30));
}

void CKTReaderDivisionsCalculator::OutputNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OutputNoteStem(chord);
  // Notes marked as arrhythmic do not count towards the divisions.
  if (!chord.IsArrhythmicNote()) Take(chord.GetWrittenDuration(), chord.GetVoiceID());
}

void CKTReaderDivisionsCalculator::OutputRest(const CNiffDescriptionRest& rest) {
  CKTReader::OutputRest(rest);
  Take(rest.GetDuration(), rest.GetVoiceID());
}

// A multiple of 12 gives 12 / gcd(12, 4) = 3, so a quarter is 3 divisions and a triplet eighth 1.
// A multiple of 2 gives 1. An empty channel also gets 1, a usable value for its padded bars.
int32_t CKTReaderDivisionsCalculator::GetDivisions(int32_t stave) {
  m_Multiple = 1;
  if (ChannelLength(stave) <= 0) return 1;
  SetFirstBlock(manuscriptArea[stave], stave);
  ReadScore(0);
  // the smallest count per quarter note that makes every duration a whole number of divisions
  return int32_t(std::max<int64_t>(1, m_Multiple / std::gcd(m_Multiple, int64_t(4))));
}

void CKTReaderDrumSoundEnumerator::OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) {
  CKTReader::OnReadNotehead(chord, note);
  // Positions above the table share its last slot, and those below it are ignored.
  const int32_t q = std::min(chord.GetNotePitch(note) + 12, 31);
  if (q >= 0) m_Used[q] = true;
}

// Both arrays must hold 32 entries. The used positions are numbered from the lowest up, starting
// at 1: if 12 and 15 are used they become 1 and 2, and the others get -1. Repeating the call for a
// staff gives the same numbers as long as its music is unchanged.
void CKTReaderDrumSoundEnumerator::GetDrumInfo(int32_t stave, bool* used, int32_t* numbering) {
  bool percussion = false;
  GetInstrumentInfo(nullptr, nullptr, nullptr, nullptr, nullptr, &percussion, nullptr, nullptr, stave);
  NIFF_ASSERT(percussion, NiffDataError(), "drum sounds of a staff that is not percussion");
  std::fill(std::begin(m_Used), std::end(m_Used), false);
  if (ChannelLength(stave) > 0) {
    SetFirstBlock(manuscriptArea[stave], stave);
    ReadScore(0);
  }
  int32_t next = 1;
  for (int32_t p = 0; p < 32; ++p) {
    used[p] = m_Used[p];
    numbering[p] = m_Used[p] ? next++ : -1;
  }
  NIFF_ASSERT(next - 1 <= 32, NiffDataError(), "more than 32 drum sounds");
}

void CKTReaderNextBeam::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OnReadNoteStem(chord);
  // Chords of other voices may lie between, so reading goes on until this voice comes up and
  // decides the answer.
  if (chord.GetVoiceID() != m_Voice) return;
  m_Continues = chord.IsBeamed() && !chord.IsStartOfBeam();
  SetIsFinished(true);
}

bool CKTReaderNextBeam::IsNextNoteContinuationOfBeam(const uint8_t* block, int32_t stave, int32_t voice) {
  m_Voice = voice;
  // This stays the answer when the voice has no further chord, so the beam is ended.
  m_Continues = false;
  SetFirstBlock(block, stave);
  ReadScore(1);
  return m_Continues;
}
