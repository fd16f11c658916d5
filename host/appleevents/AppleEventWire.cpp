#include "host/appleevents/AppleEventWire.h"

#include <cstring>
#include <unordered_set>

namespace host::ae {

namespace {

enum Form : uint8_t { kPlain = 0, kList = 1, kRecord = 2, kEvent = 3 };

void PutU32(std::vector<uint8_t>* out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

bool EncodeNode(const Node& node, std::vector<uint8_t>* out, int depth);

bool EncodeKeyed(const std::vector<Item>& items, std::vector<uint8_t>* out, int depth) {
  PutU32(out, uint32_t(items.size()));
  for (const Item& item : items) {
    PutU32(out, item.key);
    if (!EncodeNode(item.node, out, depth + 1)) return false;
  }
  return true;
}

bool EncodeNode(const Node& node, std::vector<uint8_t>* out, int depth) {
  if (depth > kMaxNesting || out->size() > kMaxMessageBody) return false;
  PutU32(out, node.type);
  if (node.type == typeAEList) {
    out->push_back(kList);
    PutU32(out, uint32_t(node.items.size()));
    for (const Item& item : node.items)
      if (!EncodeNode(item.node, out, depth + 1)) return false;
    return true;
  }
  if (node.type == typeAERecord) {
    out->push_back(kRecord);
    return EncodeKeyed(node.items, out, depth);
  }
  if (node.type == typeAppleEvent) {
    out->push_back(kEvent);
    return EncodeKeyed(node.attributes, out, depth) && EncodeKeyed(node.items, out, depth);
  }
  if (node.IsContainer()) return false;  // launch parameters do not travel
  out->push_back(kPlain);
  if (node.type == typeFSS) {
    FSSpec spec;
    std::string path;
    if (node.bytes.size() < sizeof spec) return false;
    std::memcpy(&spec, node.bytes.data(), sizeof spec);
    if (PathFromFSSpec(spec, &path) != noErr || path.size() > kMaxPathBytes) return false;
    PutU32(out, uint32_t(path.size()));
    out->insert(out->end(), path.begin(), path.end());
    return true;
  }
  if (node.bytes.size() > kMaxMessageBody) return false;
  PutU32(out, uint32_t(node.bytes.size()));
  out->insert(out->end(), node.bytes.begin(), node.bytes.end());
  return true;
}

// Reads a body, never past its end.
class Reader {
 public:
  Reader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
  size_t Remaining() const { return length_ - pos_; }
  bool U32(uint32_t* v) {
    if (Remaining() < 4) return false;
    *v = (uint32_t(data_[pos_]) << 24) | (uint32_t(data_[pos_ + 1]) << 16) |
         (uint32_t(data_[pos_ + 2]) << 8) | uint32_t(data_[pos_ + 3]);
    pos_ += 4;
    return true;
  }
  bool U8(uint8_t* v) {
    if (Remaining() < 1) return false;
    *v = data_[pos_++];
    return true;
  }
  bool Bytes(size_t n, std::vector<uint8_t>* out) {
    if (Remaining() < n) return false;
    out->assign(data_ + pos_, data_ + pos_ + n);
    pos_ += n;
    return true;
  }

 private:
  const uint8_t* data_;
  size_t length_;
  size_t pos_ = 0;
};

// The fewest bytes a node can take: type, form and a length or count.
constexpr size_t kMinNodeBytes = 9;

bool DecodeNode(Reader& in, Node* node, int depth, std::string* why);

bool DecodeCount(Reader& in, size_t perItem, uint32_t* count, std::string* why) {
  if (!in.U32(count)) {
    *why = "truncated count";
    return false;
  }
  if (*count > in.Remaining() / perItem) {
    *why = "count " + std::to_string(*count) + " exceeds the message";
    return false;
  }
  return true;
}

bool DecodeKeyed(Reader& in, std::vector<Item>* items, int depth, std::string* why) {
  uint32_t count;
  if (!DecodeCount(in, 4 + kMinNodeBytes, &count, why)) return false;
  items->reserve(count);
  // A set, not a scan of the items read so far: a message may hold tens of thousands of keys.
  std::unordered_set<uint32_t> seen;
  for (uint32_t i = 0; i < count; i++) {
    Item item;
    if (!in.U32(&item.key)) {
      *why = "truncated key";
      return false;
    }
    if (!seen.insert(item.key).second) {
      *why = "repeated key '" + CodeText(item.key) + "'";
      return false;
    }
    if (!DecodeNode(in, &item.node, depth + 1, why)) return false;
    items->push_back(std::move(item));
  }
  return true;
}

bool DecodeNode(Reader& in, Node* node, int depth, std::string* why) {
  if (depth > kMaxNesting) {
    *why = "nested too deep";
    return false;
  }
  uint8_t form;
  if (!in.U32(&node->type) || !in.U8(&form)) {
    *why = "truncated descriptor";
    return false;
  }
  Form expected = node->type == typeAEList       ? kList
                  : node->type == typeAERecord   ? kRecord
                  : node->type == typeAppleEvent ? kEvent
                                                 : kPlain;
  if (form != expected || node->type == typeAppParameters) {
    *why = "descriptor '" + CodeText(node->type) + "' in form " + std::to_string(form);
    return false;
  }
  switch (expected) {
    case kList: {
      uint32_t count;
      if (!DecodeCount(in, kMinNodeBytes, &count, why)) return false;
      node->items.reserve(count);
      for (uint32_t i = 0; i < count; i++) {
        Item item;
        if (!DecodeNode(in, &item.node, depth + 1, why)) return false;
        node->items.push_back(std::move(item));
      }
      return true;
    }
    case kRecord:
      return DecodeKeyed(in, &node->items, depth, why);
    case kEvent:
      return DecodeKeyed(in, &node->attributes, depth, why) &&
             DecodeKeyed(in, &node->items, depth, why);
    case kPlain:
      break;
  }
  uint32_t length;
  if (!in.U32(&length)) {
    *why = "truncated length";
    return false;
  }
  if (length > in.Remaining()) {
    *why = "data length " + std::to_string(length) + " exceeds the message";
    return false;
  }
  std::vector<uint8_t> bytes;
  in.Bytes(length, &bytes);
  if (node->type != typeFSS) {
    node->bytes = std::move(bytes);
    return true;
  }
  std::string path(bytes.begin(), bytes.end());
  FSSpec spec;
  OSErr err = paramErr;
  if (path.size() <= kMaxPathBytes) err = FSSpecFromPath(path, &spec);
  if (err != noErr && err != fnfErr) {
    *why = "a file that is not an absolute path";
    return false;
  }
  node->bytes.resize(sizeof spec);
  std::memcpy(node->bytes.data(), &spec, sizeof spec);
  return true;
}

}  // namespace

OSErr EncodeMessage(const Node& event, uint32_t senderSignature, std::vector<uint8_t>* out) {
  AEEventClass eventClass;
  AEEventID eventID;
  if (event.type != typeAppleEvent || !EventClassAndID(event, &eventClass, &eventID))
    return paramErr;
  out->clear();
  PutU32(out, kMessageMagic);
  PutU32(out, 0);
  PutU32(out, senderSignature);
  if (!EncodeNode(event, out, 0)) return paramErr;
  size_t body = out->size() - kMessageHeaderBytes;
  if (body > kMaxMessageBody) return errAECorruptData;
  for (int i = 0; i < 4; i++) (*out)[4 + size_t(i)] = uint8_t(body >> (24 - 8 * i));
  return noErr;
}

bool MessageBodyLength(const uint8_t* header, size_t headerBytes, size_t* bodyLength) {
  if (headerBytes < kMessageHeaderBytes) return false;
  Reader in(header, kMessageHeaderBytes);
  uint32_t magic = 0, length = 0;
  in.U32(&magic);
  in.U32(&length);
  if (magic != kMessageMagic || length > kMaxMessageBody) return false;
  *bodyLength = length;
  return true;
}

bool DecodeBody(const uint8_t* body, size_t length, Node* event, uint32_t* senderSignature,
                std::string* why) {
  Reader in(body, length);
  *event = Node{};
  if (!in.U32(senderSignature)) {
    *why = "no sender";
    return false;
  }
  if (!DecodeNode(in, event, 0, why)) return false;
  if (in.Remaining() != 0) {
    *why = std::to_string(in.Remaining()) + " bytes after the event";
    return false;
  }
  if (event->type != typeAppleEvent) {
    *why = "not an Apple event";
    return false;
  }
  AEEventClass eventClass;
  AEEventID eventID;
  if (!EventClassAndID(*event, &eventClass, &eventID)) {
    *why = "an event without class or id";
    return false;
  }
  return true;
}

}  // namespace host::ae
