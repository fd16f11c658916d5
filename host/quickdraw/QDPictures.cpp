// Pictures, colour icons and colour cursors. The program's 'PICT', 'cicn' and 'crsr' resources
// are PNG files under Resources/rsrc/<type>/<number>.png.
#include <QCursor>
#include <QGuiApplication>
#include <QImageReader>
#include <QPixmap>

#include <filesystem>
#include <map>
#include <mutex>
#include <set>

#include "host/app/HostApp.h"
#include "host/memory/MacMemory.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QDInternal.h"
#include "host/resources/HostResources.h"

using namespace host::qd;

namespace {

// Turns image files into handles for pictures, icons and cursors, draws pictures and icons into
// the current port, and shows cursors through Qt's override-cursor stack. A picture's pixels sit
// in a map keyed by its handle, while icon and cursor handles own a heap QImage. Live handles are
// registered under g_lock, and disposal removes the registration first, so an unknown or already
// disposed handle is ignored. Drawing goes through DrawImageInto, which scales the image and
// adjusts its alpha before BlendImage writes pixels. Cursor changes need a QGuiApplication and the
// main thread.
std::mutex g_lock;
std::map<Handle, QImage> g_pictures;  // every live picture and its pixels
// Resource number to loaded picture, so that later GetPicture calls share one handle. FreePicture
// drops the entry.
std::map<int, PicHandle> g_pictureResources;
std::set<CIconHandle> g_icons;
std::set<CCrsrHandle> g_cursors;

// Returns a null image when reading fails; otherwise the pixels are 32 bits wide, with or without
// alpha.
QImage ReadImage(const std::filesystem::path& path) {
  QImageReader reader(QString::fromStdString(path.string()));
  // Orientation metadata is ignored, so width and height are those stored in the file.
  reader.setAutoTransform(false);
  QImage img = reader.read();
  if (img.isNull()) return img;
  return img.convertToFormat(img.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
}

// Tries "<id>.png" first and then the bare number; a null image means neither exists or the file
// could not be read.
QImage ReadResourceImage(const char* type, int id) {
  std::filesystem::path folder = host::ResourcesFolder() / "rsrc" / type;
  std::filesystem::path withExt = folder / (std::to_string(id) + ".png");
  // The error_code overload keeps exists() from throwing; an error counts as a missing file.
  std::error_code ec;
  if (std::filesystem::exists(withExt, ec)) return ReadImage(withExt);
  std::filesystem::path bare = folder / std::to_string(id);
  if (std::filesystem::exists(bare, ec)) return ReadImage(bare);
  return QImage();
}

PicHandle MakePicture(const QImage& img) {
  // Frames are 16-bit rectangles, so a side above 32767 could not be described.
  if (img.isNull() || img.width() > 32767 || img.height() > 32767) return nullptr;
  Handle h = NewHandleClear(Size(sizeof(Picture)));
  if (!h) return nullptr;
  // The handle holds only the header fields; the pixels go into g_pictures. picSize is capped at
  // 32767 because it is 16 bits wide.
  PicHandle pic = reinterpret_cast<PicHandle>(h);
  (**pic).picSize = int16_t(std::min<qsizetype>(img.sizeInBytes(), 32767));
  (**pic).picFrame = Rect{0, 0, int16_t(img.height()), int16_t(img.width())};
  std::lock_guard<std::mutex> lock(g_lock);
  g_pictures[h] = img;
  return pic;
}

// Frees the handle only if it is still registered, which makes a repeated call harmless to the
// handle.
void FreePicture(PicHandle pic) {
  Handle h = reinterpret_cast<Handle>(pic);
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_pictures.erase(h)) return;
    // The resource map is keyed by number, so the handle has to be searched for. A stale entry
    // would make GetPicture return a disposed handle.
    for (auto it = g_pictureResources.begin(); it != g_pictureResources.end(); ++it)
      if (it->second == pic) {
        g_pictureResources.erase(it);
        break;
      }
  }
  DisposeHandle(h);
}

