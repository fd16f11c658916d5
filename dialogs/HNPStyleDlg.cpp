/*
 * Runs two modeless dialogs, one that picks a style and one that edits it, and draws the music
 * mock-up and the grid of option cells they show. Window, mouse and key events enter through the
 * two dialog procedures, which pass them to the initialise, draw, item and OK or Cancel functions.
 * Editing works on the copy in g_HNPStyleEdit, and Apply writes it back to g_HNPStyle at index
 * g_HNPEditStyle. Each change just invalidates an area, and the next update event draws it again.
 * Drawing the options also records their cells, and a click is looked up in that record, so
 * drawing has to come before clicking.
 */
#include "dialogs/HNPStyleDlg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "dialogs/DialogFrame.h"
#include "host/core/CoreFoundation.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/DialogHelpers.h"
#include "platform/MacGdiplus.h"
#include "platform/Msgs.h"

// The cells of the last options drawing, with coordinates relative to the options area. The
// position in the vector equals the option's index within its type, and the click handler depends
// on that.
std::vector<HNPStyleOptionCell> g_HNPStyleOptionRedrawInfo;

namespace {

// Style dialog items.
constexpr int kStyleOK = 1, kStylePopup = 3, kStyleEdit = 4, kStyleNew = 5, kStyleDelete = 6, kStyleMockUp = 7,
              kStyleFrame = 9;
// Edit dialog items.
constexpr int kEditOK = 1, kEditCancel = 2, kEditName = 4, kEditMockUp = 5, kEditTypePopup = 6, kEditOptions = 7,
              kEditFrame1 = 9, kEditFrame2 = 10;

// The options area: rows and cells.
constexpr int kRowHeight = 18, kFirstRowY = 1;
constexpr int kCellWidth = 113, kCellHeight = 17, kFirstCellX = 142, kCellStep = 114;
constexpr int kRowLabelX = 2;
constexpr char16_t kLabelSeparator = 0xB6;  // '¶' between the row label and the cell label
constexpr int kLabelUnits = 256;

// Root controls of the two dialogs, set when a window initialises and reset to null before it
// closes. The event lambdas capture nothing, so that they convert to plain function pointers, and
// read these at call time.
ControlRef g_styleRoot = nullptr, g_editRoot = nullptr;

// The returned string is built up to the first zero unit, so the unused rest of the buffer is not
// part of it.
std::u16string Message(int number) {
  char16_t text[kLabelUnits];
  UniLoadString(nullptr, number, text, kLabelUnits);
  return text;
}

// The caller owns the returned reference and has to release it, as AppendItem does.
CFStringRef CF(const std::u16string& text) {
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text.data()), CFIndex(text.size()));
}

