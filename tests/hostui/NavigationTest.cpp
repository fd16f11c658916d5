// Open and save dialogs: answered by a script (path and kind), cancelled, and run by a person on
// the real file dialog; the custom area's items and the event procedure's messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <QLineEdit>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/appleevents/AppleEvents.h"
#include "host/core/FileSpec.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/navigation/Navigation.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"
#include "support/TestEnv.h"
#include "HostUiTestSupport.h"

namespace fs = std::filesystem;

namespace {

using hostui::FromCF;
using hostui::MakePString;
using hostui::PString;
using hostui::ToCF;

// What the event procedure saw.
struct NavLog {
  // Every message in order of arrival, so a test can compare the whole sequence.
  std::vector<NavEventCallbackMessage> messages;
  std::vector<std::string> popupNames;
  // Copies of the records, because the tests read them after the dialog has finished running.
  std::vector<EventRecord> events;
  std::vector<DialogItemIndex> itemsPressed;
  // Number of the first item added to the custom area, as the dialog reports it during
  // kNavCBStart.
  UInt16 firstItem = 0;
  Rect customArea;
  // Item list for the custom area, owned by the test: filled before the dialog runs and disposed
  // after the dialog is.
  Handle customList = nullptr;
  bool proposeName = false;
};

// Only records. The data pointer is the NavLog given when the dialog was created, and for a pop-up
// choice the event parameter points to the chosen menu item.
void OpenEventProc(NavEventCallbackMessage message, NavCBRecPtr parms, void* data) {
  auto* log = static_cast<NavLog*>(data);
  log->messages.push_back(message);
  if (message == kNavCBPopupMenuSelect)
    log->popupNames.push_back(PString(static_cast<NavMenuItemSpec*>(parms->eventData.eventDataParms.param)->menuItemName));
}

// Plays the program's part in a save dialog: sizes the custom area, adds its items and proposes a
// name at the start, then works out which item each press hit.
void SaveEventProc(NavEventCallbackMessage message, NavCBRecPtr parms, void* data) {
  auto* log = static_cast<NavLog*>(data);
  log->messages.push_back(message);
  switch (message) {
    case kNavCBCustomize:
      // An edge is filled in only while it is zero, so one already settled is left alone. A top of
      // 100 gives a bottom of 160.
      if (parms->customRect.bottom == 0) parms->customRect.bottom = int16_t(parms->customRect.top + 60);
      if (parms->customRect.right == 0) parms->customRect.right = int16_t(parms->customRect.left + 500);
      break;
    case kNavCBStart: {
      // Recorded at the start, after the size has been asked for, so a test can check item
      // positions against the area really granted.
      log->customArea = parms->customRect;
      ASSERT_EQ(NavCustomControl(parms->context, kNavCtlAddControlList, log->customList), noErr);
      ASSERT_EQ(NavCustomControl(parms->context, kNavCtlGetFirstControlID, &log->firstItem), noErr);
      // ToCF gives this procedure its own reference, which it releases once the dialog has been
      // handed the name.
      CFStringRef name = ToCF(u"Sonata.opt");
      NavCustomControl(parms->context, kNavCtlSetEditFileName, const_cast<void*>(static_cast<const void*>(name)));
      CFRelease(name);
      break;
    }
    case kNavCBPopupMenuSelect:
      log->popupNames.push_back(PString(static_cast<NavMenuItemSpec*>(parms->eventData.eventDataParms.param)->menuItemName));
      break;
    case kNavCBEvent: {
      EventRecord* event = parms->eventData.eventDataParms.event;
      log->events.push_back(*event);
      if (event->what == mouseDown) {
        // As the program does: the item under the pointer, in window-local coordinates.
        QWidget* content = host::WindowContentWidget(parms->window);
        QPoint local = content->mapFromGlobal(QPoint(event->where.h, event->where.v));
        // QPoint holds x then y while Point takes vertical first, so the two are swapped here. The
        // index returned counts from zero, hence the 1 added below.
        DialogItemIndex index = FindDialogItem(GetDialogFromWindow(parms->window), Point{int16_t(local.y()), int16_t(local.x())});
        log->itemsPressed.push_back(DialogItemIndex(index + 1));
      }
      break;
    }
    default:
      break;
  }
}

// Returning true keeps a file in the list. The expectations inside also check that the filter is
// given file specifications and is not asked about folders.
Boolean OnlyTiffs(AEDesc* item, void* info, void*, NavFilterModes) {
  EXPECT_EQ(item->descriptorType, typeFSS);
  EXPECT_FALSE(static_cast<NavFileOrFolderInfo*>(info)->isFolder);
  FSSpec spec;
  std::string path;
  if (AEGetDescData(item, &spec, sizeof spec) != noErr || host::PathFromFSSpec(spec, &path) != noErr) return false;
  // The length test keeps size() - 4 from wrapping round on a short path. The comparison is
  // case-sensitive, so a name ending in .TIF is turned away.
  return path.size() > 4 && path.compare(path.size() - 4, 4, ".tif") == 0;
}

class NavigationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostui::UseTestResources("ui");
    host::script::ClearAnswers();
    folder_ = testenv::MakeTempFolder("nav");
    // The picker test waits for these three files to appear and expects just the one ending in
    // .tif to show, so adding or renaming files here affects it. Each stream closes at the end of
    // its statement, so the contents are on disk at once.
    for (const char* name : {"page.tif", "score.opt", "notes.txt"}) std::ofstream(folder_ / name) << "data";
    // Names and types are paired by position. The tests rely on the order: TIFF sits at index 2,
    // which is entry 3 in a script answer.
    const char* names[] = {"All readable documents", "Kantelo scores", "TIFF images", "PDF documents"};
    OSType types[] = {FOUR_CHAR_CODE("ALL "), FOUR_CHAR_CODE("SCMS"), FOUR_CHAR_CODE("TIFF"), FOUR_CHAR_CODE("PDF ")};
    for (int i = 0; i < 4; ++i) {
      kinds_[i].menuCreator = kNavGenericSignature;
      kinds_[i].menuType = types[i];
      MakePString(names[i], kinds_[i].menuItemName);
    }
  }
  void TearDown() override { host::script::ClearAnswers(); }

  // Makes an open dialog offering the four kinds and logging to the given NavLog, which must
  // outlive it. The caller disposes of the dialog.
  NavDialogRef MakeOpen(NavLog* log, NavObjectFilterUPP filter = nullptr) {
    NavDialogCreationOptions options;
    EXPECT_EQ(NavGetDefaultDialogCreationOptions(&options), noErr);
    options.optionFlags |= kNavDontAddTranslateItems;
    // This flips the flag rather than clearing it, so stationery ends up off only if the default
    // options had it on.
    options.optionFlags ^= kNavAllowStationery;
    // The kinds belong to the fixture, so they stay valid for as long as the test uses the dialog.
    options.popupItems = kinds_;
    options.popupItemCount = 4;
    NavDialogRef dialog = nullptr;
    EXPECT_EQ(NavCreateGetFileDialog(&options, nullptr, OpenEventProc, nullptr, filter, log, &dialog), noErr);
    return dialog;
  }

  fs::path folder_;
  NavMenuItemSpec kinds_[4];
};

