#include "render/PrintManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "document/Neighbours.h"
#include "document/ProgressDialogHooks.h"
#include "document/ScoreWindowHooks.h"
#include "document/StavePositions.h"
#include "pages/BatchReading.h"
#include "pages/PageData.h"
#include "platform/Gfx.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "records/DrawnRecords.h"
#include "records/PageRecord.h"
#include "records/PageScale.h"
#include "records/ReadingFlags.h"
#include "records/ScoreDocument.h"
#include "render/PageRenderer.h"
#include "render/ScoreRenderer.h"

namespace {

double OldZoomFactor = DEFAULT_ZOOM_ADJUSTMENT;
bool g_printing = false;
int g_printCommandsEnded = 0;

// Printer dots per inch of a printed page.
constexpr double kPrintResolution = 600.0;

std::u16string Utf16(const std::string& text) {
  std::u16string out;
  // The names are UTF-8; decoded here so that the message shows them as the person typed them.
  for (size_t i = 0; i < text.size();) {
    uint32_t c = uint8_t(text[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) c &= 0x3Fu >> extra;
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) c = (c << 6) | (uint8_t(text[i]) & 0x3Fu);
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// Message 759 with the file or printer the document went to.
void ReportCannotPrint(const std::u16string& target) {
  char16_t message[256];
  Msgs_Lookup(kMsgCannotPrint, message, 256);
  std::u16string text = message;
  text += target;
  Msgs_Report(0, text.c_str());
}

// Makes page `page` current as turning to it does: its data, its time signature and a fresh
// barline alignment, laid out blind so that the one printed pass finds the barlines settled.
// For a printed page the layout is made at the printer's zoom and page width (a session's
// geometry), so that it is the layout the printed pass draws.
void MakePageCurrent(int page, const CPrintSession* session) {
  CurrentPage = page;
  loadPageData(false, false, nullptr, nullptr);
  setPTimeSig();
  redobarlinex = true;
  FirstRedraw = true;
  const double zoom = CScoreRenderer::GetAbsoluteZoomFactor();
  const int32_t width = WinSizeX;
  SIZE device{0, 0}, logical{0, 0}, origin{0, 0};
  if (session && CPrintManager::GetPageDimensionsForPrinter(nullptr, device, logical, origin, *session)) {
    CScoreRenderer::SetIsPrinting(true);  // the zoom changes without resizing the window
    CScoreRenderer::SetAbsoluteZoomFactor(double(logical.cy) / device.cy, false);
    CScoreRenderer::SetIsPrinting(false);
    WinSizeX = logical.cx;
  }
  BlankDraw = true;
  Rect area;
  SetRect(&area, 0, 0, short(std::clamp<int32_t>(WinSizeX, 1, 32767)), short(std::clamp<int32_t>(WinSizeY, 1, 32767)));
  RedrawOutput(1, 1, nullptr, &area, false, nullptr);
  WinSizeX = width;
  if (CScoreRenderer::GetAbsoluteZoomFactor() != zoom) {
    CScoreRenderer::SetIsPrinting(true);
    CScoreRenderer::SetAbsoluteZoomFactor(zoom, false);
    CScoreRenderer::SetIsPrinting(false);
  }
}

// A ratio for the shrink factor: the paper's extent over the page's; a page side that does not
// reach out of the printable area asks for no shrinking.
double Ratio(double paper, double page) { return page > 0 ? paper / page : std::numeric_limits<double>::infinity(); }

}  // namespace

// ---- CPrintOptions ----

CPrintOptions::CPrintOptions() { PMCreatePrintSettings(&m_settings); }

CPrintOptions::CPrintOptions(const CPrintOptions& other) { CopyFrom(other); }

CPrintOptions& CPrintOptions::operator=(const CPrintOptions& other) {
  if (this != &other) {
    Release();
    CopyFrom(other);
  }
  return *this;
}

CPrintOptions::~CPrintOptions() { Release(); }

void CPrintOptions::CopyFrom(const CPrintOptions& other) {
  PMCreatePrintSettings(&m_settings);
  if (m_settings && other.m_settings) PMCopyPrintSettings(other.m_settings, m_settings);
}

void CPrintOptions::Release() {
  if (m_settings) PMRelease(m_settings);
  m_settings = nullptr;
}

void CPrintOptions::SetPageRange(int first, int last) {
  if (!m_settings) return;
  PMSetPageRange(m_settings, uint32_t(std::max(first, 1)), uint32_t(std::max(last, std::max(first, 1))));
  PMSetLastPage(m_settings, kPMPrintAllPages, false);
}

uint32_t CPrintOptions::GetFirstPage() const {
  uint32_t first = 1;
  if (m_settings) PMGetFirstPage(m_settings, &first);
  return first;
}

uint32_t CPrintOptions::GetLastPage() const {
  uint32_t last = kPMPrintAllPages;
  if (m_settings) PMGetLastPage(m_settings, &last);
  return last;
}

void CPrintOptions::SetFirstPage(uint32_t first) {
  if (m_settings) PMSetFirstPage(m_settings, first, false);
}

void CPrintOptions::SetLastPage(uint32_t last) {
  if (m_settings) PMSetLastPage(m_settings, last, false);
}

// ---- CPrintSession ----

CPrintSession::CPrintSession(int pageCount) { m_started = StartPrintSession(nullptr, pageCount); }

CPrintSession::~CPrintSession() {
  if (m_format) PMRelease(m_format);
  if (m_session) PMRelease(m_session);
}

bool CPrintSession::StartPrintSession(const char16_t*, int pageCount) {
  if (PMCreateSession(&m_session) != noErr || PMCreatePageFormat(&m_format) != noErr || !m_options.Settings()) {
    ReportCannotPrint(u"");
    return false;
  }
  PMPrintSettings settings = m_options.Settings();
  PMSessionDefaultPrintSettings(m_session, settings);
  PMSessionDefaultPageFormat(m_session, m_format);
  PMSessionValidatePageFormat(m_session, m_format, nullptr);
  m_options.SetPageRange(1, pageCount);
  PMSessionValidatePrintSettings(m_session, settings, nullptr);
  Boolean accepted = false;
  if (PMSessionPrintDialog(m_session, settings, m_format, &accepted) != noErr) accepted = false;
  PMSessionValidatePrintSettings(m_session, settings, nullptr);
  return accepted;
}

bool CPrintSession::StartDoc() {
  PMResolution resolution{kPrintResolution, kPrintResolution};
  PMSetResolution(m_format, &resolution);
  PMSessionValidatePageFormat(m_session, m_format, nullptr);
  // The page ports are 8 bits deep with the program's own colours.
  hostprint::SetPagePortColorTable(m_session, kntlCTabHandle);
  return PMSessionBeginDocument(m_session, m_options.Settings(), m_format) == noErr;
}

bool CPrintSession::StartPage() { return PMSessionBeginPage(m_session, m_format, nullptr) == noErr; }

bool CPrintSession::EndPage() { return PMSessionEndPage(m_session) == noErr; }

bool CPrintSession::EndDoc() { return PMSessionEndDocument(m_session) == noErr; }

GrafPtr CPrintSession::GetDC() const {
  void* context = nullptr;
  if (!m_session || PMSessionGetGraphicsContext(m_session, kPMGraphicsContextQuickDraw, &context) != noErr)
    return nullptr;
  return static_cast<GrafPtr>(context);
}

void CPrintSession::MacGetPageDimensions(SIZE& paper, SIZE& page, SIZE& nearMargin, SIZE& farMargin) const {
  PMRect paperRect{0, 0, 0, 0}, pageRect{0, 0, 0, 0};
  PMGetAdjustedPaperRect(m_format, &paperRect);
  PMGetAdjustedPageRect(m_format, &pageRect);
  paper = SIZE{int32_t(paperRect.right - paperRect.left), int32_t(paperRect.bottom - paperRect.top)};
  page = SIZE{int32_t(pageRect.right - pageRect.left), int32_t(pageRect.bottom - pageRect.top)};
  nearMargin = SIZE{int32_t(pageRect.left - paperRect.left), int32_t(pageRect.top - paperRect.top)};
  farMargin = SIZE{int32_t(paperRect.right - pageRect.right), int32_t(paperRect.bottom - pageRect.bottom)};
}

std::u16string CPrintSession::TargetName() const { return Utf16(hostprint::TargetOf(m_options.Settings())); }

// ---- the printed page's geometry ----

bool PrintedPageGeometry(int staveSize, int pageWidth, int pageHeight, const int16_t border[4], SIZE printable,
                         SIZE nearMargin, SIZE farMargin, PrintedPage* out) {
  if (staveSize <= 0 || pageWidth <= 0 || pageHeight <= 0 || printable.cx <= 0 || printable.cy <= 0) return false;
  PrintedPage p;
  const double f = 24.0 / staveSize;
  p.T = int(std::lround(border[0] * f / 2));
  p.L = int(std::lround(border[1] * f / 2));
  p.B = int(std::lround(border[2] * f / 2));
  p.R = int(std::lround(border[3] * f / 2));
  p.W = int(pageWidth * f + 0.5 - (p.L + p.R));
  p.H = int(pageHeight * f + 3.5 - (p.T + p.B));
  if (p.W <= 0 || p.H <= 0) return false;
  const double pw = printable.cx, ph = printable.cy;
  const double ml = nearMargin.cx, mt = nearMargin.cy, mr = farMargin.cx, mb = farMargin.cy;
  const double r = double(p.H) / p.W;
  if (ph / pw <= r) {
    p.hp = int(ph);
    p.wp = int(std::lround(ph / r));
  } else {
    p.wp = int(pw);
    p.hp = int(std::lround(r * pw));
  }
  if (p.wp <= 0 || p.hp <= 0) return false;
  p.s = double(p.wp) / p.W;
  const double s = p.s;
  // The page with its margins against the paper, both from the printable area's corner.
  double k = 1;
  k = std::min(k, Ratio(pw + ml + mr, p.wp + (p.L + p.R) * s));
  k = std::min(k, Ratio(ph + mt + mb, p.hp + (p.T + p.B) * s));
  // A near side with no paper beyond the printable corner cannot take the page's margin at any
  // size: that side is left out, and the margin lies off the printable area, where it is blank.
  if (ml > 0) k = std::min(k, Ratio(ml, p.L * s));
  if (mt > 0) k = std::min(k, Ratio(mt, p.T * s));
  k = std::min(k, Ratio(pw + mr, p.wp + p.R * s));
  k = std::min(k, Ratio(ph + mb, p.hp + p.B * s));
  if (!(k > 0)) return false;
  p.k = k;
  const double sk = s * k;
  double ox = std::trunc(std::max(0.0, p.L * sk - ml));
  ox = std::trunc(std::trunc(ox + ((pw + mr - (p.wp + p.R * s) * k) - ox) / 2) / sk) - p.L;
  double oy = std::trunc(std::trunc(std::max(0.0, p.T * sk - mt)) / sk) - p.T;
  p.origin = SIZE{int32_t(ox), int32_t(oy)};
  const double precision = g_PrecisionForPrinting;
  p.device = SIZE{int32_t(p.W * precision), int32_t(p.H * precision)};
  p.logical = SIZE{int32_t(p.wp * k), int32_t(p.hp * k)};
  if (p.device.cy <= 0 || p.logical.cy <= 0) return false;
  *out = p;
  return true;
}

bool PageIsPrintable() {
  PrintedPage page;
  // Any printable area of the page's shape answers whether the page has a drawing area.
  return PrintedPageGeometry(StaveSize, openScan.pageWidth, openScan.pageHeight, g_PageBorder, SIZE{4800, 6800},
                             SIZE{0, 0}, SIZE{0, 0}, &page);
}

// ---- CPrintManager ----

void CPrintManager::OnPrint() {
  struct Ended {
    ~Ended() { ++g_printCommandsEnded; }
  } ended;
  if (ReadingThread.load() != 0) {
    Msgs_Report(0, kMsgPrintWhileReading);
    return;
  }
  if (NumPages < 1) return;
  if (!PageIsPrintable()) {
    Msgs_Report(0, kMsgPageNotPrintable);
    return;
  }
  CPrintSession session(NumPages);
  if (session.Started()) PrintDoc(session);
}

bool CPrintManager::PrintDoc(CPrintSession& session) {
  CPrintOptions& options = session.GetOptions();
  const uint32_t pages = uint32_t(std::max<int32_t>(NumPages, 1));
  const uint32_t first = std::clamp<uint32_t>(options.GetFirstPage(), 1, pages);
  const uint32_t last = std::clamp<uint32_t>(options.GetLastPage(), 1, pages);
  options.SetFirstPage(first);
  options.SetLastPage(last);
  const int savedPage = CurrentPage;
  const double savedZoom = CScoreRenderer::GetAbsoluteZoomFactor();
  // The batch starts no read while the pages are printed: a read's page would be put into the
  // score being walked.
  viewpages::HoldBatchReading(true);
  g_printing = true;
  bool ok = session.StartDoc();
  bool refused = false;
  if (ok) {
    char16_t line[256];
    Msgs_Lookup(kMsgPrinting, line, 256);
    OpenProgressDialog(line, false, false, false);
    const uint32_t count = last >= first ? last - first + 1 : 0;
    uint32_t k = 0;
    for (uint32_t i = first; i <= last && ok; ++i) {
      MakePageCurrent(int(i), &session);
      if (!PageIsPrintable()) {
        refused = true;
        break;
      }
      ok = session.StartPage();
      if (ok) RenderCurrentPage(session);
      if (ok) ok = session.EndPage();
      ++k;
      UpdateProgressDialog(int(100 * k / count));
      if (Kbd_EscapePressed()) break;
    }
    CloseProgressDialog();
  }
  // A refused page ends the document as a failure does: nothing of it is kept.
  if (refused) hostprint::AbandonDocument(session.Session());
  const bool closed = session.EndDoc() && ok && !refused;
  // The page, its data, the zoom and the instrument buttons come back as they were.
  CScoreRenderer::SetIsPrinting(false);
  CScoreRenderer::SetAbsoluteZoomFactor(savedZoom, false);
  if (savedPage >= 1 && savedPage <= NumPages) {
    MakePageCurrent(savedPage, nullptr);
  } else {
    CurrentPage = savedPage;
  }
  ninstbutts = 0;
  doStaveButts();
  ScoreWindowRedraw();
  viewpages::HoldBatchReading(false);
  g_printing = false;
  if (refused) Msgs_Report(0, kMsgPageNotPrintable);
  else if (!closed) ReportCannotPrint(session.TargetName());
  return closed;
}

bool CPrintManager::Printing() { return g_printing; }

int CPrintManager::PrintCommandsEnded() { return g_printCommandsEnded; }

void CPrintManager::RenderCurrentPage(const CPrintSession& session) {
  CGrafPtr previousPort = nullptr;
  GDHandle previousDevice = nullptr;
  GetGWorld(&previousPort, &previousDevice);
  GrafPtr port = session.GetDC();
  if (!port) return;
  SetGWorld(reinterpret_cast<CGrafPtr>(port), nullptr);
  Rect rect;
  SetRect(&rect, 1, 1, 1, 1);
  RedrawOutput(0, 0, port, &rect, true, &session);
  // The screen draws again once the page is done.
  CScoreRenderer::SetIsPrinting(false);
  SetGWorld(previousPort, previousDevice);
}

bool CPrintManager::GetPageDimensionsForPrinter(GrafPtr, SIZE& device, SIZE& logical, SIZE& origin,
                                                const CPrintSession& session) {
  SIZE paper{0, 0}, page{0, 0}, nearMargin{0, 0}, farMargin{0, 0};
  session.MacGetPageDimensions(paper, page, nearMargin, farMargin);
  PrintedPage printed;
  mm0_1topix();
  if (!PrintedPageGeometry(StaveSize, openScan.pageWidth, openScan.pageHeight, g_PageBorder, page, nearMargin,
                           farMargin, &printed))
    return false;
  device = printed.device;
  logical = printed.logical;
  origin = printed.origin;
  return true;
}

void CPrintManager::GetPageDimensionsForScreen(GrafPtr, SIZE& device, SIZE& logical, const Rect* r) {
  logical.cx = std::abs(r->right - r->left);
  logical.cy = std::abs(r->bottom - r->top);
  device.cx = int32_t(logical.cx * CScoreRenderer::GetPrecision());
  device.cy = int32_t(logical.cy * CScoreRenderer::GetPrecision());
}

void CPrintManager::SetPageMappingMode(GrafPtr, SIZE& device, const SIZE& logical) {
  if (!CScoreRenderer::IsPrinting()) return;
  // The zoom is kept even when the page has no size to map, so that the restore puts back the
  // zoom of this page and not one kept for an earlier one.
  OldZoomFactor = CScoreRenderer::GetAbsoluteZoomFactor();
  if (device.cy != 0) CScoreRenderer::SetAbsoluteZoomFactor(double(logical.cy) / device.cy, false);
}

void CPrintManager::RestorePageMappingMode(GrafPtr) {
  if (!CScoreRenderer::IsPrinting()) return;
  CScoreRenderer::SetAbsoluteZoomFactor(OldZoomFactor, false);
}