// The menu behind a pop-up whose items the dialog makes: emptied, in the menu list.
MenuRef EmptyMenu(MenuID id) {
  // A menu made by an earlier opening is found again by its id, which is why a new one goes into
  // the menu list. Without the emptying below, each refill would add the items a second time.
  MenuRef menu = GetMenuHandle(id);
  if (!menu) {
    menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\0"));
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  return menu;
}

// The temporary string is released here once the menu call has returned, so callers have nothing
// to free.
void AppendItem(MenuRef menu, const std::u16string& text) {
  CFStringRef cf = CF(text);
  AppendMenuItemTextWithCFString(menu, cf, 0, 0, nullptr);
  CFRelease(cf);
}

// Refills the style pop-up: every style's name, a preset's as "<name>"; the value given.
void FillPopup(ControlRef popup, int value) {
  if (!popup) return;
  MenuRef menu = EmptyMenu(kHNPStyleMenu);
  for (int i = 0; i < g_HNPNStyles; ++i) {
    // The two extra units leave room for the angle brackets around a preset's name.
    char16_t name[kHNPStyleNameUnits + 2];
    HNPStyle_PopupName(g_HNPStyle[i], name, kHNPStyleNameUnits + 2);
    AppendItem(menu, name);
  }
  // Pop-up values count from 1 while styles count from 0. The range is set before the value
  // because a control holds its value within its range: with an old maximum of 5, a newly added
  // sixth style could not be shown. With no styles the maximum stays at 1.
  SetControl32BitMinimum(popup, 1);
  SetControl32BitMaximum(popup, std::max(g_HNPNStyles, 1));
  SetControl32BitValue(popup, value);
}

// Also installed as the HNPStyle_FillStylePopup hook when the style dialog opens. Style index 2
// becomes pop-up value 3.
void FillStylePopupSelected(ControlRef popup) { FillPopup(popup, g_HNPSelectedStyle + 1); }

// The style the style dialog's pop-up shows (-1 when there is none).
int ChosenStyle() {
  if (!hnpstyleDlg) return -1;
  const int chosen = int(GetControl32BitValue(GetDlgItem(hnpstyleDlg, kStylePopup))) - 1;
  // With no styles the pop-up still holds 1, which gives index 0. The comparison with the count
  // turns that into -1, so callers can test for a negative number before indexing g_HNPStyle.
  return chosen >= 0 && chosen < g_HNPNStyles ? chosen : -1;
}

// Edit and Delete for a user style; none of Edit, New and Delete while a style is being edited.
void EnableStyleButtons() {
  if (!hnpstyleDlg) return;
  const int chosen = ChosenStyle();
  const bool editing = hnpstyleeditDlg != nullptr;
  const bool user = chosen >= 0 && !g_HNPStyle[chosen].preset;
  EnableControlYesNo(GetDlgItem(hnpstyleDlg, kStyleEdit), user && !editing);
  EnableControlYesNo(GetDlgItem(hnpstyleDlg, kStyleDelete), user && !editing);
  // New starts from a copy of the chosen style, so here a preset is as good as a user style.
  EnableControlYesNo(GetDlgItem(hnpstyleDlg, kStyleNew), chosen >= 0 && !editing);
}

// The dialog a window belongs to and the item of its mock-up (0 when it has none).
DialogRef DialogOf(WindowRef window) { return window ? GetDialogFromWindow(window) : nullptr; }
int MockUpItem(DialogRef dialog) {
  // The null test matters: a closed dialog's variable is null too, so a null dialog would
  // otherwise match it.
  if (dialog && dialog == hnpstyleDlg) return kStyleMockUp;
  if (dialog && dialog == hnpstyleeditDlg) return kEditMockUp;
  return 0;
}

// Fills r with the item's rectangle and tells whether it can be used. A window without a dialog,
// item 0 and an empty rectangle all give false; callers then skip their drawing or hit test.
bool ItemRect(WindowRef window, int item, Rect* r) {
  DialogRef dialog = DialogOf(window);
  if (!dialog || item == 0) return false;
  GetDialogItemRect(dialog, item, r);
  return r->right > r->left && r->bottom > r->top;
}

// Points on any of the four edges count as outside.
bool StrictlyInside(const Rect& r, int x, int y) { return x > r.left && x < r.right && y > r.top && y < r.bottom; }

// ---- the mock-up ----------------------------------------------------------------------------------

// Draws with the layer's anti-aliased paths in black, the pens as wide as the stroke width asks.
class MockUp {
 public:
  // Enters the Quartz context for the object's whole life and derives the stave from the area's
  // height. The parameters are kept by reference, so they have to outlive this object.
  MockUp(WindowRef window, const Rect& area, const HNPMockUpParameters& p)
      : g_(GetWindowPort(window)), p_(p), area_(area), black_(Gdiplus::Color(255, 0, 0, 0)),
        white_(Gdiplus::Color(255, 255, 255, 255)) {
    g_.EnterQZContext();
    g_.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    width_ = area.right - area.left;
    height_ = area.bottom - area.top;
    // Leaves 45 pixels above and below the five lines. An area 130 high gives a spacing of 10 and
    // lines from 45 to 85 below its top.
    spacing_ = (height_ - 90) / 4.0;
    h_ = spacing_ / 2;
    staffTop_ = area.top + 45.0;
    // Nothing of the example leaves its rectangle.
    if (CGContextRef context = g_.GetCGContextRef())
      CGContextClipToRect(context, CGRectMake(area.left, area.top, width_, height_));
  }

  // Balances EnterQZContext in the constructor. Copying is deleted because a copy's destructor
  // would leave the context a second time.
  ~MockUp() { g_.LeaveQZContext(); }
  MockUp(const MockUp&) = delete;
  MockUp& operator=(const MockUp&) = delete;

  void Draw() {
    // The white ground goes first since everything after it is painted on top. The border's
    // half-pixel offsets keep its one-unit lines wholly inside the clipped rectangle.
    g_.FillRectangle(&white_, float(area_.left), float(area_.top), float(width_), float(height_));
    Line(area_.left + 0.5, area_.top + 0.5, area_.right - 0.5, area_.top + 0.5, 1);
    Line(area_.right - 0.5, area_.top + 0.5, area_.right - 0.5, area_.bottom - 0.5, 1);
    Line(area_.right - 0.5, area_.bottom - 0.5, area_.left + 0.5, area_.bottom - 0.5, 1);
    Line(area_.left + 0.5, area_.bottom - 0.5, area_.left + 0.5, area_.top + 0.5, 1);
    for (int k = 0; k < 5; ++k) {
      const double y = staffTop_ + k * spacing_;
      Line(area_.left + 50, y, area_.right - 10, y, 1);
    }
    double x = area_.left + 70;
    // The last group begins 10.6 steps along. At density 0.8 a step is 36.8 and that group starts
    // about 460 from the left edge; at 1.5 a step is 69 and it starts about 801, so a narrow area
    // cuts off the end of the example.
    const double step = 46 * p_.density;
    // 1: a sharp before a crotchet on the middle line.
    Sharp(x, 16);
    Note(x + Accidental(), 16, true, true, 0);
    x += step * 1.4;
    // 2: a beamed group of three.
    BeamedGroup(x, {15, 17, 14});
    x += step * 2.6;
    // 3: a flagged note.
    Note(x, 13, true, false, std::min(2, p_.mostTails));
    x += step;
    // 4: a minim.
    Minim(x, 18);
    x += step;
    // 5: a note below the stave on leger lines, and one above.
    LegerNote(x, 24, true);
    x += step;
    LegerNote(x, 8, false);
    x += step;
    // 6: a block rest and a crotchet rest.
    BlockRest(x);
    x += step * 0.8;
    CrotchetRest(x);
    x += step * 0.8;
    // 7: a chord, and a flat before a note.
    Chord(x, 17, 19);
    x += step;
    Flat(x, 14);
    Note(x + Accidental(), 14, false, true, 0);
  }

 private:
  // Maps a stave position to a y coordinate. Positions count downwards in half spaces: 12 is the
  // top line, 16 the middle line and 20 the bottom line. Shifting the origin up by 12 half spaces
  // puts position 12 exactly at staffTop_.
  double Y(int position) const { return lineYCoord(position, staffTop_ - 12 * h_, spacing_, p_.legerSpread, 0); }
  // The floor of 0.25 keeps very thin lines visible when a small stroke width multiplies them.
  float Pen(double width) const { return float(std::max(0.25, width * p_.strokeWidth)); }

  void Line(double x1, double y1, double x2, double y2, double width) {
    MacGdiplus::Pen pen(Gdiplus::Color(255, 0, 0, 0), float(width));
    g_.DrawLine(&pen, float(x1), float(y1), float(x2), float(y2));
  }
  void Stroke(double x1, double y1, double x2, double y2) { Line(x1, y1, x2, y2, Pen(1.2)); }
  void Fill(const HNPPoint* points, int count) {
    std::vector<Gdiplus::PointF> shape;
    for (int i = 0; i < count; ++i) shape.emplace_back(float(points[i].x), float(points[i].y));
    g_.FillPolygon(&black_, shape.data(), count);
  }

  // A notehead at (x, y): bulb (egg-shaped, slanted), oblique (a slanted bar) or plain.
  void Head(double x, double y, bool filled, double size) {
    // These are half the width and half the height, because the outline below is made on a unit
    // circle.
    const double w = 0.65 * spacing_ * size * p_.attachedSolidHeadWidth, ht = 0.45 * spacing_ * size;
    HNPPoint outline[24];
    const bool bulb = (p_.headFlags & 1) != 0, oblique = (p_.headFlags & 2) != 0;
    const double slant = bulb ? p_.bulbHeadSlant : oblique ? 0.6 : 0.2;
    // Takes 24 points round the circle, shapes them and then turns them. The bulb stretches just
    // the right half and oblique flattens the height to 0.6. Both can apply together, in which
    // case the slant is the bulb's.
    for (int i = 0; i < 24; ++i) {
      const double a = i * 2 * M_PI / 24;
      double px = std::cos(a), py = std::sin(a);
      if (bulb && px > 0) px *= p_.bulbHeadProminence;
      if (oblique) py *= 0.6;
      // Turns the point by minus the slant. As y grows downwards, this raises the right side of
      // the head: the point (1, 0) moves to a negative y.
      outline[i] = {px * std::cos(-slant) - py * std::sin(-slant), px * std::sin(-slant) + py * std::cos(-slant)};
    }
    HNPPoint placed[24];
    translateAndScalePoints(outline, placed, 24, x, y, w, ht);
    if (filled) {
      Fill(placed, 24);
      return;
    }
    // An open head is drawn as 24 separate strokes; the modulo joins the last point back to the
    // first.
    for (int i = 0; i < 24; ++i) Stroke(placed[i].x, placed[i].y, placed[(i + 1) % 24].x, placed[(i + 1) % 24].y);
  }

  // Equals the half width that Head uses at size 1, so stems and leger lines follow the head's
  // width option.
  double HeadHalfWidth() const { return 0.65 * spacing_ * p_.attachedSolidHeadWidth; }

  // A stem from the head at (x, y), up or down; returns its end.
  HNPPoint Stem(double x, double y, bool up, double lengthFactor, double slant) {
    // The normal stem is three and a half spaces long: 35 pixels at a spacing of 10. A slant of
    // 0.6 then moves its end 35 * 0.6 * 0.3 = 6.3 pixels to the right, for stems in either
    // direction.
    const double length = 3.5 * spacing_ * lengthFactor;
    // Up-stems stand to the right of the head and down-stems to the left, moved further out by the
    // gap for detached heads.
    const double sx = up ? x + HeadHalfWidth() + p_.detachedHeadGap : x - HeadHalfWidth() - p_.detachedHeadGap;
    const HNPPoint end{sx + slant * length * 0.3, up ? y - length : y + length};
    Stroke(sx, y, end.x, end.y);
    return end;
  }

  void Note(double x, int position, bool up, bool filled, int tails) {
    // Odd positions lie in the spaces between lines. Their heads move down by half the outlier
    // offset, so an offset of 4 gives 2 pixels; heads on lines stay put.
    const double y = Y(position) + p_.headOutlierOffset * (position % 2 ? 0.5 : 0);
    Head(x, y, filled, 1);
    const HNPPoint end = Stem(x, y, up, p_.stemLength, p_.stemSlant);
    // Each tail is three strokes through four points. Further tails start 0.7 of a space nearer
    // the head, which means down for an up-stem and up for a down-stem, hence the sign.
    for (int t = 0; t < tails; ++t) {
      const double y0 = end.y + (up ? 1 : -1) * t * spacing_ * 0.7;
      const HNPPoint tail[4] = {{end.x, y0},
                                {end.x + p_.tailLength * 0.4, y0 + (up ? 1 : -1) * p_.tailLength * 0.5},
                                {end.x + p_.tailLength * 0.5, y0 + (up ? 1 : -1) * p_.tailLength},
                                {end.x + p_.tailLength * 0.3, y0 + (up ? 1 : -1) * p_.tailLength * 1.2}};
      for (int i = 0; i < 3; ++i) Stroke(tail[i].x, tail[i].y, tail[i + 1].x, tail[i + 1].y);
    }
    // Applies to up-stemmed notes on or above the middle line. A note at position 13 gets its
    // partner at 17, with the stem pointing the other way so the two parts stay apart.
    if (p_.twoParts && up && position <= 16) {
      // The second part on the staff: a note below with its stem down.
      const double y2 = Y(position + 4);
      Head(x, y2, true, 1);
      Stem(x, y2, false, p_.stemLength, p_.stemSlant);
    }
  }

  void Minim(double x, int position) {
    const double y = Y(position);
    Head(x, y, false, p_.minimSize);
    Stem(x, y, true, p_.stemLength, p_.stemSlant);
  }

  // The stem starts at the upper head and runs down past the lower one, so a single stem serves
  // both. The lower head appears when severalHeads is on.
  void Chord(double x, int upper, int lower) {
    Head(x, Y(upper), true, 1);
    if (p_.severalHeads) Head(x, Y(lower), true, 1);
    const HNPPoint end = Stem(x, Y(upper), false, p_.stemLength, p_.stemSlant);
    (void)end;
    // Placed one full head width to the right and one position above the lower note, so it sits
    // beside the stack instead of over it.
    if (p_.offsideBulbHeads) Head(x + 2 * HeadHalfWidth(), Y(lower - 1), true, p_.detachedHeadSize);
  }

  // Draws the heads and stems first and collects the stem ends, because the beams are laid between
  // the first and the last of them. The list must not be empty: front and back are read without a
  // test.
  void BeamedGroup(double x, std::initializer_list<int> positions) {
    std::vector<HNPPoint> ends;
    double nx = x;
    for (int position : positions) {
      const double y = Y(position);
      // The size for detached heads applies when there is a gap between head and stem; otherwise
      // the heads keep size 1.
      Head(nx, y, true, p_.detachedHeadGap > 0 ? p_.detachedHeadSize : 1);
      ends.push_back(Stem(nx, y, true, p_.beamedStemLength, p_.beamedStemSlant));
      nx += 30 * p_.density;
    }
    // The beams run from the first stem's end to the last's, with a bow and the fit's offset.
    const int beams = std::min(2, p_.mostBeams);
    // Thickness and gap scale with the stave. At a spacing of 10, a thickness of 3 gives 5 pixels
    // and a gap of 6 gives another 5, so the second beam starts 10 below the first.
    const double thickness = p_.beamThickness * spacing_ / 6;
    for (int b = 0; b < beams; ++b) {
      const double dy = b * (thickness + p_.beamGap * spacing_ / 12);
      // The fit offset tilts the beam against the stem ends: 3 lowers its left end by 3 pixels and
      // raises its right end by 3.
      const HNPPoint a{ends.front().x, ends.front().y + dy + p_.beamFitOffset},
          c{ends.back().x, ends.back().y + dy - p_.beamFitOffset};
      // The bow lifts the middle point. The polygon then runs along the upper edge and back along
      // the lower one, both bent alike, so the beam keeps its thickness.
      const double mx = (a.x + c.x) / 2, my = (a.y + c.y) / 2 - p_.beamBow;
      const HNPPoint beam[6] = {a, {mx, my}, c, {c.x, c.y + thickness}, {mx, my + thickness}, {a.x, a.y + thickness}};
      Fill(beam, 6);
    }
    // A short tail on the last note.
    const HNPPoint& last = ends.back();
    // One beam step beyond the last full beam, so the short tail sits below the others and points
    // left from the last stem.
    const double ty = last.y + beams * (thickness + p_.beamGap * spacing_ / 12);
    const HNPPoint tail[4] = {{last.x - p_.shortBeamTail, ty},
                              {last.x, ty},
                              {last.x, ty + thickness},
                              {last.x - p_.shortBeamTail, ty + thickness}};
    Fill(tail, 4);
  }

  void LegerNote(double x, int position, bool up) {
    // A line reaches 1.6 head half widths to each side before the style's factors; the end
    // clearance then shortens both ends.
    const double half = HeadHalfWidth() * 1.6 * p_.legerWidth * p_.legerSolidHeadWidth;
    // Leger lines lie on even positions and start next to the stave. Position 24 gets lines at 22
    // and 24, and position 8 gets lines at 10 and 8. The step's sign and the loop's comparison
    // have to change together.
    const int first = position > 20 ? 22 : 10, dir = position > 20 ? 2 : -2;
    for (int p = first; position > 20 ? p <= position : p >= position; p += dir) {
      // Roughness tilts each line, and neighbouring lines tilt opposite ways because p / 2
      // alternates between odd and even: 22 gives 11 and 24 gives 12.
      const double y = Y(p), rough = p_.legerRoughness * ((p / 2) % 2 ? 1 : -1);
      Line(x - half + p_.legerEndClearance, y + rough, x + half - p_.legerEndClearance, y - rough,
           Pen(p_.legerThickness));
    }
    Note(x, position, up, true, 0);
  }

  // The block stands on the middle line and grows upwards, so a greater height does not move its
  // base.
  void BlockRest(double x) {
    const double w = spacing_ * 0.9 * p_.blockRestWidth, ht = spacing_ * 0.45 * p_.blockRestHeight;
    const double y = Y(16);
    const HNPPoint block[4] = {{x - w / 2, y - ht}, {x + w / 2, y - ht}, {x + w / 2, y}, {x - w / 2, y}};
    Fill(block, 4);
  }

  void CrotchetRest(double x) {
    const double s = spacing_ * p_.tailedRestSize;
    const double slant = p_.tailedRestSlant;
    const double y = Y(14);
    // The five points run from the second line down 2.4 spaces at size 1. The slant is added in
    // pixels, once more for each point, so -1.5 moves the last point 6 pixels to the left.
    if (p_.tailedCrotchetRest) {
      const HNPPoint shape[5] = {{0, 0}, {0.5, 0.6}, {-0.1, 1.2}, {0.5, 1.9}, {0.1, 2.4}};
      HNPPoint placed[5];
      translateAndScalePoints(shape, placed, 5, x, y, s, s);
      for (int i = 0; i < 4; ++i)
        Stroke(placed[i].x + slant * i, placed[i].y, placed[i + 1].x + slant * (i + 1), placed[i + 1].y);
      return;
    }
    // A "z".
    const HNPPoint zee[4] = {{-0.4, 0.2}, {0.4, 0.2}, {-0.4, 1.8}, {0.4, 1.8}};
    HNPPoint placed[4];
    translateAndScalePoints(zee, placed, 4, x, y, s, s);
    for (int i = 0; i < 3; ++i) Stroke(placed[i].x, placed[i].y, placed[i + 1].x, placed[i + 1].y);
  }

  // The width an accidental takes before its note (with its distance to the stem).
  double Accidental() const {
    // Draw uses this as the distance from the accidental to its note. At a spacing of 10, a range
    // of 0 gives 13 pixels and a range of 8 gives 23; an abutting accidental depends on its own
    // width instead.
    return p_.accidentalAbutsStem ? spacing_ * 0.9 * p_.accidentalWidth : spacing_ * (1.3 + p_.accidentalRange / 8);
  }

  // Two uprights, the right one set a little higher, and two heavier bars that rise to the right.
  // The misplacement moves the whole sign down from the note's position.
  void Sharp(double x, int position) {
    const double w = spacing_ * 0.45 * p_.accidentalWidth, ht = spacing_ * 1.2 * p_.accidentalHeight;
    const double y = Y(position) + p_.accidentalMisplacement;
    Stroke(x - w / 3, y - ht, x - w / 3, y + ht);
    Stroke(x + w / 3, y - ht * 1.1, x + w / 3, y + ht * 0.9);
    Line(x - w, y - ht / 3, x + w, y - ht / 2, Pen(2));
    Line(x - w, y + ht / 2, x + w, y + ht / 3, Pen(2));
  }

  // An upright and a bowl of three strokes. The bowl begins on the upright at the note's height
  // and ends at the upright's foot, 0.4 of a space below.
  void Flat(double x, int position) {
    const double w = spacing_ * 0.4 * p_.accidentalWidth, ht = spacing_ * 1.5 * p_.accidentalHeight;
    const double y = Y(position) + p_.accidentalMisplacement;
    Stroke(x - w / 2, y - ht, x - w / 2, y + spacing_ * 0.4);
    const HNPPoint bowl[4] = {{x - w / 2, y}, {x + w, y - spacing_ * 0.2}, {x + w / 2, y + spacing_ * 0.3},
                              {x - w / 2, y + spacing_ * 0.4}};
    for (int i = 0; i < 3; ++i) Stroke(bowl[i].x, bowl[i].y, bowl[i + 1].x, bowl[i + 1].y);
  }

  MacGdiplus::Graphics g_;
  const HNPMockUpParameters& p_;
  Rect area_;
  MacGdiplus::SolidBrush black_, white_;
  int width_ = 0, height_ = 0;
  double spacing_ = 0, h_ = 0, staffTop_ = 0;
};

// ---- the options area ------------------------------------------------------------------------------

// Whether the style holds every option the preset's lines name (in types 1-8).
bool PresetComplete(const HNPStyle_Style& style, const HNPObjectOption* preset) {
  // Each line of the preset is looked up in every type from 1 on, since the line itself does not
  // say which type it belongs to. One line found nowhere in the style makes the preset incomplete;
  // a preset without lines counts as complete.
  for (int l = 0; l < preset->nLines; ++l) {
    bool held = false;
    for (int t = 1; t < kHNPObjectTypeCount && !held; ++t) {
      const int found = getObjectOptionParametersIndex(t, preset->lines[l]);
      if (found < 0) continue;
      for (int k = 0; k < style.nOptions[t]; ++k)
        if (style.options[t][k] == found) held = true;
    }
    if (!held) return false;
  }
  return true;
}

// `option` is an index into the type's option table, not an option id.
bool StyleHolds(const HNPStyle_Style& style, int type, int option) {
  for (int k = 0; k < style.nOptions[type]; ++k)
    if (style.options[type][k] == option) return true;
  return false;
}

// The colours of the three cell states: grey, amber, blue.
const RGBColor kStateColours[3] = {{0x8000, 0x8000, 0x8000}, {0xD000, 0x7000, 0x0000}, {0x0000, 0x3800, 0xD000}};

void DrawText16(const std::u16string& text) {
  host::DrawUnicodeText(reinterpret_cast<const UniChar*>(text.c_str()), long(text.size()));
}

// ---- the style dialog -------------------------------------------------------------------------------

void CloseStyleDlg() {
  if (!hnpstyleDlg) return;
  // The edit dialog belongs to the style dialog: it goes as its Cancel would.
  if (hnpstyleeditDlg) HNPStyleEditDlgCancel(g_editRoot);
  g_styleRoot = nullptr;
  CloseModelessDialog(&hnpstyleDlg);
}

void StyleDlgInitialise() {
  g_styleRoot = SetEditTextControls(hnpstyleDlg, SInt16(kHNPStyleDialog));
  CentreDialog(hnpstyleDlg);
  // The pop-up has to be filled before the buttons are set, because EnableStyleButtons reads the
  // chosen style from it.
  FillStylePopupSelected(GetDlgItem(hnpstyleDlg, kStylePopup));
  EnableStyleButtons();
  ShowWindow(GetDialogWindow(hnpstyleDlg));
  HNPStyle_RedrawMockUp(GetDialogWindow(hnpstyleDlg));
}

void StyleDlgDraw() {
  SetPortDialogPort(hnpstyleDlg);
  DrawDefaultBorder(hnpstyleDlg, kStyleOK);
  DrawFrame(hnpstyleDlg, kStyleFrame);
  DrawDialog(hnpstyleDlg);
  const int chosen = ChosenStyle();
  // Stands in when no style is chosen; without options the mock-up is drawn with the default
  // parameters.
  HNPStyle_Style none{};
  HNPStyle_DrawMockUp(GetDialogWindow(hnpstyleDlg), chosen >= 0 ? g_HNPStyle[chosen] : none);
  DrawDialogBorder(hnpstyleDlg);
}

void StyleDlgDelete() {
  const int chosen = ChosenStyle();
  if (chosen < 0 || g_HNPStyle[chosen].preset || hnpstyleeditDlg) return;
  // An answer other than 1 leaves the style alone. The question comes before the removal because
  // it shows the style's name.
  if (Msgs_ReportErrorR(kMsgDeleteStyle, g_HNPStyle[chosen].name) != 1) return;
  HNPStyle_RemoveStyle(chosen);
  // The deletion is saved at once: otherwise the style would come back at the next start.
  HNPStyle_SaveStyles();
  if (!hnpstyleDlg) return;
  // Keeps the same place in the list where it can. After deleting index 4 of 5, min(4, 3) + 1
  // gives pop-up value 4, the new last style.
  FillPopup(GetDlgItem(hnpstyleDlg, kStylePopup), std::min(chosen, g_HNPNStyles - 1) + 1);
  HNPStyle_RedrawMockUp(GetDialogWindow(hnpstyleDlg));
  EnableStyleButtons();
}

void StyleDlgItem(int item) {
  const int chosen = ChosenStyle();
  switch (item) {
    case kStyleOK: HNPStyleDlgOK(g_styleRoot); break;
    case kStylePopup:
      // The mock-up and the buttons both depend on the pop-up's value, so both are refreshed when
      // it changes.
      HNPStyle_RedrawMockUp(GetDialogWindow(hnpstyleDlg));
      EnableStyleButtons();
      break;
    case kStyleEdit:
      if (chosen < 0 || g_HNPStyle[chosen].preset || hnpstyleeditDlg) break;
      // Set before the call because the edit dialog reads this index when it initialises, to know
      // which style to copy.
      g_HNPEditStyle = chosen;
      HNPStyle_EditStyle(chosen, false);
      break;
    case kStyleNew:
      if (chosen < 0 || hnpstyleeditDlg) break;
      g_HNPEditStyle = chosen;
      HNPStyle_NewStyleWizard(chosen, GetDlgItem(hnpstyleDlg, kStylePopup));
      if (hnpstyleDlg) HNPStyle_RedrawMockUp(GetDialogWindow(hnpstyleDlg));
      break;
    case kStyleDelete: StyleDlgDelete(); break;
    default: break;
  }
}

// ---- the edit dialog ----------------------------------------------------------------------------------

int EditType() {
  if (!hnpstyleeditDlg) return 0;
  const int type = int(GetControl32BitValue(GetDlgItem(hnpstyleeditDlg, kEditTypePopup))) - 1;
  // Keeps the result a valid index into the tables of object types, whatever value the control
  // holds.
  return std::clamp(type, 0, kHNPObjectTypeCount - 1);
}

void CloseEditDlg() {
  g_editRoot = nullptr;
  CloseModelessDialog(&hnpstyleeditDlg);
  // Comes after the close because EnableStyleButtons goes by hnpstyleeditDlg.
  EnableStyleButtons();
}

// After an edit ends the style dialog shows `style` with its pop-up refilled.
void ShowInStyleDlg(int style) {
  if (!hnpstyleDlg) return;
  // Index 7 with 5 styles becomes 4, which is pop-up value 5. With no styles the inner max keeps
  // the clamp's upper bound from falling below its lower one.
  FillPopup(GetDlgItem(hnpstyleDlg, kStylePopup), std::clamp(style, 0, std::max(g_HNPNStyles - 1, 0)) + 1);
  HNPStyle_RedrawMockUp(GetDialogWindow(hnpstyleDlg));
  EnableStyleButtons();
}

void EditDlgInitialise() {
  g_editRoot = SetEditTextControls(hnpstyleeditDlg, SInt16(kHNPStyleEditDialog));
  CentreDialog(hnpstyleeditDlg);
  MenuRef menu = EmptyMenu(kHNPObjectTypeMenu);
  // The type names are consecutive messages, so the menu's order is the order of the types.
  // EditType relies on that when it turns a pop-up value back into a type.
  for (int t = 0; t < kHNPObjectTypeCount; ++t) AppendItem(menu, Message(kMsgObjectTypeNames + t));
  ControlRef types = GetDlgItem(hnpstyleeditDlg, kEditTypePopup);
  SetControl32BitMinimum(types, 1);
  SetControl32BitMaximum(types, kHNPObjectTypeCount);
  SetControl32BitValue(types, 1);
  // The working copy is taken before the name is filled in and the window is shown, since both use
  // it. From here on the stored style stays as it is until Apply.
  if (g_HNPEditStyle >= 0 && g_HNPEditStyle < g_HNPNStyles) g_HNPStyleEdit = g_HNPStyle[g_HNPEditStyle];
  UniSetDlgItemText(hnpstyleeditDlg, kEditName, g_HNPStyleEdit.name);
  // The large end value selects the whole name, so typing replaces it.
  SelectEditText(hnpstyleeditDlg, kEditName, 0, 32767);
  ShowWindow(GetDialogWindow(hnpstyleeditDlg));
}

void EditDlgDraw() {
  SetPortDialogPort(hnpstyleeditDlg);
  DrawDefaultBorder(hnpstyleeditDlg, kEditOK);
  DrawFrame(hnpstyleeditDlg, kEditFrame1);
  DrawFrame(hnpstyleeditDlg, kEditFrame2);
  DrawDialog(hnpstyleeditDlg);
  WindowRef window = GetDialogWindow(hnpstyleeditDlg);
  HNPStyle_DrawMockUp(window, g_HNPStyleEdit);
  // Also renews the cell record for the type shown, which later clicks are matched against.
  HNPStyle_DrawObjectOptions(window, g_HNPStyleEdit, EditType());
  DrawDialogBorder(hnpstyleeditDlg);
}

// The dialog-local point of a mouse event.
Point LocalWhere(DialogRef dialog, EventRef event) {
  Point where{};
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  // The event gives a global point, and GlobalToLocal converts with the current port. The dialog's
  // port is therefore set for the conversion and the earlier one put back.
  SetPortDialogPort(dialog);
  GlobalToLocal(&where);
  SetPort(saved);
  return where;
}

// Shared by both dialogs. Closing the window counts as Cancel, and kinds not listed here go to the
// common handler with the same OK and Cancel functions.
OSStatus WindowEvent(DialogRef dialog, EventRef event, void (*initialise)(), void (*draw)(), void (*ok)(),
                     void (*cancel)()) {
  switch (GetEventKind(event)) {
    case kEventWindowInitialise: initialise(); return noErr;
    case kEventWindowUpdate: draw(); return noErr;
    case kEventWindowClose: cancel(); return noErr;
    default: return CommonDialogEvent(dialog, event, ok, cancel);
  }
}

}  // namespace

