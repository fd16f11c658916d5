/*
 * Turns score texts and instrument names into MIDI data: tempo numbers, plain strings, and General
 * MIDI programs with their transposition, clefs, voice class and percussion notes. For an
 * instrument, getMIDIProgram resets the caller's outputs, tries to translate the name to English,
 * then reads the instrument file through getLine and hands the options behind a matching name to
 * getMIDITranspositionAndPatchInfo. When no name matches or the file does not open,
 * defaultMIDIProgram decides from the stave alone. The file is opened and scanned anew for each
 * lookup. getMIDIString goes the other way, from program to name, and leaves its answer in the
 * shared instString.
 */
#include "Code/FileExporting/MIDITables.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "Code/MacOS_Specific/FloatingLib/Str.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "records/InstrumentTables.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"


namespace {

// The text lowered unit by unit (the length stays the same).
std::u16string lowered(const char16_t* text, size_t length) {
  const String lower = String(text, int(length)).ToLower();
  return std::u16string(lower.Text(), size_t(lower.Length()));
}
std::u16string lowered(const std::u16string& text) { return lowered(text.data(), text.size()); }

// Where `key` (lowered) is found at a word start of `lower`: position 0 and the start of every
// word after a run of characters that are not alphanumeric. npos when it is not found or no
// longer fits.
size_t findAtWordStart(const std::u16string& lower, const std::u16string& key) {
  // Only the start of a match must be a word start; its end may lie inside a word. So "bass" is
  // not found in "contrabass", is found at 9 in "acoustic bass" and at 0 in "bassoon". Both
  // callers prefer the longest entry, so a table that also holds "bassoon" yields that one for a
  // bassoon.
  const size_t length = key.size();
  if (length == 0) return std::u16string::npos;
  size_t at = 0;
  while (at + length <= lower.size()) {
    if (lower.compare(at, length, key) == 0) return at;
    while (at < lower.size() && alphanumeric(lower[at])) ++at;
    while (at < lower.size() && !alphanumeric(lower[at])) ++at;
  }
  return std::u16string::npos;
}

void copyOut(const std::u16string& text, char16_t* buffer, int size, int* stored = nullptr) {
  if (!buffer || size <= 0) {
    if (stored) *stored = 0;
    return;
  }
  // One unit is kept back for the terminator: size 5 takes at most 4 units, and the rest is cut
  // without a report. `stored` does not count the terminator.
  const size_t n = std::min(text.size(), size_t(size - 1));
  std::copy_n(text.data(), n, buffer);
  buffer[n] = 0;
  if (stored) *stored = int(n);
}

std::u16string messageText(int number) {
  char16_t text[256];
  Msgs_Lookup(number, text, 256);
  return text;
}

// The text without its control codes.
std::u16string withoutControlCodes(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (!IsControlCode(c)) out.push_back(c);
  }
  return out;
}

}  // namespace

// ---- metronome marks ----

double tempoUnitFactor(int unit) {
  // Indexed by TempoUnit, so the order must follow that enum. A unit outside 0 to 5 leaves the
  // tempo unscaled.
  static const double factors[] = {2.0, 1.0, 0.5, 6.0, 3.0, 1.5};
  return unit >= 0 && unit < 6 ? factors[unit] : 1.0;
}

