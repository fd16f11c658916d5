// The MusicXML 1.0 (partwise) writer: turns the events of one staff's walk into elements and
// keeps what MusicXML needs across notes — which attributes are written, the key and clef, the
// accidentals in force in the bar, ties, slurs and tuplets in progress per voice, hairpins, and
// the marks (pedal, ornament, coda or segno) the score stores ahead of their chord.
//
// The element names are the MXMLSTR_ vocabulary below: a plain name ("note"), a name with the
// attribute that StartXMLTagWithParam completes ("measure number"), or a whole empty element
// without its brackets ("rest/").
#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "Code/FileExporting/BeatCounter.h"
#include "Code/FileExporting/KTTimingInfo.h"
#include "Code/FileExporting/NiffDescription.h"
#include "Code/FileExporting/XMLWriter.h"

// ---- vocabulary ----
inline constexpr const char16_t* MXMLSTR_EMPTY = u"";
// Passed as the last argument of the empty tags, such as ties and pedal marks, to end their line.
inline constexpr const char16_t* MXMLSTR_NEWLINE = u"\r\n";
inline constexpr const char16_t* MXMLSTR_TAB = u"\t";
// Punctuation and the space only: letters and digits are not in the list, nor are the ampersand,
// the angle brackets and the double quote, which have a meaning of their own in XML.
inline constexpr const char16_t* MXMLSTR_VALID_CHARS = u" !$%^*()-=_+[]{};'#:@~,./?";
// Complete with its brackets, unlike the element names. It declares UTF-8, so the 16-bit strings
// have to be converted to that on output.
inline constexpr const char16_t* MXMLSTR_XMLHEADER = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>";
// Also complete text. It names the 1.0 partwise DTD, so g_MusicXMLVersion and this string have to
// be changed together.
inline constexpr const char16_t* MXMLSTR_DOCTYPE =
    u"<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.0 Partwise//EN\" "
    u"\"http://www.musicxml.org/dtds/partwise.dtd\">";
