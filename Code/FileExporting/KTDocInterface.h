// The export code's view of the stave channels: static decoders that take a pointer to the first
// byte of one object (a block) of a channel and return what the exporters need of it —
// durations as beat counts, NIFF codes for shapes, articulations and clefs, MusicXML words for
// barlines, 16-bit texts, guitar chord symbols and grids — and the few encoders that write guitar
// objects back into the score.
//
// Blocks are laid out as in document/StaveChannel.h. Texts and the header of class-7 objects
// depend on the version of the score in memory (`CurrentScoreVersion`): from version 3 texts are
// 16-bit little-endian units behind a three-byte header, below it 8-bit characters behind a
// two-byte header.
//
// A block that breaks an expectation (a value outside its table, a field that does not fit)
// throws CNiffWriterError through NIFF_ASSERT: class 0, reason 0, except the tuplet check (class
// 1, reason 4). Nothing is repaired in place.
//
// Texts returned as `char16_t*` (or `char*`) are new arrays that the caller frees with delete[],
// except ConstructNiffGuitarChordSymbol's, which the next call on the same thread overwrites.
#pragma once
#include <string>
#include <cstdint>

#include "Code/FileExporting/BeatCounter.h"

class CKTReader;

// Voices of a staff: 0 to 3, or all of them.
constexpr int32_t KTVoiceIDAll = -1;
constexpr int32_t KTVoiceID1 = 0;

// What a barline block means to the exporters. Kinds 0 to 8 end a bar; 9 to 11 are the structure
// marks at the end of a system, a page and the score.
enum KTBarlineType : int32_t {
  KTBarlineNormal = 0,
  KTBarlineDouble = 1,
  KTBarlineStartRepeat = 2,
  KTBarlineEndRepeat = 3,
  KTBarlineEndStartRepeat = 4,
  KTBarlineFinal = 5,
  KTBarlineKind6 = 6,
  KTBarlineKind7 = 7,
  KTBarlineKind8 = 8,
  KTBarlineEndOfStaff = 9,
  KTBarlineEndOfPage = 10,
  KTBarlineEndOfScore = 11,
};

// One note of a chord as the exporters need it.
struct NiffNotehead {
  int8_t pitch = 0;                   // staff step: 0 bottom line, 1 first space, ...
  int8_t string = -1;                 // string of a tablature note, -1 on a normal staff
  uint8_t fret = 0;                   // fret of a tablature note, 0 otherwise
  uint8_t accidentalShapes[2] = {0, 0};  // NIFF accidental shapes, 0 = none
  uint8_t canBeTied = 0;              // 1 when a tie from this note may be written
};

class KTDocInterface {
 public:
  KTDocInterface() = delete;

  // ---- score version ----
  // Texts are 16-bit (version above 2).
  static bool IsTextUnicode();
  // Where the data of a class-7 block begins: 3, or 2 below version 3.
  static int32_t GetMiscDataBlockOffset();
  // Bytes per text character: 2, or 1 below version 3.
  static int32_t GetSizeOfTextChar();

  // ---- durations ----
  // Beat types 0..8 are 1/128 .. 1/1 and 2/1.
  static int32_t GetNumeratorFromKanteloBeatType(int32_t beatType);
  static int32_t GetDenominatorFromKanteloBeatType(int32_t beatType);
  // The value of the beat type; each dot adds half of the previous addition.
  static CBeatCounter GetDuration(int32_t beatType, int32_t dots);

  // ---- block class and subtypes ----
  static int32_t ReadBlockType(const uint8_t* block);
  static int32_t ReadHorizGroupType(const uint8_t* block);
  static int32_t ReadMiscBlockType(const uint8_t* block);
  static KTBarlineType ReadBarlineType(const uint8_t* block);
  static bool SignifiesEndOfBar(KTBarlineType type);
  // MusicXML bar-style and repeat direction of a barline kind ("" for none).
  static const char16_t* GetMXMLBarlineStyleFromKanteloBarlineType(KTBarlineType type);
  static const char16_t* GetMXMLRepeatDirFromKanteloBarlineType(KTBarlineType type);

  // ---- clefs ----
  // `lines`: line count of the block's staff (1..6).
  static void ReadClef(const uint8_t* block, int32_t& shape, int32_t& staffStep, int32_t& octave, int32_t lines);
  static bool IsClefTransposable(int32_t shape);
  static int32_t GetNiffClefShapeFromKanteloClefType(int32_t clefType);
  static int32_t GetNiffClefStaffStepFromKanteloClefType(int32_t clefType, int32_t lines);
  static int32_t GetNiffClefOctaveFromKanteloClefShift(int32_t shift);

