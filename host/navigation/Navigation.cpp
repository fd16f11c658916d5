/*
 * Puts the classic Navigation Services calls on a Qt file dialog embedded in a host window. Create
 * registers a dialog object, NavDialogRun builds the window and runs it, and its outcome is stored
 * in the object for NavDialogGetReply to turn into Apple-event descriptors. The browser's signals,
 * a script's answer and NavCustomControl all end the dialog through Finish, and the modal loop
 * notices the finished flag. The program's callbacks may dispose the dialog while it runs, so
 * handlers look it up in g_navDialogs before using it again.
 */
#include "host/navigation/Navigation.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPointer>
#include <QSortFilterProxyModel>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "host/app/HostApp.h"
#include "host/controls/HostText.h"
#include "host/core/FileSpec.h"
#include "host/dialogs/DialogPrivate.h"
#include "host/events/CarbonEvents.h"
#include "host/quickdraw/PortImage.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"

namespace {

constexpr int kBrowserWidth = 680;
constexpr int kBrowserHeight = 420;
constexpr int kCustomMargin = 12;

using host::text::FromCF;
using host::text::FromPString;
using host::text::FromQString;
using host::text::ToCF;
using host::text::ToPString;
using host::text::ToQString;

// Takes the four bytes from the highest down and drops trailing spaces: 0x50444620, 'PDF ',
// becomes "PDF".
std::u16string TypeText(OSType type) {
  std::u16string s;
  for (int shift = 24; shift >= 0; shift -= 8) s += char16_t((type >> shift) & 0xFF);
  while (!s.empty() && s.back() == u' ') s.pop_back();
  return s;
}

// Declared ahead because the dialog structure holds a pointer to the model, while the model's body
// needs the complete structure.
class KindFilterModel;

}  // namespace

// The state behind a NavDialogRef. Create allocates it and NavDialogDispose deletes it; between
// the two its address is in g_navDialogs. The window, the items and the browser stay null until
// Build makes them.
struct OpaqueNavDialogRef {
  bool save = false;
  NavDialogOptionFlags flags = kNavDefaultNavDlogOptions;
  std::u16string title, actionLabel, cancelLabel, message;
  std::vector<NavMenuItemSpec> kinds;  // the pop-up's entries
  NavEventUPP eventProc = nullptr;
  NavObjectFilterUPP filter = nullptr;
  void* userData = nullptr;
  OSType fileType = 0;
  OSType fileCreator = 0;

  WindowRef window = nullptr;
  DialogRef items = nullptr;  // the custom area's dialog items
  // A guarded pointer: it turns null by itself if Qt deletes the browser along with its parent
  // widget.
  QPointer<QFileDialog> files;
  // Owned by the file dialog as its QObject parent, so it is never deleted directly.
  KindFilterModel* filterModel = nullptr;
  Rect customRect;
  // The 1-based number of the first item added by the program; 0 means none has been added.
  UInt16 firstCustomItem = 0;
  int kindIndex = 0;
  bool started = false;
  bool finished = false;
  NavUserAction action = kNavUserActionNone;
  std::vector<std::string> chosen;  // open: the files; save: the folder
  std::u16string saveName;
  // The name the program asked for, kept apart from saveName because it can be set before the name
  // field exists.
  std::u16string pendingName;
  std::string location;
};

