/*
 * Writes the chunks, lists and tags of a NIFF file through a rifxio stream. One chunk at most is
 * open at a time: starting a chunk or list, or ending a list, first ends the open one. Chunk
 * methods mostly leave their chunk open so that tags can still be added, so a tag call must come
 * right after its chunk. Lists nest, and each start needs its matching end, from the form down to
 * a staff. Framing calls report failure in their result, while chunk and tag calls return nothing.
 */
#include "Code/FileExporting/NiffRifxSink.h"

#include <cstring>

// ---- helpers ----

void CNiffRifxSink::CloseChunk() {
  // Does nothing when no chunk is open. Without the test, rifxio_end would end the enclosing list
  // instead.
  if (rifxio_inchunk(&m_Stream)) rifxio_end(&m_Stream);
}

void CNiffRifxSink::StartChunk(const char* id) {
  CloseChunk();
  rifxio_startchunk(&m_Stream, id);
}

void CNiffRifxSink::StartList(const char* type) {
  CloseChunk();
  rifxio_startlist(&m_Stream, type);
}

bool CNiffRifxSink::EndList() {
  CloseChunk();
  rifxio_end(&m_Stream);
  return Ok();
}

void CNiffRifxSink::Tag(ENiffTag tag, const uint8_t* data, int length) { rifxio_tag(&m_Stream, tag, data, length); }

// Big-endian, high byte first, keeping the low 16 bits: 300 is written as 01 2C and -1 as FF FF.
void CNiffRifxSink::Tag16(ENiffTag tag, int32_t value) {
  const uint8_t data[2] = {uint8_t(value >> 8), uint8_t(value)};
  Tag(tag, data, 2);
}

// ---- framing ----

bool CNiffRifxSink::CreateStorage(File_Handle stream) {
  rifxio_begin(&m_Stream, stream);
  return Ok();
}

bool CNiffRifxSink::StartForm() {
  rifxio_startform(&m_Stream, "NIFF");
  return Ok();
}

bool CNiffRifxSink::StartSetupSection() {
  StartList("setp");
  return Ok();
}

bool CNiffRifxSink::StoreDefaultChunkLengthTable() {
  // Each entry takes eight bytes, a four-character id and a 32-bit length. The chunk is ended
  // here, so it takes no tags.
  StartChunk("clt ");
  for (const NiffChunkLength& entry : kNiffChunkLengths) {
    rifxio_putfourcc(&m_Stream, entry.id);
    rifxio_put32(&m_Stream, entry.length);
  }
  CloseChunk();
  return Ok();
}

bool CNiffRifxSink::StoreNiffInfo(const char* version, int32_t programType, int32_t standardUnits,
                                  int32_t absoluteUnits, int32_t midiClocksPerQuarter) {
  StartChunk("nnfo");
  // The version fills exactly eight bytes, padded with zeros: "6b" becomes two characters and six
  // zeros. A null version gives eight zeros, and a longer one is cut with no terminator.
  char text[8] = {};
  for (int i = 0; i < 8 && version && version[i]; ++i) text[i] = version[i];
  rifxio_putbytes(&m_Stream, text, 8);
  rifxio_put8(&m_Stream, programType);
  rifxio_put8(&m_Stream, standardUnits);
  rifxio_put16(&m_Stream, absoluteUnits);
  rifxio_put16(&m_Stream, midiClocksPerQuarter);
  CloseChunk();
  return Ok();
}

bool CNiffRifxSink::StartParts() {
  StartList("prts");
  return Ok();
}

bool CNiffRifxSink::ChunkPart(int32_t partId, int32_t nameOffset, int32_t abbreviationOffset, int32_t staves,
                              int32_t midiChannel, int32_t midiCable, int32_t transpose) {
  // Fourteen bytes of data: the id in two, each string offset in four, the last four values in one
  // each.
  StartChunk("part");
  rifxio_put16(&m_Stream, partId);
  rifxio_put32(&m_Stream, nameOffset);
  rifxio_put32(&m_Stream, abbreviationOffset);
  rifxio_put8(&m_Stream, staves);
  rifxio_put8(&m_Stream, midiChannel);
  rifxio_put8(&m_Stream, midiCable);
  rifxio_put8(&m_Stream, transpose);
  return Ok();
}

