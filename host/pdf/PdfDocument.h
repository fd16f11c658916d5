// PDF documents, read and rendered through poppler. Offers what the PDF import needs and no more:
// opening a document, unlocking it with a password, the page count, a page's user unit and size,
// and rendering a page at a resolution into an 8-bit grey TIFF file.
#pragma once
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
  int pageCount() const;
  // Page n from 1. The user unit is always 1 (poppler does not report another).
  double userUnit(int page) const;
  PageSize pageSize(int page) const;
  // Renders page n at `dpi` dots per inch into an 8-bit grey TIFF file whose resolution tags
  // say `dpi`. Throws PdfError when the page cannot be rendered or the file not written.
  void renderGreyTiff(int page, double dpi, const std::string& posixPath) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hostpdf
