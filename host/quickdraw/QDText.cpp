// Fonts and text on ports: font numbers for Mac font names (mapped onto installed fontconfig
// families), drawing and measuring 8-bit Mac Roman and 16-bit text, the multilingual text
// engine's text box and the theme fonts.
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <QStringDecoder>

#include "host/app/HostApp.h"
#include "host/quickdraw/QDInternal.h"

using namespace host::qd;

namespace {

// One font with a fixed number: NumberForName searches by macName, FamilyOfNumber by number, and
// FirstInstalled picks from the family list.
struct FontName {
  int number;
  const char* macName;
  const char* families;  // candidates, '|' separated, first installed wins
};

// These entries are looked up before the names numbered at run time. The last family in each list
// is the one used when none is found installed.
const FontName kFixedFonts[] = {
    {systemFont, "System", "DejaVu Sans"},
    {applFont, "Application", "DejaVu Sans"},
    {kFontIDNewYork, "New York", "DejaVu Serif"},
    {kFontIDGeneva, "Geneva", "DejaVu Sans"},
    {4, "Monaco", "DejaVu Sans Mono"},
    {kFontIDTimes, "Times", "Nimbus Roman|DejaVu Serif"},
    {kFontIDHelvetica, "Helvetica", "Nimbus Sans|DejaVu Sans"},
    {kFontIDCourier, "Courier", "Nimbus Mono PS|DejaVu Sans Mono"},
};

// Mac names without a classic number, and the families that stand in for them.
const std::pair<const char*, const char*> kAliases[] = {
    {"Lucida Grande", "DejaVu Sans"},     {"Charcoal", "DejaVu Sans"},
    {"Chicago", "DejaVu Sans"},           {"Arial", "Nimbus Sans|DejaVu Sans"},
    {"Times New Roman", "Nimbus Roman|DejaVu Serif"}, {"Palatino", "P052|DejaVu Serif"},
    {"Courier New", "Nimbus Mono PS|DejaVu Sans Mono"}, {"Symbol", "Standard Symbols PS|DejaVu Sans"},
};

// Guards the two lists below, which NumberForName extends while other threads may be looking up
// names or families.
std::mutex g_fontLock;
// Font numbers handed out for other names: number 1024 + index.
std::vector<std::string> g_extraNames;
// Runs parallel to g_extraNames: the same index holds the family for that name. Both lists only
// grow, so a number handed out stays valid while the program runs.
std::vector<std::string> g_extraFamilies;

// Reports whether Qt's font and painting classes can be used. The application object is created on
// demand, but from the main thread alone; any other thread gets false until it exists, and callers
// then skip drawing or measuring.
bool EnsureGui() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return true;
  if (host::IsMainThread()) host::EnsureApplication();
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// The length test comes first because std::equal reads as many characters of b as a has.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string FirstInstalledUncached(const char* candidates);

// Whether a family is among the installed ones. A family installed by more than one foundry
// (Type 1 and OpenType files of one family, say) is listed once per foundry as "Family [foundry]".
bool Listed(const QStringList& installed, const std::string& family) {
  QString wanted = QString::fromStdString(family);
  for (const QString& name : installed) {
    // Anything from " [" on is dropped before comparing, so a plain family name matches each
    // foundry's entry for it.
    qsizetype bracket = name.indexOf(QStringLiteral(" ["));
    QString base = bracket < 0 ? name : name.left(bracket);
    if (base.compare(wanted, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// The first installed family of a '|' separated list, looked up once per list.
std::string FirstInstalled(const char* candidates) {
  // The cache has its own lock, which is not held during the lookup itself. Two threads may
  // therefore search for the same list at once; each stores its answer under the same key.
  static std::mutex lock;
  static std::map<std::string, std::string> found;
  {
    std::lock_guard<std::mutex> guard(lock);
    auto it = found.find(candidates);
    if (it != found.end()) return it->second;
  }
  std::string family = FirstInstalledUncached(candidates);
  // Without an application the answer is merely the fallback name. Caching it would fix that
  // choice for good, so it is stored only once Qt could really be asked.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    std::lock_guard<std::mutex> guard(lock);
    found[candidates] = family;
  }
  return family;
}

std::string FirstInstalledUncached(const char* candidates) {
  std::string list = candidates;
  std::vector<std::string> names;
  size_t start = 0;
  // For "Nimbus Sans|DejaVu Sans" the first bar is at 11 and start becomes 12; the second pass
  // finds no bar, takes the rest up to 23 and sets start to 24, which ends the loop. Even an empty
  // list yields one name, so names.back() below is valid.
  while (start <= list.size()) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) bar = list.size();
    names.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  if (EnsureGui()) {
    QStringList installed = QFontDatabase::families();
    for (const std::string& n : names)
      if (Listed(installed, n)) return n;
  }
  // Reached when no candidate is installed or Qt is not available; the lists put their most
  // general family last.
  return names.back();
}

bool Installed(const std::string& family) {
  if (!EnsureGui()) return false;
  return Listed(QFontDatabase::families(), family);
}

std::string PString(ConstStr255Param p) {
  if (!p) return std::string();
  // The first byte is the length and the text follows it, without a terminator.
  QString s = FromProgramBytes(p + 1, p[0]);
  return s.toStdString();
}

// The font number for a name: a classic number, a number handed out before, or a new one for an
// alias or an installed family; -1 when the name is unknown.
int NumberForName(const std::string& name) {
  // The fixed table is constant, so it is searched without the lock.
  for (const FontName& f : kFixedFonts)
    if (EqualNoCase(name, f.macName)) return f.number;
  // Held from the search to the append, so that two threads asking for the same new name cannot be
  // given two numbers.
  std::lock_guard<std::mutex> lock(g_fontLock);
  for (size_t i = 0; i < g_extraNames.size(); ++i)
    if (EqualNoCase(name, g_extraNames[i])) return int(1024 + i);
  std::string family;
  for (const auto& a : kAliases)
    if (EqualNoCase(name, a.first)) family = FirstInstalled(a.second);
  // Aliases already have a family by now, since FirstInstalled falls back to the last candidate.
  // Other names must be installed under exactly that name, apart from case.
  if (family.empty() && Installed(name)) family = name;
  // Unknown names are not remembered, so the same name can succeed later, for example after
  // AddFontFile has added its family.
  if (family.empty()) return -1;
  g_extraNames.push_back(name);
  g_extraFamilies.push_back(family);
  // The first name stored gets 1024, the second 1025; FamilyOfNumber and GetFontName subtract 1024
  // to get the index back.
  return int(1024 + g_extraNames.size() - 1);
}

QString FamilyOfNumber(int number) {
  for (const FontName& f : kFixedFonts)
    if (f.number == number) return QString::fromStdString(FirstInstalled(f.families));
  std::lock_guard<std::mutex> lock(g_fontLock);
  size_t i = size_t(number - 1024);
  // The range test on number is needed beside the index test, because smaller numbers wrap to a
  // huge value when made unsigned.
  if (number >= 1024 && i < g_extraFamilies.size()) return QString::fromStdString(g_extraFamilies[i]);
  return QStringLiteral("DejaVu Sans");
}

// Text coverage: the text drawn in black on transparent pixels; alpha is the coverage.
// `box` is the part of the port (pixels) the image covers; boxed text is laid out in `textRect`,
// other text starts at the baseline point.
QImage Coverage(const QFont& font, const QString& text, const QRect& box, int flags, bool boxed, const QRect& textRect,
                int baselineX, int baselineY) {
  // At least one pixel each way, since QPainter cannot paint on an image without size.
  QImage img(std::max(box.width(), 1), std::max(box.height(), 1), QImage::Format_ARGB32_Premultiplied);
  img.fill(0);
  QPainter p(&img);
  p.setFont(font);
  p.setPen(QColor(0, 0, 0));
  // Smoothing follows the font's own strategy, so a font set to NoAntialias gives coverage that is
  // either none or full.
  p.setRenderHint(QPainter::TextAntialiasing, font.styleStrategy() & QFont::PreferAntialias);
  // Positions arrive in port pixels and are shifted by the box's corner into image pixels. Text
  // outside the image is simply not drawn, while the layout stays that of the whole textRect.
  if (boxed) p.drawText(textRect.translated(-box.topLeft()), flags, text);
  else p.drawText(baselineX - box.left(), baselineY - box.top(), text);
  p.end();
  return img;
}

// Composites text coverage onto the port at pixel position `at` in the port's text mode.
void Composite(GrafPtr port, const QImage& coverage, QPoint at, const QRect& textBox) {
  // Only the low six bits choose the mode; higher bits are ignored.
  int mode = port->txMode & 0x3f;
  QRect box(at, coverage.size());
  // Copy mode first fills the text's own box with the background colour, then goes on to blend the
  // text as usual.
  if (mode == srcCopy) {
    Mask m(textBox & QRect(0, 0, port->width, port->height));
    std::fill(m.bits.begin(), m.bits.end(), uint8_t(1));
    FillMask(port, m, SurfaceOf(port).ValueOf(Rgb8(port->back)));
  }
  // These modes cannot act on a pixel by halves, so coverage of 128 or more out of 255 counts as
  // text and the rest is left alone. Inverting whole pixels also means that drawing the same text
  // twice restores what was there.
  if (mode == srcXor || mode == srcBic || mode == notSrcXor) {
    Mask m(box & QRect(0, 0, port->width, port->height));
    for (int y = m.box.top(); y <= m.box.bottom(); ++y)
      for (int x = m.box.left(); x <= m.box.right(); ++x)
        if (qAlpha(coverage.pixel(x - at.x(), y - at.y())) >= 128) m.Set(x, y);
    if (mode == srcBic) FillMask(port, m, SurfaceOf(port).ValueOf(Rgb8(port->back)));
    else InvertMask(port, m);
    return;
  }
  uint32_t fore = Rgb8(port->fore);
  // Greyed text takes the average of fore and back in each channel, so 0x00 and 0xff give 0x7f.
  if (mode == grayishTextOr) {
    uint32_t back = Rgb8(port->back);
    fore = (((((fore >> 16) & 0xff) + ((back >> 16) & 0xff)) / 2) << 16) |
           (((((fore >> 8) & 0xff) + ((back >> 8) & 0xff)) / 2) << 8) | (((fore & 0xff) + (back & 0xff)) / 2);
  }
  // The colour is kept unmultiplied with the coverage as alpha, so each pixel carries the full
  // text colour and the blend alone decides its strength.
  QImage colour(coverage.size(), QImage::Format_ARGB32);
  for (int y = 0; y < coverage.height(); ++y) {
    const QRgb* src = reinterpret_cast<const QRgb*>(coverage.constScanLine(y));
    QRgb* dst = reinterpret_cast<QRgb*>(colour.scanLine(y));
    for (int x = 0; x < coverage.width(); ++x) dst[x] = (uint32_t(qAlpha(src[x])) << 24) | fore;
  }
  BlendImage(port, colour, at.x(), at.y(), QRegion(box));
}

QString FromUnits(const UniChar* text, long count) {
  if (!text || count <= 0) return QString();
  // UniChar and QChar are both 16-bit units, so the text is copied as it stands; count is in
  // units, not characters.
  return QString(reinterpret_cast<const QChar*>(text), qsizetype(count));
}

}  // namespace

namespace host::qd {

// The program's 8-bit text is UTF-8; bytes that are not UTF-8 (a single character code handed to
// DrawChar, the codes of a symbol font) are taken as Mac Roman character codes.
QString FromProgramBytes(const void* bytes, int count) {
  if (!bytes || count <= 0) return QString();
  // Stateless makes a sequence cut off at the end count as an error instead of being held back for
  // a next call, so a lone lead byte also goes to the Mac Roman path.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(static_cast<const char*>(bytes), count));
  // The choice is made for the whole string: one invalid byte sends all of it through Mac Roman. A
  // lone 0x8E is not valid UTF-8 and comes out as é.
  if (!decoder.hasError()) return text;
  return FromMacRoman(bytes, count);
}

QString FromMacRoman(const void* bytes, int count) {
  if (!bytes || count <= 0) return QString();
  CFStringRef s = CFStringCreateWithBytes(nullptr, static_cast<const uint8_t*>(bytes), count,
                                          kCFStringEncodingMacRoman, false);
  if (!s) return QString::fromLatin1(static_cast<const char*>(bytes), count);
  CFIndex n = CFStringGetLength(s);
  // The extra unit keeps the buffer from being empty when the string has no characters.
  std::vector<UniChar> units(size_t(n) + 1);
  CFStringGetCharacters(s, CFRangeMake(0, n), units.data());
  CFRelease(s);
  return QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(n));
}

// Resolving a name this way may hand it a new font number as a side effect.
std::string FamilyForName(const std::string& macName) {
  int n = NumberForName(macName);
  if (n < 0) return FirstInstalled("DejaVu Sans");
  return FamilyOfNumber(n).toStdString();
}

QFont FontFor(int fontNumber, int face, int size) {
  QFont f(FamilyOfNumber(fontNumber));
  // Sizes are pixels, and zero or less means the default of 12.
  f.setPixelSize(size > 0 ? size : 12);
  f.setBold(face & bold);
  f.setItalic(face & italic);
  f.setUnderline(face & underline);
  // With both bits set, extend wins because it is applied last.
  if (face & condense) f.setStretch(QFont::Condensed);
  if (face & extend) f.setStretch(QFont::Expanded);
  f.setKerning(true);
  return f;
}

QFont PortFont(GrafPtr port) {
  QFont f = FontFor(port->txFont, port->txFace, port->txSize);
  // Exact colours on indexed worlds: text there is drawn without smoothing.
  f.setStyleStrategy(port->depth == 32 ? QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias)
                                       : QFont::NoAntialias);
  return f;
}

// Draws one line with its baseline starting at (h, v) in port coordinates and returns the advance.
// The pen is not moved here; DrawText and DrawUnicodeText add the advance themselves.
int DrawTextAt(GrafPtr port, const QString& text, int h, int v) {
  if (text.isEmpty() || !EnsureGui()) return 0;
  QFont font = PortFont(port);
  QFontMetrics fm(font);
  int advance = fm.horizontalAdvance(text);
  int x = h - port->portRect.left, y = v - port->portRect.top;
  // Ink can reach outside the cell, as slanted letters do, so the image covers both, plus a pixel
  // on each side for smoothed edges.
  QRect ink = fm.boundingRect(text).translated(x, y);
  QRect cell(x, y - fm.ascent(), advance, fm.ascent() + fm.descent());
  QRect box = (ink | cell).adjusted(-1, -1, 1, 1);
  // Text wholly outside the port is skipped, yet its advance is still returned so that the pen
  // ends up in the right place.
  if (!(box & QRect(0, 0, port->width, port->height)).isEmpty()) {
    box &= QRect(0, 0, port->width, port->height);
    QImage coverage = Coverage(font, text, box, 0, false, QRect(), x, y);
    // The cell, not the larger image box, is passed as the area that copy mode clears.
    Composite(port, coverage, box.topLeft(), cell);
  }
  return advance;
}

}  // namespace host::qd

