// The TWAIN records, codes and return values that Lumvane's source session uses, with the numbers
// of the TWAIN standard. On Linux there is no TWAIN source manager: the manager these messages go
// to is Lumvane's own over SANE (SaneSource.h).
#pragma once
#include <cstdint>

typedef uint16_t TW_UINT16;
typedef int16_t TW_INT16;
typedef uint32_t TW_UINT32;
typedef int32_t TW_INT32;
typedef uint16_t TW_BOOL;
typedef char TW_STR32[34];
typedef void* TW_MEMREF;
typedef void* TW_HANDLE;

struct TW_FIX32 {
  TW_INT16 Whole = 0;
  TW_UINT16 Frac = 0;
};

struct TW_VERSION {
  TW_UINT16 MajorNum = 0, MinorNum = 0, Language = 0, Country = 0;
  TW_STR32 Info = {};
};

struct TW_IDENTITY {
  TW_UINT32 Id = 0;
  TW_VERSION Version;
  TW_UINT16 ProtocolMajor = 0, ProtocolMinor = 0;
  TW_UINT32 SupportedGroups = 0;
  TW_STR32 Manufacturer = {}, ProductFamily = {}, ProductName = {};
};
typedef TW_IDENTITY* pTW_IDENTITY;

struct TW_USERINTERFACE {
  TW_BOOL ShowUI = 0;
  TW_BOOL ModalUI = 0;
  TW_HANDLE hParent = nullptr;
};

struct TW_EVENT {
  TW_MEMREF pEvent = nullptr;
  TW_UINT16 TWMessage = 0;
};

struct TW_PENDINGXFERS {
  TW_UINT16 Count = 0;
  TW_UINT32 EOJ = 0;
};

struct TW_IMAGEINFO {
  TW_FIX32 XResolution, YResolution;
  TW_INT32 ImageWidth = 0, ImageLength = 0;
  TW_INT16 SamplesPerPixel = 0;
  TW_INT16 BitsPerSample[8] = {};
  TW_INT16 BitsPerPixel = 0;
  TW_BOOL Planar = 0;
  TW_INT16 PixelType = 0;
  TW_UINT16 Compression = 0;
};

// A capability's value: its code, the container type and what the container holds: one value
// (TWON_ONEVALUE: Item), or an enumeration of the values the source supports (TWON_ENUMERATION:
// NumItems of Items, the current one at CurrentIndex). The container travels inside the record.
struct TW_CAPABILITY {
  TW_UINT16 Cap = 0;
  TW_UINT16 ConType = 0;
  TW_UINT16 ItemType = 0;
  TW_UINT32 Item = 0;
  TW_UINT32 NumItems = 0, CurrentIndex = 0;
  TW_UINT32 Items[8] = {};
};

enum : TW_UINT16 {
  TWRC_SUCCESS = 0,
  TWRC_FAILURE = 1,
  TWRC_CANCEL = 3,
  TWRC_DSEVENT = 4,
  TWRC_NOTDSEVENT = 5,
  TWRC_XFERDONE = 6,
  TWRC_INFONOTSUPPORTED = 8,
};
// The session's own answer when a call is refused before it reaches the manager.
constexpr TW_UINT16 kTWRefused = 0xFFFF;

enum : TW_UINT32 { DG_CONTROL = 0x0001, DG_IMAGE = 0x0002 };
enum : TW_UINT16 {
  DAT_CAPABILITY = 0x0001,
  DAT_EVENT = 0x0002,
  DAT_IDENTITY = 0x0003,
  DAT_PARENT = 0x0004,
  DAT_PENDINGXFERS = 0x0005,
  DAT_USERINTERFACE = 0x0009,
  DAT_IMAGEINFO = 0x0101,
  DAT_IMAGENATIVEXFER = 0x0104,
};
enum : TW_UINT16 {
  MSG_NULL = 0x0000,
  MSG_GET = 0x0001,
  MSG_GETDEFAULT = 0x0003,
  MSG_SET = 0x0006,
  MSG_XFERREADY = 0x0101,
  MSG_CLOSEDSREQ = 0x0102,
  MSG_OPENDSM = 0x0301,
  MSG_CLOSEDSM = 0x0302,
  MSG_OPENDS = 0x0401,
  MSG_CLOSEDS = 0x0402,
  MSG_USERSELECT = 0x0403,
  MSG_DISABLEDS = 0x0501,
  MSG_ENABLEDS = 0x0502,
  MSG_PROCESSEVENT = 0x0601,
  MSG_ENDXFER = 0x0701,
};
enum : TW_UINT16 { TWON_ENUMERATION = 4, TWON_ONEVALUE = 5 };
enum : TW_UINT16 { TWTY_UINT16 = 4, TWTY_FIX32 = 7 };
enum : TW_UINT16 { ICAP_PIXELTYPE = 0x0101, ICAP_XRESOLUTION = 0x1118, ICAP_BITDEPTH = 0x112B };
enum : TW_UINT16 { TWPT_BW = 0, TWPT_GRAY = 1, TWPT_RGB = 2, TWPT_PALETTE = 3 };
enum : TW_UINT16 { TWLG_USA = 13, TWCY_USA = 1 };
