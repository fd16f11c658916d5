// Page intake: every page image that enters the program (an opened image file, a page rendered
// from a PDF document, a scan or a preview scan) is brought once to the standard form before it
// is stored or shown: a 1-bit image in which a set bit is ink, staves running across, straightened,
// optionally cropped to its content, cleaned of pinholes and specks, inside a 2-pixel white frame;
// grey pages also keep an 8-bit ink-intensity image (255 darkest ink, 0 paper) beside it.
//
// The source is `scannedgreyArea` (document/OpenFiles.h), the image as loaded: 1, 4 or 8 bits per
// pixel, 0 black in 4- and 8-bit images. The result goes into the page shown, `openScan`.
//
// Main thread only: the steps open the progress dialog.
#pragma once
#include <cstdint>

#include "document/ProgressDialogHooks.h"
#include "pages/PageFolders.h"
#include "platform/Choices.h"
#include "platform/Hook.h"

struct readscanattr;
struct sprite_areainfo;

// Switches of the preparation.
inline bool g_DottedStaves = false;    // the page being prepared has dotted stave lines
constexpr bool g_StoreGreyScaleImage = true;

// Messages of the preparation.
constexpr int kMessageUnreadableColours = 445;
constexpr int kMessageNoMemoryToTurn = 446;
constexpr int kMessageNoMemoryForSkew = 458;
constexpr int kMessageNoMemoryForGrey = 470;
// A page image smaller than kSmallestPageSide pixels either way has nothing to read and would
// leave the histogram, margin and boundary searches without samples.
constexpr int kMessageImageTooSmall = 1770;
constexpr int kSmallestPageSide = 16;

// The operations live in namespace intake: the page-reading hooks of the same names
// (document/PageReadingHooks.h) are how the rest of the program calls them.
namespace intake {

// --- The pipeline (levels 2, 16 or 256) ---
bool PreProcessImage(int levels, bool autoCrop);
// The page shown's 1-bit image: first byte, row bytes, width and height; false without one.
bool GetImagePtr(const uint8_t** data, int* rowBytes, int* width, int* height);
void MakeHistogram(double* hist, int levels);
int GetGreyThreshold(const double* hist, int levels, bool showProgress, bool keepWhite, int& lo, int& hi);
void AutoInvert(double* hist, int levels);
void MakeNonStavelineHistogram(double* hist, int levels);
void MakeNonDottedStavelineHistogram(double* hist, int levels);
bool ConvertToBW(int t, int lo, int hi);
bool ResampleImageTo256(int levels);
void makewhiteborder(readscanattr* attr);
double GetMSE(int first, int split, int end, const double* hist);
// The grey stretch: the ink intensity 0..255 stored for source grey value v with threshold t and
// limits lo and hi.
int GreyInk(double v, int t, int lo, int hi);
// The kept white level of the threshold choice, and forgetting it (as at program start).
int KeptWhiteLevel();
void ForgetKeptWhiteLevel();

// --- Skew, quarter and half turns ---
bool IsAtRightAngle(sprite_areainfo* area, int levels, int t, bool dotted);
double GetSkewAngle(int levels, int t, bool dotted);
double FindAngle(double centre, double range, double step, double* cache, const uint8_t* pixels, int rowBytes,
                 int levels);
double GetA(double cosA, double sinA, const uint8_t* pixels, int rowBytes, int x0, int y0, bool steep, int levels);
int64_t GetH(double cosA, double sinA, int line, bool& stop, const uint8_t* pixels, int rowBytes, int x0, bool steep,
             int levels);
bool RotateBWImage(double angle, sprite_areainfo** source, sprite_areainfo** destination);
bool RotateGreyImage(double angle, int t, int lo, int hi);
bool Rotate90(bool clockwise);
void AutoRotate90();
void UpsideDown();
// Slots of the skew cache: every 0.05 degrees from -182.4 to +182.35.
constexpr int kSkewCacheSlots = 7296;

// --- Cropping and clean-up ---
bool SetBoundary(int16_t* rect);
bool Crop(int16_t* rect);
bool autoCropImage();
void cleanUpImage(uint8_t* pixels, int rowBytes);
bool IsDottedStavePaper(int threshold, int levels);
bool DottedLineExistsAt(const uint8_t* pixels, int rowBytes, int x, int y, int threshold, int levels);
bool DottedVLineExistsAt(const uint8_t* pixels, int rowBytes, int x, int y, int threshold, int levels);
void MedianFilter(sprite_areainfo** area, int levels);

}  // namespace intake

// Installs the page-image preparation into the page-reading hooks and the PDF import into the
// open queue's hook.
void installPageIntakeHooks();