// ---------------------------------------------------------------------------------------------

void TextFont(short font) { Current()->txFont = font; }
void TextFace(short face) { Current()->txFace = face; }
void TextSize(short size) { Current()->txSize = size; }
void TextMode(short mode) { Current()->txMode = mode; }
// In these getters and setters a null port stands for the current one.
short GetPortTextFont(CGrafPtr port) { return (port ? port : Current())->txFont; }
Style GetPortTextFace(CGrafPtr port) { return Style((port ? port : Current())->txFace); }
short GetPortTextSize(CGrafPtr port) { return (port ? port : Current())->txSize; }
short GetPortTextMode(CGrafPtr port) { return (port ? port : Current())->txMode; }
void SetPortTextFont(CGrafPtr port, short font) { (port ? port : Current())->txFont = font; }
void SetPortTextFace(CGrafPtr port, Style face) { (port ? port : Current())->txFace = face; }
void SetPortTextSize(CGrafPtr port, short size) { (port ? port : Current())->txSize = size; }
void SetPortTextMode(CGrafPtr port, short mode) { (port ? port : Current())->txMode = mode; }

void DrawText(const void* text, short first, short count) {
  if (!text || count <= 0) return;
  GrafPtr port = Current();
  // first and count are bytes, not characters, so a range that splits a UTF-8 sequence makes the
  // text decode as Mac Roman.
  QString s = FromProgramBytes(static_cast<const uint8_t*>(text) + first, count);
  int advance = DrawTextAt(port, s, port->penLoc.h, port->penLoc.v);
  port->penLoc.h = int16_t(port->penLoc.h + advance);
}

