/*
 * Turns the texts of a score into MusicXML elements. The header section is filled from a scan of
 * channel 0. For a note or rest, a short reader pass starts at its block and runs until the next
 * bar end, clef, key or time signature, chord or rest marks it finished; each text met on the way
 * either writes itself or, if a lyric, joins a list that is output afterwards. Directions are
 * bracketed by a shared open and close pair, which must be called in that order around the
 * content. Chord symbols are matched by their suffix against an ordered table that supplies the
 * harmony kind and degrees.
 */
#include "Code/FileExporting/MusicXMLTexts.h"

#include <cstring>

#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/MusicXMLWriter.h"
#include "document/NiffWriterError.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"

namespace {

// The MusicXML sound dynamics of the volume dynamics pppp .. ffff (codes 1..10).
constexpr int32_t kSoundDynamics[10] = {11, 26, 40, 54, 69, 83, 98, 112, 127, 141};

// The MusicXML element of each dynamic code (from 1): the dynamic's text and "/".
const char16_t* const kMXMLDynamics[18] = {u"pppp/", u"ppp/", u"pp/",  u"p/",    u"mp/",        u"mf/",
                                           u"f/",    u"ff/",  u"fff/", u"ffff/", u"sp/",        u"sf/",
                                           u"sfz/",  u"fz/",  u"fp/",  u"cresc/", u"crescendo/", u"dim/"};

// The dynamic texts MusicXML has an element for; "sp" (code 11) is not among them.
constexpr int32_t kDynamicSp = 11;

// One degree element of a harmony: alter is in semitones, so {9, -1, kAdd} adds a flat ninth. A
// null type marks an unused entry.
struct Degree {
  int32_t value, alter;
  const char16_t* type;
};

// One chord suffix with the chord type it stands for, the MusicXML kind and the degrees that kind
// lacks or has too many of. Unused places in degrees are zeroed, and the writer stops at the first
// null type, so used entries must come first without gaps.
struct ChordRow {
  int32_t type;
  const char16_t* text;
  const char16_t* kind;
  Degree degrees[4];
};

constexpr const char16_t* kAdd = u"add";
constexpr const char16_t* kAlter = u"alter";
constexpr const char16_t* kSubtract = u"subtract";

// Order matters, because the search takes the first row whose text is a prefix of the suffix.
// "m7b5" (row 19) has to stand before "m7" (row 40), and that before "m" (row 46), or the shorter
// text would win. Row 0 is the plain major chord; its null text must not be compared, so the
// search starts at row 1. The size is tied to the limit of 50 in FindChordRow.
const ChordRow pMXMLChordTable[51] = {
    {0, nullptr, u"major", {}},
    {4, u"5(no3rd)", u"major", {{3, 0, kSubtract}}},
    {4, u"5", u"major", {{3, 0, kSubtract}}},
    {4, u"5(omit3)", u"major", {{3, 0, kSubtract}}},
    {28, u"m9(maj7)", u"major-minor", {{9, 0, kAdd}}},
    {2, u"m(maj7)", u"minor", {{7, 0, kAdd}}},
    {3, u"m(add9)", u"minor", {{9, 0, kAdd}}},
    {21, u"maj7#11", u"major-seventh", {{11, 1, kAdd}}},
    {36, u"13sus4", u"suspended-fourth", {{7, 0, kAdd}, {9, 0, kAdd}, {13, 0, kAdd}}},
    {39, u"aug7b9", u"dominant", {{7, 0, kAdd}, {9, -1, kAdd}}},
    {40, u"aug7#9", u"dominant", {{7, 0, kAdd}, {9, 1, kAdd}}},
    {16, u"7b5#9", u"dominant", {{5, -1, kAlter}, {9, 1, kAdd}}},
    {22, u"7sus4", u"suspended-fourth", {{7, 0, kAdd}}},
    {29, u"9sus4", u"suspended-fourth", {{7, 0, kAdd}, {9, 0, kAdd}}},
    {35, u"maj13", u"major-13th", {}},
    {5, u"sus2", u"suspended-second", {}},
    {6, u"sus4", u"suspended-fourth", {}},
    {11, u"m6/9", u"minor-sixth", {{9, 0, kAdd}}},
    {17, u"7#11", u"dominant", {{11, 1, kAdd}}},
    {19, u"m7b5", u"half-diminished", {}},
    {20, u"maj7", u"major-seventh", {}},
    {25, u"maj9", u"major-ninth", {}},
    {27, u"m9b5", u"minor-ninth", {{5, -1, kAlter}}},
    {30, u"add9", u"major", {{9, 0, kAdd}}},
    {38, u"aug7", u"augmented", {{7, 0, kAdd}}},
    {41, u"aug9", u"augmented", {{9, 0, kAdd}}},
    {44, u"+7b9", u"augmented", {{7, 0, kAdd}, {9, -1, kAdd}}},
    {45, u"+7#9", u"augmented", {{7, 0, kAdd}, {9, 1, kAdd}}},
    {48, u"dim7", u"diminished-seventh", {}},
    {8, u"6/9", u"major-sixth", {{9, 0, kAdd}}},
    {9, u"mb6", u"minor", {{6, -1, kAdd}}},
    {13, u"7b5", u"dominant", {{5, -1, kAlter}, {9, -1, kAdd}}},
    {14, u"7b9", u"dominant", {{9, -1, kAdd}}},
    {15, u"7#9", u"dominant", {{9, 1, kAdd}}},
    {24, u"9b5", u"dominant-ninth", {{5, -1, kAlter}}},
    {32, u"m11", u"minor-11th", {}},
    {34, u"m13", u"minor-13th", {{9, 0, kSubtract}, {11, 0, kSubtract}}},
    {37, u"aug", u"augmented", {}},
    {47, u"dim", u"diminished", {}},
    {10, u"m6", u"minor-sixth", {}},
    {18, u"m7", u"minor-seventh", {}},
    {26, u"m9", u"minor-ninth", {}},
    {31, u"11", u"dominant-11th", {}},
    {33, u"13", u"dominant-13th", {{5, 0, kSubtract}, {11, 0, kSubtract}}},
    {43, u"+7", u"augmented", {{7, 0, kAdd}}},
    {46, u"+9", u"augmented", {{9, 0, kAdd}}},
    {1, u"m", u"minor", {}},
    {7, u"6", u"major-sixth", {}},
    {12, u"7", u"dominant", {}},
    {23, u"9", u"dominant-ninth", {}},
    {42, u"+", u"augmented", {}},
};

// Folds ASCII letters only; digits, accidentals and other characters are compared as they are.
char16_t Lower(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

// Returns a new array that the caller must release with delete[]. Null is copied as an empty
// string, so the result is never null.
char16_t* Copy(const char16_t* text) {
  size_t n = 0;
  while (text && text[n]) ++n;
  auto* out = new char16_t[n + 1];
  for (size_t i = 0; i < n; ++i) out[i] = text[i];
  out[n] = 0;
  return out;
}

// Builds an opening tag with its position attributes. The closing tag must not carry them, so
// callers pass the bare element name separately.
std::u16string Joined(const char16_t* name, const std::u16string& position) {
  return std::u16string(name) + u" " + position;
}

}  // namespace

// ---- header texts ----

CMXMLTextAbsolute::~CMXMLTextAbsolute() {
  // The slots own their copies; deleting the null of an unfilled slot does nothing.
  for (char16_t* t : m_Texts) delete[] t;
}

// A filled slot is never replaced, which also means no copy can leak. A null or empty text still
// fills its slot and so shuts out later ones; slots outside 0 to 4 are ignored.
void CMXMLTextAbsolute::SetText(int32_t slot, const char16_t* text) {
  if (slot < 0 || slot >= 5 || m_Texts[slot]) return;
  m_Texts[slot] = Copy(text);
}

// Never returns null: an unfilled or invalid slot reads as an empty string, which callers can
// write directly. The pointer belongs to this object and lives no longer than it.
const char16_t* CMXMLTextAbsolute::GetText(int32_t slot) const {
  return (slot >= 0 && slot < 5 && m_Texts[slot]) ? m_Texts[slot] : u"";
}

void CMusicXMLWriter::ReadBaseStaff(CMXMLTextAbsolute& texts) {
  // the titles channel up to the end of its first page
  const uint8_t* start = manuscriptArea[0];
  // Bytes in use in the channel; the walk below must not read past them.
  const int32_t used = manuscriptPtr[0];
  int32_t at = 0;
  while (start && at < used) {
    const uint8_t* block = start + at;
    const int32_t length = objectLengthWithin(block, used - at, CurrentScoreVersion);
    // Without a positive length the walk could not advance and would loop forever, so it ends with
    // the texts found so far.
    if (length <= 0) break;
    if (block[0] == kEndOfPage) break;
    if (objectClass(block[0]) == kClassText) {
      // Stays -1 for text subtypes that have no place in the header, which are then passed over.
      int32_t slot = -1;
      switch (objectSubtype(block[0])) {
        case 5: slot = CMXMLTextAbsolute::kTitle; break;
        case 6: slot = CMXMLTextAbsolute::kComposer; break;
        case 7: slot = CMXMLTextAbsolute::kLyricist; break;
        case 8: slot = CMXMLTextAbsolute::kCopyright; break;
        case 25: slot = CMXMLTextAbsolute::kSubtitle; break;
        default: break;
      }
      if (slot >= 0) {
        CNiffDescriptionTextGeneral text;
        text.ReadFromKTDoc(block, 0);
        // SetText makes its own copy, so it does not matter that the description goes out of scope
        // here.
        texts.SetText(slot, text.GetString().GetText());
      }
    }
    at += length;
  }
}

// Writes the elements in the order the MusicXML format prescribes: work, movement number and
// title, then identification with creators, rights, encoding and source. Texts the score lacks
// become empty elements.
void CMusicXMLWriter::WriteHeaderSection() {
  CMXMLTextAbsolute texts;
  ReadBaseStaff(texts);
  CXMLWriter& w = m_Writer;
  w.StartXMLSection(MXMLSTR_WORK);
  w.WriteXMLTagString(MXMLSTR_WORKNUMBER, u"");
  // The subtitle goes out as the work title, while the main title becomes the movement title
  // below.
  w.WriteXMLTagString(MXMLSTR_WORKTITLE, texts.GetText(CMXMLTextAbsolute::kSubtitle));
  w.EndXMLSection(MXMLSTR_WORK);
  w.WriteXMLTagString(MXMLSTR_MOVEMENTNUMBER, u"");
  w.WriteXMLTagString(MXMLSTR_MOVEMENTTITLE, texts.GetText(CMXMLTextAbsolute::kTitle));
  w.StartXMLSection(MXMLSTR_IDENTIFICATION);
  // The opening tag holds a type attribute, so the bare name is given as well for the closing tag.
  // The same applies to the poet.
  w.WriteXMLTagString(MXMLSTR_CREATORCOMPOSER, texts.GetText(CMXMLTextAbsolute::kComposer), MXMLSTR_CREATOR);
  w.WriteXMLTagString(MXMLSTR_CREATORPOET, texts.GetText(CMXMLTextAbsolute::kLyricist), MXMLSTR_CREATOR);
  w.WriteXMLTagString(MXMLSTR_RIGHTS, texts.GetText(CMXMLTextAbsolute::kCopyright));
  w.StartXMLSection(MXMLSTR_ENCODING);
  // An encoding date must be a date; with none to give, the element is left out.
  w.WriteXMLTagString(MXMLSTR_ENCODER, u"");
  w.WriteXMLTagString(MXMLSTR_SOFTWARE, MXMLSTR_ORVENDAKANTELO);
  w.WriteXMLTagString(MXMLSTR_ENCODINGDESCRIPTION, MXMLSTR_MUSICXML10FILE);
  w.EndXMLSection(MXMLSTR_ENCODING);
  w.WriteXMLTagString(MXMLSTR_SOURCE, MXMLSTR_SCANNEDSHEETMUSIC);
  w.EndXMLSection(MXMLSTR_IDENTIFICATION);
}

// ---- passes ----

void CKTReaderSpecificText::Run(const uint8_t* block, int32_t stave) {
  SetFirstBlock(block, stave);
  // The flag must be cleared before reading, since the handlers below set it and a pass object may
  // be run again.
  SetIsFinished(false);
  ReadScore(1);
}

void CKTReaderSpecificText::OnEndOfBar(KTBarlineType type) {
  // The base class handles the object first, then the pass is ended; the other handlers that end
  // the pass follow the same pattern.
  CKTReader::OnEndOfBar(type);
  SetIsFinished(true);
}

void CKTReaderSpecificText::OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) {
  CKTReader::OnReadClef(shape, staffStep, octave);
  SetIsFinished(true);
}

