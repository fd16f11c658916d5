// The NIFF layer of the exporters: the string table that holds every text of a NIFF file with its
// offset, and the NiffApi_ functions, each writing one NIFF chunk, tag or list boundary with the
// values the program chooses.
//
// The chunks themselves go to one chunk sink (CNiffChunkSink): the NIFF file writer in an export,
// a recording sink in the tests. One sink is installed at a time (one NIFF file is written at a
// time, on the main thread). A NiffApi_ call with no sink installed throws CNiffWriterError: no
// output is ever reported as written when nothing could take it. A framing step that fails
// (the sink answers false, or stores fewer strings than it was given) throws CNiffWriterError
// (reason kNiffErrorReasonOutput) too: a file whose frame could not be written is not a file,
// so the export ends there instead of writing on into it.
//
// Strings are stored as ISO 8859-1, one byte a character: a character outside it is stored as
// '?', and a character beyond U+FFFF (a surrogate pair) as one '?'. The offsets the table gives
// count those stored bytes, so they stay right whatever the texts hold.
#pragma once
#include <cstdint>

#include "Code/FileExporting/BeatCounter.h"
#include "Code/FileExporting/NiffDebugger.h"
#include "Code/FileExporting/SimpleLinkedList.h"
#include "platform/File.h"

// ---- strings ----

// One text of the string table: a terminated 16-bit text (owned) and its offset in the file's
// string table.
class CNiffString {
 public:
  CNiffString() = default;
  // Takes ownership of `text` (a new[] array, or null).
  CNiffString(char16_t* text, int32_t offset) : m_Text(text), m_Offset(offset) {}
  // Copies the text.
  CNiffString(const CNiffString& other);
  CNiffString& operator=(const CNiffString& other);
  ~CNiffString() { Delete(); }

  const char16_t* GetText() const { return m_Text; }
  char16_t* GetTextPtr() { return m_Text; }
  int32_t GetOffset() const { return m_Offset; }
  void SetOffset(int32_t offset) { m_Offset = offset; }
  // Takes ownership of `text`, freeing the present one.
  void SetText(char16_t* text);
  // A new string with its own copy of the text and the same offset.
  CNiffString* CreateCopy() const { return new CNiffString(*this); }
  // Lets go of the text without freeing it.
  void Forget() { m_Text = nullptr; }
  void Delete();
  // Texts are compared; offsets are not. A null text equals the empty text.
  bool operator==(const CNiffString& other) const;
  bool operator!=(const CNiffString& other) const { return !(*this == other); }
  // Units before the terminator.
  int32_t GetLength() const;
  // Bytes the text takes in the file's string table, terminator excluded: one a character.
  int32_t GetStoredLength() const;
  // A new NUL-terminated ISO 8859-1 copy of the text as the string table stores it.
  char* CreateStoredText() const;

 private:
  char16_t* m_Text = nullptr;
  int32_t m_Offset = 0;
};

// The string table as the chunk sink stores it: per string its offset and an 8-bit copy of its
// text. The sink writes back the offset it recorded for each string.
struct NiffSdkString {
  int32_t offset = 0;
  char* text = nullptr;
};
struct NiffSdkStringTable {
  int32_t count = 0;
  NiffSdkString* strings = nullptr;
};

using CNiffStringListEntry = CSimpleLinkedListEntry<CNiffString, CNiffStringTableDebugger>;
using CNiffStringList = CSimpleLinkedList<CNiffStringListEntry, CNiffString, CNiffStringTableDebugger>;

// The strings of one export in the order in which they are stored, with a read position.
class CNiffStringTable : public CNiffStringTableDebugger {
 public:
  CNiffStringTable() = default;
  CNiffStringTable(const CNiffStringTable&) = delete;
  CNiffStringTable& operator=(const CNiffStringTable&) = delete;

  // Takes ownership of `string`; it gets the next offset, which then moves on by the bytes the
  // text takes in the file plus one.
  void Add(CNiffString* string);
  // The read position goes to the first string.
  void PrepareToRead() { m_Current = m_Strings.GetFirst(); }
  // The string at the read position (null at the end); the position moves on.
  CNiffString* GetNextString();
  CNiffStringListEntry* GetCurrentString() const { return m_Current; }
  void SetCurrentString(CNiffStringListEntry* entry) { m_Current = entry; }
  // The offset of the string at the read position, 0 at the end.
  int32_t GetCurrentOffset() const { return m_Current ? m_Current->GetPrivateData()->GetOffset() : 0; }
  int32_t GetCount() const { return m_Strings.GetCount(); }
  int32_t GetNextOffset() const { return m_NextOffset; }

