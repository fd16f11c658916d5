/*
 * Runs the keypad on three pieces of shared state: the page shown (g_CurrQnzGrid), the voice
 * (QnzVoice) and one flag per image code (QnzButtOn). A click or a mapped key ends in
 * QnzPalClicked, which updates flags and button states and then calls the score editor. When
 * something is selected, setQnzKeypadFromSelection then rebuilds the flags from the object bytes.
 * ShowQnzPalPage turns flags into latched cells, and DrawKeypadButton paints the states.
 * createKeypadButtons has to fill the button array before a page can show anything, and the two
 * layouts are not filled at the same time.
 */
#include "shell/Keypad.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/Neighbours.h"
#include "host/quickdraw/QuickDraw.h"
#include "platform/Gfx.h"
#include "platform/ImageList.h"
#include "platform/Keyboard.h"
#include "platform/Msgs.h"
#include "platform/NTThread.h"
#include "platform/Time.h"
#include "platform/ToolbarPictures.h"
#include "platform/WindowDrag.h"
#include "platform/WindowLayer.h"
#include "render/ScoreRenderer.h"
#include "shell/DispatcherHooks.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "shell/WindowTable.h"

// clang-format off
const QnzCell QnzGrids[5 * QnzGridSize + QnzGridSizeExtended] = {
    // page 0
    {16, 8}, {6, 0}, {8, 0}, {7, 0}, {14, 4}, {13, 4}, {12, 4}, {81, 0}, {0, 1}, {3, 1}, {4, 1}, {80, 0},
    {74, 1}, {2, 1}, {1, 1}, {29, 0}, {128, 0}, {5, 3},
    // page 1
    {16, 8}, {87, 9}, {51, 9}, {52, 9}, {76, 9}, {54, 1}, {55, 9}, {81, 0}, {57, 1}, {56, 1}, {75, 9}, {80, 0},
    {5, 3}, {59, 3}, {58, 3}, {73, 9}, {134, 1}, {18, 9},
    // page 2
    {16, 8}, {60, 9}, {63, 2}, {18, 9}, {61, 2}, {62, 2}, {18, 9}, {81, 0}, {64, 9}, {65, 9}, {18, 9}, {80, 0},
    {66, 9}, {67, 9}, {68, 9}, {18, 9}, {146, 9}, {69, 0},
    // page 3
    {16, 8}, {6, 0}, {8, 0}, {7, 0}, {31, 9}, {32, 0}, {33, 0}, {81, 0}, {34, 0}, {35, 0}, {36, 0}, {80, 0},
    {9, 0}, {37, 9}, {38, 9}, {18, 9}, {131, 8}, {39, 0},
    // page 4
    {16, 8}, {40, 4}, {41, 4}, {18, 9}, {14, 4}, {13, 4}, {12, 4}, {81, 0}, {42, 4}, {43, 9}, {44, 9}, {80, 0},
    {45, 4}, {46, 9}, {47, 9}, {18, 9}, {132, 4}, {48, 9},
    // page 5, the extended layout
    {16, 8}, {6, 0}, {8, 0}, {7, 0}, {9, 0}, {34, 0}, {35, 0}, {36, 0}, {32, 0}, {33, 0}, {39, 0}, {131, 8},
    {14, 4}, {13, 4}, {12, 4}, {40, 4}, {41, 4}, {42, 4}, {45, 4}, {18, 9}, {18, 9}, {18, 9}, {54, 1}, {134, 1},
    {4, 1}, {3, 1}, {0, 1}, {1, 1}, {2, 1}, {74, 1}, {57, 1}, {56, 1}, {5, 3}, {59, 3}, {58, 3}, {29, 0},
    {128, 0}, {63, 2}, {61, 2}, {62, 2}, {69, 0}, {87, 0}, {73, 0}, {51, 0},
};
// clang-format on