// ---- mock-up parameters and geometry --------------------------------------------------------------------

HNPMockUpParameters HNPStyle_MockUpParameters(const HNPStyle_Style& style) {
  // Starts from the defaults and lets each option held by the style change its own field, so
  // fields without a chosen option keep their default. If two options set the same field, the
  // later one in the loops wins.
  HNPMockUpParameters p;
  for (int t = 1; t < kHNPObjectTypeCount; ++t) {
    for (int k = 0; k < style.nOptions[t]; ++k) {
      const int o = style.options[t][k];
      // Skips an index beyond the type's table, which would otherwise read past its end.
      if (o >= g_HNPObjectParameters[t].count) continue;
      const int id = g_HNPObjectParameters[t].options[o]->id;
      // The values belong to consecutive ids beginning at `first`: for beamThickness, id 14221 is
      // one past 14220 and picks 2. An id outside the range leaves the field untouched. Inserting
      // a value in a list shifts the ids of those after it.
      auto pick = [id](int first, std::initializer_list<double> values, double& into) {
        if (id >= first && id < first + int(values.size())) into = *(values.begin() + (id - first));
      };
      auto pickInt = [id](int first, std::initializer_list<int> values, int& into) {
        if (id >= first && id < first + int(values.size())) into = *(values.begin() + (id - first));
      };
      // The id that switches on comes first in the call, whichever of the two numbers is smaller.
      auto onOff = [id](int on, int off, bool& into) {
        if (id == on) into = true;
        if (id == off) into = false;
      };
      pick(14110, {1.2, 1.5, 1.2, 0.8}, p.density);
      pick(14130, {0.25, 0.5, 1, 2, 3}, p.strokeWidth);
      onOff(14101, 14100, p.twoParts);
      pick(14202, {2, 0}, p.beamBow);
      pick(14220, {1, 2, 3}, p.beamThickness);
      pick(14230, {0, 0.3, 0.6}, p.beamedStemSlant);
      pick(14240, {4, 6, 8}, p.beamGap);
      pick(14250, {5, 10, 15}, p.shortBeamTail);
      pick(14260, {0.7, 1, 1.5}, p.beamedStemLength);
      pick(14280, {4.5, 3, 1.5, 0}, p.beamFitOffset);
      pickInt(14290, {2, 3, 4, 5}, p.mostBeams);
      pick(14300, {0.7, 1, 1.5}, p.stemLength);
      pick(14310, {0, 0.3, 0.6}, p.stemSlant);
      pick(14320, {8, 12, 16}, p.tailLength);
      pickInt(14330, {2, 3, 4, 5}, p.mostTails);
      // Bit 1 is the bulb shape and bit 2 the oblique one, as Head reads them. Each has its own
      // ids for on and off, so clearing one leaves the other as it was.
      if (id == 14400) p.headFlags |= 1;
      if (id == 14401) p.headFlags &= ~1;
      if (id == 14402) p.headFlags |= 2;
      if (id == 14403) p.headFlags &= ~2;
      onOff(14411, 14410, p.severalHeads);
      pick(14420, {0, 2, 4}, p.detachedHeadGap);
      pick(14430, {0.8, 1, 1.3}, p.detachedHeadSize);
      onOff(14440, 14441, p.offsideBulbHeads);
      pick(14450, {0.8, 1, 1.3}, p.bulbHeadProminence);
      pick(14470, {0, 0.22, 0.33}, p.bulbHeadSlant);
      pick(14490, {0.8, 1, 1.3}, p.minimSize);
      pick(14500, {4, 0}, p.headOutlierOffset);
      pick(14510, {1, 1.3}, p.attachedSolidHeadWidth);
      pick(14520, {0.8, 1, 1.3}, p.legerSolidHeadWidth);
      pick(14600, {1, 1.5}, p.blockRestWidth);
      pick(14602, {1, 1.5}, p.blockRestHeight);
      if (id == 14610 || id == 14611) p.tailedCrotchetRest = true;
      if (id == 14612) p.tailedCrotchetRest = false;
      pick(14620, {0.8, 1, 1.3}, p.tailedRestSize);
      pick(14630, {-0.2, -1.5}, p.tailedRestSlant);
      onOff(14700, 14701, p.accidentalAbutsStem);
      pick(14710, {0.6, 0.7, 1}, p.accidentalWidth);
      // The same ids set width and height together: 14711 gives a width of 0.7 and a height of 1.
      pick(14710, {0.8, 1, 1.3}, p.accidentalHeight);
      pick(14720, {2, 1, 0}, p.accidentalMisplacement);
      pick(14730, {0, 4, 8}, p.accidentalRange);
      pick(14800, {3, 1}, p.legerEndClearance);
      pick(14810, {0.8, 1, 1.3}, p.legerSpread);
      if (id == 14820) p.legerRoughness = 0;
      if (id == 14821) p.legerRoughness = 0.7;
      if (id == 14823) p.legerRoughness = 2;
      pick(14830, {0.7, 1, 2}, p.legerWidth);
      pick(14840, {1, 2}, p.legerThickness);
    }
  }
  return p;
}

