// What the MIDI writer makes of words and names in the score: the built-in table of playable
// words (dynamics, tempo words, articulation and instrument changes), metronome marks, and the
// instrument file "General MIDI.txt", which gives each instrument name its General MIDI program,
// transposition, clefs, multi-voice class and, for percussion kits, the note of each stave
// position. German and Italian instrument names are first translated to English through the
// instrument name tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "document/PlayableText.h"
#include "platform/File.h"

// ---- metronome marks ----

// The note value of a metronome mark and the factor that turns the mark into crotchet beats.
enum TempoUnit : int {
  kTempoMinim = 0,           // x2
  kTempoCrotchet = 1,        // x1
  kTempoQuaver = 2,          // x0.5
  kTempoDottedSemibreve = 3, // x6
  kTempoDottedMinim = 4,     // x3
  kTempoDottedCrotchet = 5,  // x1.5
};
double tempoUnitFactor(int unit);

// Messages naming the note-value signs 1 to 7 of score texts (message 1293 + sign).
constexpr int kMsgNoteSignBase = 1293;

// Reads a metronome mark; returns 1 with it, else 0 (value 0). With `unit`, `value` is the number
// as written and `unit` receives its TempoUnit; without it, `value` is in crotchet beats per minute.
int retrieveTempo(const char16_t* text, int* value, TempoUnit* unit);

// ---- texts of stave-channel objects ----

// The text of a note-attached (getTextRelative) or free (getTextAbsolute) text object of the
// streams in memory, written into `buffer` (at most size - 1 units and a terminator). In a
// note-attached text each note-value sign 1 to 7 is spelled out by its message; control codes
// are removed from both. Returns the number of units stored.
int getTextRelative(const uint8_t* object, char16_t* buffer, int size);
int getTextAbsolute(const uint8_t* object, char16_t* buffer, int size);

// ---- instruments ----

// The General MIDI note of each stave position 1-31 of a percussion stave (entry 0 unused).
constexpr int kPercussionMapBytes = 32;
extern const uint8_t defaultPercussionPatch[kPercussionMapBytes];

// Clefs offered for an instrument: up to 4 clef codes, their octave codes and the count.
constexpr uint8_t kClefCodeTreble = 2;
constexpr uint8_t kClefCodeBass = 8;
constexpr uint8_t kClefCodeTrebleAndBass = 12;
enum ClefOctaveCode : uint8_t {
  kOctaveNone = 0,
  kOctave8After = 1,
  kOctave8Before = 2,
  kOctave15After = 3,
  kOctave15Before = 4,
};
constexpr int kMaxInstrumentClefs = 4;
struct ClefsForInstrument {
  uint8_t clef[kMaxInstrumentClefs];
  uint8_t octave[kMaxInstrumentClefs];
  uint8_t count;
};

// How many voices an instrument plays at once.
enum MultiVoiceFrequency : uint8_t { POLY_NONE = 0, POLY_SOME = 1, POLY_MANY = 2 };

// Program numbers of percussion kits: 1000 + the stave's number of lines.
constexpr int kPercussionKitBase = 1000;

// The instrument file in the resources folder.
constexpr const char16_t* kGeneralMIDIFileName = u"General MIDI.txt";

// The program of an instrument name from "General MIDI.txt" (1-128, or 1000 + k for a kit of a
// k-line stave), with its transposition, percussion map (32 bytes), clefs and multi-voice class;
// every output may be null. `stave` (or -1) selects kit lines by that stave's number of lines.
int getMIDIProgram(const char16_t* name, int* transposition, int stave, uint8_t* percussionMap,
                   ClefsForInstrument* clefs, MultiVoiceFrequency* multiVoice);

// The first name of the line of `program` in "General MIDI.txt", in `instString`; "Unknown" when
// there is none.
constexpr int kInstStringUnits = 1024;
extern char16_t instString[kInstStringUnits];
const char16_t* getMIDIString(int program);

// Reads the options of one line of "General MIDI.txt" (of program `number`) from *position on:
// transposition, clefs and multi-voice class below 1000, kit pairs into the percussion map from
// 1000 on. *position ends after what was read.
void getMIDITranspositionAndPatchInfo(int number, const char* line, int* position, int* transposition,
                                      uint8_t* percussionMap, ClefsForInstrument* clefs,
                                      MultiVoiceFrequency* multiVoice);

// 26 for a tablature stave without 4 lines, 33 for a 4-line tablature stave, otherwise 1.
int defaultMIDIProgram(int stave);

// Replaces the name (at most `size` units with the terminator) by the English instrument table
// entry of the longest table entry found at a word start of it; 1 when it did, else 0.
int translateInstrumentToEnglish(char16_t* name, int size);

// The names of an instrument table as the translation reads them: an entry is a name up to its
// zero byte, then bytes up to and including a byte 1; the next entry starts 2 bytes after that
// byte, or 4 when the byte 2 after it is 2 or 3; an empty name ends the table.
std::vector<std::string> instrumentNamesForTranslation(const std::vector<uint8_t>& table);

// One line of at most size - 1 bytes without its end (CR, LF or CR LF). A longer line is reported
// and cut; the rest comes as the next line. Returns true at the end of the file (nothing read).
bool getLine(File_Handle file, char* buffer, int size);
