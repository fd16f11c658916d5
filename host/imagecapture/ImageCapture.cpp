/*
 * Drives a SANE scanner through a flat set of exported C functions and leaves each scanned page as
 * an uncompressed TIFF in a private temporary folder. The functions share one global state without
 * a lock, so their order matters: Initialise opens the session, OpenScanner the device, a Prepare
 * call sets mode, resolution and area, and PerformScan scans and writes the page. The image
 * getters then describe that page. Finalise closes everything unless a feeder run is under way, in
 * which case the next round of calls carries on with the same device.
 */
#include "host/imagecapture/ImageCapture.h"

#include <stdlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "host/core/FileSpec.h"
#include "host/sane/Sane.h"

// C linkage keeps the names unmangled, and default visibility keeps them exported even in a build
// that hides symbols.
#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace fs = std::filesystem;

constexpr double kMillimetresPerInch = 25.4;
constexpr int kLowestListedDpi = 50, kHighestListedDpi = 600, kListedDpiStep = 25;

// The component's state between the program's calls. A use runs from Initialise to Finalise; an
// open feeder run keeps SANE and its device open between uses, so that the feeder's next page
// follows.
struct State {
  std::unique_ptr<sane::Session> session;
  std::unique_ptr<sane::Scanner> scanner;
  // Set by a page scanned from a feeder, cleared by a failed scan or by opening a device afresh.
  bool feederRun = false;
  int requestedDpi = 0, requestedBits = 8;
  std::string folder;     // private folder of the scanned images
  std::string imageName;  // leaf name of the last image written
  // The count is not reset by Finalise, so file names do not repeat while the process lives.
  int imageBits = 0, imageDpi = 0, imageCount = 0;
  std::string error;      // SANE's reason for the last failure
  // The device closes before the session it came from. The scanned images go with the folder, so a
  // caller has to read them before the process ends. The error code keeps a failed removal from
  // throwing out of a destructor.
  ~State() {
    scanner.reset();
    session.reset();
    std::error_code ignored;
    if (!folder.empty()) fs::remove_all(folder, ignored);
  }
};
State g;

// The lambda takes unsigned char because tolower is undefined for the negative values a plain char
// can hold.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Matches by substring in any case: "ADF Duplex" and "Automatic Document Feeder" count, "Flatbed"
// and an empty source do not.
bool IsFeeder(const std::string& source) {
  const std::string s = Lower(source);
  return s.find("feeder") != std::string::npos || s.find("adf") != std::string::npos;
}

// The music-pages folder, found as the program finds it: $XDG_DATA_HOME (or ~/.local/share),
// then "Orvenda/DadodOdava_v5".
fs::path MusicPagesFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    // An empty path tells the callers to do without the folder.
    if (!home || *home != '/') return {};
    base = fs::path(home) / ".local/share";
  }
  return base / "Orvenda" / "DadodOdava_v5";
}

// One line in the program's scan log, at the depth of the scanner description.
void Log(const std::string& text) {
  fs::path folder = MusicPagesFolder();
  if (folder.empty()) return;
  // Neither the folder nor a failed open is dealt with here: when the folder is missing the line
  // is simply dropped.
  std::ofstream out(folder / "ScanLog.txt", std::ios::app | std::ios::binary);
  if (out) out << "    OpenScanner() -> " << text << '\n';
}

std::string Trim(const std::string& text) {
  // The carriage return is in the set because getline leaves it at the end of lines written with
  // CR LF.
  size_t a = text.find_first_not_of(" \t\r");
  if (a == std::string::npos) return {};
  size_t b = text.find_last_not_of(" \t\r");
  return text.substr(a, b - a + 1);
}