namespace {

GuiImageList* QnzPalette = nullptr;   // 18 x 18 symbols, image codes 0-127
GuiImageList* QnzPaletteW = nullptr;  // 36 x 18 symbols, image codes from 128
GuiImageList* Clefs = nullptr;        // 23 x 58 clefs of the clef list
PicHandle QnzPaletteP = nullptr, QnzPaletteWP = nullptr, ClefsP = nullptr;

// Tooltip message bases of pages 0-4. The button number is added, not the cell index, so the first
// cell of page 1 (button 10) has message 166 + 10 = 176.
constexpr int kMessageBase[5] = {141, 166, 183, 200, 217};

// Drawing into the palette under the mutex.
class PaletteDraw : public ToolbarPort {
 public:
  PaletteDraw() : ToolbarPort(paletteWin) {}
};

// Page -1, nothing shown yet, counts as the standard layout here, so Shown() has a valid array
// before the first page is shown.
bool ExtendedPage(int page) { return page == 5; }
OWNTB* LayoutArray(bool extended) { return extended ? paletteexTB : paletteTB; }
int* LayoutCount(bool extended) { return extended ? &paletteexTBn : &paletteTBn; }
int PageCells(int page) { return ExtendedPage(page) ? QnzGridSizeExtended : QnzGridSize; }
// The array of the page shown.
OWNTB* Shown() { return LayoutArray(ExtendedPage(g_CurrQnzGrid)); }
int ShownCount() { return *LayoutCount(ExtendedPage(g_CurrQnzGrid)); }
int ShownPage() { return g_CurrQnzGrid < 0 ? 0 : g_CurrQnzGrid; }

// A button still held down counts as latched, both for the clearing of other cells and for the
// drawing.
bool Latched(const OWNTB& b) { return b.state == kTBLatched || b.state == kTBPressed; }

// Without a GlobalDC just the drawing is skipped; the state set before the call stands and appears
// at the next redraw.
void Redraw(OWNTB* array, int index) {
  if (GlobalDC) DrawTBButton(array, index);
}

void EndPlacing() {
  placeobject = false;
  GFX_SetDefaultPtr();
}

bool HasSelection() { return editrectn >= 0 || nedmults > 0; }

// The duration and dot flags shared by notes and rests.
void DurationFlags(int code, int dots, bool flags[256]) {
  // Turns a stored duration code into an image code: code 3 sets flag 2, code 8 sets flag 54.
  // Codes 9-15 fit the four-bit field of a chord but set nothing. One, two or three dots set flag
  // 5, 59 or 58.
  static const int kDuration[9] = {56, 57, 74, 2, 1, 0, 3, 4, 54};
  if (code >= 0 && code <= 8) flags[kDuration[code]] = true;
  static const int kDots[4] = {-1, 5, 59, 58};
  if (dots >= 1 && dots <= 3) flags[kDots[dots]] = true;
}

void MarkFlags(int mark, bool flags[256]) {
  // Mark values 0, 2 and 7 have no symbol and set nothing; mark 3, for example, sets flag 38.
  static const int kMarks[8] = {-1, 9, -1, 38, 37, 8, 33, -1};
  if (mark >= 0 && mark < 8 && kMarks[mark] >= 0) flags[kMarks[mark]] = true;
}

// The flags of the edit block's object, false when it is no note or rest.
bool EditBlockFlags(bool flags[256]) {
  const uint8_t* object = editBlockObject();
  if (!object) return false;
  const int cls = object[0] & 7;
  if (cls != 4 && cls != 5) return false;
  // The array is cleared only once the class is known to be 4 or 5, so a false result leaves the
  // caller's flags untouched. QnzObjectFlags only adds flags and relies on this clearing.
  std::fill(flags, flags + 256, false);
  int first = 0, last = 31;
  bool tiedBack = false;
  if (cls == 4) {
    selectedHeadRange(&first, &last);
    // The tie is looked up in the chord's own voice, which is in bits 3-4 of byte 4.
    tiedBack = editBlockTiedBack((object[4] >> 3) & 3);
  }
  QnzObjectFlags(object, first, last, editBlockOnTablature(), tiedBack, flags);
  return true;
}


// A tab's picture depends on the flags of its page's symbols, so the tabs need a redraw after
// flags change even when the page stays the same.
void RedrawTabs() {
  PaletteDraw draw;
  OWNTB* array = Shown();
  for (int i = 0; i < 5 && i < ShownCount(); ++i) Redraw(array, i);
}

GuiImageList* LoadList(short id, int width, int height, PicHandle* picture) {
  *picture = GetPicture(id);
  // A missing picture gives a null list. LoadKeypadSymbols then tries again on its next call, and
  // the drawing code skips the symbol.
  if (!*picture) return nullptr;
  auto* list = new GuiImageList(width, height);
  list->AddBitmap(*picture);
  return list;
}

}  // namespace

void ClearFamily(int kind, int image) {
  // Works on flags alone, whatever page the symbols are on. The loop in QnzPalClicked sees just
  // the cells of the page shown, so flags of the same family on other pages depend on this.
  auto clear = [](std::initializer_list<int> codes) {
    for (int c : codes) QnzButtOn[c] = false;
  };
  switch (kind) {
    case 0:
      // Image 131 and this group exclude each other although their cells have kinds 8 and 0: a
      // member of the group clears 131 here, and case 8 clears the group for 131.
      if (image == 6 || image == 7 || image == 8 || image == 9 || (image >= 32 && image <= 36) || image == 39)
        clear({131});
      break;
    case 1:
      clear({0, 1, 2, 3, 4, 54, 56, 57, 74, 134});
      // 134 is the rest without a duration and 128 the rest with one; QnzObjectFlags likewise sets
      // one or the other.
      if (image == 134) clear({128});
      break;
    case 2:
      clear({61, 62, 63, 129});
      break;
    case 3:
      clear({5, 58, 59});
      break;
    case 4:
      clear({12, 13, 14, 40, 41, 42, 45, 132});
      break;
    case 8:
      if (image == 131) clear({6, 7, 8, 9, 32, 33, 34, 35, 36, 39});
      break;
    default:
      break;
  }
}

