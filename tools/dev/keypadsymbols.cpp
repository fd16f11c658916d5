// Builds the symbol pictures of the note-entry keypad from the music font "Kantelo Extra":
// PICT 138 (18 x 18 symbols, one per image code 0-127), PICT 139 (36 x 18 symbols, image codes
// from 128) and the clef strip PICT 129 (23 x 58, one clef per row of the clef dialog, octave marks
// "8" and "15" above or below). Magenta marks what is
// not drawn. The table below is the one place that says what each image code shows.
//
//   keypadsymbols RESOURCES_FOLDER      writes RESOURCES_FOLDER/rsrc/PICT/{138,139,129}.png
//
// Run by hand; the output is committed. The same font gives the same pictures.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/quickdraw/QuickDraw.h"

namespace {

// Character codes of the music font.
enum Glyph : int {
  kSharp = 35, kFlat = 36, kDoubleSharp = 37, kDoubleFlat = 38, kNatural = 39, kNaturalSharp = 40,
  kNaturalFlat = 41, kCrotchetRest = 48, kDot = 46, kCrotchetHead = 65, kMinimHead = 67, kCrossHead = 71,
  kTrebleClef = 93, kAltoClef = 92, kBassClef = 91, kTabClef = 107, kTabClefSmall = 108, kHarmonic = 111,
  kMarcatoUp = 113, kStaccatissimoUp = 115, kAccent = 116, kFermataDown = 117, kFermataUp = 118, kPlus = 119,
  kTenuto = 120, kDownBow = 121, kUpBow = 122, kDigit1 = 55, kDigit5 = 59, kDigit8 = 62,
};
// The note with its stem and flags of each duration code (0 shortest .. 8 breve).
int NoteOfDuration(int code) { return 90 - code; }

struct Box {
  double left = 0, bottom = 0, right = 0, top = 0;  // in stave gaps, y upward
};
std::map<int, Box> g_boxes;
short g_font = 0;

const RGBColor kInk{0x1800, 0x1800, 0x1800};

void Fill(const Rect& r, const RGBColor& colour) {
  RGBForeColor(&colour);
  PaintRect(&r);
  RGBForeColor(&kInk);
}

// Draws a glyph at `size` points with its ink box centred on (cx, cy) (pixels, y downward),
// moved by (dx, dy) stave gaps.
void Glyph(int code, int size, double cx, double cy, double dx = 0, double dy = 0) {
  const double gap = size * 0.0660;
  const Box& b = g_boxes[code];
  const double ox = cx - (b.left + b.right) / 2 * gap + dx * gap;
  const double oy = cy + (b.bottom + b.top) / 2 * gap - dy * gap;
  TextFont(g_font);
  TextSize(short(size));
  MoveTo(short(ox + 0.5), short(oy + 0.5));
  DrawChar(short(code));
}

// Draws a glyph whose origin sits at (x, y) pixels.
void GlyphAt(int code, int size, int x, int y) {
  TextFont(g_font);
  TextSize(short(size));
  MoveTo(short(x), short(y));
  DrawChar(short(code));
}

void Line(int x1, int y1, int x2, int y2, int width = 1) {
  PenSize(short(width), short(width));
  MoveTo(short(x1), short(y1));
  LineTo(short(x2), short(y2));
  PenSize(1, 1);
}

void Triangle(int x1, int y1, int x2, int y2, int x3, int y3) {
  PolyHandle poly = OpenPoly();
  MoveTo(short(x1), short(y1));
  LineTo(short(x2), short(y2));
  LineTo(short(x3), short(y3));
  LineTo(short(x1), short(y1));
  ClosePoly();
  PaintPoly(poly);
  KillPoly(poly);
}

// A beamed or flagged pair of small notes in an 18 x 18 cell whose top-left is (x, y).
void NotePair(int x, int y, bool beamed, bool continued) {
  const int size = 48;
  GlyphAt(kCrotchetHead, size, x + 2, y + 15);
  GlyphAt(kCrotchetHead, size, x + 10, y + 15);
  Line(x + 6, y + 14, x + 6, y + 3);
  Line(x + 14, y + 14, x + 14, y + 3);
  if (beamed) {
    Line(x + 6, y + 3, x + (continued ? 17 : 14), y + 3, 2);
    if (continued) Line(x + 1, y + 3, x + 6, y + 3, 2);
  } else {
    Line(x + 6, y + 3, x + 9, y + 7);
    Line(x + 14, y + 3, x + 17, y + 7);
  }
}

// What each 18 x 18 image code shows; cell (x, y) is its top-left. Codes left out stay empty.
void DrawSymbol(int code, int x, int y) {
  const double cx = x + 9, cy = y + 9;
  const int size = 70;
  auto note = [&](int duration) { Glyph(NoteOfDuration(duration), size, cx, cy); };
  auto dots = [&](int n) {
    for (int i = 0; i < n; ++i) Glyph(kDot, 90, cx + (i - (n - 1) / 2.0) * 5, cy);
  };
  switch (code) {
    case 0: note(5); break;      // crotchet
    case 1: note(4); break;      // quaver
    case 2: note(3); break;      // semiquaver
    case 3:                      // minim: its open head with a stem
      Glyph(kMinimHead, size, cx - 1, cy + 4);
      Line(x + 11, y + 12, x + 11, y + 2);
      break;
    case 4: note(7); break;      // semibreve
    case 54: note(8); break;     // breve
    case 74: note(2); break;     // demisemiquaver
    case 57: note(1); break;     // hemidemisemiquaver
    case 56: note(0); break;     // the shortest value
    case 5: dots(1); break;
    case 59: dots(2); break;
    case 58: dots(3); break;
    case 14: Glyph(kNatural, size, cx, cy); break;
    case 13: Glyph(kSharp, size, cx, cy); break;
    case 12: Glyph(kFlat, size, cx, cy); break;
    case 40: Glyph(kDoubleSharp, size, cx, cy); break;
    case 41: Glyph(kDoubleFlat, size, cx, cy); break;
    case 42: Glyph(kNaturalSharp, 56, cx, cy); break;
    case 45: Glyph(kNaturalFlat, 56, cx, cy); break;
    case 6: Glyph(kAccent, 90, cx, cy); break;
    case 32: Glyph(kMarcatoUp, 90, cx, cy); break;
    case 7: Glyph(kTenuto, 90, cx, cy); break;
    case 35: Glyph(kUpBow, 80, cx, cy); break;
    case 36: Glyph(kDownBow, 80, cx, cy); break;
    case 39: Glyph(kHarmonic, 90, cx, cy); break;
    case 34: Glyph(kPlus, 90, cx, cy); break;
    case 9: Glyph(kFermataUp, 80, cx, cy); break;
    case 37: Glyph(kFermataDown, 80, cx, cy); break;
    case 38:  // portato: a dot under a tenuto line
      Glyph(kTenuto, 90, cx, cy - 3);
      Glyph(kDot, 90, cx, cy + 3);
      break;
    case 8: Glyph(kDot, 110, cx, cy); break;  // staccato
    case 33: Glyph(kStaccatissimoUp, 90, cx, cy); break;
    case 51: Glyph(kCrossHead, 80, cx, cy); break;
    case 52: Glyph(kMinimHead, 80, cx, cy); break;
    case 73: Glyph(NoteOfDuration(5), 48, cx, cy); break;  // small (cue) note
    case 87:                                               // grace note: a small slashed quaver
      Glyph(NoteOfDuration(4), 48, cx, cy);
      Line(x + 6, y + 10, x + 14, y + 4);
      break;
    case 61: NotePair(x, y, true, false); break;  // beam starts
    case 62: NotePair(x, y, true, true); break;   // beam continues
    case 63: NotePair(x, y, false, false); break; // no beam
    case 29:                                      // tie
      GlyphAt(kCrotchetHead, 48, x + 1, y + 12);
      GlyphAt(kCrotchetHead, 48, x + 9, y + 12);
      {
        Rect arc;
        SetRect(&arc, short(x + 3), short(y + 6), short(x + 15), short(y + 16));
        FrameArc(&arc, 90, 180);
      }
      break;
    case 69:  // stem direction: a note with arrows up and down
      Glyph(NoteOfDuration(5), 60, cx - 3, cy);
      Line(x + 14, y + 3, x + 14, y + 15);
      Triangle(x + 11, y + 5, x + 17, y + 5, x + 14, y + 1);
      Triangle(x + 11, y + 13, x + 17, y + 13, x + 14, y + 17);
      break;
    case 16:  // place or cancel: the arrow pointer
      Triangle(x + 5, y + 2, x + 5, y + 15, x + 14, y + 11);
      Line(x + 9, y + 12, x + 12, y + 17, 2);
      break;
    case 80:  // next page
      Triangle(x + 6, y + 3, x + 6, y + 15, x + 13, y + 9);
      break;
    case 81:  // first page
      Line(x + 4, y + 3, x + 4, y + 15, 2);
      Triangle(x + 13, y + 3, x + 13, y + 15, x + 6, y + 9);
      break;
    default:
      break;
  }
}

// What each 36 x 18 image code (from 128) shows; cell (x, y) is its top-left.
void DrawWideSymbol(int code, int x, int y) {
  const double cx = x + 18, cy = y + 9;
  switch (code) {
    case 128:  // rest
      Glyph(kCrotchetRest, 70, cx, cy);
      break;
    case 129:  // no beam
      NotePair(x + 9, y, true, false);
      Line(x + 6, y + 16, x + 30, y + 2, 2);
      break;
    case 131:  // no articulation
      Glyph(kAccent, 80, cx - 7, cy);
      Glyph(kTenuto, 80, cx + 7, cy);
      Line(x + 5, y + 16, x + 31, y + 2, 2);
      break;
    case 132:  // no accidental
      Glyph(kSharp, 60, cx - 7, cy);
      Glyph(kFlat, 60, cx + 7, cy);
      Line(x + 5, y + 16, x + 31, y + 2, 2);
      break;
    case 134: {  // multi-bar rest
      Rect bar;
      SetRect(&bar, short(x + 7), short(y + 7), short(x + 29), short(y + 11));
      PaintRect(&bar);
      Line(x + 6, y + 4, x + 6, y + 14);
      Line(x + 29, y + 4, x + 29, y + 14);
      break;
    }
    default:
      break;
  }
}

// One clef per clef type in a 23 x 58 cell over a stave of 6-pixel gaps.
void DrawClef(int type, int x, int y) {
  const int gap = 6, size = 91;  // 91 points: a gap of 6 pixels
  const int bottomLine = y + 29 + 2 * gap;
  for (int i = 0; i < 5; ++i) Line(x, bottomLine - i * gap, x + 22, bottomLine - i * gap);
  auto line = [&](int n) { return bottomLine - (n - 1) * gap; };  // line n from the bottom
  switch (type) {
    case 0: GlyphAt(kTrebleClef, size, x + 3, line(1)); break;   // French violin
    case 1: GlyphAt(kTrebleClef, size, x + 3, line(2)); break;   // treble
    case 2: GlyphAt(kAltoClef, size, x + 3, line(1)); break;     // soprano
    case 3: GlyphAt(kAltoClef, size, x + 3, line(2)); break;     // mezzo-soprano
    case 4: GlyphAt(kAltoClef, size, x + 3, line(3)); break;     // alto
    case 5: GlyphAt(kAltoClef, size, x + 3, line(4)); break;     // tenor
    case 6: GlyphAt(kBassClef, size, x + 3, line(3)); break;     // baritone
    case 7: GlyphAt(kBassClef, size, x + 3, line(4)); break;     // bass
    case 8: GlyphAt(kTabClef, size, x + 4, line(1)); break;      // tablature
    case 9: GlyphAt(kTabClefSmall, size, x + 5, line(1)); break; // small tablature
    case 10:                                                     // percussion
      Line(x + 8, line(4), x + 8, line(2), 3);
      Line(x + 13, line(4), x + 13, line(2), 3);
      break;
    default:
      break;
  }
}

// The clef dialog's rows: the clef type and the octave mark (0 none, 1 "8" below, 2 "8" above,
// 3 "15" below, 4 "15" above).
struct ClefRow {
  int type, mark;
};
constexpr ClefRow kClefRows[15] = {{1, 0}, {4, 0}, {5, 0}, {7, 0}, {1, 4}, {1, 2}, {1, 1}, {0, 0},
                                   {2, 0}, {3, 0}, {5, 1}, {7, 2}, {7, 1}, {6, 0}, {9, 0}};

// The clef's ink from its top to its bottom in a 58-pixel cell (the stave's bottom line at 41).
void ClefInk(int type, int& top, int& bottom) {
  const int gap = 6, bottomLine = 29 + 2 * gap;
  auto line = [&](int n) { return bottomLine - (n - 1) * gap; };
  auto box = [&](int code, int baseline) {
    const Box& b = g_boxes[code];
    top = int(baseline - b.top * gap);
    bottom = int(baseline - b.bottom * gap + 0.999);
  };
  switch (type) {
    case 0: box(kTrebleClef, line(1)); break;
    case 1: box(kTrebleClef, line(2)); break;
    case 2: case 3: case 4: case 5: box(kAltoClef, line(type - 1)); break;
    case 6: box(kBassClef, line(3)); break;
    case 7: box(kBassClef, line(4)); break;
    default: top = line(5); bottom = line(1); break;
  }
}

// One row of the clef dialog: the clef of its type, with its octave mark in time-signature
// digits centred over the clef, just clear of its ink.
void DrawClefRow(int row, int x, int y) {
  const ClefRow& c = kClefRows[row];
  DrawClef(c.type, x, y);
  if (c.mark == 0) return;
  const int size = 45;  // digits 2 gaps of 3 pixels high
  int top = 0, bottom = 0;
  ClefInk(c.type, top, bottom);
  const bool above = c.mark == 2 || c.mark == 4;
  const double cy = above ? std::max(3.5, top - 4.0) : std::min(54.5, bottom + 4.0);
  const double cx = x + 11.5;
  if (c.mark <= 2) {
    Glyph(kDigit8, size, cx, y + cy);
  } else {
    Glyph(kDigit1, size, cx - 2.5, y + cy);
    Glyph(kDigit5, size, cx + 2.5, y + cy);
  }
}

bool WriteStrip(const std::string& folder, int id, int cellWidth, int cellHeight, int cells,
                void (*draw)(int index, int x, int y)) {
  Rect bounds;
  SetRect(&bounds, 0, 0, short(cellWidth * cells), short(cellHeight));
  GWorldPtr world = nullptr;
  if (NewGWorld(&world, 32, &bounds, nullptr, nullptr, 0) != noErr || !world) return false;
  CGrafPtr oldPort = nullptr;
  GDHandle oldDevice = nullptr;
  GetGWorld(&oldPort, &oldDevice);
  SetGWorld(world, nullptr);
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
  Fill(bounds, white);
  for (int i = 0; i < cells; ++i) draw(i, i * cellWidth, 0);
  // Drawn on white with smoothed edges; each pixel with enough ink becomes ink and the rest
  // magenta, so that the key colour leaves no fringe and thin strokes stay.
  PixMapHandle pixels = GetGWorldPixMap(world);
  LockPixels(pixels);
  auto* base = reinterpret_cast<uint8_t*>(GetPixBaseAddr(pixels));
  const long rowBytes = GetPixRowBytes(pixels);
  for (int row = 0; row < cellHeight; ++row) {
    auto* word = reinterpret_cast<uint32_t*>(base + row * rowBytes);
    for (int col = 0; col < cellWidth * cells; ++col) {
      const int red = (word[col] >> 16) & 0xFF;
      const double ink = (255.0 - red) / (255.0 - (kInk.red >> 8));
      word[col] = ink >= 0.3 ? 0xFF000000u | (kInk.red >> 8) << 16 | (kInk.green >> 8) << 8 | (kInk.blue >> 8)
                             : 0xFFFF00FFu;
    }
  }
  UnlockPixels(pixels);
  PicHandle picture = host::PictureFromPort(world, &bounds);
  SetGWorld(oldPort, oldDevice);
  const std::string path = folder + "/rsrc/PICT/" + std::to_string(id) + ".png";
  const bool ok = picture && host::WritePictureFile(picture, path.c_str());
  DisposeGWorld(world);
  if (ok) std::printf("%s\n", path.c_str());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: keypadsymbols RESOURCES_FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  host::EnsureApplication();
  std::ifstream anchors(folder + "/Fonts/KanteloExtra.anchors");
  for (std::string row; std::getline(anchors, row);) {
    if (row.empty() || row[0] == '#') continue;
    std::istringstream in(row);
    int code;
    std::string name;
    Box b;
    if (in >> code >> name >> b.left >> b.bottom >> b.right >> b.top) g_boxes[code] = b;
  }
  if (g_boxes.empty() || !host::AddFontFile((folder + "/Fonts/KanteloExtra.otf").c_str())) {
    std::fprintf(stderr, "keypadsymbols: cannot read the music font in %s/Fonts\n", folder.c_str());
    return 1;
  }
  Str255 family;
  const char* name = "Kantelo Extra";
  family[0] = uint8_t(std::strlen(name));
  std::memcpy(family + 1, name, family[0]);
  GetFNum(family, &g_font);
  bool ok = WriteStrip(folder, 138, 18, 18, 128, DrawSymbol) &&
            WriteStrip(folder, 139, 36, 18, 32, [](int i, int x, int y) { DrawWideSymbol(128 + i, x, y); }) &&
            WriteStrip(folder, 129, 23, 58, 15, DrawClefRow);
  return ok ? 0 : 1;
}