// Applies the lines "DEVICE OPTION VALUE" of "Scanner options.txt" that name the open device;
// the value is the rest of the line (quotes around it are dropped). An option the device refuses
// is logged and skipped.
void ApplyOptionsFile() {
  // Needs an open scanner. OpenScanner calls this before any Prepare call, so the mode, depth,
  // resolution and area set there override lines given here. Nothing else in this code sets
  // "source", so a line here is what moves the device off its default source, for example to a
  // feeder.
  fs::path folder = MusicPagesFolder();
  if (folder.empty()) return;
  std::ifstream in(folder / "Scanner options.txt");
  std::string line;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#') continue;
    size_t a = line.find_first_of(" \t");
    if (a == std::string::npos) continue;
    const std::string device = line.substr(0, a);
    std::string rest = Trim(line.substr(a));
    size_t b = rest.find_first_of(" \t");
    // Without a further blank, b is npos and substr takes all of the rest: the option is then set
    // with an empty value.
    const std::string option = rest.substr(0, b);
    std::string value = b == std::string::npos ? std::string() : Trim(rest.substr(b));
    // The length test keeps a single quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (device != g.scanner->name()) continue;
    sane::Outcome set = g.scanner->Set(option, value);
    if (!set.ok()) Log("Option " + option + " = " + value + " skipped: " + set.text);
  }
}

bool Offers(const sane::Option* option, const std::string& value) {
  return option && std::find(option->constraint.strings.begin(), option->constraint.strings.end(), value) !=
                       option->constraint.strings.end();
}

// The doubles are compared exactly, which holds for the whole numbers asked for here (1 and 8).
bool OffersWord(const sane::Option* option, double value) {
  return option && std::find(option->constraint.words.begin(), option->constraint.words.end(), value) !=
                       option->constraint.words.end();
}

// The largest scan area in millimetres, from the geometry's maxima; false without geometry.
bool AreaMillimetres(double* width, double* height) {
  auto x = g.scanner->Find("br-x"), y = g.scanner->Find("br-y");
  if (!x || !y || x->constraint.kind != sane::Constraint::kRange || y->constraint.kind != sane::Constraint::kRange)
    return false;
  // A geometry in pixels cannot be turned into millimetres here, so it counts as none and the
  // callers take their fallback.
  auto scale = [](const sane::Option& o) { return o.unit == sane::Option::kPixel ? 0.0 : 1.0; };
  if (scale(*x) == 0 || scale(*y) == 0) return false;
  *width = x->constraint.max;
  *height = y->constraint.max;
  return true;
}

// The area's side in thousandths of an inch: from the geometry, else from the current parameters
// at the current resolution.
uint32_t AreaSide(bool horizontal) {
  double w = 0, h = 0;
  // For example, 215.9 mm / 25.4 * 1000 gives 8500.
  if (AreaMillimetres(&w, &h)) return uint32_t(std::lround((horizontal ? w : h) / kMillimetresPerInch * 1000));
  int pixels = 0, lines = 0, depth = 0;
  bool colour = false;
  double dpi = 0;
  if (!g.scanner->Parameters(&pixels, &lines, &depth, &colour) || !g.scanner->Get("resolution", &dpi) || dpi <= 0)
    return 0;
  // For example, 2550 pixels at 300 dpi give 2550 * 1000 / 300 = 8500. An unknown side, such as a
  // line count that is not positive, gives 0.
  const int n = horizontal ? pixels : lines;
  return n > 0 ? uint32_t(std::lround(n * 1000.0 / dpi)) : 0;
}

