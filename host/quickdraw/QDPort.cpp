// Ports, off-screen worlds, pixel surfaces, colour tables, palettes and the painting of coverage
// masks with patterns and transfer modes.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <unordered_map>

#include "host/app/HostApp.h"
#include "host/memory/MacMemory.h"
#include "host/quickdraw/PortImage.h"
#include "host/quickdraw/QDInternal.h"
#include "host/resources/ResourceText.h"

namespace host::qd {

namespace {

// Creates ports, which are pixel buffers with a coordinate system and drawing state, and changes
// their pixels. A shape becomes a Mask in pixel coordinates; PaintMask, InvertMask or FillMask
// walks it through ForEachPixel inside DrawableRegion, writes through a Surface and ends in
// NotifyChanged. The current port and device are kept per thread, while the records of live ports
// are shared and locked. NewPort registers a port once it is complete, and FreePort takes it out
// of those records before deleting it. Code that changes a port's size, origin or colour table
// must also refresh its pixMap.
std::atomic<int32_t> g_seed{1000};

void FreePort(GrafPtr port);

// The current port and graphics device belong to the thread that set them: the main thread
// switching ports for a list cell or a dialog item never redirects another thread's drawing.
// Each thread that draws before setting a port gets a 1 x 1 scratch port of its own.
struct ThreadPorts {
  // Atomic because ForgetPort may clear it from another thread while the owner reads it.
  std::atomic<GrafPtr> current{nullptr};
  // Owned by this thread: made on demand by Current and freed when the thread ends.
  GrafPtr scratch = nullptr;
  // Null means no device was chosen, and GetGDevice then answers with the main device.
  GDHandle device = nullptr;
  ThreadPorts();
  ~ThreadPorts();
};

// Guards g_threads, the list ForgetPort walks to reach the current port of other threads.
std::mutex g_threadsLock;
std::set<ThreadPorts*> g_threads;

ThreadPorts::ThreadPorts() {
  std::lock_guard<std::mutex> lock(g_threadsLock);
  g_threads.insert(this);
}

ThreadPorts::~ThreadPorts() {
  {
    // This lock must end before FreePort runs, because ForgetPort takes the same non-recursive
    // mutex.
    std::lock_guard<std::mutex> lock(g_threadsLock);
    g_threads.erase(this);
  }
  if (scratch) FreePort(scratch);
}

// Constructed on a thread's first call, which also enters the thread in g_threads.
ThreadPorts& Mine() {
  thread_local ThreadPorts ports;
  return ports;
}

// A port being freed stops being current on every thread.
void ForgetPort(GrafPtr port) {
  std::lock_guard<std::mutex> lock(g_threadsLock);
  for (ThreadPorts* t : g_threads) {
    // The exchange clears the slot only if it still holds this port, so a port the other thread
    // has just chosen is not lost.
    GrafPtr expected = port;
    t->current.compare_exchange_strong(expected, nullptr);
  }
}

// Scratch ports are flagged as off-screen worlds; this test lets DisposeGWorld leave them to their
// thread.
bool IsScratch(GrafPtr port) {
  std::lock_guard<std::mutex> lock(g_threadsLock);
  for (ThreadPorts* t : g_threads)
    if (t->scratch == port) return true;
  return false;
}

// Live ports, so that queued change notices and CopyBits can tell a port from plain memory.
std::mutex g_liveLock;
std::set<GrafPtr> g_live;
// Keyed by the address of the pixMap inside the port, the address GetPortBitMapForCopyBits hands
// out.
std::unordered_map<const void*, GrafPtr> g_byBits;

void Register(GrafPtr port) {
  std::lock_guard<std::mutex> lock(g_liveLock);
  g_live.insert(port);
  g_byBits[&port->pixMap] = port;
}

void Unregister(GrafPtr port) {
  std::lock_guard<std::mutex> lock(g_liveLock);
  g_live.erase(port);
  g_byBits.erase(&port->pixMap);
}

bool IsLive(GrafPtr port) {
  std::lock_guard<std::mutex> lock(g_liveLock);
  return g_live.count(port) != 0;
}

// Rounds a row up to a multiple of 4 bytes: 10 pixels at 4 bits are 40 bits, which take two 32-bit
// words, so 8 bytes.
int RowBytesFor(int width, int depth) {
  long bits = long(width) * depth;
  return int(((bits + 31) / 32) * 4);
}

// Makes a table with room for count entries, numbered from 0. ctSize holds the last index, not the
// count: 255 for 256 entries.
CTabHandle AllocTable(int count) {
  Size size = Size(offsetof(ColorTable, ctTable)) + Size(sizeof(ColorSpec)) * std::max(1, count);
  Handle h = NewHandleClear(size);
  if (!h) return nullptr;
  CTabHandle table = reinterpret_cast<CTabHandle>(h);
  (**table).ctSeed = g_seed++;
  (**table).ctFlags = 0;
  (**table).ctSize = int16_t(count - 1);
  for (int i = 0; i < count; ++i) (**table).ctTable[i].value = int16_t(i);
  return table;
}

// The copy keeps the seed of its source, since equal seeds stand for equal colours.
CTabHandle CopyTable(CTabHandle table) {
  if (!table || !*table) return nullptr;
  int count = (**table).ctSize + 1;
  CTabHandle copy = AllocTable(count);
  if (!copy) return nullptr;
  std::memcpy(&(**copy).ctTable[0], &(**table).ctTable[0], sizeof(ColorSpec) * count);
  (**copy).ctFlags = (**table).ctFlags;
  (**copy).ctSeed = (**table).ctSeed;
  return copy;
}

// Multiplying by 257 widens 8 bits to 16 exactly: 255 becomes 65535, and the high byte gives the
// old value back.
void SetEntry(CTabHandle t, int i, int r, int g, int b) {
  (**t).ctTable[i].rgb = RGBColor{uint16_t(r * 257), uint16_t(g * 257), uint16_t(b * 257)};
}

// The default 8-bit table: a 6 x 6 x 6 colour cube from white down (without black), ramps of
// red, green, blue and grey in the ten levels between the cube's, and black last.
void FillSystem256(CTabHandle t) {
  static const int cube[6] = {255, 204, 153, 102, 51, 0};
  int i = 0;
  for (int r = 0; r < 6; ++r)
    for (int g = 0; g < 6; ++g)
      for (int b = 0; b < 6; ++b)
        if (i < 215) SetEntry(t, i++, cube[r], cube[g], cube[b]);
  static const int ramp[10] = {238, 221, 187, 170, 136, 119, 85, 68, 34, 17};
  // 215 cube colours and four ramps of ten fill indices 0 to 254, which leaves 255 for black.
  for (int k = 0; k < 10; ++k) SetEntry(t, i++, ramp[k], 0, 0);
  for (int k = 0; k < 10; ++k) SetEntry(t, i++, 0, ramp[k], 0);
  for (int k = 0; k < 10; ++k) SetEntry(t, i++, 0, 0, ramp[k]);
  for (int k = 0; k < 10; ++k) SetEntry(t, i++, ramp[k], ramp[k], ramp[k]);
  SetEntry(t, i, 0, 0, 0);
}

void FillSystem16(CTabHandle t) {
  static const int c[16][3] = {{255, 255, 255}, {252, 243, 5},  {255, 100, 2}, {221, 8, 6},
                               {242, 8, 132},   {70, 0, 165},   {0, 0, 212},   {2, 171, 234},
                               {31, 183, 20},   {0, 100, 17},   {86, 44, 5},   {144, 113, 58},
                               {192, 192, 192}, {128, 128, 128}, {64, 64, 64}, {0, 0, 0}};
  for (int i = 0; i < 16; ++i) SetEntry(t, i, c[i][0], c[i][1], c[i][2]);
}

// Runs from white at 0 to black at the end: four entries give 255, 170, 85 and 0. The count must
// be at least 2, because count - 1 is the divisor.
void FillGreys(CTabHandle t, int count) {
  for (int i = 0; i < count; ++i) {
    int v = 255 - (255 * i) / (count - 1);
    SetEntry(t, i, v, v, v);
  }
}

// Copies the port's layout into the PixMap and GDevice embedded in it. Call it after pixels,
// portRect or table change; otherwise callers that read the PixMap directly see old addresses or
// bounds.
void SetupPixMap(GrafPtr port) {
  PixMap& pm = port->pixMap;
  pm.baseAddr = reinterpret_cast<Ptr>(port->pixels.get());
  // The high bit marks a PixMap as opposed to a BitMap. Only 14 bits remain for the width, so a
  // row of 4096 32-bit pixels (16384 bytes) does not fit; port->rowBytes keeps the full value.
  pm.rowBytes = int16_t((port->rowBytes & 0x3FFF) | 0x8000);
  pm.bounds = port->portRect;
  pm.pmVersion = 0;
  pm.packType = 0;
  pm.packSize = 0;
  pm.hRes = 72 << 16;
  pm.vRes = 72 << 16;
  pm.pixelType = port->depth == 32 ? 16 : 0;
  pm.pixelSize = int16_t(port->depth);
  pm.cmpCount = port->depth == 32 ? 3 : 1;
  pm.cmpSize = port->depth == 32 ? 8 : int16_t(port->depth);
  pm.pixelFormat = port->depth == 32 ? FOUR_CHAR_CODE("BGRA") : OSType(port->depth);
  pm.pmTable = port->table;
  pm.pmExt = nullptr;
  // These handles point into the port itself, so a port must stay at its address and they die with
  // it.
  port->device.gdPMap = &port->pixMapPtr;
  port->device.gdRect = port->portRect;
  port->device.gdType = port->depth == 32 ? 2 : 0;
  // Drops the cached image, which may still describe the previous buffer or size.
  port->view = QImage();
}

// Allocates the port's pixels for its size and depth, white (32 bits) or index 0.
bool AllocatePixels(GrafPtr port, int width, int height) {
  // At least one pixel is allocated each way, so the buffer is never zero bytes long.
  int rb = RowBytesFor(std::max(width, 1), port->depth);
  size_t bytes = size_t(rb) * std::max(height, 1);
  std::unique_ptr<uint8_t[]> mem(new (std::nothrow) uint8_t[bytes]);
  if (!mem) return false;
  if (port->depth == 32) {
    uint32_t* p = reinterpret_cast<uint32_t*>(mem.get());
    std::fill(p, p + bytes / 4, 0xffffffffu);
  } else {
    std::memset(mem.get(), 0, bytes);
  }
  // The port is changed only after the allocation has succeeded; on failure its size fields still
  // describe the old pixels.
  port->pixels = std::move(mem);
  port->width = width;
  port->height = height;
  port->rowBytes = rb;
  return true;
}

void ResetPortState(GrafPtr port) {
  // As wide as 16-bit coordinates allow, so a fresh port is clipped by its pixels alone.
  port->clip = QRegion(-32767, -32767, 65534, 65534);
  port->visible = QRegion(0, 0, port->width, port->height);
  port->penLoc = Point{0, 0};
  port->penSize = Point{1, 1};
  port->penMode = patCopy;
  std::memset(port->penPat.pat, 0xff, 8);
  std::memset(port->bkPat.pat, 0, 8);
  port->fore = RGBColor{0, 0, 0};
  port->back = RGBColor{0xffff, 0xffff, 0xffff};
}

// Builds a port completely before registering it, so PortOfBits cannot find a half-made one.
// Failure at any step returns null and releases what was made.
GrafPtr NewPort(int depth, const Rect& bounds, CTabHandle table, bool gworld) {
  auto port = new (std::nothrow) OpaqueGrafPtr;
  if (!port) return nullptr;
  port->depth = depth;
  port->gworld = gworld;
  port->portRect = bounds;
  if (!AllocatePixels(port, bounds.right - bounds.left, bounds.bottom - bounds.top)) {
    delete port;
    return nullptr;
  }
  if (depth != 32) {
    // A given table is copied, so the caller keeps ownership of its own.
    port->table = table ? CopyTable(table) : GetCTable(int16_t(depth));
    if (!port->table) {
      delete port;
      return nullptr;
    }
  }
  ResetPortState(port);
  SetupPixMap(port);
  Register(port);
  return port;
}

void FreePort(GrafPtr port) {
  if (!port) return;
  // Unregistering comes first, so queued change notices find the port dead and PortOfBits no
  // longer returns it.
  Unregister(port);
  if (port->table) DisposeCTab(port->table);
  ForgetPort(port);
  delete port;
}

}  // namespace

// The scratch port is made when nothing is current and then becomes current. The same one is used
// again if the current port is later freed.
GrafPtr Current() {
  ThreadPorts& mine = Mine();
  GrafPtr port = mine.current.load();
  if (!port) {
    if (!mine.scratch) mine.scratch = NewPort(32, Rect{0, 0, 1, 1}, nullptr, true);
    port = mine.scratch;
    mine.current = port;
  }
  return port;
}

GrafPtr PortOfBits(const void* bits) {
  std::lock_guard<std::mutex> lock(g_liveLock);
  auto it = g_byBits.find(bits);
  return it == g_byBits.end() ? nullptr : it->second;
}

// Keeps the high byte of each component; Rgb16 reverses this for 8-bit values.
uint32_t Rgb8(const RGBColor& c) { return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8); }

