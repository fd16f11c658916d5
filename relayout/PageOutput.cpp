/*
 * Turns planned systems into a finished page and adds it to the open score. For each system the
 * stave records are filled in, the layout writes its symbols and notes into work arrays, and these
 * are converted into temporary channels, one per score channel. The first page also gets the
 * absolute texts; then the page is finished and its channels are copied into the score's own. The
 * page geometry in openScan must be set before rendering, since positions are worked out from its
 * resolution and size.
 */
#include "relayout/PageOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "assembly/ChannelWriter.h"
#include "assembly/CleanUp.h"
#include "assembly/GroupObjects.h"
#include "assembly/PageFinish.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "pages/PageList.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "reading/StaveGeometry.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"
#include "records/ReadingGlobals.h"
#include "records/ReadingSession.h"
#include "records/ScoreDocument.h"
#include "relayout/SystemLayout.h"

namespace {

constexpr int kMsgNoWorkArrays = 458;
constexpr int kPageStaves = 13;

double dpi() { return double(openScan.scannedDpi); }
// Converts millimetres to pixels and drops the fraction: 25 mm at 300 dpi is 295.3, so 295.
int16_t px(double mm) { return int16_t(mm * dpi() / 25.4); }

}  // namespace

void SetPageData(const ReScorePageSize* size, bool portrait) {
  imageexists = false;
  for (readscanattr* r : {&openScan, &readScan}) {
    r->scannedDpi = 300;
    r->imageArea = nullptr;
  }
  // Size and stave data are set while the score has no pages; later pages keep them.
  if (NumPages == 0) {
    // Page sizes are in fifths of a millimetre, so the default is 210 by 297 mm. The factor 127 is
    // 25.4 times 5, which makes a given size one in inches.
    float w = 1050, h = 1485;
    if (size) {
      w = size->width * 127.0f;
      h = size->height * 127.0f;
    }
    if (!portrait) std::swap(w, h);
    openScan.pageWidth = int32_t(w);
    openScan.pageHeight = int32_t(h);
    StaveSize = int32_t(5 * g_staveHeight);
    StaveWidth = 4000;
    // One more than the staves of a system, because slot 0 of the stave tables is the system stave
    // and the real staves start at 1.
    openScan.scoreStaves = readScan.scoreStaves = g_numStavesPerSystem + 1;
  }
  // The score window's zoom and the factors from page pixels to page units follow the virtual
  // page's resolution and stave size; the reading progress starts afresh.
  if (StaveSize > 0) outimageZoom = screen_delta.y * 1200.0 / (dpi() / 254.0 * StaveSize);
  readSession.impixtomm0_2 = 254.0 / dpi() * 0.5;
  impixtomm0_2 = 254.0 / dpi() * 0.5;
  greyblockn = 0;
  ngreyblocks = 1;
}

// Each stave counts its own height plus 66 percent of it above and again below: 7 mm staves need
// 16.24 mm each, so a system of two needs 32.48 mm.
double calcMinSystemHeight(double h) { return (h + 2 * h * 0.66) * g_numStavesPerSystem; }

// Fills slot 0 of the stave tables, the system stave, which has no lines and stays invisible;
// renderSystem fills the slots from 1 on.
void initSystemStave() {
  StaveNumLines[0] = 0;
  std::memset(StaveInstrument[0], 0, sizeof StaveInstrument[0]);
  Msgs_Lookup(688, StaveInstrument[0], kStaveNameUnits);
  CurlyBracketId[0] = ThickSqBracketId[0] = ThinSqBracketId[0] = 0;
  InvisibleStave[0] = true;
  SmallStave[0] = false;
  TabStave[0] = false;
}

// Clears the pointers without disposing of the handles, so it must not run while temporary
// channels are still held; dropTemporaryChannels is the one that releases them.
void setupTempManuscriptAreas() {
  for (int c = 0; c < kScoreChannels; ++c) {
    manuscriptAreaT[c] = nullptr;
    manuscriptAreaT_H[c] = nullptr;
    manuscriptPtrT[c] = 0;
  }
}

