// The exporters' decoded form of one score block: a chord, a rest, a tuplet, a slur, a hairpin or
// a text. The score reader fills one from a block with ReadFromKTDoc and raises it as an event;
// the passes read it through its accessors. Texts also write themselves as NIFF chunks.
#pragma once
#include <cstdint>

#include "Code/FileExporting/BeatCounter.h"
#include "Code/FileExporting/KTDocInterface.h"
#include "Code/FileExporting/NiffApi.h"

class CKTReader;
class CMusicXMLWriter;

class CNiffDescription {};

// The common part of chords and rests.
class CNiffDescriptionBeatUnit : public CNiffDescription {
 public:
  const CBeatCounter& GetWrittenDuration() const { return m_WrittenDuration; }
  bool IsSameTime() const { return m_SameTime; }
  uint8_t GetShape() const { return m_Shape; }
  int32_t GetDotCount() const { return m_Dots; }
  int32_t GetVoiceID() const { return m_Voice; }

 protected:
  CBeatCounter m_WrittenDuration;
  bool m_SameTime = false;
  uint8_t m_Shape = 0;
  int32_t m_Dots = 0;
  int32_t m_Voice = 0;
};

class CNiffDescriptionChord : public CNiffDescriptionBeatUnit {
 public:
  CNiffDescriptionChord() = default;
  CNiffDescriptionChord(const CNiffDescriptionChord& other);
  CNiffDescriptionChord& operator=(const CNiffDescriptionChord& other);
  ~CNiffDescriptionChord() { TidyUp(); }

  // Decodes the chord at `block` of channel `stave`. With `recurse` the beam length and the
  // can-be-tied bytes are found by look-ahead readers that start from `reader`'s state.
  void ReadFromKTDoc(const uint8_t* block, CKTReader& reader, int32_t stave, bool recurse);
  void TidyUp();

  bool IsStemDown() const { return m_StemDown; }
  bool IsStartOfBeam() const { return m_StartOfBeam; }
  bool IsBeamed() const { return m_Beamed; }
  bool IsSmallNote() const { return m_Small; }
  bool IsArrhythmicNote() const { return m_Arrhythmic; }
  uint8_t GetNumNotesInBeam() const { return m_NotesInBeam; }
  uint8_t GetNoteCount() const { return m_NoteCount; }
  int32_t GetArticFlags() const { return m_ArticFlags; }
  int32_t GetStaffLines() const { return m_StaffLines; }
  int8_t GetNotePitch(int32_t i) const { return Note(i).pitch; }
  int8_t GetStringNumber(int32_t i) const { return Note(i).string; }
  uint8_t GetFretNumber(int32_t i) const { return Note(i).fret; }
  const uint8_t* GetNoteAccShape(int32_t i) const { return Note(i).accidentalShapes; }
  bool IsTabNote(int32_t i) const { return Note(i).string != -1; }
  bool CanNoteBeTied(int32_t i) const { return Note(i).canBeTied != 0; }

  // 0/1 for a chord without time value, else the written duration.
  CBeatCounter GetLogicalDuration() const;
  // The NIFF staff step of note i (by the staff's line count; 2 x string on tablature).
  int32_t GetNoteLine(int32_t i) const;
  // The string of a tablature note, else the pitch.
  int32_t GetNoteLineForTies(int32_t i) const;

 private:
  const NiffNotehead& Note(int32_t i) const;

  bool m_StemDown = false;
  bool m_StartOfBeam = false;
  bool m_Beamed = false;
  bool m_Small = false;
  bool m_Arrhythmic = false;
  uint8_t m_NotesInBeam = 0;
  uint8_t m_NoteCount = 0;
  int32_t m_ArticFlags = 0;
  NiffNotehead* m_Notes = nullptr;
  int32_t m_StaffLines = 5;
};

