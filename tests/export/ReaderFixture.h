// Test support for the score reader suites: channels written with ChannelFixture.h installed as
// the open score, and a recording pass that logs the reader's events as lines of text.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Code/FileExporting/KTReader.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "records/PageRecord.h"
#include "support/ChannelFixture.h"

namespace readertest {

// The value in lowest terms ("3/4").
inline std::string Text(const CBeatCounter& value) {
  const CBeatCounter b(value.GetNumerator(), value.GetDenominator());
  return std::to_string(b.GetNumerator()) + "/" + std::to_string(b.GetDenominator());
}

inline std::string Utf8(const char16_t* text) {
  std::string out;
  for (; text && *text; ++text) out += char(*text < 128 ? *text : '?');
  return out;
}

// A quaver and a crotchet on staff step `step`.
inline chanfix::Note Quaver(int step = 4) { return chanfix::Note(chanfix::kEighth, {{step}}); }
inline chanfix::Note Crotchet(int step = 4) { return chanfix::Note(chanfix::kQuarter, {{step}}); }

// Every test starts from an empty score; Install puts channels into it as the open score with
// one stave position per channel after the titles channel.
class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Document.clear();
    m_SavedStaves = openScan.scoreStaves;
  }
  void TearDown() override {
    g_Document.clear();
    openScan.scoreStaves = m_SavedStaves;
  }

  void Install(const chanfix::Score& score) {
    score.installInto(g_Document, [](int c, const chanfix::Bytes& bytes) {
      if (bytes.empty()) return;
      ASSERT_TRUE(MoreManMem(c, int32_t(bytes.size())));
      std::memcpy(manuscriptArea[c], bytes.data(), bytes.size());
      manuscriptPtr[c] = int32_t(bytes.size());
    });
    openScan.scoreStaves = score.channelCount();
  }

  // Object `index` (in the order written) of channel `c` of the installed score.
  static const uint8_t* Block(const chanfix::Score& score, int c, int index) {
    return manuscriptArea[c] + score[c].objectOffsets().at(size_t(index));
  }

 private:
  int32_t m_SavedStaves = 0;
};

// A pass that logs its events. Padding rests (raised while a barline is being read) are logged
// as "Pad". With `wholeChannel` it walks on over ends of staves and pages.
class RecordingPass : public CKTReader {
 public:
  std::vector<std::string> log;
  bool wholeChannel = false;
  bool ignoreTiming = false;

  void Run(const uint8_t* block, int32_t stave, const CBarList& bars = CBarList()) {
    PreOutputNewStaff(bars);
    SetFirstBlock(block, stave);
    ReadScore(0);
  }
  // The log lines that begin with `prefix`.
  std::vector<std::string> Lines(const std::string& prefix) const {
    std::vector<std::string> kept;
    for (const std::string& l : log) {
      if (l.compare(0, prefix.size(), prefix) == 0) kept.push_back(l);
    }
    return kept;
  }

  void WriteBarline(KTBarlineType type) override { log.push_back("WriteBarline " + std::to_string(type)); }
  void OnEndOfBar(KTBarlineType type) override {
    log.push_back("EndOfBar " + std::to_string(type));
    CKTReader::OnEndOfBar(type);
  }
  void OnEndOfStaff() override {
    log.push_back("EndOfStaff");
    if (!wholeChannel) CKTReader::OnEndOfStaff();
  }
  void OnEndOfPage() override {
    log.push_back("EndOfPage");
    if (!wholeChannel) CKTReader::OnEndOfPage();
  }
  void OnEndOfManuscript() override {
    log.push_back("EndOfScore");
    CKTReader::OnEndOfManuscript();
  }
  void OnReadChord(const CNiffDescriptionChord& chord) override {
    log.push_back("Chord " + Text(chord.GetLogicalDuration()) + " v" + std::to_string(chord.GetVoiceID()));
    CKTReader::OnReadChord(chord);
  }
  void OnReadRest(const CNiffDescriptionRest& rest) override {
    const bool padding = KTDocInterface::ReadBlockType(GetCurrentBlock()) == 0;
    std::string line = std::string(padding ? "Pad " : "Rest ") + Text(rest.GetDuration()) + " v" +
                       std::to_string(rest.GetVoiceID());
    if (rest.GetBarCount() > 0) line += " bars " + std::to_string(rest.GetBarCount());
    log.push_back(line);
    CKTReader::OnReadRest(rest);
  }
  void OnReadText(const CNiffDescriptionText& text) override {
    log.push_back("Text " + Utf8(text.GetString().GetText()));
  }
  void OnReadClef(uint8_t shape, int8_t step, uint8_t octave) override {
    log.push_back("Clef " + std::to_string(shape) + " " + std::to_string(step) + " " + std::to_string(octave));
    CKTReader::OnReadClef(shape, step, octave);
  }
  void OnReadKeySig(int8_t code) override {
    log.push_back("Key " + std::to_string(code));
    CKTReader::OnReadKeySig(code);
  }
  void OnReadTimeSig(const FileExporting::CTimeSig& ts, bool invisible) override {
    log.push_back("Time " + std::to_string(ts.GetNumerator()) + "/" + std::to_string(ts.GetDenominator()) +
                  (invisible ? " invisible" : ""));
    CKTReader::OnReadTimeSig(ts, invisible);
  }
  void OnReadTuplet(const CNiffDescriptionTuplet& tuplet) override {
    log.push_back("Tuplet " + std::to_string(tuplet.GetTotalParts()));
    CKTReader::OnReadTuplet(tuplet);
  }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { log.push_back("Slur " + Text(slur.GetDuration())); }
  void OnReadTie() override { log.push_back("Tie"); }
  void OnReadPedal(int32_t code) override { log.push_back("Pedal " + std::to_string(code)); }
  void OnReadOrnament(int32_t code) override { log.push_back("Ornament " + std::to_string(code)); }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override {
    log.push_back("Hairpin " + std::to_string(hairpin.GetDirection()));
  }
  void OnReadStaffPosition(const PageOffset* offset) override {
    log.push_back("StaffPosition " + std::to_string(offset->h) + " " + std::to_string(offset->v));
  }
  bool IgnoreBadTiming() const override { return ignoreTiming; }
};

