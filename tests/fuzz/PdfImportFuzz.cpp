// PDF import: any bytes as a PDF document opened by the user. The import copies it, opens it
// through poppler, asks for a password when it is locked, renders the pages chosen into the
// music-pages "PDF" folder and queues them after the document. The password dialog types one
// password (the committed locked fixture's), the page-range dialog chooses the first and the last
// page offered, so a long document costs two pages, as a person choosing a range would.
// Whatever the document, every page queued must be a file that exists inside the "PDF" folder.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "document/OpenFiles.h"
#include "fuzz/FuzzSupport.h"
#include "pages/PdfImport.h"
#include "platform/File.h"
#include "platform/PageImage.h"
#include "platform/Paths.h"

namespace {

bool TypePassword() {
  const char16_t typed[] = u"minuet";
  for (size_t i = 0; i < sizeof typed / sizeof typed[0]; ++i) g_PDFPassword[i] = typed[i];
  return true;
}

bool ChooseFirstAndLastPage() {
  if (g_PDFNPages == 0) return false;
  g_PDFPages[0] = 1;
  g_PDFPages[g_PDFNPages - 1] = 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Start();
  static std::u16string document;
  if (document.empty()) {
    initialiseDadodOdavaFolder(false);
    ShowPDFPasswordModalDlg.set(&TypePassword);
    ShowPDFPageRangeModalDlg.set(&ChooseFirstAndLastPage);
    document = fuzz::ProgramPath(fuzz::TempPath("Document.pdf"));
  }
  fuzz::WriteFile(fuzz::TempPath("Document.pdf"), data, size);
  g_NFilesToOpen = 0;
  QueueFileToOpen(document.c_str(), nullptr);
  LoadPDFFile(document.c_str());
  for (int i = 1; i < g_NFilesToOpen; ++i) {
    if (!IsRenderedPdfPage(g_FilesToOpen[i]) || !File_Exists(g_FilesToOpen[i])) {
      std::fprintf(stderr, "the import queued a page that is not a rendered page in the PDF folder\n");
      std::abort();
    }
  }
  g_NFilesToOpen = 0;
  return 0;
}