// Inside the stave the positions are evenly spaced; the spread stretches the leger lines outside
// it. With a spacing of 10 and a spread of 1.3, position 10 lies at 47 below top instead of 50,
// and position 22 at 113 instead of 110. Position 21 ignores the spread and takes `extra` instead.
double lineYCoord(int position, double top, double spacing, double legerSpread, double extra) {
  const double h = spacing / 2;
  if (position <= 10) return top + 12 * h - h * legerSpread * (12 - position);
  if (position <= 20) return top + position * h;
  if (position == 21) return top + 21 * h + extra;
  return top + 20 * h + h * (position - 20) * legerSpread;
}

void translateAndScalePoints(const HNPPoint* source, HNPPoint* destination, int count, double dx, double dy, double sx,
                             double sy) {
  // Scales first and shifts afterwards, so dx and dy are in destination units. The destination
  // must have room for `count` points.
  for (int i = 0; i < count; ++i) destination[i] = {sx * source[i].x + dx, sy * source[i].y + dy};
}

// ---- mock-up and options area -------------------------------------------------------------------------------

void HNPStyle_DrawMockUp(WindowRef window, const HNPStyle_Style& style) {
  Rect area{};
  if (!ItemRect(window, MockUpItem(DialogOf(window)), &area)) return;
  const HNPMockUpParameters p = HNPStyle_MockUpParameters(style);
  // The temporary object ends with this statement, so the Quartz context is left again before the
  // caller goes on to draw.
  MockUp(window, area, p).Draw();
}

