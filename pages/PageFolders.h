// Page folders and stored page images.
//
// Each stored page keeps its files in the music-pages folder, 32 pages to a folder: the folder
// "Dir" (or, for the state of a score that was never saved, "TDir") followed by the folder
// number / 32, and in it ":Scan" and ":Data" followed by the folder number, all numbers as four
// lower-case hexadecimal digits. The grey image is the page image's name followed by ".tif".
//
// A page image file is either a plain sprite file or a compressed page image
// (`CompressedPageImage`): the text "Compressed" and a zero byte, the 32-bit little-endian
// length U of the sprite area data, then a run-length stream of byte pairs (a, b): b from 1 to
// 255 is a run of b copies of a; b = 0 is a verbatim block of the next a bytes.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/core/HostTypes.h"
#include "records/PageRecord.h"
#include "records/PageStoreState.h"
#include "platform/Paths.h"


constexpr int kPagesPerFolder = 32;
constexpr char kCompressedTag[11] = {'C', 'o', 'm', 'p', 'r', 'e', 's', 's', 'e', 'd', 0};
constexpr int kCompressedHeaderBytes = 15;  // the tag and U

// The program path of the page folder of `folder` ("Dir"/"TDir" + folder / 32).
void MakePageFolderName(char16_t* out, int folder, bool temp);
// The program path of a page's image or data file.
void MakePageFileName(char16_t* out, PageFileKind kind, int folder, bool temp);
// The grey image's path: the page image's path followed by ".tif".
void MakeGreyImageFileName(char16_t* out, const char16_t* imagePath);

// Compresses n bytes into out. *outLen gives the capacity of out on entry and the compressed
// length on exit. False, with nothing promised about out, when the result would not fit.
bool CompressData(const char* in, int n, char* out, int* outLen);
// Expands n bytes of pairs into out, never writing past outCapacity bytes. False when the
// stream is damaged: a write would pass the capacity, a pair is cut off, or a verbatim block
// runs past the input. *outLen receives the bytes written.
bool DecompressData(const char* in, int n, char* out, int outCapacity, int* outLen);

// Bytes of the sprite area data of a page image: from the area's first byte to the end of its
// sprite's pixels; -1 when the header does not describe one sprite inside `available` bytes.
int64_t PageImageDataBytes(const sprite_areainfo* area, int64_t available);

// Writes the area as the page image file `path`: compressed when that makes it smaller, else
// as a sprite file. The old file is replaced only once the new one is complete. False when
// nothing could be written.
bool WritePageImageFile(sprite_areainfo* area, const char16_t* path);
// Loads the page image file `path` into *area (freeing the area it held). Compressed images
// are checked: a header shorter than 15 bytes, a damaged stream, or a stream that does not
// expand to exactly U bytes of one sprite fail the load and leave *area empty.
bool LoadPageImageFile(const char16_t* path, sprite_areainfo** area);

// The delayed load of the scanned-page window: its handler is claimed, when the load was asked
// for (centiseconds), which entry, and whether it uses the entry's stored staves.
inline bool LSHOn = false;
inline uint32_t loadScannedTime = 0;
inline int lSscann = -1;
inline bool lSUseScanStaves = false;

// Stores the page shown as a new entry (`add`) or over the entry currScan. False when it was not
// stored: the list is full (message 447), or its image file could not be written (message 664;
// a new page is then not added, and a stored one keeps its old files).
bool storeScanned(bool add);
// Loads entry's images into openScan and makes it the page shown. False on failure.
bool getScanned(int entry, bool withData);
// Does nothing and returns false when `skip` is nonzero; otherwise loads the page shown again
// (getScanned) and rescales the window; on failure reports message 446.
bool RotateImage(int skip, bool withData);

// Shows entry in the scanned-page window: at once, or (`later`) with the placeholder image
// until the delayed load brings the page.
bool loadScanned(int entry, bool later, bool withData);
// Puts the placeholder image "WaitImage.tif" into openScan.
bool getWaitScanned();