  // The table as the chunk sink stores it (ISO 8859-1 copies, CreateStoredText); freed with
  // DeleteStringTable.
  NiffSdkStringTable CreateSdkStringTable() const;
  // Gives each string, in order, the offset the sink recorded for it.
  void SetOffsets(const NiffSdkStringTable& table);
  static void DeleteStringTable(NiffSdkStringTable& table);

 private:
  CNiffStringList m_Strings;
  CNiffStringListEntry* m_Current = nullptr;
  int32_t m_NextOffset = 0;
};

// ---- the chunk sink ----

// Chunk types named by an Anchor Override tag.
constexpr uint32_t kNiffChunkPageHeader = 0x70676864;  // 'pghd'
constexpr uint32_t kNiffChunkTimeSlice = 0x746D736C;   // 'tmsl'

// What takes the NIFF chunks, tags and list boundaries. The framing calls answer false when they
// fail; the NiffApi_ layer then ends the export. Chunk and tag calls are not checked one by one:
// a sink that writes a file keeps their failures and answers false at its next framing call.
// Every number is passed as the NIFF field holds it.
class CNiffChunkSink {
 public:
  virtual ~CNiffChunkSink() = default;

  // ---- framing ----
  virtual bool CreateStorage(File_Handle stream) = 0;
  virtual bool StartForm() = 0;
  virtual bool StartSetupSection() = 0;
  virtual bool StoreDefaultChunkLengthTable() = 0;
  virtual bool StoreNiffInfo(const char* version, int32_t programType, int32_t standardUnits,
                             int32_t absoluteUnits, int32_t midiClocksPerQuarter) = 0;
  virtual bool StartParts() = 0;
  virtual bool ChunkPart(int32_t partId, int32_t nameOffset, int32_t abbreviationOffset, int32_t staves,
                         int32_t midiChannel, int32_t midiCable, int32_t transpose) = 0;
  virtual bool EndParts() = 0;
  // Stores the strings and writes the offset of each into its entry; returns how many strings
  // were stored, or -1 when the chunk could not be started.
  virtual int32_t StoreStringTable(NiffSdkStringTable& table) = 0;
  virtual bool EndSetupSection() = 0;
  virtual bool StartDataSection() = 0;
  virtual bool StartPage() = 0;
  virtual bool ChunkPageHeader() = 0;
  virtual bool EndPage() = 0;
  virtual bool StartSystem() = 0;
  virtual bool ChunkSystemHeader() = 0;
  virtual bool EndSystem() = 0;
  virtual bool StartStaff() = 0;
  virtual bool ChunkStaffHeader() = 0;
  virtual bool EndStaff() = 0;
  virtual bool EndDataSection() = 0;
  virtual bool EndForm() = 0;
  virtual void DeleteStorage() = 0;

  // ---- chunks ----
  virtual void ChunkClef(int32_t shape, int32_t staffStep, int32_t octave) = 0;
  virtual void ChunkTimeSignature(int32_t top, int32_t bottom) = 0;
  virtual void ChunkKeySignature(int32_t code) = 0;
  virtual void ChunkTablatureNumber(int32_t number, int32_t staffStep) = 0;
  virtual void ChunkGuitarGrid(int32_t frets, int32_t strings, int32_t textOffset) = 0;
  virtual void ChunkChordSymbol(int32_t textOffset) = 0;
  virtual void ChunkAccidental(int32_t shape) = 0;
  virtual void ChunkAugmentationDot() = 0;
  virtual void ChunkArticulation(int32_t code) = 0;
  virtual void ChunkRepeatSign(int32_t graphicalCode, int32_t logicalCode) = 0;
  virtual void ChunkBarline(int32_t type, int32_t extendsTo, int32_t staves) = 0;
  // Type 1: measure start; type 2: event.
  virtual void ChunkTimeSlice(int32_t type, RATIONAL start) = 0;
  virtual void ChunkBeam(int32_t partsToLeft, int32_t partsToRight) = 0;
  virtual void ChunkTie() = 0;
  virtual void ChunkSlur() = 0;
  virtual void ChunkTuplet() = 0;
  virtual void ChunkStem() = 0;
  virtual void ChunkHairpin(int32_t direction) = 0;
  virtual void ChunkRest(int32_t shape, int32_t staffStep, RATIONAL duration) = 0;
  virtual void ChunkNotehead(int32_t shape, int32_t staffStep, RATIONAL duration) = 0;
  virtual void ChunkText(int32_t textOffset) = 0;
  virtual void ChunkLyric(int32_t textOffset, int32_t verse) = 0;
  virtual void ChunkDynamic(int32_t code) = 0;