bool CanSetCursor() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && host::IsMainThread();
}

int g_cursorOverrides = 0;  // override cursors we put on the application's stack

// Keeps a single override of ours on the stack: the first call pushes, later calls replace the
// top. Pushing each time would need as many restores.
void ShowQtCursor(const QCursor& cursor) {
  if (!CanSetCursor()) return;
  if (g_cursorOverrides > 0) {
    QGuiApplication::changeOverrideCursor(cursor);
  } else {
    QGuiApplication::setOverrideCursor(cursor);
    g_cursorOverrides = 1;
  }
}

// Pops our override instead of pushing an arrow, so the cursors set on widgets show again.
void ShowArrow() {
  if (!CanSetCursor()) return;
  while (g_cursorOverrides > 0) {
    QGuiApplication::restoreOverrideCursor();
    --g_cursorOverrides;
  }
}

}  // namespace

namespace host::qd {

// The pointer leads into g_pictures and is valid until the picture is freed. The lock ends on
// return and does not guard later use.
const QImage* PictureImage(PicHandle picture) {
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = g_pictures.find(reinterpret_cast<Handle>(picture));
  return it == g_pictures.end() ? nullptr : &it->second;
}

// Scales to the destination's pixel size, bakes opacity or the alpha cut-off into a copy, and lets
// BlendImage do the clipping and writing.
void DrawImageInto(GrafPtr port, const QImage& image, const Rect& dstRect, bool blend, double opacity) {
  QRect px = PixelRect(port, dstRect);
  if (px.isEmpty() || image.isNull()) return;
  QImage img = image.size() == px.size() ? image : image.scaled(px.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
  img = img.convertToFormat(QImage::Format_ARGB32);
  if (opacity < 1.0 || !blend) {
    for (int y = 0; y < img.height(); ++y) {
      // scanLine detaches a shared QImage, so the caller's image keeps its pixels.
      QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
      for (int x = 0; x < img.width(); ++x) {
        int a = qAlpha(row[x]);
        // Without blending alpha becomes a yes/no value: 127 gives 0 and 128 gives 255.
        if (!blend) a = a >= 128 ? 255 : 0;
        // Rounds to nearest: alpha 255 at opacity 0.4 becomes 102.
        a = int(a * opacity + 0.5);
        row[x] = (uint32_t(a) << 24) | (row[x] & 0xffffffu);
      }
    }
  }
  BlendImage(port, img, px.left(), px.top(), QRegion(px));
}

}  // namespace host::qd

// Loads a picture on first use. A failed load is not remembered, so the next call tries the file
// again.
PicHandle GetPicture(short id) {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_pictureResources.find(id);
    if (it != g_pictureResources.end()) return it->second;
  }
  PicHandle pic = MakePicture(ReadResourceImage("PICT", id));
  if (pic) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_pictureResources[id] = pic;
  }
  return pic;
}

void DrawPicture(PicHandle picture, const Rect* dstRect) {
  if (!picture || !dstRect) return;
  // Copying the QImage under the lock shares its pixels by reference count, so they outlive a
  // KillPicture on another thread while drawing runs.
  QImage img;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_pictures.find(reinterpret_cast<Handle>(picture));
    if (it == g_pictures.end()) return;
    img = it->second;
  }
  DrawImageInto(Current(), img, *dstRect, true);
}

void KillPicture(PicHandle picture) {
  if (picture) FreePicture(picture);
}

Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds) {
  if (bounds) *bounds = picture && *picture ? (**picture).picFrame : Rect{};
  return bounds;
}

void ReleaseResource(Handle resource) {
  if (!resource) return;
  // The kind is looked up under the lock but disposal happens after it is released: the dispose
  // functions take g_lock themselves and std::mutex is not recursive. Handles of no known kind are
  // ignored.
  bool isPicture, isIcon, isCursor;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    isPicture = g_pictures.count(resource) != 0;
    isIcon = g_icons.count(reinterpret_cast<CIconHandle>(resource)) != 0;
    isCursor = g_cursors.count(reinterpret_cast<CCrsrHandle>(resource)) != 0;
  }
  if (isPicture) FreePicture(reinterpret_cast<PicHandle>(resource));
  else if (isIcon) DisposeCIcon(reinterpret_cast<CIconHandle>(resource));
  else if (isCursor) DisposeCCursor(reinterpret_cast<CCrsrHandle>(resource));
}