namespace {

std::set<NavDialogRef> g_navDialogs;
// Looks the pointer up without dereferencing it, so a reference already disposed of can be tested.
bool ValidNav(NavDialogRef d) { return d && g_navDialogs.count(d) != 0; }

// A snapshot of the dialog for one callback. The program's changes to it have no effect unless the
// caller reads them back, as Build does with customRect.
NavCBRec MakeRecord(NavDialogRef d) {
  NavCBRec rec;
  rec.context = d;
  rec.window = d->window;
  rec.customRect = d->customRect;
  rec.userAction = d->action;
  return rec;
}

// Without a record of the caller's own, a fresh one is passed. The procedure may dispose the
// dialog, so nothing here touches d after the call, and callers that go on using it check ValidNav
// first.
void Callback(NavDialogRef d, NavEventCallbackMessage message, NavCBRec* rec = nullptr) {
  if (!d->eventProc) return;
  NavCBRec local = MakeRecord(d);
  d->eventProc(message, rec ? rec : &local, d->userData);
}

// Hides the files the program's filter procedure refuses; folders always show.
class KindFilterModel : public QSortFilterProxyModel {
 public:
  KindFilterModel(NavDialogRef dialog, QObject* parent) : QSortFilterProxyModel(parent), dialog_(dialog) {}
  void Refilter() { invalidateFilter(); }
  // From here on the model accepts every row and no longer reaches the dialog or its filter
  // procedure.
  void Detach() { dialog_ = nullptr; }

 protected:
  // Builds a file specification descriptor for the row and asks the program's filter about it.
  // Whatever prevents the question (another source model, no filter, a path without a
  // specification, a failed descriptor) leaves the row visible, so a failure does not hide a file.
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
    auto* model = qobject_cast<QFileSystemModel*>(sourceModel());
    if (!model || !dialog_ || !dialog_->filter) return true;
    QModelIndex index = model->index(row, 0, parent);
    if (model->isDir(index)) return true;
    FSSpec spec;
    if (host::FSSpecFromPath(model->filePath(index).toStdString(), &spec) != noErr) return true;
    AEDesc item;
    if (AECreateDesc(typeFSS, &spec, sizeof spec, &item) != noErr) return true;
    NavFileOrFolderInfo info;
    info.isFolder = false;
    bool show = dialog_->filter(&item, &info, dialog_->userData, kNavFilteringBrowserList);
    AEDisposeDesc(&item);
    return show;
  }

 private:
  NavDialogRef dialog_;
};

// Makes an entry the current kind; an index outside the list is ignored. With notify the program
// hears of the change, which is wanted for a choice by the person or a script but not for one the
// program made itself.
void SelectKind(NavDialogRef d, int index, bool notify) {
  if (index < 0 || size_t(index) >= d->kinds.size()) return;
  // Set before the browser and the filter are touched: Build's filterSelected handler then sees no
  // change for this index, and a filter procedure that reads NavDialogKindIndex gets the new kind.
  d->kindIndex = index;
  if (d->files) {
    QStringList filters = d->files->nameFilters();
    // Under kNavNoTypePopup the browser has a single filter however many kinds there are, so a
    // kind with index 2 becomes current without a matching filter to select.
    if (index < filters.size()) d->files->selectNameFilter(filters[index]);
  }
  if (d->filterModel) d->filterModel->Refilter();
  if (!notify) return;
  // The record points at this local copy, so the program may use param only during the callback.
  NavMenuItemSpec spec = d->kinds[size_t(index)];
  NavCBRec rec = MakeRecord(d);
  rec.eventData.eventDataParms.param = &spec;
  Callback(d, kNavCBPopupMenuSelect, &rec);
}

// Finds the name field by the object name Qt gives it in its own, non-native dialog. The result is
// null before Build.
QLineEdit* NameEdit(NavDialogRef d) { return d->files ? d->files->findChild<QLineEdit*>("fileNameEdit") : nullptr; }

// Records the outcome; the first one stands and later calls change nothing. It closes no window:
// the modal loop sees finished and NavDialogRun does the rest.
void Finish(NavDialogRef d, NavUserAction action) {
  if (d->finished) return;
  d->action = action;
  d->finished = true;
}

// Copies the browser's selection into the dialog. A save is split into folder and name, so
// /home/a/x.pdf gives chosen "/home/a" and saveName "x.pdf"; an open keeps each absolute path.
void CollectFromFileDialog(NavDialogRef d) {
  QStringList selected = d->files->selectedFiles();
  d->chosen.clear();
  if (d->save) {
    if (selected.isEmpty()) return;
    QFileInfo info(selected.front());
    d->chosen.push_back(info.absolutePath().toStdString());
    d->saveName = FromQString(info.fileName());
  } else {
    for (const QString& path : selected) d->chosen.push_back(QFileInfo(path).absoluteFilePath().toStdString());
  }
}