RGBColor Rgb16(uint32_t rgb) {
  return RGBColor{uint16_t(((rgb >> 16) & 0xff) * 257), uint16_t(((rgb >> 8) & 0xff) * 257),
                  uint16_t((rgb & 0xff) * 257)};
}

// Compares squared distances over 8-bit components. The strict < keeps the lowest index on a tie,
// and a null table gives 0.
int NearestIndex(const ColorTable* table, uint32_t rgb) {
  if (!table) return 0;
  int count = table->ctSize + 1;
  int r = (rgb >> 16) & 0xff, g = (rgb >> 8) & 0xff, b = rgb & 0xff;
  int best = 0;
  // Negative means no entry has been measured yet.
  long bestDistance = -1;
  for (int i = 0; i < count; ++i) {
    const RGBColor& c = table->ctTable[i].rgb;
    int dr = (c.red >> 8) - r, dg = (c.green >> 8) - g, db = (c.blue >> 8) - b;
    long d = long(dr) * dr + long(dg) * dg + long(db) * db;
    if (d == 0) return i;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

// There is no bounds check: x and y must lie on the surface. Packed depths store the leftmost
// pixel in the highest bits.
uint32_t Surface::Get(int x, int y) const {
  const uint8_t* row = base + size_t(y) * rowBytes;
  switch (depth) {
    case 32:
      return reinterpret_cast<const uint32_t*>(row)[x] & 0xffffffu;
    case 8:
      return row[x];
    case 4:
      // Even x is the high nibble and odd x the low one.
      return (x & 1) ? (row[x >> 1] & 0x0f) : (row[x >> 1] >> 4);
    case 2:
      // Four pixels share a byte: x = 5 lies in byte 1 and is shifted down by 6 - 2 * 1 = 4.
      return (row[x >> 2] >> (6 - 2 * (x & 3))) & 3;
    default:
      return (row[x >> 3] >> (7 - (x & 7))) & 1;
  }
}

// Packed depths read the byte and write it back, so neighbouring pixels keep their bits. That also
// means two threads must not write pixels of the same byte at once.
void Surface::Set(int x, int y, uint32_t value) const {
  uint8_t* row = base + size_t(y) * rowBytes;
  switch (depth) {
    case 32:
      // The top byte is forced to 0xff, as QImage's RGB32 format requires; callers may pass a
      // value with any top byte.
      reinterpret_cast<uint32_t*>(row)[x] = 0xff000000u | (value & 0xffffffu);
      break;
    case 8:
      row[x] = uint8_t(value);
      break;
    case 4: {
      uint8_t& b = row[x >> 1];
      b = (x & 1) ? uint8_t((b & 0xf0) | (value & 0x0f)) : uint8_t((b & 0x0f) | ((value & 0x0f) << 4));
      break;
    }
    case 2: {
      int shift = 6 - 2 * (x & 3);
      uint8_t& b = row[x >> 2];
      b = uint8_t((b & ~(3 << shift)) | ((value & 3) << shift));
      break;
    }
    default: {
      uint8_t bit = uint8_t(0x80 >> (x & 7));
      uint8_t& b = row[x >> 3];
      b = (value & 1) ? uint8_t(b | bit) : uint8_t(b & ~bit);
      break;
    }
  }
}

// Colours come from the table where the value has an entry. A value past its end falls through to
// the rules for surfaces without a table.
uint32_t Surface::Rgb(uint32_t value) const {
  if (depth == 32) return value & 0xffffffu;
  if (table && int(value) <= table->ctSize) return Rgb8(table->ctTable[value].rgb);
  if (depth == 1) return value ? 0 : 0xffffffu;
  // No table: a grey ramp from white (0) to black (all bits).
  uint32_t all = AllBits();
  // At 4 bits value 5 gives 255 - 1275 / 15 = 170.
  uint32_t v = 255 - (255 * value) / all;
  return (v << 16) | (v << 8) | v;
}

// Inverse of Rgb. Without a table the colour is averaged to a grey.
uint32_t Surface::ValueOf(uint32_t rgb) const {
  if (depth == 32) return rgb & 0xffffffu;
  if (table) return uint32_t(NearestIndex(table, rgb));
  int grey = (((rgb >> 16) & 0xff) + ((rgb >> 8) & 0xff) + (rgb & 0xff)) / 3;
  if (depth == 1) return grey < 128 ? 1 : 0;
  uint32_t all = AllBits();
  // The 127 rounds to nearest: grey 170 at 4 bits gives (85 * 15 + 127) / 255 = 5, the value Rgb
  // turns into 170.
  return uint32_t(((255 - grey) * all + 127) / 255);
}

// The surface borrows the port's pixels and table, so take a new one after resizing the port or
// replacing its table.
Surface SurfaceOf(GrafPtr port) {
  Surface s;
  s.base = port->pixels.get();
  s.rowBytes = port->rowBytes;
  s.depth = port->depth;
  s.bounds = port->portRect;
  s.table = port->table ? *port->table : nullptr;
  s.port = port;
  return s;
}

bool SurfaceOfBits(const BitMap* bits, Surface* out) {
  if (!bits) return false;
  // Asking the registry first gives the port's true row length and lets the surface remember its
  // port.
  if (GrafPtr port = PortOfBits(bits)) {
    *out = SurfaceOf(port);
    return true;
  }
  Surface s;
  s.base = reinterpret_cast<uint8_t*>(bits->baseAddr);
  s.bounds = bits->bounds;
  // The high bit of rowBytes tells a PixMap from a plain 1-bit BitMap, and only then may the
  // longer structure be read.
  if (bits->rowBytes & 0x8000) {
    const PixMap* pm = reinterpret_cast<const PixMap*>(bits);
    s.rowBytes = pm->rowBytes & 0x3FFF;
    s.depth = pm->pixelSize;
    s.table = pm->pmTable ? *pm->pmTable : nullptr;
    // Other depths, 16 bits among them, are refused. On a false result *out is left untouched.
    if (s.depth != 1 && s.depth != 2 && s.depth != 4 && s.depth != 8 && s.depth != 32) return false;
  } else {
    s.rowBytes = bits->rowBytes & 0x3FFF;
    s.depth = 1;
  }
  if (!s.base || s.rowBytes <= 0) return false;
  // Rows narrower than the bounds would make reads and writes run into the next row or past the
  // caller's memory.
  if (s.Width() < 0 || s.Height() < 0 || long(s.rowBytes) * 8 < long(s.Width()) * s.depth) return false;
  *out = s;
  return true;
}

void Mask::Span(int y, int x0, int x1) {
  if (y < box.top() || y > box.bottom()) return;
  x0 = std::max(x0, box.left());
  // QRect::right() is the last column inside, while x1 is one past the end; hence the + 1.
  x1 = std::min(x1, box.right() + 1);
  if (x0 >= x1) return;
  uint8_t* row = &bits[size_t(y - box.top()) * box.width()];
  std::fill(row + (x0 - box.left()), row + (x1 - box.left()), uint8_t(1));
}

// Pixels outside the other mask stay as they are.
void Mask::Subtract(const Mask& other) {
  QRect common = box & other.box;
  for (int y = common.top(); y <= common.bottom(); ++y)
    for (int x = common.left(); x <= common.right(); ++x)
      if (other.Get(x, y)) bits[size_t(y - box.top()) * box.width() + (x - box.left())] = 0;
}

// The box does not grow: marks of the other mask outside this box are dropped, so the receiver
// must be made large enough beforehand.
void Mask::Unite(const Mask& other) {
  QRect common = box & other.box;
  for (int y = common.top(); y <= common.bottom(); ++y)
    for (int x = common.left(); x <= common.right(); ++x)
      if (other.Get(x, y)) bits[size_t(y - box.top()) * box.width() + (x - box.left())] = 1;
}

// An empty or inverted rectangle becomes a null QRect, which callers test with isEmpty(). With
// portRect.left at 10, local 15 is pixel column 5.
QRect PixelRect(GrafPtr port, const Rect& r) {
  if (r.right <= r.left || r.bottom <= r.top) return QRect();
  return QRect(r.left - port->portRect.left, r.top - port->portRect.top, r.right - r.left, r.bottom - r.top);
}

QRegion PixelRegion(GrafPtr port, const QRegion& local) {
  return local.translated(-port->portRect.left, -port->portRect.top);
}

QRegion LocalRegion(GrafPtr port, const QRegion& pixel) {
  return pixel.translated(port->portRect.left, port->portRect.top);
}

QRegion DrawableRegion(GrafPtr port) {
  // The clip is stored in local coordinates and must be shifted first; the visible region is in
  // pixel coordinates already.
  return PixelRegion(port, port->clip) & port->visible & QRegion(0, 0, port->width, port->height);
}

// The callback runs at once on the application's thread, or when there is no application.
// Otherwise the call is queued.
void NotifyChanged(GrafPtr port, const QRect& pixels) {
  if (!port || !port->changed || pixels.isEmpty()) return;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || QThread::currentThread() == app->thread()) {
    port->changed(pixels);
    return;
  }
  // Drawn from another thread: the window is told on the main thread, if the port still lives.
  host::RunOnMainThread([port, pixels] {
    if (IsLive(port) && port->changed) port->changed(pixels);
  });
}

namespace {

// Calls fn(x, y) for every pixel of the mask inside the drawable region.
template <typename Fn>
QRect ForEachPixel(GrafPtr port, const Mask& mask, Fn fn) {
  // Cutting the area down to the mask's box keeps the row index below inside mask.bits.
  QRegion area = DrawableRegion(port) & mask.box;
  QRect changed;
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const uint8_t* row = &mask.bits[size_t(y - mask.box.top()) * mask.box.width()];
      for (int x = r.left(); x <= r.right(); ++x)
        if (row[x - mask.box.left()]) fn(x, y);
    }
    // Adds the whole clip rectangle, marked pixels or not, so the reported area may be larger than
    // what was painted.
    changed |= r;
  }
  return changed;
}

}  // namespace