// Opens beams, ties, slurs and hairpins where the writer does and lets the states write their
// chunks after each stem, rest and notehead.
class SymbolPass : public CKTReader {
 public:
  bool recursion = true;
  bool wholeChannel = false;  // walk on over ends of staves and pages

  void Run(const uint8_t* block, int32_t stave) {
    PreOutputNewStaff(CBarList());
    SetFirstBlock(block, stave);
    ReadScore(0);
  }
  const CNiffActiveSymbolList& Active() const { return GetSymbolManager().GetActiveList(); }

  using CKTReader::NotifySymbolManager;
  void NotifySymbolManager(const CNiffEventOnReadStem& event) override {
    CKTReader::NotifySymbolManager(event);
    if (event.IsStartOfBeam()) SymbolManager().StartBeam(event.GetVoiceID(), event.GetNumNotesInBeam());
  }
  void OutputNoteStem(const CNiffDescriptionChord& chord) override {
    CKTReader::OutputNoteStem(chord);
    NiffApi_WriteNoteStem();
    NotifySymbolManager(CNiffEventOnOutputStem(chord));
  }
  void OutputRest(const CNiffDescriptionRest& rest) override {
    CKTReader::OutputRest(rest);
    NiffApi_WriteRest(rest.GetShape(), RATIONAL(rest.GetDuration()));
    NotifySymbolManager(CNiffEventOnOutputRest(rest));
  }
  void OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) override {
    if (m_NextTied && chord.CanNoteBeTied(note)) {
      SymbolManager().StartTie(chord.GetVoiceID(), chord.GetNoteLineForTies(note));
    }
    CKTReader::OnReadNotehead(chord, note);
  }
  void OutputNotehead(const CNiffDescriptionChord& chord, int32_t note) override {
    NiffApi_WriteNotehead(chord.GetShape(), RATIONAL(chord.GetWrittenDuration()), chord.GetNoteLine(note));
    NotifySymbolManager(CNiffEventOnOutputNotehead(chord.GetVoiceID(), chord.GetNotePitch(note),
                                                   chord.GetNoteLineForTies(note), chord.IsSmallNote()));
  }
  void OnReadChord(const CNiffDescriptionChord& chord) override {
    CKTReader::OnReadChord(chord);
    m_NextTied = false;
  }
  void OnReadTie() override { m_NextTied = true; }
  void OnReadSlur(const CNiffDescriptionSlur& slur) override { StartSlur(slur); }
  void OnReadHairpin(const CNiffDescriptionHairpin& hairpin) override { SymbolManager().StartHairpin(hairpin); }
  bool AllowRecursion() const override { return recursion; }
  void OnEndOfStaff() override {
    if (!wholeChannel) CKTReader::OnEndOfStaff();
  }
  void OnEndOfPage() override {
    if (!wholeChannel) CKTReader::OnEndOfPage();
  }

 private:
  bool m_NextTied = false;
};

}  // namespace readertest
