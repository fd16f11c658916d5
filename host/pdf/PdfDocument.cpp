#include "host/pdf/PdfDocument.h"

// poppler's own classes: its C++ wrapper renders a page in one call that cannot be stopped and
// draws every picture whatever its size, so the page is drawn here through poppler's renderer
// with a check for stopping and a bound on pictures.
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Page.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>

namespace hostpdf {

struct PdfDocument::Impl {
  std::string path;
  std::unique_ptr<PDFDoc> document;
  bool locked = false;
};

namespace {

// poppler's global settings are made once; its diagnostics are not shown (the import reports
// what went wrong in its own words).
void StartPoppler() {
  static std::once_flag started;
  std::call_once(started, [] {
    if (!globalParams) globalParams = std::make_unique<GlobalParams>();
    setErrorCallback([](ErrorCategory, Goffset, const char*) {});
  });
}

std::unique_ptr<PDFDoc> Open(const std::string& path, const std::optional<GooString>& password) {
  return std::make_unique<PDFDoc>(std::make_unique<GooString>(path), password, password);
}

Page* PageOf(PDFDoc& document, int page) {
  if (page < 1 || page > document.getNumPages()) throw PdfError("The PDF page asked for does not exist.");
  Page* p = document.getPage(page);
  if (!p) throw PdfError("The PDF page could not be read. The document may be damaged.");
  return p;
}

// The renderer of one page: poppler's grey renderer, with every picture measured before it is
// drawn. A picture larger than the bound is not drawn (nor decoded) and ends the drawing.
class BoundedRenderer : public SplashOutputDev {
 public:
  BoundedRenderer(SplashColorPtr paper, long long largestSide, const std::function<bool()>& stop)
      : SplashOutputDev(splashModeMono8, 4, false, paper, true), largestSide_(largestSide), stop_(stop) {}

  bool refused() const { return refused_; }
  bool stopped() const { return stopped_; }
  long long refusedWidth() const { return refusedWidth_; }
  long long refusedHeight() const { return refusedHeight_; }

  // Asked by poppler every few drawing operators. The stop question is put at most every
  // kStopInterval, since it may look at the keyboard.
  static bool AbortCheck(void* data) {
    auto* self = static_cast<BoundedRenderer*>(data);
    if (self->refused_ || self->stopped_) return true;
    if (!self->stop_) return false;
    auto now = std::chrono::steady_clock::now();
    if (self->asked_ && now - self->lastAsked_ < kStopInterval) return false;
    self->asked_ = true;
    self->lastAsked_ = now;
    self->stopped_ = self->stop_();
    return self->stopped_;
  }

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert, bool interpolate,
                     bool inlineImg) override {
    if (Fits(width, height)) SplashOutputDev::drawImageMask(state, ref, str, width, height, invert, interpolate, inlineImg);
  }
  void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                                bool inlineImg, double* baseMatrix) override {
    maskSkipped_ = !Fits(width, height);
    if (!maskSkipped_)
      SplashOutputDev::setSoftMaskFromImageMask(state, ref, str, width, height, invert, inlineImg, baseMatrix);
  }
  void unsetSoftMaskFromImageMask(GfxState* state, double* baseMatrix) override {
    // The mask that was not made is not taken away.
    if (!maskSkipped_) SplashOutputDev::unsetSoftMaskFromImageMask(state, baseMatrix);
    maskSkipped_ = false;
  }
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                 bool interpolate, const int* maskColors, bool inlineImg) override {
    if (Fits(width, height))
      SplashOutputDev::drawImage(state, ref, str, width, height, colorMap, interpolate, maskColors, inlineImg);
  }
  void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height, GfxImageColorMap* colorMap,
                       bool interpolate, Stream* maskStr, int maskWidth, int maskHeight, bool maskInvert,
                       bool maskInterpolate) override {
    if (Fits(width, height) && Fits(maskWidth, maskHeight))
      SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                       maskHeight, maskInvert, maskInterpolate);
  }
  void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                           int maskHeight, GfxImageColorMap* maskColorMap, bool maskInterpolate) override {
    if (Fits(width, height) && Fits(maskWidth, maskHeight))
      SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr, maskWidth,
                                           maskHeight, maskColorMap, maskInterpolate);
  }

 private:
  static constexpr std::chrono::milliseconds kStopInterval{20};

  // A picture is drawn only when it has no more samples either way than the bound; the first
  // that has is remembered and ends the drawing.
  bool Fits(int width, int height) {
    if (refused_) return false;
    if (width <= largestSide_ && height <= largestSide_) return true;
    refused_ = true;
    refusedWidth_ = width;
    refusedHeight_ = height;
    return false;
  }

  long long largestSide_;
  const std::function<bool()>& stop_;
  bool refused_ = false, stopped_ = false, maskSkipped_ = false, asked_ = false;
  long long refusedWidth_ = 0, refusedHeight_ = 0;
  std::chrono::steady_clock::time_point lastAsked_{};
};

}  // namespace