int retrieveTempo(const char16_t* text, int* value, TempoUnit* unit) {
  if (value) *value = 0;
  if (!text) return 0;
  // Which of the signs quaver (1296) to augmentation dot (1300) the text names.
  bool has[5];
  for (int m = 0; m < 5; ++m) {
    const std::u16string sign = messageText(1296 + m);
    // A sign whose message is empty counts as absent, whatever the search would answer for an
    // empty key.
    has[m] = !sign.empty() && stringContains(text, sign.c_str(), false, false, nullptr);
  }
  const bool quaver = has[0], crotchet = has[1], minim = has[2], semibreve = has[3], dot = has[4];
  TempoUnit found = kTempoCrotchet;
  // The dotted values come first because a dotted mark also names its plain value; testing quaver
  // or minim earlier would lose the dot. A text that fits no branch, such as a semibreve without a
  // dot, stays a crotchet.
  if (crotchet && dot) {
    found = kTempoDottedCrotchet;
  } else if (minim && dot) {
    found = kTempoDottedMinim;
  } else if (semibreve && dot) {
    found = kTempoDottedSemibreve;
  } else if (quaver) {
    found = kTempoQuaver;
  } else if (minim && !crotchet) {
    found = kTempoMinim;
  }

  // The last run of decimal digits.
  const size_t length = Uni_strlen(text);
  // The search runs backwards, so the last number in the text counts: "100-120" gives 120.
  size_t end = length;
  while (end > 0 && !(text[end - 1] >= u'0' && text[end - 1] <= u'9')) --end;
  if (end == 0) return 0;
  size_t start = end;
  while (start > 0 && text[start - 1] >= u'0' && text[start - 1] <= u'9') --start;
  long number = 0;
  // Stopping once the number passes 999 keeps a long run of digits from overflowing, yet leaves a
  // value that the range test refuses: "12345" stops at 1234.
  for (size_t i = start; i < end && number <= 999; ++i) number = number * 10 + (text[i] - u'0');
  if (number < 10 || number > 999) return 0;

  // A caller that asks for the unit gets the number as written and can scale it itself. Otherwise
  // the value is scaled and rounded to the nearest whole: 75 dotted crotchets give 75 * 1.5 + 0.5
  // = 113. On the failing returns above, `unit` is not written.
  if (unit) {
    *unit = found;
    if (value) *value = int(number);
  } else if (value) {
    *value = int(std::trunc(double(number) * tempoUnitFactor(found) + 0.5));
  }
  return 1;
}

// ---- texts of stave-channel objects ----

namespace {

// The text of a class-7 object whose prefix (the bytes between header and text) is `prefix`
// bytes long; empty for any other object.
std::u16string objectText(const uint8_t* object, int32_t prefix) {
  if (!object || objectClass(object[0]) != kClassText) return {};
  // The prefix size tells the kinds of text apart, so asking for the wrong kind gives an empty
  // string.
  if (textPrefixSize(objectSubtype(object[0])) != prefix) return {};
  return textOf(object, CurrentScoreVersion);
}

}  // namespace

int getTextRelative(const uint8_t* object, char16_t* buffer, int size) {
  const int32_t prefix = object && objectSubtype(object[0]) == kTextExtraByte ? 3 : 2;
  std::u16string expanded;
  // The signs are spelled out before the control codes are removed, so the filter sees the
  // message's letters instead of the sign, and also cleans the message text itself.
  for (char16_t c : objectText(object, prefix)) {
    if (c >= 1 && c <= 7) {
      expanded += messageText(kMsgNoteSignBase + c);
    } else {
      expanded.push_back(c);
    }
  }
  int stored = 0;
  copyOut(withoutControlCodes(expanded), buffer, size, &stored);
  return stored;
}

int getTextAbsolute(const uint8_t* object, char16_t* buffer, int size) {
  int stored = 0;
  copyOut(withoutControlCodes(objectText(object, 4)), buffer, size, &stored);
  return stored;
}

// ---- instruments ----

const uint8_t defaultPercussionPatch[kPercussionMapBytes] = {
    0,  45, 47, 48, 50, 52, 53, 55, 57, 59, 60, 62, 64, 65, 67, 69,
    71, 72, 74, 76, 77, 79, 81, 83, 84, 86, 88, 89, 91, 93, 95, 96,
};

// Overwritten by each getMIDIString call, which returns a pointer to it; a caller that needs two
// names must copy the first.
char16_t instString[kInstStringUnits];

namespace {

// Line buffer sizes. getLine splits a longer line, and the remainder is then parsed as a line of
// its own, starting with a line number.
constexpr int kGeneralMIDILineBytes = 4096;
constexpr int kGeneralMIDINameLineBytes = 1024;

File_Handle openGeneralMIDI() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, kGeneralMIDIFileName);
  return File_Open(path, kFileAccessRead, false, 0);
}

