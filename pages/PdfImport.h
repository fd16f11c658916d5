// PDF import: the chosen pages of a PDF document are rendered as 8-bit grey TIFF files into the
// music-pages "PDF" folder and put into the open queue right after the document, so that they
// take the ordinary road of page images.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/Hook.h"

constexpr int kPDFMostPages = 400;
constexpr int kPDFNameUnits = 21;          // the document's name in its page files
constexpr int kPDFPasswordUnits = 257;
constexpr int kMessagePDFPasswordRefused = 1193;
constexpr int kMessagePDFNoPages = 1190;
constexpr int kMessagePDFPasswordNotAsked = 1191;
constexpr int kMessagePDFPictureTooLarge = 1192;
constexpr int kMessagePDFPageTooLarge = 1195;
constexpr int kPDFResolution = 300;

// The document being imported, the password typed, and the pages offered and chosen.
inline char16_t g_PDFFileName[261]{};
inline char16_t g_PDFPassword[kPDFPasswordUnits]{};
inline uint32_t g_PDFNPages = 0;
inline uint8_t g_PDFPages[kPDFMostPages]{};

// Until the password dialog is built: says that the document g_PDFFileName is protected by a
// password that cannot be asked for yet (message 1191), and answers Cancel.
bool ReportPDFPasswordNotAsked();

// The password and page-range dialogs. Until they are built the password question reports that
// it cannot be asked and answers Cancel, and the page-range dialog chooses every page offered.
inline Hook<bool()> ShowPDFPasswordModalDlg{HookProvider::Dialogs, "ShowPDFPasswordModalDlg",
                                            &ReportPDFPasswordNotAsked};
inline Hook<bool()> ShowPDFPageRangeModalDlg{HookProvider::Dialogs, "ShowPDFPageRangeModalDlg", [] {
                                               for (uint32_t k = 0; k < g_PDFNPages && k < kPDFMostPages; k++)
                                                 g_PDFPages[k] = 1;
                                               return true;
                                             }};

// Imports the document; false when the import was refused or cancelled (password, page range,
// temporary file), true otherwise (also after the renderer failed, which is reported).
bool LoadPDFFile(const char16_t* path);
// Empties the "PDF" folder of the music-pages folder and creates it anew.
void ResetPDFTempFolder();
// Whether Escape is held.
bool HasUserCancelledPDFImport();
// The path of the rendered page `page` (from 1) of the document named `name`:
// music pages + "PDF:" + name + message 1007 + page + ".pdf.tif".
void MakePDFOutputFilename(char16_t* out, const char16_t* name, int page);
// The size in pixels of a page (points) at the import's resolution, and the resolution it is
// rendered at: the import's resolution, or less so that an oversized page fits an A3 sheet at
// the import's resolution.
double PDFRenderResolution(double widthPoints, double heightPoints, double userUnit);