PdfDocument::PdfDocument(const std::string& posixPath) : impl_(std::make_unique<Impl>()) {
  StartPoppler();
  impl_->path = posixPath;
  impl_->document = Open(posixPath, std::nullopt);
  if (!impl_->document->isOk()) {
    if (impl_->document->getErrorCode() != errEncrypted)
      throw PdfError("The PDF document could not be opened. It may be damaged or not a PDF file.");
    impl_->locked = true;
  }
}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::isEncrypted() const { return impl_->locked; }

bool PdfDocument::unlock(const std::string& password) {
  if (!impl_->locked) return true;
  // poppler opens a protected document anew with the password.
  std::unique_ptr<PDFDoc> opened = Open(impl_->path, GooString(password));
  if (!opened->isOk()) return false;
  impl_->document = std::move(opened);
  impl_->locked = false;
  return true;
}

int PdfDocument::pageCount() const {
  if (impl_->locked) return 0;
  PDFDoc& document = *impl_->document;
  int claimed = document.getNumPages(), pages = 0;
  while (pages < claimed && document.getPage(pages + 1)) pages++;
  return pages;
}

double PdfDocument::userUnit(int) const { return 1.0; }

PageSize PdfDocument::pageSize(int page) const {
  if (impl_->locked) throw PdfError("The PDF document is locked.");
  Page* p = PageOf(*impl_->document, page);
  PageSize size{std::fabs(p->getMediaWidth()), std::fabs(p->getMediaHeight())};
  if (p->getRotate() == 90 || p->getRotate() == 270) std::swap(size.width, size.height);
  return size;
}

RenderResult PdfDocument::renderGreyTiff(int page, double dpi, const std::string& posixPath, long long largestSide,
                                         const std::function<bool()>& stop) const {
  if (impl_->locked) throw PdfError("The PDF document is locked.");
  if (!(dpi > 0) || !std::isfinite(dpi)) throw PdfError("The PDF page could not be rendered.");
  Page* p = PageOf(*impl_->document, page);

  // The rendered image covers the page's crop box, turned by the page's rotation, rounded as
  // poppler rounds it. It is measured before poppler allocates it.
  double across = std::fabs(p->getCropWidth()) * dpi / 72, down = std::fabs(p->getCropHeight()) * dpi / 72;
  if (p->getRotate() == 90 || p->getRotate() == 270) std::swap(across, down);
  across = std::floor(across + 0.5);
  down = std::floor(down + 0.5);
  if (!(across <= double(largestSide)) || !(down <= double(largestSide))) {
    RenderResult refused;
    refused.outcome = RenderResult::kPageTooLarge;
    refused.width = std::isfinite(across) ? (long long)std::min(across, 9.0e18) : -1;
    refused.height = std::isfinite(down) ? (long long)std::min(down, 9.0e18) : -1;
    return refused;
  }

  SplashColor paper;
  paper[0] = paper[1] = paper[2] = 0xff;
  BoundedRenderer renderer(paper, largestSide, stop);
  // Without anti-aliasing every pixel is ink or paper, as on a printed page, so the threshold
  // the page's preparation picks cannot thin or thicken the strokes.
  renderer.setFontAntialias(false);
  renderer.setVectorAntialias(false);
  renderer.setFreeTypeHinting(false, false);
  renderer.startDoc(impl_->document.get());
  impl_->document->displayPageSlice(&renderer, page, dpi, dpi, 0, false, true, false, -1, -1, -1, -1,
                                    &BoundedRenderer::AbortCheck, &renderer, nullptr, nullptr, true);
  if (renderer.refused()) {
    RenderResult refused;
    refused.outcome = RenderResult::kPictureTooLarge;
    refused.width = renderer.refusedWidth();
    refused.height = renderer.refusedHeight();
    return refused;
  }
  if (renderer.stopped()) {
    RenderResult stopped;
    stopped.outcome = RenderResult::kStopped;
    return stopped;
  }
  SplashBitmap* image = renderer.getBitmap();
  if (!image || image->getWidth() <= 0 || image->getHeight() <= 0 || !image->getDataPtr())
    throw PdfError("The PDF page could not be rendered.");

  TIFF* tiff = TIFFOpen(posixPath.c_str(), "w");
  if (!tiff) throw PdfError("The rendered PDF page could not be written.");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image->getWidth()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image->getHeight()));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
  unsigned char* data = image->getDataPtr();
  bool written = true;
  for (int y = 0; y < image->getHeight() && written; y++)
    written = TIFFWriteScanline(tiff, data + size_t(y) * size_t(image->getRowSize()), uint32_t(y), 0) >= 0;
  TIFFClose(tiff);
  if (!written) throw PdfError("The rendered PDF page could not be written.");
  return RenderResult{};
}

}  // namespace hostpdf