// The line's number: the characters up to the first at or below space, read as a decimal
// integer; *end is set after them.
int lineNumber(const char* line, int* end) {
  int i = 0;
  while (static_cast<unsigned char>(line[i]) > ' ') ++i;
  *end = i;
  // Reading stops at the first character that is not a digit and after 9 digits, so the value fits
  // an int. A line that starts with a blank or a letter gives 0, which getMIDIProgram skips.
  long number = 0;
  int k = 0;
  while (k < i && k < 9 && line[k] >= '0' && line[k] <= '9') number = number * 10 + (line[k++] - '0');
  return int(number);
}

bool isComment(const char* line) { return line[0] == '/' && line[1] == '/'; }

// The 8-bit text widened unit by unit.
std::u16string widened(const char* text, size_t length) {
  std::u16string out(length, u'\0');
  for (size_t i = 0; i < length; ++i) out[i] = char16_t(static_cast<unsigned char>(text[i]));
  return out;
}

// The next quoted name from *position: true with its bytes; *position ends after its closing
// quote.
bool nextQuotedName(const char* line, int* position, std::string& name) {
  // When either quote is missing, *position and `name` stay as they were, which ends the callers'
  // search of the line.
  const char* open = std::strchr(line + *position, '"');
  if (!open) return false;
  const char* close = std::strchr(open + 1, '"');
  if (!close) return false;
  name.assign(open + 1, size_t(close - open - 1));
  *position = int(close + 1 - line);
  return true;
}

bool equalsIgnoringCase(const std::string& text, const char* word) {
  if (text.size() != std::strlen(word)) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
      return false;
  }
  return true;
}

bool startsIgnoringCase(const std::string& text, size_t at, const char* word) {
  const size_t n = std::strlen(word);
  return at + n <= text.size() && equalsIgnoringCase(text.substr(at, n), word);
}

// A clef option: an optional "8" or "15" before, the clef, an optional "8" or "15" after.
bool readClefOption(const std::string& option, uint8_t* clef, uint8_t* octave) {
  // "8TREBLE" gives the octave code "before" and "TREBLE15" the code "after"; digits on both sides
  // are refused. The outputs may already be written when false is returned, so callers should pass
  // scratch variables.
  size_t at = 0;
  *octave = kOctaveNone;
  if (startsIgnoringCase(option, 0, "15")) {
    *octave = kOctave15Before;
    at = 2;
  } else if (startsIgnoringCase(option, 0, "8")) {
    *octave = kOctave8Before;
    at = 1;
  }
  // Must be tested before plain TREBLE, which would match its first 6 letters and leave "&BASS" to
  // be refused as an octave.
  if (startsIgnoringCase(option, at, "TREBLE&BASS")) {
    *clef = kClefCodeTrebleAndBass;
    at += 11;
  } else if (startsIgnoringCase(option, at, "TREBLE")) {
    *clef = kClefCodeTreble;
    at += 6;
  } else if (startsIgnoringCase(option, at, "BASS")) {
    *clef = kClefCodeBass;
    at += 4;
  } else {
    return false;
  }
  const std::string after = option.substr(at);
  if (after.empty()) return true;
  if (*octave != kOctaveNone) return false;
  if (after == "8") {
    *octave = kOctave8After;
  } else if (after == "15") {
    *octave = kOctave15After;
  } else {
    return false;
  }
  return true;
}

// A transposition option: a sign and one or two digits.
bool readTransposition(const std::string& option, int* semitones) {
  if (option.size() < 2 || option.size() > 3 || (option[0] != '+' && option[0] != '-')) return false;
  int value = 0;
  for (size_t i = 1; i < option.size(); ++i) {
    if (option[i] < '0' || option[i] > '9') return false;
    value = value * 10 + (option[i] - '0');
  }
  *semitones = option[0] == '-' ? -value : value;
  return true;
}