inline constexpr const char16_t* MXMLSTR_SCOREPARTWISE = u"score-partwise";
inline constexpr const char16_t* MXMLSTR_WORK = u"work";
inline constexpr const char16_t* MXMLSTR_WORKNUMBER = u"work-number";
inline constexpr const char16_t* MXMLSTR_WORKTITLE = u"work-title";
inline constexpr const char16_t* MXMLSTR_MOVEMENTNUMBER = u"movement-number";
inline constexpr const char16_t* MXMLSTR_MOVEMENTTITLE = u"movement-title";
inline constexpr const char16_t* MXMLSTR_IDENTIFICATION = u"identification";
inline constexpr const char16_t* MXMLSTR_CREATOR = u"creator";
// Used for the start tag only. An XML end tag carries no attributes, so the section is closed with
// the bare MXMLSTR_CREATOR; the same goes for the other names here that include an attribute.
inline constexpr const char16_t* MXMLSTR_CREATORCOMPOSER = u"creator type=\"composer\"";
inline constexpr const char16_t* MXMLSTR_CREATORPOET = u"creator type=\"poet\"";
inline constexpr const char16_t* MXMLSTR_RIGHTS = u"rights";
inline constexpr const char16_t* MXMLSTR_ENCODING = u"encoding";
inline constexpr const char16_t* MXMLSTR_ENCODER = u"encoder";
inline constexpr const char16_t* MXMLSTR_SOFTWARE = u"software";
inline constexpr const char16_t* MXMLSTR_ORVENDAKANTELO = u"Orvenda Kantelo";
inline constexpr const char16_t* MXMLSTR_ENCODINGDESCRIPTION = u"encoding-description";
inline constexpr const char16_t* MXMLSTR_MUSICXML10FILE = u"MusicXML 1.0 file";
inline constexpr const char16_t* MXMLSTR_SOURCE = u"source";
inline constexpr const char16_t* MXMLSTR_SCANNEDSHEETMUSIC = u"Scanned sheet music";
inline constexpr const char16_t* MXMLSTR_PARTLIST = u"part-list";
// Lacks the value of its attribute, which is supplied when the tag is started; the bare name below
// it closes the section.
inline constexpr const char16_t* MXMLSTR_SCOREPARTID = u"score-part id";
inline constexpr const char16_t* MXMLSTR_SCOREPART = u"score-part";
inline constexpr const char16_t* MXMLSTR_PARTNAME = u"part-name";
inline constexpr const char16_t* MXMLSTR_PARTABBREVIATION = u"part-abbreviation";
inline constexpr const char16_t* MXMLSTR_SCOREINSTRUMENTID = u"score-instrument id";
inline constexpr const char16_t* MXMLSTR_SCOREINSTRUMENT = u"score-instrument";
inline constexpr const char16_t* MXMLSTR_INSTRUMENTNAME = u"instrument-name";
inline constexpr const char16_t* MXMLSTR_MIDIINSTRUMENTID = u"midi-instrument id";
inline constexpr const char16_t* MXMLSTR_MIDIINSTRUMENT = u"midi-instrument";
inline constexpr const char16_t* MXMLSTR_MIDICHANNEL = u"midi-channel";
inline constexpr const char16_t* MXMLSTR_MIDIPROGRAM = u"midi-program";
inline constexpr const char16_t* MXMLSTR_MIDIUNPITCHED = u"midi-unpitched";
inline constexpr const char16_t* MXMLSTR_PARTID = u"part id";
inline constexpr const char16_t* MXMLSTR_PART = u"part";
inline constexpr const char16_t* MXMLSTR_P = u"P";
inline constexpr const char16_t* MXMLSTR_MEASURENUMBER = u"measure number";
inline constexpr const char16_t* MXMLSTR_MEASURE = u"measure";
// Begins with a space because it is appended after the quoted number, giving measure number="0"
// implicit="yes".
inline constexpr const char16_t* MXMLSTR_IMPLICITYES = u" implicit=\"yes\"";
// The slash at the end makes it an empty element, so no end tag follows.
inline constexpr const char16_t* MXMLSTR_PRINTNEWSYSTEM = u"print new-system=\"yes\"/";
inline constexpr const char16_t* MXMLSTR_ATTRIBUTES = u"attributes";
inline constexpr const char16_t* MXMLSTR_DIVISIONS = u"divisions";
inline constexpr const char16_t* MXMLSTR_KEY = u"key";
inline constexpr const char16_t* MXMLSTR_FIFTHS = u"fifths";
inline constexpr const char16_t* MXMLSTR_TIME = u"time";
// This and the cut variant replace the start name in WriteMeasureAttributes, while MXMLSTR_TIME
// closes all three.
inline constexpr const char16_t* MXMLSTR_TIMECOMMON = u"time symbol=\"common\"";
inline constexpr const char16_t* MXMLSTR_TIMECUT = u"time symbol=\"cut\"";
inline constexpr const char16_t* MXMLSTR_BEATS = u"beats";
inline constexpr const char16_t* MXMLSTR_BEATTYPE = u"beat-type";
inline constexpr const char16_t* MXMLSTR_CLEF = u"clef";
inline constexpr const char16_t* MXMLSTR_SIGN = u"sign";
inline constexpr const char16_t* MXMLSTR_LINE = u"line";
inline constexpr const char16_t* MXMLSTR_CLEFOCTAVECHANGE = u"clef-octave-change";
inline constexpr const char16_t* MXMLSTR_STAFFDETAILS = u"staff-details";
inline constexpr const char16_t* MXMLSTR_STAFFTYPE = u"staff-type";
inline constexpr const char16_t* MXMLSTR_EDITORIAL = u"editorial";
inline constexpr const char16_t* MXMLSTR_STAFFLINES = u"staff-lines";
// The line number completes it, counted from 1 at the bottom of the stave.
inline constexpr const char16_t* MXMLSTR_STAFFTUNINGLINE = u"staff-tuning line";
inline constexpr const char16_t* MXMLSTR_STAFFTUNING = u"staff-tuning";
inline constexpr const char16_t* MXMLSTR_TUNINGSTEP = u"tuning-step";
inline constexpr const char16_t* MXMLSTR_TUNINGOCTAVE = u"tuning-octave";
inline constexpr const char16_t* MXMLSTR_TRANSPOSE = u"transpose";
// Holds the transposition in semitones, as given to SetMeasureAttributes.
inline constexpr const char16_t* MXMLSTR_CHROMATIC = u"chromatic";
// WriteClef recognises an unchanged clef by the address of its sign. These are inline variables,
// so each has one value throughout the program and the comparison holds across source files.
inline constexpr const char16_t* MXMLSTR_CLEF_G = u"G";
inline constexpr const char16_t* MXMLSTR_CLEF_C = u"C";
inline constexpr const char16_t* MXMLSTR_CLEF_F = u"F";
inline constexpr const char16_t* MXMLSTR_CLEF_TAB = u"TAB";
inline constexpr const char16_t* MXMLSTR_CLEF_PERCUSSION = u"percussion";
inline constexpr const char16_t* MXMLSTR_NOTE = u"note";
inline constexpr const char16_t* MXMLSTR_REST = u"rest/";
inline constexpr const char16_t* MXMLSTR_GRACE = u"grace/";
inline constexpr const char16_t* MXMLSTR_CUE = u"cue/";
inline constexpr const char16_t* MXMLSTR_CHORD = u"chord/";
inline constexpr const char16_t* MXMLSTR_PITCH = u"pitch";
inline constexpr const char16_t* MXMLSTR_UNPITCHED = u"unpitched";
inline constexpr const char16_t* MXMLSTR_STEP = u"step";
inline constexpr const char16_t* MXMLSTR_ALTER = u"alter";
inline constexpr const char16_t* MXMLSTR_OCTAVE = u"octave";
inline constexpr const char16_t* MXMLSTR_DISPLAYSTEP = u"display-step";
inline constexpr const char16_t* MXMLSTR_DISPLAYOCTAVE = u"display-octave";
inline constexpr const char16_t* MXMLSTR_DURATION = u"duration";
// The tie pair is written directly in the note and concerns the sound; the tied pair below goes
// into notations and draws the curve. A tied note needs both, which is why WriteTieTags returns
// flags for WriteTiedTags.
inline constexpr const char16_t* MXMLSTR_TIESTART = u"tie type=\"start\"/";
inline constexpr const char16_t* MXMLSTR_TIESTOP = u"tie type=\"stop\"/";
inline constexpr const char16_t* MXMLSTR_TIEDSTART = u"tied type=\"start\"/";
inline constexpr const char16_t* MXMLSTR_TIEDSTOP = u"tied type=\"stop\"/";
inline constexpr const char16_t* MXMLSTR_INSTRUMENTID = u"instrument id";
inline constexpr const char16_t* MXMLSTR_VOICE = u"voice";
inline constexpr const char16_t* MXMLSTR_TYPE = u"type";
inline constexpr const char16_t* MXMLSTR_DOT = u"dot/";
inline constexpr const char16_t* MXMLSTR_ACCIDENTAL = u"accidental";
inline constexpr const char16_t* MXMLSTR_TIMEMODIFICATION = u"time-modification";
inline constexpr const char16_t* MXMLSTR_ACTUALNOTES = u"actual-notes";
inline constexpr const char16_t* MXMLSTR_NORMALNOTES = u"normal-notes";
inline constexpr const char16_t* MXMLSTR_NORMALTYPE = u"normal-type";
inline constexpr const char16_t* MXMLSTR_STEM = u"stem";
inline constexpr const char16_t* MXMLSTR_UP = u"up";
inline constexpr const char16_t* MXMLSTR_DOWN = u"down";
inline constexpr const char16_t* MXMLSTR_NOTEHEAD = u"notehead";
inline constexpr const char16_t* MXMLSTR_X = u"x";
inline constexpr const char16_t* MXMLSTR_BEAMNUMBER = u"beam number";
inline constexpr const char16_t* MXMLSTR_BEAM = u"beam";
inline constexpr const char16_t* MXMLSTR_BEGIN = u"begin";
inline constexpr const char16_t* MXMLSTR_CONTINUE = u"continue";
inline constexpr const char16_t* MXMLSTR_END = u"end";
inline constexpr const char16_t* MXMLSTR_NOTATIONS = u"notations";
inline constexpr const char16_t* MXMLSTR_ORNAMENTS = u"ornaments";
inline constexpr const char16_t* MXMLSTR_ARTICULATIONS = u"articulations";
inline constexpr const char16_t* MXMLSTR_TECHNICAL = u"technical";
inline constexpr const char16_t* MXMLSTR_STRING = u"string";
inline constexpr const char16_t* MXMLSTR_FRET = u"fret";
inline constexpr const char16_t* MXMLSTR_FERMATA = u"fermata/";
// Completed by the slot number and MXMLSTR_EMPTYELEMENT to slur type="start" number="1"/. A start
// and its stop must carry the same number for a reader to pair them.
inline constexpr const char16_t* MXMLSTR_SLURSTART = u"slur type=\"start\" number";
inline constexpr const char16_t* MXMLSTR_SLURSTOP = u"slur type=\"stop\" number";
inline constexpr const char16_t* MXMLSTR_TUPLETSTART = u"tuplet type=\"start\" number";
inline constexpr const char16_t* MXMLSTR_TUPLETSTOP = u"tuplet type=\"stop\" number";
// Closes a tag whose attribute value is filled in at run time, where the slash cannot be part of
// the name.
inline constexpr const char16_t* MXMLSTR_EMPTYELEMENT = u"/";
// Moves the writing position back in time; forward moves it ahead. BackTrack chooses between them
// by sign.
inline constexpr const char16_t* MXMLSTR_BACKUP = u"backup";
inline constexpr const char16_t* MXMLSTR_FORWARD = u"forward";
inline constexpr const char16_t* MXMLSTR_DIRECTION = u"direction";
inline constexpr const char16_t* MXMLSTR_DIRECTIONPLACEMENT = u"direction placement";
inline constexpr const char16_t* MXMLSTR_ABOVE = u"above";
inline constexpr const char16_t* MXMLSTR_DIRECTIONTYPE = u"direction-type";
inline constexpr const char16_t* MXMLSTR_OFFSET = u"offset";
inline constexpr const char16_t* MXMLSTR_WORDS = u"words";
inline constexpr const char16_t* MXMLSTR_DYNAMICS = u"dynamics";
inline constexpr const char16_t* MXMLSTR_SOUNDDYNAMICS = u"sound dynamics";
inline constexpr const char16_t* MXMLSTR_SOUNDTEMPO = u"sound tempo";
inline constexpr const char16_t* MXMLSTR_PEDALSTART = u"pedal type=\"start\"/";
inline constexpr const char16_t* MXMLSTR_PEDALSTOP = u"pedal type=\"stop\"/";
inline constexpr const char16_t* MXMLSTR_SEGNO = u"segno/";
inline constexpr const char16_t* MXMLSTR_CODA = u"coda/";
inline constexpr const char16_t* MXMLSTR_BARLINELOCATION = u"barline location";
inline constexpr const char16_t* MXMLSTR_BARLINE = u"barline";
// WriteBarlineSection compares its location with this by text, so any equal string will do.
inline constexpr const char16_t* MXMLSTR_RIGHT = u"right";
inline constexpr const char16_t* MXMLSTR_LEFT = u"left";
inline constexpr const char16_t* MXMLSTR_BARSTYLE = u"bar-style";
inline constexpr const char16_t* MXMLSTR_REPEATDIRECTION = u"repeat direction";
// CompilePositionString spells this name and the next in its own format string, so a change here
// does not reach it.
inline constexpr const char16_t* MXMLSTR_RELATIVEY = u"relative-y";
inline constexpr const char16_t* MXMLSTR_RELATIVEX = u"relative-x";
inline constexpr const char16_t* MXMLSTR_HARMONY = u"harmony";
inline constexpr const char16_t* MXMLSTR_ROOT = u"root";
inline constexpr const char16_t* MXMLSTR_ROOTSTEP = u"root-step";
inline constexpr const char16_t* MXMLSTR_ROOTALTER = u"root-alter";
inline constexpr const char16_t* MXMLSTR_KIND = u"kind";
inline constexpr const char16_t* MXMLSTR_BASS = u"bass";
inline constexpr const char16_t* MXMLSTR_BASSSTEP = u"bass-step";
inline constexpr const char16_t* MXMLSTR_BASSALTER = u"bass-alter";
inline constexpr const char16_t* MXMLSTR_DEGREE = u"degree";
inline constexpr const char16_t* MXMLSTR_DEGREEVALUE = u"degree-value";
inline constexpr const char16_t* MXMLSTR_DEGREEALTER = u"degree-alter";
inline constexpr const char16_t* MXMLSTR_DEGREETYPE = u"degree-type";
inline constexpr const char16_t* MXMLSTR_LYRICNUMBER = u"lyric number";
inline constexpr const char16_t* MXMLSTR_LYRIC = u"lyric";
inline constexpr const char16_t* MXMLSTR_SYLLABIC = u"syllabic";
inline constexpr const char16_t* MXMLSTR_SINGLE = u"single";
inline constexpr const char16_t* MXMLSTR_TEXT = u"text";
inline constexpr const char16_t* MXMLSTR_OTHERDYNAMICS = u"other-dynamics";