void CKTReaderSpecificText::OnReadKeySig(int8_t code) {
  CKTReader::OnReadKeySig(code);
  SetIsFinished(true);
}

void CKTReaderSpecificText::OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) {
  CKTReader::OnReadTimeSig(timeSig, invisible);
  SetIsFinished(true);
}

void CKTReaderSpecificText::OnReadNoteStem(const CNiffDescriptionChord& chord) {
  CKTReader::OnReadNoteStem(chord);
  SetIsFinished(true);
}

void CKTReaderSpecificText::OnReadRest(const CNiffDescriptionRest& rest) {
  CKTReader::OnReadRest(rest);
  SetIsFinished(true);
}

void CKTReaderRelativeText::OnReadText(const CNiffDescriptionText& text) {
  // A text delivered after the pass has finished belongs to a later note or rest and must not be
  // written here.
  if (!IsFinished()) text.OnRead(m_Writer);
}

void CKTReaderRelativeText::ReadGuitarChordSymbolInfo(const uint8_t* block) {
  // Supplies the MusicXML description class for the block, so that the symbol is written as a
  // harmony element rather than as words.
  ReadText(block, new CNiffDescriptionTextGuitarChordForMXML);
}

void CKTReaderLyrics::OnReadText(const CNiffDescriptionText& text) {
  if (IsFinished()) return;
  // Other kinds of text yield null from IsLyric and are skipped; CKTReaderRelativeText deals with
  // those.
  if (const CNiffDescriptionTextLyric* lyric = text.IsLyric()) m_List.AddLyric(*lyric);
}

