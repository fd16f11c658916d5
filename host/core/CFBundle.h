// Loadable components: the Core Foundation bundle and URL calls the program makes to load a
// component beside it and find its functions by name, over the dynamic loader (dlopen). A bundle
// here is one shared library file; a URL is an absolute file path.
#pragma once
#include "host/core/CoreFoundation.h"

struct CFURLObject;
typedef const CFURLObject* CFURLRef;
struct CFBundleObject;
typedef CFBundleObject* CFBundleRef;

// A URL for the file at `path` (`length` bytes of a UTF-8 POSIX path); null for an empty or
// relative path.
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const uint8_t* path, CFIndex length,
                                                 Boolean isDirectory);
// A bundle for the file the URL names; null when no regular file is there. Its code is not
// loaded yet. Released with CFRelease (which unloads the code when still loaded).
CFBundleRef CFBundleCreate(CFAllocatorRef allocator, CFURLRef url);
// Loads the bundle's code (its symbols stay private to it); false when it cannot be loaded.
// Loading a loaded bundle does nothing.
Boolean CFBundleLoadExecutable(CFBundleRef bundle);
// The address of the function of that name in the loaded code; null when the code is not
// loaded or has no such function.
void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name);
// Unloads the code; the function pointers found before are then invalid.
void CFBundleUnloadExecutable(CFBundleRef bundle);
// The dynamic loader's text for the last failure to load the bundle's code; empty for none.
const char* CFBundleLoadErrorText(CFBundleRef bundle);
