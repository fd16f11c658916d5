// The score reader: walks one stave channel block by block, across pages, and turns what it reads
// into calls of virtual operations (its events). Every export pass is a subclass that overrides
// the events it needs. The base does the common work: it decodes blocks into element
// descriptions, keeps the timing of the four voices, feeds every event to its symbol manager,
// drops chords and rests that would overrun their bar, and pads short bars with rests.
//
// Readers are stack objects of their exact type, never shared; the destructor is not virtual.
// Bad score data ends a pass with CNiffWriterError. The walk never leaves the channel: a block
// that does not fit in what is left of its channel is an error, not a read past its end.
#pragma once
#include <cstdint>

#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/KTTimingInfo.h"
#include "Code/FileExporting/NiffDescription.h"
#include "Code/FileExporting/NiffSymbolManager.h"
#include "document/NiffWriterError.h"
#include "Code/FileExporting/SimpleLinkedList.h"
#include "Code/FileExporting/StaffInfo.h"

// The number of stave channels in use: the titles channel and one per stave position of the page
// record's score.
int32_t KTStaveChannelsInUse();

class CKTReader {
 public:
  CKTReader();
  CKTReader(const CKTReader& other) = default;
  CKTReader& operator=(const CKTReader& other) = default;
  ~CKTReader() = default;

  // ---- events and overridable steps, in this order ----
  virtual void PreOutputNewStaff(const CBarList& bars);
  virtual void PreReadNewBlock();
  virtual void OnEndOfBar(KTBarlineType type);
  virtual void WriteBarline(KTBarlineType /*type*/) {}
  virtual void OnEndOfManuscript() { m_Finished = true; }
  virtual void OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note);
  virtual void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) { StartTuplet(tuplet); }
  virtual void OnReadSlur(const CNiffDescriptionSlur& /*slur*/) {}
  virtual void OnReadTie() {}
  virtual void OnReadOrnament(int32_t /*code*/) {}
  virtual void OnReadPedal(int32_t /*code*/) {}
  virtual void OnReadCodaSegno(int32_t /*code*/, const char16_t* /*text*/) {}
  virtual void OnReadBarlineEnding(uint32_t /*ending*/) {}
  virtual void OnReadHairpin(const CNiffDescriptionHairpin& /*hairpin*/) {}
  virtual void OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave);
  virtual void OnReadKeySig(int8_t code);
  virtual void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible);
  virtual void OnEndOfStaff() { m_Finished = true; }
  virtual void OnEndOfPage() { m_Finished = true; }
  virtual void OnReadChord(const CNiffDescriptionChord& chord);
  virtual void OnReadNoteStem(const CNiffDescriptionChord& chord);
  virtual void OnReadRest(const CNiffDescriptionRest& rest);
  virtual void OnReadText(const CNiffDescriptionText& /*text*/) {}
  virtual void OnReadStaffPosition(const PageOffset* /*offset*/) {}
  virtual void PreOutputNewChunk(int32_t voice, bool moveOn);
  virtual void OutputNoteStem(const CNiffDescriptionChord& chord);
  virtual void OutputRest(const CNiffDescriptionRest& rest);
  virtual void OutputNotehead(const CNiffDescriptionChord& /*chord*/, int32_t /*note*/) {}
  virtual void OutputNewTimeSlice(const CBeatCounter& position);
  virtual void NotifySymbolManager(const CNiffEvent& event);
  virtual void NotifySymbolManager(const CNiffEventOnReadStem& event);
  virtual CNiffSymbolState* StartTuplet(const CNiffDescriptionTuplet& tuplet);
  virtual CNiffSymbolState* StartSlur(const CNiffDescriptionSlur& slur);
  virtual bool AllowRecursion() const { return false; }
  virtual int32_t GetCurrentStringOffset() const { return 0; }
  virtual void ReadTuplet(const uint8_t* block);
  virtual void ReadSlur(const uint8_t* block);
  virtual void ReadGuitarChordSymbolInfo(const uint8_t* block);
  virtual void ReadGuitarChordGrid(const uint8_t* block);
  virtual void AppendBarlineToStaff() { OnEndOfBar(KTBarlineNormal); }
  virtual bool IgnoreBadTiming() const { return false; }

  // ---- the walk ----
  // `stave` must be a channel in use and `block` must lie in it.
  void SetFirstBlock(const uint8_t* block, int32_t stave);
  // Walks from the first block until an event finishes the reader; the first `skip` blocks are
  // stepped over unread. After a block that a pass rewrote (BlockRewritten) the walk goes on
  // from the block's place in the channel, its length read again: a rewrite may change the
  // block's length and move the channel's memory.
  void ReadScore(int32_t skip);

  const uint8_t* GetCurrentBlock() const { return m_CurrentBlock; }
  const uint8_t* GetFirstBlock() const { return m_FirstBlock; }
  int32_t GetStave() const { return m_Stave; }
  bool IsFinished() const { return m_Finished; }
  void SetIsFinished(bool finished) { m_Finished = finished; }
  bool AtStartOfSystem() const { return !m_SystemStarted; }
  void OnReadAnyMusic() { m_MusicRead = true; }
  bool IsTransposableStaff() const { return m_Transposable; }
  void SetTransposableStaffFlag(bool transposable) { m_Transposable = transposable; }
  bool IsSkippingToEndOfBar() const { return m_SkipToEndOfBar; }

  void SetPos(const CBeatCounter& position) { m_Timing.SetPos(position); }
  void SetTimeSig(const FileExporting::CTimeSig& timeSig) { m_Timing.SetTimeSig(timeSig); }
  const CKTTimingInfo& GetTiming() const { return m_Timing; }
  CKTTimingInfo& GetTiming() { return m_Timing; }
  const CNiffSymbolManager& GetSymbolManager() const { return m_SymbolManager; }

  // Copies the symbol manager, the timing, the flags and the stave of `other`, not its block
  // pointers or its finished flag.
  void InheritState(const CKTReader& other);
  void InheritTimingInfo(const CKTTimingInfo& timing, bool skip, bool musicRead, bool systemStarted, int32_t stave);

  // Scales `duration` by the voice's open tuplet and passes it to the timing.
  void OnOutputNewChordOrRest(int32_t voice, const CBeatCounter& duration);
  void PreOutputStemOrRest(int32_t voice, bool sameTime);
  // A rest the score lacks, raised as if read.
  void WritePaddingRest(const CNiffDescriptionRest& rest);
  CExportProgressIndication getProgress() const { return CExportProgressIndication(0, 0, m_Stave, 0); }

  // ---- block readers ----
  void ReadBarline(const uint8_t* block);
  void ReadClef(const uint8_t* block);
  void ReadKeySig(const uint8_t* block);
  void ReadTimeSig(const uint8_t* block);
  void ReadChord(const uint8_t* block);
  void ReadRest(const uint8_t* block);
  void ReadHorGroup(const uint8_t* block);
  void ReadMisc(const uint8_t* block);
  void ReadTie(const uint8_t* block);
  void ReadPedal(const uint8_t* block);
  void ReadOrnament(const uint8_t* block);
  // Reads `text` (owned from now on) from the block, raises it and deletes it.
  void ReadText(const uint8_t* block, CNiffDescriptionText* text);
  void ReadGuitarChord(const uint8_t* block);
  void ReadStaffPosition(const uint8_t* block);
  void ReadHairpin(const uint8_t* block, uint8_t direction);

 protected:
  CNiffSymbolManager& SymbolManager() { return m_SymbolManager; }
  // The block's length, after checking that it lies wholly inside the channel.
  int32_t CheckedBlockLength(const uint8_t* block) const;
  // A pass that writes into the channel says so for the block being read, before the walk
  // steps on.
  void BlockRewritten() { m_BlockRewritten = true; }
  // The block being read, writable: it lies in the reader's channel, which the score owns.
  uint8_t* WritableBlock(const uint8_t* block) const;

 private:
  // Whether a chord or rest of `duration` (scaled by the voice's tuplet) still fits its bar;
  // when it does not, the rest of the bar is skipped.
  bool FitsInBar(int32_t voice, bool sameTime, const CBeatCounter& duration);

  CKTTimingInfo m_Timing;
  const uint8_t* m_FirstBlock = nullptr;
  const uint8_t* m_CurrentBlock = nullptr;
  bool m_Finished = false;
  bool m_SystemStarted = false;
  bool m_Transposable = false;
  CNiffSymbolManager m_SymbolManager;
  int32_t m_Stave = 0;
  bool m_SkipToEndOfBar = false;
  bool m_MusicRead = false;
  bool m_BlockRewritten = false;
};

