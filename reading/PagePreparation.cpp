// The preparation pipeline, the grey histograms and threshold, inversion, the conversion to 1 bit,
// the 16-to-256 grey resampling and the white frame.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/OpenFiles.h"
#include "pages/PageFolders.h"
#include "pages/PdfImport.h"
#include "document/PageReadingHooks.h"
#include "pages/ScanNames.h"
#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "document/ScannedWindowHooks.h"
#include "platform/File.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/PageImage.h"
#include "reading/PageBitmap.h"
#include "reading/PageIntake.h"
#include "reading/PageIntakeProgress.h"
#include "records/PageRecord.h"

namespace intake {
namespace {

// The kept white level: set by the first threshold choice of the process, then by every choice
// that searches for the white peak.
int whitePos = 0;
// False until the first threshold choice. That choice then takes its own white limit as the kept
// level even when asked to keep one, because there is none yet.
bool whitePosSet = false;

// Ends the pipeline: wait cursor off, progress dialog closed.
bool Finish(bool result) {
  // From the moment PreProcessImage switches the wait cursor on, its exits go through here, so a
  // failed page leaves neither the cursor nor a progress dialog behind.
  Hourglass_Off();
  CloseProgressDialog();
  return result;
}

}  // namespace

void OpenIntakeProgress(int message) {
  char16_t text[256];
  // A message that cannot be looked up gives a dialog without text; the step itself still runs.
  if (!Msgs_Lookup(message, text, 256)) text[0] = 0;
  OpenProgressDialog(text, false, false, false);
}

void ReadPageBack() {
  openScan.spriteName[0] = 0;
  if (openScan.imageArea == nullptr) return;
  Sprite_GetName(openScan.imageArea, openScan.spriteName, 1);
  sprite_info info{};
  // The size is replaced only when the read succeeds (a null result means no error), so on
  // failure, or without an image, imageInfo keeps its former values.
  if (Sprite_ReadInfo(openScan.imageArea, openScan.spriteName, &info) == nullptr) openScan.imageInfo = info;
}

void DropGreyImage() { FreePageArea(&openScan.greyArea); }

bool NewPageImages(int width, int height, bool withGrey, sprite_areainfo** bw, sprite_areainfo** grey) {
  *grey = nullptr;
  *bw = NewPageArea(openScan.spriteName, width, height, kSpriteMode1);
  if (*bw == nullptr) {
    Msgs_Report(0, kMessageNoMemoryToTurn);
    return false;
  }
  if (withGrey) {
    *grey = NewGreyArea(openScan.spriteName, width, height);
    if (*grey == nullptr) Msgs_Report(0, kMessageNoMemoryForGrey);
  }
  return true;
}

// Takes ownership of both areas. grey may be null, which leaves the page as 1-bit only. The name
// and size have to be read back last, since they belong to the image just installed.
void InstallPageImages(sprite_areainfo* bw, sprite_areainfo* grey) {
  FreePageArea(&openScan.imageArea);
  DropGreyImage();
  openScan.imageArea = bw;
  openScan.greyArea = grey;
  ReadPageBack();
}

int KeptWhiteLevel() { return whitePos; }
void ForgetKeptWhiteLevel() {
  whitePos = 0;
  whitePosSet = false;
}

// The pointer handed out leads into the page's own image and dies when that image is freed or
// replaced. Callers may pass null for a value they do not need.
bool GetImagePtr(const uint8_t** data, int* rowBytes, int* width, int* height) {
  sprite_header* header = nullptr;
  if (openScan.imageArea == nullptr || Sprite_Select(openScan.imageArea, openScan.spriteName, &header) != nullptr)
    return false;
  PageBitmap b = BitmapOf(openScan.imageArea);
  if (!b) return false;
  if (data) *data = b.pixels;
  if (rowBytes) *rowBytes = b.rowBytes;
  if (width) *width = b.width;
  if (height) *height = b.height;
  return true;
}

// Consumes scannedgreyArea: the 1-bit path hands it over or frees it after turning, and the grey
// path frees it once the page images are filled. The refusals at the top come before the wait
// cursor and leave the old page images in place.
bool PreProcessImage(int levels, bool autoCrop) {
  // 1. Levels and size. Images too small to sample are refused before anything changes.
  if (levels < 2 || levels > 256) {
    Msgs_Report(0, kMessageUnreadableColours);
    return false;
  }
  PageBitmap source = BitmapOf(scannedgreyArea);
  if (!source) return false;
  if (source.width < kSmallestPageSide || source.height < kSmallestPageSide) {
    Msgs_Report(0, kMessageImageTooSmall, source.width, source.height);
    return false;
  }
  Hourglass_On();

  // 2. A stave sidecar keeps the page's geometry; the page then takes the next scan name.
  g_DottedStaves = false;
  bool keepAsIs = false;
  if (!PreviewMode) {
    char16_t sidecar[kProgramPathBuffer + 4];
    // The name is cut to kProgramPathUnits units before the five units of ".stv" and its
    // terminator are appended, so an overlong path cannot run past the buffer.
    size_t n = std::min(Uni_strlen(scannedFile), size_t(kProgramPathUnits));
    std::memcpy(sidecar, scannedFile, n * sizeof(char16_t));
    std::memcpy(sidecar + n, u".stv", 5 * sizeof(char16_t));
    if (File_Exists(sidecar)) {
      keepAsIs = true;
      // The sidecar has to be looked for first, since this call changes the name it is derived
      // from.
      getNextScanName(scannedFile);
    }
  }

  // 3. A page the PDF import rendered: its temporary file goes, and the page is named after the
  // document.
  bool fromPdf = false;
  if (IsRenderedPdfPage(scannedFile)) {
    File_Delete(scannedFile);
    // Cuts the last four units off the name, so the file must be deleted under its full name
    // before this.
    scannedFile[Uni_strlen(scannedFile) - 4] = 0;
    fromPdf = true;
  }

  // 4. The 1-bit warning.
  if (levels == 2 && ShowBWWarning && !PreviewMode && !keepAsIs) {
    // The wait cursor is taken off while the dialog waits for an answer and put back for the work
    // that follows.
    Hourglass_Off();
    ShowBWWarningModalDlg();
    Hourglass_On();
  }

  // 5. Histograms and inversion.
  double hist[256];
  MakeHistogram(hist, levels);
  // The order matters: AutoInvert rebuilds the histogram if it flips the pixels, and the next step
  // then starts from the levels of the page as it will be read. A page with a sidecar is never
  // flipped, so it still matches its kept geometry.
  if (!keepAsIs) AutoInvert(hist, levels);
  MakeNonStavelineHistogram(hist, levels);

  FreePageArea(&openScan.imageArea);
  DropGreyImage();

  if (levels == 2) {
    // 6. 1-bit source.
    if (!fromPdf && !keepAsIs) g_DottedStaves = IsDottedStavePaper(1, 2);
    double angle = 0;
    if (AutoRotate && !PreviewMode && !keepAsIs) angle = GetSkewAngle(2, 1, g_DottedStaves);
    // The angle is measured in steps of 0.05, so 0.05 and 0.1 count as straight while 0.15 is
    // turned. An angle of exactly 0 hands the image over without resampling it.
    if (std::fabs(angle) < 0.12) angle = 0;
    if (!RotateBWImage(angle, &scannedgreyArea, &openScan.imageArea)) {
      // No memory for the turned page: the page goes on unturned.
      angle = 0;
      RotateBWImage(0, &scannedgreyArea, &openScan.imageArea);
    }
    // Staves running down the page normally give an angle near 90, which the turn has already
    // dealt with. The quarter-turn test is therefore needed only when no turn was made.
    if (angle == 0 && !PreviewMode && !keepAsIs) AutoRotate90();
  } else {
    // 7. Grey source.
    int lo = 0, hi = 255;
    // The white level is kept, not searched for. On a 256-level page it is the one
    // MakeNonStavelineHistogram has just found through its own threshold choice.
    int t = GetGreyThreshold(hist, levels, true, true, lo, hi);
    if (levels == 16) {
      if (!ResampleImageTo256(16)) return Finish(false);
      // Brings the threshold to the scale of the resampled pixels, where 15 became 255: a
      // threshold of 8 becomes 136.
      t *= 17;
      levels = 256;
    }
    if (!fromPdf && !keepAsIs) g_DottedStaves = IsDottedStavePaper(t, levels);
    if (g_DottedStaves) {
      MakeNonDottedStavelineHistogram(hist, 256);
      lo = 0;
      hi = 255;
      // The second threshold e comes from a histogram without the dotted lines. With t = 160 and e
      // = 190, f is 10, g is 200 and t becomes 200. With t = 140 and e = 170, g is 190, and
      // halving its distance from 200 gives 195. A result above 220 or below 0 becomes 220.
      int e = GetGreyThreshold(hist, 256, true, true, lo, hi);
      int f = (e - t) / 3;
      int g = t > 180 ? e + f - t + 180 : t >= 150 ? e + f : e + f - t + 150;
      t = (g - 200) / 2 + 200;
      if (t > 220 || t < 0) t = 220;
    } else {
      // Moves the threshold a little towards paper so that thin, pale strokes stay ink: 120
      // becomes 130, 200 becomes 209, and from 250 upwards nothing is added.
      t += std::max(0, std::min(10, (255 - t) / 6));
    }
    if (!AutoRotate || PreviewMode || keepAsIs) {
      if (!ConvertToBW(t, lo, hi)) return Finish(false);
      if (!PreviewMode && !keepAsIs) AutoRotate90();
    } else {
      // Skew and a quarter turn are undone in one resampling, since the angle lies near 90 for
      // staves running down. RotateGreyImage frees the source only after it has succeeded, so the
      // fallback can still read it.
      double angle = GetSkewAngle(256, t, g_DottedStaves);
      // Without memory for the turned page it is converted unturned.
      if (!RotateGreyImage(angle, t, lo, hi) && !ConvertToBW(t, lo, hi)) return Finish(false);
    }
  }

  // 8. Crop and clean up.
  if (!PreviewMode && autoCrop) {
    if (!keepAsIs) {
      autoCropImage();
      cleanUpImage(nullptr, 0);
    }
  } else if (!keepAsIs) {
    cleanUpImage(nullptr, 0);
  }

  // 9. The preview's content, or the page's white frame.
  if (PreviewMode) {
    int16_t bounds[4];
    const bool found = SetBoundary(bounds);
    // Preview is set even when no content was found; the false result is what tells the caller so.
    Preview = Rect{bounds[0], bounds[1], bounds[2], bounds[3]};
    if (!found) return Finish(false);
  } else {
    makewhiteborder(&openScan);
  }
  return Finish(true);
}

void MakeHistogram(double* hist, int levels) {
  std::fill(hist, hist + 256, 0.0);
  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s) return;
  (void)levels;
  // Every fourth pixel of every fourth row is sampled, and the counts become shares. An image of
  // 1000 x 800 gives 50000 samples, so a level met 500 times holds 0.01, the share at which
  // GetGreyThreshold sets its limits.
  for (int y = 0; y < s.height; y += 4)
    for (int x = 0; x < s.width; x += 4) hist[s.value(x, y)] += 1;
  double samples = double(s.width / 4) * double(s.height / 4);
  if (samples <= 0) return;
  for (int i = 0; i < 256; i++) hist[i] /= samples;
}

