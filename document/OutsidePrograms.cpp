#include "document/OutsidePrograms.h"

#include <algorithm>
#include <string>

#include "document/ManuscriptFile.h"
#include "host/appleevents/AppleEvents.h"
#include "host/appleevents/AppleEventsHost.h"
#include "host/core/FileSpec.h"
#include "platform/File.h"
#include "platform/InstalledApps.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/ScoreDocument.h"

namespace {

// Looks the program up the first time only; its version is written on every call's behalf.
bool lookUpOnce(OSType signature, bool* looked, bool* installed, double* version) {
  if (!*looked) {
    *looked = true;
    *version = 0.0;
    InstalledApplication application;
    *installed = GetFSSpecFromAppCreator(signature, &application) == noErr;
    if (*installed) *version = application.version;
  }
  return *installed;
}

// Copies text into a program-path buffer; false when it does not fit.
bool copyToPath(const std::u16string& text, char16_t* out) {
  if (text.size() > size_t(kProgramPathUnits)) return false;
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return true;
}

// The 'odoc' event to `signature` naming the file at POSIX path `posix` as a 'fss ' direct object.
OSErr buildOpenEvent(OSType signature, const std::string& posix, AppleEvent* event) {
  AEAddressDesc address;
  AEInitializeDesc(&address);
  OSErr err = AECreateDesc(typeApplSignature, &signature, sizeof signature, &address);
  if (err != noErr) return err;
  err = AECreateAppleEvent(kCoreEventClass, kAEOpenDocuments, &address, kAutoGenerateReturnID,
                           kAnyTransactionID, event);
  AEDisposeDesc(&address);
  if (err != noErr) return err;
  FSSpec spec;
  err = host::FSSpecFromPath(posix, &spec);
  if (err == noErr) err = AEPutParamPtr(event, keyDirectObject, typeFSS, &spec, sizeof spec);
  if (err != noErr) AEDisposeDesc(event);
  return err;
}

}  // namespace

bool QuenzelInstalled() {
  static bool looked = false, installed = false;
  return lookUpOnce(transfer::kQuenzelSignature, &looked, &installed, &g_QuenzelVersionInstalled);
}

bool BriskoInstalled() {
  static bool looked = false, installed = false;
  return lookUpOnce(transfer::kBriskoSignature, &looked, &installed, &g_BriskoVersionInstalled);
}

namespace transfer {

bool transferFilePath(const char16_t* leaf, char16_t* out) {
  char16_t folder[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, u"Transfers");
  if (!File_Exists(folder) && Uni_mkdir(folder) != 0 && !File_Exists(folder)) return false;

  std::u16string name = leaf ? std::u16string(leaf) : std::u16string();
  if (name.empty()) {
    char16_t text[256];
    if (Msgs_Lookup(kMsgDefaultTransferName, text, 256)) name = text;
    if (name.empty()) name = u"Score";
  }
  // One component: a ':' would start a folder of the program path; '/' is how a program path
  // holds a ':' of a file name. A name of dots alone would name a folder.
  std::replace(name.begin(), name.end(), u':', u'/');
  if (name.find_first_not_of(u'.') == std::u16string::npos) name = u"_" + name;
  return copyToPath(std::u16string(folder) + u":" + name, out);
}

bool sendToOutsideProgram(int transferType) {
  if (g_Document.NumPages <= 0) return false;
  const bool brisko = transferType == kTransferBrisko;
  const OSType signature = brisko ? kBriskoSignature : kQuenzelSignature;
  const TransferMessages& messages = brisko ? kBriskoMessages : kQuenzelMessages;

  // The version the transfer file is written in is the installed program's (looked up once).
  if (brisko) BriskoInstalled();
  else QuenzelInstalled();

  char16_t path[kProgramPathBuffer];
  if (!transferFilePath(manscrptPath, path)) {
    Msgs_Report(0, messages.eventNotBuilt);
    return false;
  }
  if (!createTransferFile(path, transferType)) return false;

  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  AppleEvent event;
  AEInitializeDesc(&event);
  if (buildOpenEvent(signature, posix, &event) != noErr) {
    Msgs_Report(0, messages.eventNotBuilt);
    return false;
  }

  bool sent = false;
  if (host::ae::IsSignatureRunning(signature)) {
    // The running program takes the event; it comes forward itself when it opens the file.
    OSErr err = AESend(&event, nullptr, kAENoReply, kAEHighPriority, kNoTimeOut, nullptr, nullptr);
    if (err == noErr) {
      AEDisposeDesc(&event);
      return true;
    }
    // It went away meanwhile: start it as below.
  }

  InstalledApplication application;
  if (GetFSSpecFromAppCreator(signature, &application) != noErr) {
    Msgs_Report(0, messages.notFound);
  } else {
    AEDesc launchParameters;
    AEInitializeDesc(&launchParameters);
    if (AECoerceDesc(&event, typeAppParameters, &launchParameters) != noErr) {
      Msgs_Report(0, messages.otherLaunchFailure);
    } else {
      OSErr err = host::ae::LaunchApplication(application.program, application.arguments, &launchParameters);
      if (err == memFullErr) Msgs_Report(0, messages.outOfMemory);
      else if (err != noErr) Msgs_Report(0, messages.otherLaunchFailure);
      sent = err == noErr;
      AEDisposeDesc(&launchParameters);
    }
  }
  AEDisposeDesc(&event);
  return sent;
}

bool SendToQuenzel() { return sendToOutsideProgram(kTransferQuenzel); }
bool SendToBrisko() { return sendToOutsideProgram(kTransferBrisko); }

int SaveForQuenzelOption(const char16_t*, int) { return 2; }

}  // namespace transfer
