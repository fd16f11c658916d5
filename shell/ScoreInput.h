// The score window's input: the tracking of the object and stave under the pointer (which also
// keeps the page-image strip on the matching part of the page image), and the presses, pop-up
// menus and keys that select, place and change objects.
//
// Main thread only.
#pragma once
#include <cstdint>

namespace scoreinput {

// Brings the pointer tracking up to date from the pointer's position: `forced` after a page
// change or an edit (the page data reloaded, the window resized, the strip redrawn), `loadImage`
// lets the page's image be loaded when another page's image is shown.
void updateOutImage(bool forced, bool loadImage);
// The same with the pointer given: `over` says it lies over the score window, (x, y) its window
// point (pixels from the window's top-left; the score starts below the bar and the strip).
void trackPointer(bool forced, bool loadImage, bool over, int x, int y);

// The score window's click handler (the click record of shell/WindowTable.h): true when a
// pop-up menu was shown, a text was placed or performance mode is on.
bool outputClicked(int32_t* block);

// Keys (the program's key codes): `outputKey` applies a key to the single selection or to every
// object of the multiple selection, `outputKey2` is the key table for the edit block,
// `outputKeyed` the deletion keys (Delete, forward delete, Cut). True when something was done.
bool outputKey(int key);
bool outputKey2(int key);
bool outputKeyed(int key);

// A press of keypad button `position` of grid `grid` applied to the selection, or, with nothing
// selected, the keypad's object prepared for placing. Always false.
bool DoQnzEdit(int grid, int position);

// Registers what scripted runs find in the score window and its keypad: the windows "score" and
// "palette", the steps click-object, drag-object and click-keypad, the counted conditions
// "selection" and "beeps".
void RegisterScoreScripting();

// Whether quick tuplets get a bracket.
inline bool BracketTuplet = true;

}  // namespace scoreinput

// Connects the score window's tracking, click and key hooks. Called once at start-up.
void InstallScoreInput();
