// The message that carries one Apple event over a socket, and its checks.
//
//   message = "KAE1" | u32 body length | body          (integers big-endian)
//   body    = u32 sender signature (0: none) | node     (the node must be an Apple event)
//   node    = u32 descriptor type | u8 form | contents
//     form 0, plain:   u32 length | that many bytes (an 'fss ' carries the file's absolute UTF-8
//                      POSIX path, since folder ids mean nothing in another process; other data
//                      travels as the sender stored it: both ends run on this machine)
//     form 1, list:    u32 count | count nodes                      (type 'list' only)
//     form 2, record:  u32 count | count of (u32 key | node)        (type 'reco' only)
//     form 3, event:   u32 count | attributes as (u32 key | node) | u32 count | parameters as
//                      (u32 key | node)                             (type 'aevt' only)
//
// Every length and count is checked against what remains of the message before anything is
// read or reserved; a body is at most kMaxMessageBody bytes, containers nest at most
// kMaxNesting deep, an event needs 4-byte 'type' attributes 'evcl' and 'evid', and nothing may
// follow the top node. The receiver answers an accepted message with the 4 bytes "KAEk".
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/appleevents/AEModel.h"

namespace host::ae {

constexpr uint32_t kMessageMagic = FOUR_CHAR_CODE("KAE1");
constexpr uint32_t kAcceptedMark = FOUR_CHAR_CODE("KAEk");
constexpr size_t kMessageHeaderBytes = 8;
constexpr size_t kMaxMessageBody = 1u << 20;
constexpr int kMaxNesting = 8;
constexpr size_t kMaxPathBytes = 4096;

// The whole message for an event (paramErr when the event is not an Apple event with class and id,
// or holds a file that cannot be named by a path; errAECorruptData when it would be too large).
OSErr EncodeMessage(const Node& event, uint32_t senderSignature, std::vector<uint8_t>* out);

// The body length announced by a message header; false when the header is not ours or announces
// more than kMaxMessageBody bytes.
bool MessageBodyLength(const uint8_t* header, size_t headerBytes, size_t* bodyLength);

// Decodes a body; false with the reason in *why when it is malformed.
bool DecodeBody(const uint8_t* body, size_t length, Node* event, uint32_t* senderSignature,
                std::string* why);

}  // namespace host::ae