class CNiffDescriptionRest : public CNiffDescriptionBeatUnit {
 public:
  void ReadFromKTDoc(const uint8_t* block, const FileExporting::CTimeSig& timeSig);
  const CBeatCounter& GetDuration() const { return m_WrittenDuration; }
  int32_t GetBarCount() const { return m_BarCount; }

  // By the duration's denominator: 1 -> 2, 2 -> 3, 4 -> 4 ... 64 -> 8, any other 9.
  static uint8_t GetNiffRestShapeFromDuration(const CBeatCounter& duration);
  // A padding rest of `duration`; a whole-bar rest (shape 2, one bar).
  static CNiffDescriptionRest Create(const CBeatCounter& duration, int32_t voice);
  static CNiffDescriptionRest CreateWhole(const CBeatCounter& duration, int32_t voice);

 private:
  int32_t m_BarCount = 0;
};

class CNiffDescriptionTuplet : public CNiffDescription {
 public:
  // With `recurse` the notes under the tuplet are counted by a look-ahead reader; otherwise the
  // total is 255.
  void ReadFromKTDoc(const uint8_t* block, int32_t stave, CKTReader& reader, bool* valid, bool recurse);
  const FileExporting::CTimeSig& GetRatioAB() const { return m_RatioAB; }
  const CBeatCounter& GetRatioCD() const { return m_RatioCD; }
  uint8_t GetGroupingSymbol() const { return m_GroupingSymbol; }
  int32_t GetVoiceID() const { return m_Voice; }
  uint8_t GetTotalParts() const { return m_TotalParts; }

 private:
  FileExporting::CTimeSig m_RatioAB;
  CBeatCounter m_RatioCD;
  uint8_t m_GroupingSymbol = 1;
  int32_t m_Voice = 0;
  uint8_t m_TotalParts = 255;
};

class CNiffDescriptionSlur : public CNiffDescription {
 public:
  // `addNext`: the next note's duration is added to the stored span; `measure`: the span is
  // measured by a look-ahead reader instead.
  void ReadFromKTDoc(const uint8_t* block, int32_t stave, CKTReader& reader, bool addNext, bool measure);
  const CBeatCounter& GetDuration() const { return m_Duration; }
  int32_t GetVoiceID() const { return m_Voice; }

 private:
  CBeatCounter m_Duration;
  int32_t m_Voice = 0;
};

class CNiffDescriptionHairpin : public CNiffDescription {
 public:
  void ReadFromKTDoc(const uint8_t* block);
  void SetDirection(uint8_t direction) { m_Direction = direction; }
  const CBeatCounter& GetDuration() const { return m_Duration; }
  uint8_t GetDirection() const { return m_Direction; }
  // Start x from -255 to 255.
  bool IsSensiblePosition() const { return m_StartX >= -255 && m_StartX <= 255; }
  int32_t GetOpening() const { return m_Opening; }
  int32_t GetStartX() const { return m_StartX; }
  int32_t GetStartY() const { return m_StartY; }
  // The wedge word at the start or (`stop`) the end; a direction other than 1 or 2 throws.
  const char* GetHairpinString(bool stop) const;
  // The opening in MusicXML units at the start or (`stop`) the end when that is the open end
  // (the end of a crescendo, the start of a diminuendo); 0 at the closed end.
  int32_t GetSeparation(bool stop) const;
  // The wedge direction at the start or (`stop`) the end of the hairpin.
  void OutputToMXMLFile(CMusicXMLWriter& writer, bool stop) const;

 private:
  CBeatCounter m_Duration;
  uint8_t m_Direction = 0;  // 1 diminuendo, 2 crescendo
  int32_t m_StartX = 0;
  int32_t m_StartY = 0;
  int32_t m_EndX = 0;
  int32_t m_EndY = 0;
  int32_t m_Opening = 0;
};

// ---- texts ----

class CNiffDescriptionTextLyric;
class CNiffDescriptionTextDynamic;

