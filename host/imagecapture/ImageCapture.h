// "ImageCapture.bundle": the program's system scanning component, a shared library beside the
// program that the program loads and binds by name at run time. It scans through SANE
// (host/sane) and hands each page over as a TIFF file in a private folder.
//
// The functions, as the program calls them:
//   Initialise()                      non-zero when SANE is ready; begins a use
//   Finalise()                        ends the use (an open feeder run stays open for its next page)
//   GetScannerList1(names, max)       device names ("test:0") into 256-byte slots; the count
//   OpenScanner(name)                 non-zero when the device opened; options of the music-pages
//                                     file "Scanner options.txt" are applied then
//   GetColourDepthsSupported1(d, max) 8 when it scans grey, 1 with a line-art mode or depth 1
//   GetResolutionsSupported1(r, max)  a word list as given; a range as its multiples of 25 dpi
//                                     from 50 up to 600
//   GetPageWidth(), GetPageHeight()   the largest scan area in thousandths of an inch
//   HasAutoDocumentFeeder()           non-zero when "source" offers a feeder
//   PrepareForScan(dpi, bits, 0), PrepareForScanOfRegion(dpi, bits, l, r, t, b, 0)
//                                     regions in thousandths of an inch; non-zero when set
//   PerformScan()                     writes the TIFF: 1 on a feeder, 0 on a flatbed, negative when
//                                     no image was made (-1 an empty feeder, -2 another failure)
//   GetImageLocation(ref), GetImageName()   the TIFF's folder (an FSRef) and leaf name
//   GetScanErrorText()                SANE's reason for the last failure; empty for none
// and, bound but unused: GetScannerList, GetScannerList2, GetColourDepthsSupported,
// GetResolutionsSupported, GetImageBitDepth, GetImageResolution.
#pragma once
#include <cstdint>

constexpr int kScannerNameBytes = 256;
constexpr int kFeederEmpty = -1;
constexpr int kScanFailed = -2;
