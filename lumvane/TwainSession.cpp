/*
 * Carries a scan session from initialised to manager open, source open and source enabled, turning
 * its operations into messages for DSM_Entry. TWMessageDSM addresses the manager and TWMessageDS
 * the source in DSIdentity; both pass through DSM_Glue_Entry, which checks the shared flags first.
 * TWInitialize must therefore come before anything that sends a message, while TWSelectDS and
 * TWOpenDS open the manager themselves when needed. Once the source is enabled, repeated TWEventDS
 * calls drive it until one reports a transfer ready, and TWTransferImage then fetches the picture.
 */
#include "lumvane/TwainSession.h"

#include <cmath>

#include "lumvane/SaneSource.h"
#include "lumvane/ScanLog.h"

namespace lumvane {

TW_INT16 Initialized = 0, DSMOpen = 0, DSOpen = 0, DSEnabled = 0, DSSelected = 0;
TW_IMAGEINFO gImageInfo;
int quit = 0;

namespace {
TW_IDENTITY AppIdentity;
// Id 0 means no source is known yet, which makes TWOpenDS ask the manager for its default.
TW_IDENTITY DSIdentity;
}  // namespace

TW_UINT16 TWInitialize(const TW_IDENTITY* identity) {
  Initialized = 1;
  if (identity) AppIdentity = *identity;
  DSIdentity.Id = 0;
  return TWRC_SUCCESS;
}

// Stages are undone from the innermost out, because the gate refuses every message once the
// manager is closed. The result is the code of the last step that ran.
TW_UINT16 TWTerminate() {
  if (Initialized != 1) return kTWRefused;
  TW_UINT16 code = TWRC_SUCCESS;
  if (DSEnabled) {
    TW_USERINTERFACE ui;
    code = TWDisableDS(&ui);
  }
  if (DSOpen) code = TWCloseDS();
  if (DSMOpen) code = TWCloseDSM();
  Initialized = 0;
  return code;
}

TW_UINT16 DSM_Glue_Entry(pTW_IDENTITY origin, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type,
                         TW_UINT16 message, TW_MEMREF data) {
  if (Initialized != 1 || DSMOpen != 1) return kTWRefused;
  return DSM_Entry(origin, destination, group, type, message, data);
}

TW_UINT16 TWOpenDSM() {
  // The flag is raised before the message because DSM_Glue_Entry refuses anything sent while it is
  // clear.
  DSMOpen = 1;
  return DSM_Glue_Entry(&AppIdentity, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, nullptr);
}

TW_UINT16 TWCloseDSM() {
  if (Initialized != 1 || DSMOpen != 1) return kTWRefused;
  DSM_Glue_Entry(&AppIdentity, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, nullptr);
  DSMOpen = DSOpen = DSEnabled = 0;
  return TWRC_SUCCESS;
}

TW_UINT16 TWMessageDSM(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data) {
  return DSM_Glue_Entry(&AppIdentity, nullptr, group, type, message, data);
}

TW_UINT16 TWMessageDS(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data) {
  return DSM_Glue_Entry(&AppIdentity, &DSIdentity, group, type, message, data);
}

TW_UINT16 TWSelectDS() {
  if (!DSMOpen && TWOpenDSM() != TWRC_SUCCESS) return kTWRefused;
  // A separate record receives the choice, so a cancelled or failed dialog leaves the earlier
  // source in DSIdentity.
  TW_IDENTITY chosen;
  const TW_UINT16 code = TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen);
  if (code == TWRC_SUCCESS) DSIdentity = chosen;
  DSSelected = 1;
  return code;
}

TW_UINT16 TWOpenDS() {
  if (!DSMOpen && TWOpenDSM() != TWRC_SUCCESS) return kTWRefused;
  // The default is asked for only while Id is 0; if that fails, MSG_OPENDS is still sent and its
  // code decides the result.
  if (DSIdentity.Id == 0) {
    TW_IDENTITY fallback;
    if (TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &fallback) == TWRC_SUCCESS) DSIdentity = fallback;
  }
  const TW_UINT16 code = TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &DSIdentity);
  if (code == TWRC_SUCCESS) DSOpen = 1;
  return code;
}