void renderAbsoluteText(KanteloObjects* objects, const AbsolutePageData* pageData, int32_t page) {
  if (page != 1 || !objects || !pageData || !pageData->textBytes) return;
  const uint8_t version = g_RescoreObjectsVersion;
  const int32_t h = textHeaderSize(version);
  const uint32_t length = pageData->textLength;
  for (uint32_t at = 0; at < length;) {
    const uint8_t* o = pageData->textBytes + at;
    if (o[0] == kEndOfPage) break;
    // The length is checked against the bytes that remain, and a result of zero or less ends the
    // walk, so a damaged object can neither run past the end nor loop forever.
    const int32_t len = objectLengthWithin(o, int32_t(length - at), version);
    if (len <= 0) break;
    // Advances before the checks below, so that each `continue` goes on with the next object.
    at += uint32_t(len);
    // The four bytes after the header hold the position, so a shorter object is skipped.
    if (objectClass(o[0]) != kClassText || len < h + 4) continue;
    uint16_t kind;
    switch (objectSubtype(o[0])) {
      case 5: kind = 1; break;
      case 6: kind = 2; break;
      case 7: kind = 3; break;
      case 8: kind = 4; break;
      case 25: kind = 17; break;
      case 17: kind = 18; break;
      default: continue;
    }
    // Both coordinates are stored low byte first.
    const int32_t x = o[h] | o[h + 1] << 8;
    const int32_t y = o[h + 2] | o[h + 3] << 8;
    const std::u16string text = textOf(o, version);
    // Scales from the old page size to the new one; an unknown old size leaves the position
    // unscaled.
    const float sx = pageData->pageWidth > 0 ? float(openScan.pageWidth) / float(pageData->pageWidth) : 1.0f;
    const float sy = pageData->pageHeight > 0 ? float(openScan.pageHeight) / float(pageData->pageHeight) : 1.0f;
    const float d = float(dpi());
    // Goes from fifths of a millimetre to pixels: 500 units at 300 dpi and scale 1 are 100 mm, or
    // 1181 pixels.
    const int32_t xPix = int32_t(std::lround(float(x) * sx * d / 25.4f / 5.0f));
    const int32_t yPix = int32_t(std::lround(float(y) * sy * d / 25.4f / 5.0f));
    auto fill = [&](auto& t, size_t units) {
      std::memset(&t, 0, sizeof t);
      // One unit stays free for the terminator, which the memset has already written.
      const size_t n = std::min(text.size(), units - 1);  // long texts are cut to the record
      std::copy_n(text.begin(), n, t.text);
      t.kind = kind;
      t.left = int16_t(xPix);
      // The box is an estimate, not measured text: it reaches 2 mm up from the anchor and is 1 mm
      // wide per character.
      t.top = int16_t(yPix - 2 * d / 25.4);
      t.right = int16_t(double(text.size()) * d / 25.4 + xPix);
      t.bottom = t.anchorY = int16_t(yPix);
    };
    int32_t& n16 = objects->counts[kCountText16];
    int32_t& n256 = objects->counts[kCountText256];
    // A short text goes to the long list when the short list is full, and is dropped when both are
    // full.
    if (text.size() <= 15 && n16 <= kMaxKanteloText16 - 1) fill(objects->texts16[n16++], kText16Units);
    else if (n256 <= kMaxKanteloText256 - 1) fill(objects->texts256[n256++], kText256Units);
  }
}