// Colours are converted to raw values once, before the loop, because a search of the colour table
// for each pixel would be costly.
void PaintMask(GrafPtr port, const Mask& mask, const Pattern& pattern, int mode) {
  if (mask.Empty()) return;
  Surface s = SurfaceOf(port);
  uint32_t fore = s.ValueOf(Rgb8(port->fore));
  uint32_t back = s.ValueOf(Rgb8(port->back));
  uint32_t all = s.AllBits();
  // Dropping the higher bits makes pattern and source modes agree: patXor (10) and srcXor (2) both
  // give 2, and notPatCopy (12) gives 4, an inverted copy.
  int m = mode & 7;  // copy, or, xor, bic; + 4: the pattern inverted
  bool invertPattern = (m & 4) != 0;
  int op = m & 3;
  bool solid = true;
  // An all-ones pattern needs no lookup per pixel.
  for (int i = 0; i < 8; ++i) solid = solid && pattern.pat[i] == 0xff;
  int ox = port->portRect.left, oy = port->portRect.top;
  QRect changed = ForEachPixel(port, mask, [&](int x, int y) {
    // The pattern is anchored to local coordinates, so shapes painted separately join without a
    // seam. With portRect.left at 10, pixel 3 is local 13, and 13 & 7 picks column 5, bit 2.
    bool bit = solid || ((pattern.pat[(y + oy) & 7] >> (7 - ((x + ox) & 7))) & 1);
    if (invertPattern) bit = !bit;
    switch (op) {
      case 0:
        // Copy is the one operation that also writes where the pattern bit is clear, using the
        // background colour.
        s.Set(x, y, bit ? fore : back);
        break;
      case 1:
        if (bit) s.Set(x, y, fore);
        break;
      case 2:
        // Inverts the raw value, whatever the foreground colour is, so painting the same thing
        // twice restores the pixel.
        if (bit) s.Set(x, y, s.Get(x, y) ^ all);
        break;
      default:
        // Clears to the background colour where the pattern bit is set.
        if (bit) s.Set(x, y, back);
        break;
    }
  });
  NotifyChanged(port, changed);
}