  // ---- tags (belong to the chunk written just before) ----
  virtual void TagPartId(int32_t part) = 0;
  virtual void TagNumberOfStaffLines(int32_t lines) = 0;
  virtual void TagGuitarTablature() = 0;
  virtual void TagInvisible() = 0;
  virtual void TagSmallSize() = 0;
  virtual void TagGraceNote(RATIONAL duration) = 0;
  virtual void TagVoiceId(int32_t voice) = 0;
  virtual void TagLogicalPlacement(int32_t horizontal, int32_t vertical, int32_t proximity) = 0;
  virtual void TagTieDirection(int32_t direction) = 0;
  virtual void TagTupletDescription(RATIONAL ratioAB, RATIONAL ratioCD, int32_t groupingSymbol) = 0;
  virtual void TagId(int32_t id) = 0;
  virtual void TagNumberOfNodes(int32_t nodes) = 0;
  virtual void TagAnchorOverride(uint32_t chunkType) = 0;
  virtual void TagAbsolutePlacement(int16_t horizontal, int16_t vertical) = 0;
  virtual void TagWidth(int16_t width) = 0;
  virtual void TagHeight(int16_t height) = 0;
};

// Installs the sink the NiffApi_ functions write to (null: none); returns the previous one.
CNiffChunkSink* NiffApi_SetChunkSink(CNiffChunkSink* sink);
CNiffChunkSink* NiffApi_GetChunkSink();

// Shows the 8-bit `text` as an alert; the export goes on.
void OutputError(const char* text);
// Ends the export after the framing step `failure` (its alert text) failed: throws
// CNiffWriterError with reason kNiffErrorReasonOutput.
[[noreturn]] void NiffApi_FramingFailed(const char* failure);

// ---- the NiffApi_ functions ----
void NiffApi_WriteSetupSection(File_Handle stream);
void NiffApi_WritePartDescription(int32_t index, int32_t nameOffset, int32_t abbreviationOffset, int32_t transpose);
void NiffApi_WriteStringSection(NiffSdkStringTable& table);
void NiffApi_WriteStringTable(NiffSdkStringTable& table);
void NiffApi_BeginNewPage();
void NiffApi_EndPage();
void NiffApi_BeginNewSystem();
void NiffApi_EndSystem();
void NiffApi_BeginNewStaff(int32_t part, int32_t lines, bool tablature);
void NiffApi_EndStaff();
void NiffApi_EndNiffFile();
void NiffApi_WriteClef(int32_t shape, int32_t staffStep, int32_t octave);
void NiffApi_WriteTimeSig(RATIONAL timeSig);
void NiffApi_WriteKeySig(int32_t code);
void NiffApi_WriteTabFretNumber(int32_t fret, int32_t string);
void NiffApi_WriteGuitarGrid(int32_t frets, int32_t strings, int32_t offset);
void NiffApi_WriteGuitarChordSymbol(int32_t offset);
void NiffApi_WriteAccidental(int32_t shape);
void NiffApi_WriteAugmentationDot();
void NiffApi_WriteArticulationMark(int32_t code);
void NiffApi_WriteBarline(RATIONAL time, bool repeatBefore, bool repeatAfter, bool firstThick, bool laterThick,
                          int32_t count);
void NiffApi_WriteBeam(int32_t partsToLeft, int32_t partsToRight);
void NiffApi_WriteTie();
void NiffApi_WriteSlur();
void NiffApi_WriteTuplet();
void NiffApi_WriteNoteStem();
void NiffApi_WriteHairpin(int32_t direction);
void NiffApi_WriteRest(int32_t shape, RATIONAL duration);
void NiffApi_WriteNotehead(int32_t shape, RATIONAL duration, int32_t staffStep);
void NiffApi_WriteEventTimeSlice(RATIONAL time);
void NiffApi_WriteText(int32_t offset);
void NiffApi_WriteLyric(int32_t offset, int32_t verse);
void NiffApi_WriteDynamic(int32_t code);
void NiffApi_WriteTagInvisible();
void NiffApi_WriteTagSmallSize();
void NiffApi_WriteTagGraceNote();
void NiffApi_WriteTagVoiceID(int32_t voice);
void NiffApi_WriteTagStemDirection(bool down);
void NiffApi_WriteTagTieDirection(int32_t direction);
void NiffApi_WriteTagTupletDescription(RATIONAL ratioAB, RATIONAL ratioCD, int32_t groupingSymbol);
void NiffApi_WriteTagMultiNodeSymbolTags(int32_t id, int32_t nodes);
void NiffApi_WriteTagAnchorOverride(uint32_t chunkType);
void NiffApi_WriteTagAbsPlacement(int32_t x, int32_t y);
void NiffApi_WriteTagsSize(int32_t width, int32_t height);
void NIFFApi_WriteTagTabStaff();
