// The source manager and the sources Lumvane's session talks to, over SANE: SANE's devices are
// the sources, its library is the manager. The source's own interface is Lumvane's: the
// selection dialog (the scanners SANE finds; the choice is kept as Lumvane's preference
// "Default source") and the scan dialog (the device's name as its title, Grey or Black and
// white, the device's resolutions from 200 to 600 dots per inch, Scan, and Cancel, which asks for
// the source to be closed). A scan is read in passes (one each MSG_PROCESSEVENT), so that the
// program's loop keeps running while the scanner works.
//
// Main thread only.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/sane/Sane.h"
#include "lumvane/Twain.h"

namespace lumvane {

// The most a scan pass reads from the device.
constexpr size_t kScanPassBytes = 64 * 1024;
// The resolutions the scan dialog offers, when the device has them.
constexpr int kLowestDialogDpi = 200, kHighestDialogDpi = 600;

// The entry of the source manager: message (group, type, message) with its data. With no
// destination it goes to the manager, else to the open source.
TW_UINT16 DSM_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                    TW_UINT16 message, TW_MEMREF data);

// The picture of a native transfer (the handle DAT_IMAGENATIVEXFER gives): the image as SANE
// delivered it, with the resolution it was scanned at.
struct Picture {
  sane::Image image;
  double dpi = 0;
};
void DisposePicture(TW_HANDLE picture);

// Lumvane's preference "Default source": the SANE device name chosen last, empty when none.
std::string DefaultSource();
void SetDefaultSource(const std::string& device);

// The resolutions of a device's "resolution" option from 200 to 600 dots per inch: the listed
// ones, or for a range 200, 300, 400, 500 and 600 where it allows them.
std::vector<int> DialogResolutions(const sane::Option& resolution);

// For tests: the scan dialog shown now (null when none), and the device open now ("" when none).
void* ScanDialogShown();
std::string OpenDevice();

}  // namespace lumvane