// Raw values are inverted, not colours: index 3 of an 8-bit port becomes 252, and what that looks
// like depends on the table. A second call restores the pixels.
void InvertMask(GrafPtr port, const Mask& mask) {
  if (mask.Empty()) return;
  Surface s = SurfaceOf(port);
  uint32_t all = s.AllBits();
  QRect changed = ForEachPixel(port, mask, [&](int x, int y) { s.Set(x, y, s.Get(x, y) ^ all); });
  NotifyChanged(port, changed);
}

// The value must already be in the port's own format; Surface::ValueOf makes it from a colour.
void FillMask(GrafPtr port, const Mask& mask, uint32_t value) {
  if (mask.Empty()) return;
  Surface s = SurfaceOf(port);
  QRect changed = ForEachPixel(port, mask, [&](int x, int y) { s.Set(x, y, value); });
  NotifyChanged(port, changed);
}

void BlendImage(GrafPtr port, const QImage& image, int x0, int y0, const QRegion& clipPixels) {
  // The mixing below multiplies by alpha itself, so it needs the plain ARGB32 format and not the
  // premultiplied one.
  QImage argb = image.format() == QImage::Format_ARGB32 ? image : image.convertToFormat(QImage::Format_ARGB32);
  QRect box(x0, y0, argb.width(), argb.height());
  // Intersecting with the image's box keeps x - x0 and y - y0 inside the source rows.
  QRegion area = DrawableRegion(port) & clipPixels & box;
  Surface s = SurfaceOf(port);
  QRect changed;
  for (const QRect& r : area) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
      const QRgb* src = reinterpret_cast<const QRgb*>(argb.constScanLine(y - y0));
      for (int x = r.left(); x <= r.right(); ++x) {
        QRgb c = src[x - x0];
        int a = qAlpha(c);
        if (a == 0) continue;
        // Mixed colours may have no table entry, so indexed ports paint a pixel fully or leave it.
        if (s.depth != 32) {
          if (a >= 128) s.Set(x, y, s.ValueOf(c & 0xffffff));
          continue;
        }
        if (a == 255) {
          s.Set(x, y, c & 0xffffff);
          continue;
        }
        uint32_t d = s.Get(x, y);
        // Weighted mean, rounded: source 200 over 100 with alpha 128 gives (25600 + 12700 + 127) /
        // 255 = 150.
        auto mix = [a](int sv, int dv) { return (sv * a + dv * (255 - a) + 127) / 255; };
        uint32_t out = (uint32_t(mix(qRed(c), (d >> 16) & 0xff)) << 16) |
                       (uint32_t(mix(qGreen(c), (d >> 8) & 0xff)) << 8) | uint32_t(mix(qBlue(c), d & 0xff));
        s.Set(x, y, out);
      }
    }
    changed |= r;
  }
  NotifyChanged(port, changed);
}

QImage WrapPixels(GrafPtr port) {
  return QImage(port->pixels.get(), port->width, port->height, port->rowBytes, QImage::Format_RGB32);
}

// Shapes as masks.

Mask RectMask(GrafPtr port, const Rect& r) {
  // Clipping before the Mask is made keeps its memory within the port's size, however large the
  // rectangle.
  QRect box = PixelRect(port, r) & QRect(0, 0, port->width, port->height);
  Mask m(box);
  std::fill(m.bits.begin(), m.bits.end(), uint8_t(1));
  return m;
}