bool SetMode(int bits) {
  auto mode = g.scanner->Find("mode");
  auto depth = g.scanner->Find("depth");
  // For 1 bit, Lineart is preferred, then Gray with a depth of 1. A device offering neither is
  // refused, unless it has no mode and no depth option at all.
  if (bits == 1) {
    if (Offers(mode.get(), "Lineart")) return g.scanner->Set("mode", "Lineart").ok();
    if (Offers(mode.get(), "Gray") && !g.scanner->Set("mode", "Gray").ok()) return false;
    // Fetched again because setting one SANE option may change the constraints of others, so the
    // depths offered before the mode change may no longer hold.
    depth = g.scanner->Find("depth");
    if (OffersWord(depth.get(), 1)) return g.scanner->SetNumber("depth", 1).ok();
    return !mode && !depth;  // a device without modes scans what it scans
  }
  // Color serves when there is no Gray, since ToGrey reduces colour to grey afterwards.
  if (Offers(mode.get(), "Gray")) {
    if (!g.scanner->Set("mode", "Gray").ok()) return false;
  } else if (Offers(mode.get(), "Color")) {
    if (!g.scanner->Set("mode", "Color").ok()) return false;
  }
  depth = g.scanner->Find("depth");
  if (OffersWord(depth.get(), 8)) return g.scanner->SetNumber("depth", 8).ok();
  // A device that does not list a depth of 8 keeps its own depth; ToGrey converts what arrives.
  return true;
}

bool SetResolution(int dpi) {
  auto res = g.scanner->Find("resolution");
  // A device without this option scans at its own resolution, and PerformScan then records the
  // requested one.
  if (!res) return true;
  return g.scanner->SetNumber("resolution", dpi).ok();
}

// Sets the scan area in millimetres; the whole area with `whole`. A side the device does not let
// be set now (a hand scanner has no bottom edge) is left as it is.
bool SetRegion(bool whole, double left, double right, double top, double bottom) {
  double w = 0, h = 0;
  if (!AreaMillimetres(&w, &h)) {
    // No geometry: only the whole area, which a region from the top-left corner reaching the
    // area's right and bottom edges (as the parameters give them at the resolution now set) asks
    // for too.
    if (whole) return true;
    // Absorbs the rounding between pixels, thousandths of an inch and millimetres. With an area
    // 215.9 mm wide, a right edge of 215 passes, as it is not below 214.9.
    constexpr double kSlack = 1.0;  // millimetres
    // AreaSide gives 0 when the parameters are unknown, and the tests for more than 0 below then
    // refuse the region.
    const double areaRight = AreaSide(true) * kMillimetresPerInch / 1000;
    const double areaBottom = AreaSide(false) * kMillimetresPerInch / 1000;
    return left <= kSlack && top <= kSlack && areaRight > 0 && areaBottom > 0 && right >= areaRight - kSlack &&
           bottom >= areaBottom - kSlack;
  }
  auto minOf = [](const char* name) {
    auto o = g.scanner->Find(name);
    return o && o->constraint.kind == sane::Constraint::kRange ? o->constraint.min : 0.0;
  };
  // The corner starts at the device's own minimum, which need not be 0.
  if (whole) left = minOf("tl-x"), top = minOf("tl-y"), right = w, bottom = h;
  if (right <= left || bottom <= top) return false;
  auto set = [](const char* name, double value) {
    auto o = g.scanner->Find(name);
    // Counts as success, so that a missing, inactive or read-only side does not fail the whole
    // region.
    if (!o || !o->active || !o->settable) return true;
    return g.scanner->SetNumber(name, value).ok();
  };
  // Widen first, so that no step leaves the top-left corner beyond the bottom-right one.
  return set("br-x", w) && set("br-y", h) && set("tl-x", left) && set("tl-y", top) &&
         set("br-x", std::min(right, w)) && set("br-y", std::min(bottom, h));
}

// The order matters: the mode may change what else the device offers, and without geometry
// SetRegion measures the area at the resolution already set. The first refusal stops the chain and
// leaves the earlier settings on the device.
bool Prepare(int dpi, int bits, bool whole, double l, double r, double t, double b) {
  if (!g.scanner || dpi <= 0 || (bits != 1 && bits != 8)) return false;
  g.requestedDpi = dpi;
  g.requestedBits = bits;
  return SetMode(bits) && SetResolution(dpi) && SetRegion(whole, l, r, t, b);
}

