// Navigation Services open and save dialogs on Qt's file dialog: a kind pop-up, a custom area of
// dialog items from a 'DITL' (check boxes, separators) below the file browser, a filter procedure
// deciding which files show, and the event callback (start, customize, pop-up selection, events in
// the custom area, accept, cancel, terminate). In scripted runs the next queued file answer
// (host::script::TakeFileAnswer) answers the dialog without showing it.
//
// Files travel as Apple-event descriptors of file specifications ('fss ', host/appleevents): a
// reply's selection is a list of them (the chosen files, or the folder of a save), the filter
// procedure is asked about one at a time, and kNavCtlSetLocation / kNavCtlGetLocation take one.
// NavReplyCountItems and NavReplyGetItemPath read a selection as UTF-8 paths. The pop-up lists
// are arrays of menu-item specifications or of strings (no CFArray here).
#pragma once
#include <string>

#include "host/appleevents/AppleEvents.h"
#include "host/core/CoreFoundation.h"
#include "host/core/HostTypes.h"
#include "host/dialogs/Dialogs.h"
#include "host/memory/MacMemory.h"

struct OpaqueNavDialogRef;
typedef OpaqueNavDialogRef* NavDialogRef;
typedef NavDialogRef NavContext;

typedef UInt32 NavDialogOptionFlags;
enum : NavDialogOptionFlags {
  kNavNoTypePopup = 1u << 0,
  kNavDontAutoTranslate = 1u << 1,
  kNavDontAddTranslateItems = 1u << 2,
  kNavAllFilesInPopup = 1u << 4,
  kNavAllowStationery = 1u << 5,
  kNavAllowPreviews = 1u << 6,
  kNavAllowMultipleFiles = 1u << 7,
  kNavAllowInvisibleFiles = 1u << 8,
  kNavDontResolveAliases = 1u << 9,
  kNavSelectDefaultLocation = 1u << 10,
  kNavSelectAllReadableItem = 1u << 11,
  kNavSupportPackages = 1u << 12,
  kNavAllowOpenPackages = 1u << 13,
  kNavDontAddRecents = 1u << 14,
  kNavDontUseCustomFrame = 1u << 15,
  kNavDontConfirmReplacement = 1u << 16,
  kNavPreserveSaveFileExtension = 1u << 17,
  // The defaults: previews, several files, stationery, no translation items.
  kNavDefaultNavDlogOptions = kNavAllowPreviews | kNavAllowMultipleFiles | kNavAllowStationery | kNavDontAddTranslateItems,
};

typedef UInt32 WindowModality;
enum : WindowModality { kWindowModalityNone = 0, kWindowModalitySystemModal = 1, kWindowModalityAppModal = 2,
                        kWindowModalityWindowModal = 3 };

// One entry of an open dialog's kind pop-up: the name is length-prefixed UTF-8.
struct NavMenuItemSpec {
  UInt16 version = 0;
  OSType menuCreator = 0;
  OSType menuType = 0;
  Str255 menuItemName = {0};
};
enum : OSType { kNavGenericSignature = FOUR_CHAR_CODE("****") };

struct NavDialogCreationOptions {
  UInt16 version = 0;
  NavDialogOptionFlags optionFlags = kNavDefaultNavDlogOptions;
  Point location;  // (-1, -1): the default place
  CFStringRef clientName = nullptr;
  CFStringRef windowTitle = nullptr;
  CFStringRef actionButtonLabel = nullptr;
  CFStringRef cancelButtonLabel = nullptr;
  CFStringRef saveFileName = nullptr;
  CFStringRef message = nullptr;
  UInt32 preferenceKey = 0;
  // The kind pop-up: menu-item specifications (open dialogs) or strings (save dialogs); a save
  // dialog puts an entry for its own file type first, named saveTypeName (or "<type> document").
  const NavMenuItemSpec* popupItems = nullptr;
  UInt16 popupItemCount = 0;
  const CFStringRef* popupExtension = nullptr;
  UInt16 popupExtensionCount = 0;
  CFStringRef saveTypeName = nullptr;
  WindowModality modality = kWindowModalityAppModal;
  WindowRef parentWindow = nullptr;
};
enum : UInt16 { kNavDialogCreationOptionsVersion = 0 };

