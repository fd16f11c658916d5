// Working out what kind of file a path holds, and the free room on the program's disc.
#pragma once
#include <cstdint>

// Units of the buffer GetFileExtensionFromContents writes to (an extension of at most 4 units
// and a terminator).
constexpr int kFileExtensionUnits = 5;

// Empties `extension`, then fills it from the file's type code (File_SetType's mark: 'BMPf'
// ".bmp", 'PDF ' ".pdf", 'SCMS' ".opt", 'TIFF' ".tif") or, without one, from its first bytes:
// "II*\0" or "MM\0*" ".tif", "%PDF" ".pdf", the score file's tag "Manscrpt\0" ".opt". Anything
// else, or a file that cannot be read, leaves it empty.
void GetFileExtensionFromContents(const char16_t* path, char16_t* extension);

// The free bytes on the disc holding `path` (a program path; null or empty: the application
// folder):
// 0x40000000 when (blocks / 256) x (block size / 256) exceeds 0x7FFF, 0 when the disc cannot be
// asked.
int32_t freeDiscSpace(const char16_t* path);

// Test seam: when set, freeDiscSpace answers with it instead of asking the disc.
inline int32_t (*g_FreeDiscSpaceProbe)(const char16_t* path) = nullptr;

// Message 451 (little free disc space) when the disc holding `path` has fewer than `limit` free
// bytes. While a batch of page reads runs, the warning is shown once for the whole batch: every
// page read stores its page data, a backup and undo steps, and each of them would warn again.
void WarnWhenDiscIsLow(const char16_t* path, int32_t limit);
// A batch of page reads is running (true: from its first read on; repeating it changes nothing)
// or is over (false: the next low disc warns again).
void LowDiscWarningBatch(bool running);
// Whether a batch (or another span below) is running.
bool LowDiscWarningBatchRunning();

// One operation that stores several files (a backup with its page data): the low-disc warning is
// shown at most once for it, or not at all when the batch around it has shown it already.
class LowDiscWarningSpan {
 public:
  LowDiscWarningSpan() : outer_(LowDiscWarningBatchRunning()) { LowDiscWarningBatch(true); }
  ~LowDiscWarningSpan() {
    if (!outer_) LowDiscWarningBatch(false);
  }
  LowDiscWarningSpan(const LowDiscWarningSpan&) = delete;
  LowDiscWarningSpan& operator=(const LowDiscWarningSpan&) = delete;

 private:
  bool outer_;
};