bool MakeFolder() {
  // Checks the disk too, as a temporary folder can be removed from outside while the process runs;
  // a new one is made then.
  if (!g.folder.empty() && fs::is_directory(g.folder)) return true;
  std::string base = "/tmp";
  const char* tmp = std::getenv("TMPDIR");
  // A relative TMPDIR or one of 40 characters or more gives way to /tmp, so the folder's path has
  // at most 39 + 20 = 59 characters.
  if (tmp && *tmp == '/' && std::strlen(tmp) < 40) base = tmp;
  std::string pattern = base + "/kantelo-scan-XXXXXX";
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back(0);
  if (!mkdtemp(buffer.data())) return false;  // mode 0700
  g.folder = buffer.data();
  return true;
}

// The scanned image as rows of 1-bit (a set bit is black) or 8-bit grey (larger is lighter).
struct Grey {
  int width = 0, height = 0, bits = 8, rowBytes = 0;
  std::vector<uint8_t> rows;
};

Grey ToGrey(const sane::Image& image) {
  Grey out;
  out.width = image.width;
  out.height = image.height;
  if (image.depth == 1 && !image.colour) {
    out.bits = 1;
    // Rounds up to whole bytes: 10 pixels take (10 + 7) / 8 = 2 bytes. Rows are copied one by one
    // because the scanner's bytesPerLine may be larger than this.
    out.rowBytes = (image.width + 7) / 8;
    out.rows.resize(size_t(out.rowBytes) * size_t(out.height));
    for (int y = 0; y < image.height; ++y)
      std::memcpy(&out.rows[size_t(y) * size_t(out.rowBytes)], &image.pixels[size_t(y) * size_t(image.bytesPerLine)],
                  size_t(out.rowBytes));
    return out;
  }
  out.bits = 8;
  out.rowBytes = image.width;
  out.rows.resize(size_t(out.width) * size_t(out.height));
  const int channels = image.colour ? 3 : 1;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = &image.pixels[size_t(y) * size_t(image.bytesPerLine)];
    // The index counts samples, not pixels: the green of pixel 2 in a colour row is sample 7.
    auto sample = [&](int index) -> int {
      if (image.depth == 8) return row[index];
      if (image.depth == 16) {
        uint16_t v;
        // Copied rather than read through a cast pointer, which could be misaligned; the shift
        // then keeps the high 8 of the 16 bits.
        std::memcpy(&v, row + 2 * index, 2);
        return v >> 8;
      }
      return (row[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;  // 1 bit: set is black
    };
    for (int x = 0; x < image.width; ++x) {
      int v;
      if (channels == 3) {
        const int r = sample(3 * x), gr = sample(3 * x + 1), b = sample(3 * x + 2);
        // The weights add up to 1000 and the 500 rounds to nearest, so white stays (255000 + 500)
        // / 1000 = 255 and pure red becomes 76.
        v = (299 * r + 587 * gr + 114 * b + 500) / 1000;
      } else {
        v = sample(x);
      }
      out.rows[size_t(y) * size_t(out.width) + size_t(x)] = uint8_t(v);
    }
  }
  return out;
}

bool WriteTiff(const Grey& image, int dpi, const std::string& path) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (!tif) return false;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(image.bits));
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(1));
  // Has to agree with Grey: a set bit is black at 1 bit, a larger value is lighter at 8 bits.
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, image.bits == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  // Strips of about 64 KB: rows of 2550 bytes give 25 rows a strip. The inner max prevents a
  // division by zero, the outer one keeps at least one row when a row is longer than 65536 bytes.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(std::max(1, 65536 / std::max(1, image.rowBytes))));
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(dpi));
  bool ok = true;
  // TIFFWriteScanline takes a non-const buffer, so it gets a copy of each row and the image stays
  // untouched.
  std::vector<uint8_t> row(size_t(image.rowBytes));
  for (int y = 0; y < image.height && ok; ++y) {
    std::memcpy(row.data(), &image.rows[size_t(y) * size_t(image.rowBytes)], row.size());
    ok = TIFFWriteScanline(tif, row.data(), uint32_t(y), 0) == 1;
  }
  TIFFClose(tif);
  // A half-written file is not left behind.
  if (!ok) std::remove(path.c_str());
  return ok;
}

