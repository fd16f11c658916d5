/*
 * Carries out the PM print calls with Qt's QPrinter and QPainter. Settings hold the destination
 * and page range, the format holds paper, resolution and margins, and the session carries one
 * document at a time. A caller begins the document, then for each page begins it, draws into the
 * port handed out as graphics context and ends it, and at last ends the document. Ending a page
 * paints the port's picture onto the printer. The session keeps the document's first error, and
 * ending the document reads it to choose between delivering the output and dropping it; a PDF is
 * written to a scratch file first.
 */
#include "host/print/Printing.h"

#include <QApplication>
#include <QImage>
#include <QLocale>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "host/app/HostApp.h"
#include "host/events/CarbonEvents.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QDInternal.h"
#include "host/script/ScriptAnswers.h"

// The page choice and the destination. `first` and `last` are the chosen pages, `minPage` and
// `maxPage` the bounds that validation clamps them to; kPMPrintAllPages as `last` means no upper
// end and is left alone by validation.
struct OpaquePMPrintSettings {
  uint32_t minPage = 1, maxPage = kPMPrintAllPages;
  uint32_t first = 1, last = kPMPrintAllPages;
  hostprint::Destination destination = hostprint::Destination::kNone;
  std::string target;
};

struct OpaquePMPageFormat {
  QPageSize paper{QPageSize::A4};
  QPageLayout::Orientation orientation = QPageLayout::Portrait;
  // Dots per inch, across and down. At 72 a dot is a point; both values must stay above zero,
  // since Rects scales by them.
  PMResolution resolution{72, 72};
  // The printable area's margins in points (left, top, right, bottom), from the destination.
  QMarginsF margins{hostprint::kPdfMarginPoints, hostprint::kPdfMarginPoints, hostprint::kPdfMarginPoints,
                    hostprint::kPdfMarginPoints};
};

// One session, reused for one document after another. Beginning a document resets the error, the
// page count and the destination, while the colour table and depth stay as set.
struct OpaquePMPrintSession {
  // The first error of the current document. It outlives the document's end and is cleared when
  // the next one begins.
  OSStatus error = noErr;
  CTabHandle table = nullptr;
  int depth = 8;
  std::unique_ptr<QPrinter> printer;
  // Declared after the printer so that it is destroyed before it: a painter must not outlive the
  // device it paints on.
  std::unique_ptr<QPainter> painter;
  // Set between the begin and the end of a page and null otherwise, which is how the calls tell
  // whether a page is open. The session owns it.
  GWorldPtr page = nullptr;
  int pages = 0;           // pages begun in the document
  bool inDocument = false;
  hostprint::Destination destination = hostprint::Destination::kNone;
  std::string target;      // the PDF's path
  std::string scratch;     // the file QPrinter writes
  bool copyToTarget = false;  // the target is no regular file: the scratch is copied into it
  int width = 0, height = 0;  // the page port's size
};

