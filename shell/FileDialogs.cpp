/*
 * Runs the open and save dialogs and passes their results to the open queue or to a format writer.
 * The dialogs share global tables of kinds: a command fills them, the event callback turns the
 * pop-up entry into gCurrentType, and the file filter or the writer choice reads that index, so
 * tables and index must be set before a dialog is created. Save As keeps the chosen index plus one
 * in SaveFilter, which the quick save decodes with the same g_SaveForQuenzelOption. Dialog paths
 * are POSIX and are converted to program paths, where ':' separates folders.
 */
#include "shell/FileDialogs.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Code/FileExporting/MIDIFile.h"
#include "Code/FileExporting/MusicXMLExport.h"
#include "document/ManuscriptFile.h"
#include "document/OpenFiles.h"
#include "document/ShellHooks.h"
#include "host/controls/Controls.h"
#include "host/core/CoreFoundation.h"
#include "host/core/FileSpec.h"
#include "host/dialogs/Dialogs.h"
#include "host/memory/MacMemory.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "platform/Choices.h"
#include "platform/Gfx.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/WindowDrag.h"
#include "pages/PageFolders.h"
#include "records/ScoreDocument.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"
#include "host/windows/Windows.h"

using filedlg::ChangeExtension;
using filedlg::GetNameFromFilename;
using filedlg::GetPathFromFilename;

