// Test support (header only): a NIFF chunk sink that records every chunk, tag and list boundary
// as one line of text ("Beam 0 2", "Id 0", "Nodes 3", "StartStaff", ...), and installs itself
// while it lives.
// A framing step named in `failing` answers false, so the alerts of the NIFF layer can be tested.
#pragma once
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "Code/FileExporting/NiffApi.h"

namespace testenv {

// Stands in for the chunk sink of the NIFF layer. Steps that answer a bool can be made to fail
// through `failing`, while the void chunks and tags can only be recorded. All lines land in one
// list in call order, so a test can check that a tag follows the chunk it belongs to.
class RecordingChunkSink : public CNiffChunkSink {
 public:
  RecordingChunkSink();
  ~RecordingChunkSink() override;
  // A copy would hold the same m_Previous, and its destructor would put that sink back while the
  // first recorder is still meant to be installed.
  RecordingChunkSink(const RecordingChunkSink&) = delete;
  RecordingChunkSink& operator=(const RecordingChunkSink&) = delete;

  // A reference to the live list, not a snapshot: later calls add to it and Clear empties it, so
  // copy it to compare two moments.
  const std::vector<std::string>& Lines() const { return m_Lines; }
  // The recorded lines that begin with one of `prefixes` (each followed by a space or the end).
  std::vector<std::string> Only(const std::vector<std::string>& prefixes) const;
  // Empties the recorded lines only; `failing` and `storeLimit` keep their settings and the sink
  // stays installed.
  void Clear() { m_Lines.clear(); }
  // Framing steps (by the name they are recorded under) that answer false.
  std::set<std::string> failing;
  // Strings StoreStringTable stores before it stops (-1: all).
  int storeLimit = -1;

  bool CreateStorage(File_Handle stream) override;
  bool StartForm() override { return Frame("StartForm"); }
  bool StartSetupSection() override { return Frame("StartSetupSection"); }
  // Recorded as "DefaultCLT", so that is the name `failing` must hold; the method's own name would
  // match nothing.
  bool StoreDefaultChunkLengthTable() override { return Frame("DefaultCLT"); }
  bool StoreNiffInfo(const char* version, int32_t programType, int32_t standardUnits, int32_t absoluteUnits,
                     int32_t midiClocksPerQuarter) override;
  bool StartParts() override { return Frame("StartParts"); }
  bool ChunkPart(int32_t partId, int32_t nameOffset, int32_t abbreviationOffset, int32_t staves, int32_t midiChannel,
                 int32_t midiCable, int32_t transpose) override;
  bool EndParts() override { return Frame("EndParts"); }
  int32_t StoreStringTable(NiffSdkStringTable& table) override;
  bool EndSetupSection() override { return Frame("EndSetupSection"); }
  bool StartDataSection() override { return Frame("StartDataSection"); }
  bool StartPage() override { return Frame("StartPage"); }
  // The header steps drop the "Chunk" of their method names in the record, and so in `failing`
  // too: "PageHeader", "SystemHeader", "StaffHeader".
  bool ChunkPageHeader() override { return Frame("PageHeader"); }
  bool EndPage() override { return Frame("EndPage"); }
  bool StartSystem() override { return Frame("StartSystem"); }
  bool ChunkSystemHeader() override { return Frame("SystemHeader"); }
  bool EndSystem() override { return Frame("EndSystem"); }
  bool StartStaff() override { return Frame("StartStaff"); }
  bool ChunkStaffHeader() override { return Frame("StaffHeader"); }
  bool EndStaff() override { return Frame("EndStaff"); }
  bool EndDataSection() override { return Frame("EndDataSection"); }
  bool EndForm() override { return Frame("EndForm"); }
  // Has no answer to give, so naming it in `failing` changes nothing.
  void DeleteStorage() override { Record("DeleteStorage"); }

