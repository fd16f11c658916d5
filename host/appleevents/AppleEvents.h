// Apple events between the programs of one user: descriptors, lists and records, Apple events
// with parameters and attributes, handlers by event class and id, and sending to a program found
// by its signature.
//
// Transport: each program claims its signature; the claim is a locked file and a Unix-domain
// socket named after the signature in a per-user folder of mode 0700 ($XDG_RUNTIME_DIR/Orvenda/
// AppleEvents, or "AppleEvents" inside the music-pages folder $XDG_DATA_HOME/Orvenda/DadodOdava_v5
// when $XDG_RUNTIME_DIR is not set). A receiver accepts only connections whose peer runs under the
// same user id (SO_PEERCRED) and only well-formed messages (AppleEventWire.h); it logs every
// refusal on stderr. Received events are handed to their handler on the main thread, through the
// event loop. Sends never wait for the handler's reply: kAEWaitReply is treated as kAENoReply and
// the reply stays a null descriptor.
//
// Files travel as 'fss ' descriptors (an FSSpec, FileSpec.h) or 'furl' descriptors (a file URL);
// the two coerce into each other. Host extensions (claiming signatures, launching programs, the
// single-instance start) are in AppleEventsHost.h.
#pragma once
#include <cstdint>

#include "host/core/FileSpec.h"
#include "host/core/HostTypes.h"
#include "host/events/CarbonEvents.h"
#include "host/memory/MacMemory.h"

typedef uint32_t AEKeyword;
typedef int16_t AEReturnID;
typedef int32_t AETransactionID;
typedef int32_t AESendMode;
typedef int16_t AESendPriority;

// The contents of a descriptor; opaque (use AEGetDescData and the list and parameter calls).
struct OpaqueAEDataStorageType;
typedef OpaqueAEDataStorageType* AEDataStorage;

struct AEDesc {
  DescType descriptorType = FOUR_CHAR_CODE("null");
  AEDataStorage dataHandle = nullptr;
};
typedef AEDesc AEDescList;
typedef AEDescList AERecord;
typedef AERecord AppleEvent;
typedef AEDesc AEAddressDesc;
typedef AppleEvent* AppleEventPtr;

// Descriptor types (those shared with Carbon event parameters, such as typeWildCard, typeChar,
// typeSInt32 and typeBoolean, come from CarbonEvents.h).
enum : DescType {
  typeNull = FOUR_CHAR_CODE("null"),
  typeAEList = FOUR_CHAR_CODE("list"),
  typeAERecord = FOUR_CHAR_CODE("reco"),
  typeAppleEvent = FOUR_CHAR_CODE("aevt"),
  typeType = FOUR_CHAR_CODE("type"),
  typeEnumerated = FOUR_CHAR_CODE("enum"),
  typeKeyword = FOUR_CHAR_CODE("keyw"),
  typeProperty = FOUR_CHAR_CODE("prop"),
  typeFSS = FOUR_CHAR_CODE("fss "),
  typeFileURL = FOUR_CHAR_CODE("furl"),
  typeUTF8Text = FOUR_CHAR_CODE("utf8"),
  typeApplSignature = FOUR_CHAR_CODE("sign"),
  typeProcessSerialNumber = FOUR_CHAR_CODE("psn "),
  typeKernelProcessID = FOUR_CHAR_CODE("kpid"),
  typeAppParameters = FOUR_CHAR_CODE("appa"),
  typeLongInteger = FOUR_CHAR_CODE("long"),
  typeShortInteger = FOUR_CHAR_CODE("shor"),
  typeTrue = FOUR_CHAR_CODE("true"),
  typeFalse = FOUR_CHAR_CODE("fals"),
};

// Event classes, ids and keywords.
enum : AEEventClass { kCoreEventClass = FOUR_CHAR_CODE("aevt") };
enum : AEEventID {
  kAEOpenApplication = FOUR_CHAR_CODE("oapp"),
  kAEOpenDocuments = FOUR_CHAR_CODE("odoc"),
  kAEPrintDocuments = FOUR_CHAR_CODE("pdoc"),
  kAEQuitApplication = FOUR_CHAR_CODE("quit"),
  kAEReopenApplication = FOUR_CHAR_CODE("rapp"),
};
enum : AEKeyword {
  keyDirectObject = FOUR_CHAR_CODE("----"),
  keyEventClassAttr = FOUR_CHAR_CODE("evcl"),
  keyEventIDAttr = FOUR_CHAR_CODE("evid"),
  keyAddressAttr = FOUR_CHAR_CODE("addr"),
  keyReturnIDAttr = FOUR_CHAR_CODE("rtid"),
  keyTransactionIDAttr = FOUR_CHAR_CODE("tran"),
  keyOriginalAddressAttr = FOUR_CHAR_CODE("from"),  // the sender's signature, when it claimed one
  keySenderPIDAttr = FOUR_CHAR_CODE("spid"),        // the sender's process id (received events)
  keyErrorNumber = FOUR_CHAR_CODE("errn"),
};