// Row spans of an oval inscribed in the pixel rectangle: a pixel belongs to it when its centre
// lies inside the ellipse.
Mask OvalMask(GrafPtr port, const Rect& r) {
  QRect full = PixelRect(port, r);
  QRect box = full & QRect(0, 0, port->width, port->height);
  Mask m(box);
  if (box.isEmpty()) return m;
  // Centre and radii come from the full rectangle; the clipped box would bend an oval that hangs
  // over the port's edge.
  double cx = full.left() + full.width() / 2.0, cy = full.top() + full.height() / 2.0;
  double rx = full.width() / 2.0, ry = full.height() / 2.0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    // The row is measured at its pixel centres, half a pixel below y.
    double dy = (y + 0.5 - cy) / ry;
    double q = 1.0 - dy * dy;
    if (q < 0) continue;
    double half = rx * std::sqrt(q);
    // First and last column whose centre is inside. For a 4 x 4 oval at 0, row 0 has half = 1.32,
    // which gives columns 1 to 2, and row 1 gives 0 to 3.
    int x0 = int(std::ceil(cx - half - 0.5));
    int x1 = int(std::floor(cx + half - 0.5));
    m.Span(y, x0, x1 + 1);
  }
  return m;
}

Mask RoundRectMask(GrafPtr port, const Rect& r, int ovalWidth, int ovalHeight) {
  QRect full = PixelRect(port, r);
  QRect box = full & QRect(0, 0, port->width, port->height);
  Mask m(box);
  if (box.isEmpty()) return m;
  // The corner oval is limited to the rectangle, so opposite corners meet at most in the middle.
  // From here on ow and oh are radii.
  double ow = std::min(std::max(ovalWidth, 0), full.width()) / 2.0;
  double oh = std::min(std::max(ovalHeight, 0), full.height()) / 2.0;
  for (int y = box.top(); y <= box.bottom(); ++y) {
    double inset = 0;
    double yc = y + 0.5;
    // Stays negative on rows between the corners, which get no inset. Otherwise it is the distance
    // into the corner, from 0 at its inner edge to 1 at the rectangle's edge.
    double d = -1;
    // With oh = 0 neither branch is taken, since row centres lie strictly inside the rectangle, so
    // there is no division by zero.
    if (yc < full.top() + oh) d = (full.top() + oh - yc) / oh;
    else if (yc > full.top() + full.height() - oh) d = (yc - (full.top() + full.height() - oh)) / oh;
    if (d >= 0 && oh > 0 && ow > 0) {
      if (d > 1) continue;
      // For a rectangle 20 wide with 8 x 8 corners, the top row has d = 0.875 and an inset of
      // 2.06, which leaves columns 2 to 17.
      inset = ow - ow * std::sqrt(1 - d * d);
    }
    int x0 = int(std::ceil(full.left() + inset - 0.5));
    int x1 = int(std::floor(full.left() + full.width() - inset - 0.5));
    m.Span(y, x0, x1 + 1);
  }
  return m;
}

Mask RegionMask(GrafPtr port, const QRegion& local) {
  QRegion px = PixelRegion(port, local) & QRect(0, 0, port->width, port->height);
  // The box is the bounds of the clipped region, so holes and gaps inside it stay 0.
  Mask m(px.boundingRect());
  for (const QRect& r : px)
    for (int y = r.top(); y <= r.bottom(); ++y) m.Span(y, r.left(), r.right() + 1);
  return m;
}

}  // namespace host::qd

using namespace host::qd;

// ---------------------------------------------------------------------------------------------
// Host extensions for windows

namespace host {

// Window ports are 32 bits deep, at least 1 x 1 and start at local (0, 0). They are not worlds, so
// DisposeGWorld ignores them; DisposePort frees them.
GrafPtr NewWindowPort(int width, int height) {
  return NewPort(32, Rect{0, 0, int16_t(std::max(height, 1)), int16_t(std::max(width, 1))}, nullptr, false);
}

// Keeps the overlapping top-left part of the picture. Added area is white, or index 0 on indexed
// ports, and a failed allocation leaves the port as it was.
void ResizePort(GrafPtr port, int width, int height) {
  if (!port) return;
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (width == port->width && height == port->height) return;
  // The old buffer is held here because AllocatePixels replaces port->pixels, and it is needed for
  // the copy or for going back.
  std::unique_ptr<uint8_t[]> oldPixels = std::move(port->pixels);
  int oldWidth = port->width, oldHeight = port->height, oldRowBytes = port->rowBytes;
  if (!AllocatePixels(port, width, height)) {
    port->pixels = std::move(oldPixels);
    return;
  }
  // Row lengths may differ between the buffers, so rows are copied one by one with the shorter
  // length.
  int copyBytes = std::min(oldRowBytes, port->rowBytes);
  if (port->depth == 32) copyBytes = std::min(oldWidth, width) * 4;
  for (int y = 0; y < std::min(oldHeight, height); ++y)
    std::memcpy(port->pixels.get() + size_t(y) * port->rowBytes, oldPixels.get() + size_t(y) * oldRowBytes,
                size_t(copyBytes));
  port->portRect.right = int16_t(port->portRect.left + width);
  port->portRect.bottom = int16_t(port->portRect.top + height);
  port->visible = QRegion(0, 0, width, height);
  // Must follow the new portRect, which it copies. Base addresses taken before the resize are no
  // longer valid.
  SetupPixMap(port);
  NotifyChanged(port, QRect(0, 0, width, height));
}

void DisposePort(GrafPtr port) { FreePort(port); }

// Returns a Qt image of the port, cached in it. At 32, 8 and 1 bits it looks straight at the
// pixels, so later drawing shows through; a 4-bit view is a copy renewed on each call.
QImage& PortImage(GrafPtr port) {
  static QImage empty;
  if (!port) return empty;
  switch (port->depth) {
    case 32:
      // The addresses differ when Qt has detached the view from the port's memory, for instance on
      // a write while another QImage shared it. Such a view would miss later drawing.
      if (port->view.isNull() || port->view.constBits() != port->pixels.get())
        port->view = WrapPixels(port);
      break;
    case 8:
    case 1: {
      QImage::Format f = port->depth == 8 ? QImage::Format_Indexed8 : QImage::Format_Mono;
      if (port->view.isNull() || port->view.constBits() != port->pixels.get())
        port->view = QImage(port->pixels.get(), port->width, port->height, port->rowBytes, f);
      break;
    }
    default: {
      // 4-bit worlds: an 8-bit copy made now.
      Surface s = SurfaceOf(port);
      // Rows are padded to 4 bytes: width 5 gives 8.
      int rb = (port->width + 3) & ~3;
      port->view4.assign(size_t(rb) * port->height, 0);
      for (int y = 0; y < port->height; ++y)
        for (int x = 0; x < port->width; ++x) port->view4[size_t(y) * rb + x] = uint8_t(s.Get(x, y));
      port->view = QImage(port->view4.data(), port->width, port->height, rb, QImage::Format_Indexed8);
      break;
    }
  }
  // Colours are set on each call, since the port's table may have changed while the pixels stayed
  // where they are.
  if (port->depth != 32) {
    QList<QRgb> colours;
    int count = port->table ? (**port->table).ctSize + 1 : (1 << port->depth);
    Surface s = SurfaceOf(port);
    for (int i = 0; i < count && i < 256; ++i) colours.append(0xff000000u | s.Rgb(uint32_t(i)));
    // A mono image has two colours, however many entries the table holds.
    if (port->depth == 1) colours.resize(2);
    port->view.setColorTable(colours);
  }
  return port->view;
}

void SetPortWindow(GrafPtr port, WindowRef window) {
  if (port) port->window = window;
}

WindowRef PortWindow(GrafPtr port) { return port ? port->window : nullptr; }

// The callback gets pixel coordinates, not local ones. An empty function turns notices off.
void SetPortChangedCallback(GrafPtr port, std::function<void(const QRect&)> callback) {
  if (port) port->changed = std::move(callback);
}

int PortDepth(GrafPtr port) { return port ? port->depth : 0; }
bool PortIsGWorld(GrafPtr port) { return port && port->gworld; }

}  // namespace host