// Makes the window: the file browser at the top, the custom area below it.
void Build(NavDialogRef d, bool visible) {
  host::EnsureApplication();
  int customWidth = 0, customHeight = 0;
  // The custom area starts out empty at top 424, left 12. Its zero bottom and right count as no
  // size unless the program moves them past that corner.
  d->customRect = Rect{int16_t(kBrowserHeight + 4), int16_t(kCustomMargin), 0, 0};
  if (d->eventProc) {
    NavCBRec rec = MakeRecord(d);
    // The program sizes the area by setting bottom and right. The window and its items do not
    // exist yet, so controls cannot be added during this callback.
    Callback(d, kNavCBCustomize, &rec);
    if (rec.customRect.bottom > d->customRect.top) customHeight = rec.customRect.bottom - d->customRect.top;
    if (rec.customRect.right > d->customRect.left) customWidth = rec.customRect.right - d->customRect.left;
  }
  d->customRect.bottom = int16_t(d->customRect.top + customHeight);
  d->customRect.right = int16_t(d->customRect.left + customWidth);
  // With bottom 484 and right 412 the area is 60 high and 400 wide: the width stays at 680, since
  // 400 + 24 is less, and the height becomes 420 + 60 + 4 + 12 = 496.
  int width = std::max(kBrowserWidth, customWidth + 2 * kCustomMargin);
  int height = kBrowserHeight + (customHeight ? customHeight + 4 + kCustomMargin : 0);
  Rect bounds{0, 0, int16_t(height), int16_t(width)};
  if (CreateNewWindow(kMovableModalWindowClass, kWindowNoAttributes, &bounds, &d->window) != noErr) {
    d->window = nullptr;
    return;
  }
  if (QWidget* top = host::WindowTopLevelWidget(d->window)) top->setWindowModality(Qt::ApplicationModal);
  std::u16string title = !d->title.empty() ? d->title : d->save ? u"Save" : u"Open";
  CFStringRef cfTitle = ToCF(title);
  SetWindowTitleWithCFString(d->window, cfTitle);
  CFRelease(cfTitle);
  Rect screen;
  // Centred across, with a third of the spare height above: a 680 by 420 window on a 1920 by 1080
  // area goes to (620, 220). The lower bound of 0 keeps the top left corner on screen when the
  // window is larger than the area.
  if (GetAvailableWindowPositioningBounds(GetMainDevice(), &screen) == noErr)
    MoveWindow(d->window, int16_t(screen.left + std::max(0, (screen.right - screen.left - width) / 2)),
               int16_t(screen.top + std::max(0, (screen.bottom - screen.top - height) / 3)), false);
  if (GrafPtr port = GetWindowPort(d->window)) {
    host::PortImage(port).fill(QApplication::palette().color(QPalette::Window).rgb());
    host::FlushWindow(d->window);
  }

  QWidget* content = host::WindowContentWidget(d->window);
  auto* files = new QFileDialog(content);
  // Turns the dialog from a top-level window into a plain child widget of the content area.
  files->setWindowFlags(Qt::Widget);
  // A native dialog could not be embedded, and it would offer neither the name field nor the proxy
  // model used here.
  files->setOption(QFileDialog::DontUseNativeDialog, true);
  files->setOption(QFileDialog::HideNameFilterDetails, true);
  if (d->flags & kNavDontConfirmReplacement) files->setOption(QFileDialog::DontConfirmOverwrite, true);
  files->setAcceptMode(d->save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  files->setFileMode(d->save ? QFileDialog::AnyFile
                             : (d->flags & kNavAllowMultipleFiles) ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  if (!d->actionLabel.empty()) files->setLabelText(QFileDialog::Accept, ToQString(d->actionLabel));
  if (!d->cancelLabel.empty()) files->setLabelText(QFileDialog::Reject, ToQString(d->cancelLabel));
  QStringList filters;
  // Each kind gets the pattern (*), so Qt's name filter hides nothing and KindFilterModel decides.
  // The order matches kinds, which lets an index in one list serve for the other;
  // HideNameFilterDetails keeps the pattern out of the pop-up.
  for (const NavMenuItemSpec& kind : d->kinds) filters << ToQString(FromPString(kind.menuItemName)) + " (*)";
  if (filters.isEmpty() || (d->flags & kNavNoTypePopup)) filters = QStringList{"All files (*)"};
  files->setNameFilters(filters);
  d->filterModel = new KindFilterModel(d, files);
  files->setProxyModel(d->filterModel);
  files->setGeometry(0, 0, width, kBrowserHeight);
  d->files = files;
  // Turns the filter's text back into an index. Choosing the current kind again does not notify
  // the program.
  QObject::connect(files, &QFileDialog::filterSelected, files, [d](const QString& filter) {
    if (!ValidNav(d) || d->kinds.empty()) return;
    int index = int(d->files->nameFilters().indexOf(filter));
    if (index >= 0 && index != d->kindIndex) SelectKind(d, index, true);
  });
  // The selection is collected before Finish, so the result is complete once the modal loop sees
  // the dialog finished.
  QObject::connect(files, &QDialog::accepted, files, [d]() {
    if (!ValidNav(d)) return;
    CollectFromFileDialog(d);
    Finish(d, d->save ? kNavUserActionSaveAs : kNavUserActionOpen);
  });
  QObject::connect(files, &QDialog::rejected, files, [d]() {
    if (ValidNav(d)) Finish(d, kNavUserActionCancel);
  });
  // Without a folder from the program the dialog starts in the person's home folder.
  files->setDirectory(d->location.empty() ? QDir::homePath() : QString::fromStdString(d->location));
  files->show();

  // The custom area's items are dialog items of the window; a press on one reaches the event
  // procedure as a mouse-down in the window, which decides what it does.
  d->items = host::NewDialogOverWindow(d->window);
  // Presents a hit on an item as a mouse-down at the item's centre, converted to global
  // coordinates: an item from 12 to 112 across and 424 to 444 down is reported at local (62, 434).
  // The event record lives only for the callback.
  d->items->hitFilter = [d](DialogItemIndex item) {
    if (!ValidNav(d)) return true;
    Rect r;
    GetDialogItem(d->items, item, nullptr, nullptr, &r);
    QWidget* contentWidget = host::WindowContentWidget(d->window);
    QPoint global = contentWidget->mapToGlobal(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    EventRecord event;
    event.what = mouseDown;
    event.when = TickCount();
    event.where.h = int16_t(global.x());
    event.where.v = int16_t(global.y());
    event.modifiers = EventModifiers(GetCurrentKeyModifiers());
    event.window = d->window;
    NavCBRec rec = MakeRecord(d);
    rec.eventData.eventDataParms.event = &event;
    Callback(d, kNavCBEvent, &rec);
    return true;
  };
  // For a scripted answer the window is built in full, so callbacks and custom items work, but it
  // stays hidden.
  if (visible) {
    ShowWindow(d->window);
    SelectWindow(d->window);
  }
}

void Start(NavDialogRef d) {
  // Set before the first callback below, so a second NavDialogRun from inside it is refused.
  d->started = true;
  d->kindIndex = 0;
  Callback(d, kNavCBStart);
  // The start callback may have disposed the dialog.
  if (!ValidNav(d) || !d->window) return;
  // The custom area is drawn once the window shows.
  EventRecord update;
  update.what = updateEvt;
  update.when = TickCount();
  // The message field has 32 bits and cannot hold a 64-bit pointer whole; the window field carries
  // the complete reference.
  update.message = UInt32(reinterpret_cast<uintptr_t>(d->window));
  update.window = d->window;
  NavCBRec rec = MakeRecord(d);
  rec.eventData.eventDataParms.event = &update;
  Callback(d, kNavCBEvent, &rec);
}

// Carries out a script's answer as a person would: the kind is chosen in the pop-up, the path
// is chosen, and the dialog is accepted (or cancelled).
void ApplyAnswer(NavDialogRef d, const host::script::FileAnswer& answer) {
  if (answer.cancel) {
    Finish(d, kNavUserActionCancel);
    return;
  }
  // Script kinds count from 1, and 0 leaves the current kind alone. The program is notified as for
  // a choice by hand.
  if (answer.kind > 0) SelectKind(d, answer.kind - 1, true);
  std::error_code ec;
  // A relative path is resolved against the working directory: out/a.pdf in /work gives the folder
  // /work/out and the name a.pdf for a save. If that fails, the path is used as given. The browser
  // is bypassed, so it asks no question about overwriting.
  std::filesystem::path path = std::filesystem::absolute(answer.path, ec);
  if (ec) path = answer.path;
  d->chosen.clear();
  if (d->save) {
    d->chosen.push_back(path.parent_path().string());
    d->saveName = FromQString(QString::fromStdString(path.filename().string()));
    Finish(d, kNavUserActionSaveAs);
  } else {
    d->chosen.push_back(path.string());
    Finish(d, kNavUserActionOpen);
  }
}

// Shared by both creators. Strings and pop-up entries are copied into the dialog, menu-item
// specifications first and plain names after them, so the kind indexes follow that order. Null
// options mean the defaults.
OSStatus Create(const NavDialogCreationOptions* options, bool save, NavEventUPP eventProc, void* userData,
                NavDialogRef* outDialog) {
  if (!outDialog) return paramErr;
  *outDialog = nullptr;
  NavDialogCreationOptions defaults;
  if (!options) options = &defaults;
  auto* d = new OpaqueNavDialogRef;
  d->save = save;
  d->flags = options->optionFlags;
  d->title = FromCF(options->windowTitle);
  d->actionLabel = FromCF(options->actionButtonLabel);
  d->cancelLabel = FromCF(options->cancelButtonLabel);
  d->message = FromCF(options->message);
  d->pendingName = FromCF(options->saveFileName);
  d->eventProc = eventProc;
  d->userData = userData;
  for (UInt16 i = 0; options->popupItems && i < options->popupItemCount; ++i) d->kinds.push_back(options->popupItems[i]);
  for (UInt16 i = 0; options->popupExtension && i < options->popupExtensionCount; ++i) {
    NavMenuItemSpec spec;
    ToPString(FromCF(options->popupExtension[i]), spec.menuItemName);
    d->kinds.push_back(spec);
  }
  g_navDialogs.insert(d);
  *outDialog = d;
  return noErr;
}

}  // namespace

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions) {
  if (!outOptions) return paramErr;
  *outOptions = NavDialogCreationOptions();
  outOptions->location.h = outOptions->location.v = -1;
  return noErr;
}

// The type list and the preview procedure have no influence here. The filter procedure receives
// the same callBackUD as the event procedure.
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle, NavEventUPP eventProc,
                                NavPreviewUPP, NavObjectFilterUPP filterProc, void* callBackUD,
                                NavDialogRef* outDialog) {
  OSStatus err = Create(options, false, eventProc, callBackUD, outDialog);
  if (err == noErr) (*outDialog)->filter = filterProc;
  return err;
}

OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventUPP eventProc, void* callBackUD, NavDialogRef* outDialog) {
  OSStatus err = Create(options, true, eventProc, callBackUD, outDialog);
  if (err != noErr) return err;
  NavDialogRef d = *outDialog;
  d->fileType = fileType;
  d->fileCreator = fileCreator;
  // The dialog's own entry for its file type comes first in the pop-up.
  NavMenuItemSpec own;
  own.menuCreator = fileCreator;
  own.menuType = fileType;
  std::u16string name = options && options->saveTypeName ? FromCF(options->saveTypeName) : TypeText(fileType) + u" document";
  ToPString(name, own.menuItemName);
  // Index 0, the kind a dialog starts with, is therefore its own type, and the program's entries
  // move up by one: the first entry it passed has index 1, which a script calls kind 2.
  d->kinds.insert(d->kinds.begin(), own);
  return noErr;
}

// A dialog runs once. Cancelling also returns noErr, so the outcome has to be read with
// NavDialogGetUserAction or NavDialogGetReply.
OSStatus NavDialogRun(NavDialogRef d) {
  if (!ValidNav(d)) return paramErr;
  if (d->started) return kNavWrongDialogStateErr;
  host::script::FileAnswer answer;
  // Taken before Build because having an answer decides whether the window is shown.
  bool answered = host::script::TakeFileAnswer(&answer);
  Build(d, !answered);
  if (!d->window) return memFullErr;
  // The name field exists only after Build, so a name given earlier is entered now.
  if (!d->pendingName.empty()) {
    CFStringRef name = ToCF(d->pendingName);
    NavCustomControl(d, kNavCtlSetEditFileName, const_cast<void*>(static_cast<const void*>(name)));
    CFRelease(name);
  }
  Start(d);
  if (!ValidNav(d)) return noErr;
  if (answered) {
    ApplyAnswer(d, answer);
  } else {
    // Kept in a local because the dialog may be disposed during the loop, and the modal state must
    // still be ended for the same window.
    WindowRef window = d->window;
    const bool modalState = host::BeginAppModalStateForWindow(window) == noErr;
    // The loop ends when this returns true: the dialog is gone, it has finished, or a running
    // script has supplied an answer after the window was shown.
    host::RunModalLoop([d]() {
      if (!ValidNav(d) || d->finished) return true;
      host::script::FileAnswer late;
      if (host::script::Running() && host::script::TakeFileAnswer(&late)) {
        ApplyAnswer(d, late);
        return true;
      }
      return false;
    });
    if (modalState) host::EndAppModalStateForWindow(window);
    if (!ValidNav(d)) return noErr;
    if (!d->finished) Finish(d, kNavUserActionCancel);  // the application is quitting
  }
  if (d->window) HideWindow(d->window);
  Callback(d, d->action == kNavUserActionCancel ? kNavCBCancel : kNavCBAccept);
  // The accept or cancel callback may have disposed the dialog, in which case no terminate
  // callback follows.
  if (ValidNav(d)) Callback(d, kNavCBTerminate);
  return noErr;
}