  void ChunkClef(int32_t shape, int32_t staffStep, int32_t octave) override;
  void ChunkTimeSignature(int32_t top, int32_t bottom) override;
  void ChunkKeySignature(int32_t code) override;
  void ChunkTablatureNumber(int32_t number, int32_t staffStep) override;
  void ChunkGuitarGrid(int32_t frets, int32_t strings, int32_t textOffset) override;
  void ChunkChordSymbol(int32_t textOffset) override;
  void ChunkAccidental(int32_t shape) override;
  void ChunkAugmentationDot() override { Record("AugDot"); }
  void ChunkArticulation(int32_t code) override;
  void ChunkRepeatSign(int32_t graphicalCode, int32_t logicalCode) override;
  void ChunkBarline(int32_t type, int32_t extendsTo, int32_t staves) override;
  void ChunkTimeSlice(int32_t type, RATIONAL start) override;
  void ChunkBeam(int32_t partsToLeft, int32_t partsToRight) override;
  void ChunkTie() override { Record("Tie"); }
  void ChunkSlur() override { Record("Slur"); }
  void ChunkTuplet() override { Record("Tuplet"); }
  void ChunkStem() override { Record("Stem"); }
  void ChunkHairpin(int32_t direction) override;
  void ChunkRest(int32_t shape, int32_t staffStep, RATIONAL duration) override;
  void ChunkNotehead(int32_t shape, int32_t staffStep, RATIONAL duration) override;
  void ChunkText(int32_t textOffset) override;
  void ChunkLyric(int32_t textOffset, int32_t verse) override;
  void ChunkDynamic(int32_t code) override;

  void TagPartId(int32_t part) override;
  void TagNumberOfStaffLines(int32_t lines) override;
  // Recorded as "TabStaff", unlike its method name, so a filter through Only must ask for that
  // word.
  void TagGuitarTablature() override { Record("TabStaff"); }
  void TagInvisible() override { Record("Invisible"); }
  void TagSmallSize() override { Record("Small"); }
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
  void Record(const std::string& line) { m_Lines.push_back(line); }
  bool Frame(const std::string& name);

  std::vector<std::string> m_Lines;
  // The sink that NiffApi_SetChunkSink handed back at construction. Recorders that overlap must
  // end in reverse order of their making, or an ended one is installed again.
  CNiffChunkSink* m_Previous;
};



namespace detail {

// Puts a space before each value, so Join("Beam", {0, 2}) gives "Beam 0 2" and an empty list gives
// the bare name. The 16 and 32 bit arguments widen to long without narrowing, which is why callers
// can brace them without casts.
inline std::string Join(const std::string& name, std::initializer_list<long> values) {
  std::string line = name;
  for (long v : values) line += " " + std::to_string(v);
  return line;
}

// Written as held, without reducing or dividing: 2/8 stays "2/8", and a zero denominator does no
// harm here.
inline std::string Rational(RATIONAL r) { return std::to_string(r.numerator) + "/" + std::to_string(r.denominator); }

// Takes the most significant byte first, so 0x41424344 reads "ABCD". The result has four
// characters whatever the code, even when some of them are not printable.
inline std::string FourCC(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) text += char((code >> shift) & 0xFF);
  return text;
}

}  // namespace detail

// The members declared before m_Previous, among them m_Lines and `failing`, are already
// constructed when this initialiser publishes the object, so a chunk arriving straight away could
// be recorded.
inline RecordingChunkSink::RecordingChunkSink() : m_Previous(NiffApi_SetChunkSink(this)) {}
// The body runs before the members are destroyed, so the sink is out of use before its list of
// lines goes away.
inline RecordingChunkSink::~RecordingChunkSink() { NiffApi_SetChunkSink(m_Previous); }

// Keeps the recorded order whatever the order of the prefixes. A prefix must end at a word
// boundary: "Tie" keeps "Tie" but not "TieDirection 1", and "Clef 0" keeps "Clef 0 2 0" but not
// "Clef 01".
inline std::vector<std::string> RecordingChunkSink::Only(const std::vector<std::string>& prefixes) const {
  std::vector<std::string> kept;
  for (const std::string& line : m_Lines) {
    for (const std::string& p : prefixes) {
      // A line shorter than the prefix already fails the compare, so line[p.size()] is read only
      // when the line is longer than the prefix.
      if (line.compare(0, p.size(), p) == 0 && (line.size() == p.size() || line[p.size()] == ' ')) {
        kept.push_back(line);
        // Stops at the first match, so a line that fits two prefixes is kept once.
        break;
      }
    }
  }
  return kept;
}