// Invalidates the area and draws nothing itself; the picture changes at the next window update.
void HNPStyle_RedrawMockUp(WindowRef window) {
  Rect area{};
  if (ItemRect(window, MockUpItem(DialogOf(window)), &area)) InvalWindowRect(window, &area);
}

bool HNPStyle_WithinMockUp(WindowRef window, int x, int y) {
  Rect area{};
  return ItemRect(window, MockUpItem(DialogOf(window)), &area) && StrictlyInside(area, x, y);
}

// The click position plays no part: a click anywhere in the mock-up has it drawn again.
void HNPStyle_HandleMockUpClick(WindowRef window, int, int) { HNPStyle_RedrawMockUp(window); }

void HNPStyle_DrawObjectOptions(WindowRef window, const HNPStyle_Style& style, int type) {
  Rect area{};
  // Cleared before the checks, so a drawing that is refused leaves no old cells for a click to
  // find.
  g_HNPStyleOptionRedrawInfo.clear();
  if (type < 0 || type >= kHNPObjectTypeCount || DialogOf(window) != hnpstyleeditDlg ||
      !ItemRect(window, kEditOptions, &area))
    return;
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPort(GetWindowPort(window));
  const RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, black{0, 0, 0};
  RGBForeColor(&white);
  PaintRect(&area);
  RGBForeColor(&black);
  FrameRect(&area);
  TextFont(kFontIDHelvetica);
  TextSize(10);
  TextFace(0);
  int row = -1, column = 0;
  char16_t previous[kHNPNameUnits] = {}, prefix[kHNPNameUnits];
  const HNPObjectParameters& options = g_HNPObjectParameters[type];
  for (int i = 0; i < options.count; ++i) {
    const HNPObjectOption* option = options.options[i];
    HNPStyle_GetOptionPrefix(option->name, prefix);
    // Options with the same name prefix share a row, so they must be neighbours in the table. The
    // test for the first option is needed because an empty prefix would equal the zeroed
    // `previous` and leave the row at -1.
    if (i == 0 || std::u16string_view(prefix) != std::u16string_view(previous)) {
      ++row;
      column = 0;
    } else {
      ++column;
    }
    std::memcpy(previous, prefix, sizeof prefix);
    std::u16string rowLabel, cellLabel = option->name;
    // Option ids are message numbers too. A message holding the separator gives the row label
    // before it and the cell label after it; without one, the whole text labels the cell. Id 0 has
    // no message and keeps the option's name.
    if (option->id != 0) {
      const std::u16string text = Message(option->id);
      const size_t mark = text.find(kLabelSeparator);
      if (mark == std::u16string::npos) {
        cellLabel = text;
      } else {
        rowLabel = text.substr(0, mark);
        cellLabel = text.substr(mark + 1);
      }
    }
    // Row 2, column 1 gives top 1 + 2 * 18 = 37 and left 142 + 114 = 256. The steps are one pixel
    // larger than the cells, which leaves a gap between neighbours.
    const int top = kFirstRowY + row * kRowHeight, left = kFirstCellX + column * kCellStep;
    // 0 means not held and 2 held. A held preset drops to 1 when the style lacks some of the
    // options its lines name, for instance after one of them was changed by hand.
    uint8_t state = StyleHolds(style, type, i) ? 2 : 0;
    if (state == 2 && type == kHNPPresets && !PresetComplete(style, option)) state = 1;
    // One entry is added for every option, in table order and relative to the area, which keeps
    // vector positions equal to option indices.
    g_HNPStyleOptionRedrawInfo.push_back(
        {int16_t(top), int16_t(left), int16_t(top + kCellHeight), int16_t(left + kCellWidth), int16_t(row), state});
    // The row's label is taken from the option in its first column; labels from the later ones are
    // not drawn.
    if (column == 0 && !rowLabel.empty()) {
      RGBForeColor(&black);
      MoveTo(short(area.left + kRowLabelX), short(area.top + top + 13));
      DrawText16(rowLabel);
    }
    Rect cell{short(area.top + top), short(area.left + left), short(area.top + top + kCellHeight),
              short(area.left + left + kCellWidth)};
    RGBForeColor(&kStateColours[state]);
    if (state != 0) {
      // A chosen cell is filled in its colour with white text; the others are framed.
      PaintRect(&cell);
      RGBForeColor(&white);
    } else {
      FrameRect(&cell);
    }
    MoveTo(short(cell.left + 4), short(cell.top + 13));
    DrawText16(cellLabel);
  }
  RGBForeColor(&black);
  SetPort(saved);
}