  // ---- key and time signatures ----
  // 0..7 sharps, 8..14 one to seven flats, plus 64 when the signature is hidden.
  static void ReadKeySig(const uint8_t* block, int32_t& code);
  static void ReadTimeSig(const uint8_t* block, bool& deleted, FileExporting::CTimeSig& timeSig, bool& invisible);

  // ---- notes and chords ----
  static void ReadNoteBlock(const uint8_t* block, int32_t stave, int32_t& voice, CBeatCounter& duration,
                            int32_t& noteheadShape, int32_t& beatType, int32_t& dots, int32_t& noteCount,
                            bool& sameTime, bool& stemDown, bool& small, bool& arrhythmic);
  static int32_t GetNiffNoteheadShapeFromKanteloBeatType(int32_t beatType, int32_t headStyle);
  static void ReadArticulation(const uint8_t* block, uint32_t& flags);
  static uint32_t GetNiffArticFlagsFromKanteloFermataType(int32_t fermata);
  static uint32_t GetNiffArticFlagsFromKanteloArticFlags(int32_t articulation);
  // Whether the chord is beamed and whether it starts a beam, as the block stores them. With
  // `notesInBeam`, the chords of the beam that this chord starts are counted by a look-ahead
  // reader from `reader`'s state (0 when it starts none); a chord that starts a beam of fewer
  // than two chords is then reported neither beamed nor starting a beam.
  static void ReadBeam(const uint8_t* block, int32_t stave, int32_t voice, CKTReader* reader, bool& startOfBeam,
                       bool& beamed, uint8_t* notesInBeam = nullptr);
  // Fills `count` records, highest pitch first. The can-be-tied byte is filled only with
  // `withTies`.
  static void ReadAllNoteheads(const uint8_t* block, int32_t stave, int32_t count, int32_t voice, CKTReader* reader,
                               NiffNotehead* notes, bool withTies);
  // Note `index` of a chord on a normal staff.
  static void ReadNotehead(const uint8_t* block, int32_t stave, int32_t index, int32_t voice, CKTReader* reader,
                           int8_t& pitch, uint8_t accidentalShapes[2], uint8_t* canTie);
  // Note `index` of a chord on a tablature staff: its fret and string and the staff step of the
  // sounding note.
  static void ReadGuitarTabNotehead(const uint8_t* block, int32_t stave, int32_t index, int32_t voice,
                                    CKTReader* reader, int8_t& pitch, uint8_t accidentalShapes[2], uint8_t& fret,
                                    int8_t& string, uint8_t* canTie, bool capHigh);
  // The staff step and accidental of the note a fret sounds on a guitar (six strings) or bass
  // (four strings); with `capHigh` no higher than step 19.
  static void GetGuitarNotePitch(int8_t& pitch, uint8_t accidentalShapes[2], int32_t fret, int32_t string,
                                 bool bass, bool capHigh);
  // The MIDI note number of note `index` of a tablature chord.
  static int32_t GetGuitarNotePitchInMidiUnits(const uint8_t* block, int32_t stave, int32_t index);
  // Highest pitch first; equal pitches keep their order.
  static void SortNotes(NiffNotehead* notes, int32_t count);
  // Whether a tie may be written from the note on `line` (staff step, or string on a tablature
  // staff) of `voice`: always true, after the tie look-ahead has walked to the tied note.
  static bool CanNoteBeTied(const uint8_t* block, int32_t stave, int32_t line, int32_t voice, CKTReader* reader);

  // ---- rests ----
  // `timeSig`: the time signature in force (a multi-bar rest lasts one bar of it).
  static void ReadRest(const uint8_t* block, int32_t& voice, CBeatCounter& duration, int32_t& shape, int32_t& dots,
                       bool& sameTime, const FileExporting::CTimeSig& timeSig, int32_t& barCount);
  static void ReadNormalRestBlock(const uint8_t* block, int32_t& voice, CBeatCounter& duration, int32_t& shape,
                                  int32_t& dots, bool& sameTime, const FileExporting::CTimeSig& timeSig,
                                  int32_t& barCount);
  static void ReadMultiBarRestBlock(const uint8_t* block, int32_t& voice, CBeatCounter& duration, int32_t& shape,
                                    int32_t& dots, bool& sameTime, const FileExporting::CTimeSig& timeSig,
                                    int32_t& barCount);
  static int32_t GetNiffRestShapeFromKanteloBeatType(int32_t beatType);