bool CNiffRifxSink::EndParts() { return EndList(); }

// Writes the strings back to back and records in each entry the byte offset where its text begins.
// "Flute" and "Fl." get offsets 0 and 6, and the next would get 10. Gives the number of strings
// stored, or -1 when the stream has failed.
int32_t CNiffRifxSink::StoreStringTable(NiffSdkStringTable& table) {
  StartChunk("stbl");
  if (!Ok()) return -1;
  int32_t offset = 0;
  int32_t stored = 0;
  for (int32_t i = 0; i < table.count; ++i) {
    // A null text is stored as an empty string, one zero byte, so later offsets still match the
    // file.
    const char* text = table.strings[i].text ? table.strings[i].text : "";
    const long length = long(std::strlen(text)) + 1;  // with its terminator
    rifxio_putbytes(&m_Stream, text, length);
    if (!Ok()) break;
    table.strings[i].offset = offset;
    offset += int32_t(length);
    ++stored;
  }
  CloseChunk();
  return Ok() ? stored : -1;
}

bool CNiffRifxSink::EndSetupSection() { return EndList(); }

bool CNiffRifxSink::StartDataSection() {
  StartList("data");
  return Ok();
}

bool CNiffRifxSink::StartPage() {
  StartList("page");
  return Ok();
}

bool CNiffRifxSink::ChunkPageHeader() {
  // Has no data of its own; the page size follows as tags while the chunk is open.
  StartChunk("pghd");
  return Ok();
}

bool CNiffRifxSink::EndPage() { return EndList(); }

bool CNiffRifxSink::StartSystem() {
  StartList("syst");
  return Ok();
}

bool CNiffRifxSink::ChunkSystemHeader() {
  StartChunk("syhd");
  return Ok();
}

bool CNiffRifxSink::EndSystem() { return EndList(); }

bool CNiffRifxSink::StartStaff() {
  StartList("staf");
  return Ok();
}

bool CNiffRifxSink::ChunkStaffHeader() {
  StartChunk("sthd");
  return Ok();
}

bool CNiffRifxSink::EndStaff() { return EndList(); }

bool CNiffRifxSink::EndDataSection() { return EndList(); }

bool CNiffRifxSink::EndForm() {
  // Ends the form itself like any list. After an earlier failure rifxio_finish is not called and
  // the result is false; otherwise it must succeed too.
  if (!EndList()) return false;
  return rifxio_finish(&m_Stream) == rifxio_ok;
}

// Only lets go of the file pointer; closing the file is left to the code that opened it.
void CNiffRifxSink::DeleteStorage() { m_Stream.file = nullptr; }

// ---- chunks ----

void CNiffRifxSink::ChunkClef(int32_t shape, int32_t staffStep, int32_t octave) {
  StartChunk("clef");
  rifxio_put8(&m_Stream, shape);
  rifxio_put8(&m_Stream, staffStep);
  rifxio_put8(&m_Stream, octave);
}

void CNiffRifxSink::ChunkTimeSignature(int32_t top, int32_t bottom) {
  StartChunk("time");
  rifxio_put8(&m_Stream, top);
  rifxio_put8(&m_Stream, bottom);
}

void CNiffRifxSink::ChunkKeySignature(int32_t code) {
  StartChunk("keys");
  rifxio_put8(&m_Stream, code);
}

void CNiffRifxSink::ChunkTablatureNumber(int32_t number, int32_t staffStep) {
  StartChunk("gttb");
  rifxio_put8(&m_Stream, number);
  rifxio_put8(&m_Stream, staffStep);
}