bool renderSystem(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                  signed char* transpose, KanteloObjects* objects, int32_t systemIndex, double width, int32_t* y,
                  int16_t* rowHeights, int16_t* rowTops, double coefficient) {
  const int n = g_numStavesPerSystem;
  // Each system takes the next n rows: with five staves, system 2 starts at row 10 and would end
  // at 15, past the 12 rows.
  const int first = systemIndex * n;
  // A page holds 12 stave rows: a system past them is not written here, and the music it would
  // hold is not finished but goes on from where the layout stands.
  if (first + n > kMaxPageRows) return false;
  const double pageWidthMm = openScan.pageWidth / 5.0;
  for (int k = 1; k <= n; ++k) {
    const int t = g_trackForStaveNum[k - 1];
    stave& s = objects->staves[first + k - 1];
    std::memset(&s, 0, sizeof s);
    s.left = px(g_MarginLeft);
    s.right = px(pageWidthMm - g_MarginRight);
    s.centreX = int16_t((s.left + s.right) / 2);
    // `*y` grows by a row height after each stave, so rowTops is the offset inside the stave's own
    // row, not from the top of the system. The caller passes the same `y` on, and the next system
    // starts below this one.
    s.top = int16_t(*y + rowTops[k - 1]);
    s.bottom = int16_t(s.top + g_staveHeight * dpi() / 25.4);
    s.centreTop = s.top;
    s.rightTop = s.top;
    s.lines = int16_t(lv->numLines[t]);
    s.thickness = 1;
    s.system = int16_t(systemIndex);
    s.inSystem = int16_t(k);
    // 1 marks a tablature stave, 2 a stave of at most three lines, 0 any other.
    s.kind = lv->tabStave[t] ? 1 : (lv->numLines[t] <= 3 ? 2 : 0);
    // Five lines have four gaps, hence a quarter of the height: a 7 mm stave has gaps of 1.75 mm,
    // about 20.7 pixels at 300 dpi.
    s.gap = (lv->tabStave[t] ? g_staveHeight / 3 : g_staveHeight * 0.25) * dpi() / 25.4;
    s.innerRight = s.innerLeft = -1;
    // The same geometry goes into the page's stave list, from which renderPage later extends the
    // stave lists of both scans.
    StaveData& p = pagestaves[first + k - 1];
    p = StaveData{s.left, s.top, s.right, s.bottom, 0, s.system, s.lines, s.thickness, s.centreX, s.centreTop,
                  s.rightTop, s.kind, s.gap, -1, -1};
    pagenstaves = first + k;
    StaveNumLines[k] = lv->numLines[t];
    CurlyBracketId[k] = ThickSqBracketId[k] = ThinSqBracketId[k] = 0;
    InvisibleStave[k] = false;
    SmallStave[k] = lv->smallStave[t] != 0;
    TabStave[k] = lv->tabStave[t];
    *y += rowHeights[k - 1];
  }
  const uint32_t tracks = std::min<uint32_t>(tonquillTracks.numTracks, kMaxNoteTracks);
  for (uint32_t t = 0; t < tracks; ++t) {
    if (tonquillTracks.tracks[t].trackFlags & kTrackLeftOut) continue;
    // The added 1 skips the system stave in slot 0.
    const int position = g_staveNumForTrack[t] + 1;
    if (position < kChannelSlots) std::memcpy(StaveInstrument[position], lv->staveName[t], sizeof lv->staveName[t]);
  }
  double remaining = 0;
  const bool result = layoutSystem(lv, startPos, timeSigPending, transpose, objects, &objects->staves[first], width,
                                   coefficient, rowHeights, rowTops, &remaining, true);
  // Must run before the conversion below, which reads the symbols and notes and after which their
  // counts are cleared.
  setSymbolSameTimeFlags(objects->symbols, &objects->counts[kCountSymbols], objects->notes,
                         &objects->counts[kCountNotes]);
  MakeInternalFormat(objects->symbols, objects->counts[kCountSymbols], objects->notes, objects->counts[kCountNotes],
                     objects->slurs, objects->hairpins, objects->texts16, &objects->counts[kCountText16],
                     objects->texts256, &objects->counts[kCountText256], objects->frames,
                     &objects->counts[kCountFrames], objects->staves, first, first + n);
  // The next system reuses the same arrays and would otherwise convert these objects a second
  // time.
  for (int c : {kCountSymbols, kCountNotes, kCountSlurs, kCountText16, kCountText256, kCountFrames})
    objects->counts[c] = 0;
  return result;
}