// A decimal number at *at (at most 9 digits); false when there is none.
bool readNumber(const char* line, int* at, int* number) {
  int i = *at, value = 0, digits = 0;
  while (line[i] >= '0' && line[i] <= '9') {
    // Digits after the ninth are skipped but not added, so `value` cannot overflow. Such a number
    // is reported as 1000000000, which fails the range tests of the kit pairs.
    if (digits < 9) value = value * 10 + (line[i] - '0');
    ++digits;
    ++i;
  }
  if (digits == 0) return false;
  *at = i;
  *number = digits <= 9 ? value : 1000000000;
  return true;
}

// Starts the outputs of one instrument afresh.
void clearInstrumentOutputs(int* transposition, uint8_t* percussionMap, ClefsForInstrument* clefs,
                            MultiVoiceFrequency* multiVoice) {
  // The percussion map goes back to the full default, so the pairs of a kit line only need to name
  // the positions that differ.
  if (transposition) *transposition = 0;
  if (percussionMap) std::memcpy(percussionMap, defaultPercussionPatch, kPercussionMapBytes);
  if (clefs) *clefs = ClefsForInstrument{};
  if (multiVoice) *multiVoice = POLY_NONE;
}

}  // namespace

std::vector<std::string> instrumentNamesForTranslation(const std::vector<uint8_t>& table) {
  std::vector<std::string> names;
  size_t at = 0;
  const size_t size = table.size();
  while (at < size && table[at] != 0) {
    const size_t start = at;
    while (at < size && table[at] != 0) ++at;
    // A name that runs to the end of the table without its zero byte is dropped. The position of a
    // name in the result matters, because translateInstrumentToEnglish uses it to pair the tables.
    if (at >= size) break;
    names.emplace_back(reinterpret_cast<const char*>(table.data() + start), at - start);
    // Up to and including the entry's byte 1; the next entry starts 2 bytes after it, or 4 when
    // a group code (or code 2) and its byte follow.
    while (at < size && table[at] != 1) ++at;
    if (at >= size) break;
    at += (at + 2 < size && (table[at + 2] == 2 || table[at + 2] == 3)) ? 4 : 2;
  }
  return names;
}

void getMIDITranspositionAndPatchInfo(int number, const char* line, int* position, int* transposition,
                                      uint8_t* percussionMap, ClefsForInstrument* clefs,
                                      MultiVoiceFrequency* multiVoice) {
  if (!line || !position) return;
  int at = *position;
  if (at < 0 || std::strlen(line) < size_t(at) + 4) return;
  // The options of this name end at a ',' or at the end of the line.
  const auto endsOptions = [](char c) { return c == 0 || c == ','; };
  if (number < kPercussionKitBase) {
    while (!endsOptions(line[at])) {
      // For example, after a quoted name ":-2:TREBLE," sets transposition -2, adds a treble clef
      // and stops at the comma. The ':' that ends one option is left in place to open the next.
      // Unknown options are passed over.
      if (line[at] != ':') {
        ++at;
        continue;
      }
      const int start = ++at;
      while (!endsOptions(line[at]) && line[at] != ':') ++at;
      std::string option(line + start, size_t(at - start));
      while (!option.empty() && option.back() == ' ') option.pop_back();
      while (!option.empty() && option.front() == ' ') option.erase(0, 1);
      int semitones = 0;
      uint8_t clef = 0, octave = 0;
      if (readTransposition(option, &semitones)) {
        if (transposition) *transposition = semitones;
      } else if (equalsIgnoringCase(option, "POLY_NONE")) {
        if (multiVoice) *multiVoice = POLY_NONE;
      } else if (equalsIgnoringCase(option, "POLY_SOME")) {
        if (multiVoice) *multiVoice = POLY_SOME;
      } else if (equalsIgnoringCase(option, "POLY_MANY")) {
        if (multiVoice) *multiVoice = POLY_MANY;
      } else if (readClefOption(option, &clef, &octave)) {
        // Clefs are appended, so `count` must be 0 when the options of a new name are read;
        // clearInstrumentOutputs sees to that. Clefs beyond the fourth are dropped.
        if (clefs && clefs->count < kMaxInstrumentClefs) {
          clefs->clef[clefs->count] = clef;
          clefs->octave[clefs->count] = octave;
          ++clefs->count;
        }
      }
    }
  } else {
    // Kit pairs: ':' stave position + 48, ':' General MIDI note counted from 1.
    while (!endsOptions(line[at])) {
      int p = 0, n = 0;
      if (line[at] == ':' && readNumber(line, &(++at), &p) && line[at] == ':' && readNumber(line, &(++at), &n)) {
        // The pair ":49:37" puts note 36 at map entry 1. The ranges keep the index within 1 to 31
        // and the note within 1 to 127; a pair outside them is read but changes nothing.
        if (percussionMap && p >= 49 && p <= 79 && n >= 2 && n <= 128) percussionMap[p - 48] = uint8_t(n - 1);
        continue;
      }
      // A broken pair still moves on by at least one character, so the loop reaches the end of the
      // options.
      if (!endsOptions(line[at])) ++at;
    }
  }
  *position = at;
}