namespace {

namespace fs = std::filesystem;

// The one place where a format becomes a Qt layout, so that the rectangles told to callers and the
// layout given to the printer come from the same margins.
QPageLayout LayoutOf(const OpaquePMPageFormat& f) {
  return QPageLayout(f.paper, f.orientation, f.margins, QPageLayout::Point);
}

// The page format's rectangles in its dots; the printable area's corner is (0, 0).
void Rects(const OpaquePMPageFormat& f, PMRect* paper, PMRect* page) {
  QPageLayout layout = LayoutOf(f);
  QRectF full = layout.fullRect(QPageLayout::Point);
  QRectF paint = layout.paintRect(QPageLayout::Point);
  double sx = f.resolution.hRes / 72.0, sy = f.resolution.vRes / 72.0;
  if (page) *page = PMRect{0, 0, paint.height() * sy, paint.width() * sx};
  if (paper)
    *paper = PMRect{(full.top() - paint.top()) * sy, (full.left() - paint.left()) * sx,
                    (full.bottom() - paint.top()) * sy, (full.right() - paint.left()) * sx};
}

// The printable margins of a destination: the printer's own, or those of a PDF page.
void TakeMargins(OpaquePMPageFormat* f, hostprint::Destination destination, const std::string& target) {
  f->margins = QMarginsF(hostprint::kPdfMarginPoints, hostprint::kPdfMarginPoints, hostprint::kPdfMarginPoints,
                         hostprint::kPdfMarginPoints);
  if (destination != hostprint::Destination::kPrinter) return;
  QPrinterInfo info = QPrinterInfo::printerInfo(QString::fromStdString(target));
  // A printer that Qt does not know leaves the PDF margins set above in place.
  if (info.isNull()) return;
  QPrinter probe(info, QPrinter::HighResolution);
  // The probe gets the paper and orientation first, as a printer's margins can differ with them.
  probe.setPageSize(f->paper);
  probe.setPageOrientation(f->orientation);
  f->margins = probe.pageLayout().margins(QPageLayout::Point);
}

// Notes the first error of the document and returns the given one.
OSStatus Fail(OpaquePMPrintSession* s, OSStatus error) {
  if (s->error == noErr) s->error = error;
  return error;
}

void DropPage(OpaquePMPrintSession* s) {
  if (s->page) DisposeGWorld(s->page);
  s->page = nullptr;
}

// Removes the scratch file (never the target).
void RemoveScratch(OpaquePMPrintSession* s) {
  if (s->scratch.empty()) return;
  std::error_code ignored;
  fs::remove(fs::path(s->scratch), ignored);
  s->scratch.clear();
}

// Flushes a written file to the disc; false when the disc refused it.
bool SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  // The close stands first in the condition so that the descriptor is released even when the sync
  // failed.
  return ::close(fd) == 0 && ok;
}