namespace {

// Drops the temporary channels of a page that does not go into the score.
void dropTemporaryChannels() {
  for (int c = 0; c < kScoreChannels; ++c) {
    // The handle is disposed of before the pointers are cleared, since clearing first would lose
    // it.
    if (manuscriptAreaT_H[c]) DisposeManHandleT(c);
    manuscriptAreaT[c] = nullptr;
    manuscriptAreaT_H[c] = nullptr;
    manuscriptPtrT[c] = 0;
  }
}

}  // namespace

PageWrite renderPage(LayoutVariables* lv, uint32_t startPos[kMaxNoteTracks][1][2], bool* timeSigPending,
                     signed char* transpose, double width, const SystemPlan* plan, int16_t* rowHeights,
                     int16_t* rowTops, const AbsolutePageData* pageData, bool* finished) {
  *finished = false;
  // A score holds 20 pages: a further page fails, so that smaller staves are tried.
  if (NumPages >= kMaxPages) return PageWrite::kFailed;
  std::vector<symbol> symbols;
  std::vector<note> notes;
  std::vector<slurtie> slurs;
  std::vector<hairpin> hairpins;
  std::vector<text16> texts16;
  std::vector<text256> texts256;
  std::vector<guitarframe> frames;
  try {
    symbols.resize(1040);
    notes.resize(4112);
    slurs.resize(528);
    hairpins.resize(784);
    texts16.resize(1296);
    texts256.resize(272);
    frames.resize(144);
  } catch (const std::bad_alloc&) {
    // This failure also sets `finished`, unlike the other failures here, which leave it false, so
    // the caller can tell them apart.
    Msgs_Report(0, kMsgNoWorkArrays);
    *finished = true;
    return PageWrite::kFailed;
  }
  int32_t counts[kKanteloCountEntries] = {};
  stave staves[kPageStaves] = {};
  KanteloObjects objects{symbols.data(), notes.data(), slurs.data(), hairpins.data(), texts16.data(),
                         texts256.data(), frames.data(), counts, staves};

  const int page = NumPages + 1;
  readPage.store(page);
  readScan.nObjectRects = 0;
  g_MarginLeft = 25;
  g_MarginRight = 20;
  g_MarginTop = g_MarginBottom = 20;
  // The first page keeps the old top and bottom margins, scaled to the new height but never under
  // 20 mm: a stored 150 is 30 mm at equal heights.
  if (page == 1 && pageData && pageData->pageHeight > 0) {
    const double scale = double(openScan.pageHeight) / double(pageData->pageHeight);
    g_MarginTop = std::max(pageData->margins[0] / 5.0 * scale, 20.0);
    g_MarginBottom = std::max(pageData->margins[2] / 5.0 * scale, 20.0);
  }
  pagenstaves = 0;
  int32_t y = px(g_MarginTop);
  bool result = false;
  for (size_t k = 0; k < plan->size(); ++k) {
    // The row arrays run through the whole page, stave by stave, so system k starts at k times the
    // staves per system.
    const int offset = int(k) * g_numStavesPerSystem;
    // Each call continues from the positions the one before left in startPos, and the last
    // system's result decides whether the music is finished.
    result = renderSystem(lv, startPos, timeSigPending, transpose, &objects, int32_t(k), width, &y,
                          rowHeights + offset, rowTops + offset, (*plan)[k].coefficient);
  }
  if (pageData) {
    renderAbsoluteText(&objects, pageData, page);
    // Only the text channel takes them: a whole conversion would also close a system, an empty
    // one, on every stave channel.
    GroupConversion base;
    base.texts16 = texts16.data();
    base.nTexts16 = &counts[kCountText16];
    base.texts256 = texts256.data();
    base.nTexts256 = &counts[kCountText256];
    MakeInternalBaseStave(base);
    counts[kCountText16] = counts[kCountText256] = 0;
  }
  FinishPage();

  // Room in every channel first: the page goes into all channels or none.
  for (int c = 0; c < kScoreChannels; ++c) {
    // The 1 is for the end-of-page mark added below. Nothing in the score has been changed by the
    // splice yet, so a failure needs no undoing there.
    if (!MoreManMemT(c, 32) || !MoreManMem(c, manuscriptPtrT[c] + 1 + 128 + 128)) {
      dropTemporaryChannels();
      return PageWrite::kFailed;
    }
  }
  NumPages = page;
  int32_t used[kScoreChannels];
  // The used lengths are saved so that they can be put back, along with the page count, if
  // SetStaveInfo fails.
  std::copy(manuscriptPtr, manuscriptPtr + kScoreChannels, used);
  if (!SetStaveInfo()) {
    NumPages = page - 1;
    std::copy(used, used + kScoreChannels, manuscriptPtr);
    dropTemporaryChannels();
    return PageWrite::kFailed;
  }
  CurrentPage = page;
  // The document size is the largest width and the largest height of its pages, started afresh by
  // page 1.
  if (page == 1 || openScan.pageWidth > DocPageSizeX) DocPageSizeX = openScan.pageWidth;
  if (page == 1 || openScan.pageHeight > DocPageSizeY) DocPageSizeY = openScan.pageHeight;
  openScan.pageOffsetX = openScan.pageOffsetY = 0;

  openScan.nObjectRects = readScan.nObjectRects;
  std::memcpy(openScan.objectRects, readScan.objectRects, sizeof openScan.objectRects);
  std::memcpy(openScan.objectValues, readScan.objectValues, sizeof openScan.objectValues);
  // Page 1 starts the stave lists anew; later pages append to them.
  if (page == 1) openScan.nStaves = readScan.nStaves = 0;
  for (int i = 0; i < pagenstaves && i < kPageStaves; ++i) {
    for (readscanattr* r : {&openScan, &readScan})
      if (r->nStaves < kPageMaxStaves) r->staves[r->nStaves++] = pagestaves[i];
  }

  for (int c = 0; c < kScoreChannels; ++c) {
    manuscriptAreaT[c][manuscriptPtrT[c]++] = kEndOfPage;
    const int32_t len = manuscriptPtrT[c];
    // The page goes in at its recorded offset, and whatever stands there is moved up by `len`
    // first. With offset 100, 100 bytes used and a page of 40, nothing moves, the page fills 100
    // to 139 and the end mark lands at 140.
    const int32_t off = PagePtr[(page - 1) * kChannelSlots + c];
    int32_t& usedLen = manuscriptPtr[c];
    std::memmove(manuscriptArea[c] + off + len, manuscriptArea[c] + off, size_t(std::max(0, usedLen - off)));
    usedLen += len;
    std::memcpy(manuscriptArea[c] + off, manuscriptAreaT[c], size_t(len));
    // Offsets of later pages would shift by the same length; since the new page is the last one,
    // this loop has no turns here.
    for (int q = NumPages - 1; q >= page; --q)
      PagePtr[q * kChannelSlots + c] = PagePtr[(q - 1) * kChannelSlots + c] + len;
    manuscriptArea[c][usedLen++] = kEndOfData;
  }
  dropTemporaryChannels();

  ScoreId[page - 1] = -1;
  pageids[page - 1] = -1;
  uint16_t number = 0x1000;
  // Looks for a folder number no other page uses, and starts over after each increase because an
  // entry already passed may hold the new number. With 0x1000 and 0x1001 taken, the page gets
  // 0x1002. Its own entry is skipped, as it is about to be replaced.
  for (bool clash = true; clash;) {
    clash = false;
    for (int q = 0; q < NumPages; ++q)
      if (q != page - 1 && PageList[q].folder == number) {
        ++number;
        clash = true;
        break;
      }
  }
  PageList[page - 1] = PageListEntry{number, uint16_t(openScan.scannedDpi), uint32_t(createUniqueGlobalScanId())};
  // Comes last, once the channels, offsets and page list entry all describe the new page.
  pagestore::storePageData(true, true, nullptr);
  *finished = result;
  return PageWrite::kWritten;
}