void DrawString(ConstStr255Param text) {
  if (text) DrawText(text + 1, 0, text[0]);
}

void DrawChar(short ch) {
  // Only the low byte of the character is used; it is copied to a local so that DrawText can take
  // its address.
  uint8_t c = uint8_t(ch);
  DrawText(&c, 0, 1);
}

short TextWidth(const void* text, short first, short count) {
  if (!text || count <= 0 || !EnsureGui()) return 0;
  QString s = FromProgramBytes(static_cast<const uint8_t*>(text) + first, count);
  // Decoding and font match those of DrawText, so the width equals the distance the pen would
  // move.
  return short(QFontMetrics(PortFont(Current())).horizontalAdvance(s));
}

short StringWidth(ConstStr255Param text) { return text ? TextWidth(text + 1, 0, text[0]) : 0; }

short CharWidth(short ch) {
  uint8_t c = uint8_t(ch);
  return TextWidth(&c, 0, 1);
}

void GetFontInfo(FontInfo* info) {
  if (!info) return;
  *info = FontInfo{};
  // Without Qt the caller gets the zeroed record.
  if (!EnsureGui()) return;
  QFontMetrics fm(PortFont(Current()));
  info->ascent = int16_t(fm.ascent());
  info->descent = int16_t(fm.descent());
  info->widMax = int16_t(fm.maxWidth());
  // Leading can be negative for some fonts and is raised to zero.
  info->leading = int16_t(std::max(0, fm.leading()));
}

