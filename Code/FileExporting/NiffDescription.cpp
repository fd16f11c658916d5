/*
 * Turns score blocks into the values the export passes read, and writes texts out as NIFF chunks.
 * A text is read through virtual calls: the entry call runs the reader of its kind, which takes
 * the position and any special data from the block and may leave the string to its base class.
 * Whether a text needs a string table entry can depend on what was read, so reading comes before
 * that question and before output. Tempo texts share one running tempo outside the objects, which
 * makes the order of their evaluation matter.
 */
#include "Code/FileExporting/NiffDescription.h"

#include <cstdio>
#include <cstring>

#include "Code/FileExporting/MIDITables.h"
#include "document/NiffWriterError.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "records/ScoreDocument.h"

namespace {

// Ends the read with a data error when a rule is broken, before a bad index reaches an array.
void Check(bool condition) { NIFF_ASSERT(condition, NiffDataError(), "score block"); }

// Dynamic texts, code 1 first.
const char16_t* const kDynamicTexts[18] = {u"pppp", u"ppp", u"pp", u"p",  u"mp",  u"mf",    u"f",         u"ff",
                                           u"fff",  u"ffff", u"sp", u"sf", u"sfz", u"fz", u"fp", u"cresc",
                                           u"crescendo", u"dim"};

// Exact, case-sensitive comparison. A null on either side matches nothing, not even another null.
bool SameText(const char16_t* a, const char16_t* b) {
  if (!a || !b) return false;
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // Both texts must end here: "cresc" against "crescendo" stops with a terminator facing an "e",
  // so it is no match.
  return *a == *b;
}

// The tempo shared by every tempo text of an export.
int32_t g_CurrentTempo = 80;
// Set by a code 5 text and cleared by ResetTempo. While it is false, percentage texts leave the
// tempo alone.
bool g_TempoSet = false;

}  // namespace

// ---- chords ----

CNiffDescriptionChord::CNiffDescriptionChord(const CNiffDescriptionChord& other)
    : CNiffDescriptionBeatUnit(other) {
  *this = other;
}

// Gives the target its own notehead array, because each chord frees its array in the destructor.
// The copy constructor comes through here too and relies on m_Notes starting as null, so that
// TidyUp has nothing to free.
CNiffDescriptionChord& CNiffDescriptionChord::operator=(const CNiffDescriptionChord& other) {
  // Without this test TidyUp would free the very notes that are about to be copied.
  if (this == &other) return *this;
  TidyUp();
  CNiffDescriptionBeatUnit::operator=(other);
  m_StemDown = other.m_StemDown;
  m_StartOfBeam = other.m_StartOfBeam;
  m_Beamed = other.m_Beamed;
  m_Small = other.m_Small;
  m_Arrhythmic = other.m_Arrhythmic;
  m_NotesInBeam = other.m_NotesInBeam;
  m_NoteCount = other.m_NoteCount;
  m_ArticFlags = other.m_ArticFlags;
  m_StaffLines = other.m_StaffLines;
  if (other.m_Notes) {
    m_Notes = new NiffNotehead[other.m_NoteCount];
    std::memcpy(m_Notes, other.m_Notes, sizeof(NiffNotehead) * other.m_NoteCount);
  }
  return *this;
}

// Clearing the pointer lets this run again, from a second read or the destructor, without a double
// delete. m_NoteCount keeps its old value, which is why Note tests the pointer as well as the
// index.
void CNiffDescriptionChord::TidyUp() {
  delete[] m_Notes;
  m_Notes = nullptr;
}

void CNiffDescriptionChord::ReadFromKTDoc(const uint8_t* block, CKTReader& reader, int32_t stave, bool recurse) {
  TidyUp();
  // The channel indexes StaveNumLines further down, so a bad one is refused before anything is
  // decoded.
  Check(stave >= 0 && stave < kChannelSlots);
  int32_t shape = 0, beatType = 0, count = 0;
  KTDocInterface::ReadNoteBlock(block, stave, m_Voice, m_WrittenDuration, shape, beatType, m_Dots, count, m_SameTime,
                                m_StemDown, m_Small, m_Arrhythmic);
  m_Shape = uint8_t(shape);
  m_NoteCount = uint8_t(count);
  uint32_t flags = 0;
  KTDocInterface::ReadArticulation(block, flags);
  m_ArticFlags = int32_t(flags);
  m_NotesInBeam = 0;
  // A chord without time value is not looked up for beams. Both flags are cleared because the
  // object may still hold those of an earlier read.
  if (m_Arrhythmic) {
    m_Beamed = false;
    m_StartOfBeam = false;
  } else {
    KTDocInterface::ReadBeam(block, stave, m_Voice, &reader, m_StartOfBeam, m_Beamed,
                             recurse ? &m_NotesInBeam : nullptr);
  }
  m_StaffLines = StaveNumLines[stave];
  // At least one element is allocated, so the pointer is set even for a count of 0; Note then
  // still refuses every index because m_NoteCount is 0.
  m_Notes = new NiffNotehead[count > 0 ? count : 1];
  KTDocInterface::ReadAllNoteheads(block, stave, count, m_Voice, &reader, m_Notes, recurse);
}