// Instrument names of the General MIDI percussion keys 35 to 81.
inline constexpr int kMXMLFirstDrumKey = 35;
// 81 - 35 + 1 = 47, the size of MXMLSTR_DRUM; the three have to be changed together. A key outside
// the range has no name and must be ruled out before indexing.
inline constexpr int kMXMLLastDrumKey = 81;
extern const char16_t* const MXMLSTR_DRUM[47];

// The format version written; it changes only how ornament 6 is written.
inline constexpr float g_MusicXMLVersion = 1.0f;

// A note of the accidental map: step "A".."G" and octave 0..9, the octaves MusicXML names (a
// flute's C7 is an ordinary note).
struct NotePitchDescription {
  // The letter as a character, so that InitAlterationTable can step from A to G by adding one.
  char16_t step = u'C';
  int32_t octave = 0;
  static constexpr char16_t minStep() { return u'A'; }
  static constexpr char16_t maxStep() { return u'G'; }
  static constexpr int32_t minOctave() { return 0; }
  static constexpr int32_t maxOctave() { return 9; }
  // Orders by octave, then by letter. A sorts before C although within one octave number it sounds
  // higher; the order serves map lookup only and says nothing about pitch.
  bool operator<(const NotePitchDescription& o) const {
    return octave != o.octave ? octave < o.octave : step < o.step;
  }
};