void CMusicXMLWriter::WriteHairpinsAndWords(const uint8_t* block) {
  // Hairpins are brought up to date before the words pass, so their output comes ahead of the
  // texts at this point.
  UpdateHairpins();
  CKTReaderRelativeText words(*this);
  words.WriteWordsSection(block, m_PartIndex);
}

void CMusicXMLWriter::WriteLyrics(const uint8_t* block) {
  CKTReaderLyrics lyrics(*this);
  // The list is a member of the local reader, so it has to be output while that reader still
  // exists.
  lyrics.ReadLyrics(block, m_PartIndex).OutputToFile();
}

void CMXMLLyricList::OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) {
  // Without a writer set, the lyric is silently dropped.
  if (m_Writer) lyric.OutputLyricToMXMLFile(*m_Writer);
}

// ---- what texts write ----

void CNiffDescriptionTextRelative::OpenMXMLDirection(CMusicXMLWriter& writer) const {
  // Leaves both direction and direction-type open; each caller must finish with
  // CloseMXMLDirection, or the file is not well formed.
  writer.Writer().StartXMLSectionWithParam(MXMLSTR_DIRECTIONPLACEMENT, MXMLSTR_ABOVE, MXMLSTR_EMPTY, MXMLSTR_EMPTY);
  writer.Writer().StartXMLSection(MXMLSTR_DIRECTIONTYPE);
}

