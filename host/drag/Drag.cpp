// Drops of files on host windows, handed to the program's receive handlers as Drag Manager items.
#include "host/drag/Drag.h"

#include <sys/xattr.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <set>

#include "host/events/CarbonEvents.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"

// One drop while it is being delivered. Dropped keeps it on its stack and passes its address to
// the handlers as the DragRef, so a reference is good only until Dropped returns.
struct OpaqueDragRef {
  struct Flavor {
    FlavorType type;
    std::vector<uint8_t> data;
  };
  struct Item {
    DragItemRef reference;
    std::vector<Flavor> flavors;
  };
  std::vector<Item> items;
  Point mouse;
  UInt32 modifiers = 0;
};

namespace {

// Item reference numbers are not the item indexes, so the two are not mixed up unnoticed.
constexpr DragItemRef kFirstItemReference = 0x1001;

struct ReceiveHandler {
  DragReceiveHandlerUPP handler;
  WindowRef window;
  void* refCon;
};

// Allocated once and never freed, so the list outlives static destruction at exit.
std::vector<ReceiveHandler>& Handlers() {
  static auto* handlers = new std::vector<ReceiveHandler>;
  return *handlers;
}

// Addresses of the drags now being delivered. The Drag Manager calls below look a DragRef up here
// before following it, so a reference kept after its drop yields badDragRefErr instead of a read
// of a dead stack frame.
std::set<DragRef>& LiveDrags() {
  static auto* drags = new std::set<DragRef>;
  return *drags;
}

// A four-character code the program left on a file (its type or creator mark), else 0.
OSType FileCode(const std::string& path, const char* attribute) {
  unsigned char text[4];
  // getxattr returns -1 for a missing attribute or one longer than the buffer, and a smaller count
  // for a shorter one; all of these give 0.
  if (getxattr(path.c_str(), attribute, text, sizeof text) != ssize_t(sizeof text)) return 0;
  // The first byte becomes the highest, as in a four-character constant: the bytes T, E, X, T give
  // 0x54455854.
  return (OSType(text[0]) << 24) | (OSType(text[1]) << 16) | (OSType(text[2]) << 8) | OSType(text[3]);
}

OpaqueDragRef::Item MakeItem(const std::string& path, DragItemRef reference) {
  OpaqueDragRef::Item item;
  item.reference = reference;
  HFSFlavor hfs;
  OSErr err = host::FSSpecFromPath(path, &hfs.fileSpec);
  // fnfErr is accepted as well, so a path whose file is not found still gets an 'hfs ' flavor.
  // After another error the item carries 'furl' alone, which is then flavor 1.
  if (err == noErr || err == fnfErr) {
    hfs.fileType = FileCode(path, "user.kantelo.type");
    hfs.fileCreator = FileCode(path, "user.kantelo.creator");
    std::vector<uint8_t> data(sizeof hfs);
    std::memcpy(data.data(), &hfs, sizeof hfs);
    item.flavors.push_back({kDragFlavorTypeHFS, std::move(data)});
  }
  QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
  item.flavors.push_back({kDragFlavorTypeFileURL, std::vector<uint8_t>(url.begin(), url.end())});
  return item;
}

// The drop hook: builds the drag from the paths, offers it to the handlers in order and returns
// whether one took it.
bool Dropped(WindowRef window, const std::vector<std::string>& paths, Point global) {
  OpaqueDragRef drag;
  drag.mouse = global;
  // Read once here, so all handlers of this drop see the same modifiers even if a key is released
  // meanwhile.
  drag.modifiers = GetCurrentKeyModifiers();
  DragItemRef reference = kFirstItemReference;
  // References run in path order: the first path gets 0x1001, the second 0x1002.
  for (const std::string& path : paths) drag.items.push_back(MakeItem(path, reference++));
  // The window's own handlers first, then those for every window; a handler may remove itself.
  std::vector<ReceiveHandler> order;
  for (const ReceiveHandler& h : Handlers())
    if (h.window == window) order.push_back(h);
  for (const ReceiveHandler& h : Handlers())
    if (h.window == nullptr) order.push_back(h);
  // Must come before the first handler call, or the handlers' own queries would fail with
  // badDragRefErr; the erase must come before the drag leaves scope.
  LiveDrags().insert(&drag);
  bool taken = false;
  for (const ReceiveHandler& h : order) {
    // A result other than noErr only passes the drop on to the next handler.
    if (h.handler(window, h.refCon, &drag) == noErr) {
      taken = true;
      break;
    }
  }
  LiveDrags().erase(&drag);
  return taken;
}

// Keeps the window hook in step with the handler list, so it must follow each change of the list.
// With no handler left the hook is taken away.
void UpdateDropHook() {
  if (Handlers().empty())
    host::SetWindowDropHook(nullptr);
  else
    host::SetWindowDropHook(Dropped);
}

const OpaqueDragRef::Item* FindItem(DragRef drag, DragItemRef reference) {
  for (const auto& item : drag->items)
    if (item.reference == reference) return &item;
  return nullptr;
}

// Checks drag, item and flavor in that order, each with its own error. The pointer handed back
// leads into the drag's own storage and lasts no longer than the drag.
OSErr FindFlavor(DragRef drag, DragItemRef reference, FlavorType type,
                 const OpaqueDragRef::Flavor** flavor) {
  if (!LiveDrags().count(drag)) return badDragRefErr;
  const OpaqueDragRef::Item* item = FindItem(drag, reference);
  if (!item) return badDragItemErr;
  for (const auto& f : item->flavors) {
    if (f.type == type) {
      *flavor = &f;
      return noErr;
    }
  }
  return badDragFlavorErr;
}

}  // namespace