// What one step in one octave currently sounds like in the bar. A new entry is natural, unlocked
// and has no reset due.
struct PitchAlterationDescription {
  PitchAlterationDescription() = default;
  explicit PitchAlterationDescription(int32_t a) : alteration(a) {}
  int32_t alteration = 0;   // semitones, -2..2
  bool locked = false;      // tied across a barline: keeps its alteration
  bool pendingReset = false;  // a barline passed while locked
};

// Slurs open at the same time: MusicXML numbers them 1 to 6.
inline constexpr int32_t kMXMLSlurSlots = 6;

// A declaration is enough, as ReadBaseStaff takes it by reference.
class CMXMLTextAbsolute;

// Serves one walk at a time. Methods named SetNext and OnRead store what the score gives ahead of
// its chord, and the Write methods emit it; skipping the Write step leaves the mark waiting for a
// later chord. Elements go through the one CXMLWriter, so call order is output order.
class CMusicXMLWriter {
 public:
  CMusicXMLWriter();
  // Not copyable: the XML writer can hold the address of m_AttributesSection, and a copy would go
  // on pointing into the original.
  CMusicXMLWriter(const CMusicXMLWriter&) = delete;
  CMusicXMLWriter& operator=(const CMusicXMLWriter&) = delete;

  // Gives direct access to the output stream for elements that need none of the state kept here.
  // Whatever is written this way lands in the section that is open at the time.
  CXMLWriter& Writer() { return m_Writer; }

