#include "document/OutsidePrograms.h"

#include "document/ManuscriptFile.h"
#include "platform/InstalledApps.h"

namespace {

constexpr OSType kQuenzelSignature = 0x514E5A4C;  // QNZL
constexpr OSType kBriskoSignature = 0x4252534B;   // BRSK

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

}  // namespace

bool QuenzelInstalled() {
  static bool looked = false, installed = false;
  return lookUpOnce(kQuenzelSignature, &looked, &installed, &g_QuenzelVersionInstalled);
}

bool BriskoInstalled() {
  static bool looked = false, installed = false;
  return lookUpOnce(kBriskoSignature, &looked, &installed, &g_BriskoVersionInstalled);
}
