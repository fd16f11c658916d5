// Documents arriving from outside: the 'odoc' Apple event, dropped files, and the other three
// required Apple events.
#include <cstring>
#include <string>

#include "document/OpenFiles.h"
#include "host/core/FileSpec.h"
#include "host/core/Utf8.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "shell/LumvaneLink.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

namespace {

// Goes from the file spec to a POSIX path and then to the program's own path form. False when
// either step fails, and `out` must have room for kOpenPathUnits units.
bool ProgramPathOf(const FSSpec& spec, char16_t* out) {
  std::string posix;
  if (host::PathFromFSSpec(spec, &posix) != noErr) return false;
  return Filename_PosixToSemiPosix(posix.c_str(), out, kOpenPathUnits) == noErr;
}

// Changes ASCII capitals and leaves other letters alone, which is enough for the extensions
// compared in this code.
std::u16string Lower(std::u16string text) {
  for (char16_t& c : text)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return text;
}

// The path joins QueuedFiles after QueueFileToOpen has accepted it, so a refused file leaves no
// entry there.
bool Queue(const char16_t* path, const char16_t* extension) {
  if (g_NFilesToOpen >= kOpenQueueEntries || !QueueFileToOpen(path, extension)) return false;
  QueuedFiles().push_back(path);
  return true;
}

}  // namespace

std::vector<std::u16string>& QueuedFiles() {
  static std::vector<std::u16string> files;
  return files;
}

// A type marked on the file wins over its extension, so the name is looked at when File_GetMacType
// gives 0. "Song.TIF" without a mark gives 'TIFF'; an extension not listed gives 0.
OSType HGetFInfoType(const char16_t* path) {
  if (uint32_t marked = File_GetMacType(path)) return marked;
  char16_t drive[4], dir[kOpenPathUnits], name[kOpenPathUnits], ext[kOpenPathUnits];
  _wsplitpath(path, drive, dir, name, ext);
  std::u16string e = Lower(ext);
  if (e == u".opt") return FOUR_CHAR_CODE("SCMS");
  if (e == u".tif" || e == u".tiff") return FOUR_CHAR_CODE("TIFF");
  if (e == u".pdf") return FOUR_CHAR_CODE("PDF ");
  if (e == u".mid" || e == u".midi") return FOUR_CHAR_CODE("Midi");
  return 0;
}

OSErr HandleOpenDocuments(const AppleEvent* event, AppleEvent* reply, SRefCon refcon) {
  return HandleDocuments(event, reply, refcon, true);
}

OSErr HandleDocuments(const AppleEvent* event, AppleEvent*, SRefCon, bool) {
  DescType type = 0;
  OSType code = 0;
  Size size = 0;
  // The direct object is first asked for as a type code. Unless that yields 'OKTS', the same
  // parameter is read again below as a list of files.
  if (AEGetParamPtr(event, keyDirectObject, typeType, &type, &code, sizeof code, &size) == noErr &&
      code == FOUR_CHAR_CODE("OKTS")) {
    // An answer nobody waits for still returns noErr, but no scan is received for it.
    if (!TakeLumvaneAnswer(event)) return noErr;
    ScanReceived();
    FindStavesOfNewPage();
    return noErr;
  }
  AEDescList list;
  OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, &list);
  if (err != noErr) return err;
  long count = 0;
  err = AECountItems(&list, &count);
  if (err != noErr) {
    AEDisposeDesc(&list);
    return err;
  }
  // Apple event lists count from 1. An item that fails is skipped, so that one bad file does not
  // hold up the others.
  for (long i = 1; i <= count; i++) {
    FSSpec spec{};
    AEKeyword keyword;
    err = AEGetNthPtr(&list, i, typeFSS, &keyword, &type, &spec, sizeof spec, &size);
    if (err != noErr) continue;
    char16_t path[kOpenPathUnits];
    if (!ProgramPathOf(spec, path)) continue;
    if (!File_Exists(path)) {
      constexpr int kMessageFileMissing = 4071;
      ReportFileNotTaken(kMessageFileMissing, path);
      continue;
    }
    OSType fileType = HGetFInfoType(path);
    if (fileType == FOUR_CHAR_CODE("Midi")) {
      Msgs_Report(0, 637);
      continue;
    }
    // A full queue skips the file without leaving the loop, so later items that are missing or
    // MIDI are still reported.
    if (g_NFilesToOpen >= kOpenQueueEntries) continue;
    // The extension follows the type found, not the name: a file marked 'TIFF' but called "scan"
    // is queued as ".tif". Other types pass an empty one.
    const char16_t* extension = fileType == FOUR_CHAR_CODE("SCMS")   ? u".opt"
                                : fileType == FOUR_CHAR_CODE("TIFF") ? u".tif"
                                : fileType == FOUR_CHAR_CODE("PDF ") ? u".pdf"
                                                                     : u"";
    Queue(path, extension);
  }
  AEDisposeDesc(&list);
  // This counts the items sent, including those skipped above.
  g_OpenMultipleFiles = count > 1;
  OpenNextFile();
  FindStavesOfNewPage();
  return err;
}

