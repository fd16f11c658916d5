// The texts of a MusicXML file: the header texts of the titles channel, the texts stored after a
// note or rest (words, rehearsal marks, techniques, tempo marks, dynamics, chord symbols), and
// the lyrics. Short reader passes start just after the note or rest being written and stop at
// the next timed or structural object, so each sees exactly the objects between the two.
#pragma once
#include <cstdint>

#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/NiffDescription.h"

class CMusicXMLWriter;

// The five header texts: 0 title, 1 composer, 2 lyricist, 3 copyright, 4 subtitle. The first
// text of a kind wins.
class CMXMLTextAbsolute {
 public:
  static constexpr int32_t kTitle = 0, kComposer = 1, kLyricist = 2, kCopyright = 3, kSubtitle = 4;
  CMXMLTextAbsolute() = default;
  CMXMLTextAbsolute(const CMXMLTextAbsolute&) = delete;
  CMXMLTextAbsolute& operator=(const CMXMLTextAbsolute&) = delete;
  ~CMXMLTextAbsolute();
  void SetText(int32_t slot, const char16_t* text);
  const char16_t* GetText(int32_t slot) const;

 private:
  char16_t* m_Texts[5] = {};
};

// The lyrics under one note, written verse by verse.
class CMXMLLyricList : public CKTLyricList {
 public:
  void SetMXMLWriter(CMusicXMLWriter* writer) { m_Writer = writer; }
  void OutputLyricToFile(const CNiffDescriptionTextLyric& lyric) override;

 private:
  CMusicXMLWriter* m_Writer = nullptr;
};

// A pass over the objects that follow a note or rest block, up to the next timed or structural
// object.
class CKTReaderSpecificText : public CKTReader {
 public:
  void OnEndOfBar(KTBarlineType type) override;
  void OnReadClef(uint8_t shape, int8_t staffStep, uint8_t octave) override;
  void OnReadKeySig(int8_t code) override;
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  void OnReadRest(const CNiffDescriptionRest& rest) override;
  // The pass only looks for texts: no chord is dropped for its timing.
  bool IgnoreBadTiming() const override { return true; }

  // Positions the pass on `block` of channel `stave` and reads what follows it.
  void Run(const uint8_t* block, int32_t stave);
};

// Writes each text it meets as MusicXML; chord symbols become harmony elements.
class CKTReaderRelativeText : public CKTReaderSpecificText {
 public:
  explicit CKTReaderRelativeText(CMusicXMLWriter& writer) : m_Writer(writer) {}
  void OnReadText(const CNiffDescriptionText& text) override;
  void ReadGuitarChordSymbolInfo(const uint8_t* block) override;
  void ReadGuitarChordGrid(const uint8_t* /*block*/) override {}
  void WriteWordsSection(const uint8_t* block, int32_t stave) { Run(block, stave); }

 private:
  CMusicXMLWriter& m_Writer;
};

// Collects the lyrics it meets.
class CKTReaderLyrics : public CKTReaderSpecificText {
 public:
  explicit CKTReaderLyrics(CMusicXMLWriter& writer) { m_List.SetMXMLWriter(&writer); }
  void OnReadText(const CNiffDescriptionText& text) override;
  CMXMLLyricList& ReadLyrics(const uint8_t* block, int32_t stave) {
    Run(block, stave);
    return m_List;
  }

 private:
  CMXMLLyricList m_List;
};

// A chord symbol read for MusicXML: its text, root and bass letters and alterations, and type.
class CNiffDescriptionTextGuitarChordForMXML : public CNiffDescriptionTextGuitarChord {
 public:
  void ReadTextStringFromKTDoc(const uint8_t* block) override;
  void OutputToMXMLFile(CMusicXMLWriter& writer) const override;

  // The row of the chord table whose text begins `suffix` (ignoring case), rows 1 to 50 in
  // order; 0 when none does.
  static int32_t FindChordRow(const char16_t* suffix);
  static int32_t GetChordRowType(int32_t row);
  static const char16_t* GetChordRowKind(int32_t row);

 private:
  char16_t m_RootLetter = u'C';
  int32_t m_RootAlter = 0;
  char16_t m_BassLetter = u'C';
  int32_t m_BassAlter = 0;
  int32_t m_Type = 0;
};
