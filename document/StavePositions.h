// Stave positions: moving a stave between channels, the instrument name abbreviations, and the
// page borders that follow a page's content.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "records/ScoreDocument.h"
#include "host/core/HostTypes.h"
#include "records/PageRecord.h"

// Messages of stave moves.
constexpr int kMsgNoTempChannel = 439;
constexpr int kMsgTooManyExchanges = 440;
constexpr int kMsgNoRoomBelow = 441;
constexpr int kMsgNoRoomAbove = 442;

// ---- instrument names ----

// One entry of an instrument text table: a name and, when it has one, its abbreviation.
struct InstrumentEntry {
  std::u16string name;
  std::u16string abbreviation;
  bool hasAbbreviation = false;
};
// The three instrument text tables, searched in this order.
inline std::vector<InstrumentEntry> instrtext;
inline std::vector<InstrumentEntry> instrtextD;
inline std::vector<InstrumentEntry> instrtextI;

// Reads the entries of an instrument text table (8-bit Windows Latin 1 text). Entries follow
// each other until a 0 byte: the name (0-terminated), the abbreviation (0-terminated; a first
// byte 1 means none), further bytes up to and including a byte 1 and one more byte, then two
// more bytes when the next byte is 2 or 3. A table cut short ends at its last whole entry.
std::vector<InstrumentEntry> parseInstrumentTextTable(const uint8_t* data, size_t size);

// A CJK letter or numeral, or an alphanumeric character.
bool alphanumeric(char16_t c);

// The shared buffer `instAbbr` writes into.
constexpr int kAbbrUnits = 512;
inline char16_t abbr[kAbbrUnits];
// The abbreviation of an instrument name: the longest table name found at the start of a word,
// replaced by its abbreviation; otherwise the first three characters of each word, with a
// point when the word goes on. Returns `abbr`.
const char16_t* instAbbr(const char16_t* name);

// ---- stave channels ----

// 1 <= channel < the open page's channel count and the channel holds only structure marks.
bool emptyStave(const ScoreDocument& doc, int channel);
bool emptyStave(int channel);
// A button entry after (before) the current one, in the same system, shows `channel`.
bool instUsedAfterCurrentStaveInSystem(int channel);
bool instUsedBeforeCurrentStaveInSystem(int channel);
// Rebuilds the instrument buttons and has the score window redraw at once.
void doStaveButts();
// Moves the current button's stave from channel `from` to channel `to`, moving the staves in
// the way, or exchanging channels when the move crosses a stave's first appearance.
void transferStaveChannels(int from, int to);
// Moves the current button's stave by |to - from| free positions down (to > from) or up.
void shiftStaveChannels(int from, int to);

// ---- page borders ----

// Page margins follow the content of the page.
inline bool g_AutoPageMarginsCurrentScore = false;
// Margins in tenths of a millimetre: top, left, bottom, right.
inline int16_t g_PageBorder[4] = {};

// Bounding rectangle (page-image pixels) of the page's content boxes and staves with the names
// shown beside them; getStaveBorders leaves out the content boxes.
void getDocumentBorders(const readscanattr& page, Rect& out);
void getStaveBorders(const readscanattr& page, Rect& out);
// Recomputes the borders of `page` (score page `pageNumber`) and moves its content, stave
// records and absolute texts to them.
void applyDocumentBorders(ScoreDocument& doc, readscanattr& page, int pageNumber);
// The same for the page shown (openScan) or the page being read (readScan).
void applyDocumentBorders(readscanattr& page);
// With automatic margins: measures the current page and applies its borders.
void setupPageBorders();