const QnzCell& QnzGridCell(int page, int index) {
  // Neither argument is checked, so callers must stay within pages 0-5 and the page's cell count.
  // Page 2, cell 3 is element 39; page 5 starts at element 90, after five pages of 18.
  return QnzGrids[page == 5 ? 5 * QnzGridSize + index : page * QnzGridSize + index];
}

void LoadKeypadSymbols() {
  // Each list is loaded once and kept. DrawKeypadButton calls this again before it draws a symbol,
  // so a list that is still null gets another chance.
  if (!QnzPalette) QnzPalette = LoadList(138, 18, 18, &QnzPaletteP);
  if (!QnzPaletteW) QnzPaletteW = LoadList(139, 36, 18, &QnzPaletteWP);
  if (!Clefs) Clefs = LoadList(129, 23, 58, &ClefsP);
}

void QnzObjectFlags(const uint8_t* o, int firstHead, int lastHead, bool tablature, bool tiedBack, bool flags[256]) {
  const int cls = o[0] & 7;
  if (cls == 5) {
    // With this bit set the rest has no duration, dots or mark to show, so 134 is its single flag.
    if (o[0] & 0x08) {
      flags[134] = true;
      return;
    }
    flags[128] = true;
    // Layout of a rest: duration in bits 4-6 of byte 0; in byte 1 dots in bits 0-1, the mark in
    // bits 2-4 and the voice in bits 6-7.
    DurationFlags((o[0] >> 4) & 7, o[1] & 3, flags);
    MarkFlags((o[1] >> 2) & 7, flags);
    return;
  }
  if (cls != 4) return;
  const int heads = o[0] >> 3;
  if (!tablature && heads > 0) {
    static const int kAccidentals[8] = {-1, 14, 13, 12, 40, 41, 42, 45};
    // The upper five bits of byte 0 hold the number of heads. The range is cut to it because
    // callers may pass 0..31 for "all heads", which would otherwise read past the chord's head
    // bytes.
    const int first = std::max(0, firstHead), last = std::min(heads - 1, lastHead);
    for (int h = first; h <= last; ++h) {
      // Head bytes start at byte 5 with the accidental in their top three bits: 0x60 >> 5 = 3 sets
      // flag 12. Heads with different accidentals set several flags of the family at once.
      const int a = o[5 + h] >> 5;
      if (kAccidentals[a] >= 0) flags[kAccidentals[a]] = true;
    }
  }
  const int code = (o[1] >> 2) & 15;
  DurationFlags(code, o[1] >> 6, flags);
  MarkFlags(o[2] >> 5, flags);
  // Bits 0-6 of byte 3 are independent, so a chord can set several of these. Bit 7 is handled
  // apart because bit 2 of byte 4 chooses between two symbols for it.
  static const int kArticulations[7] = {6, 32, 7, 35, 36, 39, 34};
  for (int bit = 0; bit < 7; ++bit)
    if (o[3] & (1 << bit)) flags[kArticulations[bit]] = true;
  if (o[3] & 0x80) flags[(o[4] & 0x04) ? 87 : 73] = true;
  if ((o[4] & 3) == 1) flags[51] = true;
  if ((o[4] & 3) == 2) flags[52] = true;
  // Exactly one of 61, 62 and 63 is set for duration codes 0-4 and none for longer codes. Bit 7
  // counts only when bit 6 is set: 0xC0 in byte 4 gives 61, 0x40 gives 62, 0x80 gives 63.
  if (code <= 4) flags[(o[4] & 0x40) ? ((o[4] & 0x80) ? 61 : 62) : 63] = true;
  if (tiedBack) flags[29] = true;
}

void AddToOwnToolBarPal(OWNTB* array, int* count, int x, int y, int width, int height, bool toggle, int image,
                        int frameStyle) {
  // Appends at *count without a bounds check; the array must have room. The stored width and
  // height are one less than those passed, so a 28 x 28 key is stored as 27 x 27, which the
  // centring in DrawKeypadButton works with.
  OWNTB& b = array[*count];
  b = OWNTB{};
  b.x = x;
  b.y = y;
  b.width = width - 1;
  b.height = height - 1;
  b.image = image;
  b.labelBeside = 1;
  b.state = kTBNormal;
  b.kind = toggle ? kTBToggle : kTBMomentary;
  b.frameStyle = frameStyle;
  b.groupPosition = 1;
  b.groupSize = 1;
  ++*count;
}