TEST_F(NavigationTest, AnOpenDialogAnsweredByTheScriptGivesThePathAndKind) {
  // The answer holds a cancel flag, a path and a kind counted from 1. Kind 3 therefore comes back
  // as index 2, "TIFF images". It must be queued before the dialog runs.
  host::script::QueueFileAnswer({false, (folder_ / "page.tif").string(), 3});
  NavLog log;
  NavDialogRef dialog = MakeOpen(&log);
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  EXPECT_EQ(NavDialogGetUserAction(dialog), kNavUserActionOpen);
  EXPECT_EQ(host::NavDialogKindIndex(dialog), 2);
  ASSERT_EQ(log.popupNames.size(), 1u);
  EXPECT_EQ(log.popupNames[0], "TIFF images");
  // The kind is announced before the accept message, so the program already knows it when the
  // choice is accepted. kNavCBTerminate closes the sequence.
  std::vector<NavEventCallbackMessage> order{kNavCBCustomize, kNavCBStart, kNavCBEvent, kNavCBPopupMenuSelect,
                                             kNavCBAccept, kNavCBTerminate};
  EXPECT_EQ(log.messages, order);
  EXPECT_FALSE(IsWindowVisible(NavDialogGetWindow(dialog)));  // never shown

  NavReplyRecord reply;
  ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
  EXPECT_TRUE(reply.validRecord);
  long count = 0;
  NavReplyCountItems(&reply, &count);
  ASSERT_EQ(count, 1);
  std::string path;
  ASSERT_EQ(NavReplyGetItemPath(&reply, 1, &path), noErr);
  EXPECT_EQ(path, (folder_ / "page.tif").string());
  // Reply items count from 1, so with one file chosen, asking for item 2 must fail.
  EXPECT_NE(NavReplyGetItemPath(&reply, 2, &path), noErr);
  // The same through the Apple-event calls: one file specification.
  ASSERT_EQ(AECountItems(&reply.selection, &count), noErr);
  EXPECT_EQ(count, 1);
  FSSpec spec;
  AEKeyword keyword = 0;
  DescType type = 0;
  Size size = 0;
  ASSERT_EQ(AEGetNthPtr(&reply.selection, 1, typeFSS, &keyword, &type, &spec, sizeof spec, &size), noErr);
  EXPECT_EQ(PString(spec.name), "page.tif");
  NavDisposeReply(&reply);
  NavDialogDispose(dialog);
}