namespace host {

PicHandle ReadPictureFile(const char* utf8Path) {
  if (!utf8Path) return nullptr;
  return MakePicture(ReadImage(std::filesystem::path(utf8Path)));
}

// Takes a snapshot of the part of the rectangle that lies on the port; later drawing does not
// alter it. Null when nothing overlaps.
PicHandle PictureFromPort(CGrafPtr port, const Rect* rect) {
  if (!port || !rect) return nullptr;
  QRect px = PixelRect(port, *rect) & QRect(0, 0, port->width, port->height);
  if (px.isEmpty()) return nullptr;
  QImage copy = PortImage(port).copy(px).convertToFormat(QImage::Format_RGB32);
  return MakePicture(copy);
}

bool WritePictureFile(PicHandle picture, const char* utf8Path) {
  if (!picture || !utf8Path) return false;
  const QImage* img = PictureImage(picture);
  return img && img->save(QString::fromUtf8(utf8Path), "PNG");
}

}  // namespace host

// ---------------------------------------------------------------------------------------------
// Colour icons

CIconHandle GetCIcon(short id) {
  QImage img = ReadResourceImage("cicn", id);
  if (img.isNull()) return nullptr;
  Handle h = NewHandleClear(Size(sizeof(CIcon)));
  if (!h) return nullptr;
  CIconHandle icon = reinterpret_cast<CIconHandle>(h);
  (**icon).iconBounds = Rect{0, 0, int16_t(img.height()), int16_t(img.width())};
  (**icon).image = new QImage(img);
  std::lock_guard<std::mutex> lock(g_lock);
  g_icons.insert(icon);
  return icon;
}

void DisposeCIcon(CIconHandle icon) {
  if (!icon) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_icons.erase(icon)) return;
  }
  delete static_cast<QImage*>((**icon).image);
  DisposeHandle(reinterpret_cast<Handle>(icon));
}

void PlotCIcon(const Rect* r, CIconHandle icon) { PlotCIconHandle(r, kAlignNone, kTransformNone, icon); }

OSErr PlotCIconHandle(const Rect* r, short align, short transform, CIconHandle icon) {
  if (!r || !icon || !*icon || !(**icon).image) return paramErr;
  const QImage& img = *static_cast<QImage*>((**icon).image);
  Rect dst = *r;
  // Any alignment other than kAlignNone is treated as centring.
  if (align != kAlignNone) {
    // Aligned icons keep their own size, centred in the rectangle.
    int w = img.width(), h = img.height();
    // With left 10, right 50 and a 16-pixel icon this gives (60 - 16) / 2 = 22, so the icon spans
    // 22 to 38.
    dst.left = int16_t((r->left + r->right - w) / 2);
    dst.top = int16_t((r->top + r->bottom - h) / 2);
    dst.right = int16_t(dst.left + w);
    dst.bottom = int16_t(dst.top + h);
  }
  QImage shown = img;
  // Selection darkens the colours to two thirds (255 becomes 170) and leaves alpha alone.
  if (transform & kTransformSelected) {
    shown = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < shown.height(); ++y) {
      QRgb* row = reinterpret_cast<QRgb*>(shown.scanLine(y));
      for (int x = 0; x < shown.width(); ++x)
        row[x] = qRgba(qRed(row[x]) * 2 / 3, qGreen(row[x]) * 2 / 3, qBlue(row[x]) * 2 / 3, qAlpha(row[x]));
    }
  }
  // The low byte is compared on its own, so a selected icon can be disabled as well.
  DrawImageInto(Current(), shown, dst, true, (transform & 0xff) == kTransformDisabled ? 0.4 : 1.0);
  return noErr;
}

