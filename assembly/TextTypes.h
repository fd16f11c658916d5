// Text-type classification: what each recognised text of the page is (title, composer, copyright
// line, page or bar number, chord symbol, fingering, tempo mark, flow control, floating symbol,
// lyric syllable, staff text), which head or rest it belongs to, which fragments form one text and
// which texts are noise. Runs once per stave group; the text arrays belong to the whole page, so
// each call looks at every text and leaves the ones it cannot settle yet pending.
#pragma once
#include <cstdint>

#include "assembly/StaveGroup.h"
#include "records/ReadingRecords.h"

// Text kinds.
enum : uint16_t {
  kKindUnclassified = 0,
  kKindTitle = 1,
  kKindComposer = 2,
  kKindLyricist = 3,
  kKindCopyright = 4,
  kKindPageNumber = 5,
  kKindExpression = 6,
  kKindTechnique = 7,
  kKindTempo = 8,
  kKindStaff = 9,
  kKindChord = 10,
  kKindReaderEdge = 11,
  kKindLyric = 13,
  kKindFingering = 16,
  kKindSubtitle = 17,
  kKindFooter = 18,
  kKindCoda = 19,
  kKindSegno = 20,
  kKindEnding = 21,
  kKindFloatingFirst = 50,
  kKindPending = 100,
  kKindDropped = 255,
};

// A text index names a short text by its array position, a long text by 4096 plus its position.
constexpr int kLongTextIndex = 4096;

// Markers that open a text the recognition engine delivers for a flow control or a floating
// symbol; the name follows.
constexpr char16_t kFlowControlMarker = 0xFFFF;
constexpr char16_t kFloatingSymbolMarker = 0xFFFE;

// Flow controls and floating symbols are read while these are on; nothing turns them off.
inline uint8_t ReadFlowControls = 1;
inline uint8_t ReadFloatingSymbols = 1;

// Kinds that the clean-up steps leave alone: flow controls and floating symbols.
inline bool isProtectedTextKind(int kind) { return (kind >= 19 && kind <= 21) || (kind >= 50 && kind <= 99); }

// Everything a classifier looks at: the page's staves and texts, the group's objects.
struct TextPass {
  stave* staves = nullptr;
  int count = 0;
  note* notes = nullptr;
  int* nNotes = nullptr;
  symbol* symbols = nullptr;
  int* nSymbols = nullptr;
  slurtie* slurs = nullptr;
  int nSlurs = 0;
  hairpin* hairpins = nullptr;
  int nHairpins = 0;
  text16* shortTexts = nullptr;
  int nShort = 0;
  text256* longTexts = nullptr;
  int nLong = 0;
  int first = 0;            // the group's first stave
  bool lastSystem = false;  // the call is for the page's last system
};

// Style marks of a text: the control codes 13 and 15 among its leading control codes.
struct TextFontInfo {
  bool leadCode13 = false;
  bool leadCode15 = false;
};
// Reads the marks of the first `length` units of `text` (fewer when a zero ends it first).
void GetFontInfo(const char16_t* text, int length, TextFontInfo* info);

// True when the centre of each box lies strictly inside the other box's span on one axis and the
// same holds on the other axis (box 2's centre tested first on each).
bool coordsOverlap(int left1, int top1, int right1, int bottom1, int left2, int top2, int right2,
                   int bottom2);
// Texts of the program's own reader (not `fromEngine`) that overlap the box are absorbed (kind
// 255). In merge mode a kind-4 text (unless allowed) or a much longer text stops the merge, and a
// trailing "-" or "_" of an absorbed text is carried onto `merged` (capacity units); in short-only
// mode a text longer than 3 units stops it. True when the merge was stopped.
bool getNonVendrelTextOverlap(int left, int top, int right, int bottom, text16* shortTexts,
                              int nShort, text256* longTexts, int nLong, char16_t* merged,
                              int capacity, bool mergeMode, bool shortOnly, bool allowKind4);
// True when some text of either array, of any kind, overlaps the box horizontally and vertically
// by more than a quarter of its own height.
bool coordOverlapsText(int left, int top, int right, int bottom, const text16* shortTexts,
                       int nShort, const text256* longTexts, int nLong);