int GetGreyThreshold(const double* hist, int levels, bool showProgress, bool keepWhite, int& lo, int& hi) {
  if (showProgress) OpenIntakeProgress(531);
  double sum = 0;
  // lo is the level at which the darkest 1% of the samples is reached, but at most a quarter up
  // the scale; hi mirrors it from the light end. With 256 levels lo stays within 0 to 63 and hi
  // within 192 to 255, so stray extreme pixels do not set the limits.
  lo = 0;
  while (lo < (levels - 1) / 4) {
    sum += hist[lo];
    if (sum >= 0.01) break;
    lo++;
  }
  sum = 0;
  hi = levels - 1;
  while (hi > 3 * levels / 4) {
    sum += hist[hi];
    if (sum >= 0.01) break;
    hi--;
  }
  if (!whitePosSet || !keepWhite) whitePos = hi;
  whitePosSet = true;

  int w = std::min(10, (hi - lo) / 4);
  int m = (lo + hi) / 2;
  int black = lo, white = whitePos;
  double blackSum = 0, whiteSum = 0;
  // Slides a window of 2w levels between the limits, which keeps the index inside the histogram.
  // The fullest window below the middle marks the ink peak; the light half is searched only when
  // the white level is not kept. Without a dark peak black stays at lo.
  for (int c = lo + w; c < hi - w; c++) {
    double s = 0;
    for (int k = c - w; k < c + w; k++) s += hist[k];
    if (c < m) {
      if (s > blackSum) {
        blackSum = s;
        black = c;
      }
    } else if (!keepWhite && s > whiteSum) {
      whiteSum = s;
      white = c;
    }
  }
  whitePos = white;
  // With black 60 and white 230 this gives 145 + 3 = 148, just above the middle. The other formula
  // gives (290 + 85) / 2 = 187, three quarters of the way to white, so faint lines still count as
  // dark.
  if (keepWhite) return (white + black) / 2 + black / 20;
  return (white + black + (white - black) / 2) / 2;
}

