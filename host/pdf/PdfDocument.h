// PDF documents, read and rendered through poppler. Offers what the PDF import needs and no more:
// opening a document, unlocking it with a password, the page count, a page's user unit and size,
// and rendering a page at a resolution into an 8-bit grey TIFF file, bounded in what it may cost
// and stoppable while it runs.
#pragma once
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace hostpdf {

// A document that cannot be opened or a page that cannot be rendered; what() is the text shown.
class PdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct PageSize {
  double width;   // points, as a viewer shows the page (its own rotation applied)
  double height;
};

// How a rendering ended. A page or a picture on it that is too large is refused before anything
// of its size is allocated or decoded; `width` and `height` then give its size in pixels.
struct RenderResult {
  enum Outcome { kRendered, kStopped, kPageTooLarge, kPictureTooLarge };
  Outcome outcome = kRendered;
  long long width = 0;
  long long height = 0;
};

class PdfDocument {
 public:
  // Opens the document at the POSIX path. An encrypted document opens locked. Throws PdfError
  // when the file is missing or damaged.
  explicit PdfDocument(const std::string& posixPath);
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  // True when a password is needed before the pages can be read.
  bool isEncrypted() const;
  // Tries the password; true when the document is now open.
  bool unlock(const std::string& password);
  // The pages the document really holds: pages are counted from the first until one cannot be
  // read, so a page count in the file larger than its page tree does not count missing pages.
  int pageCount() const;
  // Page n from 1. The user unit is always 1 (poppler does not report another).
  double userUnit(int page) const;
  PageSize pageSize(int page) const;
  // Renders page n at `dpi` dots per inch into an 8-bit grey TIFF file whose resolution tags
  // say `dpi`. A page whose image would be wider or higher than `largestSide` pixels, and a
  // page with a picture (an image drawn on it) of more than `largestSide` samples either way,
  // is refused and no file is written. `stop` is asked now and then while the page is drawn;
  // when it answers true, drawing ends and no file is written. Throws PdfError when the page
  // cannot be rendered or the file not written.
  RenderResult renderGreyTiff(int page, double dpi, const std::string& posixPath, long long largestSide,
                              const std::function<bool()>& stop) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hostpdf