// Erasing the reference comes first, so any handler that fires during the teardown finds it
// invalid, and a second dispose does nothing. The browser goes before the window that contains it.
void NavDialogDispose(NavDialogRef d) {
  if (!ValidNav(d)) return;
  g_navDialogs.erase(d);
  // The file list may still be filling in; nothing of it may call back into this dialog.
  if (d->filterModel) d->filterModel->Detach();
  if (d->files) {
    d->files->disconnect();
    delete d->files.data();
  }
  if (d->items) DisposeDialog(d->items);
  if (d->window) {
    KillControls(d->window);
    DisposeWindow(d->window);
  }
  delete d;
}

WindowRef NavDialogGetWindow(NavDialogRef d) { return ValidNav(d) ? d->window : nullptr; }
NavUserAction NavDialogGetUserAction(NavDialogRef d) { return ValidNav(d) ? d->action : kNavUserActionNone; }

// Builds a new reply from the stored outcome. The record is overwritten without being released, so
// an earlier reply needs NavDisposeReply first. A dialog that was cancelled or never run gives
// userCanceledErr and a cleared record.
OSStatus NavDialogGetReply(NavDialogRef d, NavReplyRecord* outReply) {
  if (!ValidNav(d) || !outReply) return paramErr;
  *outReply = NavReplyRecord();
  if (d->action != kNavUserActionOpen && d->action != kNavUserActionSaveAs) return userCanceledErr;
  if (AECreateList(nullptr, 0, false, &outReply->selection) != noErr) return memFullErr;
  for (const std::string& path : d->chosen) {
    FSSpec spec;
    // fnfErr is accepted, so an item that does not exist still enters the selection.
    OSErr err = host::FSSpecFromPath(path, &spec);
    if (err != noErr && err != fnfErr) continue;  // a path that cannot be named is left out
    // Index 0 appends to the list, keeping the order of chosen.
    AEPutPtr(&outReply->selection, 0, typeFSS, &spec, sizeof spec);
  }
  outReply->validRecord = true;
  if (d->save) {
    outReply->saveFileName = ToCF(d->saveName);
    std::error_code ec;
    std::filesystem::path target = std::filesystem::path(d->chosen.empty() ? "" : d->chosen.front()) /
                                   QString::fromUtf16(d->saveName.data(), qsizetype(d->saveName.size())).toStdString();
    // Folder and name are joined again, as /home/a/x.pdf, to see whether a file is there already.
    // An error during the check counts as not there.
    outReply->replacing = std::filesystem::exists(target, ec);
  }
  return noErr;
}

