// The chunk sink that writes a NIFF 6b file: each chunk, tag and list boundary the NiffApi_ layer
// hands over becomes its bytes in a big-endian RIFX form (Code/Vendrel/rifxio.h), laid out as
//
//   RIFX "NIFF"
//     LIST "setp": "clt " (the chunk length table), "nnfo", LIST "prts" of "part", "stbl"
//     LIST "data": LIST "page" ("pghd", LIST "syst" ("syhd", LIST "staf" ("sthd", notation)))
//
// A chunk stays open after its fixed part so that the tags that follow go into it; it ends when
// the next chunk starts or a list starts or ends. Once the encoder has failed, every framing call
// answers false and nothing more is written; EndForm flushes the file, so a write failure shows
// at the latest there.
#pragma once
#include <cstdint>

#include "Code/FileExporting/NiffApi.h"
#include "Code/Vendrel/niffchunks.h"
#include "Code/Vendrel/rifxio.h"

// NIFF tag numbers, as the engine's NIFF writer numbers them. The Guitar Tablature tag is given no
// number there; NIFF 6b numbers its tags in alphabetical order of their names (Grace Note 14,
// Guitar Grid 15, Guitar Tablature 16, Height 17), which makes it 16.
enum ENiffTag : uint8_t {
  kNiffTagAbsolutePlacement = 1,
  kNiffTagAnchorOverride = 3,
  kNiffTagGraceNote = 14,
  kNiffTagGuitarTablature = 16,
  kNiffTagHeight = 17,
  kNiffTagId = 18,
  kNiffTagInvisible = 19,
  kNiffTagLogicalPlacement = 22,
  kNiffTagNumberOfNodes = 28,
  kNiffTagNumberOfStaffLines = 29,
  kNiffTagPartId = 32,
  kNiffTagSmallSize = 38,
  kNiffTagTieDirection = 44,
  kNiffTagTupletDescription = 45,
  kNiffTagVoiceId = 47,
  kNiffTagWidth = 48,
};

class CNiffRifxSink : public CNiffChunkSink {
 public:
  CNiffRifxSink() = default;
  CNiffRifxSink(const CNiffRifxSink&) = delete;
  CNiffRifxSink& operator=(const CNiffRifxSink&) = delete;

  // The first failure of the file so far (rifxio_ok while there is none).
  rifxio_error GetError() const { return m_Stream.error; }

  // ---- framing ----
  bool CreateStorage(File_Handle stream) override;
  bool StartForm() override;
  bool StartSetupSection() override;
  bool StoreDefaultChunkLengthTable() override;
  bool StoreNiffInfo(const char* version, int32_t programType, int32_t standardUnits, int32_t absoluteUnits,
                     int32_t midiClocksPerQuarter) override;
  bool StartParts() override;
  bool ChunkPart(int32_t partId, int32_t nameOffset, int32_t abbreviationOffset, int32_t staves, int32_t midiChannel,
                 int32_t midiCable, int32_t transpose) override;
  bool EndParts() override;
  int32_t StoreStringTable(NiffSdkStringTable& table) override;
  bool EndSetupSection() override;
  bool StartDataSection() override;
  bool StartPage() override;
  bool ChunkPageHeader() override;
  bool EndPage() override;
  bool StartSystem() override;
  bool ChunkSystemHeader() override;
  bool EndSystem() override;
  bool StartStaff() override;
  bool ChunkStaffHeader() override;
  bool EndStaff() override;
  bool EndDataSection() override;
  bool EndForm() override;
  void DeleteStorage() override;

  // ---- chunks ----
  void ChunkClef(int32_t shape, int32_t staffStep, int32_t octave) override;
  void ChunkTimeSignature(int32_t top, int32_t bottom) override;
  void ChunkKeySignature(int32_t code) override;
  void ChunkTablatureNumber(int32_t number, int32_t staffStep) override;
  void ChunkGuitarGrid(int32_t frets, int32_t strings, int32_t textOffset) override;
  void ChunkChordSymbol(int32_t textOffset) override;
  void ChunkAccidental(int32_t shape) override;
  void ChunkAugmentationDot() override;
  void ChunkArticulation(int32_t code) override;
  void ChunkRepeatSign(int32_t graphicalCode, int32_t logicalCode) override;
  void ChunkBarline(int32_t type, int32_t extendsTo, int32_t staves) override;
  void ChunkTimeSlice(int32_t type, RATIONAL start) override;
  void ChunkBeam(int32_t partsToLeft, int32_t partsToRight) override;
  void ChunkTie() override;
  void ChunkSlur() override;
  void ChunkTuplet() override;
  void ChunkStem() override;
  void ChunkHairpin(int32_t direction) override;
  void ChunkRest(int32_t shape, int32_t staffStep, RATIONAL duration) override;
  void ChunkNotehead(int32_t shape, int32_t staffStep, RATIONAL duration) override;
  void ChunkText(int32_t textOffset) override;
  void ChunkLyric(int32_t textOffset, int32_t verse) override;
  void ChunkDynamic(int32_t code) override;

  // ---- tags ----
  void TagPartId(int32_t part) override;
  void TagNumberOfStaffLines(int32_t lines) override;
  void TagGuitarTablature() override;
  void TagInvisible() override;
  void TagSmallSize() override;
  void TagGraceNote(RATIONAL duration) override;
  void TagVoiceId(int32_t voice) override;
  void TagLogicalPlacement(int32_t horizontal, int32_t vertical, int32_t proximity) override;
  void TagTieDirection(int32_t direction) override;
  void TagTupletDescription(RATIONAL ratioAB, RATIONAL ratioCD, int32_t groupingSymbol) override;
  void TagId(int32_t id) override;
  void TagNumberOfNodes(int32_t nodes) override;
  void TagAnchorOverride(uint32_t chunkType) override;
  void TagAbsolutePlacement(int16_t horizontal, int16_t vertical) override;
  void TagWidth(int16_t width) override;
  void TagHeight(int16_t height) override;

 private:
  // Ends the chunk left open for its tags, if any.
  void CloseChunk();
  // Starts chunk `id` (after ending the one before); its fixed part follows.
  void StartChunk(const char* id);
  void StartList(const char* type);
  bool EndList();
  bool Ok() const { return m_Stream.error == rifxio_ok && m_Stream.file != nullptr; }
  void Tag(ENiffTag tag, const uint8_t* data, int length);
  void Tag16(ENiffTag tag, int32_t value);

  rifxio_stream m_Stream;
};