const NiffNotehead& CNiffDescriptionChord::Note(int32_t i) const {
  Check(m_Notes != nullptr && i >= 0 && i < m_NoteCount);
  return m_Notes[i];
}

CBeatCounter CNiffDescriptionChord::GetLogicalDuration() const {
  return m_Arrhythmic ? CBeatCounter() : m_WrittenDuration;
}

// Pitches are shifted, and on two or three lines also halved, to fit the staff. Pitch 4 gives 0 on
// one line; on three lines pitches 4 and 5 both give 3, as the division drops the half. Tablature
// ignores the line count: string 3 gives 6.
int32_t CNiffDescriptionChord::GetNoteLine(int32_t i) const {
  if (IsTabNote(i)) return 2 * GetStringNumber(i);
  const int32_t pitch = GetNotePitch(i);
  switch (m_StaffLines) {
    case 1: return pitch - 4;
    case 2: return (pitch - 1) / 2;
    case 3: return (pitch + 2) / 2;
    default: return pitch;
  }
}

int32_t CNiffDescriptionChord::GetNoteLineForTies(int32_t i) const {
  return IsTabNote(i) ? GetStringNumber(i) : GetNotePitch(i);
}

// ---- rests ----

void CNiffDescriptionRest::ReadFromKTDoc(const uint8_t* block, const FileExporting::CTimeSig& timeSig) {
  int32_t shape = 0;
  KTDocInterface::ReadRest(block, m_Voice, m_WrittenDuration, shape, m_Dots, m_SameTime, timeSig, m_BarCount);
  m_Shape = uint8_t(shape);
}

// The numerator plays no part: 3/8 gets 5, the same shape as 1/8.
uint8_t CNiffDescriptionRest::GetNiffRestShapeFromDuration(const CBeatCounter& duration) {
  switch (duration.GetDenominator()) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    case 8: return 5;
    case 16: return 6;
    case 32: return 7;
    case 64: return 8;
    default: return 9;
  }
}

CNiffDescriptionRest CNiffDescriptionRest::Create(const CBeatCounter& duration, int32_t voice) {
  CNiffDescriptionRest rest;
  rest.m_WrittenDuration = duration;
  rest.m_Voice = voice;
  rest.m_Dots = 0;
  rest.m_SameTime = false;
  rest.m_BarCount = 0;
  rest.m_Shape = GetNiffRestShapeFromDuration(duration);
  return rest;
}

// Create would pick the shape by denominator, giving a 3/4 bar the quarter shape 4. A full-bar
// rest takes shape 2 whatever its length, so the shape is overwritten afterwards.
CNiffDescriptionRest CNiffDescriptionRest::CreateWhole(const CBeatCounter& duration, int32_t voice) {
  CNiffDescriptionRest rest = Create(duration, voice);
  rest.m_Shape = 2;
  rest.m_BarCount = 1;
  return rest;
}

// ---- groups ----

void CNiffDescriptionTuplet::ReadFromKTDoc(const uint8_t* block, int32_t stave, CKTReader& reader, bool* valid,
                                           bool recurse) {
  int32_t grouping = 0;
  bool isValid = true;
  uint8_t total = 255;
  KTDocInterface::ReadTuplet(block, stave, &reader, m_RatioAB, m_RatioCD, grouping, m_Voice, isValid,
                             recurse ? &total : nullptr);
  m_GroupingSymbol = uint8_t(grouping);
  m_TotalParts = total;
  // A caller with no use for the validity may pass null; the fields are filled in either way.
  if (valid) *valid = isValid;
}

void CNiffDescriptionSlur::ReadFromKTDoc(const uint8_t* block, int32_t stave, CKTReader& reader, bool addNext,
                                         bool measure) {
  KTDocInterface::ReadSlur(block, stave, &reader, m_Duration, m_Voice, addNext, measure);
}

// The direction is not among the values read here, so SetDirection has to be called before
// GetHairpinString, which throws on the initial 0.
void CNiffDescriptionHairpin::ReadFromKTDoc(const uint8_t* block) {
  KTDocInterface::ReadHairpin(block, m_Duration, m_StartX, m_StartY, m_EndX, m_EndY, m_Opening);
}