  // ---- setup ----
  void Reset();
  // Part of Reset; call it alone to have divisions, staff details and transposition written again
  // while ties, slurs and accidentals go on.
  void ResetAttributes();
  void ResetNewStaffAttributes();
  // `divisions` is the number of units in a quarter note and must match the value given to the
  // duration methods. `partIndex` selects the stave's line count, size and tablature flag and must
  // lie in 0..kChannelSlots - 1.
  void SetMeasureAttributes(int32_t divisions, int32_t partIndex, int32_t transpose);
  // Static, so the factor applies to every writer in the program. It should be set before any
  // position is compiled.
  static void SetMXMLUnits(double units) { s_MXMLUnits = units; }
  static double GetMXMLUnitsValue() { return s_MXMLUnits; }
  static double ToMXMLUnits(double n) { return n * s_MXMLUnits; }
  int32_t GetPartIndex() const { return m_PartIndex; }

  // ---- attributes ----
  void StartAttributeSection();
  // `octaveChange`: the octaves an octave clef (a treble clef with an 8 below) moves the notes.
  void WriteClef(const char16_t* sign, int32_t line, int32_t octaveChange = 0);
  // `code` is the power-of-two code of the beat type: code 5 with 3 beats is 3/4, code 4 with 6
  // beats is 6/8. `symbol` has an effect only for 4/4 and 2/2.
  void WriteTimeSignature(int32_t code, int32_t beats, bool symbol);
  // Negative for flats, positive for sharps. This affects the written element alone; SetKeySig
  // must be called as well for the accidentals to follow.
  void WriteKeySignature(int32_t fifths);
  void EndAttributeSection();
  bool PassedAttributeSection() const { return m_PassedAttributes; }
  // Writes the part's divisions in an attributes section of their own when none has been
  // written yet: a part whose stave is missing from the first systems starts with rests, and a
  // duration before the divisions is meaningless to a reader.
  void WriteDivisionsIfMissing();
  // A rest of `bars` bars starts in this measure: its attributes get a "measure-style" with
  // "multiple-rest". Only where the attributes are open or already passed (a rest before them is
  // not written); false when it cannot go there.
  bool WriteMultipleRest(int32_t bars);
  // Called by EndAttributeSection while the section is open. It clears each pending flag as it
  // writes, so a second call without new values repeats nothing.
  void WriteMeasureAttributes();
  // Null until the first WriteClef. The value is updated as soon as a clef is read, before its
  // element is written.
  const char16_t* GetClefSign() const { return m_ClefSign; }