void GetFNum(ConstStr255Param name, short* familyID) {
  if (!familyID) return;
  int n = NumberForName(PString(name));
  *familyID = short(n < 0 ? 0 : n);
}

FMFontFamily FMGetFontFamilyFromName(ConstStr255Param name) {
  int n = NumberForName(PString(name));
  // Here an unknown name gives -1, where GetFNum gives 0, so this call can tell "unknown" from
  // font number 0.
  return FMFontFamily(n < 0 ? -1 : n);
}

void GetFontName(short familyID, Str255 name) {
  if (!name) return;
  std::string s;
  for (const FontName& f : kFixedFonts)
    if (f.number == familyID) s = f.macName;
  // A number that is in neither table leaves the string empty, so the caller gets a length byte of
  // 0.
  if (s.empty()) {
    std::lock_guard<std::mutex> lock(g_fontLock);
    size_t i = size_t(familyID - 1024);
    if (familyID >= 1024 && i < g_extraNames.size()) s = g_extraNames[i];
  }
  // The length has to fit in the single byte in front of the text, so longer names are cut at 255
  // bytes.
  size_t n = std::min<size_t>(s.size(), 255);
  name[0] = uint8_t(n);
  std::memcpy(name + 1, s.data(), n);
}

namespace host {

bool AddFontFile(const char* utf8Path) {
  if (!utf8Path || !EnsureGui()) return false;
  int id = QFontDatabase::addApplicationFont(QString::fromUtf8(utf8Path));
  // A negative id means the file could not be loaded. The family list is checked as well, so true
  // means at least one family became available.
  return id >= 0 && !QFontDatabase::applicationFontFamilies(id).isEmpty();
}

void DrawUnicodeText(const UniChar* text, long count) {
  GrafPtr port = Current();
  // A null text or a count of zero or less becomes an empty string, which draws nothing and leaves
  // the pen in place.
  int advance = DrawTextAt(port, FromUnits(text, count), port->penLoc.h, port->penLoc.v);
  port->penLoc.h = int16_t(port->penLoc.h + advance);
}

int UnicodeTextWidth(const UniChar* text, long count) {
  if (!EnsureGui()) return 0;
  return QFontMetrics(PortFont(Current())).horizontalAdvance(FromUnits(text, count));
}

}  // namespace host

