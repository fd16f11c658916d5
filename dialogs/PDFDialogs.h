// The PDF import's two modal dialogs: the document's password (DLOG 182) and the pages to import
// (DLOG 141). Both are titled with the leaf name of the document (g_PDFFileName, with the other
// import state in pages/PdfImport.h). Items of both: 1 OK (default), 3 the edit field, 5 Cancel.
#pragma once
#include <cstddef>

namespace dlg {

// True on OK, with g_PDFPassword holding field 3 (at most 256 units); Cancel leaves it.
bool ShowPDFPasswordModalDlg();
// True on OK, after the page flags were set from field 3; Cancel leaves the flags.
bool ShowPDFPageRangeModalDlg();

}  // namespace dlg

// "1-N" with the document's page count g_PDFNPages, in at most `size` units with the terminator.
void PDFConstructDefaultPageRange(char16_t* text, size_t size);
// Clears g_PDFPages and marks the pages that `text` names: parts split at ',' and ';', each a
// page or a range "A-B" (A missing: 1; B missing: the last page). Numbers saturate, so a number
// beyond every page marks nothing beyond the document. Writes terminating zeros into `text`.
void PDFSetPageRangeFromString(char16_t* text);
