/*
 * Builds the string table of a NIFF file and forwards chunk, tag and framing calls to the
 * installed sink. Texts get provisional offsets as they are added, go to the sink as 8-bit copies,
 * and can then take back the offsets it recorded. The calls must nest: setup section, part
 * descriptions, string section, then pages holding systems holding staves, and last the end of the
 * file. Framing answers are checked and throw on failure, while chunk and tag calls return
 * nothing.
 */
#include "Code/FileExporting/NiffApi.h"

#include <cstring>

#include "Code/FileExporting/KTDocInterface.h"
#include "document/NiffWriterError.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "platform/Msgs.h"

namespace {

// Borrowed: installing or replacing a sink never deletes one, so the installer must keep it alive
// while it is set.
CNiffChunkSink* g_Sink = nullptr;

char16_t* CopyText(const char16_t* text) {
  if (!text) return nullptr;
  const size_t length = Uni_strlen(text);
  char16_t* copy = new char16_t[length + 1];
  std::memcpy(copy, text, length * sizeof(char16_t));
  copy[length] = 0;
  return copy;
}

CNiffChunkSink& Sink() {
  NIFF_ASSERT(g_Sink != nullptr, NiffDataError(), "no NIFF chunk sink installed");
  return *g_Sink;
}

// A framing step: the export ends when it fails.
void Check(bool ok, const char* failure) {
  if (!ok) NiffApi_FramingFailed(failure);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Calls `put` with the ISO 8859-1 byte of each character of `text`: '?' for a character outside
// it, one '?' for a surrogate pair.
template <typename Put>
void ForEachStoredByte(const char16_t* text, Put put) {
  for (const char16_t* p = text; p && *p; ++p) {
    if (IsHighSurrogate(p[0]) && IsLowSurrogate(p[1])) {
      put('?');
      ++p;
    } else {
      put(p[0] <= 0xFF ? char(uint8_t(p[0])) : '?');
    }
  }
}

}  // namespace

// ---- strings ----

CNiffString::CNiffString(const CNiffString& other) : m_Text(CopyText(other.m_Text)), m_Offset(other.m_Offset) {}

CNiffString& CNiffString::operator=(const CNiffString& other) {
  if (this != &other) {
    // The copy exists before SetText frees the old text, so a failed allocation leaves this string
    // unchanged.
    SetText(CopyText(other.m_Text));
    m_Offset = other.m_Offset;
  }
  return *this;
}

void CNiffString::SetText(char16_t* text) {
  // Without this test, passing the text already held would free it and then store the dangling
  // pointer.
  if (text == m_Text) return;
  Delete();
  m_Text = text;
}

void CNiffString::Delete() {
  delete[] m_Text;
  m_Text = nullptr;
}

// The loop stops at the first difference or at the end of this text, so the last comparison is
// true only when both stand at their terminators: "ab" against "abc" ends on 0 and 'c', which is
// false.
bool CNiffString::operator==(const CNiffString& other) const {
  const char16_t* a = m_Text ? m_Text : u"";
  const char16_t* b = other.m_Text ? other.m_Text : u"";
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

int32_t CNiffString::GetLength() const { return int32_t(Uni_strlen(m_Text)); }

// Counts with the same walk that CreateStoredText fills with, so the buffer size and the table
// offsets match the bytes produced.
int32_t CNiffString::GetStoredLength() const {
  int32_t n = 0;
  ForEachStoredByte(m_Text, [&n](char) { ++n; });
  return n;
}

char* CNiffString::CreateStoredText() const {
  char* stored = new char[size_t(GetStoredLength()) + 1];
  size_t n = 0;
  ForEachStoredByte(m_Text, [&](char c) { stored[n++] = c; });
  stored[n] = 0;
  return stored;
}

// The text must be final before this call, because its stored length fixes the offsets that
// follow. In a new table "Flute" gets 0 and moves the next offset to 6; "Oboe" then gets 6 and
// moves it to 11.
void CNiffStringTable::Add(CNiffString* string) {
  string->SetOffset(m_NextOffset);
  m_NextOffset += string->GetStoredLength() + 1;
  m_Strings.Add(string);
}

// Needs PrepareToRead or SetCurrentString first: until then the position is null and the table
// reads as empty. The returned string stays in the list.
CNiffString* CNiffStringTable::GetNextString() {
  if (!m_Current) return nullptr;
  CNiffString* string = m_Current->GetPrivateData();
  m_Current = m_Current->GetNext();
  return string;
}

NiffSdkStringTable CNiffStringTable::CreateSdkStringTable() const {
  NiffSdkStringTable table;
  table.count = m_Strings.GetCount();
  table.strings = new NiffSdkString[size_t(table.count)];
  int32_t i = 0;
  for (CNiffStringListEntry* e = m_Strings.GetFirst(); e; e = e->GetNext(), ++i) {
    const CNiffString* s = e->GetPrivateData();
    table.strings[i].offset = s->GetOffset();
    table.strings[i].text = s->CreateStoredText();
  }
  return table;
}

// Entries are matched by position alone, so the list must keep the order it had when the table was
// created. The shorter of the two ends the walk.
void CNiffStringTable::SetOffsets(const NiffSdkStringTable& table) {
  int32_t i = 0;
  for (CNiffStringListEntry* e = m_Strings.GetFirst(); e && i < table.count; e = e->GetNext(), ++i) {
    e->GetPrivateData()->SetOffset(table.strings[i].offset);
  }
}

// Clearing the pointer and count makes a second call on the same table harmless.
void CNiffStringTable::DeleteStringTable(NiffSdkStringTable& table) {
  for (int32_t i = 0; i < table.count; ++i) delete[] table.strings[i].text;
  delete[] table.strings;
  table.strings = nullptr;
  table.count = 0;
}

// ---- sink and errors ----

CNiffChunkSink* NiffApi_SetChunkSink(CNiffChunkSink* sink) {
  // The previous sink is handed back so that a caller can reinstall it afterwards.
  CNiffChunkSink* previous = g_Sink;
  g_Sink = sink;
  return previous;
}

CNiffChunkSink* NiffApi_GetChunkSink() { return g_Sink; }

void OutputError(const char* text) { Error_Report(0, AnsiToUnicode(text)); }

void NiffApi_FramingFailed(const char* /*failure*/) {
  throw CNiffWriterError(kNiffErrorClassData, kNiffErrorReasonOutput);
}

// ---- framing ----

void NiffApi_WriteSetupSection(File_Handle stream) {
  // Leaves the setup section and its parts list open: part descriptions go in next, and
  // NiffApi_WriteStringSection closes both.
  CNiffChunkSink& sink = Sink();
  Check(sink.CreateStorage(stream), "Can't create new NIFFIOStorage");
  Check(sink.StartForm(), "NIFFIOStoreFormNiff failed");
  Check(sink.StartSetupSection(), "NIFFIOStartSetupSection failed");
  Check(sink.StoreDefaultChunkLengthTable(), "NIFFIOStoreDefaultCLT failed");
  Check(sink.StoreNiffInfo("6b", 2, 1, 100, -1), "NIFFIOStoreListSetupSection failed");
  Check(sink.StartParts(), "NIFFIOStartParts failed");
}

void NiffApi_WritePartDescription(int32_t index, int32_t nameOffset, int32_t abbreviationOffset, int32_t transpose) {
  // Channel and cable -1 are stored as the signed byte 255.
  Check(Sink().ChunkPart(index, nameOffset, abbreviationOffset, 1, -1, -1, transpose), "NIFFIOchunkPart failed");
}

// The string table sits after the parts list but inside the setup section. Part descriptions are
// therefore already written when the sink reports its offsets, so they depend on offsets known
// beforehand. On return the data section is open for pages.
void NiffApi_WriteStringSection(NiffSdkStringTable& table) {
  CNiffChunkSink& sink = Sink();
  Check(sink.EndParts(), "NIFFIOEndParts() failed");
  NiffApi_WriteStringTable(table);
  Check(sink.EndSetupSection(), "NIFFIOEndSetupSection() failed");
  Check(sink.StartDataSection(), "NIFFIOStartDataSection() failed");
}

void NiffApi_WriteStringTable(NiffSdkStringTable& table) {
  const int32_t stored = Sink().StoreStringTable(table);
  // A result of -1 fails here; storing 3 of 5 strings passes this check and fails the next.
  Check(stored >= 0, "NIFFIOStringTable failed");
  Check(stored >= table.count, "Couldn't write strings");
}

void NiffApi_BeginNewPage() {
  CNiffChunkSink& sink = Sink();
  Check(sink.StartPage(), "NIFFIOStartPage() failed");
  Check(sink.ChunkPageHeader(), "NIFFIOchunkPageHeader() failed");
}

void NiffApi_EndPage() { Check(Sink().EndPage(), "NIFFIOEndPage() failed"); }

void NiffApi_BeginNewSystem() {
  CNiffChunkSink& sink = Sink();
  Check(sink.StartSystem(), "NIFFIOStartSystem() failed");
  Check(sink.ChunkSystemHeader(), "NIFFIOchunkSystemHeader() failed");
}

void NiffApi_EndSystem() { Check(Sink().EndSystem(), "NIFFIOEndSystem() failed"); }

void NiffApi_BeginNewStaff(int32_t part, int32_t lines, bool tablature) {
  CNiffChunkSink& sink = Sink();
  Check(sink.StartStaff(), "NIFFIOStartStaff() failed");
  Check(sink.ChunkStaffHeader(), "NIFFIOchunkStaffHeader() failed");
  // Tags attach to the chunk written just before, so these must follow the staff header with no
  // other chunk between.
  sink.TagPartId(part);
  sink.TagNumberOfStaffLines(lines);
  if (tablature) sink.TagGuitarTablature();
}

void NiffApi_EndStaff() { Check(Sink().EndStaff(), "NIFFIOEndStaff() failed"); }

void NiffApi_EndNiffFile() {
  CNiffChunkSink& sink = Sink();
  // If the data section cannot be ended, EndForm is skipped. The result is kept rather than
  // checked at once, so that the storage is deleted before a failure throws.
  const bool ended = sink.EndDataSection() && sink.EndForm();
  sink.DeleteStorage();
  Check(ended, "NIFFIOEndForm() failed");
}

// ---- chunks ----

void NiffApi_WriteClef(int32_t shape, int32_t staffStep, int32_t octave) { Sink().ChunkClef(shape, staffStep, octave); }

void NiffApi_WriteTimeSig(RATIONAL timeSig) {
  // Only the low byte of each number is kept, the top one signed: 12/8 passes unchanged, but a
  // numerator of 200 arrives as -56 and a denominator of 200 as 200.
  Sink().ChunkTimeSignature(int8_t(timeSig.numerator & 0xFF), uint8_t(timeSig.denominator & 0xFF));
}

void NiffApi_WriteKeySig(int32_t code) { Sink().ChunkKeySignature(int8_t(code)); }

// Adjacent staff lines are two staff steps apart, with a space between, so string 3 goes on step
// 6.
void NiffApi_WriteTabFretNumber(int32_t fret, int32_t string) { Sink().ChunkTablatureNumber(fret, 2 * string); }

void NiffApi_WriteGuitarGrid(int32_t frets, int32_t strings, int32_t offset) {
  Sink().ChunkGuitarGrid(frets, strings, offset);
}

void NiffApi_WriteGuitarChordSymbol(int32_t offset) { Sink().ChunkChordSymbol(offset); }
void NiffApi_WriteAccidental(int32_t shape) { Sink().ChunkAccidental(shape); }
void NiffApi_WriteAugmentationDot() { Sink().ChunkAugmentationDot(); }
void NiffApi_WriteArticulationMark(int32_t code) { Sink().ChunkArticulation(code); }

void NiffApi_WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick, bool laterThick,
                          int32_t count) {
  CNiffChunkSink& sink = Sink();
  if (repeatBefore) sink.ChunkRepeatSign(10, 0);
  for (int32_t i = 0; i < count; ++i) {
    // With a count of 2, firstThick false and laterThick true, the types written are 1 and then 2.
    // A count of 0 writes no barline, yet the time slice still follows.
    const bool thick = i == 0 ? firstThick : laterThick;
    sink.ChunkBarline(thick ? 2 : 1, 1, 1);
  }
  if (repeatAfter) sink.ChunkRepeatSign(10, 0);
  // Written last, so the barlines and repeat signs precede the start of the measure at `time`.
  sink.ChunkTimeSlice(1, time);
}

void NiffApi_WriteBeam(int32_t partsToLeft, int32_t partsToRight) { Sink().ChunkBeam(partsToLeft, partsToRight); }
void NiffApi_WriteTie() { Sink().ChunkTie(); }
void NiffApi_WriteSlur() { Sink().ChunkSlur(); }
void NiffApi_WriteTuplet() { Sink().ChunkTuplet(); }
void NiffApi_WriteNoteStem() { Sink().ChunkStem(); }
void NiffApi_WriteHairpin(int32_t direction) { Sink().ChunkHairpin(direction); }
void NiffApi_WriteRest(int32_t shape, RATIONAL duration) { Sink().ChunkRest(shape, 0, duration); }
void NiffApi_WriteNotehead(int32_t shape, RATIONAL duration, int32_t staffStep) {
  // The sink takes the staff step before the duration, the reverse of this function's order.
  Sink().ChunkNotehead(shape, staffStep, duration);
}
void NiffApi_WriteEventTimeSlice(RATIONAL time) { Sink().ChunkTimeSlice(2, time); }
void NiffApi_WriteText(int32_t offset) { Sink().ChunkText(offset); }
void NiffApi_WriteLyric(int32_t offset, int32_t verse) { Sink().ChunkLyric(offset, verse); }
void NiffApi_WriteDynamic(int32_t code) { Sink().ChunkDynamic(code); }

// ---- tags ----

void NiffApi_WriteTagInvisible() { Sink().TagInvisible(); }
void NiffApi_WriteTagSmallSize() { Sink().TagSmallSize(); }
void NiffApi_WriteTagGraceNote() {
  RATIONAL zero;
  zero.numerator = 0;
  // Zero is written as 0/1 to keep the fraction valid.
  zero.denominator = 1;
  Sink().TagGraceNote(zero);
}
void NiffApi_WriteTagVoiceID(int32_t voice) {
  // A voice of -1 means none, and no tag is written.
  if (voice != -1) Sink().TagVoiceId(voice);
}
void NiffApi_WriteTagStemDirection(bool down) { Sink().TagLogicalPlacement(0, down ? 2 : 1, 0); }
void NiffApi_WriteTagTieDirection(int32_t direction) { Sink().TagTieDirection(direction); }
void NiffApi_WriteTagTupletDescription(RATIONAL ratioAB, RATIONAL ratioCD, int32_t groupingSymbol) {
  Sink().TagTupletDescription(ratioAB, ratioCD, groupingSymbol);
}
void NiffApi_WriteTagMultiNodeSymbolTags(int32_t id, int32_t nodes) {
  CNiffChunkSink& sink = Sink();
  sink.TagId(id);
  // The id is written in any case; 0 nodes means that no node count is given.
  if (nodes != 0) sink.TagNumberOfNodes(nodes);
}
void NiffApi_WriteTagAnchorOverride(uint32_t chunkType) { Sink().TagAnchorOverride(chunkType); }
// Both coordinates are narrowed to 16 bits, so callers must keep them within -32768 to 32767:
// 40000 would arrive as -25536.
void NiffApi_WriteTagAbsPlacement(int32_t x, int32_t y) { Sink().TagAbsolutePlacement(int16_t(x), int16_t(y)); }
void NiffApi_WriteTagsSize(int32_t width, int32_t height) {
  CNiffChunkSink& sink = Sink();
  sink.TagWidth(int16_t(width));
  sink.TagHeight(int16_t(height));
}
// The same tag that NiffApi_BeginNewStaff writes for a tablature staff, here applied to whichever
// chunk was written last.
void NIFFApi_WriteTagTabStaff() { Sink().TagGuitarTablature(); }
