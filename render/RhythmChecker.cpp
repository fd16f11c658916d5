/*
 * Checks that the notes and rests of each bar add up to the time signature, and either draws the
 * error on the shown page or gathers faulty pages, counts and positions for a warning or a list.
 * `reportBadTiming` picks the byte range of each channel and runs a `ChannelWalk` over it. The
 * walk adds up time in four voice counters and settles them at each barline. All walks of a call
 * share one `Outputs`, so a stop in one channel ends the check for the rest. Widths of time are in
 * units where the shortest value code is 8.
 */
#include "render/RhythmChecker.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "assembly/EasyMusic.h"
#include "document/ScoreEditorHooks.h"
#include "document/StaveChannel.h"
#include "platform/BeatAlign.h"
#include "platform/Choices.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Sprite.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/PageStoreState.h"
#include "records/ScoreDocument.h"
#include "reading/ReadingTask.h"
#include "render/DrawnData.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"
#include "render/ScoreText.h"

namespace rhythm {

namespace {

constexpr int32_t kFullBarAbove = 262143;
constexpr uint8_t kLineEnd = 0x80, kPageMark = 0x88, kEndMark = 0x90;
// The channel text style (`channelfont`, the first style claimed at start-up).
constexpr int kChannelTextStyle = 0;
const RGBColor kWarningRed{0xFFFF, 0x0000, 0x4040};

// For example, 4 beats of code 5 give (4 << 5) * 8 = 1024 units, the same as four times
// `ValueUnits(5, 0)`, which is 256.
int32_t BarUnits(int num, int code) { return (int32_t(num) << code) * 8; }

bool IsMarker(uint8_t b) { return b == kLineEnd || b == kPageMark || b == kEndMark; }
// Barlines keep their subtype in the bits above the low three. The limit of 16 shuts out the
// markers, since 0x80 >> 3 is already 16.
bool IsRealBarline(uint8_t b) { return (b & 7) == 0 && (b >> 3) < 16; }

int32_t Read16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// A page past the last one gives the channel's used length, so the start of page + 1 can serve as
// the end of a page.
int32_t PageStart(int page, int c) {
  if (page < 1) return 0;
  if (page > NumPages || page > kMaxPages) return manuscriptPtr[c];
  return PagePtr[(page - 1) * kChannelSlots + c];
}

// A counter above the largest bar counts as a full bar.
int32_t Counted(int32_t counter, int32_t bar) { return counter > kFullBarAbove ? bar : counter; }

// Voice 0 must fill the bar exactly; a later voice may be empty or exactly full. With a bar of
// 1024, counters 1024, 0, 0, 0 pass and 1024, 512, 0, 0 do not.
bool BarIsRight(const int32_t counters[4], int32_t bar) {
  if (counters[0] == 0 || counters[0] != bar) return false;
  for (int v = 1; v < 4; ++v)
    if (counters[v] != 0 && counters[v] != bar) return false;
  return true;
}

// Whether voice v's counter makes the bar faulty: off by the tolerance (16 units after a
// tuplet, else 8); a later voice only when it holds at least the tolerance itself and, when
// short, voice 0 is off too.
bool VoiceFaulty(int v, int32_t counter, int32_t voice0, int32_t bar, bool tuplet) {
  const int32_t tolerance = tuplet ? 16 : 8;
  if (std::abs(bar - counter) < tolerance) return false;
  if (v > 0) {
    if (counter < tolerance) return false;
    // A short later voice is excused while voice 0 is right: in a bar of 1024 with voice 0 at
    // 1024, voice 1 at 512 passes, but at 1280 it is faulty.
    if (counter < bar && std::abs(bar - voice0) < tolerance) return false;
  }
  return true;
}

// The tuplet running in one voice: written values adding up to `actual` sound in the time of
// `nominal`. `running` is the written time used so far, and `actual` of 0 means that no tuplet is
// open.
struct TupletRecord {
  int32_t nominal = 0, actual = 0, running = 0;
};

// The faulty pages met and the outputs of one walk.
struct Outputs {
  // The pointers belong to the caller and may be null. `pages` holds each faulty page once, over
  // all channels.
  bool draw = false;
  int* nBars = nullptr;
  int* nPositions = nullptr;
  bool* timeSigFound = nullptr;
  BadTimingPos* positions = nullptr;
  int stored = 0;
  std::vector<int> pages;
  bool stopped = false;
};

// One channel's walk.
class ChannelWalk {
 public:
  ChannelWalk(int c, int32_t start, int32_t end, Outputs& out) : c_(c), start_(start), end_(end), out_(out) {
    data_ = manuscriptArea[c];
  }