// ---------------------------------------------------------------------------------------------
// Text boxes

namespace {

// Measures (and unless measureOnly draws) text in a box of the current port with the given font;
// returns the text's size.
QSize TextInBox(GrafPtr port, const QFont& font, const QString& text, const QRect& localBox, int align, bool wrap,
                bool measureOnly) {
  if (!EnsureGui()) return QSize();
  QFontMetrics fm(font);
  int flags = align | Qt::AlignTop | (wrap ? Qt::TextWordWrap : 0);
  // Without wrapping the box width is ignored and a wide limit takes its place, so lines break
  // only where the text itself breaks.
  QRect limit(0, 0, wrap ? std::max(localBox.width(), 1) : 16384, 16384);
  QRect bounds = fm.boundingRect(limit, flags, text);
  // The height is at least one line, so empty text still measures one line high.
  QSize size(bounds.width(), std::max(bounds.height(), fm.height()));
  if (measureOnly || text.isEmpty()) return size;
  // The layout box grows to the text's size, so text larger than its box is drawn in full. A
  // caller that wants it cut must narrow the port's clip first, as DrawThemeTextBox does.
  QRect px(localBox.left() - port->portRect.left, localBox.top() - port->portRect.top,
           std::max(localBox.width(), size.width()), std::max(localBox.height(), size.height()));
  QRect visible = px & QRect(0, 0, port->width, port->height);
  if (visible.isEmpty()) return size;
  QImage coverage = Coverage(font, text, visible, flags, true, px, 0, 0);
  // Composite reads its mode from the port, so the mode is swapped for the call and put back
  // afterwards. Boxed text is thus laid over the background whatever mode the port is in.
  int savedMode = port->txMode;
  port->txMode = srcOr;
  Composite(port, coverage, visible.topLeft(), visible);
  port->txMode = int16_t(savedMode);
  return size;
}

// Flushness is a 16.16 fixed number where 0x10000 is 1.0 and 0x8000 is one half. Values in between
// round down to the nearer named position: 0.75 is centred and 0.25 is left.
int AlignOf(Fixed flushness) {
  if (flushness >= 0x10000) return Qt::AlignRight;
  if (flushness >= 0x8000) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

QString StringOf(CFStringRef text) {
  if (!text) return QString();
  CFIndex n = CFStringGetLength(text);
  std::vector<UniChar> units(size_t(n) + 1);
  CFStringGetCharacters(text, CFRangeMake(0, n), units.data());
  return FromUnits(units.data(), n);
}

// Size in pixels and face bits for one theme font; the family is the system font's in each case.
struct ThemeFontSpec {
  int size;
  int face;
};

ThemeFontSpec SpecOf(ThemeFontID font) {
  switch (font) {
    case kThemeSmallSystemFont: return {11, 0};
    case kThemeSmallEmphasizedSystemFont: return {11, bold};
    case kThemeViewsFont: return {12, 0};
    case kThemeEmphasizedSystemFont: return {13, bold};
    case kThemeApplicationFont: return {12, 0};
    case kThemeLabelFont: return {10, 0};
    case kThemeMiniSystemFont: return {9, 0};
    // Identifiers not listed get the plain 13-pixel font. ThemeQFont and UseThemeFont deal with
    // kThemeCurrentPortFont before calling this, so it does not reach here from them.
    default: return {13, 0};
  }
}

QFont ThemeQFont(ThemeFontID font) {
  GrafPtr port = Current();
  if (font == kThemeCurrentPortFont) return PortFont(port);
  ThemeFontSpec spec = SpecOf(font);
  QFont f = FontFor(systemFont, spec.face, spec.size);
  // The same smoothing rule as in PortFont, needed again because FontFor does not set it.
  f.setStyleStrategy(port->depth == 32 ? QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias)
                                       : QFont::NoAntialias);
  return f;
}

}  // namespace