void HNPStyle_RedrawObjectOptions(WindowRef window) {
  Rect area{};
  if (DialogOf(window) == hnpstyleeditDlg && ItemRect(window, kEditOptions, &area)) InvalWindowRect(window, &area);
}

bool HNPStyle_WithinObjectOptions(WindowRef window, int x, int y) {
  Rect area{};
  return DialogOf(window) == hnpstyleeditDlg && ItemRect(window, kEditOptions, &area) && StrictlyInside(area, x, y);
}

void HNPStyle_HandleObjectOptionsClick(WindowRef window, int x, int y, HNPStyle_Style& style, int type) {
  Rect area{};
  if (!ItemRect(window, kEditOptions, &area)) return;
  // The recorded cells are relative to the area, so the click has to be as well.
  const int ax = x - area.left, ay = y - area.top;
  for (size_t i = 0; i < g_HNPStyleOptionRedrawInfo.size(); ++i) {
    const HNPStyleOptionCell& cell = g_HNPStyleOptionRedrawInfo[i];
    // Right and bottom edges are excluded, matching how QuickDraw paints a rectangle. A click in a
    // gap or beyond the last cell changes nothing.
    if (ax < cell.left || ax >= cell.right || ay < cell.top || ay >= cell.bottom) continue;
    // The vector position is passed as the option index, so `type` must be the type that was last
    // drawn.
    HNPStyle_ChooseObjectOption(style, type, int(i));
    HNPStyle_RedrawObjectOptions(window);
    HNPStyle_RedrawMockUp(window);
    return;
  }
}