void createKeypadButtons(bool extended) {
  // Both counts go to zero, so the layout not being built has no buttons. The order of the calls
  // below fixes the button numbers: tabs 0-4, voices 5-8, toggle 9, cells from 10. Moving one call
  // would shift what clicks and keys mean.
  paletteTBn = paletteexTBn = 0;
  OWNTB* a = LayoutArray(extended);
  int* n = LayoutCount(extended);
  const bool guitar = UseBriskoKeyPad != 0;
  if (!extended) {
    for (int i = 0; i < 5; ++i) {
      if (guitar)
        AddToOwnToolBarPal(a, n, 1 + 22 * i, 0, 22, 25, true, 256 + i, 16);
      else
        AddToOwnToolBarPal(a, n, 6 + 20 * i, 2, 20, 18, true, 256 + i, 16);
    }
    for (int i = 0; i < 4; ++i) {
      if (guitar) {
        static const int kX[4] = {1, 23, 43, 63};
        AddToOwnToolBarPal(a, n, kX[i], 165, i == 0 ? 22 : 20, 24, true, 512 + i, 16);
      } else {
        AddToOwnToolBarPal(a, n, 6 + 20 * i, 169, 20, 18, true, 512 + i, 16);
      }
    }
    AddToOwnToolBarPal(a, n, 103, 180, 9, 9, true, 517, 16);
    // Twelve cells in three rows of four, then three more, a tall one (cell 15), a wide one (cell
    // 16) and a last one make the 18 cells, buttons 10-27. The images of page 0 are placeholders
    // until ShowQnzPalPage sets the page's own.
    int cell = 0;
    for (int y : {25, 53, 81})
      for (int x : {0, 28, 56, 84}) AddToOwnToolBarPal(a, n, x, y, 28, 28, true, QnzGridCell(0, cell++).image, 19);
    for (int x : {0, 28, 56}) AddToOwnToolBarPal(a, n, x, 109, 28, 28, true, QnzGridCell(0, cell++).image, 19);
    AddToOwnToolBarPal(a, n, 84, 109, 28, 56, true, QnzGridCell(0, cell++).image, 19);
    AddToOwnToolBarPal(a, n, 0, 137, 56, 28, true, QnzGridCell(0, cell++).image, 19);
    AddToOwnToolBarPal(a, n, 56, 137, 28, 28, true, QnzGridCell(0, cell++).image, 19);
    return;
  }
  // The extended layout has no use for tabs, but they are still added, above the visible area at y
  // = -100, so that voices, toggle and cells keep the same numbers in both layouts.
  for (int i = 0; i < 5; ++i) AddToOwnToolBarPal(a, n, 1 + 22 * i, -100, 22, 25, true, 256 + i, 16);
  for (int i = 0; i < 4; ++i) {
    if (guitar) {
      static const int kX[4] = {228, 250, 270, 290};
      AddToOwnToolBarPal(a, n, kX[i], 89, i == 0 ? 22 : 20, 24, true, 512 + i, 16);
    } else {
      AddToOwnToolBarPal(a, n, 236 + 20 * i, 93, 20, 18, true, 512 + i, 16);
    }
  }
  AddToOwnToolBarPal(a, n, 327, 103, 9, 9, true, 517, 16);
  int cell = 0;
  for (int row = 0; row < 4; ++row) {
    // Three rows of 12 and one of 8 make the 44 cells of page 5.
    const int across = row < 3 ? 12 : 8;
    for (int c = 0; c < across; ++c)
      AddToOwnToolBarPal(a, n, 28 * c, 28 * row, 28, 28, true, QnzGridCell(5, cell++).image, 19);
  }
}

void ShowQnzPalPage(int page) {
  if (page < 0 || page > 5) return;
  const bool extended = ExtendedPage(page);
  const bool wasExtended = ExtendedPage(g_CurrQnzGrid);
  // 1. The tabs of the layout shown so far return to normal.
  OWNTB* before = Shown();
  for (int i = 0; i < 5 && i < ShownCount(); ++i) before[i].state = kTBNormal;
  // 2. Between the layouts the window is resized and the buttons rebuilt.
  if (extended != wasExtended || (extended && g_CurrQnzGrid < 0)) {
    ResizeFloatingToolWindow(&paletteToolWin, extended ? 336 : 112, extended ? 112 : 189);
    createKeypadButtons(extended);
    if (RealWindowRef(paletteWin)) Window_ForceWholeRedraw(paletteWin);
  }
  OWNTB* array = LayoutArray(extended);
  const int count = *LayoutCount(extended);
  {
    PaletteDraw draw;
    // 3. The page's tab.
    if (!extended && page < count) {
      array[page].state = kTBLatched;
    }
    for (int i = 0; i < 5 && i < count; ++i) Redraw(array, i);
    // 4. The cells.
    for (int i = 0; i < PageCells(page) && kQnzFirstCell + i < count; ++i) {
      OWNTB& b = array[kQnzFirstCell + i];
      const QnzCell& cell = QnzGridCell(page, i);
      b.image = cell.image;
      // Unavailable cells are disabled, which makes KeyQnzPalKey refuse their keys. The frame
      // style is set in both branches because the same button may be available on the next page.
      if (cell.kind == 9) {
        b.state = kTBDisabled;
        b.frameStyle = 16;
      } else {
        b.frameStyle = 19;
        // Cell 0 is a command and not a symbol, so its state is not taken from the flags.
        if (i != 0) b.state = QnzButtOn[cell.image] ? kTBLatched : kTBNormal;
      }
      Redraw(array, kQnzFirstCell + i);
    }
    // 5. The first voice.
    if (QnzVoice == -1 && kQnzVoices < count) {
      QnzVoice = 0;
      array[kQnzVoices].state = kTBLatched;
      Redraw(array, kQnzVoices);
    }
  }
  // Set last, because the steps above use the old value to find the tabs to release and to detect
  // a change of layout.
  g_CurrQnzGrid = page;
}