enum : AEReturnID { kAutoGenerateReturnID = -1 };
enum : AETransactionID { kAnyTransactionID = 0 };
enum : AESendMode {
  kAENoReply = 0x00000001,
  kAEQueueReply = 0x00000002,
  kAEWaitReply = 0x00000003,
  kAENeverInteract = 0x00000010,
  kAECanInteract = 0x00000020,
  kAEAlwaysInteract = 0x00000030,
  kAECanSwitchLayer = 0x00000040,
  kAEDontRecord = 0x00001000,
};
enum : AESendPriority { kAENormalPriority = 0, kAEHighPriority = 1 };
enum : int32_t { kAEDefaultTimeout = -1, kNoTimeOut = -2 };

enum : OSErr {
  procNotFound = -600,
  connectionInvalid = -609,
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  errAECorruptData = -1702,
  errAEWrongDataType = -1703,
  errAENotAEDesc = -1704,
  errAEBadListItem = -1705,
  errAENotAppleEvent = -1707,
  errAEEventNotHandled = -1708,
  errAEReplyNotValid = -1709,
  errAEUnknownSendMode = -1710,
  errAEHandlerNotFound = -1717,
  errAEIllegalIndex = -1719,
};

// --- Descriptors -----------------------------------------------------------------------------
void AEInitializeDesc(AEDesc* desc);
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* desc);
OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result);
// Plain descriptors only (lists, records and events have no flat data here): 0 otherwise.
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes; errAEWrongDataType for lists, records and events.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);
OSErr AEReplaceDescData(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* desc);

// Coerces between: the same type or typeWildCard (a copy); 'fss ' and 'furl'; 'type', 'enum',
// 'keyw' and 'prop' (4-byte codes); 'TEXT' and 'utf8'; 'shor' and 'long'; any non-list into a
// list of one; an Apple event into launch parameters ('appa'). errAECoercionFail otherwise.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType,
                  AEDesc* result);

// --- Lists and records -----------------------------------------------------------------------
// The factoring arguments are accepted and ignored.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord,
                   AEDescList* resultList);
OSErr AECountItems(const AEDescList* list, long* count);
// index 0 appends; 1..count replaces; count+1 appends; anything else errAEIllegalIndex.
OSErr AEPutPtr(AEDescList* list, long index, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
// Items are numbered from 1 (errAEIllegalIndex outside 1..count). The item is coerced to
// desiredType; *actualSize is the size of the whole coerced data, of which at most maximumSize
// bytes are copied. theAEKeyword is 0 for the items of a list.
OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType,
                   AEKeyword* theAEKeyword, AEDesc* result);
OSErr AEDeleteItem(AEDescList* list, long index);
OSErr AEPutKeyPtr(AERecord* record, AEKeyword key, DescType typeCode, const void* dataPtr,
                  Size dataSize);
OSErr AEPutKeyDesc(AERecord* record, AEKeyword key, const AEDesc* desc);
OSErr AEGetKeyPtr(const AERecord* record, AEKeyword key, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetKeyDesc(const AERecord* record, AEKeyword key, DescType desiredType, AEDesc* result);

// --- Apple events ----------------------------------------------------------------------------
// target: a 'sign' descriptor (the receiving program's signature) or a 'psn ' descriptor naming
// kCurrentProcess (this program); null makes an event without an address.
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result);
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword key, DescType typeCode,
                    const void* dataPtr, Size dataSize);
OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword key, const AEDesc* desc);
OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                     AEDesc* result);
OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword key);
// Attributes: keyEventClassAttr and keyEventIDAttr ('type'), keyAddressAttr, keyReturnIDAttr
// ('shor'), keyTransactionIDAttr ('long'), and on received events keyOriginalAddressAttr and
// keySenderPIDAttr.
OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword key, DescType typeCode,
                        const void* dataPtr, Size dataSize);
OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword key, const AEDesc* desc);
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                         AEDesc* result);

struct EventRecord;  // host/dialogs/Dialogs.h
typedef Boolean (*AEIdleProcPtr)(EventRecord* theEvent, long* sleepTime, RgnHandle* mouseRgn);
typedef AEIdleProcPtr AEIdleUPP;
typedef Boolean (*AEFilterProcPtr)(EventRecord* theEvent, long returnID, long transactionID,
                                   const AEAddressDesc* sender);
typedef AEFilterProcPtr AEFilterUPP;

// Sends the event to the program its address names and returns once that program has accepted
// it (not once it was handled): procNotFound when no program of this user holds the signature,
// connectionInvalid when the receiver refused or dropped the message, errAENotAppleEvent and
// errAEDescNotFound for an event without class, id or address. An event addressed to this
// program itself is queued for its own handler. The idle and filter procedures are not called.
OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode,
             AESendPriority sendPriority, long timeOutInTicks, AEIdleUPP idleProc,
             AEFilterUPP filterProc);

// --- Handlers --------------------------------------------------------------------------------
typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* theAppleEvent, AppleEvent* reply,
                                       SRefCon handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;
inline AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc) { return proc; }
inline void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

// One handler per (class, id); installing again replaces it. typeWildCard as class or id matches
// any, after the exact handlers. isSysHandler is accepted and ignored. Main thread.
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                            AEEventHandlerUPP handler, SRefCon handlerRefcon, Boolean isSysHandler);
// errAEHandlerNotFound unless that handler is installed for (class, id).
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                           AEEventHandlerUPP handler, Boolean isSysHandler);
OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID,
                        AEEventHandlerUPP* handler, SRefCon* handlerRefcon, Boolean isSysHandler);