class CNiffDescriptionText : public CNiffDescription {
 public:
  CNiffDescriptionText() = default;
  CNiffDescriptionText(const CNiffDescriptionText& other) = default;
  CNiffDescriptionText& operator=(const CNiffDescriptionText& other) = default;
  virtual ~CNiffDescriptionText() = default;

  virtual void ReadFromKTDoc(const uint8_t* block, int32_t offset);
  virtual void ReadTextStringFromKTDoc(const uint8_t* block);
  virtual bool RequiresStringTableEntry() const { return true; }
  virtual void OutputToNiffFile() const { OutputTextToNiffFile(); }
  virtual void OutputTextToNiffFile() const;
  virtual const CNiffDescriptionTextLyric* IsLyric() const { return nullptr; }
  virtual const CNiffDescriptionTextDynamic* IsDynamic() const { return nullptr; }
  virtual const uint8_t* GetTextPtr(const uint8_t* block) const = 0;
  virtual int32_t GetTextLength(const uint8_t* block) const = 0;
  // What the text writes into a MusicXML part when a words pass meets it: nothing, unless a
  // kind of text says otherwise.
  virtual void OutputToMXMLFile(CMusicXMLWriter& /*writer*/) const {}
  void OnRead(CMusicXMLWriter& writer) const { OutputToMXMLFile(writer); }

  const CNiffString& GetString() const { return m_String; }
  CNiffString* CreateCopyOfString() const { return m_String.CreateCopy(); }
  int32_t GetHorizDisplacement() const { return m_Horiz; }
  int32_t GetVerticalDisplacement() const { return m_Vertical; }

 protected:
  CNiffString m_String;
  int32_t m_Horiz = 0;
  int32_t m_Vertical = 0;
};

// Texts placed on the page.
class CNiffDescriptionTextAbsolute : public CNiffDescriptionText {
 public:
  void ReadTextStringFromKTDoc(const uint8_t* block) override;
  void OutputToNiffFile() const override;
  const uint8_t* GetTextPtr(const uint8_t* block) const override;
  int32_t GetTextLength(const uint8_t* block) const override;
};
class CNiffDescriptionTextGeneral : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextTitle : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextComposer : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextLyricist : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextPageNumber : public CNiffDescriptionTextAbsolute {};
class CNiffDescriptionTextSubtitle : public CNiffDescriptionTextAbsolute {};

// Texts placed relative to their time slice.
class CNiffDescriptionTextRelative : public CNiffDescriptionText {
 public:
  void ReadTextStringFromKTDoc(const uint8_t* block) override;
  void OutputToNiffFile() const override;
  const uint8_t* GetTextPtr(const uint8_t* block) const override;
  int32_t GetTextLength(const uint8_t* block) const override;
  // A direction above the staff holding the text as words.
  void OutputToMXMLFile(CMusicXMLWriter& writer) const override;

 protected:
  // The anchor and placement tags that follow a relative text's chunk.
  void OutputPlacementTags() const;
  // Opens "direction" and "direction-type"; CloseMXMLDirection ends both after `extra` (the
  // sound element, or null) is written.
  void OpenMXMLDirection(CMusicXMLWriter& writer) const;
  void CloseMXMLDirection(CMusicXMLWriter& writer, const char16_t* soundName, int32_t soundValue) const;
};
class CNiffDescriptionTextMisc : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextRehearsal : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextCopyright : public CNiffDescriptionTextRelative {};
class CNiffDescriptionTextTechnique : public CNiffDescriptionTextRelative {};

