// Descriptors, lists, records and Apple events as value trees, with the coercions the program's
// handlers rely on.
#include <QByteArray>
#include <QString>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "host/appleevents/AEModel.h"
#include "host/appleevents/AppleEvents.h"

// The value tree behind a descriptor, made by SetDesc and freed by SetDesc or AEDisposeDesc.
// Assigning one AEDesc to another shares this pointer, and disposing both would then delete it
// twice; AEDuplicateDesc makes a real copy.
struct OpaqueAEDataStorageType {
  host::ae::Node node;
};

namespace host::ae {

// Returns a deep copy. The public descriptorType overrides the stored type, because a caller can
// change that field directly. A descriptor without storage gives a node with no bytes or items.
Node NodeOf(const AEDesc& desc) {
  Node node;
  if (desc.dataHandle) node = desc.dataHandle->node;
  node.type = desc.descriptorType;
  return node;
}

// Frees the old storage, so `desc` must hold a valid pointer or null; functions that receive an
// unset result call AEInitializeDesc first. `node` is taken by value and therefore survives the
// delete even if it was derived from that storage. A null type is kept without storage.
void SetDesc(AEDesc* desc, Node node) {
  delete desc->dataHandle;
  desc->descriptorType = node.type;
  if (node.type == typeNull) {
    desc->dataHandle = nullptr;
  } else {
    desc->dataHandle = new OpaqueAEDataStorageType{std::move(node)};
  }
}

// Brings the stored type into line with descriptorType before handing the tree out, so the
// callers' IsList, IsRecord and IsEvent tests see the type the descriptor shows.
Node* MutableNode(AEDesc* desc) {
  if (!desc || !desc->dataHandle) return nullptr;
  desc->dataHandle->node.type = desc->descriptorType;
  return &desc->dataHandle->node;
}

// Cannot update the stored type through a const pointer, so code using this tests descriptorType
// or takes a NodeOf copy.
const Node* ConstNode(const AEDesc* desc) {
  return desc && desc->dataHandle ? &desc->dataHandle->node : nullptr;
}

// Codes are held in native byte order, matching CodeNode. On failure `*code` is left untouched.
bool NodeCode(const Node& node, uint32_t* code) {
  if (node.IsContainer() || node.bytes.size() != 4) return false;
  std::memcpy(code, node.bytes.data(), 4);
  return true;
}

Node CodeNode(DescType type, uint32_t code) {
  Node node;
  node.type = type;
  node.bytes.resize(4);
  std::memcpy(node.bytes.data(), &code, 4);
  return node;
}

// The pointer leads into the vector and becomes invalid when items are added or erased.
const Node* FindItem(const std::vector<Item>& items, AEKeyword key) {
  for (const Item& item : items)
    if (item.key == key) return &item.node;
  return nullptr;
}

// Replacing in place keeps one item per key and preserves the order, which matters because records
// can also be read by index.
void PutItem(std::vector<Item>* items, AEKeyword key, Node node) {
  for (Item& item : *items) {
    if (item.key == key) {
      item.node = std::move(node);
      return;
    }
  }
  items->push_back(Item{key, std::move(node)});
}

// Both attributes must be present and hold four bytes. When the second is malformed, `eventClass`
// has already been written.
bool EventClassAndID(const Node& event, AEEventClass* eventClass, AEEventID* eventID) {
  const Node* c = FindItem(event.attributes, keyEventClassAttr);
  const Node* i = FindItem(event.attributes, keyEventIDAttr);
  return c && i && NodeCode(*c, eventClass) && NodeCode(*i, eventID);
}

// Writes the code from its highest byte down. The backslash is escaped as well, so an escape
// cannot be confused with plain characters: 0x61620A5C becomes ab\x0A\x5C.
std::string CodeText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    unsigned char c = static_cast<unsigned char>(code >> shift);
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      text += char(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      text += "\\x";
      text += hex[c >> 4];
      text += hex[c & 15];
    }
  }
  return text;
}

