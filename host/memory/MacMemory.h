// Pointer blocks and relocatable handles, the two kinds of memory the program's code allocates.
//
// A pointer block never moves: it is resized in place or not at all, so every block reserves
// address space well beyond its size when it is made and commits pages as it grows. A handle is a
// pointer to a master pointer; its block may move when it is resized, unless it is locked.
#pragma once
#include <cstddef>

#include "host/core/MacTypes.h"

typedef long Size;

// Result of the last memory call made by this thread.
OSErr MemError();

Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);
// Resizes the block in place; MemError() is memFullErr and the block unchanged when it cannot.
void SetPtrSize(Ptr p, Size newSize);

Handle NewHandle(Size size);
Handle NewHandleClear(Size size);
void DisposeHandle(Handle h);
Size GetHandleSize(Handle h);
// Resizes the handle's block; an unlocked block may move, a locked one grows only in place.
void SetHandleSize(Handle h, Size newSize);
void HLock(Handle h);
void HUnlock(Handle h);
bool HIsLocked(Handle h);
// Replaces *h by a new unlocked handle holding a copy of the old one's data.
OSErr HandToHand(Handle* h);