TW_UINT16 TWOpenDSIdentity(TW_IDENTITY* out) {
  const TW_UINT16 code = TWOpenDS();
  if (code == TWRC_SUCCESS && out) *out = DSIdentity;
  return code;
}

TW_UINT16 TWCloseDS() {
  const TW_UINT16 code = TWMessageDSM(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &DSIdentity);
  DSOpen = DSEnabled = 0;
  return code;
}

TW_UINT16 TWEnableDS(TW_USERINTERFACE* ui) {
  const TW_UINT16 code = TWMessageDS(DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS, ui);
  if (code == TWRC_SUCCESS) DSEnabled = 1;
  return code;
}

TW_UINT16 TWDisableDS(TW_USERINTERFACE* ui) {
  const TW_UINT16 code = TWMessageDS(DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, ui);
  if (code == TWRC_SUCCESS) DSEnabled = 0;
  return code;
}

TW_UINT16 TWEventDS(void* event, TW_UINT16* message) {
  if (!DSOpen || !DSEnabled) return TWRC_NOTDSEVENT;
  TW_EVENT record;
  record.pEvent = event;
  TW_UINT16 code = TWMessageDS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &record);
  if (record.TWMessage == MSG_XFERREADY) {
    if (message) *message = MSG_XFERREADY;
  } else {
    const TW_UINT16 processed = ProcessTWMessage(record.TWMessage);
    // Only TWRC_DSEVENT is replaced: a close request answered with 4 returns 0, while an answer of
    // 5 stays 5, so the caller can still tell that the event was not the source's.
    if (code == TWRC_DSEVENT) code = processed;
  }
  return code;
}

TW_UINT16 ProcessTWMessage(TW_UINT16 message) {
  if (message == MSG_CLOSEDSREQ) quit = 1;
  return TWRC_SUCCESS;
}

TW_INT16 TWIsDSMOpen() { return DSMOpen; }
TW_INT16 TWIsDSOpen() { return DSOpen; }
TW_INT16 TWIsDSEnabled() { return DSEnabled; }
const TW_IDENTITY* TWGetDSIdentity() { return &DSIdentity; }
const TW_IDENTITY* TWGetAppIdentity() { return &AppIdentity; }

TW_UINT16 TWAcquire(TW_HANDLE* picture) {
  const char* name = "TWAcquire";
  UpdateScanLog(2, name, "Entered");
  UpdateScanLog(2, name, "Open DS");
  TWOpenDS();
  UpdateScanLog(2, name, "Enable DS");
  TW_USERINTERFACE ui;
  ui.ShowUI = 1;
  ui.ModalUI = 0;
  TW_UINT16 code = TWEnableDS(&ui);
  // ModalUI goes in as 0, so the function goes on only if the source sets it while being enabled.
  // Otherwise it returns here with the picture untouched, and the transfer is left to later
  // TWEventDS passes.
  if (code != TWRC_SUCCESS || ui.ModalUI == 0) {
    UpdateScanLog(2, name, "Exiting");
    return code;
  }
  UpdateScanLog(2, name, "Process event (1)");
  TW_EVENT event;
  TWMessageDS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
  UpdateScanLog(2, name, "Processed event (1)");
  if (event.TWMessage == MSG_XFERREADY) {
    UpdateScanLog(2, name, "Transfer image");
    TWTransferImage(picture);
    UpdateScanLog(2, name, "Process event (2)");
    TWMessageDS(DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT, &event);
    UpdateScanLog(2, name, "Processed event (2)");
  }
  UpdateScanLog(2, name, "Process message");
  code = ProcessTWMessage(event.TWMessage);
  UpdateScanLog(2, name, "Processed message");
  UpdateScanLog(2, name, "Exiting");
  return code;
}