OSErr NavDisposeReply(NavReplyRecord* reply) {
  if (!reply) return paramErr;
  AEDisposeDesc(&reply->selection);
  if (reply->saveFileName) CFRelease(reply->saveFileName);
  // Cleared so that a second call does not release the name again.
  reply->saveFileName = nullptr;
  reply->validRecord = false;
  return noErr;
}

// Moves and translates nothing. It only checks the reply, so one already disposed of gives
// paramErr.
OSErr NavCompleteSave(NavReplyRecord* reply, NavTranslationOptions) {
  if (!reply || !reply->validRecord) return paramErr;
  return noErr;
}

OSErr NavReplyCountItems(const NavReplyRecord* reply, long* count) {
  if (!reply || !count) return paramErr;
  *count = 0;
  // A selection that is not a list, as in a cleared reply, counts as no items and is no error.
  if (reply->selection.descriptorType != typeAEList) return noErr;
  return AECountItems(&reply->selection, count);
}

OSErr NavReplyGetItemPath(const NavReplyRecord* reply, long index, std::string* path) {
  if (!reply || !path) return paramErr;
  FSSpec spec;
  DescType type = 0;
  Size size = 0;
  AEKeyword keyword = 0;
  OSErr err = AEGetNthPtr(&reply->selection, index, typeFSS, &keyword, &type, &spec, sizeof spec, &size);
  if (err != noErr) return err;
  return host::PathFromFSSpec(spec, path);
}

