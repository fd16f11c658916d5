// A small streaming XML writer for the MusicXML export: one file written front to back, one
// element per line, lines ended by CR LF and indented by one tab per open section, text content
// escaped to plain ASCII (every other character becomes a numeric character reference).
//
// Optional sections are elements that open only when something is written inside them, so that
// empty containers (notations, articulations, direction, attributes) never appear. They live on
// the caller's stack and are pushed and popped strictly nested; the writer never owns them.
//
// Every write is checked: a failed write (a full disc) is remembered and reported by Failed(),
// so that the export can refuse to put the file in place of the user's earlier one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

class CXMLWriter;

class CXMLOptionalSection {
 public:
  explicit CXMLOptionalSection(const char16_t* name) : m_Name(name) {}
  virtual ~CXMLOptionalSection() = default;
  virtual void Open(CXMLWriter& writer);
  virtual void Close(CXMLWriter& writer);

  void Start(CXMLOptionalSection* parent) { m_Parent = parent; }
  // Opens the section (and the sections around it) when it is not open yet.
  void OnOutput(CXMLWriter& writer);
  // Writes the end tag when the section was opened.
  void End(CXMLWriter& writer);
  CXMLOptionalSection* GetParent() const { return m_Parent; }
  bool IsOpen() const { return m_Opened; }

 private:
  CXMLOptionalSection* m_Parent = nullptr;
  const char16_t* m_Name;
  bool m_Opened = false;
};

class CXMLWriter {
 public:
  CXMLWriter() = default;
  CXMLWriter(const CXMLWriter&) = delete;
  CXMLWriter& operator=(const CXMLWriter&) = delete;

  // Writes into an open stream that the caller closes.
  void Attach(std::FILE* file) { m_File = file; }
  bool Failed() const { return m_Failed; }

  void Indent() { ++m_Level; }
  void UnIndent() { --m_Level; }
  int32_t GetLevel() const { return m_Level; }
  void WriteTabs();

  void StartXMLTag(const char16_t* name, const char16_t* after);
  void StartXMLTagWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                            const char16_t* suffix, const char16_t* after);
  void StartXMLTagWithParam(const char16_t* name, int32_t value, const char16_t* prefix, const char16_t* suffix,
                            const char16_t* after);
  void EndXMLTag(const char16_t* name, bool sameLine);
  void StartXMLSection(const char16_t* name);
  void StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                const char16_t* suffix);
  void StartXMLSectionWithParam(const char16_t* name, int32_t value, const char16_t* prefix, const char16_t* suffix);
  void EndXMLSection(const char16_t* name);
  void WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* endName = nullptr);
  void WriteXMLTagChar(const char16_t* name, char16_t ch, const char16_t* endName = nullptr);
  void WriteXMLTagInt(const char16_t* name, int32_t n, const char16_t* endName = nullptr);
  // Writes constant texts as they stand (the XML declaration, the DOCTYPE line, CR LF).
  void Write(const char16_t* text1, const char16_t* text2 = nullptr);

  void StartOptionalSection(CXMLOptionalSection& section);
  void EndOptionalSection();
  void OnWriteInOptionalSection();
  CXMLOptionalSection* GetCurrentOptionalSection() const { return m_Current; }

  // The escaped form of a 16-bit text: printable ASCII letters, digits and the characters of
  // the safe list unchanged, the markup characters as entities, everything else as "&#x%04x;"
  // of its code point (one reference for a surrogate pair). Characters XML cannot hold (lone
  // surrogates, U+FFFE, U+FFFF and control codes other than tab, LF and CR) are left out.
  static std::u16string EscapeXMLString(const char16_t* text);
  // Two-pass form: the units needed including the terminator when `dst` is null; fills `dst`
  // otherwise.
  static int32_t EscapeXMLString(char16_t* dst, const char16_t* src);
  // Written unchanged by the escaping.
  static bool IsValidXMLChar(char16_t ch);
  // A character XML 1.0 can hold at all.
  static bool IsAllowedXMLChar(char32_t ch);
  static void EscapeChar(std::u16string& buffer, char32_t ch);
  static void EscapeCharAsCode(std::u16string& buffer, char32_t ch);
  static char UnicodeCharToAnsiChar(char16_t ch);
  static std::string ToAnsi(const char16_t* text);

 private:
  void Put(const std::string& bytes);
  void Put(const char16_t* text) { Put(ToAnsi(text)); }
  void Put(const std::u16string& text) { Put(ToAnsi(text.c_str())); }

  std::FILE* m_File = nullptr;
  int32_t m_Level = 0;
  CXMLOptionalSection* m_Current = nullptr;
  bool m_Failed = false;
};