void CNiffDescriptionTextRelative::CloseMXMLDirection(CMusicXMLWriter& writer, const char16_t* soundName,
                                                      int32_t soundValue) const {
  // Closes what OpenMXMLDirection opened. The sound element has to come after direction-type and
  // offset but still inside direction; a null soundName leaves it out.
  CXMLWriter& w = writer.Writer();
  w.EndXMLSection(MXMLSTR_DIRECTIONTYPE);
  w.WriteXMLTagInt(MXMLSTR_OFFSET, 0);
  // The tag closes itself, so no matching end call follows.
  if (soundName) w.StartXMLTagWithParam(soundName, soundValue, MXMLSTR_EMPTY, MXMLSTR_EMPTYELEMENT, MXMLSTR_NEWLINE);
  w.EndXMLSection(MXMLSTR_DIRECTION);
}

void CNiffDescriptionTextRelative::OutputToMXMLFile(CMusicXMLWriter& writer) const {
  OpenMXMLDirection(writer);
  const std::u16string position = CMusicXMLWriter::CompilePositionString(m_Horiz, m_Vertical);
  writer.Writer().WriteXMLTagString(Joined(MXMLSTR_WORDS, position).c_str(), m_String.GetText(), MXMLSTR_WORDS);
  CloseMXMLDirection(writer, nullptr, 0);
}