// The current "source", empty when the device has none.
std::string CurrentSource() {
  std::string source;
  if (g.scanner) g.scanner->GetText("source", &source);
  return source;
}

}  // namespace

// Reuses the session a feeder run kept open. One that is not ready is dropped, so that the next
// call tries afresh. The catch keeps exceptions from crossing the C interface.
EXPORT int Initialise() {
  try {
    g.error.clear();
    if (!g.session) g.session = std::make_unique<sane::Session>();
    if (!g.session->ready()) {
      g.session.reset();
      return 0;
    }
    return 1;
  } catch (...) {
    return 0;
  }
}

EXPORT void Finalise() {
  if (!g.feederRun) {
    g.scanner.reset();
    g.session.reset();
  }
}

EXPORT int GetScannerList1(char (*names)[kScannerNameBytes], int max) {
  if (!g.session || !names || max <= 0) return 0;
  int n = 0;
  for (const sane::Device& d : g.session->Devices()) {
    if (n >= max) break;
    // Cuts a longer name to fit and always ends it with a null.
    std::snprintf(names[n], kScannerNameBytes, "%s", d.name.c_str());
    ++n;
  }
  return n;
}

EXPORT int GetScannerList2(char (*names)[kScannerNameBytes], int max) { return GetScannerList1(names, max); }

EXPORT int GetScannerList() { return g.session ? int(g.session->Devices().size()) : 0; }

EXPORT int OpenScanner(const char* name) {
  if (!g.session || !name) return 0;
  if (g.scanner && g.feederRun && g.scanner->name() == name) return 1;  // the feeder run goes on
  // Reached for another device or outside a feeder run. The old device is closed first, since a
  // SANE device may refuse to be opened while it is still held.
  g.feederRun = false;
  g.scanner.reset();
  sane::Outcome why;
  g.scanner = g.session->Open(name, &why);
  if (!g.scanner) {
    g.error = why.text;
    return 0;
  }
  ApplyOptionsFile();
  return 1;
}

EXPORT int GetColourDepthsSupported1(int* depths, int max) {
  if (!g.scanner || !depths || max <= 0) return 0;
  auto mode = g.scanner->Find("mode");
  auto depth = g.scanner->Find("depth");
  // Color counts as 8-bit grey because SetMode falls back on it.
  bool grey = Offers(mode.get(), "Gray") || Offers(mode.get(), "Color");
  bool bw = Offers(mode.get(), "Lineart") || OffersWord(depth.get(), 1);
  // With no options to ask, the depth the device would scan at now decides.
  if (!mode && !depth) {
    int pixels = 0, lines = 0, bits = 0;
    bool colour = false;
    if (g.scanner->Parameters(&pixels, &lines, &bits, &colour)) {
      grey = colour || bits >= 8;
      bw = !colour && bits == 1;
    }
  }
  int n = 0;
  // Grey comes first, so with room for one entry it wins over black and white.
  if (grey && n < max) depths[n++] = 8;
  if (bw && n < max) depths[n++] = 1;
  return n;
}

EXPORT int GetColourDepthsSupported() { return 0; }

EXPORT int GetResolutionsSupported1(int* resolutions, int max) {
  if (!g.scanner || !resolutions || max <= 0) return 0;
  auto res = g.scanner->Find("resolution");
  if (!res) return 0;
  int n = 0;
  if (res->constraint.kind == sane::Constraint::kWordList) {
    for (double w : res->constraint.words)
      if (n < max) resolutions[n++] = int(std::lround(w));
  } else if (res->constraint.kind == sane::Constraint::kRange) {
    // A range is listed in steps: 75 to 300 dpi gives the 10 values 75, 100 and so on up to 300.
    for (int dpi = kLowestListedDpi; dpi <= kHighestListedDpi && n < max; dpi += kListedDpiStep)
      if (dpi >= res->constraint.min && dpi <= res->constraint.max) resolutions[n++] = dpi;
  }
  return n;
}

