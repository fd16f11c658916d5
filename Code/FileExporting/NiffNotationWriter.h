// The NIFF data section, one staff of one system at a time: CKTReaderWriter is the score reader
// that turns its events into NIFF chunks through CNiffNotationWriter and the NiffApi_ functions.
// It keeps the symbol manager informed so that beams, ties, slurs, tuplets and hairpins are
// written as multi-node symbols, checks each text against the string table the strings pass
// filled, holds lyrics back until the next note or structural object, and pads short and empty
// bars with rests.
//
// Lengths and positions on the page (page and staff sizes, system and staff offsets) are kept in
// the program's page units of 0.2 mm; the file declares inches with 100 absolute units each, so
// they are converted to hundredths of an inch where they are written.
#pragma once
#include <cstdint>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/KTTimingInfo.h"
#include "Code/FileExporting/NiffApi.h"

// A length in page units (0.2 mm) as hundredths of an inch: x 100 / 127, rounded, halves away
// from zero.
int32_t NiffUnitsFromPageUnits(int32_t pageUnits);

// Writes single NIFF chunks; it keeps no state.
class CNiffNotationWriter {
 public:
  void Reset() {}

  // The barline chunks of `type` with their repeat signs, then the measure-start time slice at
  // `position`.
  void OutputBarline(const CBeatCounter& position, KTBarlineType type);
  void OutputNoteStem(const CNiffDescriptionChord& chord, const CBeatCounter& position);
  void OutputClef(int32_t shape, int32_t staffStep, int32_t octave);
  void OutputKeySig(int32_t code);
  void OutputTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible);
  // Nothing for string -1 (not a tablature note).
  void OutputTabFret(int32_t fret, int32_t string);
  void OutputGuitarGrid(int32_t frets, int32_t strings, int32_t offset);
  void OutputGuitarChordSymbol(int32_t offset);
  // An Accidental chunk for each non-zero entry of the pair, first entry first.
  void OutputAccidentals(const uint8_t* pair);
  void OutputDots(int32_t count);
  void OutputRest(const CNiffDescriptionRest& rest);
  // The note's chunk with its tags, fret, accidentals (none for a tablature chord) and dots.
  void OutputNotehead(const CNiffDescriptionChord& chord, int32_t note);
  void OutputArticulationMarks(int32_t flags);
  void OutputNewTimeSlice(const CBeatCounter& position);
};

// The lyrics met after a chord, written in verse order.
class CNiffLyricList : public CKTLyricList {
 public:
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override { lyric.OutputToNiffFile(); }
};

class CKTReaderWriter : public CKTReader {
 public:
  CKTReaderWriter() = default;
  CKTReaderWriter(const CKTReaderWriter&) = delete;
  CKTReaderWriter& operator=(const CKTReaderWriter&) = delete;

  // ---- events, in the base's order ----
  void PreOutputNewStaff(const CBarList& bars) override;
  void OnEndOfBar(KTBarlineType type) override;
  void WriteBarline(KTBarlineType type) override;
  void OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) override;
  void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) override { CKTReader::OnReadTuplet(tuplet); }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  void OnReadTie() override { SetNextChordIsTied(); }
  void OnReadOrnament(int32_t code) override { SetNextChordOrnament(code); }
  void OnReadPedal(int32_t code) override { SetNextChordPedal(code); }
  void OnReadCodaSegno(int32_t code, const char16_t* text) override { SetNextChordCodaSegno(code, text); }
  void OnReadBarlineEnding(uint32_t ending) override { SetNextBarlineEnding(int32_t(ending)); }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override { StartHairpin(hairpin); }
  void OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) override;
  void OnReadKeySig(int8_t code) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnReadChord(const CNiffDescriptionChord& chord) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  void OnReadText(const CNiffDescriptionText& text) override;
  void OutputNoteStem(const CNiffDescriptionChord& chord) override;
  void OutputRest(const CNiffDescriptionRest& rest) override;
  void OutputNotehead(const CNiffDescriptionChord& chord, int32_t note) override;
  void OutputNewTimeSlice(const CBeatCounter& position) override;
  void NotifySymbolManager(const CNiffEvent& event) override { CKTReader::NotifySymbolManager(event); }
  void NotifySymbolManager(const CNiffEventOnReadStem& event) override;
  CNiffSymbolState* StartTuplet(const CNiffDescriptionTuplet& tuplet) override {
    return CKTReader::StartTuplet(tuplet);
  }
  bool AllowRecursion() const override { return true; }
  // The string table's current offset: each text read gets the offset of the string the strings
  // pass stored for it.
  int32_t GetCurrentStringOffset() const override;

  using CKTReader::PreOutputNewChunk;
  void PreOutputNewChunk(int32_t voice) { CKTReader::PreOutputNewChunk(voice, false); }

  // ---- set-up and framing ----
  void SetStringTable(CNiffStringTable* table) { m_StringTable = table; }
  void SetLayoutInfo(CKTLayoutInfo* layout) { m_Layout = layout; }
  // A Page list with its header and the page's size.
  void BeginNewPage();
  // A System list at `offset` on the page.
  void BeginNewSystem(const PageOffset& offset);
  // A Staff list for part `part` (stave position part + 1) at `offset` on the page: its header
  // with the part, line count and tablature tags, its place relative to its system, its size.
  void BeginNewStaff(const PageOffset& offset, int32_t part, bool small);
  void WriteStaffToNiffFile() { ReadScore(0); }
  // `bars` bars of a whole-bar rest and a plain barline each, from the first block.
  void WriteEmptyBars(int32_t bars);
  void FlushLyricBuffer();
  void StartBeam(int32_t voice, int32_t notes);
  void StartTie(int32_t voice, int32_t line);
  void StartHairpin(const CNiffDescriptionHairpin& hairpin);
  void StartBeamIfNecessary(const CNiffEventOnReadStem& event);
  void SetNextChordIsTied() { m_NextChordTied = true; }
  void SetNextChordOrnament(int32_t code) { m_NextChordOrnament = code; }
  void SetNextChordPedal(int32_t code) { m_NextChordPedal = code; }
  // The text is cut to 32 units (terminator included).
  void SetNextChordCodaSegno(int32_t code, const char16_t* text);
  void SetNextBarlineEnding(int32_t ending) { m_NextBarlineEnding = ending; }

  bool IsNextChordTied() const { return m_NextChordTied; }
  int32_t GetNextChordOrnament() const { return m_NextChordOrnament; }
  int32_t GetNextChordPedal() const { return m_NextChordPedal; }
  int32_t GetNextBarlineEnding() const { return m_NextBarlineEnding; }

 private:
  CNiffNotationWriter m_NotationWriter;
  bool m_NextChordTied = false;
  int32_t m_NextChordOrnament = 0;
  int32_t m_NextChordPedal = 0;
  int32_t m_CodaSegno = 0;
  char16_t m_CodaSegnoText[32] = {};
  int32_t m_NextBarlineEnding = 0;
  bool m_TimeSigWritten = false;
  CNiffStringTable* m_StringTable = nullptr;
  CKTLayoutInfo* m_Layout = nullptr;
  CNiffLyricList m_Lyrics;
};
