// Texts that instruct the player at a point of the music: tempo words and metronome marks. A
// recognised text is tied to the nearest head or rest of its stave by a mark carrying the text's
// index, and its record takes the cleaned form of the text.
#pragma once
#include <cstdint>

#include "records/ReadingRecords.h"

// Word lists: blocks of 8-bit words, each ended by a zero byte, the block by an empty word. Null
// while a list is not loaded; a lookup then finds no word.
inline const char* tempotext = nullptr;
inline const char* techntext = nullptr;
inline const char* expresstext = nullptr;

constexpr int kInstructionTextUnits = 256;  // the cleaned text a word test writes

// Result of SameCapitals: one buffer, valid until the next call.
constexpr int kSameCapitalsUnits = 512;
// `word` cased as `model` is: upper case when the model has no lower-case letter or fewer
// lower-case than upper-case ones, else its first character kept and the rest in lower case; a
// Roman numeral I to X at the start or after a space is put in upper case.
const char16_t* SameCapitals(const char16_t* model, const char16_t* word);

// Scans the text for words of `list`: out takes the words (found ones cased by SameCapitals),
// whitespace as the separator; digits, punctuation and control codes are left out. True when a
// word of the list was found. out holds kInstructionTextUnits units. The expression form also
// takes words in brackets (an opening bracket is written before the word, a closing one is kept
// in it and ignored when looking it up) and compares list words under 3 characters with case.
bool scanInstructionWords(const char16_t* text, const char* list, char16_t* out,
                          bool expression = false);

// True when the text in the box could be a tempo mark: a metronome mark (a note code, or a "j"
// before "=", with at least two digits), a playable tempo word, or a word of `tempotext`. out
// (kInstructionTextUnits units) takes the cleaned text.
bool couldBeTempoText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out);

// Claims a tempo text of the group: it is tied by a mark of type 22 to the nearest head or rest
// of the stave below it and becomes kind 8 (255 with `tempoTexts`, the tempo option, off). `text`
// is a text16, or a text256 when `isLong`; textIndex is the index marks carry (long texts 4096 +
// index).
bool TT_Tempo(void* text, bool isLong, const stave* staves, int nStaves, note* notes, int nNotes,
              symbol* symbols, int nSymbols, int first, int textIndex, bool tempoTexts);
