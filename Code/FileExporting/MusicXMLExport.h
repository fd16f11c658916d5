// Save As MusicXML: the current score as one MusicXML 1.0 partwise file, one part per stave
// channel after the titles channel and one measure per bar, with notes, rests, chords and voices
// and their ties, slurs, tuplets, beams, articulations, directions, texts and lyrics. A rest of
// several bars is a measure per bar, the first marked "multiple-rest", in every part.
//
// The score is indexed first; counting passes find each part's divisions and drum sounds, and
// short look-ahead passes answer what needs later blocks (beams, texts, lyrics). The file is
// written beside the target and put in its place only when complete: a write failure or bad
// score data (CNiffWriterError) shows message 760 with the path, returns false, leaves any earlier file of
// that name as it was and does not mark the score saved.
#pragma once
#include <cstdint>

#include "Code/FileExporting/BeatCounter.h"
#include "Code/FileExporting/KTReader.h"
#include "Code/FileExporting/KTTimingInfo.h"

class CMusicXMLWriter;

// The MusicXML file a later plain Save writes to, and its leaf name.
inline char16_t XMLFileChecked[1024] = {};
inline char16_t xmlPath[256] = {};

bool SaveMusicXMLFile(const char16_t* path);

// MusicXML tenths per score unit: 50 / the stave size of the score.
double GetMXMLUnits();
// `duration` in divisions of a quarter note.
int32_t GetRestDurationInMXMLUnits(const CBeatCounter& duration, int32_t divisions);

// The instrument of `staff`: name and abbreviation (both or neither), MIDI program, channel
// (taken from *channelCounter, which moves on and skips 10, for a melodic staff; 10 for a drum
// staff), transposition, percussion flag and drum map (32 GM keys by stave position + 12).
// Every output may be null; a channel is asked for exactly when a counter is given.
void GetInstrumentInfo(char16_t* name, char16_t* abbreviation, int32_t* program, int32_t* channel,
                       int32_t* transpose, bool* percussion, uint8_t* drumMap, int32_t* channelCounter,
                       int32_t staff);

// Fills a bar with rest notes.
class CBarPadderXML : public CBarPadder {
 public:
  CBarPadderXML(CMusicXMLWriter& writer, int32_t divisions) : m_Writer(writer), m_Divisions(divisions) {}
  void WritePaddingRest(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) override;
  void PadFullBar(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice) override;

 private:
  void WriteRest(CKTTimingInfo& timing, const CBeatCounter& duration, int32_t voice, const char16_t* type);
  CMusicXMLWriter& m_Writer;
  int32_t m_Divisions;
};

// The divisions of a part: the least common multiple of the denominators of every duration (each
// scaled by its tuplet), made into a count per quarter note.
class CKTReaderDivisionsCalculator : public CKTReader {
 public:
  void OnEndOfBar(KTBarlineType type) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  void OnReadTimeSig(const FileExporting::CTimeSig& timeSig, bool invisible) override;
  void OutputNoteStem(const CNiffDescriptionChord& chord) override;
  void OutputRest(const CNiffDescriptionRest& rest) override;
  bool IgnoreBadTiming() const override { return true; }
  int32_t GetDivisions(int32_t stave);

 private:
  void Take(const CBeatCounter& duration, int32_t voice);
  int64_t m_Multiple = 1;
  bool m_Padding = false;
};

// The stave positions a drum part uses, numbered 1, 2, ... upwards.
class CKTReaderDrumSoundEnumerator : public CKTReader {
 public:
  void OnReadNotehead(const CNiffDescriptionChord& chord, int32_t note) override;
  void OnEndOfStaff() override {}
  void OnEndOfPage() override {}
  bool IgnoreBadTiming() const override { return true; }
  // `used` and `numbering`: 32 entries each, by stave position + 12.
  void GetDrumInfo(int32_t stave, bool* used, int32_t* numbering);

 private:
  bool m_Used[32] = {};
};

// Whether the next chord of a voice continues the beam of the chord at the first block.
class CKTReaderNextBeam : public CKTReader {
 public:
  void OnReadNoteStem(const CNiffDescriptionChord& chord) override;
  bool IgnoreBadTiming() const override { return true; }
  bool IsNextNoteContinuationOfBeam(const uint8_t* block, int32_t stave, int32_t voice);

 private:
  int32_t m_Voice = 0;
  bool m_Continues = false;
};