void CNiffDescriptionTextTempo::OutputToMXMLFile(CMusicXMLWriter& writer) const {
  const int32_t before = GetCurrentTempo();
  const int32_t bpm = GetNewBPM();
  OpenMXMLDirection(writer);
  const std::u16string position = CMusicXMLWriter::CompilePositionString(m_Horiz, m_Vertical);
  writer.Writer().WriteXMLTagString(Joined(MXMLSTR_WORDS, position).c_str(), m_Words.c_str(), MXMLSTR_WORDS);
  // The sound element is written only when the tempo changes: with 120 in force, a mark of 120
  // gives just its words, while one of 96 adds a sound tempo of 96.
  CloseMXMLDirection(writer, bpm != before ? MXMLSTR_SOUNDTEMPO : nullptr, bpm);
}

void CNiffDescriptionTextDynamic::OutputToMXMLFile(CMusicXMLWriter& writer) const {
  // Codes 16 to 18 (cresc, crescendo, dim) have table texts but are not written as dynamics;
  // returning before the direction is opened keeps the output balanced.
  if (m_Code < 1 || m_Code > 15) return;
  CXMLWriter& w = writer.Writer();
  OpenMXMLDirection(writer);
  const std::u16string position = CMusicXMLWriter::CompilePositionString(m_Horiz, m_Vertical);
  w.StartXMLSection(Joined(MXMLSTR_DYNAMICS, position).c_str());
  if (m_Code == kDynamicSp) {
    w.WriteXMLTagString(MXMLSTR_OTHERDYNAMICS, GetDynamicText(m_Code));
  } else {
    // The table text ends in "/", so this is a complete empty element: code 7 gives "f/".
    w.StartXMLTag(GetMXMLText(m_Code), MXMLSTR_NEWLINE);
  }
  w.EndXMLSection(MXMLSTR_DYNAMICS);
  // A volume dynamic carries its sound volume for playback.
  const int32_t volume = GetMXMLVolume(m_Code);
  // Code 7 (f) carries the sound value 98; codes 11 to 15 have volume 0 and so get no sound
  // element.
  CloseMXMLDirection(writer, volume > 0 ? MXMLSTR_SOUNDDYNAMICS : nullptr, volume);
}