// Records before looking the name up, so a step that fails still shows in the lines, and a test
// can see where the caller stopped or what it did next.
inline bool RecordingChunkSink::Frame(const std::string& name) {
  Record(name);
  return failing.count(name) == 0;
}

// The stream is ignored: nothing is written to it, and the recorded lines are the whole result.
inline bool RecordingChunkSink::CreateStorage(File_Handle /*stream*/) { return Frame("CreateStorage"); }

// The version becomes part of the line's text, ahead of the four numbers, and must not be null
// because it is appended to a std::string.
inline bool RecordingChunkSink::StoreNiffInfo(const char* version, int32_t programType, int32_t standardUnits,
                                       int32_t absoluteUnits, int32_t midiClocksPerQuarter) {
  Record(detail::Join(std::string("NiffInfo ") + version,
                      {programType, standardUnits, absoluteUnits, midiClocksPerQuarter}));
  // Looks up the bare name instead of calling Frame, which would search `failing` for the whole
  // line with its version and numbers.
  return failing.count("NiffInfo") == 0;
}

inline bool RecordingChunkSink::ChunkPart(int32_t partId, int32_t nameOffset, int32_t abbreviationOffset,
                                          int32_t staves, int32_t midiChannel, int32_t midiCable, int32_t transpose) {
  // The numbers stand in parameter order, so the two string offsets are the second and third after
  // the name.
  Record(detail::Join("Part", {partId, nameOffset, abbreviationOffset, staves, midiChannel, midiCable, transpose}));
  return failing.count("Part") == 0;
}

// Records the count, then one line for each string stored, and answers how many were stored. With
// "StringTable" in `failing` it answers -1 after the count line, leaving the table's offsets as
// they were.
inline int32_t RecordingChunkSink::StoreStringTable(NiffSdkStringTable& table) {
  Record(detail::Join("StringTable", {table.count}));
  if (failing.count("StringTable")) return -1;
  int32_t offset = 0;
  int32_t stored = 0;
  // A negative limit stores the whole table, and 0 stores nothing and answers 0. With a limit of 2
  // and five strings the answer is 2, and the last three entries keep the offsets they came with.
  for (int32_t i = 0; i < table.count && (storeLimit < 0 || stored < storeLimit); ++i, ++stored) {
    Record(std::string("String ") + table.strings[i].text);
    // Writes the offset back into the caller's table, as the other chunks name their strings by
    // offset.
    table.strings[i].offset = offset;
    // The extra byte counts a terminating zero: "Flute" and "Oboe" get offsets 0 and 6, and a
    // third string would get 11.
    offset += int32_t(std::string(table.strings[i].text).size()) + 1;
  }
  return stored;
}

