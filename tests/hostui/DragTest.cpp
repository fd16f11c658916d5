// Files dropped on a window reach the drag receive handlers with their flavors.
#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <QWidget>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/drag/Drag.h"
#include "host/resources/HostResources.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"
#include "support/TestEnv.h"
#include "HostUiTestSupport.h"

namespace {

namespace fs = std::filesystem;

// What a receive handler read from one drop, the way the program's handler reads it.
struct DropRecord {
  int calls = 0;
  WindowRef window = nullptr;
  Point mouse;
  // One inner list for each dropped item. This and the vectors below grow in step, so index i
  // means the same file in all of them. Nothing clears them between drops.
  std::vector<std::vector<FlavorType>> flavorTypes;
  std::vector<std::string> hfsPaths;
  std::vector<OSType> hfsTypes;
  std::vector<Size> hfsSizes;
  std::vector<std::string> urls;
  // What the handler answers; a test sets an error here to make it refuse the drop.
  OSErr result = noErr;
};

// Walks through the items of a drop and notes what each offers. Its checks use EXPECT, so a
// failing call is reported and the walk goes on.
OSErr RecordDrop(WindowRef window, void* refCon, DragRef drag) {
  auto* record = static_cast<DropRecord*>(refCon);
  record->calls++;
  record->window = window;
  GetDragMouse(drag, &record->mouse, nullptr);
  UInt16 count = 0;
  EXPECT_EQ(CountDragItems(drag, &count), noErr);
  // Items and flavors are both counted from 1. The index only serves to ask for the item's
  // reference, which the later calls need.
  for (UInt16 i = 1; i <= count; i++) {
    DragItemRef item = 0;
    EXPECT_EQ(GetDragItemReferenceNumber(drag, i, &item), noErr);
    UInt16 flavors = 0;
    EXPECT_EQ(CountDragItemFlavors(drag, item, &flavors), noErr);
    std::vector<FlavorType> types;
    for (UInt16 f = 1; f <= flavors; f++) {
      FlavorType type = 0;
      EXPECT_EQ(GetFlavorType(drag, item, f, &type), noErr);
      types.push_back(type);
    }
    record->flavorTypes.push_back(types);
    HFSFlavor hfs;
    // Goes in as the room in the buffer and comes back as the number of bytes delivered.
    Size size = sizeof hfs;
    EXPECT_EQ(GetFlavorData(drag, item, kDragFlavorTypeHFS, &hfs, &size, 0), noErr);
    record->hfsSizes.push_back(size);
    std::string path;
    EXPECT_EQ(host::PathFromFSSpec(hfs.fileSpec, &path), noErr);
    record->hfsPaths.push_back(path);
    record->hfsTypes.push_back(hfs.fileType);
    // The length of a URL isn't known beforehand, so its size is asked first and the string made
    // to fit.
    Size urlSize = 0;
    EXPECT_EQ(GetFlavorDataSize(drag, item, kDragFlavorTypeFileURL, &urlSize), noErr);
    std::string url(size_t(urlSize), '\0');
    EXPECT_EQ(GetFlavorData(drag, item, kDragFlavorTypeFileURL, url.data(), &urlSize, 0), noErr);
    record->urls.push_back(url);
  }
  return record->result;
}

class Drops : public testing::Test {
 protected:
  void SetUp() override {
    hostui::UseTestResources("ae");
    target_ = GetNewCWindow(700, nullptr, kFirstWindowOfClass);
    other_ = GetNewCWindow(701, nullptr, kFirstWindowOfClass);
    ASSERT_NE(target_, nullptr);
    ASSERT_NE(other_, nullptr);
    folder_ = testenv::MakeTempFolder("drop");
  }
  void TearDown() override {
    // Either handler may be installed or not, depending on the test. Removing one that isn't there
    // only returns an error, which is ignored. The records they point to are locals of the test
    // and are gone by now.
    RemoveReceiveHandler(RecordDrop, nullptr);
    RemoveReceiveHandler(RecordDrop, target_);
    DisposeWindow(target_);
    DisposeWindow(other_);
  }
  // Each file gets the same three bytes whatever its extension.
  std::string File(const std::string& name) {
    fs::path path = folder_ / name;
    std::ofstream(path) << "II*";
    return path.string();
  }
  WindowRef target_ = nullptr;
  WindowRef other_ = nullptr;
  fs::path folder_;
};

TEST_F(Drops, DroppedFilesArriveWithTheirFlavors) {
  // The second name has 74 characters, more than the 63 an FSSpec name can hold, yet the full path
  // must come back from the spec.
  std::vector<std::string> files = {File("Page 1.TIF"), File(std::string(70, 'p') + ".pdf"),
                                    File("no extension")};
  const char tiff[4] = {'T', 'I', 'F', 'F'};
  // Not every file system takes user attributes. The type check at the end runs only if this one
  // could be written.
  bool marked = setxattr(files[2].c_str(), "user.kantelo.type", tiff, 4, 0) == 0;
  DropRecord record;
  ASSERT_EQ(InstallReceiveHandler(RecordDrop, nullptr, &record), noErr);
  EXPECT_EQ(InstallReceiveHandler(RecordDrop, nullptr, &record), duplicateHandlerErr);

  Point where;
  where.h = 30;
  where.v = 40;
  EXPECT_TRUE(host::SyntheticDrop(target_, files, where));
  ASSERT_EQ(record.calls, 1);
  EXPECT_EQ(record.window, target_);
  // The drop point is given relative to the window's content, but handlers are told the mouse
  // position in global coordinates.
  QPoint global = host::WindowContentWidget(target_)->mapToGlobal(QPoint(30, 40));
  EXPECT_EQ(record.mouse.h, global.x());
  EXPECT_EQ(record.mouse.v, global.y());
  ASSERT_EQ(record.hfsPaths.size(), 3u);
  for (size_t i = 0; i < files.size(); i++) {
    EXPECT_EQ(record.flavorTypes[i], (std::vector<FlavorType>{kDragFlavorTypeHFS, kDragFlavorTypeFileURL}));
    EXPECT_EQ(record.hfsPaths[i], files[i]);
    // HFSFlavor is two 4-byte codes, 2 bytes of flags and a 70-byte FSSpec, 80 in all. Padding
    // between the fields would change the size.
    EXPECT_EQ(record.hfsSizes[i], 80);
    EXPECT_EQ(record.urls[i].rfind("file:///", 0), 0u);
  }
  // The space is escaped as %20. The path brings its own leading slash, which makes the third one
  // after "file:".
  EXPECT_EQ(record.urls[0], "file://" + folder_.string() + "/Page%201.TIF");
  // Without the attribute the type is 0, even though the name ends in .TIF.
  EXPECT_EQ(record.hfsTypes[0], 0u);
  if (marked) {
    EXPECT_EQ(record.hfsTypes[2], FOUR_CHAR_CODE("TIFF"));
  }
}

TEST_F(Drops, WindowHandlersComeFirstAndARefusedDropIsNotTaken) {
  DropRecord own, every;
  own.result = dragNotAcceptedErr;
  ASSERT_EQ(InstallReceiveHandler(RecordDrop, target_, &own), noErr);
  Point where;
  // Only the window's handler, and it refuses.
  EXPECT_FALSE(host::SyntheticDrop(target_, {File("a.tif")}, where));
  EXPECT_EQ(own.calls, 1);
  // A handler for every window runs after the window's own one.
  ASSERT_EQ(InstallReceiveHandler(RecordDrop, nullptr, &every), noErr);
  // The window's own handler refuses again, but the drop counts as taken because the second
  // handler accepts it.
  EXPECT_TRUE(host::SyntheticDrop(target_, {File("b.tif")}, where));
  EXPECT_EQ(own.calls, 2);
  EXPECT_EQ(every.calls, 1);
  // The other window has no handler of its own.
  EXPECT_TRUE(host::SyntheticDrop(other_, {File("c.tif")}, where));
  EXPECT_EQ(own.calls, 2);
  EXPECT_EQ(every.calls, 2);
  EXPECT_EQ(every.window, other_);
  // Removed handlers get nothing; with none left, windows take no drops.
  EXPECT_EQ(RemoveReceiveHandler(RecordDrop, target_), noErr);
  EXPECT_EQ(RemoveReceiveHandler(RecordDrop, target_), handlerNotFoundErr);
  EXPECT_EQ(RemoveReceiveHandler(RecordDrop, nullptr), noErr);
  EXPECT_FALSE(host::SyntheticDrop(target_, {File("d.tif")}, where));
  // Two calls each from the drops before; the last drop reached neither.
  EXPECT_EQ(own.calls + every.calls, 4);
}

// Reads past the end, unknown items and flavors, and pieces of a flavor.
OSErr ProbeDrop(WindowRef, void* refCon, DragRef drag) {
  auto* errors = static_cast<std::vector<OSErr>*>(refCon);
  DragItemRef item = 0;
  // The drop has a single file, so index 2 is past the end, and 0 lies below the first index.
  errors->push_back(GetDragItemReferenceNumber(drag, 2, &item));
  errors->push_back(GetDragItemReferenceNumber(drag, 0, &item));
  GetDragItemReferenceNumber(drag, 1, &item);
  FlavorType type;
  // Each file offers two flavors, so the third doesn't exist.
  errors->push_back(GetFlavorType(drag, item, 3, &type));
  Size size = 0;
  errors->push_back(GetFlavorDataSize(drag, item, FOUR_CHAR_CODE("TEXT"), &size));
  errors->push_back(GetFlavorDataSize(drag, item + 100, kDragFlavorTypeHFS, &size));
  // The URL in two pieces.
  Size whole = 0;
  GetFlavorDataSize(drag, item, kDragFlavorTypeFileURL, &whole);
  char first[8], rest[512];
  Size n1 = sizeof first, n2 = sizeof rest;
  errors->push_back(GetFlavorData(drag, item, kDragFlavorTypeFileURL, first, &n1, 0));
  errors->push_back(GetFlavorData(drag, item, kDragFlavorTypeFileURL, rest, &n2, 8));
  EXPECT_EQ(n1, 8);
  EXPECT_EQ(n1 + n2, whole);
  EXPECT_EQ(std::string(first, 8), "file:///");
  errors->push_back(GetFlavorData(drag, item, kDragFlavorTypeFileURL, rest, &n2, UInt32(whole + 1)));
  return noErr;
}

TEST_F(Drops, FlavorReadsAreChecked) {
  std::vector<OSErr> errors;
  ASSERT_EQ(InstallReceiveHandler(ProbeDrop, nullptr, &errors), noErr);
  Point where;
  EXPECT_TRUE(host::SyntheticDrop(target_, {File("a.tif")}, where));
  RemoveReceiveHandler(ProbeDrop, nullptr);
  // The codes stand in the order ProbeDrop pushes them, so a new probe there needs its entry at
  // the same place here.
  EXPECT_EQ(errors, (std::vector<OSErr>{badDragItemErr, badDragItemErr, badDragFlavorErr, badDragFlavorErr,
                                        badDragItemErr, noErr, noErr, cantGetFlavorErr}));
  // A drag reference is good only during the drop.
  UInt16 count = 0;
  // The address belongs to no drag, and the call has to find that out without following it.
  EXPECT_EQ(CountDragItems(reinterpret_cast<DragRef>(&errors), &count), badDragRefErr);
}

}  // namespace