const char16_t* CNiffDescriptionTextDynamic::GetMXMLText(int32_t code) {
  // Returns null outside 1 to 18, so a caller must check the code before using the result as a
  // tag.
  return (code >= 1 && code <= 18) ? kMXMLDynamics[code - 1] : nullptr;
}

int32_t CNiffDescriptionTextDynamic::GetMXMLVolume(int32_t code) {
  return (code >= 1 && code <= 10) ? kSoundDynamics[code - 1] : 0;
}

void CNiffDescriptionTextLyric::OutputLyricToMXMLFile(CMusicXMLWriter& writer) const {
  CXMLWriter& w = writer.Writer();
  // Verses are counted from 0 here and from 1 in MusicXML, so m_Verse 0 is written as lyric number
  // 1.
  w.StartXMLSectionWithParam(MXMLSTR_LYRICNUMBER, m_Verse + 1, MXMLSTR_EMPTY, MXMLSTR_EMPTY);
  w.WriteXMLTagString(MXMLSTR_SYLLABIC, MXMLSTR_SINGLE);
  w.WriteXMLTagString(MXMLSTR_TEXT, m_String.GetText());
  w.EndXMLSection(MXMLSTR_LYRIC);
}

int32_t CNiffDescriptionHairpin::GetSeparation(bool stop) const {
  // The opening lies at the stop of a crescendo and at the start of a diminuendo.
  const bool open = stop ? m_Direction == 2 : m_Direction == 1;
  // The closed end gets 0. With direction 2, the start is written with spread 0 and the stop with
  // the converted opening; direction 1 gives the reverse.
  return open ? int32_t(CMusicXMLWriter::ToMXMLUnits(m_Opening)) : 0;
}

void CNiffDescriptionHairpin::OutputToMXMLFile(CMusicXMLWriter& writer, bool stop) const {
  CXMLWriter& w = writer.Writer();
  w.StartXMLSectionWithParam(MXMLSTR_DIRECTIONPLACEMENT, MXMLSTR_ABOVE, MXMLSTR_EMPTY, MXMLSTR_EMPTY);
  w.StartXMLSection(MXMLSTR_DIRECTIONTYPE);
  const int32_t spread = GetSeparation(stop);
  // The string is the tag's beginning up to the name of the spread attribute; its value, the
  // position attributes and the closing slash are appended below. Widening character by character
  // is enough as long as it is ASCII, as the digits are.
  const std::string wedge = GetHairpinString(stop);
  const std::u16string position = CMusicXMLWriter::CompilePositionString(m_StartX, m_StartY);
  std::u16string tag(wedge.begin(), wedge.end());
  tag += u"=\"" + [&] {
    const std::string digits = std::to_string(spread);
    return std::u16string(digits.begin(), digits.end());
  }() + u"\" " + position + u"/";
  w.StartXMLTag(tag.c_str(), MXMLSTR_NEWLINE);
  w.EndXMLSection(MXMLSTR_DIRECTIONTYPE);
  w.WriteXMLTagInt(MXMLSTR_OFFSET, 0);
  w.EndXMLSection(MXMLSTR_DIRECTION);
}

// ---- chord symbols ----

void CNiffDescriptionTextGuitarChordForMXML::ReadTextStringFromKTDoc(const uint8_t* block) {
  KTDocInterface::ReadTextPositionRelative(block, m_Horiz, m_Vertical);
  m_HasSymbol = KTDocInterface::IsGuitarChordSymbolInfoPresent(block);
  // Without symbol information the members keep their defaults, and OutputToMXMLFile writes
  // nothing because m_HasSymbol is false.
  if (!m_HasSymbol) return;
  char16_t* text = nullptr;
  KTDocInterface::ReadGuitarChordAsString(block, text);
  m_String.SetText(text);
  KTDocInterface::ReadGuitarChordDetails(block, m_RootLetter, m_RootAlter, m_BassLetter, m_BassAlter, m_Type);
}

