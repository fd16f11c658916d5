// Shared by the Apple-event tests and their peer program: the files an 'odoc' event names.
#pragma once
#include <string>
#include <vector>

#include "host/appleevents/AppleEvents.h"
#include "host/core/FileSpec.h"

namespace hostui {

// The paths of the file specifications listed as the event's direct object, in order (items
// that are not files are skipped); the descriptor calls' error when there is no such list.
inline OSErr OpenedPaths(const AppleEvent* event, std::vector<std::string>* paths) {
  paths->clear();
  AEDescList list;
  OSErr err = AEGetParamDesc(event, keyDirectObject, typeAEList, &list);
  if (err != noErr) return err;
  long count = 0;
  AECountItems(&list, &count);
  for (long i = 1; i <= count; i++) {
    FSSpec spec;
    Size size = 0;
    if (AEGetNthPtr(&list, i, typeFSS, nullptr, nullptr, &spec, sizeof spec, &size) != noErr) continue;
    std::string path;
    if (host::PathFromFSSpec(spec, &path) == noErr) paths->push_back(path);
  }
  AEDisposeDesc(&list);
  return noErr;
}

}  // namespace hostui
