// What the editor's commands (creating, attaching, placing, pasting) ask of the layers above:
// the score window's pointer, the dialogs that edit a newly attached object, and the packing of
// a guitar chord diagram, which score assembly owns. Each stays at a default that does nothing
// until its provider installs it: an attached object is then attached and nothing opens.
#pragma once
#include <cstdint>

#include "platform/Hook.h"

// Sets the score window's pointer for what is going on (placing an object, pasting).
inline Hook<void()> setPlacingPointer{HookProvider::Shell, "setOutputPtr", [] {}};

// The dialogs opened on the object just attached to a note (the edit block): the text editor,
// the fingering dialog and the chord diagram dialog.
inline Hook<void()> OpenTextEditDlg{HookProvider::Dialogs, "OpenTextEditDlg", [] {}};
inline Hook<void()> OpenFingeringDlg{HookProvider::Dialogs, "OpenFingeringDlg", [] {}};
inline Hook<void()> OpenChordDiagramDlg{HookProvider::Dialogs, "OpenChordDiagramDlg", [] {}};

// Writes a chord diagram into a guitar chord object (subtype 14): the show bit, the base fret
// (0-15) and the six strings (0-6 a fret above the base fret, 7 not played), keeping the name's
// show bit. Without it the diagram bytes stay as the object holds them.
inline Hook<void(uint8_t* object, bool showDiagram, int baseFret, const int strings[6])> packGuitarChordDiagram{
    HookProvider::Shell, "SetGuitarChordBlockSymbol", [](uint8_t*, bool, int, const int*) {}};