  // ---- horizontal groups ----
  // The span the slur block stores; with `addNext` plus the next note's duration; with `measure`
  // the slur's length as a look-ahead reader measures it from `reader`'s state.
  static void ReadSlur(const uint8_t* block, int32_t stave, CKTReader* reader, CBeatCounter& duration,
                       int32_t& voice, bool addNext = false, bool measure = false);
  // Throws CNiffWriterError (class 1, reason 4) for a zero ratio or span. With `noteCount`, the
  // notes under the tuplet as a look-ahead reader counts them; none makes the tuplet invalid.
  static void ReadTuplet(const uint8_t* block, int32_t stave, CKTReader* reader, FileExporting::CTimeSig& ratio,
                         CBeatCounter& span, int32_t& groupingSymbol, int32_t& voice, bool& valid,
                         uint8_t* noteCount = nullptr);

  // ---- look-ahead queries ----
  // Each walks the staff from `block` of channel `stave` with a second reader that starts from
  // a copy of `reader`'s state (a fresh state when `reader` is null); `reader` is not changed.
  // The logical duration of the next chord (0 when none follows in the walk).
  static CBeatCounter GetNextNoteLogicalDuration(const uint8_t* block, int32_t stave, CKTReader* reader);
  // The length of the slur whose block is `block`.
  static CBeatCounter GetSlurDuration(const uint8_t* block, int32_t stave, CKTReader* reader);
  // The notes (0..255) under the tuplet whose block is `block`.
  static int32_t GetTupletLength(const uint8_t* block, int32_t stave, CKTReader* reader);
  static void ReadOrnament(const uint8_t* block, int32_t& code);
  static void ReadPedal(const uint8_t* block, int32_t& code);
  static void ReadTie(const uint8_t* block);
  static int32_t GetNiffOrnamentFromKanteloOrnament(int32_t ornament);
  static int32_t GetNiffPedalFromKanteloPedal(int32_t pedal);

  // ---- accidentals ----
  static void GetNiffAccidentalShapesFromKanteloAccidentalType(uint8_t shapes[2], int32_t type);
  static int32_t GetKanteloAccidentalTypeFromNiffAccidentalShapes(const uint8_t shapes[2]);
  // Accidental -2..+2 of a spelled note.
  static void GetNiffAccidentalShapesFromNoteDef(uint8_t shapes[2], int32_t accidental);

  // ---- texts ----
  // Data bytes after the header of a class-7 block.
  static int32_t ReadTextBlockLength(const uint8_t* block);
  static void ReadTextPositionRelative(const uint8_t* block, int32_t& x, int32_t& y);
  static void ReadTextPositionAbsolute(const uint8_t* block, int32_t& x, int32_t& y);
  static const uint8_t* GetTextRelativeStringPtr(const uint8_t* block);
  static int32_t ReadTextRelativeLength(const uint8_t* block);
  static const uint8_t* GetTextAbsoluteStringPtr(const uint8_t* block);
  static int32_t ReadTextAbsoluteLength(const uint8_t* block);
  // At most `maxChars` characters of the score text at `text` (stopping at a 0), control codes
  // and hidden sections removed, as a new 16-bit text. Returns `out`.
  static char16_t* ReadTextString(const uint8_t* text, int32_t maxChars, char16_t*& out);
  static char16_t* ReadTextStringAnsi(const uint8_t* text, int32_t maxChars, char16_t*& out);
  static char16_t* ReadTextStringUnicode(const uint8_t* text, int32_t maxChars, char16_t*& out);
  // The text as words for another notation program: the note signs of a metronome mark (codes 1-7)
  // become the Unicode notes they draw (a dot after a dotted value), the grey-text mark '~' and
  // the other control codes are dropped, hidden sections are left out.
  static std::u16string ReadTextAsWords(const uint8_t* text, int32_t maxChars);
  // New converted copies; null gives null.
  static char16_t* ConvertAnsiToUnicode(const char* text);
  static char* ConvertUnicodeToAnsi(const char16_t* text);
  // Coda and segno texts: code 1 for D.C./D.S./Fine texts, 2 for coda jumps; the text goes into
  // `text`, which holds `capacity` units (terminator included).
  static void ReadCodaSegno(const uint8_t* block, int32_t& code, char16_t* text, int32_t capacity);
  static int32_t GetNiffCodaSegnoFromKanteloCodaSegno(int32_t subtype);
  // Where a staff lies on its page.
  static void ReadStaffPosition(const uint8_t* block, int32_t& x, int32_t& y);
  static void ReadHairpin(const uint8_t* block, CBeatCounter& duration, int32_t& x1, int32_t& y1, int32_t& x2,
                          int32_t& y2, int32_t& height);

