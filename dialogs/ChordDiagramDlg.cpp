/*
 * Edits one guitar chord object in a modeless dialog. The initialise event copies the chord in
 * editBlock into the pop-ups, the two show boxes and guitarFrame; clicks on the diagram or the
 * arrows then change guitarFrame and redraw, and the object stays as it was until OK packs both
 * parts back. Drawing leaves its unit in g_CDStringWidth, which the click code reuses to turn a
 * point into a string and a row, so the two must keep the same geometry. OK and Cancel both end in
 * ChordDiagramDlgCancel, which clears the control references and closes the dialog.
 */
#include "dialogs/ChordDiagramDlg.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "assembly/GuitarChords.h"
#include "dialogs/DialogFrame.h"
#include "document/EditCommit.h"
#include "document/EditorState.h"
#include "document/ScoreWindowHooks.h"
#include "document/StaveChannel.h"
#include "host/menus/Menus.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"

// ChordDiagramUnit divides by g_CDNStrings, so that count must not be 0.
int g_CDNStrings = 6, g_CDNFrets = 6;
double g_CDStringWidth = 0, g_CDFretHeight = 0, g_CDXpos = 0, g_CDYpos = 0;
guitarframe guitarFrame{};

namespace {

constexpr DialogItemIndex kOK = 1, kCancel = 2, kRoot = 3, kType = 4, kBass = 5, kShowName = 6, kShowDiagram = 7,
                          kEditor = 8, kBaseFret = 9;
constexpr int kRoots = 17, kTypes = 49, kMostBaseFret = 15;
// A string's value is 0 when open and 1 to 6 for the fret space pressed. Drawing shows anything
// else as a cross, and clicks store this value for it.
constexpr int kMuted = 7;
// The colours of the program's table: background, disabled grid, grid.
constexpr int kBackColour = 0, kDisabledColour = 1, kGridColour = 7;

ControlRef chordRoot = nullptr, keybox = nullptr, typebox = nullptr, bassbox = nullptr, chordeditor = nullptr,
           updownControl = nullptr;

DialogRef Dialog(WindowRef window) { return window ? GetDialogFromWindow(window) : chorddiagramDlg; }

Rect EditorRect(WindowRef window) {
  Rect r{};
  GetDialogItemRect(Dialog(window), kEditor, &r);
  return r;
}

short Px(double v) { return short(v); }  // cut toward zero

// Replaces the menu's items with `count` consecutive strings starting at `first`, so opening the
// dialog again does not append a second set.
void FillMenu(MenuID id, int first, int count) {
  MenuRef menu = GetMenuHandle(id);
  if (!menu) {
    menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\0"));
    // Once inserted, the menu is found by GetMenuHandle the next time.
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  for (int i = 0; i < count; ++i) {
    char16_t text[256] = {0};
    UniLoadString(nullptr, first + i, text, 256);
    // A string that comes back empty still gets an item, a single blank, because an item's
    // position stands for the stored index plus 1.
    std::u16string name = text[0] ? text : u" ";
    CFStringRef cf =
        CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(name.data()), CFIndex(name.size()));
    AppendMenuItemTextWithCFString(menu, cf, 0, 0, nullptr);
    CFRelease(cf);
  }
}

// Pop-up values count from 1 and stored indexes from 0, so Initialise adds 1 and OK subtracts it.
// A value outside the menu is clamped: 21 in a menu of 17 selects 17. The limits come first
// because a control holds its value within its current range.
void SetUpMenu(ControlRef box, int maximum, int value) {
  if (!box) return;
  SetControl32BitMinimum(box, 1);
  SetControl32BitMaximum(box, maximum);
  SetControl32BitValue(box, std::min(std::max(value, 1), maximum));
}

void Redraw() { redrawChordDiagram(GetDialogWindow(chorddiagramDlg), nullptr); }

// CommonDialogEvent takes functions without arguments, so these two supply the dialog's state.
void OK() { ChordDiagramDlgOK(&chordRoot, keybox, typebox, bassbox, &guitarFrame); }
void Cancel() { ChordDiagramDlgCancel(&chordRoot); }

// Without an object the pop-ups start at their first entry, and the diagram box ends up checked.
// The menus are filled before the pop-ups get their values.
void Initialise() {
  chordRoot = SetEditTextControls(chorddiagramDlg, SInt16(kChordDiagramItems));
  MouseDialog(chorddiagramDlg);
  FillMenu(kChordRootMenu, kMsgChordRoots, kRoots);
  FillMenu(kChordTypeMenu, kMsgChordTypes, kTypes);
  FillMenu(kChordBassMenu, kMsgChordRoots, kRoots);
  keybox = GetDlgItem(chorddiagramDlg, kRoot);
  typebox = GetDlgItem(chorddiagramDlg, kType);
  bassbox = GetDlgItem(chorddiagramDlg, kBass);
  const uint8_t* o = editBlock;
  SetUpMenu(keybox, kRoots, (o ? GuitarChordBlockKey(o) : 0) + 1);
  SetUpMenu(typebox, kTypes, (o ? GuitarChordBlockType(o) : 0) + 1);
  SetUpMenu(bassbox, kRoots, (o ? GuitarChordBlockBass(o) : 0) + 1);
  chordeditor = GetDlgItem(chorddiagramDlg, kEditor);
  updownControl = GetDlgItem(chorddiagramDlg, kBaseFret);
  ShowWindow(GetDialogWindow(chorddiagramDlg));
  CheckButton(chorddiagramDlg, kShowName, o && GuitarChordBlockDisplayText(o));
  CheckButton(chorddiagramDlg, kShowDiagram, o && GuitarChordBlockDisplaySymbol(o));
  // At least one of the two is shown.
  if (!IsDlgButtonChecked(chorddiagramDlg, kShowName) && !IsDlgButtonChecked(chorddiagramDlg, kShowDiagram))
    CheckButton(chorddiagramDlg, kShowDiagram, true);
  setEnabledChordDiagramControls(GetDialogWindow(chorddiagramDlg));
  // Reset first, so that nothing of the previously edited chord remains when there is no object to
  // read.
  guitarFrame = guitarframe{};
  if (o) GuitarChordBlockSymbol(o, &guitarFrame);
  if (updownControl) {
    SetControl32BitMinimum(updownControl, 0);
    SetControl32BitMaximum(updownControl, kMostBaseFret);
    SetControl32BitValue(updownControl, guitarFrame.baseFret);
  }
  g_CDFretHeight = g_CDStringWidth = 0;
  if (placeobject) HideDialogItem(chorddiagramDlg, kCancel);
}

// Item 6 or 7: unchecked when both are checked, otherwise checked, so that one always stays.
void ToggleShow(DialogItemIndex item) {
  const DialogItemIndex other = item == kShowName ? kShowDiagram : kShowName;
  const bool both = IsDlgButtonChecked(chorddiagramDlg, item) && IsDlgButtonChecked(chorddiagramDlg, other);
  CheckButton(chorddiagramDlg, item, !both);
  // Both calls read the boxes and so must follow CheckButton: this one for the controls, Redraw
  // for the grid's colour.
  setEnabledChordDiagramControls(GetDialogWindow(chorddiagramDlg));
  Redraw();
}

// Splits the item at its middle: with top 10 and bottom 31 the middle is 20, so a click at 19 is
// up and one at 20 is down. Whether the click hit the item at all is left to the caller.
ControlPartCode ArrowsPart(EventRef event) {
  Point where{};
  GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
  SetPortDialogPort(chorddiagramDlg);
  GlobalToLocal(&where);
  Rect r{};
  GetDialogItemRect(chorddiagramDlg, kBaseFret, &r);
  return where.v < (r.top + r.bottom) / 2 ? kControlUpButtonPart : kControlDownButtonPart;
}

void Draw() {
  if (!chorddiagramDlg) return;
  drawChordDiagram(GetDialogWindow(chorddiagramDlg), guitarFrame, IsDlgButtonChecked(chorddiagramDlg, kShowDiagram));
}

}  // namespace

