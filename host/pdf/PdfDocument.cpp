#include "host/pdf/PdfDocument.h"

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <tiffio.h>

#include <cmath>

namespace hostpdf {

struct PdfDocument::Impl {
  std::unique_ptr<poppler::document> document;
};

namespace {

std::unique_ptr<poppler::page> PageOf(const poppler::document& document, int page) {
  if (page < 1 || page > document.pages()) throw PdfError("The PDF page asked for does not exist.");
  std::unique_ptr<poppler::page> p(document.create_page(page - 1));
  if (!p) throw PdfError("The PDF page could not be read. The document may be damaged.");
  return p;
}

}  // namespace

PdfDocument::PdfDocument(const std::string& posixPath) : impl_(std::make_unique<Impl>()) {
  impl_->document.reset(poppler::document::load_from_file(posixPath));
  if (!impl_->document) throw PdfError("The PDF document could not be opened. It may be damaged or not a PDF file.");
}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::isEncrypted() const { return impl_->document->is_locked(); }

bool PdfDocument::unlock(const std::string& password) {
  // poppler answers true while the document stays locked.
  return !impl_->document->unlock(password, password) && !impl_->document->is_locked();
}

int PdfDocument::pageCount() const { return impl_->document->pages(); }

double PdfDocument::userUnit(int) const { return 1.0; }

PageSize PdfDocument::pageSize(int page) const {
  auto p = PageOf(*impl_->document, page);
  poppler::rectf box = p->page_rect(poppler::media_box);
  PageSize size{std::fabs(box.width()), std::fabs(box.height())};
  auto turn = p->orientation();
  if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(size.width, size.height);
  return size;
}

void PdfDocument::renderGreyTiff(int page, double dpi, const std::string& posixPath) const {
  auto p = PageOf(*impl_->document, page);
  poppler::page_renderer renderer;
  // Without anti-aliasing every pixel is ink or paper, as on a printed page, so the threshold
  // the page's preparation picks cannot thin or thicken the strokes.
  renderer.set_render_hint(poppler::page_renderer::antialiasing, false);
  renderer.set_render_hint(poppler::page_renderer::text_antialiasing, false);
  renderer.set_image_format(poppler::image::format_gray8);
  poppler::image image = renderer.render_page(p.get(), dpi, dpi);
  if (!image.is_valid() || image.width() <= 0 || image.height() <= 0)
    throw PdfError("The PDF page could not be rendered.");

  TIFF* tiff = TIFFOpen(posixPath.c_str(), "w");
  if (!tiff) throw PdfError("The rendered PDF page could not be written.");
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(dpi));
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(dpi));
  const char* data = image.const_data();
  bool written = true;
  for (int y = 0; y < image.height() && written; y++)
    written = TIFFWriteScanline(tiff, const_cast<char*>(data + size_t(y) * size_t(image.bytes_per_row())),
                                uint32_t(y), 0) >= 0;
  TIFFClose(tiff);
  if (!written) throw PdfError("The rendered PDF page could not be written.");
}

}  // namespace hostpdf