const char* CNiffDescriptionHairpin::GetHairpinString(bool stop) const {
  NIFF_ASSERT(m_Direction == 1 || m_Direction == 2, NiffDataError(), "hairpin direction");
  if (stop) return "wedge type=\"stop\" spread";
  return m_Direction == 2 ? "wedge type=\"crescendo\" spread" : "wedge type=\"diminuendo\" spread";
}

// ---- texts ----

void CNiffDescriptionText::ReadFromKTDoc(const uint8_t* block, int32_t offset) {
  // This call is virtual, so the reader of the actual kind decides what ends up in m_String.
  ReadTextStringFromKTDoc(block);
  m_String.SetOffset(offset);
}

// The derived class locates the string in its own block layout through GetTextPtr and
// GetTextLength; only the decoding is shared.
void CNiffDescriptionText::ReadTextStringFromKTDoc(const uint8_t* block) {
  char16_t* text = nullptr;
  KTDocInterface::ReadTextString(GetTextPtr(block), GetTextLength(block), text);
  m_String.SetText(text);
}

void CNiffDescriptionText::OutputTextToNiffFile() const { NiffApi_WriteText(m_String.GetOffset()); }

void CNiffDescriptionTextAbsolute::ReadTextStringFromKTDoc(const uint8_t* block) {
  KTDocInterface::ReadTextPositionAbsolute(block, m_Horiz, m_Vertical);
  CNiffDescriptionText::ReadTextStringFromKTDoc(block);
}

void CNiffDescriptionTextAbsolute::OutputToNiffFile() const {
  OutputTextToNiffFile();
  NiffApi_WriteTagAnchorOverride(kNiffChunkPageHeader);
  NiffApi_WriteTagAbsPlacement(m_Horiz, m_Vertical);
}

const uint8_t* CNiffDescriptionTextAbsolute::GetTextPtr(const uint8_t* block) const {
  return KTDocInterface::GetTextAbsoluteStringPtr(block);
}

int32_t CNiffDescriptionTextAbsolute::GetTextLength(const uint8_t* block) const {
  return KTDocInterface::ReadTextAbsoluteLength(block);
}

void CNiffDescriptionTextRelative::ReadTextStringFromKTDoc(const uint8_t* block) {
  KTDocInterface::ReadTextPositionRelative(block, m_Horiz, m_Vertical);
  CNiffDescriptionText::ReadTextStringFromKTDoc(block);
}

void CNiffDescriptionTextRelative::OutputToNiffFile() const {
  OutputTextToNiffFile();
  OutputPlacementTags();
}

void CNiffDescriptionTextRelative::OutputPlacementTags() const {
  NiffApi_WriteTagAnchorOverride(kNiffChunkTimeSlice);
  // The vertical sign is reversed here, while page texts go out as read: a stored 12 is written as
  // -12.
  NiffApi_WriteTagAbsPlacement(m_Horiz, -m_Vertical);
}

const uint8_t* CNiffDescriptionTextRelative::GetTextPtr(const uint8_t* block) const {
  return KTDocInterface::GetTextRelativeStringPtr(block);
}

int32_t CNiffDescriptionTextRelative::GetTextLength(const uint8_t* block) const {
  return KTDocInterface::ReadTextRelativeLength(block);
}

// The code can be worked out only after the base has filled m_String. It settles two things
// together: a known dynamic takes no string table entry and is written by code, while other text
// takes an entry and is written by offset.
void CNiffDescriptionTextDynamic::ReadTextStringFromKTDoc(const uint8_t* block) {
  CNiffDescriptionTextRelative::ReadTextStringFromKTDoc(block);
  m_Code = GetDynamicCode(m_String.GetText());
}

void CNiffDescriptionTextDynamic::OutputToNiffFile() const {
  if (m_Code != 0) {
    NiffApi_WriteDynamic(m_Code);
  } else {
    OutputTextToNiffFile();
  }
  OutputPlacementTags();
}

// The match is exact, so the order of the codes does not matter: "pp" gives 3, "p" gives 4, and a
// null or unlisted text gives 0.
int32_t CNiffDescriptionTextDynamic::GetDynamicCode(const char16_t* text) {
  for (int32_t code = 1; code <= 18; ++code) {
    if (IsSameDynamicString(text, code)) return code;
  }
  return 0;
}

bool CNiffDescriptionTextDynamic::IsSameDynamicString(const char16_t* text, int32_t code) {
  return SameText(text, GetDynamicText(code));
}

// Codes start at 1, which leaves 0 free for "no dynamic". Code 4 reads entry 3, "p".
const char16_t* CNiffDescriptionTextDynamic::GetDynamicText(int32_t code) {
  return (code >= 1 && code <= 18) ? kDynamicTexts[code - 1] : nullptr;
}

