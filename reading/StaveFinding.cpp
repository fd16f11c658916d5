/*
 * Finds the staves of a 1-bit page with the Vendrel engine and turns them into stave records plus
 * a table of line heights in the page record. The engine is started, given the bitmap, run and
 * queried under guards, since its calls may unwind; then the staves are grouped into systems,
 * those with few lines are dropped and warning bits are worked out. makeStaveData runs this for
 * the page shown and stores the result, while a record of the reading task gets its outcome
 * through notes instead of dialogs. Further down, a placed stave can be fitted to the ink by
 * scoring trial lines and columns. The table offsets are relative to a stave's top, so table, top
 * and ends have to change together.
 */
#include "reading/StaveFinding.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/mscript.h"
#include "Code/Vendrel/onebpp.h"
#include "Code/Vendrel/stavequery.h"
#include "Code/Vendrel/vendrel.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "document/PageReadingHooks.h"
#include "platform/Choices.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "reading/PageIntake.h"
#include "reading/ReadingState.h"
#include "reading/StaveGeometry.h"

namespace {

// Ink pixels in a byte.
int Darkness(uint8_t byte) { return std::popcount(unsigned(byte)); }

// Halves with odd values rounded away from zero: 5 gives 3, 4 gives 2.
int Half(int v) { return (v + (v % 2)) / 2; }

// Stave finding for the reading task's record reports through the task's grey blocks and its
// notes; for any other record it reports to the person on the main thread.
bool OnReadingTask(const readscanattr* rs) { return rs->user == PageRecordUser::kReading; }

// The engine's progress goes to the reading task's grey blocks or to the progress dialog.
void TaskProgress(int percent) { updateGreyBlocks(percent); }
void DialogProgress(int percent) { UpdateProgressDialog(percent); }
// The engine's cancellation poll: 0 stops it.
int EngineCancel(int flag) { return MTcheck(unsigned(flag)) ? 1 : 0; }

// A stop the engine's entry point unwound from: a broken internal check or an exhausted heap.
// A stop asked for by the cancellation poll leaves no error behind.
bool EngineFailed() { return environ_lasterror().tag != nullptr; }

// The stave tags the engine's stave finder ends with when the page holds no usable stave.
bool NoStavesTag(errortag tag) {
  // Both tags mean that the search itself finished, so FindStaves treats them as a completed run
  // with no staves and not as a failure.
  return tag != nullptr && (std::string_view(tag) == "Xnostaves" || std::string_view(tag) == "Xbigstaves");
}

// Reads one engine stave (or the two halves a and b of one stave side by side) into st[at] and
// line-table entry `at` of rs. Engine queries may unwind; the caller runs this guarded.
void TakeEngineStave(int a, int b, stave& s, int at, readscanattr* rs) {
  // The table has room for kPageMaxStaveLines lines per stave, so further engine lines are dropped
  // here.
  const int lines = std::min(findstav_noflines(a), kPageMaxStaveLines);
  s.lines = int16_t(lines);
  s.slope = 0;
  s.kind = lines == 4 || lines == 6 ? kStaveTablature : lines <= 3 ? kStaveFewLines : kStaveNormal;
  s.gap = 0;
  s.system = int16_t(findstav_systemnum(a));
  // Keeps the line index at 0 when the engine reports no lines.
  const int last = std::max(lines - 1, 0);
  if (b >= 0) {
    // The right or left half may have fewer lines than a; lines it lacks take the heights of its
    // last line.
    const int lastB = std::min(last, findstav_noflines(b) - 1);
    const int leftA = findstav_leftposn(a), rightA = findstav_rightposn(a);
    const int leftB = findstav_leftposn(b), rightB = findstav_rightposn(b);
    s.left = int16_t(std::min(leftA, leftB));
    s.right = int16_t(std::max(rightA, rightB));
    s.top = int16_t(std::min(findstav_lineposn(a, 0, 0), findstav_lineposn(b, 0, 0)));
    s.bottom = int16_t(std::max(findstav_lineposn(a, last, 0), findstav_lineposn(b, lastB, 0)));
    // Sums line thickness and edge deviation of both halves in fixed point and halves the total
    // before rounding to pixels, which gives their mean.
    s.thickness = int16_t(fxdpttoint((findstav_linethickness(a) + findstav_lineedgestddev(a) +
                                      findstav_linethickness(b) + findstav_lineedgestddev(b)) /
                                     2));
    // The two inner ends bound the stretch between the halves; a stave in one piece has -1 in
    // both.
    s.innerRight = int16_t(std::min(rightA, rightB));
    s.innerLeft = int16_t(std::max(leftA, leftB));
    for (int j = 0; j < lines; ++j)
      for (int k = 0; k < kStaveLineSamples; ++k) {
        // Samples are spread evenly from the left end, k * width / kStaveLineSamples rounded to a
        // pixel, so the right end itself is not sampled.
        const int x = s.left + int(k * double(s.right - s.left) / kStaveLineSamples + 0.5);
        int y;
        // Each column is asked of the half that covers it. A column between the halves takes a's
        // height at its last column, as neither half has a line there.
        if (leftA <= x && x < rightA)
          y = findstav_lineposn(a, j, x);
        else if (leftB <= x && x < rightB)
          y = findstav_lineposn(b, std::min(j, lastB), x);
        else
          y = findstav_lineposn(a, j, rightA - 1);
        // Heights are stored relative to the stave's top, so the table stays right if the whole
        // stave moves up or down.
        rs->staveLineY[at][j][k] = int16_t(y - s.top);
      }
  } else {
    s.left = int16_t(findstav_leftposn(a));
    s.right = int16_t(findstav_rightposn(a));
    s.top = int16_t(findstav_lineposn(a, 0, 0));
    s.bottom = int16_t(findstav_lineposn(a, last, 0));
    s.thickness = int16_t(fxdpttoint(findstav_linethickness(a) + findstav_lineedgestddev(a)));
    // -1 marks a stave without an inner gap.
    s.innerRight = s.innerLeft = -1;
    const double step = double(s.right - s.left) / kStaveLineSamples;
    for (int j = 0; j < lines; ++j)
      for (int k = 0; k < kStaveLineSamples; ++k)
        rs->staveLineY[at][j][k] = int16_t(findstav_lineposn(a, j, s.left + int(k * step + 0.5)) - s.top);
  }
  s.centreX = int16_t((s.left + s.right) / 2);
  // The three-point curve is left flat, because the line table filled above already carries the
  // engine's real slope and bend.
  s.centreTop = s.rightTop = s.top;
  rs->staveLinesBuilt[at] = 1;
  rs->staveLinesDoubtful[at] = 0;
}

// Replaces the engine's system numbers: a stave joins the system above when ink joins its left
// end to the stave above over at least 90 % of the gap between them.
void GroupSystems(const uint8_t* image, int rowBytes, int width, int height, int resolution, stave* st, int count,
                  readscanattr* rs) {
  if (count <= 0) return;
  // A sixteenth of an inch: 18 pixels at 300 dpi.
  const int margin = resolution / 16;
  int system = 0, first = 0;
  st[0].system = 0;
  int minL = st[0].left, maxR = st[0].right;
  for (int k = 1; k < count; ++k) {
    minL = std::min<int>(minL, st[k].left);
    maxR = std::max<int>(maxR, st[k].right);
    // The strip starts on a byte boundary because the rows are tested a whole byte at a time.
    const int x0 = std::max(0, minL - margin) / 8 * 8;
    const int x1 = std::min(st[k].left + margin, width);
    int rows = 0;
    // Walks the rows from this stave's top up to just below the stave above, d rows in all. Rows
    // off the page are not counted as joined but still belong to d.
    for (int y = st[k].top; y > st[k - 1].bottom; --y) {
      if (y < 0 || y >= height) continue;
      const uint8_t* row = image + long(y) * rowBytes;
      for (int x = x0; x < x1; x += 8)
        if (row[x / 8] != 0) {
          ++rows;
          break;
        }
    }
    const int d = st[k].top - st[k - 1].bottom;
    // A gap of 40 rows needs 36 with ink: 36 * 100 / 40 is 90, while 35 gives 87. Staves that
    // touch or overlap (d <= 0) start a new system.
    if (d > 0 && rows * 100 / d >= 90) {
      st[k].system = int16_t(system);
      // The new member may have widened the system, so its earlier staves are checked again too.
      // An end more than the margin short is moved to the common edge, and the built flag is
      // cleared because the samples were spaced over the old width.
      for (int j = first; j <= k; ++j) {
        if (st[j].left > minL + margin) {
          st[j].left = int16_t(minL);
          rs->staveLinesBuilt[j] = 0;
        }
        if (st[j].right < maxR - margin) {
          st[j].right = int16_t(maxR);
          rs->staveLinesBuilt[j] = 0;
        }
      }
    } else {
      st[k].system = int16_t(++system);
      // The next system starts from this stave's own edges, so the widths of the system above
      // don't carry over.
      first = k;
      minL = st[k].left;
      maxR = st[k].right;
    }
  }
}

// Removes record i with its line-table entry and flags, moving the later ones down one place.
void RemoveStave(stave* st, int& count, int i, readscanattr* rs) {
  // Record, flags and line heights share one index and have to move together, or a stave would be
  // paired with another stave's lines.
  for (int k = i; k + 1 < count; ++k) {
    st[k] = st[k + 1];
    rs->staveLinesBuilt[k] = rs->staveLinesBuilt[k + 1];
    rs->staveLinesDoubtful[k] = rs->staveLinesDoubtful[k + 1];
    std::memcpy(rs->staveLineY[k], rs->staveLineY[k + 1], sizeof rs->staveLineY[k]);
  }
  --count;
}

// The progress dialog and wait cursor of stave finding for the page shown, closed on every exit.
class ProgressScope {
 public:
  // With open false the whole object does nothing, which lets FindStaves declare it for every kind
  // of record.
  explicit ProgressScope(bool open) : open_(open) {
    if (!open_) return;
    char16_t text[256];
    Msgs_Lookup(kMessageFindingStaves, text, 256);
    OpenProgressDialog(text, true, true, false);
    Hourglass_On();
  }
  void Close() {
    if (!open_) return;
    // Cleared first so that a second call, such as the destructor's after an early Close, doesn't
    // close the dialog or release the hourglass twice.
    open_ = false;
    CloseProgressDialog();
    Hourglass_Off();
  }
  ~ProgressScope() { Close(); }