  void Run() {
    if (!data_) return;
    resetEqualiseBeatc();
    ClearBar();
    // The page the walk starts on.
    while (nextPage_ <= NumPages && nextPage_ <= kMaxPages && start_ >= PageStart(nextPage_, c_)) page_ = nextPage_++;
    // The part before the start is stepped through just to count its line ends, because the time
    // signature look-up goes by line. A walk from offset 0 skips this and begins with the default
    // of 4 beats of code 5.
    if (start_ > 0) {
      for (int32_t at = 0; at < start_;) {
        int32_t n = objectLengthWithin(data_ + at, manuscriptPtr[c_] - at, CurrentScoreVersion);
        if (n <= 0) break;
        if (data_[at] == kLineEnd) ++lines_;
        at += n;
      }
      if (LookUpTime()) Found();
    }
    pos_ = start_;
    while (pos_ < end_ && !out_.stopped) {
      while (nextPage_ <= NumPages && nextPage_ <= kMaxPages && pos_ >= PageStart(nextPage_, c_)) page_ = nextPage_++;
      const uint8_t* o = data_ + pos_;
      int32_t n = Length(pos_);
      if (n <= 0) break;
      int cls = objectClass(o[0]);
      // The last object before a line end gives the line's drawn row when no barline stood on it.
      if (cls != 0) lastObject_ = pos_;
      switch (cls) {
        // `Barline` and `Slice` move `pos_` themselves, so these cases continue past the common
        // step at the end of the loop.
        case 0:
          Barline(n);
          continue;
        case 3:
          if (n >= 2 && !timeSigDeleted(o)) {
            num_ = timeSigNumerator(o);
            code_ = timeSigBeatCode(o);
            bar_ = BarUnits(num_, code_);
            Found();
          }
          break;
        case 4:
        case 5:
          Slice();
          continue;
        case 6:
          if (n >= 5 && groupKind(o) == kGroupTuplet) TakeTuplet(o);
          break;
        case 7:
          Text(o, n);
          break;
        default:
          break;
      }
      pos_ += n;
    }
  }

 private:
  // Objects are measured against `end_`, not the channel's length, and 0 tells the callers to
  // stop.
  int32_t Length(int32_t at) const {
    if (at >= end_) return 0;
    return objectLengthWithin(data_ + at, end_ - at, CurrentScoreVersion);
  }
  // Past the end this gives 0, which matches none of the markers it is compared with.
  uint8_t ByteAt(int32_t at) const { return at < end_ ? data_[at] : 0; }

  void Found() {
    if (out_.timeSigFound) *out_.timeSigFound = true;
  }
  // The look-up works on copies, so when it fails the time in force stays. The bar length is
  // worked out again from beats and code rather than taken from `ticks`.
  bool LookUpTime() {
    int top = num_, code = code_;
    int32_t ticks = bar_;
    if (!calcStaveTimeSig(lines_, top, code, ticks, openScan, false)) return false;
    num_ = top;
    code_ = code;
    bar_ = BarUnits(num_, code_);
    return true;
  }

  // The tuplet records are left alone, so a tuplet still open at a barline goes on scaling in the
  // next bar.
  void ClearBar() {
    for (int v = 0; v < 4; ++v) {
      counters_[v] = 0;
      tupletFlags_[v] = false;
      extras_[v] = 0;
    }
  }

