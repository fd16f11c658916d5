// The note-entry keypad palette: a floating tool window of toolbar buttons (shell/OwnToolbars.h)
// shaped like a numeric keypad (five page tabs, 18 cells, four voice buttons and the layout
// toggle) or, in its extended layout, one page of 44 cells. Each cell shows a symbol by its image
// code; a click hands the page and the button to the score editor, and a selection change sets
// the symbol flags that latch the cells the selection already has.
//
// Main thread only; drawing holds GlobalDCMutex.
#pragma once
#include <cstdint>

#include "document/EditorState.h"
#include "platform/Hook.h"
#include "shell/OwnToolbars.h"

// Keypad buttons: 0-4 the page tabs, 5-8 the voices, 9 the layout toggle, cells from 10 on.
constexpr int kQnzTabs = 0, kQnzVoices = 5, kQnzToggle = 9, kQnzFirstCell = 10;
constexpr int QnzGridSize = 18, QnzGridSizeExtended = 44;
// One cell of a page: the symbol's image code and its kind (0 independent, 1-4 exclusive
// families, 8 clears the others, 9 unavailable).
struct QnzCell {
  uint8_t image;
  uint8_t kind;
};
extern const QnzCell QnzGrids[5 * QnzGridSize + QnzGridSizeExtended];
// The cell (page, index).
const QnzCell& QnzGridCell(int page, int index);

// The symbol flags of the selection, by image code (`QnzButtOn`): editor state
// (document/EditorState.h).
inline int g_CurrQnzGrid = -1;
// The place-object request handed to the editor (`QnzMode`, `QnzCreate`, `QnzAdjust`) is editor
// state (document/EditorState.h).

void AddToOwnToolBarPal(OWNTB* array, int* count, int x, int y, int width, int height, bool toggle, int image,
                        int frameStyle);
void createKeypadButtons(bool extended);
void ShowQnzPalPage(int page);
void QnzPalClicked(int button);
bool KeyQnzPalKey(int key);
void setQnzKeypadFromSelection();
void ClearQnzButts();
void SetQnzPalVoice(int voice);
void PressQnzButt(int button, bool on);
// Clears the flags of the symbol family of a cell of kind `kind` showing `image`, as a press of
// the cell does before it sets its own flag.
void ClearFamily(int kind, int image);
void SetQnzBmp(int button, int image);
bool keypadSelected(int page);
void getQnzToolTipW(char16_t* text, int button);
void getQnzToolTipA(char* text, int button);
// Draws the keypad part of a button (tab, voice, toggle or cell) into GlobalDC.
void DrawKeypadButton(OWNTB* array, int index);
// Sets the symbol flags of one note or rest object (class 4 or 5, bytes as stored): the
// accidentals of heads first..last (none on a tablature stave), and the tie when one leads to it.
void QnzObjectFlags(const uint8_t* object, int firstHead, int lastHead, bool tablature, bool tiedBack,
                    bool flags[256]);
// The symbol pictures (18 x 18 and 36 x 18 cells) and the clef strip (23 x 58).
void LoadKeypadSymbols();

// What the keypad calls in the score editor.
inline Hook<bool(int page, int button)> DoQnzEdit{HookProvider::ScoreEditor, "DoQnzEdit",
                                                 [](int, int) { return false; }};
inline Hook<void()> PlaceObject{HookProvider::ScoreEditor, "PlaceObject", [] {}};
// Makes entry `entry` of the multiple selection the edit block; false when there is none.
inline Hook<bool(int entry)> seteditBlock{HookProvider::ScoreEditor, "seteditBlock", [](int) { return false; }};
// The edit block's object bytes as stored (null when it holds none).
inline Hook<const uint8_t*()> editBlockObject{HookProvider::ScoreEditor, "editBlockObject",
                                             [] { return static_cast<const uint8_t*>(nullptr); }};
// The selected heads of the edit block's chord (first and last index; all heads when all are
// selected) and whether it stands on a tablature stave.
inline Hook<void(int* first, int* last)> selectedHeadRange{HookProvider::ScoreEditor, "selectedHeadRange",
                                                            [](int* first, int* last) { *first = 0, *last = 31; }};
inline Hook<bool()> editBlockOnTablature{HookProvider::ScoreEditor, "editBlockOnTablature", [] { return false; }};
// A tie group of `voice` comes before the edit block's chord, back to the previous chord.
inline Hook<bool(int voice)> editBlockTiedBack{HookProvider::ScoreEditor, "editBlockTiedBack",
                                               [](int) { return false; }};
// Empties the edit block (a cancel with nothing selected).
inline Hook<void()> resetEditBlock{HookProvider::ScoreEditor, "resetEditBlock", [] {}};

// Connects the keypad to the window table, the score window's handler and the preferences.
void InstallKeypad();