namespace {

constexpr OSType kTypeAll = FOUR_CHAR_CODE("ALL ");
constexpr OSType kTypeScore = FOUR_CHAR_CODE("SCMS");
constexpr OSType kTypeTIFF = FOUR_CHAR_CODE("TIFF");
constexpr OSType kTypePDF = FOUR_CHAR_CODE("PDF ");
constexpr int kSaveModeTIFF = 2, kSaveModeScore = 3;

// The save dialog's callback data: its mode and the first item of the custom area (-1 unknown).
struct SaveDialogState {
  int mode = kSaveModeScore;
  int firstItem = -1;
  // Holds the added item list from kNavCBStart until kNavCBTerminate disposes of it.
  Handle itemList = nullptr;
};

size_t Length(const char16_t* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The limit counts the terminator and must be at least 1, since limit - 1 would wrap at 0. With
// limit 4, "abcdef" becomes "abc".
void Copy(char16_t* out, const char16_t* in, size_t limit) {
  size_t n = std::min(Length(in), limit - 1);
  std::memcpy(out, in, n * sizeof(char16_t));
  out[n] = 0;
}

// The application signature: the first four bytes of the bundle resource 128.
OSType ApplicationSignature() {
  std::vector<uint8_t> bytes;
  // A missing or short resource gives signature 0. Otherwise the first byte ends up highest: 41 42
  // 43 44 (hex) gives 0x41424344, the same order as a four-character code.
  if (!host::GetResourceBytes(FOUR_CHAR_CODE("BNDL"), 128, bytes) || bytes.size() < 4) return 0;
  return OSType(bytes[0]) << 24 | OSType(bytes[1]) << 16 | OSType(bytes[2]) << 8 | OSType(bytes[3]);
}

void LoadKindName(int index, int message) {
  // Emptied first, so that a lookup that writes nothing cannot leave the name an earlier dialog
  // put in this entry.
  gTypeItemName[index][0] = 0;
  Msgs_Lookup(message, gTypeItemName[index], 256);
}

// A kind's name as the pop-up holds it: length-prefixed UTF-8 (at most 255 bytes).
void KindSpecName(const char16_t* name, Str255 out) {
  std::u16string wide(name);
  std::string utf8;
  for (size_t i = 0; i < wide.size(); ++i) {
    uint32_t c = wide[i];
    // A surrogate pair is joined into one code point and takes two units of input: D834 DD1E gives
    // 0x10000 + 0xD000 + 0x11E = 0x1D11E, which then becomes the four bytes F0 9D 84 9E.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size()) c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
    if (c < 0x80) utf8 += char(c);
    else if (c < 0x800) utf8 += {char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))};
    else if (c < 0x10000) utf8 += {char(0xE0 | c >> 12), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
    else utf8 += {char(0xF0 | c >> 18), char(0x80 | ((c >> 12) & 0x3F)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
  }
  // The length must fit in the single byte out[0].
  if (utf8.size() > 255) utf8.resize(255);
  out[0] = uint8_t(utf8.size());
  std::memcpy(out + 1, utf8.data(), utf8.size());
}

// The index of a pop-up entry among the kind names from index 1 on; 0 when none matches.
int KindIndexOf(const NavMenuItemSpec* spec) {
  if (!spec) return 0;
  // Entry 0 is not searched, because 0 is also the answer for no match; both cases select the
  // first kind.
  for (int i = 1; i < gNumTypes; ++i) {
    Str255 name;
    KindSpecName(gTypeItemName[i], name);
    // The comparison takes in the length byte, so a name that is only the beginning of another
    // does not match it.
    if (std::memcmp(name, spec->menuItemName, size_t(name[0]) + 1) == 0) return i;
  }
  return 0;
}

// The caller owns the string returned and must release it with CFRelease.
CFStringRef ToCF(const char16_t* text) {
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(text), CFIndex(Length(text)));
}

// A null string gives an empty one. The reference stays with the caller and is not released here.
std::u16string FromCF(CFStringRef string) {
  if (!string) return {};
  std::u16string out(size_t(CFStringGetLength(string)), u'\0');
  CFStringGetCharacters(string, CFRange{0, CFIndex(out.size())}, reinterpret_cast<UniChar*>(out.data()));
  return out;
}

void ProposeName(NavDialogRef dialog, const char16_t* lastPath, const char16_t* extension, bool evenEmpty) {
  const std::u16string name = filedlg::ProposedName(lastPath, extension);
  if (!evenEmpty && name.empty()) return;
  CFStringRef string = ToCF(name.c_str());
  NavCustomControl(dialog, kNavCtlSetEditFileName, const_cast<void*>(static_cast<const void*>(string)));
  CFRelease(string);
}

// The proposed name and extension of each score format.
const char16_t* FormatLastPath(int index) {
  // Indices 0 to k are score files, followed by MIDI, Ogg, MusicXML, NIFF and AIFF. With k = 2,
  // MIDI is 3, Ogg 4, MusicXML 5, NIFF 6 (the default case) and AIFF 7. FormatExtension,
  // WriteScoreFormat and the names loaded by FileSaveAs have to keep this same order.
  const int k = g_SaveForQuenzelOption;
  if (index <= k) return manscrptPath;
  switch (index - k) {
    case 1: return midiPath;
    case 2: return MovieExportPath();
    case 3: return xmlPath;
    case 5: return aiffPath;
    default: return niffPath;
  }
}

const char16_t* FormatExtension(int index) {
  const int k = g_SaveForQuenzelOption;
  if (index <= k) return u"opt";
  switch (index - k) {
    case 1: return u"mid";
    case 2: return u"ogg";
    case 3: return u"xml";
    case 5: return u"aiff";
    default: return u"nif";
  }
}

// Item n of the added list, counted from 1: with firstItem 12, n = 2 is dialog item 13. Null is
// returned while the first item is unknown, so callers test the result and then leave the box
// alone.
ControlRef CustomItem(NavCBRecPtr parms, const SaveDialogState* state, int n) {
  if (!parms || !state || state->firstItem < 1) return nullptr;
  DialogRef dialog = GetDialogFromWindow(parms->window);
  ControlRef control = nullptr;
  if (!dialog || GetDialogItemAsControl(dialog, DialogItemIndex(state->firstItem + n - 1), &control) != noErr)
    return nullptr;
  return control;
}

void EnableAppCommands() {
  EnableMenuCommand(nullptr, kHICommandPreferences);
  EnableMenuCommand(nullptr, kHICommandQuit);
}

void ShowNotWritable() { Msgs_Report(0, kMsgFormatNotWritable); }

// The writer's result is computed before this is entered; the function only adds the message when
// no writer is connected. A connected writer that fails returns false without a message from here.
bool RunWriter(bool written, bool connected) {
  if (!connected) ShowNotWritable();
  return written;
}

bool WriteScoreFormat(int index, const char16_t* path) {
  const int k = g_SaveForQuenzelOption;
  if (index <= k) {
    static const int kVersions[3] = {0, 4, 3};
    // Index 0 writes version 0, index 1 version 4 and index 2 version 3. The version is stored as
    // well, because FileSave passes it on when it later rewrites the score file.
    const int version = index < 3 ? kVersions[index] : 0;
    g_SaveForInstalledQuenzelVersion = version;
    return SaveManscrptFile(path, false, kTransferNone, false, false, version, false);
  }
  switch (index - k) {
    case 1:
      return SaveMIDIFile(path, nullptr, nullptr, nullptr, false);
    case 2:
      // The hook is called only when something other than its default is connected, since the &&
      // stops before the call.
      return RunWriter(!SaveQTMFile.atDefault() && SaveQTMFile(path), !SaveQTMFile.atDefault());
    case 3: {
      Hourglass_On();
      bool ok = SaveMusicXMLFile(path);
      Hourglass_Off();
      return ok;
    }
    case 5:
      return SaveAIFFFile(path);
    // NIFF, index k + 4, arrives here.
    default: {
      if (SaveNIFFFile.atDefault()) return RunWriter(false, false);
      Hourglass_On();
      bool ok = SaveNIFFFile(path);
      Hourglass_Off();
      return ok;
    }
  }
}

bool WriteTIFF(const char16_t* path) {
  if (SaveTIFFFile.atDefault()) return RunWriter(false, false);
  return SaveTIFFFile(path);
}

bool ProgramPathFromPosix(const std::string& posix, char16_t* out) {
  // One unit longer than a program path buffer, so that an overlong path can be measured and
  // refused below instead of being cut to a different path.
  char16_t buffer[kProgramPathBuffer + 1] = {};
  if (Filename_PosixToSemiPosix(posix.c_str(), buffer, kProgramPathBuffer + 1) != noErr) return false;
  if (Length(buffer) > size_t(kProgramPathUnits)) return false;
  Copy(out, buffer, kProgramPathBuffer);
  return true;
}

}  // namespace

namespace filedlg {

// ---- path helpers --------------------------------------------------------------------------

std::u16string ProposedName(const char16_t* lastPath, const char16_t* extension) {
  char16_t name[kProgramPathBuffer];
  GetNameFromFilename(lastPath, name);
  ChangeExtension(name, extension);
  return name;
}

std::u16string ProposedFormatName(int index) { return ProposedName(FormatLastPath(index), FormatExtension(index)); }

// Cuts the leaf name and then the ':' before it: "A:b:c.opt" becomes "A:b:" and then "A:b". A path
// without ':' gives an empty folder, and a lone ':' is kept because the last step needs two units.
void GetPathFromFilename(const char16_t* path, char16_t* folderOut) {
  Copy(folderOut, path, kProgramPathBuffer);
  size_t n = Length(folderOut);
  while (n > 0 && folderOut[n - 1] != u':') folderOut[--n] = 0;
  if (n >= 2) folderOut[--n] = 0;
}

void GetNameFromFilename(const char16_t* path, char16_t* nameOut) {
  const char16_t* leaf = path;
  // The leaf starts after the last ':', so a path that ends in ':' gives an empty name and one
  // without ':' is taken whole.
  for (const char16_t* p = path; *p; ++p)
    if (*p == u':') leaf = p + 1;
  Copy(nameOut, leaf, kProgramPathBuffer);
}

// Replaces what follows the last dot, or appends when there is none: with "mid", "a.b.opt" becomes
// "a.b.mid" and "song" becomes "song.mid". The search stops at ':', so a dot in a folder's name is
// not mistaken for an extension.
void ChangeExtension(char16_t* name, const char16_t* extension) {
  size_t n = Length(name);
  for (size_t i = n; i > 0; --i) {
    if (name[i - 1] == u':') break;
    if (name[i - 1] == u'.') {
      name[i - 1] = 0;
      break;
    }
  }
  n = Length(name);
  // The units left for the dot and the extension. Copy's limit puts the terminator at
  // name[kProgramPathUnits] at the latest, shortening the extension if need be; a name that
  // already fills the path stays without one.
  const size_t room = size_t(kProgramPathUnits) - n;
  if (room < 1) return;
  name[n] = u'.';
  Copy(name + n + 1, extension, room);
}

bool JoinSavePath(const char16_t* folder, const char16_t* leaf, char16_t* out) {
  const size_t folderUnits = Length(folder), leafUnits = Length(leaf);
  // The 1 is for the ':' between the parts. Empty parts are refused too, and out is not touched on
  // failure.
  if (folderUnits == 0 || leafUnits == 0 || folderUnits + 1 + leafUnits > size_t(kProgramPathUnits)) return false;
  std::memcpy(out, folder, folderUnits * sizeof(char16_t));
  out[folderUnits] = u':';
  for (size_t i = 0; i < leafUnits; ++i) {
    char16_t c = leaf[i];
    out[folderUnits + 1 + i] = c == u':' ? u'/' : (c == u'/' ? u':' : c);
  }
  out[folderUnits + 1 + leafUnits] = 0;
  return true;
}

// No path through here returns noErr: a null spec gives paramErr, a spec without a path gives that
// error, and the rest give -5012.
OSErr ConfirmApplication(const FSSpec* spec, unsigned long) {
  std::string path;
  if (!spec) return paramErr;
  OSErr err = host::PathFromFSSpec(*spec, &path);
  if (err != noErr) return err;
  // No Finder information records a creator here.
  return -5012;
}

OSErr ScanVolumeForApplication(short, unsigned long, FSSpec*) { return -5012; }

OSErr GetIndexedVolume(short index, short* vRefNumOut) {
  // A single volume is reported, index 1 with reference -1; nsvErr for index 2 ends a caller's
  // count.
  if (index != 1 || !vRefNumOut) return nsvErr;
  *vRefNumOut = -1;
  return noErr;
}

// ---- open ----------------------------------------------------------------------------------

void NavOpenEventProc(NavEventCallbackMessage message, NavCBRecPtr parms, void*) {
  // The kind has to be stored at once, because OpenFilterShows reads gCurrentType for each file it
  // judges.
  if (message == kNavCBPopupMenuSelect && parms)
    gCurrentType = KindIndexOf(static_cast<const NavMenuItemSpec*>(parms->eventData.eventDataParms.param));
}

bool OpenFilterShows(const char* path, OSType fileType) {
  uint8_t head[4] = {0, 0, 0, 0};
  if (FILE* f = std::fopen(path, "rb")) {
    // A file shorter than four bytes counts as having no signature. One that cannot be opened
    // keeps the zeros too and is judged by its type and extension alone.
    if (std::fread(head, 1, 4, f) != 4) std::memset(head, 0, 4);
    std::fclose(f);
  }
  std::string leaf(path);
  if (size_t slash = leaf.rfind('/'); slash != std::string::npos) leaf = leaf.substr(slash + 1);
  std::string extension;
  // Four characters are enough for "tiff", the longest extension compared below.
  if (size_t dot = leaf.rfind('.'); dot != std::string::npos) extension = leaf.substr(dot + 1, 4);
  for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
  // Kind 0 shows all the formats, 1 score files, 2 TIFF and 3 PDF. In the PDF-only dialog
  // gNumTypes is 1 and the kind stays 0, so the gNumTypes >= 2 tests keep scores and TIFF files
  // out there.
  const int kind = gCurrentType;
  if ((kind == 0 || kind == 1) && gNumTypes >= 2 && (fileType == kTypeScore || extension == "opt")) return true;
  if ((kind == 0 || kind == 2) && gNumTypes >= 2 &&
      (fileType == kTypeTIFF || extension == "tiff" || extension == "tif" ||
       std::memcmp(head, "II*\0", 4) == 0 || std::memcmp(head, "MM\0*", 4) == 0))
    return true;
  if ((gNumTypes == 1 || kind == 0 || kind == 3) &&
      (fileType == kTypePDF || extension == "pdf" || std::memcmp(head, "%PDF", 4) == 0))
    return true;
  return false;
}

Boolean NavOpenObjectFilterUPP(AEDesc* item, void* info, void*, NavFilterModes) {
  FSSpec spec;
  // What cannot be identified is shown, not hidden; the size test makes sure the descriptor held
  // exactly one FSSpec.
  if (!item || AEGetDescData(item, &spec, sizeof spec) != noErr || AEGetDescDataSize(item) != Size(sizeof spec))
    return true;
  const auto* details = static_cast<const NavFileOrFolderInfo*>(info);
  // Folders stay visible whatever the kind, or the user could not move through them.
  if (!details || details->isFolder) return true;
  std::string path;
  if (host::PathFromFSSpec(spec, &path) != noErr) return true;
  return OpenFilterShows(path.c_str(), details->fileType);
}

void QueueChosenFiles(const std::vector<std::string>& posixPaths, bool pdfOnly) {
  static const char16_t* const kHints[4] = {u"", u".opt", u".tif", u".pdf"};
  g_NFilesToOpen = 0;
  for (const std::string& posix : posixPaths) {
    char16_t path[kProgramPathBuffer];
    if (!ProgramPathFromPosix(posix, path)) continue;
    if (g_NFilesToOpen >= kOpenQueueEntries) break;
    // Stored one-based, as SaveFilter is: kind 2 (TIFF) gives 3.
    OpenFilter = uint8_t(gCurrentType + 1);
    // Remembers the folder, so the next open dialog starts there; after several files the last one
    // queued decides.
    GetPathFromFilename(path, OpenDir);
    // In the PDF-only dialog the kind is 0, whose hint is empty, so the ".pdf" hint is chosen by
    // the flag instead. An index outside the table also falls back to the empty hint.
    QueueFileToOpen(path, pdfOnly ? u".pdf" : kHints[gCurrentType >= 0 && gCurrentType < 4 ? gCurrentType : 0]);
  }
}

void FileOpen(unsigned command) {
  GFX_SetDefaultPtr();
  NavDialogCreationOptions options;
  if (NavGetDefaultDialogCreationOptions(&options) == noErr) {
    options.optionFlags |= kNavDontAddTranslateItems;
    // The exclusive or flips the stationery flag, so the outcome depends on the default options
    // just fetched, while the flags set with |= are on in any case.
    options.optionFlags ^= kNavAllowStationery;
    options.optionFlags |= kNavAllowMultipleFiles;
    // The kinds.
    static const struct {
      OSType type;
      int message;
    } kKinds[4] = {{kTypeAll, 360}, {kTypeScore, 362}, {kTypeTIFF, 361}, {kTypePDF, 745}};
    const bool pdfOnly = command == 23702;
    gNumTypes = pdfOnly ? 1 : 4;
    NavMenuItemSpec specs[4];
    for (int i = 0; i < gNumTypes; ++i) {
      // The PDF-only dialog puts the fourth row at index 0, so its tables hold a single entry,
      // 'PDF '.
      const auto& kind = kKinds[pdfOnly ? 3 : i];
      gTypesArray[i] = kind.type;
      LoadKindName(i, kind.message);
      specs[i].version = 0;
      specs[i].menuCreator = kNavGenericSignature;
      specs[i].menuType = kind.type;
      KindSpecName(gTypeItemName[i], specs[i].menuItemName);
    }
    options.popupItems = specs;
    options.popupItemCount = UInt16(gNumTypes);
    // The type list: the application's signature and the kinds' types.
    std::vector<uint8_t> typeListBytes(sizeof(NavTypeList) + sizeof(OSType) * size_t(gNumTypes));
    auto* typeList = reinterpret_cast<NavTypeList*>(typeListBytes.data());
    typeList->componentSignature = ApplicationSignature();
    typeList->osTypeCount = short(gNumTypes);
    for (int i = 0; i < gNumTypes; ++i) typeList->osType[i] = gTypesArray[i];
    // The dialog takes a pointer to this pointer. The list and the pop-up entries belong to this
    // block and outlive the dialog, which is disposed of inside it.
    NavTypeListPtr typeListPtr = typeList;
    OpenFilter = 1;
    // The index is shared with the save dialog, where it can reach 7; a value above 3 left over
    // from there would match no kind and hide the files.
    gCurrentType = 0;
    NavDialogRef dialog = nullptr;
    if (NavCreateGetFileDialog(&options, &typeListPtr, NavOpenEventProc, nullptr, NavOpenObjectFilterUPP, nullptr,
                               &dialog) == noErr && dialog) {
      // Without a remembered folder, or when it no longer resolves, the dialog opens at its own
      // starting place.
      if (OpenDir[0]) {
        char posix[kPosixPathBytes];
        Filename_SemiPosixToPosix(OpenDir, posix);
        FSSpec spec;
        AEDesc location;
        if (host::FSSpecFromPath(posix, &spec) == noErr && AECreateDesc(typeFSS, &spec, sizeof spec, &location) == noErr) {
          NavCustomControl(dialog, kNavCtlSetLocation, &location);
          AEDisposeDesc(&location);
        }
      }
      NavReplyRecord reply;
      if (NavDialogRun(dialog) == noErr && NavDialogGetReply(dialog, &reply) == noErr) {
        if (reply.validRecord) {
          long count = 0;
          NavReplyCountItems(&reply, &count);
          std::vector<std::string> chosen;
          // Reply items are numbered from 1.
          for (long i = 1; i <= count; ++i) {
            std::string posix;
            // The first item that cannot be read ends the list.
            if (NavReplyGetItemPath(&reply, i, &posix) != noErr) break;
            chosen.push_back(posix);
          }
          QueueChosenFiles(chosen, pdfOnly);
          g_OpenMultipleFiles = count > 1;
        }
        NavDisposeReply(&reply);
      }
      NavDialogDispose(dialog);
    }
    EnableAppCommands();
  }
  // Runs after a cancelled or failed dialog too, not only after files were queued.
  OpenNextFile();
  DragTesting = 0;
}

// ---- save ----------------------------------------------------------------------------------

bool FileSave(int command) {
  if (command == 23905) {
    if (TIFFileChecked[0] == 0) return false;
    return WriteTIFF(TIFFileChecked);
  }
  if (command != 23805) return false;
  if (NumPages == 0) return false;
  const int k = g_SaveForQuenzelOption;
  const int filter = SaveFilter;
  // SaveFilter is the format's index plus one, so AIFF, index k + 5, is recognised by k + 6. With
  // k = 2 the value 8 stands for index 7.
  if (filter == k + 6 && AIFFileChecked[0]) return WriteScoreFormat(k + 5, AIFFileChecked);
  if (filter == k + 5 && NIFFileChecked[0]) return WriteScoreFormat(k + 4, NIFFileChecked);
  if (filter == k + 4 && XMLFileChecked[0]) return WriteScoreFormat(k + 3, XMLFileChecked);
  if (filter == k + 3) return QTMFileChecked[0] ? WriteScoreFormat(k + 2, QTMFileChecked) : false;
  if (filter == k + 2) return MidFileChecked[0] ? WriteScoreFormat(k + 1, MidFileChecked) : false;
  if (ManFileChecked[0] == 0) return false;
  // Uses the version kept by the last Save As, so a file saved for another program stays in that
  // version.
  return SaveManscrptFile(ManFileChecked, false, kTransferNone, false, false, g_SaveForInstalledQuenzelVersion,
                          false);
}

// Keeps the save dialog's name, boxes and gCurrentType in step with the pop-up. navData is the
// SaveDialogState on FileSaveAs's stack, so it is valid only while that call runs.
void NavSaveEventProc(NavEventCallbackMessage message, NavCBRecPtr parms, void* navData) {
  auto* state = static_cast<SaveDialogState*>(navData);
  if (!parms || !state) return;
  NavDialogRef dialog = parms->context;
  switch (message) {
    case kNavCBStart:
      if (state->mode == kSaveModeScore) {
        std::vector<uint8_t> bytes;
        if (!host::GetResourceBytes(FOUR_CHAR_CODE("DITL"), 167, bytes)) break;
        // The item list has to be passed as a Handle, so the resource's bytes are copied into a
        // new one.
        state->itemList = NewHandle(Size(bytes.size()));
        if (!state->itemList) break;
        std::memcpy(*state->itemList, bytes.data(), bytes.size());
        if (NavCustomControl(dialog, kNavCtlAddControlList, state->itemList) != noErr) break;
        UInt16 first = 0;
        if (NavCustomControl(dialog, kNavCtlGetFirstControlID, &first) != noErr) {
          state->firstItem = -1;
          break;
        }
        state->firstItem = first;
        if (ControlRef box = CustomItem(parms, state, 1)) {
          SetControlValue(box, OptimiseMIDIForPlayback ? 1 : 0);
          // The dialog opens on the score format, index 0, for which the box has no use; choosing
          // MIDI or Ogg in the pop-up activates it.
          DeactivateControl(box);
        }
        if (ControlRef box = CustomItem(parms, state, 2)) {
          SetControlValue(box, OneVoicePerMIDITrack ? 1 : 0);
          DeactivateControl(box);
        }
        ProposeName(dialog, manscrptPath, u"opt", false);
      } else {
        ProposeName(dialog, tiffPath, u"tif", false);
      }
      break;
    case kNavCBCustomize:
      if (state->mode == kSaveModeScore) {
        // Only an edge that is still zero is filled in, giving an area 60 high and 500 wide: a top
        // of 10 gives a bottom of 70.
        if (parms->customRect.bottom == 0) parms->customRect.bottom = short(parms->customRect.top + 60);
        if (parms->customRect.right == 0) parms->customRect.right = short(parms->customRect.left + 500);
      }
      break;
    case kNavCBPopupMenuSelect:
      gCurrentType = KindIndexOf(static_cast<const NavMenuItemSpec*>(parms->eventData.eventDataParms.param));
      if (state->mode == kSaveModeTIFF) {
        ProposeName(dialog, tiffPath, u"tif", true);
      } else {
        // Choosing a format replaces the name in the dialog with one built from that format's own
        // last path.
        ProposeName(dialog, FormatLastPath(gCurrentType), FormatExtension(gCurrentType), true);
        const int k = g_SaveForQuenzelOption;
        if (ControlRef box = CustomItem(parms, state, 1)) {
          if (gCurrentType == k + 1 || gCurrentType == k + 2) ActivateControl(box);
          else DeactivateControl(box);
        }
        if (ControlRef box = CustomItem(parms, state, 2)) DeactivateControl(box);
      }
      break;
    case kNavCBEvent: {
      EventRecord* event = parms->eventData.eventDataParms.event;
      if (!event || state->mode != kSaveModeScore) break;
      DialogRef dialogWindow = GetDialogFromWindow(parms->window);
      if (!dialogWindow) break;
      if (event->what == mouseDown) {
        // A second try for the item number, for when kNavCBStart did not get it; without it clicks
        // on the box could not be recognised.
        if (state->firstItem < 1) {
          UInt16 first = 0;
          if (NavCustomControl(dialog, kNavCtlGetFirstControlID, &first) == noErr) state->firstItem = first;
        }
        Point where = event->where;
        GrafPtr old = nullptr;
        GetPort(&old);
        // GlobalToLocal works in the current port, so the dialog's port is set for the conversion
        // and the former one restored straight after.
        SetPort(GetWindowPort(parms->window));
        GlobalToLocal(&where);
        SetPort(old);
        // FindDialogItem counts from 0 and gives -1 for no item; adding 1 yields the item number,
        // or 0, which never equals a valid firstItem.
        const int item = FindDialogItem(dialogWindow, where) + 1;
        ControlRef box = CustomItem(parms, state, 1);
        if (state->firstItem >= 1 && item == state->firstItem && box && IsControlActive(box)) {
          OptimiseMIDIForPlayback = !OptimiseMIDIForPlayback;
          SetControlValue(box, OptimiseMIDIForPlayback ? 1 : 0);
        }
      } else if (event->what == updateEvt && state->firstItem >= 1) {
        // Items 10 and 11 of the added list only mark where separator lines go; each is drawn 8
        // high from the item's top.
        for (int n : {10, 11}) {
          DialogItemType type;
          Handle handle;
          Rect box;
          GetDialogItem(dialogWindow, DialogItemIndex(state->firstItem + n - 1), &type, &handle, &box);
          box.bottom = short(box.top + 8);
          DrawThemeSeparator(&box, kThemeStateActive);
        }
        DrawControls(parms->window);
      }
      break;
    }
    case kNavCBTerminate:
      if (state->itemList) DisposeHandle(state->itemList);
      // Cleared so that a repeated terminate message cannot dispose of the handle twice.
      state->itemList = nullptr;
      break;
    default:
      break;
  }
}

bool FileSaveAs(int command) {
  // Takes the command numbers FileSave handles as well as the one after each.
  const bool score = command == 23805 || command == 23806;
  const bool tiff = command == 23905 || command == 23906;
  if (!score && !tiff) return false;
  if (score && NumPages == 0) return false;
  GFX_SetDefaultPtr();
  NavDialogCreationOptions options;
  if (NavGetDefaultDialogCreationOptions(&options) != noErr) return false;
  options.optionFlags |= kNavDontAddTranslateItems;
  options.optionFlags ^= kNavAllowStationery;
  options.optionFlags ^= kNavAllowMultipleFiles;
  SaveDialogState state;
  state.mode = score ? kSaveModeScore : kSaveModeTIFF;
  std::vector<CFStringRef> extension;
  if (tiff) {
    gNumTypes = 1;
    gTypesArray[0] = kTypeTIFF;
    LoadKindName(0, 361);
  } else {
    g_SaveForQuenzelOption = SaveForQuenzelOption();
    const int k = g_SaveForQuenzelOption;
    // The tables hold kMaxDialogKinds (8) entries, so k must not exceed 2: 2 + 6 = 8 fills them
    // exactly.
    gNumTypes = k + 6;
    gTypesArray[0] = kTypeScore;
    LoadKindName(0, 362);
    if (k >= 1) LoadKindName(1, 1246);
    if (k >= 2) LoadKindName(2, 1245);
    LoadKindName(k + 1, 423);
    LoadKindName(k + 2, 426);
    LoadKindName(k + 3, 748);
    LoadKindName(k + 4, 749);
    // AIFF audio comes last, so that the other formats keep their indices and quick-save values.
    LoadKindName(k + 5, kMsgAIFFAudio);
    // Starts at 1 because entry 0 is given to the dialog as its own type name; KindIndexOf
    // searches the same range.
    for (int i = 1; i < gNumTypes; ++i) extension.push_back(ToCF(gTypeItemName[i]));
  }
  CFStringRef ownName = ToCF(gTypeItemName[0]);
  options.saveTypeName = ownName;
  options.popupExtension = extension.empty() ? nullptr : extension.data();
  options.popupExtensionCount = UInt16(extension.size());
  SaveFilter = 1;
  // If the pop-up is never touched no message sets the index, so this value selects the score
  // format or TIFF.
  gCurrentType = 0;
  bool saved = false;
  NavDialogRef dialog = nullptr;
  if (NavCreatePutFileDialog(&options, gTypesArray[0], ApplicationSignature(), NavSaveEventProc, &state, &dialog) ==
          noErr && dialog) {
    NavReplyRecord reply;
    if (NavDialogRun(dialog) == noErr && NavDialogGetReply(dialog, &reply) == noErr) {
      if (reply.validRecord) {
        std::string folderPosix;
        char16_t folder[kProgramPathBuffer] = {}, path[kProgramPathBuffer] = {};
        const std::u16string name = FromCF(reply.saveFileName);
        // For a save, the reply's item 1 is the folder; the file's name comes separately in
        // saveFileName.
        const bool folderOk = NavReplyGetItemPath(&reply, 1, &folderPosix) == noErr &&
                              ProgramPathFromPosix(folderPosix, folder);
        // Nothing is written when the folder's path and the name do not fit in a program path.
        if (!folderOk || !JoinSavePath(folder, name.c_str(), path)) {
          Msgs_Report(0, kMsgSavePathTooLong);
        } else {
          SaveFilter = uint8_t(gCurrentType + 1);
          Copy(SaveDir, folder, 260);
          saved = tiff ? WriteTIFF(path) : WriteScoreFormat(gCurrentType, path);
          NavCompleteSave(&reply, kNavTranslateInPlace);
        }
      }
      NavDisposeReply(&reply);
    }
    NavDialogDispose(dialog);
  }
  // The options refer to these strings, so they are released only after the dialog is gone.
  for (CFStringRef s : extension) CFRelease(s);
  CFRelease(ownName);
  EnableAppCommands();
  return saved;
}

}  // namespace filedlg

void ClearRescanFlag() { rescan = false; }

// Connecting a writer takes its hook off the default, which is what WriteScoreFormat tests before
// calling it. SaveTIFFFile is not set here, as its hook names another provider.
void InstallFileDialogs() {
  ::SaveNIFFFile.set(FileExporting::SaveNIFFFile);
  ::SaveQTMFile.set(FileExporting::SaveQTMFile);
  ::FileSave.set(filedlg::FileSave);
  ::FileSaveAs.set(filedlg::FileSaveAs);
  ::FileOpen.set([](int command) { filedlg::FileOpen(unsigned(command)); });
}