  // Needs five bytes, which the callers check. Bytes 32, 0, 16, 2 after the first give nominal 8 *
  // 32 = 256 and actual 8 * 16 * 3 = 384: three values of 128 in the time of two. A tuplet still
  // open in the voice is replaced.
  void TakeTuplet(const uint8_t* o) {
    int v = groupVoice(o);
    tuplets_[v].nominal = 8 * (o[1] + 256 * (o[2] & 63));
    tuplets_[v].actual = 8 * (o[3] & 127) * (o[4] + 1);
    tuplets_[v].running = 0;
    tupletFlags_[v] = true;
  }

  void Text(const uint8_t* o, int32_t n) {
    if (objectSubtype(o[0]) != 16) return;
    // The 16-bit x position, in tenths of a millimetre, starts one byte earlier in scores before
    // version 3.
    int field = CurrentScoreVersion < 3 ? 2 : 3;
    if (n < field + 2) return;
    xOffset_ = int(Read16(o + field) * mm0_1topix());
    barStartX_ = xOffset_;
  }

  // A time slice: a note, chord or rest and those sounding with it.
  void Slice() {
    // Time is gathered per voice, notes and rests apart, because just the longer of the two moves
    // the voice's counter on.
    int32_t noteTime[4] = {}, restTime[4] = {};
    for (;;) {
      const uint8_t* o = data_ + pos_;
      int32_t n = Length(pos_);
      if (n <= 0) {
        pos_ = end_;
        break;
      }
      bool wholeBar = false;
      if (objectClass(o[0]) == 4) {
        if (n >= 5 && !noteArrhythmic(o)) noteTime[noteVoice(o)] += ValueUnits(noteBeatCode(o), noteDots(o));
      } else if (n >= 2) {
        int v = restVoice(o);
        // A multirest counts as one bar, whatever its number, and ends the slice. It is kept in
        // `extras_` so that `equaliseMissingRests` does not see it in the counters.
        if (restIsMultirest(o)) {
          extras_[v] += bar_;
          wholeBar = true;
        } else {
          restTime[v] += ValueUnits(restBeatCode(o), restDots(o));
        }
      }
      pos_ += n;
      if (wholeBar) break;
      // Texts and groups after the object.
      bool ended = false;
      for (;;) {
        int32_t m = Length(pos_);
        if (m <= 0) break;
        const uint8_t* next = data_ + pos_;
        int cls = objectClass(next[0]);
        if (cls == 7) {
          Text(next, m);
        } else if (cls == 6) {
          int v = m >= 3 ? groupVoice(next) : 0;
          // A group sign for a voice that already has time here belongs to the next slice. It is
          // left unread for `Run`; taking it now would scale this slice's time by the new tuplet.
          if (noteTime[v] > 0 || restTime[v] > 0) {
            ended = true;
            break;
          }
          if (m >= 5 && groupKind(next) == kGroupTuplet) TakeTuplet(next);
        } else {
          break;
        }
        pos_ += m;
      }
      if (ended || pos_ >= end_) break;
      const uint8_t* next = data_ + pos_;
      int32_t m = Length(pos_);
      if (m <= 0) break;
      bool together = (objectClass(next[0]) == 4 && m >= 2 && noteSameTime(next)) ||
                      (objectClass(next[0]) == 5 && restSameTime(next) && !restIsMultirest(next));
      if (!together) break;
    }
    for (int v = 0; v < 4; ++v) {
      // Scales the time of a voice inside a tuplet, rounding to the nearest unit: 128 in a
      // 384-for-256 tuplet becomes 85. Three of them give 255 instead of 256, which is why bars
      // with tuplets get the wider tolerance. A value that overshoots the tuplet's length stays
      // unscaled and closes it.
      int32_t longer = std::max(noteTime[v], restTime[v]);
      TupletRecord& t = tuplets_[v];
      if (longer == 0 || t.actual == 0) continue;
      t.running += longer;
      if (t.running <= t.actual) {
        int32_t scaled = int32_t((int64_t(longer) * t.nominal * 2 + t.actual) / (2 * int64_t(t.actual)));
        if (noteTime[v] >= restTime[v])
          noteTime[v] = scaled;
        else
          restTime[v] = scaled;
        // Caps the shorter of the two as well; otherwise it could exceed the scaled one and win
        // the maximum below.
        noteTime[v] = std::min(noteTime[v], scaled);
        restTime[v] = std::min(restTime[v], scaled);
      }
      if (t.running >= t.actual) t.actual = 0;
    }
    int32_t scratch[4] = {};
    // At this call the counters still stand at the start of the slice; its own time is added
    // afterwards.
    equaliseBeatc(counters_, noteTime, restTime, scratch);
    for (int v = 0; v < 4; ++v) counters_[v] += std::max(noteTime[v], restTime[v]);
    music_ = true;
  }