// ---- the dialogs --------------------------------------------------------------------------------------------

void dlg::OpenHNPStyleDlg() {
  // The hooks are installed before the dialog opens, so they are in place for the first Edit or
  // New.
  HNPStyle_OpenEditDialog = OpenHNPStyleEditDlg;
  HNPStyle_FillStylePopup = FillStylePopupSelected;
  OpenModelessDialog(&hnpstyleDlg, kHNPStyleDialog, HNPStyleDlgProc, DialogEvents::Standard, nullptr, 0);
}

void OpenHNPStyleEditDlg() {
  OpenModelessDialog(&hnpstyleeditDlg, kHNPStyleEditDialog, HNPStyleEditDlgProc, DialogEvents::Standard, nullptr, 2);
  // Comes after the opening because the buttons are switched off by hnpstyleeditDlg being set.
  EnableStyleButtons();
}

void HNPStyleDlgOK(ControlRef) {
  const int chosen = ChosenStyle();
  // The choice has to be read before the dialog closes, since ChosenStyle gives -1 without it.
  // With no valid choice the earlier selection stays.
  if (chosen >= 0) g_HNPSelectedStyle = chosen;
  CloseStyleDlg();
}

// Leaves g_HNPSelectedStyle alone; edits and deletions already saved are not taken back.
void HNPStyleDlgCancel(ControlRef) { CloseStyleDlg(); }

