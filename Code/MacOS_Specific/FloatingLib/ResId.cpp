/*
 * Fetches resources by type and number and hands them out as text, integers or a locked handle.
 * The text and integer loaders all go through LoadResourceData and then ReleaseResourceData; an
 * outside caller must pair the two in the same way. The location switching around them only
 * changes g_CurrentResFile and doesn't affect which bytes are fetched.
 */
#include "Code/MacOS_Specific/FloatingLib/ResId.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Code/Unicode/Utils/Error.h"
#include "host/memory/MacMemory.h"
#include "host/resources/HostResources.h"

namespace {

constexpr int kApplicationEncoding = -1;

// The current resource file. All resources come from the one Resources folder, so the file only
// matters to the location bookkeeping below; nothing in the program turns forcing on.
ResLocation g_CurrentResFile = 0;

ResLocation CurResFile() { return g_CurrentResFile; }
void UseResFile(ResLocation location) { g_CurrentResFile = location; }

// Resources are looked up by the low 16 bits of the identifier's number.
int ResourceNumber(int32_t id) { return int16_t(uint16_t(uint32_t(id) & 0xFFFF)); }

}  // namespace

ResLocation ResId::g_DefaultLocation = 0;
int ResId::g_ForceLocation = 0;
ResLocation ResId::m_SavedLocation = 0;

// The default location is copied at construction, so a later DefaultLocation call doesn't change
// existing ids.
ResId::ResId() : m_Id(0), m_Location(g_DefaultLocation) {}
ResId::ResId(int id) : m_Id(id), m_Location(g_DefaultLocation) {}
ResId::ResId(const String& name) : m_Name(name), m_Id(0), m_Location(g_DefaultLocation) {}
ResId::ResId(ResLocation location, int id) : m_Id(id), m_Location(location) {}
ResId::ResId(ResLocation location, const String& name) : m_Name(name), m_Id(0), m_Location(location) {}

const char16_t* ResId::Name() const {
  if (m_Name.Length() > 0) return m_Name.Text();
  return MAKEINTRESOURCE(m_Id);
}

char16_t* ResId::GetString() const {
  std::vector<uint8_t> bytes;
  // The first byte is the text length. A missing resource and one of zero length both fall through
  // to the error report below.
  if (host::GetResourceBytes(FOUR_CHAR_CODE("STR "), ResourceNumber(m_Id), bytes) && !bytes.empty() &&
      bytes[0] != 0) {
    // The length byte is capped by the bytes that follow it: a 6-byte resource claiming 10
    // characters yields 5.
    size_t count = std::min<size_t>(bytes[0], bytes.size() - 1);
    String text;
    text.CopyFromBuffer(reinterpret_cast<const char*>(bytes.data() + 1), int(count), kApplicationEncoding);
    char16_t* result = new char16_t[size_t(text.Length()) + 1];
    std::memcpy(result, text.Text(), (size_t(text.Length()) + 1) * sizeof(char16_t));
    return result;
  }
  String complaint = String(u"ResId::GetString failed to load string with ID ") + String::From(m_Id);
  Error(complaint.Text());
  // The result is never null, and it comes from array new like the normal one, so callers free
  // both in the same way.
  return new char16_t[1]{0};
}

void ResId::DefaultLocation(ResLocation location) {
  g_DefaultLocation = location;
  UseResFile(location);
}

void ResId::ForceLocation(bool flag) { g_ForceLocation = flag ? 1 : 0; }

void ResId::CheckLocation() const {
  // The previous file is kept in one static slot shared by all ids, so a check and its uncheck
  // must not enclose another pair.
  if (g_ForceLocation && m_Location != CurResFile()) {
    m_SavedLocation = CurResFile();
    UseResFile(m_Location);
  }
}

void ResId::UnCheckLocation() const {
  if (g_ForceLocation && CurResFile() != m_SavedLocation) UseResFile(m_SavedLocation);
}

void* ResId::LoadResourceData(const String& typeName, Handle* handle, long* size) const {
  // This runs before the early returns, so a failed load also needs its ReleaseResourceData call.
  CheckLocation();
  if (!handle) return nullptr;
  *handle = nullptr;
  if (typeName.Length() <= 3) return nullptr;
  std::vector<uint8_t> bytes;
  if (!host::GetResourceBytes(typeName.GetAsOSType(' '), ResourceNumber(m_Id), bytes)) return nullptr;
  Handle h = NewHandle(Size(bytes.size()));
  if (!h) return nullptr;
  // An empty resource still succeeds, with a handle and a size of 0; there is just nothing to
  // copy.
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  // The lock keeps the block from moving, so the returned pointer holds until ReleaseResourceData
  // unlocks and frees it.
  HLock(h);
  *handle = h;
  if (size) *size = long(bytes.size());
  return *h;
}

void ResId::ReleaseResourceData(Handle handle) const {
  if (handle) {
    HUnlock(handle);
    DisposeHandle(handle);
  }
  UnCheckLocation();
}

String ResId::LoadResourceAsString(const String& typeName) const {
  Handle handle = nullptr;
  long size = 0;
  String text;
  if (void* data = LoadResourceData(typeName, &handle, &size))
    text.CopyFromBuffer(static_cast<const char*>(data), int(size), kApplicationEncoding);
  // The text is already copied into the string here, so the handle can go. The call is made for a
  // null handle too, to restore the location.
  ReleaseResourceData(handle);
  return text;
}

int ResId::LoadIntResource(const String& typeName) const {
  Handle handle = nullptr;
  long size = 0;
  int value = 0;
  // The high byte comes first and the sign is kept: FF FE reads as -2. A resource under 2 bytes
  // leaves the value 0.
  if (auto* data = static_cast<const uint8_t*>(LoadResourceData(typeName, &handle, &size)); data && size >= 2)
    value = int16_t(uint16_t((data[0] << 8) | data[1]));
  ReleaseResourceData(handle);
  return value;
}

void ResId::Load2IntResource(const String& typeName, int* first, int* second) const {
  Handle handle = nullptr;
  long size = 0;
  // Both values or neither: a 3-byte resource changes no output.
  if (auto* data = static_cast<const uint8_t*>(LoadResourceData(typeName, &handle, &size)); data && size >= 4) {
    if (first) *first = int16_t(uint16_t((data[0] << 8) | data[1]));
    if (second) *second = int16_t(uint16_t((data[2] << 8) | data[3]));
  }
  ReleaseResourceData(handle);
}