class CNiffDescriptionTextDynamic : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromKTDoc(const uint8_t* block) override;
  bool RequiresStringTableEntry() const override { return m_Code == 0; }
  void OutputToNiffFile() const override;
  const CNiffDescriptionTextDynamic* IsDynamic() const override { return this; }
  // Codes 1-15 as a dynamics direction (a volume dynamic with its sound value); others nothing.
  void OutputToMXMLFile(CMusicXMLWriter& writer) const override;

  int32_t GetDynamicCode() const { return m_Code; }
  bool IsVolumeDynamic() const { return m_Code >= 1 && m_Code <= 10; }
  // The code (from 1) of a dynamic text, 0 when it is none of them.
  static int32_t GetDynamicCode(const char16_t* text);
  static bool IsSameDynamicString(const char16_t* text, int32_t code);
  // The text of code 1..18, null otherwise.
  static const char16_t* GetDynamicText(int32_t code);
  // The MusicXML empty element of code 1..18: its text followed by "/" ("p/", "sfz/"); null
  // otherwise.
  static const char16_t* GetMXMLText(int32_t code);
  // The MusicXML sound dynamics of a volume dynamic (codes 1..10, pppp to ffff), 0 for any other
  // code.
  static int32_t GetMXMLVolume(int32_t code);

 private:
  int32_t m_Code = 0;
};

class CNiffDescriptionTextLyric : public CNiffDescriptionTextRelative {
 public:
  explicit CNiffDescriptionTextLyric(uint8_t verse = 0) : m_Verse(verse) {}
  void OutputToNiffFile() const override;
  const CNiffDescriptionTextLyric* IsLyric() const override { return this; }
  // Lyrics come only from the lyrics pass.
  void OutputToMXMLFile(CMusicXMLWriter& /*writer*/) const override {}
  void OutputLyricToMXMLFile(CMusicXMLWriter& writer) const;
  uint8_t GetVerseID() const { return m_Verse; }
  void SetVerseID(uint8_t verse) { m_Verse = verse; }

 private:
  uint8_t m_Verse;
};

class CNiffDescriptionTextTempo : public CNiffDescriptionTextRelative {
 public:
  // Beats per minute after this text, from the tempo in force (80 at the start); at least 1.
  int32_t GetNewBPM() const;
  static void ResetTempo();
  static int32_t GetCurrentTempo();
  // Words, with a sound tempo when the tempo changes.
  void OutputToMXMLFile(CMusicXMLWriter& writer) const override;
  void ReadTextStringFromKTDoc(const uint8_t* block) override;

 protected:
  // The words MusicXML gets: the text with its note signs as Unicode notes.
  std::u16string m_Words;
};

class CNiffDescriptionTextGuitarChord : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromKTDoc(const uint8_t* block) override;
  bool RequiresStringTableEntry() const override { return m_HasSymbol; }
  void OutputToNiffFile() const override;
  void OutputToMXMLFile(CMusicXMLWriter& /*writer*/) const override {}
  bool HasSymbol() const { return m_HasSymbol; }

 protected:
  bool m_HasSymbol = false;
};

// A chord grid: its text is the grid string; NIFF gets a Guitar Grid chunk of 6 frets and 6
// strings.
class CNiffDescriptionTextGuitarGrid : public CNiffDescriptionTextRelative {
 public:
  void ReadTextStringFromKTDoc(const uint8_t* block) override;
  void OutputToNiffFile() const override { OutputTextToNiffFile(); }
  void OutputTextToNiffFile() const override;
  void OutputToMXMLFile(CMusicXMLWriter& /*writer*/) const override {}
  uint8_t GetFretCount() const { return m_Frets; }
  uint8_t GetStringCount() const { return m_Strings; }

 private:
  uint8_t m_Frets = 6;
  uint8_t m_Strings = 6;
};

// A text the reader makes (the bar count of a multi-bar rest), not read from a block.
class CNiffDescriptionTextLabel : public CNiffDescriptionText {
 public:
  void ReadFromKTDoc(const uint8_t* /*block*/, int32_t /*offset*/) override {}
  const uint8_t* GetTextPtr(const uint8_t* /*block*/) const override { return nullptr; }
  int32_t GetTextLength(const uint8_t* /*block*/) const override { return 0; }
  void SetText(const char16_t* text, int32_t offset);
  void SetText(int32_t number, int32_t offset);
};
