// The program's own string library: an immutable, reference-counted text body (P_BasicString)
// and a handle class over it (BasicString), for 16-bit UTF-16 units and for 8-bit bytes.
//
// A body is never changed once it has been filled: every operation that yields new text builds a
// new body, so copies simply share a body. String is the 16-bit form with constructors for
// resource texts, length-prefixed strings and 8-bit text; AnsiString is the 8-bit form.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/core/MacTypes.h"

class ResId;
class StringList;

// The shared text body. `T` is char16_t (UTF-16 units) or char (bytes).
template <typename T>
class P_BasicString {
 public:
  T* m_Data;                         // the text, always terminated by a zero unit
  uint32_t m_Length;                 // units before the first zero unit
  int32_t m_Hash;                    // exclusive-or of all units (char16_t zero-, char sign-extended)
  std::atomic<int32_t> m_RefCount;   // holders of this body; 1 when created
  uint8_t m_Static;                  // the data is not owned (the blank text) and never freed
  uint8_t m_Inline;                  // body and data are one allocation

  // The static empty text that blank bodies point at.
  static T g_Blank[1];

  // A blank body: the static empty text, static flag set.
  static P_BasicString* Create();
  // An inline body with room for `capacity` units and the terminator; length and hash 0.
  static P_BasicString* Create(uint32_t capacity);
  // A body adopting `text`, an array allocated with array-new; Destroy frees it.
  static P_BasicString* Create(T* text);
  static void Destroy(P_BasicString* body);

  // Rescans the data: length up to the first zero unit, hash over those units.
  void Init();

  P_BasicString(const P_BasicString&) = delete;
  P_BasicString& operator=(const P_BasicString&) = delete;

 private:
  P_BasicString(T* data, bool isStatic, bool isInline);
  ~P_BasicString() = default;
};

template <typename T>
class BasicString {
 public:
  typedef P_BasicString<T> Body;

  BasicString();
  // Copy of `count` units, or up to the terminator when count is negative; null or 0: empty.
  BasicString(const T* text, int count = -1);
  // `count` copies of `unit`.
  BasicString(T unit, int count);
  BasicString(const BasicString& other);
  // Adopts a body made by P_BasicString::Create (its count stays 1) and rescans it.
  explicit BasicString(Body* body);
  ~BasicString();
  BasicString& operator=(const BasicString& other);

  // Wraps an array-new text without copying; the body frees it.
  static BasicString MakeFromAndOwnBuffer(T* text);
  // A function-static empty string.
  static const BasicString& Empty();

  int Length() const { return int(m_Body->m_Length); }
  int32_t Hash() const { return m_Body->m_Hash; }
  // The unit at `position`, or 0 when the position is not inside the text.
  T At(int position) const;
  // The terminated text, valid while this string lives.
  const T* Text() const { return m_Body->m_Data; }
  Body* GetBody() const { return m_Body; }

  BasicString operator+(const BasicString& other) const;
  BasicString operator+(const T* text) const;
  BasicString operator+(T unit) const;
  BasicString& operator+=(const BasicString& other);
  BasicString& operator+=(const T* text);
  BasicString& operator+=(T unit);

  bool operator==(const BasicString& other) const;
  bool operator==(const T* text) const;
  bool operator!=(const BasicString& other) const;
  bool operator!=(const T* text) const;
  bool operator<(const BasicString& other) const { return Compare(*this, other) < 0; }
  bool operator>(const BasicString& other) const { return Compare(*this, other) > 0; }
  bool operator<=(const BasicString& other) const { return Compare(*this, other) <= 0; }
  bool operator>=(const BasicString& other) const { return Compare(*this, other) >= 0; }

  // Collation order of two texts: negative, 0 or positive.
  static int Compare(const BasicString& a, const BasicString& b);
  static int Compare(const T* a, int lengthA, const T* b, int lengthB);

