// Inside the Apple-event descriptors: the value tree behind an AEDesc, shared by the descriptor
// calls, the message format and the transport.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/appleevents/AppleEvents.h"

namespace host::ae {

struct Item;

// One descriptor's value. Plain descriptors hold bytes; lists hold items (key 0); records and
// Apple events hold keyed items; Apple events also hold attributes (class, id, address...).
struct Node {
  DescType type = typeNull;
  std::vector<uint8_t> bytes;
  std::vector<Item> items;
  std::vector<Item> attributes;

  bool IsList() const { return type == typeAEList; }
  bool IsRecord() const { return type == typeAERecord; }
  bool IsEvent() const { return type == typeAppleEvent || type == typeAppParameters; }
  bool IsContainer() const { return IsList() || IsRecord() || IsEvent(); }
};

struct Item {
  AEKeyword key = 0;
  Node node;
};

// The node behind a descriptor (a null node for a null descriptor).
Node NodeOf(const AEDesc& desc);
// Makes `desc` hold `node` (disposing what it held).
void SetDesc(AEDesc* desc, Node node);
// The node inside a descriptor, to change in place; null for a null descriptor.
Node* MutableNode(AEDesc* desc);
const Node* ConstNode(const AEDesc* desc);

// Coerces a node; errAECoercionFail when the types do not convert.
OSErr CoerceNode(const Node& from, DescType toType, Node* out);

// A 4-byte code read from a plain node (big-endian in memory as the caller stored it: the native
// value of an OSType put with its address).
bool NodeCode(const Node& node, uint32_t* code);
Node CodeNode(DescType type, uint32_t code);

// The event's class and id attributes; false when missing.
bool EventClassAndID(const Node& event, AEEventClass* eventClass, AEEventID* eventID);
const Node* FindItem(const std::vector<Item>& items, AEKeyword key);
void PutItem(std::vector<Item>* items, AEKeyword key, Node node);

// Four-character code as text, for log lines ("odoc"; unprintable bytes as \xNN).
std::string CodeText(uint32_t code);

}  // namespace host::ae