// Lyrics keep the base class answer that a table entry is needed; the offset written here refers
// to that string.
void CNiffDescriptionTextLyric::OutputToNiffFile() const {
  NiffApi_WriteLyric(m_String.GetOffset(), m_Verse);
  OutputPlacementTags();
}

// The same characters are decoded twice, into m_String for NIFF and the tempo search, and into
// m_Words for MusicXML.
void CNiffDescriptionTextTempo::ReadTextStringFromKTDoc(const uint8_t* block) {
  CNiffDescriptionTextRelative::ReadTextStringFromKTDoc(block);
  m_Words = KTDocInterface::ReadTextAsWords(GetTextPtr(block), GetTextLength(block));
}

// Although const, this moves the shared tempo, so call it once for each text and in score order.
// Code 5 sets the tempo; code 6 takes a percentage of it, but only after a code 5: 120 with value
// 50 gives 60, and a second call would give 30. Text that is not recognised as either is searched
// for a plain tempo, and if none is found the tempo stays.
int32_t CNiffDescriptionTextTempo::GetNewBPM() const {
  int32_t tempo = g_CurrentTempo;
  int code = 0, value = 0;
  if (interpretMusicText(m_String.GetText(), &code, &value)) {
    if (code == 5) {
      tempo = value;
      g_TempoSet = true;
    } else if (code == 6 && g_TempoSet) {
      tempo = tempo * value / 100;
    }
  } else {
    int bpm = 0;
    if (retrieveTempo(m_String.GetText(), &bpm, nullptr)) tempo = bpm;
  }
  // Integer scaling can reach zero: 1 at 50 percent gives 0, which is raised to 1.
  if (tempo < 1) tempo = 1;
  g_CurrentTempo = tempo;
  return tempo;
}

// The tempo outlives the text objects, so a pass that does not begin with this call inherits the
// last tempo of the pass before it.
void CNiffDescriptionTextTempo::ResetTempo() {
  g_CurrentTempo = 80;
  g_TempoSet = false;
}

int32_t CNiffDescriptionTextTempo::GetCurrentTempo() { return g_CurrentTempo; }

// Without symbol information no string is read, and m_HasSymbol then keeps the text out of both
// the string table and the output, so the two stay in step.
void CNiffDescriptionTextGuitarChord::ReadTextStringFromKTDoc(const uint8_t* block) {
  KTDocInterface::ReadTextPositionRelative(block, m_Horiz, m_Vertical);
  m_HasSymbol = KTDocInterface::IsGuitarChordSymbolInfoPresent(block);
  if (m_HasSymbol) {
    char16_t* text = nullptr;
    KTDocInterface::ReadGuitarChordAsNiffSymbolString(block, text);
    m_String.SetText(text);
  }
}

void CNiffDescriptionTextGuitarChord::OutputToNiffFile() const {
  if (!m_HasSymbol) return;
  NiffApi_WriteGuitarChordSymbol(m_String.GetOffset());
  OutputPlacementTags();
}

// The grid string is built from the block, so the base class string reader is bypassed and only
// the position is read the usual way.
void CNiffDescriptionTextGuitarGrid::ReadTextStringFromKTDoc(const uint8_t* block) {
  m_Frets = 6;
  m_Strings = 6;
  KTDocInterface::ReadTextPositionRelative(block, m_Horiz, m_Vertical);
  char16_t* text = nullptr;
  KTDocInterface::ReadGuitarGridAsString(block, text);
  m_String.SetText(text);
}

void CNiffDescriptionTextGuitarGrid::OutputTextToNiffFile() const {
  NiffApi_WriteGuitarGrid(m_Frets, m_Strings, m_String.GetOffset());
}

// A null text becomes an empty string. The extra element holds the terminator, which the copy of
// the characters does not include.
void CNiffDescriptionTextLabel::SetText(const char16_t* text, int32_t offset) {
  const size_t length = text ? Uni_strlen(text) : 0;
  char16_t* copy = new char16_t[length + 1];
  if (length) std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  m_String.SetText(copy);
  m_String.SetOffset(offset);
}

// A 32-bit number takes at most 11 characters with its sign, so 16 leave room for the terminator.
// Digits and the minus sign have the same codes in UTF-16, so a plain cast widens them.
void CNiffDescriptionTextLabel::SetText(int32_t number, int32_t offset) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", number);
  char16_t text[16];
  size_t i = 0;
  for (; digits[i]; ++i) text[i] = char16_t(digits[i]);
  text[i] = 0;
  SetText(text, offset);
}