  bool CaseInsensitiveEquals(const BasicString& other) const;
  bool CaseInsensitiveEquals(const T* text) const;
  BasicString ToUpper() const;
  BasicString ToLower() const;

  // Character classes of one unit.
  static bool ElementIsSpace(T unit);
  static bool Alpha(T unit);
  static bool AlphaNumeric(T unit);
  static bool Numeric(T unit);
  // Every character a digit; the empty string counts as numeric.
  bool Numeric() const;

  int Find(const BasicString& text) const;
  int Find(T unit) const;
  int FindFinal(T unit) const;
  int Find(int start, const BasicString& text) const;
  int Find(int start, T unit) const;
  int FindWhitespace(int start) const;
  int FindNonWhitespace(int start) const;

  BasicString Substr(int start, int count) const;
  BasicString Substr(int start) const;
  BasicString Replace(T unit, T with) const;
  BasicString Replace(const BasicString& find, const BasicString& with) const;
  BasicString RemoveCarriageReturns() const;
  BasicString StripWhiteSpace() const;
  BasicString Trim() const;

  int To() const;
  float ToFloat() const;
  int HexToDec() const;
  int BinToDec() const;

  static BasicString From(int value);
  static BasicString From(unsigned value);
  static BasicString From(double value, int decimals, bool trim);
  static BasicString From(float value, int decimals, bool trim);
  static BasicString From(bool value);
  static BasicString From(T unit);

  // Replaces the text by `count` bytes decoded from the encoding (the 8-bit form copies them);
  // a null pointer, a count of 0 or bytes that cannot be decoded leave the string unchanged.
  void CopyFromBuffer(const char* bytes, int count, int encoding);
  void Assign(const T* text, int count);
  void FromMultibyte(const unsigned char* pstr);
  void FromMultibyteWith(const unsigned char* pstr, int encoding);
  // With a destination: at most *capacity bytes written, *capacity set to the bytes written (no
  // terminator). Without one: *capacity set to the bytes the whole text needs.
  void CopyToBuffer(char* dest, int* capacity, int encoding) const;
  int ToMultibyte(unsigned char* dest) const;
  int ToMultibyteWith(unsigned char* dest, int encoding) const;
  char* GetCString(char* dest, int size) const;
  unsigned char* GetPString(unsigned char* dest, int size) const;
  OSType GetAsOSType(char pad) const;
  void SetFromOSType(OSType code, char pad);

 protected:
  static Body* SharedBlank();
  static BasicString FromUnits(const T* text, size_t count);
  void DeRef();

  Body* m_Body;
};

// 8-bit text.
class AnsiString : public BasicString<char> {
 public:
  using BasicString<char>::BasicString;
  AnsiString() = default;
  AnsiString(const BasicString<char>& other) : BasicString<char>(other) {}
  // The 16-bit text in the encoding (symbol-aware conversion); null gives the empty string.
  AnsiString(const char16_t* text, int encoding);
  // Resource texts, converted to the application's text encoding.
  explicit AnsiString(const ResId& id);
  AnsiString(const ResId& id, const AnsiString& first);
  AnsiString(const ResId& id, const AnsiString& first, const AnsiString& second);
  AnsiString(const ResId& id, const StringList& list);

  using BasicString<char>::operator!=;
  bool operator!=(const ResId& id) const;
};

// 16-bit UTF-16 text.
class String : public BasicString<char16_t> {
 public:
  using BasicString<char16_t>::BasicString;
  String() = default;
  String(const BasicString<char16_t>& other) : BasicString<char16_t>(other) {}
  // The text of the 'STR ' resource (empty when missing), with "%1", "%2" ... replaced.
  explicit String(const ResId& id);
  String(const ResId& id, const String& first);
  String(const ResId& id, const String& first, const String& second);
  String(const ResId& id, const StringList& list);
  // The bytes after the length byte decoded from the encoding.
  String(const unsigned char* pstr, int encoding);
  // The terminated 8-bit text decoded from the encoding; null or undecodable bytes: empty.
  String(const char* text, int encoding);