void CNiffRifxSink::ChunkGuitarGrid(int32_t frets, int32_t strings, int32_t textOffset) {
  StartChunk("gtgr");
  rifxio_put8(&m_Stream, frets);
  rifxio_put8(&m_Stream, strings);
  rifxio_put32(&m_Stream, textOffset);
}

void CNiffRifxSink::ChunkChordSymbol(int32_t textOffset) {
  StartChunk("chrd");
  rifxio_put32(&m_Stream, textOffset);
}

void CNiffRifxSink::ChunkAccidental(int32_t shape) {
  StartChunk("acdl");
  rifxio_put8(&m_Stream, shape);
}

// No data and no count: a doubly dotted note needs two of these chunks.
void CNiffRifxSink::ChunkAugmentationDot() { StartChunk("augd"); }

void CNiffRifxSink::ChunkArticulation(int32_t code) {
  StartChunk("artc");
  rifxio_put16(&m_Stream, code);
}

void CNiffRifxSink::ChunkRepeatSign(int32_t graphicalCode, int32_t logicalCode) {
  StartChunk("rept");
  rifxio_put16(&m_Stream, graphicalCode);
  rifxio_put8(&m_Stream, logicalCode);
}

void CNiffRifxSink::ChunkBarline(int32_t type, int32_t extendsTo, int32_t staves) {
  StartChunk("barl");
  rifxio_put8(&m_Stream, type);
  rifxio_put8(&m_Stream, extendsTo);
  rifxio_put16(&m_Stream, staves);
}

// The type byte separates measure-start slices from event slices. The start is a fraction, so
// triplet positions such as 1/12 stay exact.
void CNiffRifxSink::ChunkTimeSlice(int32_t type, RATIONAL start) {
  StartChunk("tmsl");
  rifxio_put8(&m_Stream, type);
  rifxio_putrational(&m_Stream, start.numerator, start.denominator);
}

void CNiffRifxSink::ChunkBeam(int32_t partsToLeft, int32_t partsToRight) {
  StartChunk("beam");
  rifxio_put8(&m_Stream, partsToLeft);
  rifxio_put8(&m_Stream, partsToRight);
}

// Ties, slurs, tuplets and stems have empty bodies: what describes them, such as id, node count or
// voice, comes in the tags that follow.
void CNiffRifxSink::ChunkTie() { StartChunk("tie "); }
void CNiffRifxSink::ChunkSlur() { StartChunk("slur"); }
void CNiffRifxSink::ChunkTuplet() { StartChunk("tupl"); }
void CNiffRifxSink::ChunkStem() { StartChunk("stem"); }

void CNiffRifxSink::ChunkHairpin(int32_t direction) {
  StartChunk("hrpn");
  rifxio_put8(&m_Stream, direction);
}

void CNiffRifxSink::ChunkRest(int32_t shape, int32_t staffStep, RATIONAL duration) {
  StartChunk("rest");
  rifxio_put8(&m_Stream, shape);
  rifxio_put8(&m_Stream, staffStep);
  rifxio_putrational(&m_Stream, duration.numerator, duration.denominator);
}

void CNiffRifxSink::ChunkNotehead(int32_t shape, int32_t staffStep, RATIONAL duration) {
  StartChunk("note");
  rifxio_put8(&m_Stream, shape);
  rifxio_put8(&m_Stream, staffStep);
  rifxio_putrational(&m_Stream, duration.numerator, duration.denominator);
}

void CNiffRifxSink::ChunkText(int32_t textOffset) {
  StartChunk("text");
  rifxio_put32(&m_Stream, textOffset);
}

void CNiffRifxSink::ChunkLyric(int32_t textOffset, int32_t verse) {
  StartChunk("lyrc");
  rifxio_put32(&m_Stream, textOffset);
  rifxio_put8(&m_Stream, verse);
}

void CNiffRifxSink::ChunkDynamic(int32_t code) {
  StartChunk("dynm");
  rifxio_put8(&m_Stream, code);
}

// ---- tags ----

void CNiffRifxSink::TagPartId(int32_t part) { Tag16(kNiffTagPartId, part); }