void HNPStyleEditDlgApply(ControlRef) {
  if (!hnpstyleeditDlg) return;
  if (g_HNPEditStyle >= 0 && g_HNPEditStyle < g_HNPNStyles) {
    char16_t name[kHNPStyleNameUnits];
    UniGetDlgItemText(hnpstyleeditDlg, kEditName, name, kHNPStyleNameUnits);
    HNPStyle_Style& style = g_HNPStyle[g_HNPEditStyle];
    // Overwrites the whole stored style, name included. The typed name sits in the working copy
    // nowhere, so it is copied over afterwards; an empty field keeps the name the working copy
    // has.
    style = g_HNPStyleEdit;
    if (name[0] != 0) std::memcpy(style.name, name, sizeof name);
    // Sorting comes before saving, so the styles are saved in sorted order. `style` refers to a
    // slot in the array and should not be used after this.
    HNPStyle_SortAlphabetically(true);
    HNPStyle_SaveStyles();
  }
  // From now on a new style is an ordinary one, and a later Cancel will not discard it.
  g_HNPEditingNewStyle = -1;
  CloseEditDlg();
  ShowInStyleDlg(g_HNPEditStyle);
}

void HNPStyleEditDlgCancel(ControlRef) {
  if (!hnpstyleeditDlg) return;
  // A new style goes, and the style dialog shows the style it was copied from; otherwise it
  // goes on showing the style that was being edited.
  const bool wasNew = g_HNPEditingNewStyle >= 0;
  if (wasNew) HNPStyle_DiscardNewStyle();
  CloseEditDlg();
  ShowInStyleDlg(wasNew ? g_HNPSelectedStyle : g_HNPEditStyle);
}

OSStatus HNPStyleDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!hnpstyleDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow)
    return WindowEvent(hnpstyleDlg, event, StyleDlgInitialise, StyleDlgDraw, [] { HNPStyleDlgOK(g_styleRoot); },
                       [] { HNPStyleDlgCancel(g_styleRoot); });
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const Point where = LocalWhere(hnpstyleDlg, event);
    WindowRef window = GetDialogWindow(hnpstyleDlg);
    // The mock-up is tested first, so a click inside it is answered here and does not reach
    // StyleDlgItem.
    if (HNPStyle_WithinMockUp(window, where.h, where.v)) {
      HNPStyle_HandleMockUpClick(window, where.h, where.v);
      return noErr;
    }
    const DialogItemIndex item = DialogItemHit(hnpstyleDlg, event);
    if (item == 0) return eventNotHandledErr;
    // A consumed click has been dealt with already and runs no item action, yet the event still
    // counts as handled.
    if (item != kDialogClickConsumed) StyleDlgItem(item);
    return noErr;
  }
  // Key presses and repeats reach the common handler, which gets the same OK and Cancel functions
  // as the window events.
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(hnpstyleDlg, event, [] { HNPStyleDlgOK(g_styleRoot); },
                             [] { HNPStyleDlgCancel(g_styleRoot); });
  return eventNotHandledErr;
}

OSStatus HNPStyleEditDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!hnpstyleeditDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow)
    return WindowEvent(hnpstyleeditDlg, event, EditDlgInitialise, EditDlgDraw,
                       [] { HNPStyleEditDlgApply(g_editRoot); }, [] { HNPStyleEditDlgCancel(g_editRoot); });
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    const Point where = LocalWhere(hnpstyleeditDlg, event);
    WindowRef window = GetDialogWindow(hnpstyleeditDlg);
    if (HNPStyle_WithinMockUp(window, where.h, where.v)) {
      HNPStyle_HandleMockUpClick(window, where.h, where.v);
      return noErr;
    }
    if (HNPStyle_WithinObjectOptions(window, where.h, where.v)) {
      // Changes the working copy alone; the stored style follows when Apply runs.
      HNPStyle_HandleObjectOptionsClick(window, where.h, where.v, g_HNPStyleEdit, EditType());
      return noErr;
    }
    const DialogItemIndex item = DialogItemHit(hnpstyleeditDlg, event);
    if (item == 0) return eventNotHandledErr;
    // A new type in the pop-up has just the options area drawn again, as the mock-up shows the
    // whole style whichever type is listed.
    if (item == kEditOK) HNPStyleEditDlgApply(g_editRoot);
    else if (item == kEditCancel) HNPStyleEditDlgCancel(g_editRoot);
    else if (item == kEditTypePopup) HNPStyle_RedrawObjectOptions(window);
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(hnpstyleeditDlg, event, [] { HNPStyleEditDlgApply(g_editRoot); },
                             [] { HNPStyleEditDlgCancel(g_editRoot); });
  return eventNotHandledErr;
}