 private:
  bool open_;
};

}  // namespace

// Drops the staves with few lines first, so the later tests judge what is left. A page that held
// nothing but such staves therefore also gets the no-staves bit. The few-lines bit alone does not
// set *warned.
uint32_t StaveWarnings(stave* st, int* count, bool ranToEnd, readscanattr* rs, bool* warned) {
  uint32_t bits = 0;
  *warned = false;
  bool removed = false;
  for (int i = 0; i < *count;)
    if (st[i].lines <= 3) {
      // i stays where it is, since the next stave has just moved into this place.
      RemoveStave(st, *count, i, rs);
      removed = true;
    } else {
      ++i;
    }
  if (removed && ShowPercussionStavesWarningOn()) bits |= kStaveWarningFewLines;
  if (ranToEnd && *count == 0) {
    bits |= kStaveWarningNoStaves;
    *warned = true;
  }
  if (ShowBadStavesWarningOn())
    for (int i = 0; i < *count; ++i)
      if (rs->staveLinesDoubtful[i]) {
        bits |= kStaveWarningBadStaves;
        *warned = true;
        break;
      }
  // Without a text buffer checkResolution gives its verdict and writes no message.
  if (!checkResolution(nullptr, st, *count)) {
    bits |= kStaveWarningResolution;
    *warned = true;
  }
  return bits;
}