void CNiffRifxSink::TagNumberOfStaffLines(int32_t lines) {
  const uint8_t data[1] = {uint8_t(lines)};
  Tag(kNiffTagNumberOfStaffLines, data, 1);
}

// These tags carry no data: their presence alone is the message, hence the null pointer with
// length 0.
void CNiffRifxSink::TagGuitarTablature() { Tag(kNiffTagGuitarTablature, nullptr, 0); }
void CNiffRifxSink::TagInvisible() { Tag(kNiffTagInvisible, nullptr, 0); }
void CNiffRifxSink::TagSmallSize() { Tag(kNiffTagSmallSize, nullptr, 0); }

// The duration is packed as two 16-bit big-endian numbers: 1/8 becomes 00 01 00 08.
void CNiffRifxSink::TagGraceNote(RATIONAL duration) {
  const uint8_t data[4] = {uint8_t(duration.numerator >> 8), uint8_t(duration.numerator),
                           uint8_t(duration.denominator >> 8), uint8_t(duration.denominator)};
  Tag(kNiffTagGraceNote, data, 4);
}

void CNiffRifxSink::TagVoiceId(int32_t voice) { Tag16(kNiffTagVoiceId, voice); }

void CNiffRifxSink::TagLogicalPlacement(int32_t horizontal, int32_t vertical, int32_t proximity) {
  const uint8_t data[3] = {uint8_t(horizontal), uint8_t(vertical), uint8_t(proximity)};
  Tag(kNiffTagLogicalPlacement, data, 3);
}

void CNiffRifxSink::TagTieDirection(int32_t direction) {
  const uint8_t data[1] = {uint8_t(direction)};
  Tag(kNiffTagTieDirection, data, 1);
}

// Nine bytes: two fractions of four bytes each, high byte first, then the grouping symbol. A ratio
// of 3/2 becomes 00 03 00 02.
void CNiffRifxSink::TagTupletDescription(RATIONAL ratioAB, RATIONAL ratioCD, int32_t groupingSymbol) {
  const uint8_t data[9] = {uint8_t(ratioAB.numerator >> 8),   uint8_t(ratioAB.numerator),
                           uint8_t(ratioAB.denominator >> 8), uint8_t(ratioAB.denominator),
                           uint8_t(ratioCD.numerator >> 8),   uint8_t(ratioCD.numerator),
                           uint8_t(ratioCD.denominator >> 8), uint8_t(ratioCD.denominator),
                           uint8_t(groupingSymbol)};
  Tag(kNiffTagTupletDescription, data, 9);
}

void CNiffRifxSink::TagId(int32_t id) { Tag16(kNiffTagId, id); }
void CNiffRifxSink::TagNumberOfNodes(int32_t nodes) { Tag16(kNiffTagNumberOfNodes, nodes); }

// The four-character id must be packed with its first character in the top byte: 0x6E6F7465 is
// written as the letters n, o, t, e.
void CNiffRifxSink::TagAnchorOverride(uint32_t chunkType) {
  const uint8_t data[4] = {uint8_t(chunkType >> 24), uint8_t(chunkType >> 16), uint8_t(chunkType >> 8),
                           uint8_t(chunkType)};
  Tag(kNiffTagAnchorOverride, data, 4);
}

// Negative offsets keep their two's complement form: -100 is written as FF 9C. In hundredths of an
// inch, 16 bits reach about 327 inches either way.
void CNiffRifxSink::TagAbsolutePlacement(int16_t horizontal, int16_t vertical) {
  const uint8_t data[4] = {uint8_t(horizontal >> 8), uint8_t(horizontal), uint8_t(vertical >> 8),
                           uint8_t(vertical)};
  Tag(kNiffTagAbsolutePlacement, data, 4);
}

void CNiffRifxSink::TagWidth(int16_t width) { Tag16(kNiffTagWidth, width); }
void CNiffRifxSink::TagHeight(int16_t height) { Tag16(kNiffTagHeight, height); }