  // The line that follows a line end at `after` holds no music.
  bool EmptyLineAfter(int32_t after) const {
    uint8_t b = ByteAt(after);
    if (b == kLineEnd) return true;
    return b == kPageMark && ByteAt(after + 1) == kLineEnd;
  }

  // The line count must go up before the look-up, which uses it to find the time of the new line.
  // If nothing is found, the old time carries on.
  void NewLine() {
    ++lines_;
    LookUpTime();
    onLine_ = false;
  }

  void Barline(int32_t n) {
    const int32_t at = pos_;
    const uint8_t b = data_[at];
    // `pos_` moves on first, since the code below looks at the byte after the barline. `music_` is
    // saved and cleared here, so it tells whether a slice came since the last barline or marker.
    pos_ += n;
    const bool music = music_;
    music_ = false;
    if (b == kEndMark) {
      ClearBar();
      return;
    }
    if (b == kPageMark) return;
    if (b == kLineEnd) {
      LoneLineEnd(at, music);
      return;
    }
    if (!IsRealBarline(b)) return;
    // A marker right after the barline goes with it.
    uint8_t marker = 0;
    if (pos_ < end_ && IsMarker(data_[pos_])) {
      marker = data_[pos_];
      pos_ += 1;
    }
    const int sub = b >> 3;
    // Subtype 9 is not checked at all, and subtype 2 is not checked when it opens a line before
    // any music. The first barline after an empty line is passed over too. The counters are still
    // cleared in these cases, so the next bar starts from zero.
    const bool exempt = sub == 9 || (sub == 2 && !onLine_ && !music);
    const bool skipped = afterEmpty_;
    afterEmpty_ = false;
    bool drawnBar = false;
    if (!exempt && !skipped) {
      // Missing rests are evened out first, then the multirest bars are added, and only then is
      // the bar judged.
      equaliseMissingRests(counters_, bar_);
      for (int v = 0; v < 4; ++v) counters_[v] += extras_[v];
      drawnBar = true;
      Close(at);
    } else if (out_.draw) {
      TakeLeftEnd(at);
    }
    if (out_.stopped) return;
    lastBarline_ = at;
    lastBarClosedUndrawn_ = !drawnBar;
    ClearBar();
    onLine_ = true;
    if (marker == kLineEnd) {
      NewLine();
      if (EmptyLineAfter(pos_)) afterEmpty_ = true;
    } else if (marker == kEndMark) {
      ClearBar();
    }
  }

  // A line end without a barline directly before it. It is suspect when music came since the last
  // barline or marker, or when it opens a page. The counters are kept, so a bar split over two
  // lines goes on adding up.
  void LoneLineEnd(int32_t at, bool music) {
    const bool firstOfPage = page_ >= 1 && at == PageStart(page_, c_);
    const bool exempt = !music && !firstOfPage;
    if (!exempt && out_.draw && page_ == CurrentPage) MissingBarline();
    NewLine();
    // A line end that opens a page without a page mark after it also counts as an empty line, so
    // the next barline is not checked.
    bool empty = EmptyLineAfter(pos_) || (firstOfPage && ByteAt(pos_) != kPageMark);
    if (empty) afterEmpty_ = true;
    if (ByteAt(pos_) == kPageMark) pos_ += 1;
  }