// Returns true when the search ran through the page, even if it found no stave; false means blank
// or unusable input, a failure or a stop. st must have room for kMaxPageStaves + 1 records, as one
// too many is read before the list is cut.
bool FindStaves(const char* image, int wordsPerRowMinusOne, int, stave* st, int* count, readscanattr* rs,
                StaveFindingNotes* notes) {
  StaveFindingNotes local;
  StaveFindingNotes& out = notes ? *notes : local;
  out = StaveFindingNotes{};
  *count = 0;
  const bool task = OnReadingTask(rs);
  if (task) {
    // The grey blocks are set to run from 0 to 100, so the engine's percentages can be passed on
    // as they come.
    greyblockn = 0;
    ngreyblocks = 100;
    updateGreyBlocks(0);
  }
  ProgressScope progress(rs->user == PageRecordUser::kShown);
  const auto* pixels = reinterpret_cast<const uint8_t*>(image);
  // The row length arrives as words less one, the way a sprite header holds it: 77 means 78 words,
  // or 312 bytes.
  const int rowBytes = (wordsPerRowMinusOne + 1) * 4;
  // The stated width may not reach past the stored row, or pixel reads would run into the next
  // one.
  const int width = std::min(rs->imageInfo.width, rowBytes * 8);
  const int height = rs->imageInfo.height;
  const int resolution = rs->scannedDpi;
  if (pixels == nullptr || width <= 0 || height <= 0) return false;

  // A page without ink has no staves.
  bool ink = false;
  for (int y = 0; y < height && !ink; ++y) {
    const uint8_t* row = pixels + long(y) * rowBytes;
    for (int x = 0; x < width / 8; ++x)
      if (row[x] != 0) {
        ink = true;
        break;
      }
  }
  if (!ink) return false;

  if (InitialiseVendrel() != 0) {
    DeinitialiseVendrel();
    // Closed before the error is reported, so that the progress dialog and hourglass are gone when
    // the message appears.
    progress.Close();
    out.initialisationFailed = true;
    if (!task) Error_Report(0, kEngineInitialisationFailed);
    return false;
  }
  // The page-list entry whose flags a main-thread search reads and updates.
  const int entry = rs->scanEntry;
  // The reading task takes the dotted-line choice from an atomic and leaves the page list alone; a
  // main-thread search reads the flag of its own list entry.
  bool dotted;
  if (task)
    dotted = g_ReadingDottedStavelinePaper.load(std::memory_order_relaxed);
  else
    dotted = entry >= 0 && entry < nScans && (ScanList[entry].flags & kScanDottedStaves) != 0;

  bool ranToEnd = false;
  bool failed = false;
  // Dotted paper passes a fiftieth of an inch (6 pixels at 300 dpi) to the set-up; solid lines
  // pass 0. A non-null tag means that the set-up unwound.
  errortag tag = environ_guard(
      [&] { return onebpp_kantelobmpsetup(pixels, width, height, dotted ? resolution / 50 : 0); });
  if (tag != nullptr) {
    failed = true;
  } else {
    const int result = VendrelFindFiveLineStaves(true, task ? TaskProgress : DialogProgress, EngineCancel);
    if (result == 0) {
      ranToEnd = true;
    } else if (NoStavesTag(environ_lasterror().tag)) {
      // The finder ran through the page and found no stave it could keep.
      ranToEnd = true;
    } else {
      // Tells a real engine error from a cancellation: a cancelled run leaves no tag, so it counts
      // as stopped but not as failed.
      failed = EngineFailed();
      out.stopped = true;
    }
  }
  // After a no-staves tag the run counts as complete, but the tag is still set, so the engine is
  // not queried and the count stays 0.
  if (ranToEnd && environ_lasterror().tag == nullptr) {
    const environ_error error = environ_run([&] {
      const int engineStaves = findstav_nofstaves();
      for (int i = 0; i < engineStaves; ++i) {
        stave& s = st[*count];
        int b = -1;
        if (i + 1 < engineStaves) {
          // The next stave is taken as the other half of this one when its top line lies at or
          // above this one's middle line. With five lines that is index 2, the third line; a stave
          // truly below would start lower.
          const int middle = findstav_noflines(i) / 2;
          if (findstav_lineposn(i + 1, 0, 0) <= findstav_lineposn(i, middle, 0)) b = i + 1;
        }
        TakeEngineStave(i, b, s, *count, rs);
        // The second half has been merged and must not become a stave of its own.
        if (b >= 0) ++i;
        // Position within the engine's system: 0 for its first stave, then one more than the stave
        // before.
        s.inSystem = int16_t(*count > 0 && st[*count - 1].system == s.system ? st[*count - 1].inSystem + 1 : 0);
        // The extra stave is read in full and then cut off, which is how the notes learn that the
        // page held more than the limit.
        if (++*count > kMaxPageStaves) {
          *count = kMaxPageStaves;
          out.cutToTwelve = true;
          break;
        }
      }
    });
    // Staves read before the query unwound are not kept: the failure branch below sets the count
    // back to 0.
    if (error.tag != nullptr) {
      environ_setlasterror(error);
      failed = true;
      ranToEnd = false;
    }
  }
  // Reached after success, stop and failure alike, so the bitmap set-up is undone on each of these
  // paths.
  onebpp_tidyup();
  if (!g_VendrelUseInternalStaves) DeinitialiseVendrel();

  if (failed) {
    // The engine unwound: its state is tidied up and the page keeps its flags as they were.
    *count = 0;
    progress.Close();
    out.engineFailed = true;
    out.stopped = true;
    if (!task) Msgs_Report(0, kMessageEngineStopped);
    return false;
  }
  if (!ranToEnd) *count = 0;

  // Grouping comes before the few-line staves are removed, so staves joined through such a stave
  // keep the same system number once it is gone.
  GroupSystems(pixels, rowBytes, width, height, resolution, st, *count, rs);
  progress.Close();

  bool warned = false;
  const uint32_t bits = StaveWarnings(st, count, ranToEnd, rs, &warned);
  out.flagsComputed = true;
  out.warningBits = bits;
  out.dodgy = warned;
  if (!task && entry >= 0 && entry < nScans) {
    // Replaces the warning bits alone; the page's other flags, such as the dotted-line one, are
    // kept.
    ScanList[entry].flags = (ScanList[entry].flags & ~kStaveWarningMask) | bits;
    if (warned && nDodgyPages < kMaxDodgyPages) DodgyPage[nDodgyPages++] = entry;
  }
  return ranToEnd;
}

namespace {

// Appends message or string `number`.
void AppendMessage(char16_t* text, int number) {
  char16_t buffer[512];
  Msgs_Lookup(number, buffer, 512);
  AppendText(text, buffer, kResolutionTextUnits);
}

// The digits are plain ASCII, so widening each one gives valid UTF-16. Sixteen units hold any
// 32-bit value with its sign and end mark.
void AppendNumber(char16_t* text, int value) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  char16_t wide[16];
  int i = 0;
  for (; digits[i] != 0; ++i) wide[i] = char16_t(digits[i]);
  wide[i] = 0;
  AppendText(text, wide, kResolutionTextUnits);
}

}  // namespace

