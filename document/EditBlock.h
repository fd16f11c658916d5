// Loading the edit block: the object selected, or the insertion point at the caret.
//
// Main thread only.
#pragma once
#include <cstdint>

// The template of an object class (0-7) and how many bytes it holds.
uint8_t* editTemplate(int objectClass);
int32_t editTemplateCapacity(int objectClass);

// The length of the object in the edit block, or -1 when the edit block holds none or its length
// runs past the buffer it stands in (a template or a spare buffer).
int32_t editBlockObjectLength();

// Loads the edit block from the selected row `selrectn`, or, with nothing selected, prepares
// the insertion point at the caret (`irectx1`, `crectx1`, `currStave`). A selected row whose
// object does not lie wholly in its channel is refused: false with `editrectn` -1. False also
// when there is neither a selection nor an object near the caret. Unless `keepTemplates`, the
// note and rest templates are made ready for a new entry in the keypad's voice.
bool seteditBlock(bool keepTemplates);

// The page-image zoom in percent; a zoom of 0 keeps the last valid one (100 before any).
double pageImageZoomPercent();