// The product is divided as an integer before it is scaled, so the unit moves in sixteenths: a
// height of 100 gives 1300 / 6 = 216 and a unit of 13.5.
double ChordDiagramUnit(int height) { return double(height * 13 / g_CDNStrings) * 0.0625; }

void dlg::OpenChordDiagramDlg() {
  OpenModelessDialog(&chorddiagramDlg, kChordDiagramDialog, ChordDiagramDlgProc, DialogEvents::Standard);
}

// The dialog is closed last because the boxes and pop-ups must still exist while they are read.
// With no editBlock it just redraws the score and closes.
void ChordDiagramDlgOK(ControlRef* rootControl, ControlRef key, ControlRef type, ControlRef bass, guitarframe* frame) {
  if (!chorddiagramDlg) return;
  if (editBlock) {
    SetGuitarChordBlockText(editBlock, IsDlgButtonChecked(chorddiagramDlg, kShowName),
                            int(GetControl32BitValue(key)) - 1, int(GetControl32BitValue(type)) - 1,
                            int(GetControl32BitValue(bass)) - 1);
    SetGuitarChordBlockSymbol(editBlock, IsDlgButtonChecked(chorddiagramDlg, kShowDiagram), frame);
    updateEditor(true, false, !placeobject, true, false);
    // Measured after the setters and updateEditor, so that it counts the bytes of the object as
    // rewritten.
    OrigBytes = getnumbytes(editBlock);
  }
  ScoreWindowRedraw();
  ChordDiagramDlgCancel(rootControl);
}

