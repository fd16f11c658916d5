// Theme drawing of dialog parts in the look of a Linux desktop: flat light-grey surfaces, one-pixel
// frames in the palette's mid tone, a two-pixel focus ring in the highlight colour. Colours come
// from the application's palette (the desktop's, or Qt's own without a display).
#include <QGuiApplication>
#include <QPalette>

#include "host/quickdraw/QDInternal.h"

using namespace host::qd;

namespace {

uint32_t Rgb(const QColor& c) { return uint32_t(c.rgb()) & 0xffffffu; }

QPalette Palette() {
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return QGuiApplication::palette();
  QPalette p;
  p.setColor(QPalette::Window, QColor(239, 239, 239));
  p.setColor(QPalette::Base, QColor(255, 255, 255));
  p.setColor(QPalette::Button, QColor(239, 239, 239));
  p.setColor(QPalette::Mid, QColor(184, 184, 184));
  p.setColor(QPalette::Dark, QColor(159, 159, 159));
  p.setColor(QPalette::Light, QColor(255, 255, 255));
  p.setColor(QPalette::Highlight, QColor(48, 140, 198));
  p.setColor(QPalette::WindowText, QColor(0, 0, 0));
  return p;
}

// Inactive parts are drawn half way towards the window colour.
uint32_t Faded(uint32_t c, ThemeDrawState state) {
  if (state != kThemeStateInactive) return c;
  uint32_t w = Rgb(Palette().color(QPalette::Window));
  auto mix = [](uint32_t a, uint32_t b, int shift) { return ((((a >> shift) & 0xff) + ((b >> shift) & 0xff)) / 2) << shift; };
  return mix(c, w, 16) | mix(c, w, 8) | mix(c, w, 0);
}

void FillLocal(GrafPtr port, int left, int top, int right, int bottom, uint32_t rgb) {
  if (right <= left || bottom <= top) return;
  Rect r{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
  FillMask(port, RectMask(port, r), SurfaceOf(port).ValueOf(rgb));
}

// A one-pixel frame on the edge of (left, top, right, bottom).
void FrameLocal(GrafPtr port, int left, int top, int right, int bottom, uint32_t rgb) {
  FillLocal(port, left, top, right, top + 1, rgb);
  FillLocal(port, left, bottom - 1, right, bottom, rgb);
  FillLocal(port, left, top, left + 1, bottom, rgb);
  FillLocal(port, right - 1, top, right, bottom, rgb);
}

uint32_t BrushColour(ThemeBrush brush) {
  QPalette p = Palette();
  switch (brush) {
    case kThemeBrushWhite:
    case kThemeBrushListViewBackground:
      return Rgb(p.color(QPalette::Base));
    case kThemeBrushBlack:
      return 0;
    case kThemeBrushFocusHighlight:
      return Rgb(p.color(QPalette::Highlight));
    case kThemeBrushDialogBackgroundInactive:
    case kThemeBrushModelessDialogBackgroundInactive:
    default:
      return Rgb(p.color(QPalette::Window));
  }
}

struct DrawingState {
  RGBColor fore, back;
  Point penSize;
  int16_t penMode;
  Pattern penPat, bkPat;
  int16_t txMode;
};

}  // namespace

struct OpaqueThemeDrawingState : DrawingState {};

OSStatus SetThemeBackground(ThemeBrush brush, SInt16, Boolean) {
  GrafPtr port = Current();
  port->back = Rgb16(BrushColour(brush));
  port->bkPat = Pattern{{0, 0, 0, 0, 0, 0, 0, 0}};
  return noErr;
}

OSStatus SetThemePen(ThemeBrush brush, SInt16, Boolean) {
  GrafPtr port = Current();
  port->fore = Rgb16(BrushColour(brush));
  port->penPat = Pattern{{0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff}};
  return noErr;
}

OSStatus SetThemeTextColor(int16_t color, SInt16, Boolean) {
  QPalette p = Palette();
  // Odd theme text colours are the active ones, even ones inactive.
  QColor c = (color > 0 && color % 2 == 0) ? p.color(QPalette::Disabled, QPalette::WindowText)
                                          : p.color(QPalette::Active, QPalette::WindowText);
  Current()->fore = Rgb16(Rgb(c));
  return noErr;
}

OSStatus GetThemeBrushAsColor(ThemeBrush brush, SInt16, Boolean, RGBColor* color) {
  if (!color) return paramErr;
  *color = Rgb16(BrushColour(brush));
  return noErr;
}

OSStatus GetThemeDrawingState(ThemeDrawingState* state) {
  if (!state) return paramErr;
  GrafPtr port = Current();
  auto s = new OpaqueThemeDrawingState;
  s->fore = port->fore;
  s->back = port->back;
  s->penSize = port->penSize;
  s->penMode = port->penMode;
  s->penPat = port->penPat;
  s->bkPat = port->bkPat;
  s->txMode = port->txMode;
  *state = s;
  return noErr;
}

OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean disposeNow) {
  if (!state) return paramErr;
  GrafPtr port = Current();
  port->fore = state->fore;
  port->back = state->back;
  port->penSize = state->penSize;
  port->penMode = state->penMode;
  port->penPat = state->penPat;
  port->bkPat = state->bkPat;
  port->txMode = state->txMode;
  if (disposeNow) delete state;
  return noErr;
}

OSStatus DisposeThemeDrawingState(ThemeDrawingState state) {
  delete state;
  return noErr;
}