inline void RecordingChunkSink::ChunkClef(int32_t shape, int32_t staffStep, int32_t octave) {
  Record(detail::Join("Clef", {shape, staffStep, octave}));
}
inline void RecordingChunkSink::ChunkTimeSignature(int32_t top, int32_t bottom) {
  Record(detail::Join("TimeSig", {top, bottom}));
}
inline void RecordingChunkSink::ChunkKeySignature(int32_t code) { Record(detail::Join("KeySig", {code})); }
inline void RecordingChunkSink::ChunkTablatureNumber(int32_t number, int32_t staffStep) {
  Record(detail::Join("TabNumber", {number, staffStep}));
}
inline void RecordingChunkSink::ChunkGuitarGrid(int32_t frets, int32_t strings, int32_t textOffset) {
  Record(detail::Join("GuitarGrid", {frets, strings, textOffset}));
}
inline void RecordingChunkSink::ChunkChordSymbol(int32_t textOffset) {
  Record(detail::Join("ChordSymbol", {textOffset}));
}
inline void RecordingChunkSink::ChunkAccidental(int32_t shape) { Record(detail::Join("Accidental", {shape})); }
inline void RecordingChunkSink::ChunkArticulation(int32_t code) { Record(detail::Join("Articulation", {code})); }
inline void RecordingChunkSink::ChunkRepeatSign(int32_t graphicalCode, int32_t logicalCode) {
  Record(detail::Join("RepeatSign", {graphicalCode, logicalCode}));
}
inline void RecordingChunkSink::ChunkBarline(int32_t type, int32_t extendsTo, int32_t staves) {
  Record(detail::Join("Barline", {type, extendsTo, staves}));
}
// The start follows the type as a fraction, for example "TimeSlice 1 3/4"; Join takes whole
// numbers only, so Rational adds it.
inline void RecordingChunkSink::ChunkTimeSlice(int32_t type, RATIONAL start) {
  Record(detail::Join("TimeSlice", {type}) + " " + detail::Rational(start));
}
inline void RecordingChunkSink::ChunkBeam(int32_t partsToLeft, int32_t partsToRight) {
  Record(detail::Join("Beam", {partsToLeft, partsToRight}));
}
inline void RecordingChunkSink::ChunkHairpin(int32_t direction) { Record(detail::Join("Hairpin", {direction})); }
// Shape and staff step come first and the duration last, as for ChunkNotehead: "Rest 4 4 1/8".
inline void RecordingChunkSink::ChunkRest(int32_t shape, int32_t staffStep, RATIONAL duration) {
  Record(detail::Join("Rest", {shape, staffStep}) + " " + detail::Rational(duration));
}
inline void RecordingChunkSink::ChunkNotehead(int32_t shape, int32_t staffStep, RATIONAL duration) {
  Record(detail::Join("Notehead", {shape, staffStep}) + " " + detail::Rational(duration));
}
inline void RecordingChunkSink::ChunkText(int32_t textOffset) { Record(detail::Join("Text", {textOffset})); }
inline void RecordingChunkSink::ChunkLyric(int32_t textOffset, int32_t verse) {
  Record(detail::Join("Lyric", {textOffset, verse}));
}
inline void RecordingChunkSink::ChunkDynamic(int32_t code) { Record(detail::Join("Dynamic", {code})); }

inline void RecordingChunkSink::TagPartId(int32_t part) { Record(detail::Join("PartId", {part})); }
inline void RecordingChunkSink::TagNumberOfStaffLines(int32_t lines) { Record(detail::Join("StaffLines", {lines})); }
// The line begins with "Grace", not "GraceNote", followed by the duration as a fraction.
inline void RecordingChunkSink::TagGraceNote(RATIONAL duration) { Record("Grace " + detail::Rational(duration)); }
inline void RecordingChunkSink::TagVoiceId(int32_t voice) { Record(detail::Join("Voice", {voice})); }
inline void RecordingChunkSink::TagLogicalPlacement(int32_t horizontal, int32_t vertical, int32_t proximity) {
  Record(detail::Join("LogicalPlacement", {horizontal, vertical, proximity}));
}
inline void RecordingChunkSink::TagTieDirection(int32_t direction) {
  Record(detail::Join("TieDirection", {direction}));
}
// Both ratios come before the grouping symbol: 3/1, 2/1 and 0 give "TupletDescription 3/1 2/1 0".
inline void RecordingChunkSink::TagTupletDescription(RATIONAL ratioAB, RATIONAL ratioCD, int32_t groupingSymbol) {
  Record("TupletDescription " + detail::Rational(ratioAB) + " " + detail::Rational(ratioCD) + " " +
         std::to_string(groupingSymbol));
}
inline void RecordingChunkSink::TagId(int32_t id) { Record(detail::Join("Id", {id})); }
inline void RecordingChunkSink::TagNumberOfNodes(int32_t nodes) { Record(detail::Join("Nodes", {nodes})); }
// The chunk type is spelt out as its four characters, so expected lines can name the chunk instead
// of a number.
inline void RecordingChunkSink::TagAnchorOverride(uint32_t chunkType) { Record("Anchor " + detail::FourCC(chunkType)); }
// The values are signed and keep their sign when widened: -5 and 12 give "AbsPlacement -5 12".
inline void RecordingChunkSink::TagAbsolutePlacement(int16_t horizontal, int16_t vertical) {
  Record(detail::Join("AbsPlacement", {horizontal, vertical}));
}
inline void RecordingChunkSink::TagWidth(int16_t width) { Record(detail::Join("Width", {width})); }
inline void RecordingChunkSink::TagHeight(int16_t height) { Record(detail::Join("Height", {height})); }

}  // namespace testenv