// Disposing the root control also disposes the controls embedded in it, so the references to them
// are cleared along with it.
void ChordDiagramDlgCancel(ControlRef* rootControl) {
  if (rootControl && *rootControl) {
    DisposeControl(*rootControl);
    *rootControl = nullptr;
  }
  chordRoot = keybox = typebox = bassbox = chordeditor = updownControl = nullptr;
  CloseModelessDialog(&chorddiagramDlg);
}

void drawChordDiagram(WindowRef window, const guitarframe& frame, bool enabled) {
  DialogRef dialog = Dialog(window);
  if (!dialog) return;
  const Rect item = EditorRect(window);
  GrafPtr saved = nullptr;
  GetPort(&saved);
  SetPortDialogPort(dialog);
  PenState pen{};
  GetPenState(&pen);
  RGBColor fore{};
  GetForeColor(&fore);
  Rect bounds{};
  // With port bounds starting at 0,0 and the item at left 20, top 150, the origin becomes
  // -20,-150, and the item's corner then reads 0,0.
  GetPortBounds(GetDialogPort(dialog), &bounds);
  // The origin at the item's top-left corner.
  SetOrigin(short(bounds.left - item.left), short(bounds.top - item.top));
  const int h = item.bottom - item.top, w = item.right - item.left;
  if (enabled) {
    Rect inside{0, 0, short(h), short(w)};
    RGBForeColor(&AcornColour[kBackColour]);
    PaintRect(&inside);
    // FrameRect draws just inside its rectangle, so one pixel more on each side puts the line
    // around the item and not over it.
    Rect outline{-1, -1, short(h + 1), short(w + 1)};
    RGBForeColor(&AcornColour[kGridColour]);
    PenNormal();
    FrameRect(&outline);
  }
  const int n = g_CDNStrings, f = g_CDNFrets;
  // With a unit of 13 the first string starts at x = 13 and the top bar ends at y = 22.75.
  const double s = ChordDiagramUnit(h);
  g_CDStringWidth = g_CDFretHeight = s;
  g_CDXpos = s;
  g_CDYpos = 1.75 * s;
  RGBForeColor(&AcornColour[enabled ? kGridColour : kDisabledColour]);
  PenNormal();
  // Each bar is 4 pixels thick and ends at `bottom`. It runs to the right edge of the last string,
  // hence the extra 4 in its width.
  for (int j = 0; j < f; ++j) {
    const double bottom = 1.75 * s + j * s;
    Rect bar{Px(bottom - 4), Px(s), Px(bottom), Px(s + (n - 1) * s + 4)};
    PaintRect(&bar);
  }
  for (int i = 0; i < n; ++i) {
    Rect bar{Px(1.75 * s), Px(s + i * s), Px(1.75 * s + (f - 1) * s), Px(s + i * s + 4)};
    PaintRect(&bar);
  }
  for (int i = 0; i < n && i < 6; ++i) {
    const int v = frame.strings[i];
    // Strings are 4 pixels wide, so 2 more gives the middle of one.
    const double cx = s + i * s + 2;
    if (v >= 1 && v <= 6) {
      // The 2 taken off is half a bar's thickness, which centres the dot between two bars: for v =
      // 3 and a unit of 13, cy is 53.25, between the bar ending at 48.75 and the one starting at
      // 57.75. Clicks store at most 5; a 6 from a loaded chord is drawn below the last bar.
      const double cy = 1.75 * s + (v - 0.5) * s - 2, r = s / 3;
      Rect dot{Px(cy - r), Px(cx - r), Px(cy + r), Px(cx + r)};
      PenNormal();
      PaintOval(&dot);
    } else if (v == 0) {
      const double cy = s - 4, r = 2 * s / 5;
      Rect circle{Px(cy - r), Px(cx - r), Px(cy + r), Px(cx + r)};
      PenSize(2, 2);
      FrameOval(&circle);
    } else {
      PenSize(2, 2);
      // The two strokes cross above the top bar, centred on the string and 4/5 of a unit wide and
      // high.
      const double y = 1.25 * s, across = 4 * s / 5;
      const double x1 = s + i * s - 2 * s / 5 + 2, x2 = s + i * s + 2 * s / 5 + 2;
      MoveTo(Px(x1), Px(y));
      LineTo(Px(x1 + across), Px(y - across));
      MoveTo(Px(x2), Px(y));
      LineTo(Px(x2 - across), Px(y - across));
    }
  }
  // Base fret 0 has no label. Otherwise text such as "5fr" stands to the right of the last string,
  // its baseline at the bottom of the first fret space.
  if (frame.baseFret != 0) {
    char text[16];
    std::snprintf(text, sizeof text, "%dfr", int(frame.baseFret));
    Str255 family;
    family[0] = 5;
    std::memcpy(family + 1, "Times", 5);
    short font = 0;
    GetFNum(family, &font);
    TextFont(font);
    TextSize(short(h / 6));
    TextFace(0);
    RGBForeColor(&AcornColour[enabled ? kGridColour : kDisabledColour]);
    MoveTo(Px((n + 0.5) * s + 1), Px(2.75 * s));
    Str255 label;
    // DrawString takes a Pascal string: the length in the first byte, then the characters without
    // a terminator.
    label[0] = uint8_t(std::strlen(text));
    std::memcpy(label + 1, text, label[0]);
    DrawString(label);
  }
  // These calls act on the current port, so the saved port is put back last.
  SetOrigin(bounds.left, bounds.top);
  SetPenState(&pen);
  RGBForeColor(&fore);
  SetPort(saved);
}