  // A bar closed by the real barline at `at`: checked, or drawn on the page shown.
  void Close(int32_t at) {
    // The drawing walk begins a page early, so bars of the page before are passed over here.
    // Drawing adds nothing to the counts or the page list.
    if (out_.draw) {
      if (page_ == CurrentPage) DrawBar(at);
      return;
    }
    int faulty = -1;
    if (!BarIsRight(counters_, bar_)) {
      const int32_t voice0 = Counted(counters_[0], bar_);
      for (int v = 0; v < 4 && faulty < 0; ++v) {
        int32_t counter = Counted(counters_[v], bar_);
        // This matters for voice 0, since a later voice at zero is never faulty: an empty voice 0
        // is a fault in itself only when the caller asks for the number of bad bars.
        if (counter == 0 && !out_.nPositions) continue;
        if (VoiceFaulty(v, counter, voice0, bar_, tupletFlags_[v])) faulty = v;
      }
    }
    if (faulty >= 0) {
      if (std::find(out_.pages.begin(), out_.pages.end(), page_) == out_.pages.end()) {
        // The list holds at most `kMaxFaultyPages` - 1 pages. One more faulty page stops the whole
        // check, before its bar is counted.
        if (int(out_.pages.size()) + 1 >= kMaxFaultyPages) {
          out_.stopped = true;
          return;
        }
        out_.pages.push_back(page_);
      }
      if (out_.nPositions) {
        // The count below goes on when the table is full or absent, so it can be larger than the
        // number of stored positions.
        if (out_.positions && out_.stored < kMaxBadBars)
          out_.positions[out_.stored++] = BadTimingPos{page_, calcBarNumber(page_ - 1, c_, at) - 2, c_, at};
        ++*out_.nPositions;
      }
    }
    // Counts checked bars, right or wrong.
    if (out_.nBars) ++*out_.nBars;
  }

  // The drawn row of the barline at `at` when it lies on a stave row.
  const DrawnRow* RowOf(int32_t at) const {
    // Both limits are needed: the rows in use and the table's fixed size. A row that is on no
    // stave is treated as not found.
    int r = FindDrawnObject(c_, at);
    if (r < 0 || r >= drawndata.count || r >= kDrawnRows) return nullptr;
    const DrawnRow& row = drawndata.rows[r];
    if (row.stave < 0) return nullptr;
    return &row;
  }

  void TakeLeftEnd(int32_t at) {
    if (const DrawnRow* row = RowOf(at)) barStartX_ = row->x0 + 2;
  }

  // Uses the left end set by the barline before, then moves it to just right of this one for the
  // next bar. A barline without a drawn row leaves the left end where it was.
  void DrawBar(int32_t at) {
    const DrawnRow* row = RowOf(at);
    if (!row) return;
    const bool current = currentBadBar(c_, at);
    drawbeatcount(counters_, num_, code_, row->x1 - 1, -row->y0, tupletFlags_, true, barStartX_, row->y1 - row->y0,
                  current);
    barStartX_ = row->x0 + 2;
  }