int defaultMIDIProgram(int stave) {
  if (stave < 0 || stave >= kChannelSlots || !TabStave[stave]) return 1;
  return StaveNumLines[stave] == 4 ? 33 : 26;
}

int translateInstrumentToEnglish(char16_t* name, int size) {
  if (!name || size <= 0) return 0;
  const std::u16string lower = lowered(name, Uni_strlen(name));
  // One best length is kept across all three tables. Equal lengths keep the earlier find, so the
  // English table wins a tie, and empty entries never pass the length test.
  size_t bestLength = 0;
  int bestEntry = -1;
  for (const std::vector<uint8_t>* table :
       {&g_InstrumentTables.instrtext, &g_InstrumentTables.instrtextD, &g_InstrumentTables.instrtextI}) {
    const std::vector<std::string> entries = instrumentNamesForTranslation(*table);
    for (size_t k = 0; k < entries.size(); ++k) {
      const std::u16string entry = lowered(AnsiToUnicode(entries[k].c_str(), true));
      if (entry.size() <= bestLength) continue;
      if (findAtWordStart(lower, entry) != std::u16string::npos) {
        bestLength = entry.size();
        bestEntry = int(k);
      }
    }
  }
  if (bestEntry < 0) return 0;
  // The index found in any table is looked up in the English one, so all three must list the
  // instruments in the same order. The whole name is replaced, not just the matching words, and a
  // name already in English also returns 1.
  const std::vector<std::string> english = instrumentNamesForTranslation(g_InstrumentTables.instrtext);
  if (size_t(bestEntry) >= english.size()) return 0;
  copyOut(AnsiToUnicode(english[size_t(bestEntry)].c_str(), true), name, size);
  return 1;
}

bool getLine(File_Handle file, char* buffer, int size) {
  if (!buffer || size <= 0) return true;
  buffer[0] = 0;
  // Reporting the end here keeps a reading loop from running forever on a missing file or a buffer
  // without room for a character.
  if (!file || size < 2) return true;
  int n = 0;
  for (;;) {
    const int c = std::fgetc(file);
    if (c == EOF) {
      buffer[n] = 0;
      // A last line without a line end is still returned as a line; the call after it reports the
      // end.
      return n == 0;
    }
    if (c == '\r') {
      // CR LF is one line end; a CR alone ends the line too.
      const int next = std::fgetc(file);
      if (next != '\n' && next != EOF) std::ungetc(next, file);
      break;
    }
    if (c == '\n') break;
    // Tested after the line ends, so a line of exactly size - 1 bytes fits without a report. The
    // character that no longer fits is pushed back to begin the next line.
    if (n == size - 1) {
      Error_Report(0, u"getLine() - Could not fit whole line into buffer.");
      std::ungetc(c, file);
      break;
    }
    buffer[n++] = char(c);
  }
  buffer[n] = 0;
  return false;
}