// The types an open dialog accepts (kept and passed to nobody: the filter decides what shows).
struct NavTypeList {
  OSType componentSignature = 0;
  short reserved = 0;
  short osTypeCount = 0;
  OSType osType[1] = {0};
};
typedef NavTypeList* NavTypeListPtr;
typedef NavTypeListPtr* NavTypeListHandle;

typedef int32_t NavEventCallbackMessage;
enum : NavEventCallbackMessage {
  kNavCBEvent = 0,
  kNavCBCustomize = 1,
  kNavCBStart = 2,
  kNavCBTerminate = 3,
  kNavCBAdjustRect = 4,
  kNavCBNewLocation = 5,
  kNavCBShowDesktop = 6,
  kNavCBSelectEntry = 7,
  kNavCBPopupMenuSelect = 8,
  kNavCBAccept = 9,
  kNavCBCancel = 10,
  kNavCBAdjustPreview = 11,
  kNavCBUserAction = 12,
};

typedef UInt32 NavUserAction;
enum : NavUserAction {
  kNavUserActionNone = 0,
  kNavUserActionCancel = 1,
  kNavUserActionOpen = 2,
  kNavUserActionSaveAs = 3,
  kNavUserActionChoose = 4,
};

struct NavEventData {
  union {
    EventRecord* event;  // kNavCBEvent
    void* param;         // kNavCBPopupMenuSelect: the NavMenuItemSpec chosen
  } eventDataParms = {nullptr};
  SInt16 itemHit = 0;
};

struct NavCBRec {
  UInt16 version = 0;
  NavDialogRef context = nullptr;
  WindowRef window = nullptr;
  Rect customRect;   // the custom area in window-local coordinates (kNavCBCustomize: to be sized)
  Rect previewRect;
  NavEventData eventData;
  NavUserAction userAction = kNavUserActionNone;
  char reserved[218] = {0};
};
typedef NavCBRec* NavCBRecPtr;

typedef void (*NavEventProcPtr)(NavEventCallbackMessage message, NavCBRecPtr parms, void* callBackUD);
typedef NavEventProcPtr NavEventUPP;
inline NavEventUPP NewNavEventUPP(NavEventProcPtr proc) { return proc; }
inline void DisposeNavEventUPP(NavEventUPP) {}

typedef Boolean (*NavPreviewProcPtr)(NavCBRecPtr parms, void* callBackUD);
typedef NavPreviewProcPtr NavPreviewUPP;
inline NavPreviewUPP NewNavPreviewUPP(NavPreviewProcPtr proc) { return proc; }
inline void DisposeNavPreviewUPP(NavPreviewUPP) {}

// What the filter procedure learns about an item besides its descriptor.
struct NavFileOrFolderInfo {
  UInt16 version = 0;
  Boolean isFolder = false;
  Boolean visible = true;
  OSType fileType = 0;     // no Finder types here: 0
  OSType fileCreator = 0;
};
typedef int16_t NavFilterModes;
enum : NavFilterModes { kNavFilteringBrowserList = 0, kNavFilteringFavorites = 1, kNavFilteringRecents = 2,
                        kNavFilteringShortCutVolumes = 3, kNavFilteringLocationPopup = 4 };
// item: an 'fss ' descriptor of the file; info: its NavFileOrFolderInfo.
typedef Boolean (*NavObjectFilterProcPtr)(AEDesc* item, void* info, void* callBackUD, NavFilterModes filterMode);
typedef NavObjectFilterProcPtr NavObjectFilterUPP;
inline NavObjectFilterUPP NewNavObjectFilterUPP(NavObjectFilterProcPtr proc) { return proc; }
inline void DisposeNavObjectFilterUPP(NavObjectFilterUPP) {}

