// The Apple-event wire reader: a message header, then its body decoded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/appleevents/AEModel.h"
#include "host/appleevents/AppleEventWire.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t header = std::min(size, host::ae::kMessageHeaderBytes);
  size_t announced = 0;
  host::ae::MessageBodyLength(data, header, &announced);
  host::ae::Node event;
  uint32_t sender = 0;
  std::string why;
  host::ae::DecodeBody(data + header, size - header, &event, &sender, &why);
  return 0;
}