OSErr InstallReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow,
                            void* handlerRefCon) {
  if (!receiveHandler) return paramErr;
  // The refCon is not part of a handler's identity: the same handler and window with another
  // refCon is still a duplicate.
  for (const ReceiveHandler& h : Handlers())
    if (h.handler == receiveHandler && h.window == theWindow) return duplicateHandlerErr;
  Handlers().push_back({receiveHandler, theWindow, handlerRefCon});
  UpdateDropHook();
  return noErr;
}

OSErr RemoveReceiveHandler(DragReceiveHandlerUPP receiveHandler, WindowRef theWindow) {
  auto& handlers = Handlers();
  for (auto it = handlers.begin(); it != handlers.end(); ++it) {
    // At most one entry can match, since installation refuses duplicates. The erase invalidates
    // the iterator, hence the immediate return.
    if (it->handler == receiveHandler && it->window == theWindow) {
      handlers.erase(it);
      UpdateDropHook();
      return noErr;
    }
  }
  return handlerNotFoundErr;
}

// The count is clamped to 65535, the highest index a UInt16 can name.
OSErr CountDragItems(DragRef theDrag, UInt16* numItems) {
  if (!LiveDrags().count(theDrag)) return badDragRefErr;
  if (!numItems) return paramErr;
  *numItems = UInt16(std::min<size_t>(theDrag->items.size(), 0xFFFF));
  return noErr;
}

OSErr GetDragItemReferenceNumber(DragRef theDrag, UInt16 index, DragItemRef* theItemRef) {
  if (!LiveDrags().count(theDrag)) return badDragRefErr;
  if (!theItemRef) return paramErr;
  // Indexes start at 1, so 0 is refused here before the subtraction below could wrap.
  if (index < 1 || index > theDrag->items.size()) return badDragItemErr;
  *theItemRef = theDrag->items[index - 1].reference;
  return noErr;
}

OSErr CountDragItemFlavors(DragRef theDrag, DragItemRef theItemRef, UInt16* numFlavors) {
  if (!LiveDrags().count(theDrag)) return badDragRefErr;
  const OpaqueDragRef::Item* item = FindItem(theDrag, theItemRef);
  if (!item) return badDragItemErr;
  if (!numFlavors) return paramErr;
  *numFlavors = UInt16(item->flavors.size());
  return noErr;
}