struct NavReplyRecord {
  UInt16 version = 0;
  Boolean validRecord = false;
  Boolean replacing = false;
  Boolean isStationery = false;
  Boolean translationNeeded = false;
  AEDescList selection;                   // 'fss ' items; open: the files; save: the folder
  CFStringRef saveFileName = nullptr;     // save: the name typed (owned by the reply)
  Boolean saveFileExtensionHidden = false;
};

typedef int32_t NavCustomControlMessage;
enum : NavCustomControlMessage {
  kNavCtlShowDesktop = 0,
  kNavCtlGetLocation = 7,       // parms: AEDesc* set to an 'fss ' descriptor of the folder shown
  kNavCtlSetLocation = 8,       // parms: const AEDesc* of the folder to show ('fss ')
  kNavCtlCancel = 15,
  kNavCtlAccept = 16,
  kNavCtlAddControl = 18,
  kNavCtlAddControlList = 19,   // parms: a 'DITL' resource handle
  kNavCtlGetFirstControlID = 20,  // parms: UInt16*
  kNavCtlSelectCustomType = 21,   // parms: const NavMenuItemSpec* (matched by name)
  kNavCtlGetEditFileName = 23,    // parms: CFStringRef* (a new string)
  kNavCtlSetEditFileName = 24,    // parms: CFStringRef
  kNavCtlSelectEditFileName = 25,
  kNavCtlTerminate = 30,
};

enum : OSStatus {
  kNavWrongDialogStateErr = -5694,
  kNavWrongDialogClassErr = -5695,
  kNavInvalidSystemConfigErr = -5696,
  kNavCustomControlMessageFailedErr = -5697,
  kNavInvalidCustomControlMessageErr = -5698,
  kNavMissingKindStringErr = -5699,
};

typedef UInt32 NavTranslationOptions;
enum : NavTranslationOptions { kNavTranslateInPlace = 0, kNavTranslateCopy = 1 };

OSStatus NavGetDefaultDialogCreationOptions(NavDialogCreationOptions* outOptions);
OSStatus NavCreateGetFileDialog(const NavDialogCreationOptions* options, NavTypeListHandle typeList,
                                NavEventUPP eventProc, NavPreviewUPP previewProc, NavObjectFilterUPP filterProc,
                                void* callBackUD, NavDialogRef* outDialog);
OSStatus NavCreatePutFileDialog(const NavDialogCreationOptions* options, OSType fileType, OSType fileCreator,
                                NavEventUPP eventProc, void* callBackUD, NavDialogRef* outDialog);
// Runs the dialog modally until the person (or the script) accepts or cancels it.
OSStatus NavDialogRun(NavDialogRef dialog);
void NavDialogDispose(NavDialogRef dialog);
WindowRef NavDialogGetWindow(NavDialogRef dialog);
NavUserAction NavDialogGetUserAction(NavDialogRef dialog);
OSStatus NavDialogGetReply(NavDialogRef dialog, NavReplyRecord* outReply);
OSErr NavDisposeReply(NavReplyRecord* reply);
OSErr NavCompleteSave(NavReplyRecord* reply, NavTranslationOptions howToTranslate);
OSErr NavCustomControl(NavDialogRef dialog, NavCustomControlMessage selector, void* parms);

// The reply's selection: the number of items and the UTF-8 path of item `index` (1-based).
OSErr NavReplyCountItems(const NavReplyRecord* reply, long* count);
OSErr NavReplyGetItemPath(const NavReplyRecord* reply, long index, std::string* path);

namespace host {

// The index (0-based) of the entry chosen in the dialog's kind pop-up.
int NavDialogKindIndex(NavDialogRef dialog);

}  // namespace host