void AutoInvert(double* hist, int levels) {
  int i = 0;
  while (i < levels && hist[i] == 0) i++;
  int c = levels;
  while (c > 0 && hist[c - 1] == 0) c--;
  // An image of a single level has no ink to tell from paper and stays as it is.
  if (c - i < 2) return;
  int j = i + (c - i) / 2;
  double low = 0, high = 0;
  for (int k = i; k < j; k++) low += hist[k];
  for (int k = j; k < c; k++) high += hist[k];
  // Paper must be the majority. In a 1-bit image it is the clear bit, so the low half must
  // outweigh the high one; in a grey image it is the light half. A 1-bit page with 70% set bits is
  // flipped.
  if (levels == 2 ? low > high : high > low) return;

  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s) return;
  OpenIntakeProgress(532);
  int bytes = s.bits == 8 ? s.width : s.bits == 4 ? s.width / 2 : s.width / 8;
  for (int y = 0; y < s.height; y++) {
    if (y % 64 == 0) UpdateProgressDialog(y * 100 / s.height);
    uint8_t* row = s.row(y);
    // Complementing a whole byte inverts one 8-bit pixel (200 becomes 55), two 4-bit pixels or
    // eight 1-bit pixels, so one loop serves the three depths.
    for (int b = 0; b < bytes; b++) row[b] = uint8_t(~row[b]);
  }
  // The caller's histogram still describes the pixels before the flip.
  MakeHistogram(hist, levels);
}