// Expects the pressed button's state to be switched already, as KeyQnzPalKey does before calling;
// the cell branch copies that state into the flag.
void QnzPalClicked(int button) {
  const int page = ShownPage();
  const bool extended = ExtendedPage(page);
  OWNTB* array = LayoutArray(extended);
  const int count = *LayoutCount(extended);
  if (button < 0 || button >= count) return;
  if (button < 5) {
    ShowQnzPalPage(button);
  } else if (!extended && (button == 17 || button == 21)) {
    ShowQnzPalPage(button == 17 ? 0 : (page + 1) % 5);
    OWNTB* shown = Shown();
    shown[button].state = kTBNormal;
    PaletteDraw draw;
    Redraw(shown, button);
  } else if (button == kQnzToggle) {
    g_ExtendedPalette = g_ExtendedPalette ? 0 : 1;
    ShowQnzPalPage(g_ExtendedPalette ? 5 : 0);
    saveChoices();
  } else if (button >= kQnzVoices && button < kQnzToggle) {
    // Pressing the current voice again skips the change but still reaches DoQnzEdit, so the editor
    // can apply it to the selection.
    if (button - kQnzVoices != QnzVoice) {
      if (QnzVoice >= 0 && QnzVoice <= 3) {
        array[kQnzVoices + QnzVoice].state = kTBNormal;
        PaletteDraw draw;
        Redraw(array, kQnzVoices + QnzVoice);
      }
      QnzVoice = button - kQnzVoices;
      // Shows the page again because latched cells use a key cap that depends on the voice.
      ShowQnzPalPage(page);
    }
    DoQnzEdit(page, button);
  } else {
    const int cellIndex = button - kQnzFirstCell;
    const QnzCell& cell = QnzGridCell(page, cellIndex);
    const int k = cell.kind;
    bool changed = false;
    {
      PaletteDraw draw;
      for (int i = 0; i < PageCells(page) && kQnzFirstCell + i < count; ++i) {
        const int other = kQnzFirstCell + i;
        if (other == button || !Latched(array[other])) continue;
        const QnzCell& o = QnzGridCell(page, i);
        // Kind 8 releases every other latched cell. Kinds 1-4 release their own kind and kind 8,
        // kind 0 just kind 8. Pressing 12 (kind 4) thus releases 13 (kind 4) but leaves 3 (kind 1)
        // latched.
        const bool clear = k == 8 || (k <= 7 && ((k != 0 && o.kind == k) || o.kind == 8));
        if (!clear) continue;
        array[other].state = kTBNormal;
        QnzButtOn[o.image] = false;
        Redraw(array, other);
        changed = true;
      }
      if (button == kQnzFirstCell) {
        array[button].state = kTBLatched;
        Redraw(array, button);
        const uint32_t start = Time_Monotonic();
        // Keeps the key visibly down for a moment by busy waiting. The unsigned subtraction gives
        // the right elapsed time even when the counter wraps.
        while (Time_Monotonic() - start < 5) {
        }
        array[button].state = kTBNormal;
        Redraw(array, button);
      }
    }
    // Handled after the drawing scope has closed, so the palette port is not held while the
    // editor's hooks run.
    if (button == kQnzFirstCell) {
      if (editrectn < 0 && nedmults == 0) {
        const bool anySet = std::any_of(std::begin(QnzButtOn), std::end(QnzButtOn), [](bool b) { return b; });
        // The edit block is emptied only when no symbol was set before the press. `changed` is
        // needed because the loop above has already cleared the flags of the latched cells on this
        // page.
        if (!anySet && !changed) resetEditBlock();
        std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
        EndPlacing();
      } else if (placeobject) {
        EndPlacing();
      } else {
        // With a selection the first cell switches placing on and off: the first press asks the
        // editor to adjust, with the page as mode, and a press while placing ends it. The three
        // request fields must be set before PlaceObject is called.
        QnzAdjust = true;
        QnzMode = page;
        QnzCreate = false;
        PlaceObject();
      }
    } else {
      // ClearFamily may also clear the pressed cell's own flag, so the flag is set after it. A
      // cell switched off leaves its flag false.
      ClearFamily(k, cell.image);
      QnzButtOn[cell.image] = Latched(array[button]);
      DoQnzEdit(page, button);
    }
  }
  // The editor may have changed or refused the edit, so with a selection the keypad is read back
  // from the objects. Without one, the chosen flags stay for the next entry.
  if (HasSelection()) setQnzKeypadFromSelection();
  RedrawTabs();
}