// ---------------------------------------------------------------------------------------------
// Rectangles and points

void SetRect(Rect* r, short left, short top, short right, short bottom) {
  if (!r) return;
  r->left = left;
  r->top = top;
  r->right = right;
  r->bottom = bottom;
}

void OffsetRect(Rect* r, short dh, short dv) {
  if (!r) return;
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right + dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom + dv);
}

// Negative amounts enlarge the rectangle. One that shrinks to nothing becomes all zeros and loses
// its position.
void InsetRect(Rect* r, short dh, short dv) {
  if (!r) return;
  r->left = int16_t(r->left + dh);
  r->right = int16_t(r->right - dh);
  r->top = int16_t(r->top + dv);
  r->bottom = int16_t(r->bottom - dv);
  if (r->left >= r->right || r->top >= r->bottom) *r = Rect{};
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* out) {
  // The result is built in a local first, so out may be the same rectangle as a or b.
  Rect r{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
         std::min(a->right, b->right)};
  // Rectangles that merely share an edge do not intersect; out is then zeroed.
  if (r.left >= r.right || r.top >= r.bottom) {
    *out = Rect{};
    return false;
  }
  *out = r;
  return true;
}

void UnionRect(const Rect* a, const Rect* b, Rect* out) {
  // An empty rectangle does not count, so its coordinates cannot stretch the union.
  if (EmptyRect(a)) {
    *out = *b;
    return;
  }
  if (EmptyRect(b)) {
    *out = *a;
    return;
  }
  *out = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
              std::max(a->right, b->right)};
}

// Left and top edges are inside, right and bottom are not, so a point on a shared edge belongs to
// one neighbour.
Boolean PtInRect(Point pt, const Rect* r) {
  return pt.h >= r->left && pt.h < r->right && pt.v >= r->top && pt.v < r->bottom;
}

Boolean EqualRect(const Rect* a, const Rect* b) {
  return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Boolean EmptyRect(const Rect* r) { return r->right <= r->left || r->bottom <= r->top; }

// The points may be any two opposite corners. The lower right one ends up just outside by
// PtInRect's rule.
void Pt2Rect(Point a, Point b, Rect* out) {
  *out = Rect{std::min(a.v, b.v), std::min(a.h, b.h), std::max(a.v, b.v), std::max(a.h, b.h)};
}

void SetPt(Point* pt, short h, short v) {
  pt->h = h;
  pt->v = v;
}

Boolean EqualPt(Point a, Point b) { return a.h == b.h && a.v == b.v; }

void AddPt(Point src, Point* dst) {
  dst->h = int16_t(dst->h + src.h);
  dst->v = int16_t(dst->v + src.v);
}

void SubPt(Point src, Point* dst) {
  dst->h = int16_t(dst->h - src.h);
  dst->v = int16_t(dst->v - src.v);
}

// ---------------------------------------------------------------------------------------------
// Ports and worlds

void SetPort(GrafPtr port) {
  if (port) Mine().current = port;
}

void GetPort(GrafPtr* port) {
  if (port) *port = Current();
}

// The previous port is reported even when port is null. The result tells whether the current port
// really changed.
Boolean QDSwapPort(CGrafPtr port, CGrafPtr* old) {
  GrafPtr previous = Current();
  if (old) *old = previous;
  if (port) Mine().current = port;
  return port && port != previous;
}

GrafPtr GetQDGlobalsThePort() { return Current(); }

// Compares the address with the live ports without reading through it, so a pointer to a freed
// port can be asked about.
Boolean IsValidPort(CGrafPtr port) { return port && IsLive(port); }

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
  if (!port) port = Current();
  if (rect) *rect = port->portRect;
  return rect;
}

void SetPortBounds(CGrafPtr port, const Rect* rect) {
  if (!port || !rect) return;
  // Moves the port's coordinate system; the pixels keep their size.
  port->portRect.left = rect->left;
  port->portRect.top = rect->top;
  // Right and bottom follow from the port's own size; those passed in are ignored.
  port->portRect.right = int16_t(rect->left + port->width);
  port->portRect.bottom = int16_t(rect->top + port->height);
  SetupPixMap(port);
}

// Makes (h, v) the local coordinates of the top-left pixel. The clip keeps its local numbers and
// so covers other pixels afterwards, while the visible region, held in pixels, stays put.
void SetOrigin(short h, short v) {
  GrafPtr port = Current();
  port->portRect = Rect{v, h, int16_t(v + port->height), int16_t(h + port->width)};
  // Bounds are all that changes, so the PixMap and device are updated directly and the cached view
  // survives.
  port->pixMap.bounds = port->portRect;
  port->device.gdRect = port->portRect;
}

// The handle points into the port: it must not be disposed and is dead once the port is freed.
PixMapHandle GetPortPixMap(CGrafPtr port) { return port ? &port->pixMapPtr : nullptr; }

const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) {
  return port ? reinterpret_cast<const BitMap*>(&port->pixMap) : nullptr;
}

short GetPixDepth(PixMapHandle pm) { return pm && *pm ? (**pm).pixelSize : 0; }

Boolean IsPortColor(CGrafPtr port) { return port && port->depth > 1; }

OSStatus QDFlushPortBuffer(CGrafPtr port, RgnHandle region) {
  if (!port) return paramErr;
  // The region is in local coordinates and is reported as its bounding rectangle; null means the
  // whole port.
  QRect r = region ? PixelRegion(port, region->region).boundingRect() : QRect(0, 0, port->width, port->height);
  NotifyChanged(port, r & QRect(0, 0, port->width, port->height));
  return noErr;
}

Boolean QDIsPortBuffered(CGrafPtr port) { return port && !port->gworld; }

namespace {
// Supplies the screen position of a window's port, and returns false if it has none to give.
bool (*g_originHook)(WindowRef, int*, int*) = nullptr;
}

void host::SetPortScreenOriginHook(bool (*hook)(WindowRef, int*, int*)) { g_originHook = hook; }

// Leaves the point alone when the port has no window or the hook gives no position. With
// portRect.left at 0 and the window at 100, h = 5 becomes 105.
void LocalToGlobal(Point* pt) {
  GrafPtr port = Current();
  int left = 0, top = 0;
  if (!pt || !port->window || !g_originHook || !g_originHook(port->window, &left, &top)) return;
  pt->h = int16_t(pt->h - port->portRect.left + left);
  pt->v = int16_t(pt->v - port->portRect.top + top);
}

void GlobalToLocal(Point* pt) {
  GrafPtr port = Current();
  int left = 0, top = 0;
  if (!pt || !port->window || !g_originHook || !g_originHook(port->window, &left, &top)) return;
  pt->h = int16_t(pt->h - left + port->portRect.left);
  pt->v = int16_t(pt->v - top + port->portRect.top);
}