  // ---- accidentals ----
  void InitAlterationTable();
  // Discards the accidentals of the bar, locks of tied notes included. The count of sharps or
  // flats may not exceed 7.
  void SetKeySig(int32_t fifths);
  void ResetPitchAlterationForNote(const NotePitchDescription& note);
  void SetAllPitchAlterationsForCurrentKeySig(bool exceptLocked);
  void ResetAllPitchAlterations() { SetAllPitchAlterationsForCurrentKeySig(false); }
  void ResetAllPitchAlterationsExceptTiedNotes() { SetAllPitchAlterationsForCurrentKeySig(true); }
  // To be called before the first note of the new bar, or that note would still see the
  // accidentals of the old one.
  void OnReadBarline();
  void SetCurrentAlterationForNote(const NotePitchDescription& note, int32_t alteration);
  int32_t GetCurrentAlterationForNote(const NotePitchDescription& note);
  // True for a note whose alteration has come over a barline through a tie, until it is set anew
  // or reset.
  bool IsPendingReset(const NotePitchDescription& note);
  bool IsAlterationLocked(const NotePitchDescription& note);
  // Changes the flag only. Unlocking does not bring back the alteration of the key;
  // ResetPitchAlterationForNote does that.
  void LockPitchAlterationForNote(const NotePitchDescription& note, bool locked);
  // A pitch outside A..G or 0..9 fails the check instead of adding an entry. The reference stays
  // valid while other notes are looked up, as map entries do not move.
  PitchAlterationDescription& LookupNote(const NotePitchDescription& note);