namespace {

bool IsCodeType(DescType t) {
  return t == typeType || t == typeEnumerated || t == typeKeyword || t == typeProperty;
}
bool IsTextType(DescType t) { return t == typeChar || t == typeUTF8Text; }
bool IsFileType(DescType t) { return t == typeFSS || t == typeFileURL; }

// The path behind a file descriptor ('fss ' or 'furl').
bool FilePath(const Node& node, std::string* path) {
  // The size test comes before the copy so that a short value cannot be read past its end; the
  // copy also avoids relying on the alignment of the byte vector.
  if (node.type == typeFSS) {
    if (node.bytes.size() < sizeof(FSSpec)) return false;
    FSSpec spec;
    std::memcpy(&spec, node.bytes.data(), sizeof spec);
    return host::PathFromFSSpec(spec, path) == noErr;
  }
  QUrl url = QUrl::fromEncoded(QByteArray(reinterpret_cast<const char*>(node.bytes.data()),
                                          qsizetype(node.bytes.size())),
                               QUrl::StrictMode);
  if (!url.isValid() || !url.isLocalFile()) return false;
  *path = url.toLocalFile().toStdString();
  // An absolute path is required, so a file URL with an empty path is refused.
  return !path->empty() && (*path)[0] == '/';
}

bool FileNode(const std::string& path, DescType type, Node* out) {
  out->type = type;
  out->bytes.clear();
  if (type == typeFSS) {
    FSSpec spec;
    OSErr err = host::FSSpecFromPath(path, &spec);
    // fnfErr is accepted because a spec may name a file that does not exist yet, such as one about
    // to be saved.
    if (err != noErr && err != fnfErr) return false;
    out->bytes.resize(sizeof spec);
    std::memcpy(out->bytes.data(), &spec, sizeof spec);
    return true;
  }
  QByteArray url = QUrl::fromLocalFile(QString::fromStdString(path)).toEncoded();
  out->bytes.assign(url.begin(), url.end());
  return true;
}

}  // namespace

// Tries the conversions in order, from a plain copy to value conversions. `out` should be ignored
// on an error, since FileNode may already have changed it.
OSErr CoerceNode(const Node& from, DescType toType, Node* out) {
  if (toType == typeWildCard || toType == from.type) {
    *out = from;
    return noErr;
  }
  // This must come before the container refusal below: it lets a record or an event become a list
  // of one item as well as a plain value.
  if (toType == typeAEList && !from.IsList()) {
    Node list;
    list.type = typeAEList;
    list.items.push_back(Item{0, from});
    *out = std::move(list);
    return noErr;
  }
  // The whole tree is kept, attributes included; just the type changes.
  if (toType == typeAppParameters && from.type == typeAppleEvent) {
    *out = from;
    out->type = typeAppParameters;
    return noErr;
  }
  if (from.IsContainer()) return errAECoercionFail;
  // Within each of these two families the bytes have the same meaning, so a change of type is
  // enough. A code must also be exactly four bytes long.
  if ((IsCodeType(from.type) && IsCodeType(toType)) || (IsTextType(from.type) && IsTextType(toType))) {
    if (IsCodeType(toType) && from.bytes.size() != 4) return errAECoercionFail;
    *out = from;
    out->type = toType;
    return noErr;
  }
  // Both file forms go through a path, so either can be turned into the other.
  if (IsFileType(from.type) && IsFileType(toType)) {
    std::string path;
    if (!FilePath(from, &path)) return errAECoercionFail;
    return FileNode(path, toType, out) ? OSErr(noErr) : OSErr(errAECoercionFail);
  }
  if (from.type == typeShortInteger && toType == typeLongInteger && from.bytes.size() == 2) {
    int16_t v;
    std::memcpy(&v, from.bytes.data(), 2);
    // Widening through a signed variable keeps the sign: -2 stays -2.
    int32_t w = v;
    out->type = toType;
    out->bytes.assign(reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4);
    return noErr;
  }
  if (from.type == typeLongInteger && toType == typeShortInteger && from.bytes.size() == 4) {
    int32_t w;
    std::memcpy(&w, from.bytes.data(), 4);
    // A value out of range is an error and is not cut down: 40000 would otherwise turn into
    // -25536.
    if (w < INT16_MIN || w > INT16_MAX) return errAECoercionFail;
    int16_t v = int16_t(w);
    out->type = toType;
    out->bytes.assign(reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 2);
    return noErr;
  }
  return errAECoercionFail;
}

}  // namespace host::ae

using host::ae::Item;
using host::ae::Node;