OSErr HandleQuitApplication(const AppleEvent*, AppleEvent*, SRefCon) { return OSErr(QuitApplication()); }
OSErr HandleOpenApplication(const AppleEvent*, AppleEvent*, SRefCon) { return noErr; }
OSErr HandlePrintDocuments(const AppleEvent*, AppleEvent*, SRefCon) { return noErr; }

OSErr GetHFSFlavorFromDragReference(DragRef drag, DragItemRef item, HFSFlavor* flavor) {
  Size size = sizeof(HFSFlavor);
  OSErr err = GetFlavorData(drag, item, kDragFlavorTypeHFS, flavor, &size, 0);
  if (err != noErr) return err;
  // A sender may leave out the unused end of the name. Needed are 10 bytes of type, creator and
  // flags, 7 up to and including the name's length byte, then the name: "a.tif" needs 22.
  if (size < Size(10 + 7 + flavor->fileSpec.name[0])) return cantGetFlavorErr;
  return noErr;
}

// Takes dropped files until the queue is full, skipping items it cannot use, and returns noErr
// even when none was taken.
OSErr DragAndDropReceiveHandler(WindowRef, void*, DragRef drag) {
  Point mouse, pinned;
  GetDragMouse(drag, &mouse, &pinned);
  UInt16 count = 0;
  CountDragItems(drag, &count);
  for (UInt16 i = 1; i <= count && g_NFilesToOpen < kOpenQueueEntries; i++) {
    DragItemRef item;
    FlavorType flavorType = 0;
    if (GetDragItemReferenceNumber(drag, i, &item) != noErr) continue;
    if (GetFlavorType(drag, item, 1, &flavorType) != noErr) continue;
    // The item's first flavour decides whether it is a file. A 'furl' item passes here but must
    // also supply the HFS flavour, from which the path is read.
    if (flavorType != kDragFlavorTypeHFS && flavorType != FOUR_CHAR_CODE("furl")) continue;
    HFSFlavor flavor;
    if (GetHFSFlavorFromDragReference(drag, item, &flavor) != noErr) continue;
    char16_t path[kOpenPathUnits];
    if (!ProgramPathOf(flavor.fileSpec, path)) continue;
    char16_t drive[4], dir[kOpenPathUnits], name[kOpenPathUnits], ext[kOpenPathUnits];
    _wsplitpath(path, drive, dir, name, ext);
    // A name without an extension gets one from the file's contents, so that it can pass the test
    // of kinds below.
    if (ext[0] == 0) GetFileExtensionFromContents(path, ext);
    std::u16string e = Lower(ext);
    if (e != u".bmp" && e != u".tif" && e != u".tiff" && e != u".pdf" && e != u".opt") continue;
    Queue(path, u"");
  }
  g_OpenMultipleFiles = count > 1;
  OpenNextFile();
  FindStavesOfNewPage();
  return noErr;
}