bool KeyQnzPalKey(int key) {
  if (Dragging) return false;
  const bool option = Kbd_KeyDown(58), command = Kbd_KeyDown(55), shift = Kbd_KeyDown(56),
             control = Kbd_KeyDown(59);
  int button = -1;
  // 1. Keys that work with or without modifiers.
  if (key >= 18 && key <= 21) {
    // These four keys choose a voice only with Option held (key 19 gives button 6, the second
    // voice); otherwise they are left to other handlers.
    if (!option) return false;
    button = kQnzVoices + key - 18;
  } else if (key == 47 && command) {
    button = 10;
  } else {
    switch (key) {
      case 71: button = 10; break;
      case 75: button = 12; break;
      case 76: button = 25; break;
      case 81: button = 11; break;
      case 99: button = 0; break;
      case 100: button = 1; break;
      case 101: button = 2; break;
      case 109: button = 3; break;
      case 103:
      case 111: button = 4; break;
      default: break;
    }
  }
  // 2. Escape.
  if (key == 53) {
    // In performance mode and during playback Escape is not the keypad's: it goes on to the score
    // window's keys, which leave the mode or stop the playback.
    if (g_PerformanceMode || PlayingMIDI(true)) return false;
    if (placeobject) {
      placeobject = false;
      scoreframe::setOutputPtr();
    } else {
      // Both redraws run while the selection fields still describe the old selection; the fields
      // are reset afterwards.
      if (nedmults > 0) redrawMultStaves();
      nedmults = 0;
      if (editrectn >= 0) drawObjectSel(editcrectx1, editcrecty1, editcrectx2, editcrecty2);
      editrectn = -1;
      menuicon = 0;
      if (RealWindowRef(rhythmerrorWin)) Window_ForceWholeRedraw(rhythmerrorWin);
      if (RealWindowRef(outputWin)) Window_ForceWholeRedraw(outputWin);
    }
    setQnzKeypadFromSelection();
    return true;
  }
  // 3. The extended page takes only the voice keys.
  const bool extended = ExtendedPage(ShownPage());
  // Cell numbers mean other symbols in the extended layout, and its tabs are out of view, so those
  // keys are passed on unhandled.
  if (extended && !(button >= kQnzVoices && button < kQnzToggle)) return false;
  // 4. The numeric keypad.
  if (button < 0 && !command && !shift && !control && !option) {
    switch (key) {
      case 65: button = 27; break;
      case 67: button = 13; break;
      case 69: button = 21; break;
      case 78: button = 17; break;
      case 82: button = 26; break;
      case 83: button = 22; break;
      case 84: button = 23; break;
      case 85: button = 24; break;
      case 86: button = 18; break;
      case 87: button = 19; break;
      case 88: button = 20; break;
      case 89: button = 14; break;
      case 91: button = 15; break;
      case 92: button = 16; break;
      default: break;
    }
  }
  OWNTB* array = Shown();
  if (button < 0 || button >= ShownCount()) return false;
  // 5. What a key cannot do.
  OWNTB& b = array[button];
  if (b.state == kTBDisabled) return false;
  // With a single object selected, a tab or voice that is already down stays down: the key is
  // consumed before the switch below could release it.
  if (editrectn >= 0 && nedmults < 2 && button <= kQnzToggle && b.state == kTBLatched) return true;
  if (button == kQnzFirstCell && b.state == kTBLatched) {
    EndPlacing();
    return true;
  }
  // The key counts as handled while performing or playing, but presses nothing.
  if (g_PerformanceMode || PlayingMIDI(true)) return true;
  // 6. The key presses the button.
  {
    PaletteDraw draw;
    if (b.kind == kTBToggle) {
      // The state has to change before QnzPalClicked runs, since that reads it to set the symbol's
      // flag.
      b.state = b.state == kTBLatched ? kTBNormal : kTBLatched;
      Redraw(array, button);
    } else {
      const int16_t old = b.state;
      b.state = kTBPressed;
      Redraw(array, button);
      b.state = old;
      Redraw(array, button);
    }
  }
  QnzPalClicked(button);
  return true;
}

void setQnzKeypadFromSelection() {
  // 1. The voice of the edit block's object.
  if (const uint8_t* o = editBlockObject()) {
    const int cls = o[0] & 7;
    // The voice is in a different place for each class: bits 3-4 of byte 4 for class 4, the top
    // two bits of byte 1 for class 5 and of byte 2 for class 6.
    if (cls == 4) SetQnzPalVoice((o[4] >> 3) & 3);
    else if (cls == 5) SetQnzPalVoice((o[1] >> 6) & 3);
    else if (cls == 6) SetQnzPalVoice((o[2] >> 6) & 3);
  }
  // 2. No cell latched, no flag set.
  OWNTB* array = Shown();
  const int count = ShownCount();
  // Nothing is drawn here; ShowQnzPalPage at the end of either path redraws the cells. Cell 0 is
  // released here too, which that function would not do.
  for (int i = kQnzFirstCell; i < count; ++i)
    if (array[i].state == kTBLatched) array[i].state = kTBNormal;
  std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
  // 3. Nothing selected.
  bool single[256] = {};
  // Read before the loop below, because seteditBlock replaces the edit block with other entries.
  const bool singleNoteOrRest = editrectn >= 0 && EditBlockFlags(single);
  if (!singleNoteOrRest && nedmults == 0) {
    ShowQnzPalPage(ShownPage());
    SetQnzPalVoice(0);
    placeobject = false;
    return;
  }
  // 4. The flags of the selection: those common to every note and rest of it.
  if (nedmults >= 2) {
    bool first = true;
    for (int entry = 0; entry < nedmults; ++entry) {
      if (!seteditBlock(entry)) continue;
      bool flags[256] = {};
      if (!EditBlockFlags(flags)) continue;
      // The first note or rest fills the flags and each later one keeps what it shares: {2, 12}
      // followed by {2, 5} leaves {2}. Entries that are neither note nor rest are skipped and do
      // not empty the result.
      for (int c = 0; c < 256; ++c) QnzButtOn[c] = first ? flags[c] : (QnzButtOn[c] && flags[c]);
      first = false;
    }
  } else if (singleNoteOrRest) {
    std::copy(std::begin(single), std::end(single), std::begin(QnzButtOn));
  }
  // 5. The page again.
  ShowQnzPalPage(ShownPage());
}

