// The open score: its stave channels, page table, per-channel stave settings and file-level
// values, held in one object so that loading, saving and undo read and write one thing and a
// load that fails can be thrown away whole.
//
// `g_Document` is the score that is open. The names the rest of the program uses for these
// values (`manuscriptArea`, `PagePtr`, `NumPages`, `StaveInstrument`, ...) are references bound to
// its members; `g_Document` itself never moves. A loader fills a scratch ScoreDocument and, only
// when everything has been read and checked, swaps it with `g_Document`.
#pragma once
#include <cstdint>

#include "host/core/MacTypes.h"

// Channel 0 is the base stave; channels 1..12 are the stave positions of a system.
constexpr int kScoreChannels = 13;
// Entries in the per-channel tables of the score set.
constexpr int kChannelEntries = 16;
// Slots per page in the page table and entries in the stave settings tables.
constexpr int kChannelSlots = 15;
// Pages the page table holds.
constexpr int kMaxPages = 20;
// The page table holds kMaxPages pages plus one more row: the starts of the page after the
// last one (the end of the last page) are kept there when a page is added or edited.
constexpr int kPagePtrEntries = (kMaxPages + 1) * kChannelSlots;
// UTF-16 units of one stave (instrument) name, terminator included.
constexpr int kStaveNameUnits = 128;

// The stream version new scores are built in.
constexpr uint8_t OutputScoreVersion = 5;

// One entry of the page list kept with the score: the page's store folder, a 16-bit value kept
// with it, and the page's id. An unused entry is (0xFFFF, 0, 0xFFFFFFFF).
struct PageListEntry {
  uint16_t folder = 0xFFFF;
  uint16_t value = 0;
  uint32_t pageId = 0xFFFFFFFFu;
};

struct ScoreDocument {
  // --- stave channels (score set) ---
  uint8_t* manuscriptArea[kChannelEntries] = {};   // bytes of each channel, null without a block
  Handle manuscriptArea_H[kChannelEntries] = {};   // the locked handle owning each block
  int32_t manuscriptPtr[kChannelEntries] = {};     // used length of each channel

  // --- page table ---
  // PagePtr[(p - 1) * kChannelSlots + c]: offset where page p (from 1) begins in channel c.
  int32_t PagePtr[kPagePtrEntries] = {};
  int32_t NumPages = 0;     // 0..20
  int32_t CurrentPage = 0;  // page shown, from 1; 0 when none

  // --- stave settings per channel ---
  char16_t StaveInstrument[kChannelSlots][kStaveNameUnits] = {};
  int32_t StaveNumLines[kChannelSlots] = {};
  int32_t CurlyBracketId[kChannelSlots] = {};
  int32_t ThickSqBracketId[kChannelSlots] = {};
  int32_t ThinSqBracketId[kChannelSlots] = {};
  bool TabStave[kChannelSlots] = {};
  bool SmallStave[kChannelSlots] = {};
  bool InvisibleStave[kChannelSlots] = {};

  // --- file-level values ---
  int32_t DocPageSizeX = 0;  // page width, units of 0.2 mm
  int32_t DocPageSizeY = 0;  // page height
  int32_t StaveSize = 0;     // largest average stave height, capped at 255
  int32_t StaveWidth = 0;    // widest stave
  uint8_t CurrentScoreVersion = OutputScoreVersion;
  int32_t pageids[kMaxPages] = {};
  int32_t ScoreId[kMaxPages] = {};
  PageListEntry PageList[kMaxPages] = {};

  ScoreDocument();
  ~ScoreDocument();
  ScoreDocument(const ScoreDocument&) = delete;
  ScoreDocument& operator=(const ScoreDocument&) = delete;
  // Moving takes over the other document's blocks; the other is left empty.
  ScoreDocument(ScoreDocument&& other) noexcept;
  ScoreDocument& operator=(ScoreDocument&& other) noexcept;

  // Exchanges every member, channel handles included.
  void swap(ScoreDocument& other) noexcept;
  // Frees every channel block and resets every value to that of a new, empty score.
  void clear();

  // Copies the stave settings of channel `from` of `source` (line count, bracket ids, tablature,
  // small and invisible flags; not the name) to channel `to` of this document.
  void copyStaveSettings(const ScoreDocument& source, int from, int to);
  // Exchanges the stave settings (as above) of channels a and b.
  void swapStaveSettings(int a, int b);

  // Used bytes of channel c (0 when c is out of range).
  int32_t channelLength(int c) const;
  // Start of page p (from 1) in channel c.
  int32_t& pageStart(int p, int c) { return PagePtr[(p - 1) * kChannelSlots + c]; }
  int32_t pageStart(int p, int c) const { return PagePtr[(p - 1) * kChannelSlots + c]; }
};

// The open score.
inline ScoreDocument g_Document;
// The open score has no unsaved changes (start-up clears it; saving the score or exporting it
// in the save format sets it).
inline bool outputSaved = false;

// The open score under the names the rest of the program uses.
inline auto& manuscriptArea = g_Document.manuscriptArea;
inline auto& manuscriptArea_H = g_Document.manuscriptArea_H;
inline auto& manuscriptPtr = g_Document.manuscriptPtr;
inline auto& PagePtr = g_Document.PagePtr;
inline int32_t& NumPages = g_Document.NumPages;
inline int32_t& CurrentPage = g_Document.CurrentPage;
inline auto& StaveInstrument = g_Document.StaveInstrument;
inline auto& StaveNumLines = g_Document.StaveNumLines;
inline auto& CurlyBracketId = g_Document.CurlyBracketId;
inline auto& ThickSqBracketId = g_Document.ThickSqBracketId;
inline auto& ThinSqBracketId = g_Document.ThinSqBracketId;
inline auto& TabStave = g_Document.TabStave;
inline auto& SmallStave = g_Document.SmallStave;
inline auto& InvisibleStave = g_Document.InvisibleStave;
inline int32_t& DocPageSizeX = g_Document.DocPageSizeX;
inline int32_t& DocPageSizeY = g_Document.DocPageSizeY;
inline int32_t& StaveSize = g_Document.StaveSize;
inline int32_t& StaveWidth = g_Document.StaveWidth;
inline uint8_t& CurrentScoreVersion = g_Document.CurrentScoreVersion;
inline auto& pageids = g_Document.pageids;
inline auto& ScoreId = g_Document.ScoreId;
inline auto& PageList = g_Document.PageList;

// Channels of the page shown, base stave included: stave channels 1 .. count - 1 are in use.
// Read from the open page's record.
int OpenPageChannelCount();