// Carries out a request from the program, often made inside a callback. Name and location requests
// also work before the dialog is built: they are stored and take effect when it runs.
OSErr NavCustomControl(NavDialogRef d, NavCustomControlMessage selector, void* parms) {
  if (!ValidNav(d)) return paramErr;
  switch (selector) {
    case kNavCtlSetEditFileName: {
      std::u16string name = FromCF(static_cast<CFStringRef>(parms));
      d->pendingName = name;
      if (QLineEdit* edit = NameEdit(d)) edit->setText(ToQString(name));
      return noErr;
    }
    case kNavCtlGetEditFileName: {
      if (!parms) return paramErr;
      std::u16string name = d->pendingName;
      // What stands in the field takes precedence over the name set by the program.
      if (QLineEdit* edit = NameEdit(d)) name = FromQString(edit->text());
      *static_cast<CFStringRef*>(parms) = ToCF(name);
      return noErr;
    }
    case kNavCtlSetLocation: {
      if (!parms) return paramErr;
      FSSpec spec;
      std::string path;
      if (AEGetDescData(static_cast<const AEDesc*>(parms), &spec, sizeof spec) != noErr ||
          host::PathFromFSSpec(spec, &path) != noErr)
        return paramErr;
      // Remembered even without a browser; Build opens it at this folder.
      d->location = path;
      if (d->files) d->files->setDirectory(QString::fromStdString(d->location));
      return noErr;
    }
    case kNavCtlGetLocation: {
      if (!parms) return paramErr;
      std::string path = d->files ? d->files->directory().absolutePath().toStdString() : d->location;
      FSSpec spec;
      OSErr err = host::FSSpecFromPath(path, &spec);
      if (err != noErr && err != fnfErr) return err;
      return AECreateDesc(typeFSS, &spec, sizeof spec, static_cast<AEDesc*>(parms));
    }
    case kNavCtlAddControlList: {
      // The items exist only once Build has finished, so the start callback is the earliest one
      // that can add controls.
      if (!parms || !d->items) return kNavCustomControlMessageFailedErr;
      Handle list = static_cast<Handle>(parms);
      std::vector<host::DialogItemSpec> specs;
      // The handle's size gives the length of the text, which need not end in a zero byte. A list
      // that does not parse adds nothing.
      if (!host::ParseDialogItemsText(std::string(*list, size_t(GetHandleSize(list))), &specs, nullptr))
        return kNavCustomControlMessageFailedErr;
      // Items count from 1, so this is taken before appending: with none present the first new
      // item is 1, with five it is 6.
      UInt16 first = UInt16(CountDITL(d->items) + 1);
      host::AppendDialogItems(d->items, specs, overlayDITL, QPoint(d->customRect.left, d->customRect.top));
      // Later lists do not change it; the program gets the number of the first list's first item.
      if (!d->firstCustomItem) d->firstCustomItem = first;
      return noErr;
    }
    case kNavCtlGetFirstControlID:
      if (!parms || !d->firstCustomItem) return kNavCustomControlMessageFailedErr;
      *static_cast<UInt16*>(parms) = d->firstCustomItem;
      return noErr;
    case kNavCtlSelectCustomType: {
      if (!parms) return paramErr;
      const auto* spec = static_cast<const NavMenuItemSpec*>(parms);
      for (size_t i = 0; i < d->kinds.size(); ++i)
        if (std::memcmp(d->kinds[i].menuItemName, spec->menuItemName, size_t(spec->menuItemName[0]) + 1) == 0) {
          SelectKind(d, int(i), false);
          return noErr;
        }
      return kNavCustomControlMessageFailedErr;
    }
    case kNavCtlAccept:
      // accept is protected in QFileDialog but public in QDialog. The virtual call still runs the
      // file dialog's own checks, so the dialog can stay open if they fail.
      if (d->files) static_cast<QDialog*>(d->files.data())->accept();
      else Finish(d, d->save ? kNavUserActionSaveAs : kNavUserActionOpen);
      return noErr;
    case kNavCtlCancel:
    case kNavCtlTerminate:
      // Goes straight to Finish without the browser's rejected signal; the modal loop picks it up.
      Finish(d, kNavUserActionCancel);
      return noErr;
    case kNavCtlShowDesktop:
      // The home folder stands in for the desktop.
      if (d->files) d->files->setDirectory(QDir::homePath());
      return noErr;
    case kNavCtlSelectEditFileName:
      if (QLineEdit* edit = NameEdit(d)) {
        QString text = edit->text();
        int dot = int(text.lastIndexOf('.'));
        // Selects the name without its last extension: "report.pdf" selects "report". With no dot,
        // or only a leading one as in ".profile", the whole text is selected.
        edit->setSelection(0, dot > 0 ? dot : int(text.size()));
      }
      return noErr;
    default:
      return kNavInvalidCustomControlMessageErr;
  }
}

namespace host {

// An invalid reference gives 0, which is also the index of the first entry.
int NavDialogKindIndex(NavDialogRef d) { return ValidNav(d) ? d->kindIndex : 0; }

}  // namespace host