// Releases the cells but leaves QnzButtOn alone, so the next ShowQnzPalPage latches them again
// unless the flags are cleared as well.
void ClearQnzButts() {
  OWNTB* array = Shown();
  const int count = ShownCount();
  PaletteDraw draw;
  for (int i = kQnzFirstCell; i < count; ++i)
    if (array[i].state == kTBLatched) {
      array[i].state = kTBNormal;
      Redraw(array, i);
    }
}

void SetQnzPalVoice(int voice) {
  if (voice < 0 || voice > 3) return;
  OWNTB* array = Shown();
  // Before the buttons are built the voice is only remembered, as there is no button to latch.
  if (ShownCount() <= kQnzToggle) {
    QnzVoice = voice;
    return;
  }
  PaletteDraw draw;
  if (QnzVoice >= 0 && QnzVoice <= 3) {
    array[kQnzVoices + QnzVoice].state = kTBNormal;
    Redraw(array, kQnzVoices + QnzVoice);
  }
  QnzVoice = voice;
  array[kQnzVoices + voice].state = kTBLatched;
  Redraw(array, kQnzVoices + voice);
}

void PressQnzButt(int button, bool on) {
  // Sets how a tab of the standard layout looks without changing the page shown.
  if (button < 0 || button > 4 || ExtendedPage(g_CurrQnzGrid) || button >= paletteTBn) return;
  paletteTB[button].state = on ? kTBLatched : kTBNormal;
  PaletteDraw draw;
  Redraw(paletteTB, button);
}

void SetQnzBmp(int button, int image) {
  OWNTB* array = Shown();
  if (button < 0 || button >= ShownCount()) return;
  // For a cell the new image lasts until the next ShowQnzPalPage, which takes the images from the
  // grid again.
  array[button].image = image;
  PaletteDraw draw;
  Redraw(array, button);
}

bool keypadSelected(int page) {
  if (page < 0 || page > 5) return false;
  const int cells = ExtendedPage(g_CurrQnzGrid) ? QnzGridSizeExtended : QnzGridSize;
  // Tells whether a symbol of the page is set, even when that page is hidden, so that its tab can
  // be lit. One flag can light several tabs: 12 is on pages 0 and 4.
  for (int i = 0; i < cells && (page == 5 || i < QnzGridSize); ++i)
    if (QnzButtOn[QnzGridCell(page, i).image]) return true;
  return false;
}

void getQnzToolTipW(char16_t* text, int button) {
  // The text must have room for 81 characters, 80 and the terminator; it is left empty when the
  // button has no tip.
  text[0] = 0;
  int message = 0;
  const int page = ShownPage();
  if (button >= 0 && button <= kQnzToggle) {
    message = 141 + button;
  } else if (button >= kQnzFirstCell && button < ShownCount()) {
    const OWNTB& b = Shown()[button];
    const int image = QnzGridCell(page, button - kQnzFirstCell).image;
    if (image == 18 || image == 146 || b.state == kTBDisabled) return;
    if (page < 5) {
      message = kMessageBase[page] + button;
    } else {
      // Page 5 has no messages of its own, so the tip is borrowed from the first standard page
      // with the same image. Image 12 is found on page 0, cell 6, giving 141 + 10 + 6 = 157.
      for (int p = 0; p < 5 && !message; ++p)
        for (int i = 0; i < QnzGridSize && !message; ++i)
          if (QnzGridCell(p, i).image == image) message = kMessageBase[p] + kQnzFirstCell + i;
    }
  }
  if (!message) return;
  char16_t buffer[256] = {};
  Msgs_Lookup(message, buffer, 256);
  std::u16string s(buffer);
  if (s == u"Unused") s.clear();
  if (s.size() > 80) s.resize(80);
  std::memcpy(text, s.c_str(), (s.size() + 1) * sizeof(char16_t));
}