  // ---- timing ----
  CBeatCounter GetActualNoteDuration(const CBeatCounter& duration, int32_t voice) const;
  // Call it before the element of each chord or rest, and once per chord: a second call would
  // advance the voice again. Voice -1 stands for no particular voice.
  void PreOutputStemOrRest(int32_t voice, bool alignWithLast, CKTTimingInfo& timing, int32_t divisions);
  // A positive difference goes back in time, a negative one forward.
  void BackTrack(const CBeatCounter& difference, int32_t divisions);
  // Code 0 is a 128th and code 8 a breve; a code outside that range writes no type.
  void WriteNoteDurationType(int32_t code);
  // Returns an empty string, never null, for a denominator without a note name, so callers can
  // test the first character.
  static const char16_t* GetNoteTypeStringFromDenominator(int32_t d);
  void WriteTimeModTag(int32_t divisions, int32_t voice);
  // Duration in divisions (of a quarter note).
  static int32_t ToDivisions(const CBeatCounter& duration, int32_t divisions);

  // ---- marks for the next chord ----
  void SetNextChordIsTied(bool tied) { m_NextChordTied = tied; }
  void SetNextChordOrnament(int32_t code) { m_NextOrnament = code; }
  // 1 starts the pedal and 2 stops it; WriteDirectionSection writes nothing for other codes.
  void SetNextChordPedal(int32_t code) { m_NextPedal = code; }
  void SetNextChordCodaSegno(int32_t code, const char16_t* text);
  void SetNextBarlineEnding(int32_t code) { m_NextEnding = code; }
  void WriteEnding() { m_NextEnding = 0; }

  // ---- directions ----
  void WriteDirectionSection();
  // Hairpins, then the texts stored after `block` of the part's channel.
  void WriteHairpinsAndWords(const uint8_t* block);
  // Dropped if the block gives no sensible position. Nothing is written until UpdateHairpins.
  void OnReadHairpin(const uint8_t* block, uint8_t direction);
  void UpdateHairpins();
  void WriteLyrics(const uint8_t* block);

  // ---- notations ----
  void WriteNotationSection(int32_t voice, const CBeatCounter& duration, int32_t string, int32_t fret,
                            uint32_t articulations, int32_t tieFlags, bool firstOfChord, bool grace);
  void WriteOrnamentSection(int32_t ornament);
  // `articulations` is a bit set; bits without an element are skipped. It must run inside an open
  // notations section, because the fermata is written straight into that.
  void WriteArticulationSection(int32_t string, int32_t fret, uint32_t articulations);
  // Bit 0: a tie starts at the note, bit 1: a tie stops there. The tie elements are written
  // only with `write`.
  int32_t WriteTieTags(int32_t voice, int32_t position, bool grace, bool canTie, bool write = true);
  // Takes the flags returned by WriteTieTags for the same note, stop before start.
  void WriteTiedTags(int32_t flags);
  // `length` is counted in 1024ths of a whole note, from the chord at which the slur starts.
  void OnReadSlur(int32_t voice, int32_t length);
  void WriteSlurTags(int32_t voice, int32_t duration);
  // To be called before the first chord of the tuplet, whose duration and time-modification
  // already depend on the stored ratios.
  void OnReadTuplet(int32_t voice, int32_t span, int32_t length, const CNiffDescriptionTuplet& tuplet);
  void WriteTupletTags(int32_t voice, int32_t duration);
  // Includes a tuplet that was read but not yet begun, so its first note is scaled like the
  // others. A negative voice counts as voice 0.
  bool IsTupletActiveOrPending(int32_t voice) const;
  int32_t GetNextOrnament() const { return m_NextOrnament; }
  // Call it after the last note of the chord, as each note reads the tie flag and the ornament.
  // The pedal and the coda or segno are not touched here; WriteDirectionSection clears them
  // itself.
  void ClearNextChordMarks() {
    m_NextChordTied = false;
    m_NextOrnament = 0;
  }