namespace {

// The histogram in which dark runs along the stave direction at least `run` long count as paper.
// `step` is the distance between samples along a scan line, `margin` the distance from the line's
// end that a dark run must stop before.
void MakeRunHistogram(double* hist, int levels, bool dotted, int step, int margin, bool divideByLines) {
  // At other depths the caller's histogram stays unchanged.
  if (levels != 256) return;
  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s) return;
  // The paper level is the lightest one holding more than 5% of the samples. It has to be read
  // from the incoming histogram before that is cleared for the new counts.
  int paper = 255;
  while (paper > 0 && !(hist[paper] > 0.05)) paper--;
  int lo = 0, hi = 255;
  int t0 = GetGreyThreshold(hist, 256, true, false, lo, hi);
  bool vertical = IsAtRightAngle(scannedgreyArea, 256, t0, dotted);

  std::fill(hist, hist + 256, 0.0);
  int run = openScan.scannedDpi / 8;
  int lines = vertical ? s.width : s.height;
  int length = vertical ? s.height : s.width;
  auto at = [&](int line, int p) { return vertical ? s.row(p)[line] : s.row(line)[p]; };
  int scanned = 0;
  for (int line = 0; line < lines; line += 4) {
    scanned++;
    int p = 0;
    while (p < length) {
      int v = at(line, p);
      if (v >= t0) {
        hist[v] += 1;
        p += step;
        continue;
      }
      int limit = std::min(length, p + run);
      int q = p + step;
      bool paperFound = false;
      for (; q < limit; q += step) {
        if (at(line, q) >= t0) {
          paperFound = true;
          break;
        }
      }
      // A short dark run counts only its current sample, and the next one is judged afresh. A long
      // run is credited to paper: at 300 dpi and step 4, a run from 100 has its limit at 137, the
      // nine samples 104 to 136 count as paper, and the walk resumes at 144.
      if (paperFound && (margin == 0 || q < length - margin)) {
        hist[v] += 1;
        p += step;
      } else {
        for (int k = p + step; k < limit; k += step) hist[paper] += 1;
        while (q < limit) q += step;
        p = q + step;
      }
    }
  }
  double samples = divideByLines ? double(length / step) * scanned : double(s.width / 4) * double(s.height / 4);
  if (samples <= 0) return;
  for (int i = 0; i < 256; i++) hist[i] /= samples;
}

}  // namespace

void MakeNonStavelineHistogram(double* hist, int levels) { MakeRunHistogram(hist, levels, false, 4, 0, false); }

void MakeNonDottedStavelineHistogram(double* hist, int levels) {
  // At 300 dpi d is 3, the step 4 and the margin 6; at 600 dpi they are 6, 9 and 12. Resolutions
  // under 100 dpi still step by 1, so the walk advances.
  int d = openScan.scannedDpi / 100;
  int step = std::max(1, d / 2) + d;
  MakeRunHistogram(hist, levels, true, step, 2 * d, true);
}

// Ink fills the upper half of the result and paper the lower, whatever the threshold. With t =
// 150, lo = 50 and hi = 230, a source value of 50 gives 255, 100 gives 191, 150 gives 127 and 230
// gives 0.
int GreyInk(double v, int t, int lo, int hi) {
  double s;
  if (v < t) {
    // A page whose ink reaches no further than its lower limit is ink through and through.
    s = t - lo > 0 ? std::max(0.0, v - lo) * 128 / (t - lo) : 0;
  } else {
    // A page whose paper reaches no further than the threshold is paper through and through.
    s = hi - t + 1 > 0 ? std::min(127.0, (v - t) * 128 / (hi - t + 1)) + 128 : 255;
  }
  return int(std::clamp(255 - s, 0.0, 255.0));
}