TEST_F(NavigationTest, ACancelledDialogGivesNoReply) {
  // With the cancel flag set, path and kind are left empty.
  host::script::QueueFileAnswer({true, "", 0});
  NavLog log;
  NavDialogRef dialog = MakeOpen(&log);
  // Cancelling is not an error of the run itself: it returns noErr, and the cancellation shows in
  // the user action and in the reply's result.
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  EXPECT_EQ(NavDialogGetUserAction(dialog), kNavUserActionCancel);
  NavReplyRecord reply;
  EXPECT_EQ(NavDialogGetReply(dialog, &reply), userCanceledErr);
  EXPECT_FALSE(reply.validRecord);
  EXPECT_EQ(log.messages.back(), kNavCBTerminate);
  // Cancel stands where accept would have been, just before the closing kNavCBTerminate.
  EXPECT_EQ(log.messages[log.messages.size() - 2], kNavCBCancel);
  NavDialogDispose(dialog);
}

TEST_F(NavigationTest, ASaveDialogAnsweredByTheScriptGivesTheFolderAndName) {
  std::vector<uint8_t> list;
  // This test adds the items from a 'DITL' resource as raw bytes; the check box test further down
  // passes the same kind of list as text.
  ASSERT_TRUE(host::GetResourceBytes(FOUR_CHAR_CODE("DITL"), 202, list));
  NavLog log;
  log.customList = NewHandle(Size(list.size()));
  std::memcpy(*log.customList, list.data(), list.size());
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  CFStringRef formats[] = {ToCF(u"MIDI file"), ToCF(u"MusicXML")};
  options.popupExtension = formats;
  options.popupExtensionCount = 2;
  CFStringRef ownName = ToCF(u"Kantelo score");
  options.saveTypeName = ownName;
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(NavCreatePutFileDialog(&options, FOUR_CHAR_CODE("SCMS"), FOUR_CHAR_CODE("OKT0"), SaveEventProc, &log, &dialog),
            noErr);
  // Released before the dialog runs, yet "MusicXML" is still expected from the pop-up, so the
  // dialog has to hold on to the strings itself.
  for (CFStringRef s : formats) CFRelease(s);
  CFRelease(ownName);
  // The test makes no "out" folder beforehand; the dialog is expected to split this path into a
  // folder and a file name.
  host::script::QueueFileAnswer({false, (folder_ / "out" / "Sonata.xml").string(), 3});
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  // The procedure's items are numbered from 1, so item 2 below is the second entry of the added
  // list.
  EXPECT_EQ(log.firstItem, 1);
  DialogRef items = GetDialogFromWindow(NavDialogGetWindow(dialog));
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(CountDITL(items), 4);
  DialogItemType type;
  Handle itemHandle;
  Rect box;
  GetDialogItem(items, 2, &type, &itemHandle, &box);
  EXPECT_EQ(type, kCheckBoxDialogItem);
  // In window coordinates, inside the custom area the procedure asked for (60 high, 500 wide).
  EXPECT_EQ(log.customArea.bottom - log.customArea.top, 60);
  EXPECT_EQ(log.customArea.right - log.customArea.left, 500);
  // The item's own top of 28 is measured from the custom area, so its place in the window is the
  // area's top plus 28.
  EXPECT_EQ(box.top, log.customArea.top + 28);
  EXPECT_EQ(box.left, log.customArea.left);
  ASSERT_EQ(log.popupNames.size(), 1u);
  EXPECT_EQ(log.popupNames[0], "MusicXML");  // entry 3: after the dialog's own entry and MIDI
  EXPECT_EQ(host::NavDialogKindIndex(dialog), 2);

  NavReplyRecord reply;
  ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
  std::string folder;
  ASSERT_EQ(NavReplyGetItemPath(&reply, 1, &folder), noErr);
  // For a save, the reply's one item is the folder, and the file name comes separately in
  // saveFileName.
  EXPECT_EQ(folder, (folder_ / "out").string());
  ASSERT_NE(reply.saveFileName, nullptr);
  EXPECT_EQ(FromCF(reply.saveFileName), u"Sonata.xml");
  EXPECT_FALSE(reply.replacing);
  EXPECT_EQ(NavCompleteSave(&reply, kNavTranslateInPlace), noErr);
  NavDisposeReply(&reply);
  NavDialogDispose(dialog);
  // Still the test's handle after being added to the dialog, so it is freed here, once the dialog
  // is gone.
  DisposeHandle(log.customList);
}

