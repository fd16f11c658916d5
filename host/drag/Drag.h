// The receiving side of the Drag Manager: receive handlers for drops on windows, and the dragged
// items with their flavors. Files dropped on a host window (host::SetWindowDropHook) become one
// drag item each, with two flavors: 'hfs ' (an HFSFlavor whose FSSpec names the file, FileSpec.h;
// its type and creator are the codes the program marked the file with, else 0) and 'furl' (the
// file's URL, "file:///..."). Main thread.
#pragma once
#include <string>
#include <vector>

#include "host/core/FileSpec.h"
#include "host/core/HostTypes.h"
#include "host/memory/MacMemory.h"

#pragma pack(push, 2)
struct HFSFlavor {
  OSType fileType = 0;
  OSType fileCreator = 0;
  uint16_t fdFlags = 0;
  FSSpec fileSpec;
};
#pragma pack(pop)
static_assert(sizeof(HFSFlavor) == 80, "an HFSFlavor is 80 bytes");

enum : FlavorType {
  kDragFlavorTypeHFS = FOUR_CHAR_CODE("hfs "),
  flavorTypeHFS = FOUR_CHAR_CODE("hfs "),
  kDragFlavorTypeFileURL = FOUR_CHAR_CODE("furl"),
};

enum : OSErr {
  badDragRefErr = -1850,
  badDragItemErr = -1851,
  badDragFlavorErr = -1852,
  duplicateFlavorErr = -1853,
  cantGetFlavorErr = -1854,
  duplicateHandlerErr = -1855,
  handlerNotFoundErr = -1856,
  dragNotAcceptedErr = -1857,
};

typedef OSErr (*DragReceiveHandlerProcPtr)(WindowRef theWindow, void* handlerRefCon, DragRef theDrag);
typedef DragReceiveHandlerProcPtr DragReceiveHandlerUPP;
inline DragReceiveHandlerUPP NewDragReceiveHandlerUPP(DragReceiveHandlerProcPtr proc) { return proc; }
inline void DisposeDragReceiveHandlerUPP(DragReceiveHandlerUPP) {}

// Installs a receive handler for drops on one window, or on every window when theWindow is null.
// The same handler twice for the same window: duplicateHandlerErr. On a drop, the window's own
// handlers run first, then those for every window, each in installation order, until one returns
// noErr (the drop is taken); the others' errors refuse it.
OSErr InstallReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow,
                            void* handlerRefCon);
// handlerNotFoundErr when that handler is not installed for theWindow.
OSErr RemoveReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow);

// Items are numbered from 1; their reference numbers are what the flavor calls take.
OSErr CountDragItems(DragRef theDrag, UInt16* numItems);
OSErr GetDragItemReferenceNumber(DragRef theDrag, UInt16 index, DragItemRef* theItemRef);
OSErr CountDragItemFlavors(DragRef theDrag, DragItemRef theItemRef, UInt16* numFlavors);
// Flavors are numbered from 1 ('hfs ' first, then 'furl').
OSErr GetFlavorType(DragRef theDrag, DragItemRef theItemRef, UInt16 index, FlavorType* theType);
OSErr GetFlavorDataSize(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, Size* dataSize);
// Copies at most *dataSize bytes from dataOffset on and sets *dataSize to the bytes copied;
// cantGetFlavorErr for an offset past the end.
OSErr GetFlavorData(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, void* dataPtr,
                    Size* dataSize, UInt32 dataOffset);
// The drop point in global coordinates (both arguments may be null).
OSErr GetDragMouse(DragRef theDrag, Point* mouse, Point* globalPinnedMouse);
// The keyboard modifiers held at the drop (cmdKey, shiftKey, optionKey, controlKey).
OSErr GetDragModifiers(DragRef theDrag, SInt16* modifiers, SInt16* mouseDownModifiers,
                       SInt16* mouseUpModifiers);

namespace host {

// Drops files on a window as a person would (through the window's widget and its drop hook):
// `paths` are absolute UTF-8 paths, `where` is in the window's local coordinates. True when a
// receive handler took the drop. For tests and scripted runs.
bool SyntheticDrop(WindowRef window, const std::vector<std::string>& paths, Point where);

}  // namespace host