void getQnzToolTipA(char* text, int button) {
  char16_t wide[81] = {};
  getQnzToolTipW(wide, button);
  int i = 0;
  // Characters above 0xFF become '?'. The text needs 81 bytes here as well.
  for (; wide[i] && i < 80; ++i) text[i] = wide[i] < 0x100 ? char(wide[i]) : '?';
  text[i] = 0;
}

void DrawKeypadButton(OWNTB* array, int index) {
  OWNTB& b = array[index];
  const bool extended = array == paletteexTB;
  const bool down = Latched(b);
  const int x = b.x, y = b.y;
  if (index < 5) {
    static GuiImageList** const kOn[5] = {&Tab1_On, &Tab2_On, &Tab3_On, &Tab4_On, &Tab5_On};
    static GuiImageList** const kLight[5] = {&Tab1_Light, &Tab2_Light, &Tab3_Light, &Tab4_Light, &Tab5_Light};
    static GuiImageList** const kGrey[5] = {&Tab1_Grey, &Tab2_Grey, &Tab3_Grey, &Tab4_Grey, &Tab5_Grey};
    // Three looks: down for the page shown, light when a symbol of that page is set, grey
    // otherwise.
    GuiImageList* list = down ? *kOn[index] : (keypadSelected(index) ? *kLight[index] : *kGrey[index]);
    if (list) list->Draw(0, x, y);
    return;
  }
  if (index < kQnzToggle) {
    static GuiImageList** const kOn[4] = {&Voice1_On, &Voice2_On, &Voice3_On, &Voice4_On};
    static GuiImageList** const kOff[4] = {&Voice1_Off, &Voice2_Off, &Voice3_Off, &Voice4_Off};
    GuiImageList* list = down ? *kOn[index - 5] : *kOff[index - 5];
    if (list) list->Draw(0, x, y);
    return;
  }
  if (index == kQnzToggle) {
    if (KeypadLayoutToggle) KeypadLayoutToggle->Draw(0, x, y);
    return;
  }
  // A cell: the key cap, then the symbol.
  const int cell = index - kQnzFirstCell;
  // QnzVoice can be -1 after a reset, which would index before the cap tables.
  const int voice = std::clamp(QnzVoice, 0, 3);
  GuiImageList* cap = nullptr;
  if (!extended && cell == 15) {
    static GuiImageList** const kDown[4] = {&NumpadVt_Dn_Voice1, &NumpadVt_Dn_Voice2, &NumpadVt_Dn_Voice3,
                                             &NumpadVt_Dn_Voice4};
    cap = down ? *kDown[voice] : NumpadVt_Up;
  } else if (!extended && cell == 16) {
    static GuiImageList** const kDown[4] = {&NumpadHz_Dn_Voice1, &NumpadHz_Dn_Voice2, &NumpadHz_Dn_Voice3,
                                             &NumpadHz_Dn_Voice4};
    cap = down ? *kDown[voice] : NumpadHz_Up;
  } else {
    static GuiImageList** const kDown[4] = {&Numpad_Dn_Voice1, &Numpad_Dn_Voice2, &Numpad_Dn_Voice3,
                                             &Numpad_Dn_Voice4};
    // In the standard layout the top row and cells 7 and 11 are dark, in the extended one cells
    // 12-23 and 36-43.
    const bool dark = extended ? ((cell >= 12 && cell < 24) || cell >= 36)
                               : (cell <= 3 || cell == 7 || cell == 11);
    cap = down ? *kDown[voice] : (dark ? Numpad_Up_Dark : Numpad_Up);
  }
  if (cap) cap->Draw(0, x, y);
  // The cap is already drawn at this point, so disabled and blank cells show as keys without a
  // symbol.
  if (b.state == kTBDisabled || b.image == 18 || b.image == 146 || b.image < 0) return;
  LoadKeypadSymbols();
  const int shift = down ? 1 : 0;
  if (b.image < 128) {
    // Centres the symbol and moves it one pixel right and down while the key is down. A stored
    // width of 27 gives (27 - 18) / 2 = 4.
    if (QnzPalette) QnzPalette->Draw(b.image, x + (b.width - 18) / 2 + shift, y + (b.height - 18) / 2 + shift);
  } else if (QnzPaletteW) {
    QnzPaletteW->Draw(b.image - 128, x + (b.width - 36) / 2 - 1 + shift, y + (b.height - 18) / 2 + shift);
  }
}

void InstallKeypad() {
  LoadKeypadSymbols();
  createKeypad.set(createKeypadButtons);
  // After this no page or voice is chosen; the next ShowQnzPalPage picks the first voice again.
  resetKeypadChoice.set([] {
    QnzVoice = -1;
    g_CurrQnzGrid = -1;
    std::fill(std::begin(QnzButtOn), std::end(QnzButtOn), false);
  });
  CurrQnzGrid.set([] { return g_CurrQnzGrid; });
  ShowQnzPal.set(ShowQnzPalPage);
  KeyQnzPal.set(KeyQnzPalKey);
  setQnzKeypad.set(setQnzKeypadFromSelection);
}