TEST_F(NavigationTest, APersonPicksAFileInTheRealDialogAndTheFilterHidesOthers) {
  NavLog log;
  NavDialogRef dialog = MakeOpen(&log, OnlyTiffs);
  std::string start = folder_.string();
  FSSpec startSpec;
  ASSERT_EQ(host::FSSpecFromPath(start, &startSpec), noErr);
  // Opens the dialog in the test's folder, so the rows seen depend only on the files made in
  // SetUp.
  AEDesc location;
  ASSERT_EQ(AECreateDesc(typeFSS, &startSpec, sizeof startSpec, &location), noErr);
  ASSERT_EQ(NavCustomControl(dialog, kNavCtlSetLocation, &location), noErr);
  AEDisposeDesc(&location);
  std::string picked = (folder_ / "page.tif").string();
  bool sawTiffOnly = false;
  // NavDialogRun does not return until the dialog ends, so the person's part is queued first and
  // runs inside its event loop. Capturing by reference works because this function is still on the
  // stack at that time.
  QTimer::singleShot(0, qApp, [&] {
    WindowRef window = NavDialogGetWindow(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(IsWindowVisible(window));
    auto* files = host::WindowContentWidget(window)->findChild<QFileDialog*>();
    ASSERT_NE(files, nullptr);
    // The file list fills in the background; wait for it (at most ten seconds), then look at
    // what shows.
    auto* proxy = static_cast<QSortFilterProxyModel*>(files->proxyModel());
    auto* source = static_cast<QFileSystemModel*>(proxy->sourceModel());
    QModelIndex sourceDir = source->index(QString::fromStdString(start));
    // TickCount runs at about 60 a second, which makes 600 ticks the ten seconds.
    UInt32 deadline = TickCount() + 600;
    // A nested loop keeps events flowing, which the file system model needs to deliver its rows.
    // The wait counts unfiltered rows: the filtered list could hold its single entry before the
    // other two files had even been looked at.
    host::RunModalLoop([&] { return source->rowCount(sourceDir) >= 3 || TickCount() > deadline; });
    QModelIndex dir = proxy->mapFromSource(sourceDir);
    QStringList shown;
    for (int row = 0; row < proxy->rowCount(dir); ++row) shown << proxy->index(row, 0, dir).data().toString();
    // Comparing the whole list shows both that page.tif is there and that score.opt and notes.txt
    // are hidden.
    sawTiffOnly = shown == QStringList{"page.tif"};
    // The person types the name and presses Open.
    auto* name = files->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("page.tif");
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog*>(files)->accept();
  });
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  // It starts out false, so this also fails if the queued steps stopped before reading the list.
  EXPECT_TRUE(sawTiffOnly);
  NavReplyRecord reply;
  ASSERT_EQ(NavDialogGetReply(dialog, &reply), noErr);
  std::string path;
  ASSERT_EQ(NavReplyGetItemPath(&reply, 1, &path), noErr);
  EXPECT_EQ(path, picked);
  NavDisposeReply(&reply);
  NavDialogDispose(dialog);
}

TEST_F(NavigationTest, PressingACustomCheckBoxReachesTheEventProcedure) {
  // Coordinates are top, left, bottom, right within the custom area, so the second box spans 28 to
  // 48.
  std::string list = "checkbox 4 0 24 240 \"Optimise\"\ncheckbox 28 0 48 240 \"One voice\"\n";
  NavLog log;
  log.customList = NewHandle(Size(list.size()));
  std::memcpy(*log.customList, list.data(), list.size());
  NavDialogCreationOptions options;
  NavGetDefaultDialogCreationOptions(&options);
  NavDialogRef dialog = nullptr;
  ASSERT_EQ(NavCreatePutFileDialog(&options, FOUR_CHAR_CODE("TIFF"), FOUR_CHAR_CODE("OKT0"), SaveEventProc, &log, &dialog),
            noErr);
  QString proposed;
  QTimer::singleShot(0, qApp, [&] {
    WindowRef window = NavDialogGetWindow(dialog);
    ASSERT_NE(window, nullptr);
    auto* files = host::WindowContentWidget(window)->findChild<QFileDialog*>();
    ASSERT_NE(files, nullptr);
    // Read before anything is typed, so this is the name SaveEventProc proposed during
    // kNavCBStart.
    if (auto* name = files->findChild<QLineEdit*>("fileNameEdit")) proposed = name->text();
    QCheckBox* second = nullptr;
    // The boxes are told apart by caption, as the file dialog's widgets are searched along with
    // the custom items.
    for (QCheckBox* box : host::WindowContentWidget(window)->findChildren<QCheckBox*>())
      if (box->text() == "One voice") second = box;
    ASSERT_NE(second, nullptr);
    second->click();
    EXPECT_FALSE(second->isChecked());  // the program decides what the press does
    // Ends the modal loop; without it NavDialogRun below would go on waiting for a person.
    NavCustomControl(dialog, kNavCtlCancel, nullptr);
  });
  ASSERT_EQ(NavDialogRun(dialog), noErr);
  EXPECT_EQ(proposed, "Sonata.opt");
  ASSERT_EQ(log.itemsPressed.size(), 1u);
  // The click came through as a mouse-down whose position, converted to the window, fell in index
  // 1, which is item 2.
  EXPECT_EQ(log.itemsPressed[0], 2);
  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.front().what, updateEvt);  // the custom area is drawn first
  NavDialogDispose(dialog);
  DisposeHandle(log.customList);
}

}  // namespace