// --- Titles and page texts ---
bool TT_Title(TextPass& p, int textIndex);
bool TT_Composer(TextPass& p, int textIndex);
bool TT_Lyricist(TextPass& p, int textIndex);
bool TT_ComLyr(TextPass& p, int textIndex);
bool TT_General(TextPass& p, int textIndex, bool set);
bool TT_Copyright(TextPass& p, int textIndex);
void checkCopyrightText(text16* shortTexts, int nShort, text256* longTexts, int nLong);
bool TT_PageNum(TextPass& p, int textIndex);
bool TT_BarNum(TextPass& p, int textIndex);
bool TT_Miscellaneous(TextPass& p, int textIndex);
void checkMiscellaneousText(text16* shortTexts, int nShort, text256* longTexts, int nLong);
// "(c)", "(C)", "(c)" with a look-alike of c, or with "J" or "j" for the ")".
bool beginsWithExpandedCopyright(const char16_t* s);
bool containsExpandedCopyright(const char16_t* s);
// With the copyright option on, every expanded mark and every "@" becomes ©, in place.
void convertCopyrightSymbols(char16_t* s);
// The letter at or after *pos (which is moved onto it), or 10 when none is left before length.
char16_t nextchar(const char16_t* s, int length, int* pos);
// 0 when the next letters of the two texts agree ignoring case, 2 when they differ.
int charsequal(const char16_t* a, int lengthA, int* posA, const char16_t* b, int lengthB, int* posB);

// --- Musical instruction texts ---
bool TT_GChords(TextPass& p, int textIndex);
bool TT_Fingering(TextPass& p, int textIndex);
bool TT_Expression(TextPass& p, int textIndex);
bool TT_Technique(TextPass& p, int textIndex);
bool couldBeTechniqueText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out);
bool couldBeExpressionText(const char16_t* text, int left, int top, int right, int bottom, char16_t* out);
bool keepAsianString(const char16_t* single, const char16_t* text, int left, int top, int right,
                     int bottom);
bool isAsianLanguage(const char16_t* name);
bool IsAsianLanguage(int language);
bool asianDicFilesPresent(const char16_t* name);
// The recognition languages: language index N is named by message kMsgLanguageNames + N and is
// available when Resources/Vendrel/Langs/NAME holds its data ("langdata.txt").
constexpr int kDRSLanguages = 137;
constexpr int kMsgLanguageNames = 800;
inline uint8_t g_DRSLanguageAvailable[kDRSLanguages] = {};
// Fills g_DRSLanguageAvailable from the language data installed.
void checkAvailableDRSLanguages();

// --- Lyric lines ---
constexpr int kMaxLyricLines = 128;
bool inArea(unsigned value, const unsigned* lows, const unsigned* highs, int n);
void alignLyrics(text16* shortTexts, int nShort, text256* longTexts, int nLong);
bool TT_Lyrics(TextPass& p, int textIndex);

// --- Flow controls and floating symbols ---
bool TT_FlowControl(TextPass& p, int textIndex);
bool TT_FloatingSymbol(TextPass& p, int textIndex);
bool overlappingFloatingSymbolOrFlowControl(int left, int top, int right, int bottom,
                                            const text16* shortTexts, int nShort,
                                            const text256* longTexts, int nLong);
bool TT_Tuplets(TextPass& p, int textIndex);

// --- Texts over musical objects ---
// 0 a word, 1 too short to judge, 2 a string of consonants (noise).
int dodgyString(const char16_t* text);
// Settles the conflicts between each classified text and the heads, marks, symbols, slurs,
// hairpins and stems under it: the text is dropped or the objects are removed.
void resolveTextsOverObjects(TextPass& p);

// --- The classification ---
bool findTextTypes(text16* shortTexts, int* nShort, text256* longTexts, int* nLong, stave* staves,
                   int staveCount, note* notes, int* nNotes, int first, symbol* symbols,
                   int* nSymbols, slurtie* slurs, int* nSlurs, hairpin* hairpins, int* nHairpins);
void findTextTypes(StaveGroup& g);