OSStatus TXNDrawUnicodeTextBox(const UniChar* text, unsigned long length, Rect* box, ATSUStyle,
                               const TXNTextBoxOptionsData* options) {
  if (!box) return paramErr;
  GrafPtr port = Current();
  // Missing options count as no tags: left aligned, wrapped, drawn, and the box updated. options
  // is read again below only when a tag is set, which means it is not null.
  TXNTextBoxOptions tags = options ? options->optionTags : 0;
  int align = (tags & kTXNSetFlushnessMask) ? AlignOf(options->flushness) : Qt::AlignLeft;
  bool wrap = !(tags & kTXNDontWrapTextMask);
  bool draw = !(tags & kTXNDontDrawTextMask);
  QRect local(box->left, box->top, box->right - box->left, box->bottom - box->top);
  QSize size = TextInBox(port, PortFont(port), FromUnits(text, long(length)), local, align, wrap, !draw);
  // The top left corner stays and the other two edges move to fit the measured text, also when
  // drawing was turned off. That lets a caller measure first and draw later.
  if (!(tags & kTXNDontUpdateBoxRectMask)) {
    box->right = int16_t(box->left + size.width());
    box->bottom = int16_t(box->top + size.height());
  }
  return noErr;
}

OSStatus UseThemeFont(ThemeFontID font, ScriptCode) {
  GrafPtr port = Current();
  // The port already has its own font, so there is nothing to change.
  if (font == kThemeCurrentPortFont) return noErr;
  ThemeFontSpec spec = SpecOf(font);
  port->txFont = systemFont;
  port->txSize = int16_t(spec.size);
  port->txFace = int16_t(spec.face);
  return noErr;
}