namespace {

// Describes the primary screen, measured again on each call. The structures are static, so the
// handle stays the same and earlier holders see the new size.
GDHandle MainDevice() {
  static GDevice device{};
  static PixMap pixMap{};
  static PixMapPtr pixMapPtr = &pixMap;
  static GDPtr devicePtr = &device;
  // Stands in when there is no GUI application or no screen.
  QRect screen(0, 0, 1280, 1024);
  // QGuiApplication's screen functions need an instance of that class; a plain QCoreApplication is
  // not enough.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = QGuiApplication::primaryScreen()) screen = s->geometry();
  pixMap.rowBytes = int16_t(0x8000 | ((screen.width() * 4) & 0x3FFF));
  // The + 1 turns QRect's inclusive edges into the exclusive ones of a Rect.
  pixMap.bounds = Rect{int16_t(screen.top()), int16_t(screen.left()), int16_t(screen.bottom() + 1),
                       int16_t(screen.right() + 1)};
  pixMap.pixelType = 16;
  pixMap.pixelSize = 32;
  pixMap.cmpCount = 3;
  pixMap.cmpSize = 8;
  pixMap.hRes = pixMap.vRes = 72 << 16;
  pixMap.pixelFormat = FOUR_CHAR_CODE("BGRA");
  device.gdPMap = &pixMapPtr;
  device.gdRect = pixMap.bounds;
  device.gdType = 2;
  return &devicePtr;
}

}  // namespace

GDHandle GetMainDevice() { return MainDevice(); }
GDHandle GetGDevice() { return Mine().device ? Mine().device : MainDevice(); }
void SetGDevice(GDHandle device) { Mine().device = device; }

short HasDepth(GDHandle, short depth, short, short) {
  return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16 || depth == 32) ? 1 : 0;
}

// Overwrites foreground with the mean of both colours: 0xffff and 0 give 0x7fff.
Boolean GetGray(GDHandle, const RGBColor* background, RGBColor* foreground) {
  if (!background || !foreground) return false;
  foreground->red = uint16_t((uint32_t(background->red) + foreground->red) / 2);
  foreground->green = uint16_t((uint32_t(background->green) + foreground->green) / 2);
  foreground->blue = uint16_t((uint32_t(background->blue) + foreground->blue) / 2);
  return true;
}

QDErr NewGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle table, GDHandle, GWorldFlags) {
  if (!world || !bounds) return paramErr;
  *world = nullptr;
  // Depth 0 asks for the default, 32 bits.
  if (depth == 0) depth = 32;
  if (depth != 1 && depth != 4 && depth != 8 && depth != 32) return cDepthErr;
  if (bounds->right <= bounds->left || bounds->bottom <= bounds->top) return paramErr;
  GrafPtr port = NewPort(depth, *bounds, table, true);
  if (!port) return cNoMemErr;
  *world = port;
  return noErr;
}

// Window ports and the threads' scratch ports are left alone, since others own them.
void DisposeGWorld(GWorldPtr world) {
  if (world && world->gworld && !IsScratch(world)) FreePort(world);
}

// At the same depth the world keeps its address and the overlapping pixels. A new depth makes a
// new, blank port and frees the old one, so *world changes and earlier pointers and handles to it
// are dead.
GWorldFlags UpdateGWorld(GWorldPtr* world, short depth, const Rect* bounds, CTabHandle table, GDHandle device,
                         GWorldFlags flags) {
  if (!world || !*world || !bounds) return GWorldFlags(paramErr);
  GrafPtr port = *world;
  if (depth == 0) depth = int16_t(port->depth);
  if (depth != port->depth) {
    GWorldPtr fresh = nullptr;
    // The new world is made before the old one is freed, so a failure leaves the old one usable.
    if (NewGWorld(&fresh, depth, bounds, table ? table : port->table, device, flags) != noErr) return GWorldFlags(cNoMemErr);
    // Must be read before FreePort, which clears the current port.
    bool wasCurrent = Mine().current.load() == port;
    FreePort(port);
    *world = fresh;
    if (wasCurrent) Mine().current = fresh;
    return 0;
  }
  // ResizePort works out right and bottom from these two, so they have to be set first.
  port->portRect.left = bounds->left;
  port->portRect.top = bounds->top;
  host::ResizePort(port, bounds->right - bounds->left, bounds->bottom - bounds->top);
  port->portRect = *bounds;
  if (table && port->table) {
    DisposeCTab(port->table);
    port->table = CopyTable(table);
  }
  // ResizePort returns early when the size is unchanged, so a new origin or table reaches the
  // PixMap here.
  SetupPixMap(port);
  return 0;
}

void GetGWorld(CGrafPtr* port, GDHandle* device) {
  if (port) *port = Current();
  if (device) *device = GetGDevice();
}

void SetGWorld(CGrafPtr port, GDHandle device) {
  ThreadPorts& mine = Mine();
  if (port) mine.current = port;
  // A world brings its own device and the argument is ignored. For other ports a null device
  // brings back the main one.
  if (port && port->gworld) mine.device = &port->devicePtr;
  else mine.device = device;
}

PixMapHandle GetGWorldPixMap(GWorldPtr world) { return world ? &world->pixMapPtr : nullptr; }
GDHandle GetGWorldDevice(GWorldPtr world) { return world ? &world->devicePtr : nullptr; }

// Pixels never move or get purged here, so locking always succeeds.
Boolean LockPixels(PixMapHandle pm) {
  if (!pm || !*pm) return false;
  // The lock is just a flag for GetPixelsState to report.
  if (GrafPtr port = PortOfBits(*pm)) port->pixelsState |= pixelsLocked;
  return true;
}

void UnlockPixels(PixMapHandle pm) {
  if (!pm || !*pm) return;
  if (GrafPtr port = PortOfBits(*pm)) port->pixelsState &= ~GWorldFlags(pixelsLocked);
}

GWorldFlags GetPixelsState(PixMapHandle pm) {
  GrafPtr port = pm && *pm ? PortOfBits(*pm) : nullptr;
  return port ? port->pixelsState : 0;
}

void SetPixelsState(PixMapHandle pm, GWorldFlags state) {
  if (GrafPtr port = pm && *pm ? PortOfBits(*pm) : nullptr) port->pixelsState = state;
}

Ptr GetPixBaseAddr(PixMapHandle pm) { return pm && *pm ? (**pm).baseAddr : nullptr; }

Rect* GetPixBounds(PixMapHandle pm, Rect* bounds) {
  if (bounds) *bounds = pm && *pm ? (**pm).bounds : Rect{};
  return bounds;
}

long GetPixRowBytes(PixMapHandle pm) {
  if (!pm || !*pm) return 0;
  // The PixMap field holds 14 bits, so for a port the full row length is taken from the port.
  if (GrafPtr port = PortOfBits(*pm)) return port->rowBytes;
  return (**pm).rowBytes & 0x3FFF;
}

// Call after editing a table's colours: the new seed tells code that compares seeds that its
// cached results are out of date.
void CTabChanged(CTabHandle table) {
  if (table && *table) (**table).ctSeed = g_seed++;
}

void PortChanged(GrafPtr port) {
  if (port) NotifyChanged(port, QRect(0, 0, port->width, port->height));
}

// ---------------------------------------------------------------------------------------------
// Colour tables and palettes

