// Chord names in text: the key names, bass notes and chord-type suffixes of guitar chord
// objects, the cleaning of a recognised text that may be a chord name, and the displayed name
// of a chord.
#pragma once

// Key code (0 C ... 16 B) of the key name at the start of `text` and its length; -1, length 0
// when none matches.
int isGuitarKey(const char16_t* text, int* length);
// A bass marker ("/" or a look-alike) followed by a key name: the key code and 1 + the name's
// length, the marker overwritten with "/"; -1, length 0 and the text unchanged otherwise.
int isGuitarBassValue(char16_t* text, int* length);
// Chord-type code (0-48) of the suffix at the start of `text` and its length; -1, length 0 when
// none matches.
int isGuitarChordType(const char16_t* text, int* length);
// The corrections made (0 or more) when the text reads as a chord name, with the cleaned name in
// `out` (at least 16 units); -1 otherwise. The box is not used.
int couldBeGChordText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out);
// The displayed name: key name, chord-type text and, when the bass differs, "/" and the bass
// name, in a buffer of 32 units that the next call rewrites. A key or bass above 16 or a type
// above 48 adds no text.
const char16_t* constructGuitarChordSymbol(int key, int type, int bass);
// Lowers every upper-case character in place.
void BigToSmall(char16_t* text);

// Numbered texts of the key names (1040 + key code) and chord-type suffixes (1106 + type).
constexpr int kMsgKeyNames = 1040;
constexpr int kMsgChordTypes = 1106;
constexpr int kLastGuitarKey = 16;
constexpr int kLastChordType = 48;