OSStatus GetThemeFont(ThemeFontID font, ScriptCode, Str255 name, SInt16* size, Style* face) {
  ThemeFontSpec spec = SpecOf(font);
  // Each of the three outputs may be null and is then skipped.
  if (name) {
    std::string family = FirstInstalled("DejaVu Sans");
    size_t n = std::min<size_t>(family.size(), 255);
    name[0] = uint8_t(n);
    std::memcpy(name + 1, family.data(), n);
  }
  if (size) *size = int16_t(spec.size);
  if (face) *face = Style(spec.face);
  return noErr;
}

OSStatus GetThemeTextDimensions(CFStringRef text, ThemeFontID font, ThemeDrawState, Boolean wrap, Point* ioBounds,
                                SInt16* baseline) {
  if (!ioBounds) return paramErr;
  GrafPtr port = Current();
  QFont f = ThemeQFont(font);
  // ioBounds is both input and output: its width limits the lines when wrapping, and a width of
  // zero or less turns wrapping off. Both fields are then overwritten with the measured size.
  bool wrapped = wrap && ioBounds->h > 0;
  QSize size = TextInBox(port, f, StringOf(text), QRect(0, 0, wrapped ? ioBounds->h : 16384, 16384), Qt::AlignLeft,
                         wrapped, true);
  ioBounds->h = int16_t(size.width());
  ioBounds->v = int16_t(size.height());
  // The baseline is given relative to the bottom of the text, so it is the descent made negative:
  // a descent of 3 gives -3.
  if (baseline) *baseline = EnsureGui() ? int16_t(-QFontMetrics(f).descent()) : 0;
  return noErr;
}

OSStatus DrawThemeTextBox(CFStringRef text, ThemeFontID font, ThemeDrawState state, Boolean wrap, const Rect* bounds,
                          SInt16 just, void*) {
  if (!bounds) return paramErr;
  GrafPtr port = Current();
  int align = just == teCenter ? Qt::AlignHCenter : just == teFlushRight ? Qt::AlignRight : Qt::AlignLeft;
  // The colour and the clip are changed on the port itself because the drawing code reads them
  // from there, so both are saved and put back before returning.
  RGBColor saved = port->fore;
  if (state == kThemeStateInactive) {
    // Inactive text is drawn half way to the background.
    port->fore = RGBColor{uint16_t((uint32_t(saved.red) + port->back.red) / 2),
                          uint16_t((uint32_t(saved.green) + port->back.green) / 2),
                          uint16_t((uint32_t(saved.blue) + port->back.blue) / 2)};
  }
  QRect local(bounds->left, bounds->top, bounds->right - bounds->left, bounds->bottom - bounds->top);
  // Text beyond the bounds is cut off.
  QRegion savedClip = port->clip;
  // The new clip is the overlap with the old one, so the box cannot uncover areas the caller had
  // clipped away. Both are in port coordinates.
  port->clip &= local;
  TextInBox(port, ThemeQFont(font), StringOf(text), local, align, wrap, false);
  port->clip = savedClip;
  port->fore = saved;
  return noErr;
}