// Makes a rename in the folder last through a crash. A failure is ignored, since the renamed file
// is already in place by then. An empty path, from a target without a folder part, means the
// working folder.
void SyncFolder(const fs::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Copies the finished scratch file into a target that is no regular file (a device, a pipe);
// every write and the close are checked.
bool CopyInto(const std::string& scratch, const std::string& target) {
  int in = ::open(scratch.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  // Opened without O_CREAT, as the target was found to exist when the scratch file was chosen.
  int out = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Zero is the end of the scratch file and a success; a negative count is a read error.
      ok = n == 0;
      break;
    }
    // A pipe or device may take less than it is offered. If 65536 bytes were read and 4096
    // written, the next round offers the other 61440 from offset 4096.
    for (ssize_t done = 0; done < n && ok;) {
      ssize_t w = ::write(out, buffer + done, size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) ok = false;
      else done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  // A close can report a write that failed late, so its result counts for the output file.
  if (::close(out) != 0) ok = false;
  return ok;
}

// The scratch file of a PDF target: beside a regular (or new) target, so that the rename is
// atomic; in the temporary folder for a target that is no regular file.
bool ChooseScratch(OpaquePMPrintSession* s) {
  struct stat st {};
  fs::path target(s->target);
  // A target that does not exist makes stat fail, which gives false here, so a new file takes the
  // rename path.
  s->copyToTarget = ::stat(s->target.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
  std::string pattern;
  if (s->copyToTarget) {
    std::error_code ec;
    fs::path temporary = fs::temp_directory_path(ec);
    if (ec) return false;
    pattern = (temporary / "kantelo-print-XXXXXX").string();
  } else {
    pattern = s->target + "~new-XXXXXX";
  }
  std::string name = pattern;
  // mkstemp puts the unique name into the string in place and creates the file, which reserves the
  // name. The descriptor is closed because QPrinter opens the file by its name.
  int fd = ::mkstemp(name.data());
  if (fd < 0) return false;
  ::close(fd);
  // Noted after the file was created, so that RemoveScratch has nothing to delete when creation
  // failed.
  s->scratch = name;
  return true;
}

// Puts a scripted answer into the settings and format, as the dialog would. A range of 0 and 0
// keeps the present pages, and an empty or unknown paper name keeps the present paper. The margins
// come last because they depend on the destination and paper just set.
void ApplyAnswer(const host::script::PrintAnswer& a, PMPrintSettings settings, PMPageFormat format) {
  if (a.kind == host::script::PrintAnswer::kPdf)
    hostprint::SetPdfDestination(settings, a.target);
  else
    hostprint::SetPrinterDestination(settings, a.target);
  if (a.first != 0 || a.last != 0) {
    settings->first = uint32_t(a.first);
    settings->last = uint32_t(a.last);
  }
  if (!a.paper.empty()) hostprint::SetPaper(format, a.paper);
  TakeMargins(format, settings->destination, settings->target);
}

}  // namespace

OSStatus PMCreateSession(PMPrintSession* session) {
  if (!session) return kPMInvalidParameter;
  *session = new OpaquePMPrintSession;
  return noErr;
}

OSStatus PMCreatePageFormat(PMPageFormat* format) {
  if (!format) return kPMInvalidParameter;
  *format = new OpaquePMPageFormat;
  return noErr;
}

OSStatus PMCreatePrintSettings(PMPrintSettings* settings) {
  if (!settings) return kPMInvalidParameter;
  *settings = new OpaquePMPrintSettings;
  return noErr;
}

OSStatus PMCopyPrintSettings(PMPrintSettings source, PMPrintSettings destination) {
  if (!source || !destination) return kPMInvalidParameter;
  *destination = *source;
  return noErr;
}

// Ends an open document before the session goes, so that the painter, printer and scratch file are
// dealt with in the same way as after a failure.
OSStatus PMRelease(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (session->inDocument) {
    // A document left open is abandoned: nothing of it replaces the target.
    Fail(session, kPMCancel);
    PMSessionEndDocument(session);
  }
  DropPage(session);
  delete session;
  return noErr;
}

OSStatus PMRelease(PMPageFormat format) {
  if (!format) return kPMInvalidParameter;
  delete format;
  return noErr;
}

OSStatus PMRelease(PMPrintSettings settings) {
  if (!settings) return kPMInvalidParameter;
  delete settings;
  return noErr;
}

// Without a default printer the destination stays kNone, and beginning a document then gives
// kPMNoDestination until one is chosen.
OSStatus PMSessionDefaultPrintSettings(PMPrintSession session, PMPrintSettings settings) {
  if (!session || !settings) return kPMInvalidParameter;
  *settings = OpaquePMPrintSettings{};
  std::string name = hostprint::DefaultPrinterName();
  if (!name.empty()) hostprint::SetPrinterDestination(settings, name);
  return noErr;
}

OSStatus PMSessionDefaultPageFormat(PMPrintSession session, PMPageFormat format) {
  if (!session || !format) return kPMInvalidParameter;
  *format = OpaquePMPageFormat{};
  format->paper = QPageSize(QLocale::system().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter
                                                                                              : QPageSize::A4);
  return noErr;
}

OSStatus PMSessionValidatePageFormat(PMPrintSession session, PMPageFormat format, Boolean* changed) {
  if (!session || !format) return kPMInvalidParameter;
  bool change = false;
  if (!format->paper.isValid()) {
    format->paper = QPageSize(QPageSize::A4);
    change = true;
  }
  // Written as "not greater than zero" so that a NaN is caught too, which a test for "zero or
  // less" would let through.
  if (!(format->resolution.hRes > 0) || !(format->resolution.vRes > 0)) {
    format->resolution = PMResolution{72, 72};
    change = true;
  }
  if (changed) *changed = change;
  return noErr;
}

// Repairs the values in an order in which each clamp has a lower bound no greater than its upper
// one, as std::clamp requires: minimum, maximum, first, last. With bounds 1 to 10, a first page of
// 0 and a last of 50 become 1 and 10, and `changed` is true.
OSStatus PMSessionValidatePrintSettings(PMPrintSession session, PMPrintSettings settings, Boolean* changed) {
  if (!session || !settings) return kPMInvalidParameter;
  uint32_t first = settings->first, last = settings->last;
  if (settings->minPage == 0) settings->minPage = 1;
  if (settings->maxPage < settings->minPage) settings->maxPage = settings->minPage;
  settings->first = std::clamp(settings->first, settings->minPage, settings->maxPage);
  if (settings->last != kPMPrintAllPages) settings->last = std::clamp(settings->last, settings->first, settings->maxPage);
  if (changed) *changed = first != settings->first || last != settings->last;
  return noErr;
}

// Also resets the chosen pages to the whole new range, so a caller that wants fewer pages sets the
// first and last page after this call.
OSStatus PMSetPageRange(PMPrintSettings settings, uint32_t minPage, uint32_t maxPage) {
  if (!settings || minPage > maxPage) return kPMInvalidParameter;
  settings->minPage = minPage;
  settings->maxPage = maxPage;
  settings->first = minPage;
  settings->last = maxPage;
  return noErr;
}

OSStatus PMGetPageRange(PMPrintSettings settings, uint32_t* minPage, uint32_t* maxPage) {
  if (!settings || !minPage || !maxPage) return kPMInvalidParameter;
  *minPage = settings->minPage;
  *maxPage = settings->maxPage;
  return noErr;
}

// Stores the page unchecked; PMSessionValidatePrintSettings brings it within the bounds. The
// Boolean is ignored.
OSStatus PMSetFirstPage(PMPrintSettings settings, uint32_t first, Boolean) {
  if (!settings) return kPMInvalidParameter;
  settings->first = first;
  return noErr;
}

OSStatus PMSetLastPage(PMPrintSettings settings, uint32_t last, Boolean) {
  if (!settings) return kPMInvalidParameter;
  settings->last = last;
  return noErr;
}

OSStatus PMGetFirstPage(PMPrintSettings settings, uint32_t* first) {
  if (!settings || !first) return kPMInvalidParameter;
  *first = settings->first;
  return noErr;
}

OSStatus PMGetLastPage(PMPrintSettings settings, uint32_t* last) {
  if (!settings || !last) return kPMInvalidParameter;
  *last = settings->last;
  return noErr;
}

// Takes a waiting scripted answer without showing a dialog, or else shows Qt's dialog and runs the
// modal loop until the user or a script answers. Cancelling is no error: the call returns noErr
// with `accepted` false and leaves settings and format as they were.
OSStatus PMSessionPrintDialog(PMPrintSession session, PMPrintSettings settings, PMPageFormat format,
                              Boolean* accepted) {
  if (!session || !settings || !format || !accepted) return kPMInvalidParameter;
  *accepted = false;
  host::script::PrintAnswer answer;
  if (host::script::TakePrintAnswer(&answer)) {
    if (answer.kind == host::script::PrintAnswer::kCancel) return noErr;
    ApplyAnswer(answer, settings, format);
    *accepted = true;
    return noErr;
  }
  host::EnsureApplication();
  QPrinter printer(QPrinter::HighResolution);
  if (settings->destination == hostprint::Destination::kPrinter) {
    printer.setPrinterName(QString::fromStdString(settings->target));
  } else {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(settings->target));
  }
  printer.setPageSize(format->paper);
  printer.setPageOrientation(format->orientation);
  QPrintDialog dialog(&printer);
  // Qt takes the bounds as int, so an unlimited maximum is cut to the largest int instead of
  // turning negative.
  dialog.setMinMax(int(settings->minPage), int(std::min<uint32_t>(settings->maxPage, 0x7fffffff)));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
  bool finished = false, scripted = false;
  QObject::connect(&dialog, &QDialog::finished, [&](int) { finished = true; });
  dialog.open();
  // The dialog was opened without blocking, so this loop polls two things: the flag set by the
  // dialog's signal, and an answer that a running script supplies while the dialog is up.
  host::RunModalLoop([&] {
    if (finished) return true;
    if (host::script::Running() && host::script::TakePrintAnswer(&answer)) {
      scripted = true;
      return true;
    }
    return false;
  });
  if (scripted) {
    dialog.reject();
    if (answer.kind == host::script::PrintAnswer::kCancel) return noErr;
    ApplyAnswer(answer, settings, format);
    *accepted = true;
    return noErr;
  }
  // The loop may end without the dialog having closed; rejecting it here makes the result below
  // count as cancelled.
  if (!finished) dialog.reject();
  if (dialog.result() != QDialog::Accepted) return noErr;
  // Asks the printer object rather than the old settings, because the user can switch between a
  // printer and a file in the dialog.
  if (printer.outputFormat() == QPrinter::PdfFormat)
    hostprint::SetPdfDestination(settings, printer.outputFileName().toStdString());
  else
    hostprint::SetPrinterDestination(settings, printer.printerName().toStdString());
  if (printer.printRange() == QPrinter::PageRange) {
    settings->first = uint32_t(std::max(1, printer.fromPage()));
    settings->last = uint32_t(std::max(1, printer.toPage()));
  } else {
    settings->first = settings->minPage;
    settings->last = kPMPrintAllPages;
  }
  format->paper = printer.pageLayout().pageSize();
  format->orientation = printer.pageLayout().orientation();
  // Destination, paper and orientation may all have changed, so the margins are taken anew after
  // them.
  TakeMargins(format, settings->destination, settings->target);
  *accepted = true;
  return noErr;
}

OSStatus PMSetResolution(PMPageFormat format, const PMResolution* resolution) {
  if (!format || !resolution || !(resolution->hRes > 0) || !(resolution->vRes > 0)) return kPMInvalidParameter;
  format->resolution = *resolution;
  return noErr;
}

OSStatus PMGetResolution(PMPageFormat format, PMResolution* resolution) {
  if (!format || !resolution) return kPMInvalidParameter;
  *resolution = format->resolution;
  return noErr;
}

OSStatus PMGetAdjustedPaperRect(PMPageFormat format, PMRect* rect) {
  if (!format || !rect) return kPMInvalidParameter;
  Rects(*format, rect, nullptr);
  return noErr;
}

OSStatus PMGetAdjustedPageRect(PMPageFormat format, PMRect* rect) {
  if (!format || !rect) return kPMInvalidParameter;
  Rects(*format, nullptr, rect);
  return noErr;
}

// Sets up printer and painter in local variables and hands them to the session at the end, so a
// failure on the way leaves no document open. Calling it with a document open gives kPMOutOfScope
// and does not touch that document's error.
OSStatus PMSessionBeginDocument(PMPrintSession session, PMPrintSettings settings, PMPageFormat format) {
  if (!session || !settings || !format) return kPMInvalidParameter;
  if (session->inDocument) return kPMOutOfScope;
  host::EnsureApplication();
  session->error = noErr;
  session->pages = 0;
  session->destination = settings->destination;
  session->target = settings->target;
  session->scratch.clear();
  if (settings->destination == hostprint::Destination::kNone || settings->target.empty()) {
    session->error = kPMNoDestination;
    return session->error;
  }
  auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
  if (settings->destination == hostprint::Destination::kPdf) {
    if (!ChooseScratch(session)) return Fail(session, kPMGeneralError);
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(QString::fromStdString(session->scratch));
  } else {
    printer->setOutputFormat(QPrinter::NativeFormat);
    printer->setPrinterName(QString::fromStdString(settings->target));
    // The name is read back so that a printer object that did not take the asked name ends the
    // call before a job is started.
    if (!printer->isValid() || printer->printerName() != QString::fromStdString(settings->target)) {
      session->error = kPMGeneralError;
      return session->error;
    }
  }
  // The printer gets one whole number for both directions, taken from the horizontal resolution:
  // 299.6 becomes 300.
  printer->setResolution(int(std::lround(format->resolution.hRes)));
  // Puts the painter's origin at the corner of the printable area, matching the (0, 0) that Rects
  // gives to the page.
  printer->setFullPage(false);
  if (!printer->setPageLayout(LayoutOf(*format))) {
    // A printer that cannot take the layout keeps its own margins for that paper.
    printer->setPageSize(format->paper);
    printer->setPageOrientation(format->orientation);
  }
  auto painter = std::make_unique<QPainter>();
  if (!painter->begin(printer.get())) {
    RemoveScratch(session);
    session->error = kPMGeneralError;
    return session->error;
  }
  // Pages are pictures of the score: Flate, never JPEG, so that thin lines stay sharp.
  painter->setRenderHint(QPainter::LosslessImageRendering, true);
  // Moving the pointers leaves the printer object where it is, so the active painter's reference
  // to it stays good.
  session->printer = std::move(printer);
  session->painter = std::move(painter);
  session->inDocument = true;
  return noErr;
}

// Makes a fresh white port for the page. Once the document has an error this returns it and opens
// no page, so a caller's page loop stops after a failure or an abandoned document.
OSStatus PMSessionBeginPage(PMPrintSession session, PMPageFormat format, const PMRect* pageFrame) {
  if (!session || !format) return kPMInvalidParameter;
  if (!session->inDocument || session->page) return Fail(session, kPMOutOfScope);
  if (pageFrame) return kPMInvalidParameter;
  if (session->error != noErr) return session->error;
  // Beginning the painter already opened the first sheet; asking for a new page there would put a
  // blank one in front.
  if (session->pages > 0 && !session->printer->newPage()) return Fail(session, kPMGeneralError);
  PMRect page;
  Rects(*format, nullptr, &page);
  // Fractions of a dot are cut off. A4 with 18 point margins at 300 dots per inch gives 806 * 300
  // / 72 = 3358.3, so 3358 dots in height.
  session->width = int(page.right);
  session->height = int(page.bottom);
  // A Rect holds 16-bit sides in the order top, left, bottom, right. Without the cap, 40000 dots
  // would wrap to -25536.
  Rect bounds{0, 0, int16_t(std::min(session->height, 32767)), int16_t(std::min(session->width, 32767))};
  GWorldPtr world = nullptr;
  if (session->width <= 0 || session->height <= 0 ||
      NewGWorld(&world, short(session->depth), &bounds, session->depth == 32 ? nullptr : session->table, nullptr,
                0) != noErr ||
      !world)
    return Fail(session, memFullErr);
  // The page starts white, whatever entry of the table white is.
  host::qd::Surface surface = host::qd::SurfaceOf(world);
  if (world->depth == 8) {
    // An 8-bit pixel is an index into the colour table, so the index of white is looked up and
    // then written to every byte.
    uint32_t white = surface.ValueOf(0xffffff);
    std::memset(world->pixels.get(), int(white), size_t(world->rowBytes) * world->height);
  } else if (world->depth == 32) {
    std::memset(world->pixels.get(), 0xff, size_t(world->rowBytes) * world->height);
  }
  session->page = world;
  ++session->pages;
  return noErr;
}

// Paints the port onto the current sheet and disposes of it, whether or not the painting was
// possible. A null picture or an inactive painter becomes the document's error; otherwise the
// return value is the error noted so far, which may stem from an earlier step.
OSStatus PMSessionEndPage(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (!session->page) return Fail(session, kPMOutOfScope);
  QImage& picture = host::PortImage(session->page);
  bool ok = !picture.isNull() && session->painter && session->painter->isActive();
  if (ok) {
    QRectF area(0, 0, session->width, session->height);
    // Qt's PDF writer keeps the picture as 8-bit RGB, Flate-coded under the lossless hint.
    session->painter->drawImage(area, picture);
  }
  // Dropped after the drawing, since the picture refers to this port.
  DropPage(session);
  if (!ok) return Fail(session, kPMGeneralError);
  return session->error;
}

// Closes the document on both paths, good and failed. A page still open is thrown away unpainted.
// For a PDF, an error noted at any time before leads to the scratch file being removed and the
// target left as it was.
OSStatus PMSessionEndDocument(PMPrintSession session) {
  if (!session) return kPMInvalidParameter;
  if (!session->inDocument) return kPMOutOfScope;
  session->inDocument = false;
  DropPage(session);
  // A printer's job that failed or was abandoned is cancelled rather than sent half done.
  const bool aborted = session->error != noErr;
  // The abort comes before the painter ends, because ending the painter completes the job and lets
  // it go to the printer.
  if (aborted && session->destination == hostprint::Destination::kPrinter && session->printer)
    session->printer->abort();
  // An inactive painter counts as ended, as there is nothing left to finish. For a PDF, this is
  // the step that completes the file, so it has to precede the size check and the rename.
  bool ended = session->painter && (!session->painter->isActive() || session->painter->end());
  if (!ended) Fail(session, kPMGeneralError);
  session->painter.reset();
  session->printer.reset();
  if (session->destination == hostprint::Destination::kPdf) {
    bool ok = session->error == noErr && !session->scratch.empty();
    if (ok) {
      struct stat st {};
      // The data reaches the disc before the rename; in the other order a crash could leave the
      // target's name on a file with missing contents.
      ok = ::stat(session->scratch.c_str(), &st) == 0 && st.st_size > 0 && SyncFile(session->scratch);
    }
    if (ok && session->copyToTarget) {
      ok = CopyInto(session->scratch, session->target);
    } else if (ok) {
      ok = ::rename(session->scratch.c_str(), session->target.c_str()) == 0;
      if (ok) {
        // The scratch name no longer exists after the rename, so it is forgotten and RemoveScratch
        // below does nothing.
        session->scratch.clear();
        SyncFolder(fs::path(session->target).parent_path());
      }
    }
    RemoveScratch(session);
    // When an earlier error caused this, that one stays noted, so an abandoned document still
    // returns kPMCancel.
    if (!ok) Fail(session, kPMGeneralError);
  }
  return session->error;
}

// Hands out the page's port, which is there from the begin of a page to its end. Outside that span
// the context is set to null and kPMOutOfScope returned, without marking the document as failed.
// The session disposes of the port, so callers must not, nor keep it past the page's end.
OSStatus PMSessionGetGraphicsContext(PMPrintSession session, const char* kind, void** context) {
  if (!session || !context || !kind || std::strcmp(kind, kPMGraphicsContextQuickDraw) != 0) return kPMInvalidParameter;
  *context = session->page;
  return session->page ? OSStatus(noErr) : OSStatus(kPMOutOfScope);
}

OSStatus PMSessionError(PMPrintSession session) { return session ? session->error : kPMInvalidParameter; }

namespace hostprint {

// Takes effect with the next page begun at a depth other than 32. The session keeps the handle
// without disposing of it, so the table must still exist when that page begins.
void SetPagePortColorTable(PMPrintSession session, CTabHandle table) {
  if (session) session->table = table;
}

// Any depth but 8 or 32 is ignored and the former one kept, as the white fill of a new page
// handles these two.
void SetPagePortDepth(PMPrintSession session, int depth) {
  if (session && (depth == 8 || depth == 32)) session->depth = depth;
}

// Marks the document and releases nothing: the caller still ends the document or releases the
// session, and that cleans up. An error noted earlier stays in place of kPMCancel.
void AbandonDocument(PMPrintSession session) {
  if (session && session->inDocument) Fail(session, kPMCancel);
}

Destination DestinationOf(PMPrintSettings settings) { return settings ? settings->destination : Destination::kNone; }

std::string TargetOf(PMPrintSettings settings) { return settings ? settings->target : std::string(); }

void SetPdfDestination(PMPrintSettings settings, const std::string& path) {
  if (!settings) return;
  settings->destination = Destination::kPdf;
  // The file is named by its absolute path, so that where it goes does not depend on a later
  // change of the working folder.
  std::error_code ec;
  // With /tmp/a as the working folder, "out.pdf" becomes "/tmp/a/out.pdf". An empty path stays
  // empty, which beginning a document reports as kPMNoDestination; if the folder cannot be found
  // out, the path is kept as given.
  fs::path absolute = path.empty() ? fs::path() : fs::absolute(fs::path(path), ec);
  settings->target = ec ? path : absolute.string();
}

void SetPrinterDestination(PMPrintSettings settings, const std::string& name) {
  if (!settings) return;
  settings->destination = Destination::kPrinter;
  settings->target = name;
}

// Knows two names, matched exactly; for another it returns false and leaves the paper alone. The
// margins are not taken anew here.
bool SetPaper(PMPageFormat format, const std::string& name) {
  if (!format) return false;
  if (name == "A4") format->paper = QPageSize(QPageSize::A4);
  else if (name == "Letter") format->paper = QPageSize(QPageSize::Letter);
  else return false;
  return true;
}

// Gives Qt's name for the paper, which need not be one that SetPaper accepts, since the dialog can
// choose other sizes.
std::string PaperOf(PMPageFormat format) {
  return format ? format->paper.name().toStdString() : std::string();
}

// Makes sure the application object exists before asking Qt about printers. The name is empty when
// the system has no default printer.
std::string DefaultPrinterName() {
  host::EnsureApplication();
  return QPrinterInfo::defaultPrinterName().toStdString();
}

}  // namespace hostprint