namespace {

// Copies the caller's bytes, so the buffer may be released afterwards. Null data or a size of zero
// gives an empty value.
Node PlainNode(DescType type, const void* data, Size size) {
  Node node;
  node.type = type;
  if (data && size > 0) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    node.bytes.assign(p, p + size);
  }
  return node;
}

// Copies a coerced plain node out to the caller's buffer.
OSErr CopyOut(const Node& node, DescType* typeCode, void* dataPtr, Size maximumSize,
              Size* actualSize) {
  if (node.IsContainer()) return errAEWrongDataType;
  if (typeCode) *typeCode = node.type;
  // Reports the full size even when the buffer is smaller: a value of 10 bytes read into 4 copies
  // 4, reports 10 and still returns noErr. Callers detect the cut by comparing the sizes.
  if (actualSize) *actualSize = Size(node.bytes.size());
  if (dataPtr && maximumSize > 0 && !node.bytes.empty())
    std::memcpy(dataPtr, node.bytes.data(), std::min<size_t>(size_t(maximumSize), node.bytes.size()));
  return noErr;
}

// A missing key and a value that cannot be converted give different errors, so a caller can treat
// an optional parameter as absent without hiding a wrong type.
OSErr GetKeyed(const std::vector<Item>& items, AEKeyword key, DescType desiredType, Node* out) {
  const Node* node = host::ae::FindItem(items, key);
  if (!node) return errAEDescNotFound;
  return host::ae::CoerceNode(*node, desiredType, out);
}

// A null pointer is accepted with size zero, which stands for an empty value.
bool ValidSize(const void* data, Size size) { return size >= 0 && (size == 0 || data); }

}  // namespace

// --- Descriptors -----------------------------------------------------------------------------

void AEInitializeDesc(AEDesc* desc) {
  // Does not free anything, since the fields may be uninitialised memory. A descriptor that
  // already holds a value goes through AEDisposeDesc instead.
  if (!desc) return;
  desc->descriptorType = typeNull;
  desc->dataHandle = nullptr;
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
  if (!result) return paramErr;
  // Clearing the result before the other checks leaves a null descriptor on failure, which can be
  // disposed like any other.
  AEInitializeDesc(result);
  if (!ValidSize(dataPtr, dataSize)) return paramErr;
  // Containers cannot be made from raw bytes; AECreateList and AECreateAppleEvent build them.
  if (typeCode == typeAEList || typeCode == typeAERecord || typeCode == typeAppleEvent)
    return errAEWrongDataType;
  host::ae::SetDesc(result, PlainNode(typeCode, dataPtr, dataSize));
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (!desc) return paramErr;
  delete desc->dataHandle;
  // Back in the null state, the same descriptor can be disposed again without effect.
  AEInitializeDesc(desc);
  return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* desc, AEDesc* result) {
  if (!desc || !result) return paramErr;
  if (desc == result) return noErr;  // clearing result first would lose the value
  AEInitializeDesc(result);
  host::ae::SetDesc(result, host::ae::NodeOf(*desc));
  return noErr;
}

Size AEGetDescDataSize(const AEDesc* desc) {
  const Node* node = host::ae::ConstNode(desc);
  if (!node) return 0;
  Node whole = host::ae::NodeOf(*desc);
  // Containers give 0, just as an empty value does, so a size of 0 does not tell them apart.
  return whole.IsContainer() ? 0 : Size(whole.bytes.size());
}

// Copies at most `maximumSize` bytes and does not report a cut; AEGetDescDataSize gives the size
// to allow for.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc) return paramErr;
  Node node = host::ae::NodeOf(*desc);
  if (node.IsContainer()) return errAEWrongDataType;
  if (dataPtr && maximumSize > 0 && !node.bytes.empty())
    std::memcpy(dataPtr, node.bytes.data(), std::min<size_t>(size_t(maximumSize), node.bytes.size()));
  return noErr;
}

OSErr AEReplaceDescData(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* desc) {
  if (!desc || !ValidSize(dataPtr, dataSize)) return paramErr;
  if (typeCode == typeAEList || typeCode == typeAERecord || typeCode == typeAppleEvent)
    return errAEWrongDataType;
  // The new node is built before SetDesc deletes the old storage, so `dataPtr` may point into the
  // value being replaced. `desc` must be initialised beforehand.
  host::ae::SetDesc(desc, PlainNode(typeCode, dataPtr, dataSize));
  return noErr;
}