OSErr GetFlavorType(DragRef theDrag, DragItemRef theItemRef, UInt16 index, FlavorType* theType) {
  if (!LiveDrags().count(theDrag)) return badDragRefErr;
  const OpaqueDragRef::Item* item = FindItem(theDrag, theItemRef);
  if (!item) return badDragItemErr;
  if (!theType) return paramErr;
  if (index < 1 || index > item->flavors.size()) return badDragFlavorErr;
  *theType = item->flavors[index - 1].type;
  return noErr;
}

OSErr GetFlavorDataSize(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, Size* dataSize) {
  const OpaqueDragRef::Flavor* flavor = nullptr;
  OSErr err = FindFlavor(theDrag, theItemRef, theType, &flavor);
  if (err != noErr) return err;
  if (!dataSize) return paramErr;
  *dataSize = Size(flavor->data.size());
  return noErr;
}

OSErr GetFlavorData(DragRef theDrag, DragItemRef theItemRef, FlavorType theType, void* dataPtr,
                    Size* dataSize, UInt32 dataOffset) {
  const OpaqueDragRef::Flavor* flavor = nullptr;
  OSErr err = FindFlavor(theDrag, theItemRef, theType, &flavor);
  if (err != noErr) return err;
  // A null buffer is allowed with a size of 0; the call then copies nothing and reports 0 bytes.
  if (!dataSize || *dataSize < 0 || (*dataSize > 0 && !dataPtr)) return paramErr;
  // An offset equal to the size is still valid and yields 0 bytes, so a reader going piece by
  // piece ends without an error.
  if (dataOffset > flavor->data.size()) return cantGetFlavorErr;
  // The copy stops at the end of the flavor: from an 80-byte HFSFlavor, offset 76 with room for 16
  // copies 4.
  size_t n = std::min<size_t>(size_t(*dataSize), flavor->data.size() - dataOffset);
  if (n > 0) std::memcpy(dataPtr, flavor->data.data() + dataOffset, n);
  *dataSize = Size(n);
  return noErr;
}

OSErr GetDragMouse(DragRef theDrag, Point* mouse, Point* globalPinnedMouse) {
  if (!LiveDrags().count(theDrag)) return badDragRefErr;
  if (mouse) *mouse = theDrag->mouse;
  // No pinning is worked out: both results are the drop point.
  if (globalPinnedMouse) *globalPinnedMouse = theDrag->mouse;
  return noErr;
}

OSErr GetDragModifiers(DragRef theDrag, SInt16* modifiers, SInt16* mouseDownModifiers,
                       SInt16* mouseUpModifiers) {
  if (!LiveDrags().count(theDrag)) return badDragRefErr;
  // All three results come from the one snapshot taken at the drop, cut to 16 bits.
  if (modifiers) *modifiers = SInt16(theDrag->modifiers);
  if (mouseDownModifiers) *mouseDownModifiers = SInt16(theDrag->modifiers);
  if (mouseUpModifiers) *mouseUpModifiers = SInt16(theDrag->modifiers);
  return noErr;
}

namespace host {

bool SyntheticDrop(WindowRef window, const std::vector<std::string>& paths, Point where) {
  QWidget* widget = WindowContentWidget(window);
  if (!widget) return false;
  QMimeData mime;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
  // The events refer to this object without owning it. sendEvent returns after delivery, so a
  // local is enough for both.
  mime.setUrls(urls);
  // As on screen: the drag enters the window first (Qt delivers a drop only to the widget that
  // accepted the drag's entry), then it is dropped.
  QPoint local(where.h, where.v);
  QDragEnterEvent enter(local, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  // Starts refused, so isAccepted afterwards reflects what the receiving side decided; the drop
  // below does the same.
  enter.ignore();
  QCoreApplication::sendEvent(widget, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(local), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  drop.ignore();
  QCoreApplication::sendEvent(widget, &drop);
  return drop.isAccepted();
}

}  // namespace host