EXPORT int GetResolutionsSupported() { return 0; }

EXPORT uint32_t GetPageWidth() { return g.scanner ? AreaSide(true) : 0; }
EXPORT uint32_t GetPageHeight() { return g.scanner ? AreaSide(false) : 0; }

// Tells whether the feeder is the source selected now: a device that has one but is set to its
// flatbed answers 0.
EXPORT int HasAutoDocumentFeeder() { return g.scanner && IsFeeder(CurrentSource()) ? 1 : 0; }

EXPORT int PrepareForScan(int dpi, int bits, int) {
  try {
    // The four zeros are placeholders: with the whole area asked for, SetRegion does not use them.
    return Prepare(dpi, bits, true, 0, 0, 0, 0) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

EXPORT int PrepareForScanOfRegion(int dpi, int bits, int left, int right, int top, int bottom, int) {
  try {
    // The region arrives in thousandths of an inch: 8500 becomes 215.9 mm.
    auto mm = [](int thousandths) { return thousandths * kMillimetresPerInch / 1000.0; };
    return Prepare(dpi, bits, false, mm(left), mm(right), mm(top), mm(bottom)) ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

EXPORT int PerformScan() {
  g.error.clear();
  // Cleared first, so that a failed scan leaves no earlier page's name; the bit depth and
  // resolution keep their old values.
  g.imageName.clear();
  if (!g.scanner) return kScanFailed;
  try {
    const bool feeder = IsFeeder(CurrentSource());
    sane::Image image;
    sane::Outcome scanned = g.scanner->Scan(&image);
    if (!scanned.ok()) {
      g.feederRun = false;
      // An empty feeder is the normal end of a run, so the error text stays empty.
      if (scanned.status == sane::kStatusNoDocs) return kFeederEmpty;
      g.error = scanned.text;
      return kScanFailed;
    }
    double dpi = 0;
    // The device may have rounded the requested resolution, so the value it reports goes into the
    // TIFF.
    if (!g.scanner->Get("resolution", &dpi) || dpi < 1) dpi = g.requestedDpi;
    Grey grey = ToGrey(image);
    // Frees the raw scan before the file is written; a 2550 by 3300 page in 8-bit colour holds
    // about 25 MB.
    image = sane::Image{};
    if (!MakeFolder()) {
      g.feederRun = false;
      g.error = "The folder for scanned images could not be made.";
      return kScanFailed;
    }
    const std::string leaf = "scan-" + std::to_string(++g.imageCount) + ".tif";
    if (!WriteTiff(grey, int(std::lround(dpi)), g.folder + "/" + leaf)) {
      g.feederRun = false;
      g.error = "The scanned image could not be written.";
      return kScanFailed;
    }
    // Set only once the file is complete, so a name that is not empty stands for a finished image.
    g.imageName = leaf;
    g.imageBits = grey.bits;
    g.imageDpi = int(std::lround(dpi));
    g.feederRun = feeder;
    // 1 tells the caller that the feeder may hold another page, 0 that this was a single page.
    return feeder ? 1 : 0;
  } catch (...) {
    g.feederRun = false;
    g.error = "The scan failed.";
    return kScanFailed;
  }
}

EXPORT void GetImageLocation(FSRef* folder) {
  if (!folder) return;
  host::FSRefFromPath(g.folder, folder);
}

// The pointer leads into the shared state and is good only until the next PerformScan, so a caller
// keeping the name has to copy it.
EXPORT const char* GetImageName() { return g.imageName.c_str(); }
EXPORT int GetImageBitDepth() { return g.imageBits; }
EXPORT int GetImageResolution() { return g.imageDpi; }
// Borrowed in the same way; Initialise and PerformScan both clear the text.
EXPORT const char* GetScanErrorText() { return g.error.c_str(); }