bool ConvertToBW(int t, int lo, int hi) {
  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s) return false;
  FreePageArea(&openScan.imageArea);
  DropGreyImage();
  sprite_areainfo *bw = nullptr, *grey = nullptr;
  // The source is still untouched here, so a failure for lack of memory leaves it with the caller.
  if (!NewPageImages(s.width, s.height, !PreviewMode && g_StoreGreyScaleImage, &bw, &grey)) return false;
  PageBitmap out = BitmapOf(bw);
  PageBitmap g = BitmapOf(grey);
  OpenIntakeProgress(534);
  for (int y = 0; y < s.height; y++) {
    if (y % 64 == 0) UpdateProgressDialog(y * 100 / s.height);
    const uint8_t* in = s.row(y);
    uint8_t* o = out.row(y);
    for (int x = 0; x < s.width; x += 8) {
      uint8_t byte = 0;
      for (int k = 0; k < 8 && x + k < s.width; k++)
        if (in[x + k] < t) byte |= uint8_t(1u << k);
      // The leftmost pixel sits in the lowest bit. Storing the whole byte also clears the unused
      // bits after the last pixel of the row.
      o[x / 8] = byte;
    }
    if (g) {
      uint8_t* gr = g.row(y);
      for (int x = 0; x < s.width; x++) gr[x] = uint8_t(GreyInk(in[x], t, lo, hi));
    }
  }
  FreePageArea(&scannedgreyArea);
  InstallPageImages(bw, grey);
  return true;
}

bool ResampleImageTo256(int levels) {
  PageBitmap s = BitmapOf(scannedgreyArea);
  if (!s || levels != 16) return false;
  char name[kSpriteNameBytes + 1] = {};
  Sprite_GetName(scannedgreyArea, name, 1);
  sprite_areainfo* area = NewPageArea(name, s.width, s.height, kSpriteMode8);
  if (area == nullptr) {
    Msgs_Report(0, kMessageNoMemoryToTurn);
    return false;
  }
  PageBitmap out = BitmapOf(area);
  OpenIntakeProgress(540);
  for (int y = 0; y < s.height; y++) {
    if (y % 64 == 0) UpdateProgressDialog(y * 100 / s.height);
    for (int x = 0; x < s.width; x++) out.row(y)[x] = uint8_t(s.value(x, y) * 17);
  }
  FreePageArea(&scannedgreyArea);
  scannedgreyArea = area;
  openScan.imageInfo.width = out.width;
  openScan.imageInfo.height = out.height;
  return true;
}

void makewhiteborder(readscanattr* attr) {
  if (attr == nullptr) return;
  PageBitmap b = BitmapOf(attr->imageArea);
  if (!b || b.bits != 1) return;
  for (int y = 0; y < b.height; y++) {
    uint8_t* row = b.row(y);
    if (y < 2 || y >= b.height - 2) {
      std::memset(row, 0, size_t(b.rowBytes));
      continue;
    }
    // The two leftmost pixels are the two lowest bits of the first byte. On the right the clearing
    // runs on to the end of the row: at width 100 with 16 bytes a row, bits 98 to 127 go, padding
    // included.
    row[0] &= uint8_t(~3u);
    for (int x = std::max(0, b.width - 2); x < b.rowBytes * 8; x++) row[x >> 3] &= uint8_t(~(1u << (x & 7)));
  }
}

double GetMSE(int first, int split, int end, const double* hist) {
  auto spread = [&](int from, int to) {
    double weight = 0, total = 0;
    for (int v = from; v < to; v++) {
      weight += hist[v];
      total += hist[v] * v;
    }
    double mean = weight > 0 ? total / weight : 65536;
    double sum = 0;
    for (int v = from; v < to; v++) sum += hist[v] * (v - mean) * (v - mean);
    return sum;
  };
  return spread(first, split) + spread(split, end);
}

}  // namespace intake

void installPageIntakeHooks() {
  PreProcessImage.set(&intake::PreProcessImage);
  GetImagePtr.set(&intake::GetImagePtr);
  makewhiteborder.set(&intake::makewhiteborder);
  LoadPDF.set(&LoadPDFFile);
  // The flag is read at each call, so the answer follows the page prepared last.
  PageOnDottedPaper.set([] { return g_DottedStaves; });
}
