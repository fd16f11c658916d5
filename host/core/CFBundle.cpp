/*
 * Loads code from a shared library file and finds its functions by name. The path goes from URL to
 * bundle, where the file is checked, and reaches the dynamic loader only on a load call. The
 * handle in the bundle is the shared state: null means not loaded, and loading, lookup, unloading
 * and destruction all test it.
 */
#include "host/core/CFBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <string>
#include <vector>

struct CFURLObject : CFObject {
  std::string path;
};

struct CFBundleObject : CFObject {
  std::string path;
  void* code = nullptr;
  std::string loadError;
  ~CFBundleObject() override {
    if (code) dlclose(code);
  }
};

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const uint8_t* path, CFIndex length, Boolean) {
  if (!path || length <= 0 || path[0] != '/') return nullptr;
  std::string text(reinterpret_cast<const char*>(path), size_t(length));
  // The path is later passed on as a C string, which an embedded NUL would cut short to name a
  // different file.
  if (text.find('\0') != std::string::npos) return nullptr;
  auto* url = new CFURLObject;
  url->path = std::move(text);
  return url;
}

CFBundleRef CFBundleCreate(CFAllocatorRef, CFURLRef url) {
  if (!url) return nullptr;
  struct stat info {};
  if (stat(url->path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return nullptr;
  auto* bundle = new CFBundleObject;
  bundle->path = url->path;
  return bundle;
}

Boolean CFBundleLoadExecutable(CFBundleRef bundle) {
  if (!bundle) return false;
  if (bundle->code) return true;
  bundle->code = dlopen(bundle->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!bundle->code) {
    // dlerror may return null, which a std::string cannot be assigned from.
    const char* why = dlerror();
    bundle->loadError = why ? why : "";
    return false;
  }
  bundle->loadError.clear();
  return true;
}

void* CFBundleGetFunctionPointerForName(CFBundleRef bundle, CFStringRef name) {
  if (!bundle || !bundle->code || !name) return nullptr;
  const CFIndex units = CFStringGetLength(name);
  std::vector<uint8_t> bytes(size_t(units) * 4 + 1, 0);
  CFIndex used = 0;
  // A short count means an unpaired surrogate stopped the conversion; looking up the truncated
  // name could find the wrong function.
  if (CFStringGetBytes(name, CFRangeMake(0, units), kCFStringEncodingUTF8, 0, false, bytes.data(),
                       CFIndex(bytes.size() - 1), &used) != units)
    return nullptr;
  bytes[size_t(used)] = 0;
  dlerror();
  return dlsym(bundle->code, reinterpret_cast<const char*>(bytes.data()));
}

void CFBundleUnloadExecutable(CFBundleRef bundle) {
  if (!bundle || !bundle->code) return;
  dlclose(bundle->code);
  // Clearing the handle permits a later reload and keeps the destructor from closing it twice.
  bundle->code = nullptr;
}

const char* CFBundleLoadErrorText(CFBundleRef bundle) { return bundle ? bundle->loadError.c_str() : ""; }