// The converted value is an independent copy, so source and result are disposed separately. A
// failed conversion leaves a null result.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result) {
  if (!desc || !result) return paramErr;
  Node out;
  OSErr err = host::ae::CoerceNode(host::ae::NodeOf(*desc), toType, &out);
  AEInitializeDesc(result);
  if (err == noErr) host::ae::SetDesc(result, std::move(out));
  return err;
}

// Does the work of AECreateDesc and AECoerceDesc in one step, without a descriptor for the source
// that would need disposing.
OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType,
                  AEDesc* result) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  if (!ValidSize(dataPtr, dataSize)) return paramErr;
  Node out;
  OSErr err = host::ae::CoerceNode(PlainNode(typeCode, dataPtr, dataSize), toType, &out);
  if (err == noErr) host::ae::SetDesc(result, std::move(out));
  return err;
}

// --- Lists and records -----------------------------------------------------------------------

OSErr AECreateList(const void*, Size, Boolean isRecord, AEDescList* resultList) {
  // The first two parameters are unnamed and have no effect; the flag alone decides between a
  // record and a list.
  if (!resultList) return paramErr;
  AEInitializeDesc(resultList);
  Node node;
  node.type = isRecord ? typeAERecord : typeAEList;
  host::ae::SetDesc(resultList, std::move(node));
  return noErr;
}

// For an event this counts the parameters; the attributes are kept in a separate vector and are
// not included.
OSErr AECountItems(const AEDescList* list, long* count) {
  if (!list || !count) return paramErr;
  const Node* node = host::ae::ConstNode(list);
  if (!node || !(list->descriptorType == typeAEList || list->descriptorType == typeAERecord ||
                 list->descriptorType == typeAppleEvent))
    return errAEWrongDataType;
  *count = long(node->items.size());
  return noErr;
}

namespace {

// Indexes start at 1. In a list of three, index 2 replaces the second item, 0 and 4 append, and 5
// or a negative index is an error. Records are refused because an item added here has no keyword.
OSErr PutNth(AEDescList* list, long index, Node item) {
  Node* node = host::ae::MutableNode(list);
  if (!node || !node->IsList()) return errAEWrongDataType;
  long count = long(node->items.size());
  if (index == 0 || index == count + 1) {
    node->items.push_back(Item{0, std::move(item)});
  } else if (index >= 1 && index <= count) {
    node->items[size_t(index - 1)].node = std::move(item);
  } else {
    return errAEIllegalIndex;
  }
  return noErr;
}

// Reads lists, records and event parameters by position. The keyword is stored before the
// conversion, so it is set even when the conversion fails; items put in by index have keyword 0.
OSErr GetNth(const AEDescList* list, long index, DescType desiredType, AEKeyword* key, Node* out) {
  if (!list) return paramErr;
  const Node* node = host::ae::ConstNode(list);
  if (!node || !(list->descriptorType == typeAEList || list->descriptorType == typeAERecord ||
                 list->descriptorType == typeAppleEvent))
    return errAEWrongDataType;
  if (index < 1 || index > long(node->items.size())) return errAEIllegalIndex;
  const Item& item = node->items[size_t(index - 1)];
  if (key) *key = item.key;
  return host::ae::CoerceNode(item.node, desiredType, out);
}

}  // namespace

OSErr AEPutPtr(AEDescList* list, long index, DescType typeCode, const void* dataPtr, Size dataSize) {
  if (!list || !ValidSize(dataPtr, dataSize)) return paramErr;
  return PutNth(list, index, PlainNode(typeCode, dataPtr, dataSize));
}

// The list receives its own copy of the tree, and the caller still has to dispose `desc`.
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc) {
  if (!list || !desc) return paramErr;
  return PutNth(list, index, host::ae::NodeOf(*desc));
}

OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  Node out;
  OSErr err = GetNth(list, index, desiredType, theAEKeyword, &out);
  if (err != noErr) return err;
  return CopyOut(out, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType,
                   AEKeyword* theAEKeyword, AEDesc* result) {
  if (!result) return paramErr;
  // Happens before the lookup, so `result` must be a different descriptor from `list`.
  AEInitializeDesc(result);
  Node out;
  OSErr err = GetNth(list, index, desiredType, theAEKeyword, &out);
  if (err == noErr) host::ae::SetDesc(result, std::move(out));
  return err;
}