// Edit-text and list-box frames lie one pixel outside the rectangle.
OSStatus DrawThemeEditTextFrame(const Rect* r, ThemeDrawState state) {
  if (!r) return paramErr;
  FrameLocal(Current(), r->left - 1, r->top - 1, r->right + 1, r->bottom + 1,
             Faded(Rgb(Palette().color(QPalette::Dark)), state));
  return noErr;
}

OSStatus DrawThemeListBoxFrame(const Rect* r, ThemeDrawState state) { return DrawThemeEditTextFrame(r, state); }

// The focus ring is two pixels wide, outside the rectangle; without focus the ring's pixels get
// the port's background colour.
OSStatus DrawThemeFocusRect(const Rect* r, Boolean hasFocus) {
  if (!r) return paramErr;
  GrafPtr port = Current();
  uint32_t c = hasFocus ? Rgb(Palette().color(QPalette::Highlight)) : Rgb8(port->back);
  FrameLocal(port, r->left - 1, r->top - 1, r->right + 1, r->bottom + 1, c);
  FrameLocal(port, r->left - 2, r->top - 2, r->right + 2, r->bottom + 2, c);
  return noErr;
}

// An etched line (mid tone, then light) across the middle of the rectangle, horizontal when the
// rectangle is at least as wide as it is high.
OSStatus DrawThemeSeparator(const Rect* r, ThemeDrawState state) {
  if (!r) return paramErr;
  GrafPtr port = Current();
  QPalette p = Palette();
  uint32_t dark = Faded(Rgb(p.color(QPalette::Mid)), state), light = Rgb(p.color(QPalette::Light));
  int w = r->right - r->left, h = r->bottom - r->top;
  if (w >= h) {
    int y = r->top + (h - 1) / 2;
    FillLocal(port, r->left, y, r->right, y + 1, dark);
    if (y + 1 < r->bottom) FillLocal(port, r->left, y + 1, r->right, y + 2, light);
  } else {
    int x = r->left + (w - 1) / 2;
    FillLocal(port, x, r->top, x + 1, r->bottom, dark);
    if (x + 1 < r->right) FillLocal(port, x + 1, r->top, x + 2, r->bottom, light);
  }
  return noErr;
}

OSStatus DrawThemePrimaryGroup(const Rect* r, ThemeDrawState state) {
  if (!r) return paramErr;
  FrameLocal(Current(), r->left, r->top, r->right, r->bottom, Faded(Rgb(Palette().color(QPalette::Mid)), state));
  return noErr;
}

// A sunken area: darker top and left edges, light bottom and right edges.
OSStatus DrawThemeSecondaryGroup(const Rect* r, ThemeDrawState state) {
  if (!r) return paramErr;
  GrafPtr port = Current();
  QPalette p = Palette();
  uint32_t dark = Faded(Rgb(p.color(QPalette::Mid)), state), light = Rgb(p.color(QPalette::Light));
  FillLocal(port, r->left, r->bottom - 1, r->right, r->bottom, light);
  FillLocal(port, r->right - 1, r->top, r->right, r->bottom, light);
  FillLocal(port, r->left, r->top, r->right, r->top + 1, dark);
  FillLocal(port, r->left, r->top, r->left + 1, r->bottom, dark);
  return noErr;
}

namespace {
// A header strip: filled in one palette colour, with a mid-tone line along its bottom.
OSStatus DrawHeaderStrip(const Rect* r, ThemeDrawState state, QPalette::ColorRole fill) {
  if (!r) return paramErr;
  GrafPtr port = Current();
  QPalette p = Palette();
  FillLocal(port, r->left, r->top, r->right, r->bottom - 1, Rgb(p.color(fill)));
  FillLocal(port, r->left, r->bottom - 1, r->right, r->bottom, Faded(Rgb(p.color(QPalette::Mid)), state));
  return noErr;
}
}  // namespace

// A toolbar strip: the window colour.
OSStatus DrawThemeWindowHeader(const Rect* r, ThemeDrawState state) {
  return DrawHeaderStrip(r, state, QPalette::Window);
}

OSStatus DrawThemeWindowListViewHeader(const Rect* r, ThemeDrawState state) {
  return DrawHeaderStrip(r, state, QPalette::Button);
}

OSStatus DrawThemeModelessDialogFrame(const Rect* r, ThemeDrawState state) { return DrawThemePrimaryGroup(r, state); }

OSStatus DrawThemePlacard(const Rect* r, ThemeDrawState state) {
  if (!r) return paramErr;
  GrafPtr port = Current();
  QPalette p = Palette();
  FillLocal(port, r->left, r->top, r->right, r->bottom, Rgb(p.color(QPalette::Button)));
  FrameLocal(port, r->left, r->top, r->right, r->bottom, Faded(Rgb(p.color(QPalette::Mid)), state));
  return noErr;
}

OSStatus DrawThemeGenericWell(const Rect* r, ThemeDrawState state, Boolean fillCenter) {
  if (!r) return paramErr;
  GrafPtr port = Current();
  QPalette p = Palette();
  if (fillCenter) FillLocal(port, r->left, r->top, r->right, r->bottom, Rgb(p.color(QPalette::Base)));
  FrameLocal(port, r->left, r->top, r->right, r->bottom, Faded(Rgb(p.color(QPalette::Dark)), state));
  return noErr;
}