  // A line end where a barline seems missing: at the right end of the stave.
  void MissingBarline() {
    // The row serves to find the stave; before the first barline the last object met stands in.
    const DrawnRow* row = RowOf(lastBarline_ >= 0 ? lastBarline_ : lastObject_);
    if (!row) {
      int r = FindDrawnObject(c_, lastObject_);
      if (r < 0 || r >= drawndata.count || r >= kDrawnRows || drawndata.rows[r].stave < 0) return;
      row = &drawndata.rows[r];
    }
    const int s = row->stave;
    int x = 0, top = 0, height = 0;
    if (s < pagenstaves && s < kPageMaxStaves) {
      // At a zoom of 100 the scale is just `screen_delta.x`. The right end is the stave's width
      // plus the offset taken from the text object.
      const double scale = screen_delta.x * outimageZoom / 100;
      const StaveData& st = pagestaves[s];
      x = int((st.right - st.left) * scale) + xOffset_;
      top = int(st.top * scale);
      height = int((st.bottom - st.top) * scale);
    } else if (s < kDrawnStaves) {
      // Rows beyond the page's stave table: the drawn stave's own ends and band.
      x = dstavexen[s];
      top = dstavey1[s];
      height = dstavey2[s] - dstavey1[s];
    } else {
      return;
    }
    // When the last barline closed its bar unchecked, the warning goes at that barline instead of
    // the stave's end.
    if (lastBarClosedUndrawn_ && lastBarline_ >= 0) {
      if (const DrawnRow* bar = RowOf(lastBarline_)) x = bar->x1 - 1;
    }
    drawMissingBarlineWarning(x, -top, height);
  }

  int c_;
  int32_t start_, end_;
  Outputs& out_;
  const uint8_t* data_ = nullptr;
  int32_t pos_ = 0;
  // `page_` stays 0 until a page start is reached; `nextPage_` is the page whose start is awaited.
  int page_ = 0, nextPage_ = 1;
  int lines_ = 0;
  // These defaults agree with `bar_`: (4 << 5) * 8 = 1024. They must be changed together.
  int num_ = 4, code_ = 5;
  int32_t bar_ = 1024;
  int32_t counters_[4] = {};
  bool tupletFlags_[4] = {};
  int32_t extras_[4] = {};
  TupletRecord tuplets_[4];
  bool music_ = false;
  // A barline has already been met on the present line.
  bool onLine_ = false;
  // Set after an empty line and used up by the next real barline.
  bool afterEmpty_ = false;
  int xOffset_ = 0;
  int barStartX_ = 0;
  int32_t lastBarline_ = -1;
  int32_t lastObject_ = 0;
  bool lastBarClosedUndrawn_ = false;
};

// The warning text: the first six pages with faults, and a note when there are more.
void BuildWarningText(std::vector<int> pages) {
  // Pages arrive channel by channel, so they are sorted first, in a copy of the caller's list. The
  // list must not be empty, as the first page is written without a test.
  std::sort(pages.begin(), pages.end());
  char16_t between[64] = {}, more[64] = {};
  Msgs_Lookup(1005, between, 64);
  Msgs_Lookup(602, more, 64);
  std::u16string text;
  auto number = [&](int page) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", page);
    for (int i = 0; digits[i]; ++i) text.push_back(char16_t(digits[i]));
  };
  number(pages[0]);
  for (size_t i = 1; i < pages.size() && i < size_t(kListedFaultyPages); ++i) {
    text += between;
    number(pages[i]);
  }
  if (pages.size() > size_t(kListedFaultyPages)) text += more;
  // Text that is too long is cut, leaving room for the closing zero.
  const size_t n = std::min(text.size(), std::size(btwarning_str) - 1);
  std::copy(text.begin(), text.begin() + long(n), btwarning_str);
  btwarning_str[n] = 0;
}

}  // namespace

// The chosen index must lie within both the drawn count and the table; otherwise no bar is
// current.
bool currentBadBar(int stave, int32_t offset) {
  if (g_CurrentBadBar < 0 || g_CurrentBadBar >= g_NBadBarsDrawn || g_CurrentBadBar >= kMaxBadBars) return false;
  const BadTimingPos& row = g_BadBarList[g_CurrentBadBar];
  return row.channel == stave && row.offset == offset;
}

// Each dot adds half of the part before: code 5 with two dots is 256 + 128 + 64 = 448. Starting at
// 8 keeps even the shortest value with three dots whole, at 8 + 4 + 2 + 1 = 15. Codes are clamped
// to 0 to 8.
int32_t ValueUnits(int code, int dots) {
  int32_t part = 8 << std::clamp(code, 0, 8);
  int32_t total = part;
  for (int d = 0; d < dots; ++d) {
    part /= 2;
    total += part;
  }
  return total;
}