// Invalidates the item and also draws at once. Draw shows the shared guitarFrame, so a change made
// to another frame would not appear.
void redrawChordDiagram(WindowRef window, WindowRef) {
  if (!window) return;
  Rect r = EditorRect(window);
  InvalWindowRect(window, &r);
  Draw();
}

// Takes coordinates local to the dialog's port; points on the item's edges count as outside.
bool withinChordEditor(WindowRef window, WindowRef, int x, int y) {
  const Rect r = EditorRect(window);
  return x > r.left && x < r.right && y > r.top && y < r.bottom;
}

void handleChordEditorClick(WindowRef window, WindowRef, int x, int y, guitarframe& frame) {
  const Rect r = EditorRect(window);
  // Before the first drawing the unit comes from the item's height; a unit of 0 takes no click.
  double s = g_CDStringWidth;
  if (s <= 0) s = ChordDiagramUnit(r.bottom - r.top);
  if (s <= 0) return;
  const double xr = x - r.left, yr = y - r.top;
  // Rounded down, so that a click left of the grid or above its top band names no string or row.
  const int string = int(std::floor((xr - 2 - 0.5 * s) / s));
  // Each string owns one unit centred on its middle: with a unit of 13, string 0 takes x from 8.5
  // up to 21.5, around 15.
  if (string < 0 || string >= g_CDNStrings) return;
  // Row 0 is the band of circles and crosses above the top bar, and rows 1 to 5 are the fret
  // spaces: with a unit of 13, row 1 takes y from 20.75 up to 33.75.
  const int row = int(std::floor((yr + 2 - 0.75 * s) / s));
  if (row < 0 || row >= g_CDNFrets) return;
  uint8_t& value = frame.strings[string];
  // A pressed or open string becomes muted, and a muted one becomes open.
  if (row == 0) value = value >= kMuted ? 0 : kMuted;
  else value = uint8_t(row);
  redrawChordDiagram(window, nullptr);
}