// ---------------------------------------------------------------------------------------------
// Cursors

CCrsrHandle GetCCursor(short id) {
  QImage img = ReadResourceImage("crsr", id);
  if (img.isNull()) return nullptr;
  Handle h = NewHandleClear(Size(sizeof(CCrsr)));
  if (!h) return nullptr;
  CCrsrHandle cursor = reinterpret_cast<CCrsrHandle>(h);
  // The hot spot defaults to the image's centre.
  int hx = img.width() / 2, hy = img.height() / 2;
  // The image may carry a "hotspot" text of the form "x,y": "3,5" sets h to 3 and v to 5.
  QString spot = img.text(QStringLiteral("hotspot"));
  QStringList parts = spot.split(QLatin1Char(','));
  if (parts.size() == 2) {
    bool okH = false, okV = false;
    int vh = parts[0].trimmed().toInt(&okH), vv = parts[1].trimmed().toInt(&okV);
    // Text that is not two numbers inside the image leaves the centre in place.
    if (okH && okV && vh >= 0 && vv >= 0 && vh < img.width() && vv < img.height()) {
      hx = vh;
      hy = vv;
    }
  }
  (**cursor).crsrHotSpot = Point{int16_t(hy), int16_t(hx)};
  (**cursor).width = int16_t(img.width());
  (**cursor).height = int16_t(img.height());
  (**cursor).image = new QImage(img);
  std::lock_guard<std::mutex> lock(g_lock);
  g_cursors.insert(cursor);
  return cursor;
}

void DisposeCCursor(CCrsrHandle cursor) {
  if (!cursor) return;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_cursors.erase(cursor)) return;
  }
  delete static_cast<QImage*>((**cursor).image);
  DisposeHandle(reinterpret_cast<Handle>(cursor));
}

void SetCCursor(CCrsrHandle cursor) {
  if (!cursor || !*cursor || !(**cursor).image) return;
  if (!CanSetCursor()) return;
  const QImage& img = *static_cast<QImage*>((**cursor).image);
  ShowQtCursor(QCursor(QPixmap::fromImage(img), (**cursor).crsrHotSpot.h, (**cursor).crsrHotSpot.v));
}

void InitCursor() { ShowArrow(); }

OSStatus SetThemeCursor(ThemeCursor cursor) {
  // Without a GUI application (tools, tests of the page store) there is no cursor to change,
  // and a Qt cursor must not even be made.
  if (!CanSetCursor()) return noErr;
  Qt::CursorShape shape;
  switch (cursor) {
    case kThemeArrowCursor:
      ShowArrow();
      return noErr;
    case kThemeCopyArrowCursor: shape = Qt::DragCopyCursor; break;
    case kThemeWatchCursor: shape = Qt::WaitCursor; break;
    case kThemeIBeamCursor: shape = Qt::IBeamCursor; break;
    case kThemeCrossCursor:
    case kThemePlusCursor: shape = Qt::CrossCursor; break;
    case kThemeClosedHandCursor: shape = Qt::ClosedHandCursor; break;
    case kThemeOpenHandCursor: shape = Qt::OpenHandCursor; break;
    case kThemePointingHandCursor: shape = Qt::PointingHandCursor; break;
    case kThemeResizeLeftRightCursor: shape = Qt::SizeHorCursor; break;
    default: shape = Qt::ArrowCursor; break;
  }
  ShowQtCursor(QCursor(shape));
  return noErr;
}

namespace {
int g_hidden = 0;
}

// Calls nest: the first pushes one blank cursor and further ones just count.
void HideCursor() {
  if (!CanSetCursor()) return;
  if (g_hidden++ == 0) QGuiApplication::setOverrideCursor(QCursor(Qt::BlankCursor));
}

// The blank cursor goes when the last hide is matched; surplus calls are ignored, so the count
// cannot fall below zero.
void ShowCursor() {
  if (!CanSetCursor() || g_hidden == 0) return;
  if (--g_hidden == 0) QGuiApplication::restoreOverrideCursor();
}

void ObscureCursor() {}
