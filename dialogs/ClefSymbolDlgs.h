// The clef dialog (DLOG 147) and the symbol dialog (DLOG 183) of the score editor: modeless list
// dialogs whose cells are drawn by the program. The clef list shows fifteen clef pictures from
// the `Clefs` image list; OK replaces or places a clef. The symbol list shows nine symbols of the
// music font; OK attaches or places the matching symbol.
//
// Main thread only.
#pragma once
#include "host/controls/Lists.h"
#include "host/events/CarbonEvents.h"

class GuiImageList;

constexpr int kClefDialog = 147;
constexpr int kSymbolDialog = 183;
// The picture strip of the clef rows (one 23 x 58 picture per dialog row).
constexpr int kClefPictures = 129;
constexpr int kClefRows = 15;
constexpr int kSymbolRows = 9;
// The height of a list cell and the width it is given before the list clips it.
constexpr int kObjectCellHeight = 58;
constexpr int kObjectCellWidth = 512;

// The clef pictures, one per dialog row; made when first needed (null when PICT 129 is missing).
extern GuiImageList* Clefs;
GuiImageList* LoadClefPictures();

// The clef type each row creates (the argument of CreateClef) is the row itself; the symbol code
// and the music-font name of each symbol row.
int SymbolRowCode(int row);
const char* SymbolRowName(int row);

// The row the clef dialog selects when it next opens (0 at program start).
int ClefDefaultSelection();

void OpenClefDlg();
void OpenSymbolDlg();
OSStatus ClefDlgProc(EventHandlerCallRef call, EventRef event, void* data);
OSStatus SymbolDlgProc(EventHandlerCallRef call, EventRef event, void* data);
void ClefDlgOK(ControlRef rootControl, int& defaultSelection);
void SymbolDlgOK(ControlRef rootControl);
void ClefDlgCancel(ControlRef rootControl);
void SymbolDlgCancel(ControlRef rootControl);

// The list definition procedures and their parts.
void clefListProc(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t dataOffset, int16_t dataLen,
                  ListHandle list);
void symbolListProc(int16_t message, Boolean selected, Rect* cellRect, Cell cell, int16_t dataOffset,
                    int16_t dataLen, ListHandle list);
void clefListDraw(Boolean selected, Rect* cellRect, Cell cell, int16_t dataLen, ListHandle list);
void symbolListDraw(Boolean selected, Rect* cellRect, Cell cell, int16_t dataLen, ListHandle list);
void clefListHighlight(const Rect* cellRect);
void symbolListHighlight(const Rect* cellRect);
void clefListClose(ListHandle list);
void symbolListClose(ListHandle list);

// How many symbols the open symbol list owns (0 once it is closed).
int SymbolListOwnedSymbols();