// The name box governs the three pop-ups; the diagram box governs the editor and the arrows.
void setEnabledChordDiagramControls(WindowRef window) {
  DialogRef dialog = Dialog(window);
  if (!dialog) return;
  const bool name = IsDlgButtonChecked(dialog, kShowName), diagram = IsDlgButtonChecked(dialog, kShowDiagram);
  for (DialogItemIndex item : {kRoot, kType, kBass}) EnableControlYesNo(GetDlgItem(dialog, item), name);
  for (DialogItemIndex item : {kEditor, kBaseFret}) EnableControlYesNo(GetDlgItem(dialog, item), diagram);
}

OSStatus ChordDiagramDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!chorddiagramDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow) {
    switch (kind) {
      case kEventWindowInitialise: Initialise(); return noErr;
      case kEventWindowClose: Cancel(); return noErr;
      case kEventWindowUpdate: {
        const OSStatus status = CommonDialogEvent(chorddiagramDlg, event, OK, Cancel);
        // Drawn after the common handler, whose DrawDialog would otherwise paint after the
        // diagram.
        Draw();
        return status;
      }
      default: return CommonDialogEvent(chorddiagramDlg, event, OK, Cancel);
    }
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    Point where{};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
    SetPortDialogPort(chorddiagramDlg);
    GlobalToLocal(&where);
    WindowRef window = GetDialogWindow(chorddiagramDlg);
    // Tested before DialogItemHit, so the diagram is not tracked as a control. The event is passed
    // on even when the click changed a string.
    if (withinChordEditor(window, nullptr, where.h, where.v)) {
      if (IsDlgButtonChecked(chorddiagramDlg, kShowDiagram))
        handleChordEditorClick(window, nullptr, where.h, where.v, guitarFrame);
      return eventNotHandledErr;
    }
    const ControlPartCode part = ArrowsPart(event);
    const DialogItemIndex item = DialogItemHit(chorddiagramDlg, event);
    if (item == 0) return eventNotHandledErr;
    if (item == kDialogClickConsumed) return noErr;
    switch (item) {
      // OK and Cancel dispose of the dialog, so nothing after the switch may use it.
      case kOK: OK(); break;
      case kCancel: Cancel(); break;
      case kShowName:
      case kShowDiagram: ToggleShow(item); break;
      case kBaseFret:
        // Keeps the base fret within 0 to 15, the range given to the arrows control.
        if (part == kControlUpButtonPart && guitarFrame.baseFret <= kMostBaseFret - 1) {
          ++guitarFrame.baseFret;
          Redraw();
        } else if (part == kControlDownButtonPart && guitarFrame.baseFret > 0) {
          --guitarFrame.baseFret;
          Redraw();
        }
        // Set even at a limit, so that the control agrees with guitarFrame.
        if (updownControl) SetControl32BitValue(updownControl, guitarFrame.baseFret);
        break;
      default: break;
    }
    return noErr;
  }
  if (cls == kEventClassKeyboard && (kind == kEventRawKeyDown || kind == kEventRawKeyRepeat))
    return CommonDialogEvent(chorddiagramDlg, event, OK, Cancel);
  return eventNotHandledErr;
}