// Runs in one of three ways: drawing on the shown page, counting into the caller's outputs, or the
// warning dialog. Given outputs are zeroed even when the check is switched off. A caller that
// passes `positions` gets its list whatever the warning setting. The result is true except where
// the dialog's answer is returned.
bool reportBadTiming(bool draw, int* nBars, int* nPositions, bool* timeSigFound, int page, BadTimingPos* positions) {
  if (nBars) *nBars = 0;
  if (nPositions) *nPositions = 0;
  if (timeSigFound) *timeSigFound = false;
  if (draw && !DrawBeatCount) return true;
  if (!draw && !ShowBTWarning && !positions) return true;
  const bool hourglass = !draw && !positions;
  if (hourglass) Hourglass_On();
  Outputs out;
  out.draw = draw;
  out.nBars = nBars;
  out.nPositions = nPositions;
  out.timeSigFound = timeSigFound;
  out.positions = positions;
  const int channels = std::min<int>(openScan.scoreStaves, kChannelSlots);
  for (int c = 1; c < channels && !out.stopped; ++c) {
    if (!manuscriptArea[c]) continue;
    const int32_t length = manuscriptPtr[c];
    int32_t start = 0, end = length;
    if (draw) {
      if (CurrentPage < 1 || CurrentPage > NumPages) break;
      // Starts a page early so that counters, time and last barline are right when the shown page
      // begins: for page 5 the walk runs from the start of page 4 to the start of page 6.
      start = PageStart(std::max(CurrentPage - 1, 1), c);
      end = CurrentPage >= NumPages ? length : PageStart(CurrentPage + 1, c);
    } else if (page >= 1) {
      if (page > NumPages) break;
      start = PageStart(page, c);
      end = page >= NumPages ? length : PageStart(page + 1, c);
    }
    start = std::clamp(start, 0, length);
    end = std::clamp(end, start, length);
    ChannelWalk(c, start, end, out).Run();
  }
  if (draw) return true;
  if (hourglass) Hourglass_Off();
  if (nPositions) {
    // Positions were found channel by channel; sorting puts them in reading order. Only the stored
    // entries are valid, not the full count.
    if (positions)
      std::sort(positions, positions + out.stored, [](const BadTimingPos& a, const BadTimingPos& b) {
        if (a.page != b.page) return a.page < b.page;
        if (a.bar != b.bar) return a.bar < b.bar;
        return a.channel < b.channel;
      });
    return true;
  }
  if (out.pages.empty()) return true;
  BuildWarningText(out.pages);
  return ::ShowBTWarningModalDlg();
}