CTabHandle GetCTable(short id) {
  CTabHandle t = nullptr;
  switch (id) {
    case 1:
    case 33:
      t = AllocTable(2);
      if (t) FillGreys(t, 2);
      break;
    case 2:
    case 34:
      t = AllocTable(4);
      if (t) FillGreys(t, 4);
      break;
    case 4:
      t = AllocTable(16);
      if (t) FillSystem16(t);
      break;
    case 36:
      t = AllocTable(16);
      if (t) FillGreys(t, 16);
      break;
    case 8:
      t = AllocTable(256);
      if (t) FillSystem256(t);
      break;
    case 40:
      t = AllocTable(256);
      if (t) FillGreys(t, 256);
      break;
    default: {
      // The program's own tables: 'clut' resource files, one "red green blue" line (0 to 65535)
      // per entry.
      std::vector<host::ResourceLine> lines;
      if (!host::ReadResourceText(FOUR_CHAR_CODE("clut"), id, &lines) || lines.empty() || lines.size() > 256)
        return nullptr;
      t = AllocTable(int(lines.size()));
      if (!t) return nullptr;
      for (size_t i = 0; i < lines.size(); ++i) {
        // Columns missing from a short line stay 0.
        long c[3] = {0, 0, 0};
        for (size_t k = 0; k < 3 && k < lines[i].size(); ++k) lines[i][k].ToLong(&c[k]);
        (**t).ctTable[i].rgb = RGBColor{uint16_t(std::clamp(c[0], 0L, 65535L)), uint16_t(std::clamp(c[1], 0L, 65535L)),
                                        uint16_t(std::clamp(c[2], 0L, 65535L))};
      }
      break;
    }
  }
  return t;
}

void DisposeCTab(CTabHandle table) {
  if (table) DisposeHandle(reinterpret_cast<Handle>(table));
}

// The entries are numbered but have no colours yet; counts outside 1 to 256 give null.
CTabHandle NewCTable(short count) { return count > 0 && count <= 256 ? AllocTable(count) : nullptr; }

long GetCTSeed() { return g_seed++; }

struct OpaquePaletteHandle {
  std::vector<RGBColor> colours;
  short usage = 0;
  short tolerance = 0;
};

// Entries beyond the end of the colour table stay black, and a negative count gives an empty
// palette. The result must be released with DisposePalette.
PaletteHandle NewPalette(short entries, CTabHandle colors, short usage, short tolerance) {
  auto p = new OpaquePaletteHandle;
  p->colours.assign(size_t(std::max<short>(entries, 0)), RGBColor{});
  p->usage = usage;
  p->tolerance = tolerance;
  if (colors && *colors)
    for (int i = 0; i < entries && i <= (**colors).ctSize; ++i) p->colours[size_t(i)] = (**colors).ctTable[i].rgb;
  return p;
}

void DisposePalette(PaletteHandle palette) { delete palette; }

void SetEntryColor(PaletteHandle palette, short entry, const RGBColor* color) {
  if (palette && color && entry >= 0 && size_t(entry) < palette->colours.size()) palette->colours[size_t(entry)] = *color;
}

void GetEntryColor(PaletteHandle palette, short entry, RGBColor* color) {
  if (palette && color && entry >= 0 && size_t(entry) < palette->colours.size()) *color = palette->colours[size_t(entry)];
}

// The palette takes the length of the table, growing or shrinking as needed.
void CTab2Palette(CTabHandle table, PaletteHandle palette, short usage, short tolerance) {
  if (!table || !*table || !palette) return;
  palette->colours.clear();
  for (int i = 0; i <= (**table).ctSize; ++i) palette->colours.push_back((**table).ctTable[i].rgb);
  palette->usage = usage;
  palette->tolerance = tolerance;
}

void Palette2CTab(PaletteHandle palette, CTabHandle table) {
  if (!table || !*table || !palette) return;
  // The table keeps its length: surplus palette colours are dropped, and surplus table entries
  // keep their colours.
  int count = std::min<int>(int(palette->colours.size()), (**table).ctSize + 1);
  for (int i = 0; i < count; ++i) (**table).ctTable[i].rgb = palette->colours[size_t(i)];
  CTabChanged(table);
}

short GetPaletteEntries(PaletteHandle palette) { return palette ? short(palette->colours.size()) : 0; }

// Every window shows 32-bit colour, so palettes only record their colours.
void SetPalette(WindowRef, PaletteHandle, Boolean) {}
void NSetPalette(WindowRef, PaletteHandle, short) {}
void ActivatePalette(WindowRef) {}

// ---------------------------------------------------------------------------------------------
// Colours

void RGBForeColor(const RGBColor* color) {
  if (color) Current()->fore = *color;
}

void RGBBackColor(const RGBColor* color) {
  if (color) Current()->back = *color;
}

void GetForeColor(RGBColor* color) {
  if (color) *color = Current()->fore;
}

void GetBackColor(RGBColor* color) {
  if (color) *color = Current()->back;
}

RGBColor* GetPortForeColor(CGrafPtr port, RGBColor* color) {
  if (color) *color = (port ? port : Current())->fore;
  return color;
}

RGBColor* GetPortBackColor(CGrafPtr port, RGBColor* color) {
  if (color) *color = (port ? port : Current())->back;
  return color;
}

namespace {
RGBColor Classic(long colour) {
  switch (colour) {
    case whiteColor: return RGBColor{0xffff, 0xffff, 0xffff};
    case yellowColor: return RGBColor{0xffff, 0xffff, 0};
    case magentaColor: return RGBColor{0xffff, 0, 0xffff};
    case redColor: return RGBColor{0xffff, 0, 0};
    case cyanColor: return RGBColor{0, 0xffff, 0xffff};
    case greenColor: return RGBColor{0, 0xffff, 0};
    case blueColor: return RGBColor{0, 0, 0xffff};
    // Black, and also any number that is not one of the classic colours.
    default: return RGBColor{0, 0, 0};
  }
}
}  // namespace

void ForeColor(long classicColor) { Current()->fore = Classic(classicColor); }
void BackColor(long classicColor) { Current()->back = Classic(classicColor); }

// On a 32-bit port the "index" is the colour itself as 0xRRGGBB; on an indexed port it is the
// nearest table entry.
long Color2Index(const RGBColor* color) {
  if (!color) return 0;
  return long(SurfaceOf(Current()).ValueOf(Rgb8(*color)));
}

void Index2Color(long index, RGBColor* color) {
  if (!color) return;
  Surface s = SurfaceOf(Current());
  *color = Rgb16(s.Rgb(uint32_t(index)));
}

void GetCPixel(short h, short v, RGBColor* color) {
  if (!color) return;
  GrafPtr port = Current();
  int x = h - port->portRect.left, y = v - port->portRect.top;
  // A point off the port reads as white. Clipping plays no part in reading.
  if (x < 0 || y < 0 || x >= port->width || y >= port->height) {
    *color = RGBColor{0xffff, 0xffff, 0xffff};
    return;
  }
  Surface s = SurfaceOf(port);
  *color = Rgb16(s.Rgb(s.Get(x, y)));
}

void SetCPixel(short h, short v, const RGBColor* color) {
  if (!color) return;
  GrafPtr port = Current();
  // A mask of one pixel sends the write through FillMask, which applies the clip and reports the
  // change; a point off the port is dropped there.
  Mask m(QRect(h - port->portRect.left, v - port->portRect.top, 1, 1));
  m.bits[0] = 1;
  FillMask(port, m, SurfaceOf(port).ValueOf(Rgb8(*color)));
}

// True for any colour other than pure white, so a point off the port gives false.
Boolean GetPixel(short h, short v) {
  RGBColor c;
  GetCPixel(h, v, &c);
  return !(c.red == 0xffff && c.green == 0xffff && c.blue == 0xffff);
}