TW_UINT16 TWTransferImage(TW_HANDLE* picture) {
  UpdateScanLog(5, "TWTransferImage", "Entered");
  if (!picture) return TWRC_FAILURE;
  const char* step = "TWTransferImage";
  UpdateScanLog(6, step, "Getting image info");
  TW_UINT16 code = TWMessageDS(DG_IMAGE, DAT_IMAGEINFO, MSG_GET, &gImageInfo);
  UpdateScanLog(6, step, "Getting image info - returned code %d", code);
  TW_PENDINGXFERS pending;
  // Each step runs only if the one before succeeded, so the first failing code is returned, and
  // the end of transfer is acknowledged only after the picture request succeeded.
  if (code == TWRC_SUCCESS) {
    UpdateScanLog(6, step, "Get pending transfers");
    code = TWMessageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_GET, &pending);
    UpdateScanLog(6, step, "Get pending transfers - returned code %d", code);
  }
  if (code == TWRC_SUCCESS) {
    UpdateScanLog(6, step, "Initiate native transfer");
    code = TWMessageDS(DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET, picture);
    UpdateScanLog(6, step, "Initiate native transfer - returned code %d", code);
  }
  if (code == TWRC_SUCCESS) {
    UpdateScanLog(6, step, "Acknowledge end of transfer");
    code = TWMessageDS(DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER, &pending);
    UpdateScanLog(6, step, "Acknowledge end of transfer - returned code %d", code);
  }
  UpdateScanLog(5, "TWTransferImage", "Exiting");
  return code;
}

TW_UINT16 TWGetDSCapability(TW_UINT16 capability, TW_UINT16 value, bool* supported) {
  // False is stored first so that each early return leaves a defined answer. TWRC_SUCCESS only
  // means the question was answered; *supported holds the answer itself.
  if (supported) *supported = false;
  TW_CAPABILITY record;
  record.Cap = capability;
  const TW_UINT16 code = TWMessageDS(DG_CONTROL, DAT_CAPABILITY, MSG_GET, &record);
  if (code != TWRC_SUCCESS) return code;
  if (record.ItemType != TWTY_UINT16) return TWRC_INFONOTSUPPORTED;
  bool found = false;
  if (record.ConType == TWON_ENUMERATION) {
    // NumItems comes from the source, so the loop also stops at the eight values the record can
    // hold.
    for (TW_UINT32 i = 0; i < record.NumItems && i < std::size(record.Items); ++i) found = found || record.Items[i] == value;
  } else if (record.ConType == TWON_ONEVALUE) {
    found = record.Item == value;
  } else {
    return TWRC_INFONOTSUPPORTED;
  }
  if (supported) *supported = found;
  return TWRC_SUCCESS;
}

TW_UINT16 TWSetDSCapability(TW_UINT16 capability, TW_UINT16 value) {
  TW_CAPABILITY record;
  record.Cap = capability;
  record.ConType = TWON_ONEVALUE;
  record.ItemType = TWTY_UINT16;
  record.Item = value;
  return TWMessageDS(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &record);
}

TW_UINT16 TWGetPixelTypes(bool* bw, bool* grey, bool* rgb, bool* palette) {
  TW_UINT16 code = TWRC_SUCCESS;
  // The pointers stand in the order of the TWPT codes 0 to 3, so the code doubles as the index.
  // Null pointers are skipped, and the result is the code of the last type asked about.
  bool* flags[] = {bw, grey, rgb, palette};
  for (TW_UINT16 type = TWPT_BW; type <= TWPT_PALETTE; ++type)
    if (flags[type]) code = TWGetDSCapability(ICAP_PIXELTYPE, type, flags[type]);
  return code;
}

TW_UINT16 TWSetPixelType(TW_UINT16 type) { return TWSetDSCapability(ICAP_PIXELTYPE, type); }

TW_FIX32 FloatToFIX32(float x) {
  // The value is held in 65536ths: 1.5 gives 98304.5 after the added half, truncated to 98304 or
  // 0x18000, which splits into Whole 1 and Frac 0x8000.
  const int32_t v = int32_t(std::trunc(double(x) * 65536.0 + 0.5));
  TW_FIX32 f;
  f.Whole = TW_INT16(v >> 16);
  f.Frac = TW_UINT16(v & 0xFFFF);
  return f;
}

float FIX32ToFloat(TW_FIX32 f) { return float(f.Whole) + float(f.Frac) / 65536.0f; }

}  // namespace lumvane