  // New terminated array-new 8-bit text in the application's text encoding ('?' for characters it
  // lacks); the byte count goes to outLength. Null for the empty string.
  char* ConvertToLocal(int* outLength = nullptr) const;
  // Replaces the text by `text` decoded from the application's text encoding; null or undecodable
  // text leaves the string unchanged.
  void ConvertFromLocal(const char* text);

  String operator+(const String& other) const { return String(BasicString<char16_t>::operator+(other)); }
  String operator+(const char16_t* text) const { return String(BasicString<char16_t>::operator+(text)); }
  String operator+(char16_t unit) const { return String(BasicString<char16_t>::operator+(unit)); }

  using BasicString<char16_t>::operator!=;
  bool operator!=(const ResId& id) const;

  operator const char16_t*() const { return Text(); }
};

// A growable array of entries (allocated with array-new) with a growth step.
template <typename E>
class TVAList {
 public:
  explicit TVAList(int growthStep = 4) : m_GrowthStep(growthStep) {}
  TVAList(const TVAList& other) : m_GrowthStep(other.m_GrowthStep) { CopyFrom(other); }
  TVAList& operator=(const TVAList& other) {
    if (this != &other) {
      delete[] m_Array;
      m_Array = nullptr;
      m_Capacity = m_Entries = 0;
      m_GrowthStep = other.m_GrowthStep;
      CopyFrom(other);
    }
    return *this;
  }
  ~TVAList() { delete[] m_Array; }

  int Entries() const { return m_Entries; }
  int Capacity() const { return m_Capacity; }

  // Entry i; an index outside the entries gives the last entry, or, for an empty list, the first
  // slot (the list grows to one slot when it has none).
  E& operator[](int i) {
    if (i >= 0 && i < m_Entries) return m_Array[i];
    if (m_Entries > 0) return m_Array[m_Entries - 1];
    if (m_Capacity == 0) {
      m_Array = new E[1];
      m_Capacity = 1;
    }
    return m_Array[0];
  }
  // Entry i for 0 <= i < Entries().
  const E& At(int i) const { return m_Array[i]; }

  void Add(const E& entry) {
    if (m_Entries >= m_Capacity) Grow();
    m_Array[m_Entries++] = entry;
  }

  // Enlarges the capacity by the growth step, or doubles it when the step is 0 (0 becomes 1).
  void Grow() {
    int capacity = m_GrowthStep > 0 ? m_Capacity + m_GrowthStep : (m_Capacity > 0 ? m_Capacity * 2 : 1);
    E* array = new E[size_t(capacity)];
    for (int i = 0; i < m_Entries; ++i) array[i] = m_Array[i];
    delete[] m_Array;
    m_Array = array;
    m_Capacity = capacity;
  }

 private:
  void CopyFrom(const TVAList& other) {
    if (other.m_Capacity == 0) return;
    m_Array = new E[size_t(other.m_Capacity)];
    m_Capacity = other.m_Capacity;
    for (int i = 0; i < other.m_Entries; ++i) m_Array[i] = other.m_Array[i];
    m_Entries = other.m_Entries;
  }

  E* m_Array = nullptr;
  int m_Capacity = 0;
  int m_Entries = 0;
  int m_GrowthStep;
};

// A list of strings, the inserts of a resource text.
class StringList {
 public:
  explicit StringList(int growthStep = 4) : m_List(growthStep) {}
  int Entries() const { return m_List.Entries(); }
  String& operator[](int i) { return m_List[i]; }
  const String& At(int i) const { return m_List.At(i); }
  StringList& Add(const String& entry) {
    m_List.Add(entry);
    return *this;
  }
  TVAList<String>& List() { return m_List; }

 private:
  TVAList<String> m_List;
};
