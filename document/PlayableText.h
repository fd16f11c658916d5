// The playable words of score texts: dynamics, tempo words, articulation, instrument changes and
// swing, in the built-in table the MIDI writer plays them by and score assembly reads tempo words
// with.
#pragma once
#include <cstdint>

// What a playable word does (the `code` of a `playableText` row).
enum PlayableCode : int {
  kPlayVelocity = 1,        // velocity in percent of 127
  kPlayVelocityChange = 2,  // velocity change in percent of 127
  kPlayAccent = 3,          // sudden accent, percent of 127
  kPlayNoteLength = 4,      // note length in percent
  kPlayTempo = 5,           // tempo in beats per minute
  kPlayTempoChange = 6,     // tempo change in percent
  kPlayProgram = 7,         // General MIDI program from 0; -1 back to the stave's instrument
  kPlaySwing = 8,           // 0 straight, 1 light swing, 2 swing, 3 heavy swing, 4 notes inegales,
                            // 5 dotted eighths
};

// How a row's text is matched.
constexpr uint8_t kMatchPrefix = 0;  // the text at a word start begins with the row's text
constexpr uint8_t kMatchWords = 1;   // the collected words equal the row's text

constexpr int kPlayableTextUnits = 32;
struct PlayableTextRow {
  char16_t text[kPlayableTextUnits];
  uint8_t match;
  uint8_t code;
  int32_t value;
};
constexpr int kPlayableTextRows = 127;
// The playable words in the order they are tried: the first row that matches wins.
extern const PlayableTextRow playableText[kPlayableTextRows];

// True for units below 32 and from 127 to 159.
bool IsControlCode(char16_t ch);

// Looks for a playable word in the text; returns 1 with the row's code and value, else 0.
int interpretMusicText(const char16_t* text, int* code, int* value);
