// Shared helpers of the drawing, control, dialog, file-dialog and drop tests: fixture resources,
// a shown test window, length-prefixed and CF strings, and reading a port's pixels.
#pragma once
#include <QImage>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/app/HostApp.h"
#include "host/core/CoreFoundation.h"
#include "host/core/MacTypes.h"
#include "host/quickdraw/PortImage.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"

namespace hostui {

// Makes sure the application exists and reads resources from tests/data/hostui/<area>.
inline void UseTestResources(const char* area) {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_TEST_DATA_DIR) / "hostui" / area);
}

// The same for the program's own resources (Resources/).
inline void UseProgramResources() {
  host::EnsureApplication();
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
}

// A shown 400 x 300 document window at (100, 100); null on failure.
inline WindowRef NewShownDocumentWindow() {
  host::EnsureApplication();
  Rect bounds{100, 100, 400, 500};
  WindowRef window = nullptr;
  if (CreateNewWindow(kDocumentWindowClass, kWindowStandardDocumentAttributes, &bounds, &window) != noErr)
    return nullptr;
  ShowWindow(window);
  return window;
}

inline std::string PString(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
inline void MakePString(const std::string& s, Str255 out) {
  size_t n = std::min<size_t>(s.size(), 255);
  out[0] = uint8_t(n);
  std::memcpy(out + 1, s.data(), n);
}

// A new CFString (the caller releases it) and the text of one.
inline CFStringRef ToCF(const std::u16string& s) {
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(s.data()), CFIndex(s.size()));
}
inline std::u16string FromCF(CFStringRef s) {
  std::u16string out(size_t(CFStringGetLength(s)), u'\0');
  if (!out.empty()) CFStringGetCharacters(s, CFRangeMake(0, CFIndex(out.size())), reinterpret_cast<UniChar*>(out.data()));
  return out;
}

// A port pixel as 0xRRGGBB (pixel coordinates, 0, 0 = top-left).
inline QRgb PortPixel(GrafPtr port, int x, int y) { return host::PortImage(port).pixel(x, y) & 0xffffff; }

}  // namespace hostui
