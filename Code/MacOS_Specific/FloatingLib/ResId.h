// Resource identifiers of the string library: a resource named by number (or by name) in a
// resource file, with loaders for its text and data.
#pragma once
#include <cstdint>

#include "Code/MacOS_Specific/FloatingLib/Str.h"
#include "host/core/MacTypes.h"

// An opaque reference to a resource file.
typedef int16_t ResLocation;

// The resource name of a numbered resource: the program always names resources by number, so
// this is always null.
inline const char16_t* MAKEINTRESOURCE(int) { return nullptr; }

class ResId {
 public:
  ResId();
  explicit ResId(int id);
  explicit ResId(const String& name);
  ResId(ResLocation location, int id);
  ResId(ResLocation location, const String& name);
  ResId(const ResId& other) = default;
  ResId& operator=(const ResId& other) = default;

  int Id() const { return m_Id; }
  void Id(int id) { m_Id = id; }
  ResLocation Location() const { return m_Location; }
  void Location(ResLocation location) { m_Location = location; }
  // The name's text when there is one, else MAKEINTRESOURCE(id), that is null.
  const char16_t* Name() const;

  // A new array-new text (the caller frees it) holding the 'STR ' resource with this number;
  // just the terminator when there is no such resource or it is empty.
  char16_t* GetString() const;

  static void DefaultLocation(ResLocation location);
  static void ForceLocation(bool flag);
  void CheckLocation() const;
  void UnCheckLocation() const;

  // The resource of the type (a four-letter name) and this number, locked, with its size; null
  // when missing or when the type name has three units or fewer. *handle receives the handle.
  void* LoadResourceData(const String& typeName, Handle* handle, long* size) const;
  void ReleaseResourceData(Handle handle) const;
  // The resource's bytes decoded from the application's text encoding; empty when missing.
  String LoadResourceAsString(const String& typeName) const;
  // The first 16-bit value of the resource (big-endian), widened; 0 when missing.
  int LoadIntResource(const String& typeName) const;
  // The first two 16-bit values; the outputs stay untouched when the resource is missing.
  void Load2IntResource(const String& typeName, int* first, int* second) const;

  static ResLocation g_DefaultLocation;
  static int g_ForceLocation;
  static ResLocation m_SavedLocation;

 private:
  String m_Name;
  int32_t m_Id;
  ResLocation m_Location;
};