// Draws the surplus or shortage of each faulty voice and frames the bar. Counters and tuplet flags
// are cleared on the way out, except when drawing is off or blind. A `num` of -1 stands for a bar
// of 1024 units.
void drawbeatcount(int32_t counters[4], int num, int den, int x, int y, bool tupletFlags[4], bool keepEmpty,
                   int barStartX, int height, bool current) {
  using R = CScoreRenderer;
  auto clear = [&] {
    for (int v = 0; v < 4; ++v) {
      counters[v] = 0;
      tupletFlags[v] = false;
    }
  };
  if (!DrawBeatCount || BlankDraw) return;
  const int32_t bar = num == -1 ? 1024 : BarUnits(num, den);
  if (BarIsRight(counters, bar)) {
    clear();
    return;
  }
  int32_t counted[4];
  for (int v = 0; v < 4; ++v) {
    // Without `keepEmpty` an empty voice passes as full; with it, an empty voice 0 shows up as
    // short.
    counted[v] = counters[v] == 0 && !keepEmpty ? bar : counters[v];
    counted[v] = Counted(counted[v], bar);
  }
  int level = y;
  bool drawn = false;
  for (int v = 3; v >= 0; --v) {
    if (!VoiceFaulty(v, counted[v], counted[0], bar, tupletFlags[v])) continue;
    const int32_t diff = bar - counted[v];
    const int colour = HCol1 + v;
    char16_t sign[16] = {};
    Msgs_Lookup(diff < 0 ? 622 : 623, sign, 16);
    SText(x - 14 + 8 - (diff < 0 ? 2 : 0), level + 6, sign, colour, kChannelTextStyle, true, false, true, -1);
    // The glyphs take the current colour: the voice's, like its sign.
    R::SetColour(colour);
    int32_t rest = std::abs(diff);
    double gx = x + 1;
    // Splits the difference into the largest values that fit: 640 becomes one glyph of 512 (k = 6)
    // and one of 128 (k = 4).
    for (int k = 8; k >= 0; --k) {
      const int32_t units = 8 << k;
      char name[16];
      std::snprintf(name, sizeof name, "timecount%d", k);
      while (rest >= units) {
        SSpriteOp(name, gx, level + 5, colour, nullptr, 0, MUSICFONT_POINTSIZE_LARGE_STAFF);
        gx += k == 8 ? 11 : k == 7 ? 10 : 8;
        rest -= units;
      }
    }
    // What is left is below 8, the shortest value, and shows as its dots: 4 is one dot, 6 is 4 +
    // 2, 7 is 4 + 2 + 1. A rest of 1 to 3 shows nothing.
    const int dots = rest >= 7 ? 3 : rest == 6 ? 2 : rest >= 4 ? 1 : 0;
    for (int d = 0; d < dots; ++d)
      SSpriteOp("rdot", gx + 3 * d, level + 5, colour, nullptr, 0, MUSICFONT_POINTSIZE_AUTO);
    level += 12;
    drawn = true;
  }
  clear();
  if (!drawn) return;
  R::SetColour(kWarningRed);
  // One window pixel in document units, so the lines keep their thickness at any zoom.
  const double pixel = R::WindowDToDocD(1);
  const double length = x - barStartX - 2 * pixel;
  const double tops[2] = {y + R::ScaleToStaff(4.0), y + R::ScaleToStaff(4.0) + pixel};
  const double bottoms[2] = {y + R::ScaleToStaff(2.0) - height - 6, y + R::ScaleToStaff(2.0) - height - 6 - pixel};
  // The second pass, one pixel further out and along, doubles the lines above and below. The
  // current bad bar gets solid lines, the others dotted ones.
  for (int k = 0; k < 2; ++k) {
    const double from = barStartX + 2 * pixel + k * pixel;
    for (double at : {tops[k], bottoms[k]}) {
      if (current)
        SLine(from, at, length, 0, pixel);
      else
        SDottedLine(from, at, length, 0, pixel);
    }
  }
  R::SetColour(kBlack);
}

void drawMissingBarlineWarning(int x, int y, int height) {
  using R = CScoreRenderer;
  if (!DrawBeatCount || BlankDraw) return;
  const double s = R::ScaleToStaff(14.0);
  const double pixel = R::WindowDToDocD(1);
  R::SetColour(kWarningRed);
  // Two dotted verticals two pixels apart, reaching `s` beyond the stave at both ends: from y + s
  // down to y - height - s.
  for (int k = 0; k < 2; ++k) SDottedLine(x + 2 * k * pixel, y + s, 0, -(height + 2 * s), pixel);
  R::SetColour(kBlack);
}

}  // namespace rhythm

void InstallRhythmCheckerHooks() {
  // The hook's own argument is not used. Page -1 with no outputs checks the whole score and leads
  // to the warning dialog.
  reportBadTiming.set([](bool) { return rhythm::reportBadTiming(false, nullptr, nullptr, nullptr, -1, nullptr); });
  reportBadTimingCounts.set([](int page, int* total, int* bad, bool* ownFlag) {
    // The checker counts only while the save warning is wanted; otherwise nothing is known.
    if (!ShowBTWarning) return false;
    return rhythm::reportBadTiming(false, total, bad, ownFlag, page, nullptr);
  });
}