// Pads the bars of a reader with rest descriptions that it raises as if read.
class CBarPadderNiff : public CBarPadder {
 public:
  explicit CBarPadderNiff(CKTReader& reader) : m_Reader(reader) {}
  void WritePaddingRest(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) override;
  // One whole-bar rest of the bar's length.
  void PadFullBar(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) override;

 private:
  CKTReader& m_Reader;
};

// ---- lyric verses ----

using CKTLyricListEntry = CSimpleLinkedListEntry<CNiffDescriptionTextLyric, CKTLyricListDebugger>;
using CKTLyricListList = CSimpleLinkedList<CKTLyricListEntry, CNiffDescriptionTextLyric, CKTLyricListDebugger>;

// The lyrics met in a passage, handed out verse by verse (the highest text is verse 0).
class CKTLyricList {
 public:
  CKTLyricList() = default;
  CKTLyricList(const CKTLyricList&) = delete;
  CKTLyricList& operator=(const CKTLyricList&) = delete;
  virtual ~CKTLyricList() = default;

  virtual void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) { lyric.OutputToNiffFile(); }

  void AddLyric(const CNiffDescriptionTextLyric& lyric);
  int32_t DetermineVerseID(const CNiffDescriptionTextLyric& lyric) const;
  void PrepareToInsertNewVerse(int32_t verse);
  void OutputToFile();
  void Delete() { m_List.Delete(); }
  bool IsEmpty() const { return m_List.IsEmpty(); }
  const CKTLyricListList& GetList() const { return m_List; }

 private:
  CKTLyricListList m_List;
};