  // ---- control codes in score texts ----
  // Codes below 32 and from 127 to 159 (for 16-bit units: with a zero high byte).
  static bool IsControlCode(char code);
  static bool IsControlCode(char16_t code);
  // 19 and 21 open a hidden section, 20 and 22 close one.
  static bool IsStartOfControlCode(char code);
  static bool IsStartOfControlCode(char16_t code);
  static bool IsEndOfControlCode(char code);
  static bool IsEndOfControlCode(char16_t code);
  static bool IsCodeInList(int32_t code, const int32_t list[2]);
  // New copy of at most `maxChars` characters (stopping at a 0) without hidden sections and
  // control characters; null gives null.
  static char* FilterControlCodes(const char* text, int32_t maxChars);
  static char16_t* FilterControlCodes(const char16_t* text, int32_t maxChars);
  // Counts (and with `write`, stores into `buffer` with its terminator) the characters kept;
  // returns that count plus one.
  static int32_t FilterControlCodes(const char* text, char* buffer, int32_t maxChars, bool write);
  static int32_t FilterControlCodes(const char16_t* text, char16_t* buffer, int32_t maxChars, bool write);

  // ---- guitar chords ----
  static bool DoesGuitarChordHaveFingeringInfo(const uint8_t* block);
  static bool DoesGuitarChordHaveSymbolInfo(const uint8_t* block);
  static bool IsGuitarChordSymbolInfoPresent(const uint8_t* block);
  // Root and bass key values 0..16 (C, C#, Db, D, ... B), chord type 0 (major) to 48.
  static void ReadGuitarChord(const uint8_t* block, int32_t& root, int32_t& bass, int32_t& type);
  static void WriteGuitarChord(uint8_t* block, int32_t root, int32_t bass, int32_t type);
  // Letters "C".."B" and accidentals +1, -1 or 0 of the root and the bass.
  static void ReadGuitarChordDetails(const uint8_t* block, char16_t& rootLetter, int32_t& rootAccidental,
                                     char16_t& bassLetter, int32_t& bassAccidental, int32_t& type);
  // "A@m7/B@" and the like; the text is overwritten by the next call.
  static const char16_t* ConstructNiffGuitarChordSymbol(int32_t root, int32_t type, int32_t bass);
  static char16_t* ReadGuitarChordAsNiffSymbolString(const uint8_t* block, char16_t*& out);
  // The chord symbol as the score shows it ("Bbm7/F"), as a new text.
  static char16_t* ReadGuitarChordAsString(const uint8_t* block, char16_t*& out);
  // The chord grid: base fret and, for strings 1 to 6, whether it is played and at which fret
  // (0 = open string).
  static void ReadGuitarGrid(const uint8_t* block, int32_t frets[6], bool played[6], int32_t& offset);
  static void WriteGuitarGrid(uint8_t* block, const int32_t frets[6], const bool played[6], int32_t offset);
  // Removes the grid and moves the chord name to where the grid was.
  static void DeleteGuitarGrid(uint8_t* block);
  // Six characters, string 1 first: "x" or the fret counted from "0".
  static char16_t* ReadGuitarGridAsString(const uint8_t* block, char16_t*& out);

  // ---- tablature chords ----
  // `strings`: 4 or 6. Fills `played` and `frets` per string; a chord drawn without frets (head
  // style 1) clears `transposable`.
  static void ReadTabStaffChord(const uint8_t* block, int32_t frets[6], bool played[6], int32_t strings,
                                bool& transposable);
  // Rewrites a tablature chord of channel `stave` with one note per played string. The chord may
  // grow or shrink; the rest of the channel and its later page starts move with it, and the
  // channel's memory may move: `block` is not valid afterwards.
  static void WriteTabStaffChord(uint8_t* block, const int32_t frets[6], const bool played[6], int32_t strings,
                                 int32_t playedCount, int32_t stave);
};