// Returns true when no stave with more than three lines is 39 pixels high or less. Otherwise it
// returns false and, given a buffer, writes which staves are too small and which resolution to
// scan at.
bool checkResolution(char16_t* text, const stave* st, int count) {
  readDraw = false;
  // The staves judged: the array given, or the page shown's stored staves.
  // (The records are packed: their fields are read as values, never bound to references.)
  auto height = [&](int i) -> int {
    return st ? int(st[i].bottom) - int(st[i].top) : int(openScan.staves[i].bottom) - int(openScan.staves[i].top);
  };
  auto lines = [&](int i) -> int { return st ? int(st[i].lines) : int(openScan.staves[i].lines); };
  // For the stored staves the caller's count is ignored and the page's own is used, held to the
  // array's size.
  if (st == nullptr) count = std::clamp(openScan.nStaves, 0, kPageMaxStaves);
  int small[kPageMaxStaves + 1];
  int nSmall = 0;
  int h = 0;
  for (int i = 0; i < count && i < kPageMaxStaves + 1; ++i) {
    const int H = height(i);
    // A stored stave of height 0 says nothing about the resolution (and would divide by 0).
    if (lines(i) > 3 && H > 0 && H <= 39) {
      // Numbers are kept from 1 upwards, as they are shown to the person; h ends as the least
      // height among them.
      small[nSmall++] = i + 1;
      if (nSmall == 1 || H < h) h = H;
    }
  }
  if (nSmall == 0) return true;
  if (text == nullptr) return false;
  text[0] = 0;
  // A page from a file is named first; one just scanned has no file name to show.
  if (!justscanned) {
    char16_t drive[kSplitPathPartUnits], dir[kSplitPathPartUnits], name[kSplitPathPartUnits],
        ext[kSplitPathPartUnits];
    _wsplitpath(scannedFile, drive, dir, name, ext);
    AppendText(text, name, kResolutionTextUnits);
    AppendText(text, ext, kResolutionTextUnits);
    AppendMessage(text, 614);
  }
  const int c = openScan.scannedDpi;
  // The resolution that would make the smallest stave 40 pixels high, rounded to the nearest
  // hundred. At 200 dpi with a height of 30 this is 200 * 40 / 30 = 266, so 300.
  const int d = c * 40 / h;
  const int e = d % 100 >= 50 ? d - d % 100 + 100 : d - d % 100;
  // Rounding can land on the present resolution or below: at 200 dpi a height of 39 gives 205,
  // then 200, so 100 is added to advise 300. Advice stops at 400.
  int f = e > c ? e : c + 100;
  f = std::min(f, 400);
  // A page already at 400 dpi or more gets no advice; text then holds at most the file name and
  // message 614.
  if (f <= c) return false;

  char16_t u[64];
  Msgs_Lookup(615, u, 64);
  if (nSmall == openScan.nStaves) {
    AppendMessage(text, 498);
    AppendText(text, u, kResolutionTextUnits);
  } else {
    AppendMessage(text, nSmall > 1 ? 505 : 506);
    AppendText(text, u, kResolutionTextUnits);
    // Consecutive numbers are joined into runs. Staves 1, 2, 3 and 5 give 1, message 621, 3,
    // message 624, 5: the 2 is passed over because 3 follows it.
    for (int p = 0; p < nSmall; ++p) {
      const int number = small[p];
      if (p == 0) {
        AppendNumber(text, number);
      } else if (number == small[p - 1] + 1) {
        // Inside a run only its end is written.
        if (p + 1 < nSmall && small[p + 1] == number + 1) continue;
        AppendMessage(text, 621);
        AppendNumber(text, number);
      } else {
        AppendMessage(text, 624);
        AppendNumber(text, number);
      }
    }
    AppendText(text, u, kResolutionTextUnits);
    AppendMessage(text, nSmall > 1 ? 499 : 500);
    AppendText(text, u, kResolutionTextUnits);
  }
  // Three resolutions have messages of their own; another value, such as 350 for a page at 250
  // dpi, is written out as a number.
  switch (f) {
    case 200: AppendMessage(text, 501); AppendText(text, u, kResolutionTextUnits); AppendMessage(text, 508); break;
    case 300: AppendMessage(text, 502); AppendText(text, u, kResolutionTextUnits); AppendMessage(text, 508); break;
    case 400: AppendMessage(text, 503); AppendText(text, u, kResolutionTextUnits); AppendMessage(text, 508); break;
    default:
      AppendMessage(text, 504);
      AppendNumber(text, f);
      AppendText(text, u, kResolutionTextUnits);
      AppendMessage(text, 507);
      break;
  }
  return false;
}

// Percentage of sample points on ink along a line with the stave's curve, its left end at y0. One
// byte is tested every 64 columns, so a span of 1280 gives 20 samples, and 15 on ink score 75.
// Returns 0 when no sample falls on the image.
int StaveQuality(const uint8_t* image, int rowBytes, int16_t y0, int16_t L, int16_t R, int16_t yL, int16_t C,
                 int16_t yC, int16_t yR, const readscanattr* rs) {
  const int height = rs->imageInfo.height;
  int counted = 0, onInk = 0;
  for (int x = L; x < R; x += 64) {
    const int y = y0 + GetStaveY3(L, R, C, yL, yC, yR, x);
    // Columns off the image count as neither ink nor paper.
    if (y < 0 || y >= height - 1 || x < 0 || x / 8 >= rowBytes) continue;
    ++counted;
    // Half of the byte's eight pixels are enough, which lets a slightly broken line still count.
    if (Darkness(image[long(y) * rowBytes + x / 8]) >= 4) ++onInk;
  }
  return counted == 0 ? 0 : onInk * 100 / counted;
}