int getMIDIProgram(const char16_t* name, int* transposition, int stave, uint8_t* percussionMap,
                   ClefsForInstrument* clefs, MultiVoiceFrequency* multiVoice) {
  // Done before anything can fail, so the fallback program comes with default outputs.
  clearInstrumentOutputs(transposition, percussionMap, clefs, multiVoice);
  char16_t copy[kStaveNameUnits];
  copyOut(name ? std::u16string(name) : std::u16string(), copy, kStaveNameUnits);
  const bool translated = translateInstrumentToEnglish(copy, kStaveNameUnits) != 0;
  const std::u16string lower = lowered(copy, Uni_strlen(copy));

  File_Handle file = openGeneralMIDI();
  if (!file) return defaultMIDIProgram(stave);
  const bool staveGiven = stave >= 0 && stave < kChannelSlots;
  const int kitWanted = staveGiven ? kPercussionKitBase + StaveNumLines[stave] : 0;

  std::vector<char> line(kGeneralMIDILineBytes);
  int bestNumber = 0;
  size_t bestLength = 0;
  int result = 0;
  while (!result && !getLine(file, line.data(), kGeneralMIDILineBytes)) {
    const char* text = line.data();
    if (isComment(text)) continue;
    int position = 0;
    const int number = lineNumber(text, &position);
    if (number == 0) continue;
    // With a stave given, only kits for its number of lines are considered, such as 1005 for 5
    // lines. Ordinary programs stay in play, and without a stave every kit does.
    if (staveGiven && number >= kPercussionKitBase && number != kitWanted) continue;
    std::string entryBytes;
    while (nextQuotedName(text, &position, entryBytes)) {
      const std::u16string entry = lowered(widened(entryBytes.data(), entryBytes.size()));
      if (entry.empty()) continue;
      // A translated name must equal an entry. An untranslated one may also contain it at a word
      // start, but then the entry must be longer than the best so far; shorter or equally long
      // entries count only when they are the whole name.
      if (translated || bestLength >= entry.size()) {
        if (entry == lower) {
          clearInstrumentOutputs(transposition, percussionMap, clefs, multiVoice);
          getMIDITranspositionAndPatchInfo(number, text, &position, transposition, percussionMap, clefs,
                                           multiVoice);
          result = number;
          break;
        }
      } else if (findAtWordStart(lower, entry) != std::u16string::npos) {
        bestNumber = number;
        bestLength = entry.size();
        // Clears what a shorter earlier match left, so the outputs belong to one entry only. The
        // options are read through a copy of the position, and the search for further names goes
        // on right after the closing quote.
        clearInstrumentOutputs(transposition, percussionMap, clefs, multiVoice);
        int optionsAt = position;
        getMIDITranspositionAndPatchInfo(number, text, &optionsAt, transposition, percussionMap, clefs,
                                         multiVoice);
      }
    }
  }
  File_Close(file);
  if (result) return result;
  if (bestNumber) return bestNumber;
  return defaultMIDIProgram(stave);
}

const char16_t* getMIDIString(int program) {
  // Set first, so each way out without a name, including kit numbers above 128, returns "Unknown".
  copyOut(u"Unknown", instString, kInstStringUnits);
  if (program <= 0 || program > 128) return instString;
  File_Handle file = openGeneralMIDI();
  if (!file) return instString;
  std::vector<char> line(kGeneralMIDINameLineBytes);
  while (!getLine(file, line.data(), kGeneralMIDINameLineBytes)) {
    const char* text = line.data();
    if (isComment(text)) continue;
    int position = 0;
    if (lineNumber(text, &position) != program) continue;
    std::string first;
    if (nextQuotedName(text, &position, first)) copyOut(widened(first.data(), first.size()), instString, kInstStringUnits);
    // The first line with this number decides, even when it holds no quoted name.
    break;
  }
  File_Close(file);
  return instString;
}
