// Lumvane's source session: how far the session has come (initialised, manager open, source
// open, source enabled), the application's and the current source's identities, the one gate to
// the source manager, and the operations Lumvane's scan road calls. The manager is SANE
// (SaneSource.h): opening it is sane_init, a source is a SANE device, enabling the source shows
// its scan dialog. Return codes are TWAIN's: 0 success, 1 failure, 5 not a source event, 8 not
// supported, and 0xFFFF (-1) where the session refuses before calling the manager.
//
// Main thread only.
#pragma once
#include "lumvane/Twain.h"

namespace lumvane {

// The session's flags (1 set, 0 clear).
extern TW_INT16 Initialized, DSMOpen, DSOpen, DSEnabled, DSSelected;
// The image information of the last native transfer.
extern TW_IMAGEINFO gImageInfo;

TW_UINT16 TWInitialize(const TW_IDENTITY* identity);
TW_UINT16 TWTerminate();
// The only caller of the manager: 0xFFFF without calling it unless the session is initialised
// with the manager open.
TW_UINT16 DSM_Glue_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                         TW_UINT16 message, TW_MEMREF data);
TW_UINT16 TWOpenDSM();
TW_UINT16 TWCloseDSM();
TW_UINT16 TWMessageDSM(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data);
TW_UINT16 TWMessageDS(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data);
// The selection dialog; the chosen source becomes the selected one.
TW_UINT16 TWSelectDS();
// Opens the selected source; when none was selected in this run, the manager's default source
// (the preference "Default source"), else the first device SANE finds.
TW_UINT16 TWOpenDS();
TW_UINT16 TWOpenDSIdentity(TW_IDENTITY* out);
TW_UINT16 TWCloseDS();
TW_UINT16 TWEnableDS(TW_USERINTERFACE* ui);
TW_UINT16 TWDisableDS(TW_USERINTERFACE* ui);
// One pass of the open and enabled source (5 without calling the manager when there is none):
// MSG_XFERREADY is stored in *message; any other message the source answers goes to
// ProcessTWMessage, whose code is returned.
TW_UINT16 TWEventDS(void* event, TW_UINT16* message);
// A close request from the source ends Lumvane (sets `quit`); everything else is ignored.
TW_UINT16 ProcessTWMessage(TW_UINT16 message);
TW_INT16 TWIsDSMOpen();
TW_INT16 TWIsDSOpen();
TW_INT16 TWIsDSEnabled();
const TW_IDENTITY* TWGetDSIdentity();
const TW_IDENTITY* TWGetAppIdentity();
// Opens and enables the source with its dialog; a modal source would run to its end here.
TW_UINT16 TWAcquire(TW_HANDLE* picture);
// The native transfer: image information, pending transfers, the picture, end of transfer.
TW_UINT16 TWTransferImage(TW_HANDLE* picture);
TW_UINT16 TWGetDSCapability(TW_UINT16 capability, TW_UINT16 value, bool* supported);
TW_UINT16 TWSetDSCapability(TW_UINT16 capability, TW_UINT16 value);
TW_UINT16 TWGetPixelTypes(bool* bw, bool* grey, bool* rgb, bool* palette);
TW_UINT16 TWSetPixelType(TW_UINT16 type);
TW_FIX32 FloatToFIX32(float x);
float FIX32ToFloat(TW_FIX32 f);

// Lumvane's end: set by a close request from the source, a page handed over, 'QUIT' and the
// quit event; the loop ends after its pass.
extern int quit;

}  // namespace lumvane