  // ---- measures and barlines ----
  void StartNewMeasure(int32_t n);
  // Also forces clef, key and time, so they are written again when they are next given even if
  // unchanged.
  void StartNewSystem();
  // Returns the type that is left for the next measure, or 0 if none; the caller has to keep it
  // and pass it in at the left edge.
  int32_t WriteBarlineSection(int32_t type, const char16_t* location);
  static std::u16string CompilePositionString(int32_t x, int32_t y);

  // ---- header (texts of the titles channel) ----
  // The title, composer, lyricist, copyright and subtitle texts of the titles channel's first page.
  void ReadBaseStaff(CMXMLTextAbsolute& texts);
  void WriteHeaderSection();

 private:
  static double s_MXMLUnits;

  CXMLWriter m_Writer;
  // A member, not a local like the other optional sections, because it stays open across several
  // calls and is recognised by its address.
  CXMLOptionalSection m_AttributesSection{MXMLSTR_ATTRIBUTES};
  bool m_NextChordTied = false;
  // By voice and position: set when a tie starts there and cleared by the next note at the same
  // place, which gets the stop.
  bool m_TieState[4][32] = {};
  int32_t m_NextOrnament = 0;
  int32_t m_NextPedal = 0;
  int32_t m_NextCodaSegno = 0;
  char16_t m_NextCodaSegnoText[32] = {};
  int32_t m_NextEnding = 0;
  bool m_TupletStartPending = false;
  // One slot per voice, the index plus one being the number in the tuplet tags.
  struct TupletSlot {
    bool active = false;
    int32_t remainingLength = 0;
    // Chords still to come by the number of parts. It stops at 0 and does not wrap below it.
    uint8_t remainingNotes = 0;
    CNiffDescriptionTuplet tuplet;
  } m_Tuplets[4];
  bool m_SlurStartPending = false;
  // Not tied to a voice by index, so the voice is stored. The index plus one is the number in both
  // slur tags, and the slot stays taken until the stop is written.
  struct SlurSlot {
    bool active = false;
    int32_t remainingLength = 0;
    int32_t voice = 0;
  } m_Slurs[kMXMLSlurSlots];
  bool m_HairpinPending = false;
  bool m_HairpinStarted = false;
  // Read but not yet written; the one below has its start written and waits for its end. Both can
  // be in use at once.
  CNiffDescriptionHairpin m_PendingHairpin;
  CNiffDescriptionHairpin m_StartedHairpin;
  std::map<NotePitchDescription, PitchAlterationDescription> m_Accidentals;
  // The key behind the accidental map, kept apart from m_KeyFifths, which is the key last stored
  // for output.
  int32_t m_KeySig = 0;
  bool m_DivisionsWritten = false, m_StaffDetailsWritten = false, m_TransposeWritten = false;
  // Each is set when a new value is stored and cleared when it is written.
  bool m_KeyPending = false, m_TimePending = false, m_ClefPending = false;
  // Each makes the next call for its value go through even if nothing changed; that call clears
  // it.
  bool m_ForceKey = true, m_ForceTime = true, m_ForceClef = true;
  bool m_PassedAttributes = false;
  int32_t m_MultipleRest = 0;  // bars of the multi-bar rest the open attributes announce (0: none)
  int32_t m_KeyFifths = 0;
  const char16_t* m_ClefSign = nullptr;
  // Code 5 is beat type 4, so with 4 beats the starting value is 4/4.
  int32_t m_TimeCode = 5;
  int32_t m_Beats = 4;
  bool m_TimeSymbol = false;
  int32_t m_ClefLine = 0;
  int32_t m_ClefOctaveChange = 0;
  int32_t m_Divisions = 1;
  int32_t m_Transpose = 0;
  int32_t m_PartIndex = 1;
};
