/*
 * Names a file's kind from its stored type code or its first bytes, and measures free disc space
 * to decide on a warning. WarnWhenDiscIsLow takes its figure from freeDiscSpace, which a test
 * probe can answer in place of the disc. Two flags hold the batch state: LowDiscWarningBatch opens
 * and closes a batch, and the second flag keeps a warning from being repeated inside it.
 */
#include "platform/FileKinds.h"

#include <sys/statvfs.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host/core/MacTypes.h"
#include "host/resources/HostResources.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"

namespace {

constexpr int kMsgLowDiscSpace = 451;

// A batch of reads is running, and it has shown the low-disc warning.
bool g_lowDiscBatch = false;
bool g_lowDiscShownInBatch = false;

void SetExtension(char16_t* extension, const char16_t* text) {
  int i = 0;
  for (; text[i] != 0 && i < kFileExtensionUnits - 1; i++) extension[i] = text[i];
  extension[i] = 0;
}

}  // namespace

void GetFileExtensionFromContents(const char16_t* path, char16_t* extension) {
  if (extension == nullptr) return;
  extension[0] = 0;
  if (path == nullptr) return;

  switch (File_GetMacType(path)) {
    case FOUR_CHAR_CODE("BMPf"): SetExtension(extension, u".bmp"); return;
    case FOUR_CHAR_CODE("PDF "): SetExtension(extension, u".pdf"); return;
    case FOUR_CHAR_CODE("SCMS"): SetExtension(extension, u".opt"); return;
    case FOUR_CHAR_CODE("TIFF"): SetExtension(extension, u".tif"); return;
    default: break;
  }

  FILE* stream = Uni_fopen(path, u"rb");
  if (stream == nullptr) return;
  // Nine bytes hold the longest tag with its zero. The buffer starts zeroed, so only the test on
  // `got` keeps an eight-byte file from matching that tag.
  unsigned char head[9] = {};
  size_t got = std::fread(head, 1, sizeof head, stream);
  std::fclose(stream);
  if (got >= 4 && std::memcmp(head, "II*\0", 4) == 0) SetExtension(extension, u".tif");
  else if (got >= 4 && std::memcmp(head, "MM\0*", 4) == 0) SetExtension(extension, u".tif");
  else if (got >= 4 && std::memcmp(head, "%PDF", 4) == 0) SetExtension(extension, u".pdf");
  // The score file begins with its tag and a zero byte.
  else if (got >= 9 && std::memcmp(head, "Manscrpt\0", 9) == 0) SetExtension(extension, u".opt");
}

int32_t freeDiscSpace(const char16_t* path) {
  if (g_FreeDiscSpaceProbe) return g_FreeDiscSpaceProbe(path);
  std::string folder;
  if (path != nullptr && path[0] != 0) {
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(path, posix);
    folder = posix;
  } else if (CurrentFilePath[0] != 0) {
    char posix[kPosixPathBytes];
    Filename_SemiPosixToPosix(CurrentFilePath, posix);
    folder = posix;
  } else {
    folder = host::ApplicationFolder().string();
  }
  struct statvfs info;
  if (statvfs(folder.c_str(), &info) != 0) return 0;
  uint64_t blocks = info.f_bavail;
  uint64_t blockSize = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
  // Dividing first keeps the product small. With 4096-byte blocks, 524288 free blocks (2 GiB) give
  // 2048 x 16 = 32768, the first value past the limit.
  if ((blocks / 256) * (blockSize / 256) > 0x7FFF) return 0x40000000;
  uint64_t bytes = blocks * blockSize;
  // Both quotients round down, so totals beyond 31 bits can still arrive here and need the clamp.
  return bytes > 0x7FFFFFFF ? 0x7FFFFFFF : int32_t(bytes);
}

void WarnWhenDiscIsLow(const char16_t* path, int32_t limit) {
  if (freeDiscSpace(path) >= limit) return;
  if (g_lowDiscBatch && g_lowDiscShownInBatch) return;
  // Outside a batch this stores false, so later calls warn again.
  g_lowDiscShownInBatch = g_lowDiscBatch;
  Msgs_Report(0, kMsgLowDiscSpace);
}

bool LowDiscWarningBatchRunning() { return g_lowDiscBatch; }

void LowDiscWarningBatch(bool running) {
  if (running && !g_lowDiscBatch) g_lowDiscShownInBatch = false;
  g_lowDiscBatch = running;
}