OSErr AEDeleteItem(AEDescList* list, long index) {
  Node* node = host::ae::MutableNode(list);
  if (!node || !node->IsContainer()) return errAEWrongDataType;
  if (index < 1 || index > long(node->items.size())) return errAEIllegalIndex;
  // Later items move down by one, so deleting several by index has to run from the highest to the
  // lowest.
  node->items.erase(node->items.begin() + (index - 1));
  return noErr;
}

namespace {

// Chooses between the two keyed vectors of a tree: `attributes` exists for events, `items` holds
// the fields of a record or the parameters of an event. Null means the descriptor has no such
// vector.
std::vector<Item>* KeyedItems(AEDesc* desc, bool attributes) {
  Node* node = host::ae::MutableNode(desc);
  if (!node) return nullptr;
  if (attributes) return node->IsEvent() ? &node->attributes : nullptr;
  return node->IsRecord() || node->IsEvent() ? &node->items : nullptr;
}

// The read-only counterpart tests descriptorType because ConstNode leaves the stored type as it
// was. An event relabelled as typeAppParameters still counts as an event here.
const std::vector<Item>* KeyedItems(const AEDesc* desc, bool attributes) {
  if (!desc) return nullptr;
  const Node* node = host::ae::ConstNode(desc);
  if (!node) return nullptr;
  bool event = desc->descriptorType == typeAppleEvent || desc->descriptorType == typeAppParameters;
  if (attributes) return event ? &node->attributes : nullptr;
  return desc->descriptorType == typeAERecord || event ? &node->items : nullptr;
}

OSErr PutKeyed(AEDesc* desc, AEKeyword key, Node node, bool attributes) {
  if (!desc) return paramErr;
  std::vector<Item>* items = KeyedItems(desc, attributes);
  // The error depends on what was asked for: a missing attribute vector means this is no event, a
  // missing item vector that the type has no keyed fields.
  if (!items) return attributes ? errAENotAppleEvent : errAEWrongDataType;
  host::ae::PutItem(items, key, std::move(node));
  return noErr;
}

// Looks up, converts, then copies out, so `typeCode` and `actualSize` describe the converted
// value. They stay unset when an earlier step fails.
OSErr GetKeyedPtr(const AEDesc* desc, AEKeyword key, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize, bool attributes) {
  if (!desc) return paramErr;
  const std::vector<Item>* items = KeyedItems(desc, attributes);
  if (!items) return attributes ? errAENotAppleEvent : errAEWrongDataType;
  Node out;
  OSErr err = GetKeyed(*items, key, desiredType, &out);
  if (err != noErr) return err;
  return CopyOut(out, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr GetKeyedDesc(const AEDesc* desc, AEKeyword key, DescType desiredType, AEDesc* result,
                   bool attributes) {
  if (!desc || !result) return paramErr;
  // Every later failure thus leaves a null result. `result` must not be the descriptor being read,
  // or its value would be lost here.
  AEInitializeDesc(result);
  const std::vector<Item>* items = KeyedItems(desc, attributes);
  if (!items) return attributes ? errAENotAppleEvent : errAEWrongDataType;
  Node out;
  OSErr err = GetKeyed(*items, key, desiredType, &out);
  if (err == noErr) host::ae::SetDesc(result, std::move(out));
  return err;
}

}  // namespace

OSErr AEPutKeyPtr(AERecord* record, AEKeyword key, DescType typeCode, const void* dataPtr,
                  Size dataSize) {
  if (!ValidSize(dataPtr, dataSize)) return paramErr;
  return PutKeyed(record, key, PlainNode(typeCode, dataPtr, dataSize), false);
}

// Stores a copy of the whole tree, which is how lists and records are nested inside a record.
OSErr AEPutKeyDesc(AERecord* record, AEKeyword key, const AEDesc* desc) {
  if (!desc) return paramErr;
  return PutKeyed(record, key, host::ae::NodeOf(*desc), false);
}

OSErr AEGetKeyPtr(const AERecord* record, AEKeyword key, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize) {
  return GetKeyedPtr(record, key, desiredType, typeCode, dataPtr, maximumSize, actualSize, false);
}

OSErr AEGetKeyDesc(const AERecord* record, AEKeyword key, DescType desiredType, AEDesc* result) {
  return GetKeyedDesc(record, key, desiredType, result, false);
}

// --- Apple events ----------------------------------------------------------------------------

OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result) {
  if (!result) return paramErr;
  AEInitializeDesc(result);
  // Events are made on worker threads too (sending from the reading task).
  static std::atomic<uint32_t> nextReturnID{0};
  // Generated IDs run from 1 to 32767 and then start again at 1, so they stay positive in the
  // 16-bit type. The atomic increment gives concurrent callers different counter values.
  if (returnID == kAutoGenerateReturnID) returnID = AEReturnID(1 + nextReturnID++ % 32767);
  Node event;
  event.type = typeAppleEvent;
  host::ae::PutItem(&event.attributes, keyEventClassAttr, host::ae::CodeNode(typeType, theAEEventClass));
  host::ae::PutItem(&event.attributes, keyEventIDAttr, host::ae::CodeNode(typeType, theAEEventID));
  // The literal sizes here and in the next call must match the widths of AEReturnID (2 bytes) and
  // AETransactionID (4 bytes).
  host::ae::PutItem(&event.attributes, keyReturnIDAttr, PlainNode(typeShortInteger, &returnID, 2));
  host::ae::PutItem(&event.attributes, keyTransactionIDAttr,
                    PlainNode(typeLongInteger, &transactionID, 4));
  // Without a target the address attribute is left out altogether, and reading it gives
  // errAEDescNotFound.
  if (target && target->descriptorType != typeNull)
    host::ae::PutItem(&event.attributes, keyAddressAttr, host::ae::NodeOf(*target));
  host::ae::SetDesc(result, std::move(event));
  return noErr;
}

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword key, DescType typeCode,
                    const void* dataPtr, Size dataSize) {
  // Stricter than AEPutKeyPtr, which would also accept a plain record.
  if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent) return errAENotAppleEvent;
  return AEPutKeyPtr(theAppleEvent, key, typeCode, dataPtr, dataSize);
}

OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword key, const AEDesc* desc) {
  if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent) return errAENotAppleEvent;
  return AEPutKeyDesc(theAppleEvent, key, desc);
}

OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  // Tests for typeAppleEvent exactly, so an event coerced to typeAppParameters is read through
  // AEGetKeyPtr instead.
  if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent) return errAENotAppleEvent;
  return AEGetKeyPtr(theAppleEvent, key, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                     AEDesc* result) {
  if (!theAppleEvent || theAppleEvent->descriptorType != typeAppleEvent) {
    // Gives the caller a null descriptor on this path too, so it can dispose the result whatever
    // the outcome.
    if (result) AEInitializeDesc(result);
    return errAENotAppleEvent;
  }
  return AEGetKeyDesc(theAppleEvent, key, desiredType, result);
}

OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword key) {
  Node* node = host::ae::MutableNode(theAppleEvent);
  if (!node || !node->IsEvent()) return errAENotAppleEvent;
  // Searches the parameters and leaves attributes alone. Stopping at the first match is enough,
  // because PutItem keeps one item per key.
  for (auto it = node->items.begin(); it != node->items.end(); ++it) {
    if (it->key == key) {
      node->items.erase(it);
      return noErr;
    }
  }
  return errAEDescNotFound;
}

// Attributes live apart from parameters, so the same keyword can be used in both without one
// replacing the other.
OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword key, DescType typeCode,
                        const void* dataPtr, Size dataSize) {
  if (!ValidSize(dataPtr, dataSize)) return paramErr;
  return PutKeyed(theAppleEvent, key, PlainNode(typeCode, dataPtr, dataSize), true);
}

OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword key, const AEDesc* desc) {
  if (!desc) return paramErr;
  return PutKeyed(theAppleEvent, key, host::ae::NodeOf(*desc), true);
}

// Unlike AEGetParamPtr this also accepts typeAppParameters, as the coercion to that type keeps the
// attributes.
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  return GetKeyedPtr(theAppleEvent, key, desiredType, typeCode, dataPtr, maximumSize, actualSize,
                     true);
}

OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword key, DescType desiredType,
                         AEDesc* result) {
  // The last argument selects the attributes; a descriptor that is no event gives
  // errAENotAppleEvent and a null result.
  return GetKeyedDesc(theAppleEvent, key, desiredType, result, true);
}