// Percentage of ink down column x over the stave's height, starting where the curved top line
// crosses it. Every second row is tested. A column that meets just the stave lines scores low and
// a bar line scores high, which the searches for the ends rely on.
int StaveQualityV(const uint8_t* image, int rowBytes, int16_t x, int16_t L, int16_t R, int16_t top,
                  int16_t bottom, int16_t C, int16_t yC, int16_t yR, const readscanattr* rs) {
  const int width = std::min(rs->imageInfo.width, rowBytes * 8);
  const int height = rs->imageInfo.height;
  if (x < 0 || x >= width - 1) return 0;
  const int y0 = top + GetStaveY3(L, R, C, top, yC, yR, x);
  int counted = 0, onInk = 0;
  for (int y = y0; y < y0 + (bottom - top); y += 2) {
    if (y < 0 || y >= height - 1) continue;
    ++counted;
    // Bit 0 is the leftmost pixel of a byte, so the shift is x % 8 without reversal.
    if ((image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1) ++onInk;
  }
  return counted == 0 ? 0 : onInk * 100 / counted;
}

namespace {

// The stave being fitted, in plain ints, with the page it lies on.
struct Fitting {
  // image, rs and the page sizes describe the page and stay fixed during a fit; the last row of
  // fields is the stave, which the Search methods change in place.
  const uint8_t* image;
  int rowBytes, width, height, res, step;
  const readscanattr* rs;
  int left, right, top, bottom, centreX, centreTop, rightTop, lines, thickness;

  // Quality of a line of the stave's top-line shape placed at y0.
  int Line(int y0) const {
    // The lines are taken as parallel, so the same curve placed at bottom scores the bottom line.
    return StaveQuality(image, rowBytes, int16_t(y0), int16_t(left), int16_t(right), int16_t(top), int16_t(centreX),
                        int16_t(centreTop), int16_t(rightTop), rs);
  }
  // The same with another curvature.
  int Curved(int y0, int cx, int ct) const {
    return StaveQuality(image, rowBytes, int16_t(y0), int16_t(left), int16_t(right), int16_t(top), int16_t(cx),
                        int16_t(ct), int16_t(rightTop), rs);
  }
  int Column(int x) const {
    return StaveQualityV(image, rowBytes, int16_t(x), int16_t(left), int16_t(right), int16_t(top), int16_t(bottom),
                         int16_t(centreX), int16_t(centreTop), int16_t(rightTop), rs);
  }
  // Row of the top line at x.
  int TopAt(int x) const { return top + GetStaveY3(left, right, centreX, top, centreTop, rightTop, x); }
  // Ink pixels of column x (rounded down to its byte) in rows y0 <= y < y1 inside the image.
  int ColumnInk(int x, int y0, int y1) const {
    // -1 for a column off the page is kept apart from 0, so that measure can leave the column out
    // instead of counting it as blank.
    x = x / 8 * 8;
    if (x < 0 || x >= width) return -1;
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      n += (image[long(y) * rowBytes + x / 8] >> (x % 8)) & 1;
    return n;
  }

  // The top line's search: the whole curve moves to the best shift within 2 steps.
  void SearchTop() {
    // A line that already scores 80 or more is left alone, so a good fit doesn't drift.
    if (Line(top) > 79) return;
    int best = 0, bestShift = 0;
    for (int y = top - 2 * step; y <= top + 2 * step; ++y) {
      const int q = Line(y);
      // Shifts scoring 60 or less are ignored. The scan runs downwards and ends at the first score
      // over 70, so it may settle before trying every shift.
      if (q > 60 && q > best) {
        best = q;
        bestShift = y - top;
        if (q > 70) break;
      }
    }
    // All three points move by the same amount, which keeps the curve's shape.
    top += bestShift;
    centreTop += bestShift;
    rightTop += bestShift;
    top = std::min(top, height - 1);
    // The stave may not turn upside down or become more than an inch high.
    bottom = std::clamp(bottom, top, top + res);
  }

  // The curvature's search over the given middle columns and middle heights.
  void SearchCurvature(const int* columns, int nColumns, int lo, int hi, int threshold) {
    // This start value doesn't block the first candidate in either use: with threshold 60 a
    // passing pair sums to at least 122 against a line of 79 or less, and with 40 to at least 82
    // against 49 or less.
    int best = Line(top);
    for (int c = 0; c < nColumns; ++c) {
      auto tryAt = [&](int ct) {
        // The bend has to suit the top and the bottom line at once, so a slur or beam near one of
        // them can't decide it alone.
        const int qt = Curved(top, columns[c], ct), qb = Curved(bottom, columns[c], ct);
        if (qt > threshold && qb > threshold && qt + qb > best) {
          best = qt + qb;
          centreX = columns[c];
          centreTop = ct;
        }
      };
      // Starts flat and moves outwards; since a new bend has to score strictly higher, the first
      // one tried wins a tie.
      for (int ct = top; ct >= top - lo; --ct) tryAt(ct);
      for (int ct = top + 1; ct <= top + hi; ++ct) tryAt(ct);
    }
  }

  // Works like SearchTop but from below upwards, and moves the bottom line alone. Rows that would
  // make the stave negative or over an inch high are skipped.
  void SearchBottom() {
    if (Line(bottom) > 79) return;
    int best = 0, found = bottom;
    for (int y = bottom + 2 * step; y >= bottom - 2 * step; --y) {
      if (y - top < 0 || y - top > res) continue;
      const int q = Line(y);
      if (q > 60 && q > best) {
        best = q;
        found = y;
        if (q > 70) break;
      }
    }
    bottom = found;
  }

  // Walks from a quarter inch inside the present end to a quarter inch outside it. The leftmost
  // column noted wins, and with none noted the end stays.
  void SearchLeftEnd() {
    bool noted = false;
    int candidate = left;
    for (int x = left + res / 4; x >= left - res / 4; --x) {
      if (x - res / 25 < 1) {
        if (noted) left = x;
        return;
      }
      const int q = Column(x);
      // A wholly blank column means that the stave has ended, so nothing further left can belong
      // to it.
      if (q == 0) break;
      // Inside the old end a column has to look like a bar line (over 80); outside it, one almost
      // free of ink (4 or less) marks where the lines run out.
      if ((x >= left && q > 80) || (x < left && q <= 4)) {
        noted = true;
        candidate = x;
      }
    }
    if (noted) left = candidate;
  }

  // Looks for the right edge of a closing bar line: a column over 80 with a nearly blank one just
  // after it. At 300 dpi the two probes lie 4 pixels and 1 pixel further right. Without such a
  // column the end stays.
  void SearchRightEnd() {
    int best = 0, candidate = -1;
    for (int x = right + res / 4; x >= right - res / 4; --x) {
      // Both the column and its probe have to lie on the page, as a column off it scores 0 and
      // would pass for blank paper.
      if (x + res / 65 >= width - 2) continue;
      const int q1 = Column(x), q2 = Column(x + res / 65), q3 = Column(x + step);
      if ((q2 <= 7 || q3 <= 7) && q1 > 80 && q1 > best) {
        best = q1;
        candidate = x;
        if (q1 > 90) break;
      }
    }
    if (candidate >= 0) right = candidate;
  }
};

}  // namespace

// Fits a roughly placed stave to the ink and writes the result back through the pointers, which
// are also its input. The early returns leave every value as it was. Order matters: lines and ends
// first, then thickness and line count, then the table, which depends on all of them.
void LockStaveAndAnalyse(int16_t* left, int16_t* right, int16_t* top, int16_t* bottom, int16_t* centreX,
                         int16_t* centreTop, int16_t* rightTop, int16_t* lines, int16_t* thickness,
                         int16_t* slope, uint16_t* kind, int index, bool analyseLines, readscanattr* rs) {
  if (rs == nullptr || rs->imageArea == nullptr || index < 0 || index >= kPageMaxStaves) return;
  sprite_header* header = Sprite_Header(rs->imageArea);
  if (Sprite_BitsPerPixel(header->mode) != 1) return;
  Fitting f{};
  f.image = Sprite_Pixels(rs->imageArea);
  // The sprite header holds words per row less one and rows less one, hence the added ones.
  f.rowBytes = (header->width + 1) * 4;
  f.width = std::min(rs->imageInfo.width, f.rowBytes * 8);
  f.height = std::min(rs->imageInfo.height, header->height + 1);
  f.res = rs->scannedDpi;
  // A two-hundredth of an inch but at least one pixel: 1 at 300 dpi, 2 at 400. The searches scale
  // with it.
  f.step = std::max(1, f.res / 200);
  f.rs = rs;
  f.left = *left, f.right = *right, f.top = *top, f.bottom = *bottom;
  f.centreX = *centreX, f.centreTop = *centreTop, f.rightTop = *rightTop;
  f.lines = *lines, f.thickness = *thickness;
  const int res = f.res, step = f.step;

  // A four-line stave may stand on four of five lines: look for a fifth below or above.
  if (f.lines == 4) {
    // Four lines span three gaps and five span four. With top 100 and bottom 130, g3 is 10 and h5
    // is 40; the trials are then 100 to 140 (fifth line below) and 90 to 130 (above).
    const double g3 = (f.bottom - f.top) / 3.0;
    const int h5 = (f.bottom - f.top) + int(g3);
    int bestSum = 0, found = -1;
    bool done = false;
    for (int i = 0; i < 2 && !done; ++i) {
      const int candTop = f.top - int(i * g3);
      const int candBottom = candTop + h5;
      if (candTop < res / 50 || candBottom > f.height - res / 50) continue;
      for (int dy = -res / 100; dy <= res / 100 && !done; dy += step)
        for (int dx = -res / 100; dx <= res / 100 && !done; dx += step) {
          const int q1 = f.Line(candTop + dy), q2 = f.Line(candBottom + dx);
          if (q1 > 40 && q2 > 40 && q1 + q2 > bestSum) {
            bestSum = q1 + q2;
            found = i;
          }
          // Two clear lines are enough and end the search; otherwise the best pair with both
          // scores over 40 is taken.
          if (q1 > 60 && q2 > 60) done = true;
        }
    }
    if (found >= 0) {
      const int u = int(found * g3);
      f.top -= u;
      f.centreTop -= u;
      f.rightTop -= u;
      f.bottom = f.top + h5;
      f.lines = 5;
    }
  }

  // Fitting passes: a second one only when the first moved the lines or the curvature.
  for (int pass = 0; pass < 2; ++pass) {
    // The ends are not compared, so a pass that moved just left or right doesn't bring on a second
    // one.
    const int before[5] = {f.top, f.rightTop, f.centreX, f.centreTop, f.bottom};
    const int w = f.right - f.left;
    // Staves under eight inches wide get the full search. Wider ones keep their top and bottom,
    // and their bend is tried when the top line scores 49 or less.
    if (w < 8 * res) {
      f.SearchTop();
      if (f.Line(f.top) <= 79) {
        const int columns[4] = {f.left + w / 5, f.left + 2 * w / 5, f.left + 3 * w / 5, f.left + 4 * w / 5};
        f.SearchCurvature(columns, 4, 4 * step, 4 * step, 60);
      }
      // Runs again because a new bend can change which shift scores best.
      f.SearchTop();
      f.SearchBottom();
    } else if (f.Line(f.top) <= 49) {
      int columns[8];
      int n = 0;
      // Middle columns in the central third, a sixth of the width apart: a stave 3000 wide from 0
      // tries 1000, 1500 and 2000. The test on w / 6 stops a tiny width from repeating one column.
      for (int x = f.left + w / 3; x <= f.right - w / 3 && n < 8 && w / 6 > 0; x += w / 6) columns[n++] = x;
      f.SearchCurvature(columns, n, 2 * step, 2 * step, 40);
    }
    f.SearchLeftEnd();
    f.SearchRightEnd();
    const int after[5] = {f.top, f.rightTop, f.centreX, f.centreTop, f.bottom};
    if (std::equal(before, before + 5, after)) break;
  }

  // Line thickness: the least window in which two thirds of the columns hold a run of the top
  // line that fills more than half of it.
  auto measure = [&](int n, bool loose, int& hits, int& ink) {
    // Looks at every eighth column, a fiftieth of an inch either side of the top line. A strict
    // hit has more than n / 2 and at most n ink pixels, a loose one at least 1 and at most n;
    // thicker columns, where a note sits on the line, are not hits. Returns the columns on the
    // page.
    int counted = 0;
    hits = ink = 0;
    for (int x = f.left; x <= f.right; x += 8) {
      const int y = f.TopAt(x);
      const int count = f.ColumnInk(x, y - res / 50, y + res / 50);
      if (count < 0) continue;
      ++counted;
      if ((loose ? count > 0 : count > n / 2) && count <= n) {
        ++hits;
        ink += count;
      }
    }
    return counted;
  };
  int n = std::max(2, res / 100);
  int hits = 0, ink = 0;
  bool qualified = false;
  // The window grows from a hundredth to a thirtieth of an inch, 3 to 10 pixels at 300 dpi.
  for (; n <= res / 30; ++n) {
    const int counted = measure(n, false, hits, ink);
    if (hits * 3 >= counted * 2 && counted > 0) {
      qualified = true;
      break;
    }
  }
  if (!qualified) {
    // No window qualified, so a fixed one (5 at 300 dpi) is measured once by the loose rule to get
    // some average.
    n = std::clamp(Half(3 * res / 100), 2, 31);
    measure(n, true, hits, ink);
  }
  // Mean ink per hit, rounded to the nearest pixel: 25 pixels in 10 hits give 50 / 10 = 5, then
  // Half gives 3.
  f.thickness = hits > 0 ? std::max(1, Half(ink * 2 / hits)) : 1;
  // Slope in 1/4096 pixel per column: a drop of 10 over a width of 1000 gives 40.
  int slopeValue = f.right != f.left ? ((f.rightTop - f.top) * 4096) / (f.right - f.left) : 0;

  // The number of lines.
  if (analyseLines) {
    int best = 5;
    double bestScore = 0;
    // Best score within one step of y, as an evenly spaced guess may miss the real line slightly.
    auto bestNear = [&](int y) {
      int q = 0;
      for (int d = -step; d <= step; ++d) q = std::max(q, f.Line(y + d));
      return q;
    };
    bool decided = false;
    if (g_DetectPercussionStaves) {
      // Lines this close together (under 10 pixels at 300 dpi) are taken as the two sides of one.
      if (f.bottom - f.top < std::max(10, res / 40)) {
        best = 1;
        decided = true;
      } else {
        for (int count = 3; count >= 2; --count) {
          if (count == 2 && f.bottom - f.top > res / 4) continue;
          int least = 100;
          for (int k = 0; k < count; ++k)
            least = std::min(least, bestNear(f.top + int(double(f.bottom - f.top) / (count - 1) * k)));
          // Fewer lines are easier to match, so their score is cut, and the weakest line decides.
          // Three lines with a least score of 80 get 68, and a count of four to six then needs an
          // inner-line average above 68.
          const double score = least * (count == 2 ? 0.70 : 0.85);
          if (score > bestScore) {
            bestScore = score;
            best = count;
          }
        }
      }
    }
    if (!decided) {
      for (int count = 4; count <= 6; ++count) {
        double sum = 0;
        // The outer lines lie at the same rows for each count, so just the inner ones are
        // compared. Dividing by count - 2 makes the sums comparable.
        for (int k = 1; k <= count - 2; ++k) sum += bestNear(f.top + int(double(f.bottom - f.top) / (count - 1) * k));
        const double score = sum / (count - 2);
        if (score > bestScore) {
          bestScore = score;
          best = count;
        }
      }
    }
    f.lines = std::min(best, 6);
  }
  // Four lines are recorded as five, whether counted here or passed in, so this fit doesn't hand
  // back 4.
  if (f.lines == 4) f.lines = 5;
  const uint16_t newKind = f.lines == 6 ? kStaveTablature : f.lines < 4 ? kStaveFewLines : kStaveNormal;

  // The line table from the fitted values, then the stave's ends measured on it.
  stave s{};
  auto fill = [&] {
    s.left = int16_t(f.left), s.right = int16_t(f.right), s.top = int16_t(f.top), s.bottom = int16_t(f.bottom);
    s.lines = int16_t(f.lines), s.thickness = int16_t(f.thickness), s.slope = int16_t(slopeValue);
    s.centreX = int16_t(f.centreX), s.centreTop = int16_t(f.centreTop), s.rightTop = int16_t(f.rightTop);
    s.kind = newKind;
    s.innerRight = s.innerLeft = -1;
  };
  // The table is built twice: once from the fitted curve, to read the line heights from it, and
  // again once the fields hold those heights.
  fill();
  rs->staveLinesBuilt[index] = 0;
  CreateStaveYData(&s, index, rs);
  // Heights are read half an inch inside the ends. All four are worked out before f.top changes,
  // because the table's offsets are relative to the old top.
  const int newBottom = f.top + GetStaveYL2(&s, index, f.lines - 1, f.left + res / 2, rs);
  const int newCentreTop = f.top + GetStaveYL2(&s, index, 0, f.centreX, rs);
  const int newRightTop = f.top + GetStaveYL2(&s, index, 0, f.right - res / 2, rs);
  const int newTop = f.top + GetStaveYL2(&s, index, 0, f.left + res / 2, rs);
  f.bottom = newBottom, f.centreTop = newCentreTop, f.rightTop = newRightTop, f.top = newTop;
  fill();
  rs->staveLinesBuilt[index] = 0;
  CreateStaveYData(&s, index, rs);

  // The final thickness: the commonest run across each line in each third of the stave.
  if (f.lines > 1) n = std::min(n, int(2 * ((f.bottom - f.top) / double(f.lines - 1)) / 5));
  int thickest = 0;
  const int t = f.thickness;
  const int w = f.right - f.left;
  for (int third = 0; third < 3; ++third) {
    int histogram[32] = {};
    const int x0 = f.left + third * w / 3, x1 = f.left + (third + 1) * w / 3;
    for (int j = 0; j < f.lines; ++j)
      for (int x = x0; x < x1; x += 8) {
        const int y = f.top + GetStaveYL2(&s, index, j, x, rs);
        // The window reaches one and a half times the first thickness estimate to either side of
        // the line.
        const int count = f.ColumnInk(x, y - t - t / 2, y + t + t / 2 + 1);
        // Blank columns and runs over the limit, as under a note head, are left out, and the last
        // test guards the array.
        if (count > 0 && count <= n && count < 32) ++histogram[count];
      }
    int mode = 0;
    for (int b = 1; b < 32; ++b)
      if (histogram[b] > histogram[mode]) mode = b;
    // The thickest third wins, so faint printing in one part doesn't make the whole stave thin.
    thickest = std::max(thickest, mode);
  }
  if (thickest > 0) f.thickness = thickest;

  *left = int16_t(f.left), *right = int16_t(f.right), *top = int16_t(f.top), *bottom = int16_t(f.bottom);
  *centreX = int16_t(f.centreX), *centreTop = int16_t(f.centreTop), *rightTop = int16_t(f.rightTop);
  *lines = int16_t(f.lines), *thickness = int16_t(f.thickness), *slope = int16_t(slopeValue), *kind = newKind;
}

// Sets a gap for the first one-line stave, and does nothing when a stave with more than three
// lines is on the page.
void SetStaveGapForOneLineStaves(stave* st, int count) {
  int first = -1;
  for (int i = 0; i < count; ++i) {
    if (st[i].lines > 3) return;
    if (st[i].lines == 1 && first < 0) first = i;
  }
  if (first < 0) return;
  // A twelfth of an inch (25 pixels at 300 dpi) stands when no note head can be measured.
  st[first].gap = readScan.scannedDpi / 12;
  double sum = 0;
  int heads = 0;
  // The score queries may unwind; heads added up before that still count, as both totals live
  // outside the guarded call.
  environ_run([&] {
    for (int sys = 0; sys < mscript_nofsystems(0); ++sys)
      for (int sv = 0; sv < mscript_nofstavesinsystem(0, sys); ++sv)
        for (int bar = 0; bar < mscript_nofbarsinstave(0, sys, sv); ++bar) {
          int chords = 0;
          MScriptChord* c = mscript_getchordsinbar(0, sys, sv, bar, &chords);
          for (int k = 0; k < chords && c != nullptr; ++k)
            for (int m = 0; m < c[k].nofnotes && m < mscrptio_maxnotesinchord; ++m) {
              const MScriptNote& note = c[k].notes[m];
              if (note.shape >= 4) continue;
              const geombox box = mscript_getbboxfrommoi(note.head.type, note.head.index);
              sum += box.bottom - box.top;
              ++heads;
            }
        }
  });
  if (heads > 0) st[first].gap = int(sum / heads + st[first].thickness / 2.0 + 0.5);
}

// Moves *y to the darkest row near it, judged on one byte of the column of bytes next to x on the
// chosen side. A row already full of ink, or one with nothing darker in range, is left as it is.
void FineTune(const uint8_t* image, int rowBytes, int16_t x, int16_t* y, bool right, int16_t range,
              const readscanattr* rs) {
  const int width = rs->imageInfo.width;
  const int height = rs->imageInfo.height;
  int column = x / 8 * 8 + (right ? 8 : -8);
  // At the page edge x's own byte is used instead of the one beside it.
  if (column >= width) column -= 8;
  if (column < 0) column = 0;
  const int byte = column / 8;
  if (byte >= rowBytes || *y < 0 || *y >= height) return;
  auto darkness = [&](int row) { return Darkness(image[long(row) * rowBytes + byte]); };
  const int g0 = darkness(*y);
  if (g0 > 7) return;
  int upFull = -1, downFull = -1, upDark = -1, downDark = -1, upBest = g0, downBest = g0;
  for (int row = *y - 1; row >= *y - range && row >= 1; --row) {
    const int g = darkness(row);
    if (g > 7) {
      upFull = row;
      break;
    }
    // Remembers a partly dark row if it beats the start row and those passed so far; it matters
    // when no full byte is found.
    if (g > upBest) upBest = g, upDark = row;
  }
  for (int row = *y; row <= *y + range + 2 && row < height - 2; ++row) {
    const int g = darkness(row);
    if (g > 7) {
      downFull = row;
      break;
    }
    if (g > downBest) downBest = g, downDark = row;
  }
  if (upFull >= 0 || downFull >= 0) {
    // The nearer side, its full byte or else its darkest; on equal distance the darker side.
    const int upRow = upFull >= 0 ? upFull : upDark, downRow = downFull >= 0 ? downFull : downDark;
    // The huge distance stands for no full byte on that side, so a side that has one wins however
    // far away it is.
    const int upDistance = upFull >= 0 ? *y - upFull : 1 << 30, downDistance = downFull >= 0 ? downFull - *y : 1 << 30;
    if (upDistance < downDistance && upRow >= 0)
      *y = int16_t(upRow);
    else if (downDistance < upDistance && downRow >= 0)
      *y = int16_t(downRow);
    else {
      // Reached with full bytes equally far away on both sides: 8 against 8 is a tie, and a tie
      // goes down.
      const int upG = upFull >= 0 ? 8 : upBest, downG = downFull >= 0 ? 8 : downBest;
      *y = int16_t(upG > downG && upRow >= 0 ? upRow : downRow >= 0 ? downRow : upRow);
    }
    return;
  }
  // No full byte in range: the darker partial row is taken, and again a tie goes down.
  if (upDark >= 0 || downDark >= 0) *y = int16_t(upBest > downBest ? upDark : downDark >= 0 ? downDark : upDark);
}

void ShowStaveFindingWarnings(const StaveFindingNotes& notes) {
  if (notes.cutToTwelve && ShowProStavesWarning) ShowProStavesWarningModalDlg();
}

// Finds and stores the staves of the page shown. While the reading thread runs, the page is left
// with no staves and no search is made.
void makeStaveData(bool report, StaveFindingNotes* notes) {
  if (ReadingThread.load(std::memory_order_relaxed) != 0) {
    openScan.nStaves = 0;
    if (report && FindingStaves.load(std::memory_order_relaxed) == 0) Msgs_Report(0, kMessageStavesWhileReading);
    return;
  }
  readDraw = false;
  StopReading = false;
  stave found[kStaveFindingArray]{};
  int count = 0;
  StaveFindingNotes local;
  StaveFindingNotes& out = notes ? *notes : local;
  out = StaveFindingNotes{};
  // Without a 1-bit image the search is skipped, and the empty result is still stored below.
  if (openScan.imageArea != nullptr && Sprite_BitsPerPixel(Sprite_Header(openScan.imageArea)->mode) == 1) {
    sprite_header* header = Sprite_Header(openScan.imageArea);
    FindStaves(reinterpret_cast<const char*>(Sprite_Pixels(openScan.imageArea)), header->width,
               header->height, found, &count, &openScan, &out);
  }
  for (int i = 0; i < count; ++i) StaveToStaveData(found[i], openScan.staves[i]);
  openScan.nStaves = count;
  storeStaveData(false, nullptr);
  // Shown last, when the staves are already stored.
  ShowStaveFindingWarnings(out);
}

namespace stavefinding {

// Keeps the list in step with the page list: the removed index goes and higher ones drop by one.
// Removing 5 from 2, 5, 7 leaves 2, 6.
void DodgyPagesScanRemoved(int index) {
  int kept = 0;
  for (int i = 0; i < nDodgyPages; ++i) {
    if (DodgyPage[i] == index) continue;
    DodgyPage[kept++] = DodgyPage[i] > index ? DodgyPage[i] - 1 : DodgyPage[i];
  }
  nDodgyPages = kept;
}

void ClearDodgyPages() { nDodgyPages = 0; }

int DodgyPageCount() { return std::clamp(nDodgyPages, 0, kMaxDodgyPages); }

// -1 for a place outside the list, so a caller has to test the result before using it as a page
// index.
int DodgyPageAt(int index) { return index >= 0 && index < DodgyPageCount() ? DodgyPage[index] : -1; }

}  // namespace stavefinding

// The unqualified names are the hooks, and the functions of the same name in stavefinding are what
// they call from here on.
void installStaveFindingHooks() {
  DodgyPagesScanRemoved.set(&stavefinding::DodgyPagesScanRemoved);
  ClearDodgyPages.set(&stavefinding::ClearDodgyPages);
  DodgyPageCount.set(&stavefinding::DodgyPageCount);
  DodgyPageAt.set(&stavefinding::DodgyPageAt);
}