int32_t CNiffDescriptionTextGuitarChordForMXML::FindChordRow(const char16_t* suffix) {
  // A row matches once its whole text is used up, whatever follows in the suffix: "m7/G" gives row
  // 40 through "m7". An empty suffix matches no row, so a bare root gives 0.
  for (int32_t row = 1; row <= 50; ++row) {
    const char16_t* t = pMXMLChordTable[row].text;
    size_t i = 0;
    while (t[i] && suffix[i] && Lower(t[i]) == Lower(suffix[i])) ++i;
    if (!t[i]) return row;
  }
  return 0;
}

// No range check: row must lie between 0 and 50, as FindChordRow returns it. The same holds for
// GetChordRowKind.
int32_t CNiffDescriptionTextGuitarChordForMXML::GetChordRowType(int32_t row) { return pMXMLChordTable[row].type; }

const char16_t* CNiffDescriptionTextGuitarChordForMXML::GetChordRowKind(int32_t row) {
  return pMXMLChordTable[row].kind;
}

void CNiffDescriptionTextGuitarChordForMXML::OutputToMXMLFile(CMusicXMLWriter& writer) const {
  if (!m_HasSymbol) return;
  // The suffix search reads characters through this pointer, so null is replaced by an empty
  // string.
  const char16_t* text = m_String.GetText() ? m_String.GetText() : u"";
  size_t skip = 0;
  if (text[skip]) ++skip;                   // the root letter
  // An accidental is taken as one character. For "C#m7" with an alteration of 1, skip becomes 2
  // and "m7" is looked up, giving minor-seventh.
  if (m_RootAlter != 0 && text[skip]) ++skip;  // its accidental
  int32_t row = FindChordRow(text + skip);
  if (row == 0) {
    // Row 0 means plain major, which is right only if the stored type agrees; for other types the
    // suffix was not recognised. The check precedes the first tag, so no harmony element has been
    // opened yet.
    NIFF_ASSERT(m_Type == pMXMLChordTable[0].type, NiffDataError(), "chord type without a table row");
  }
  const ChordRow& r = pMXMLChordTable[row];
  CXMLWriter& w = writer.Writer();
  w.StartXMLSection(MXMLSTR_HARMONY);
  w.StartXMLSection(MXMLSTR_ROOT);
  w.WriteXMLTagChar(MXMLSTR_ROOTSTEP, m_RootLetter);
  if (m_RootAlter != 0) w.WriteXMLTagInt(MXMLSTR_ROOTALTER, m_RootAlter);
  w.EndXMLSection(MXMLSTR_ROOT);
  w.WriteXMLTagString(MXMLSTR_KIND, r.kind);
  // A bass equal to the root in both letter and alteration says nothing new and is left out.
  // MusicXML wants the bass after kind and before the degrees.
  if (m_BassLetter != m_RootLetter || m_BassAlter != m_RootAlter) {
    w.StartXMLSection(MXMLSTR_BASS);
    w.WriteXMLTagChar(MXMLSTR_BASSSTEP, m_BassLetter);
    if (m_BassAlter != 0) w.WriteXMLTagInt(MXMLSTR_BASSALTER, m_BassAlter);
    w.EndXMLSection(MXMLSTR_BASS);
  }
  for (const Degree& d : r.degrees) {
    // The first unused entry ends the list; "7b5#9" writes two degrees, an altered fifth of -1 and
    // an added ninth of 1.
    if (!d.type) break;
    w.StartXMLSection(MXMLSTR_DEGREE);
    w.WriteXMLTagInt(MXMLSTR_DEGREEVALUE, d.value);
    w.WriteXMLTagInt(MXMLSTR_DEGREEALTER, d.alter);
    w.WriteXMLTagString(MXMLSTR_DEGREETYPE, d.type);
    w.EndXMLSection(MXMLSTR_DEGREE);
  }
  w.EndXMLSection(MXMLSTR_HARMONY);
}
