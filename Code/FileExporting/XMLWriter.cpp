/*
 * Builds tags as 16-bit text and sends them through Put, the one place that touches the stream and
 * records failure. Section starts and ends must balance, because m_Level alone decides the
 * indentation. Optional sections form a chain through their parent pointers with m_Current at the
 * inner end: starting one only links it, the first OnWriteInOptionalSection writes the pending
 * start tags, and ending one writes an end tag only if its start tag went out.
 */
#include "Code/FileExporting/XMLWriter.h"

#include <cstring>

#include "document/NiffWriterError.h"

namespace {

constexpr const char16_t* kNewline = u"\r\n";
constexpr const char kTab = '\t';
// Printable characters written as they are, besides letters and digits.
constexpr const char kValidChars[] = " !$%^*()-=_+[]{};'#:@~,./?";

// Null counts as empty, so callers can pass null for a prefix, suffix or trailing text they don't
// need.
std::u16string Text(const char16_t* t) { return t ? std::u16string(t) : std::u16string(); }

}  // namespace

// ---- optional sections ----

void CXMLOptionalSection::Open(CXMLWriter& writer) {
  // The parent goes first, and opens its own parent in turn, so start tags come out from the
  // outermost inwards. Writing this tag first would break the nesting.
  if (m_Parent) m_Parent->OnOutput(writer);
  writer.StartXMLSection(m_Name);
  m_Opened = true;
}

void CXMLOptionalSection::Close(CXMLWriter& writer) {
  writer.EndXMLSection(m_Name);
  // Clearing the flag lets the same section object be started and opened again.
  m_Opened = false;
}

void CXMLOptionalSection::OnOutput(CXMLWriter& writer) {
  if (!m_Opened) Open(writer);
}

void CXMLOptionalSection::End(CXMLWriter& writer) {
  if (m_Opened) Close(writer);
}

// ---- output ----

void CXMLWriter::Put(const std::string& bytes) {
  if (bytes.empty()) return;
  // A missing stream counts as a failed write. The flag is never cleared here, so one failure
  // marks the whole export.
  if (!m_File || std::fwrite(bytes.data(), 1, bytes.size(), m_File) != bytes.size()) m_Failed = true;
}

void CXMLWriter::WriteTabs() {
  if (m_Level > 0) Put(std::string(size_t(m_Level), kTab));
}

void CXMLWriter::StartXMLTag(const char16_t* name, const char16_t* after) {
  WriteTabs();
  Put(u"<" + Text(name) + u">" + Text(after));
}

void CXMLWriter::StartXMLTagWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                      const char16_t* suffix, const char16_t* after) {
  WriteTabs();
  // The name carries the tag and the attribute name: "part id" with prefix "P" and value "1" gives
  // <part id="P1">. The matching end call needs the bare "part".
  Put(u"<" + Text(name) + u"=\"" + Text(prefix) + Text(value) + u"\"" + Text(suffix) + u">" + Text(after));
}

void CXMLWriter::StartXMLTagWithParam(const char16_t* name, int32_t value, const char16_t* prefix,
                                      const char16_t* suffix, const char16_t* after) {
  // The longest value, -2147483648, takes 11 characters and a terminator, so 16 is enough. The
  // zeroed 16-bit copy below is terminated by its initialiser.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%i", int(value));
  char16_t text[16] = {};
  for (size_t i = 0; digits[i]; ++i) text[i] = char16_t(digits[i]);
  StartXMLTagWithParam(name, text, prefix, suffix, after);
}

void CXMLWriter::EndXMLTag(const char16_t* name, bool sameLine) {
  // An end tag after text on the same line takes no tabs, since they would become part of the
  // element's content.
  if (!sameLine) WriteTabs();
  Put(u"</" + Text(name) + u">" + kNewline);
}

void CXMLWriter::StartXMLSection(const char16_t* name) {
  StartXMLTag(name, kNewline);
  Indent();
}

void CXMLWriter::StartXMLSectionWithParam(const char16_t* name, const char16_t* value, const char16_t* prefix,
                                          const char16_t* suffix) {
  StartXMLTagWithParam(name, value, prefix, suffix, kNewline);
  Indent();
}

void CXMLWriter::StartXMLSectionWithParam(const char16_t* name, int32_t value, const char16_t* prefix,
                                          const char16_t* suffix) {
  StartXMLTagWithParam(name, value, prefix, suffix, kNewline);
  Indent();
}

void CXMLWriter::EndXMLSection(const char16_t* name) {
  // The level drops before the end tag is written, so that the tag lines up with its start tag.
  UnIndent();
  EndXMLTag(name, false);
}

void CXMLWriter::WriteXMLTagString(const char16_t* name, const char16_t* text, const char16_t* endName) {
  StartXMLTag(name, u"");
  // The escaped text is pure ASCII, so the narrowing in Put loses nothing.
  Put(EscapeXMLString(text).c_str());
  // endName serves a name that includes attributes, since an end tag may hold only the element's
  // own name.
  EndXMLTag(endName ? endName : name, true);
}

void CXMLWriter::WriteXMLTagChar(const char16_t* name, char16_t ch, const char16_t* endName) {
  StartXMLTag(name, u"");
  Put(std::string(1, UnicodeCharToAnsiChar(ch)));
  EndXMLTag(endName ? endName : name, true);
}

void CXMLWriter::WriteXMLTagInt(const char16_t* name, int32_t n, const char16_t* endName) {
  StartXMLTag(name, u"");
  Put(std::to_string(n));
  EndXMLTag(endName ? endName : name, true);
}

void CXMLWriter::Write(const char16_t* text1, const char16_t* text2) {
  Put(text1);
  Put(text2);
}

// ---- optional sections ----

void CXMLWriter::StartOptionalSection(CXMLOptionalSection& section) {
  // Without this test a section started twice in a row would become its own parent, and opening it
  // would recurse without end.
  if (&section == m_Current) return;
  section.Start(m_Current);
  m_Current = &section;
}

void CXMLWriter::EndOptionalSection() {
  NIFF_ASSERT(m_Current != nullptr, NiffDataError(), "no optional section to end");
  // The section is popped whether or not it ever opened, so each start that changed m_Current
  // needs one end.
  CXMLOptionalSection* parent = m_Current->GetParent();
  m_Current->End(*this);
  m_Current = parent;
}

void CXMLWriter::OnWriteInOptionalSection() {
  NIFF_ASSERT(m_Current != nullptr, NiffDataError(), "no optional section to write in");
  m_Current->OnOutput(*this);
}

// ---- escaping ----

bool CXMLWriter::IsValidXMLChar(char16_t ch) {
  // This range test must precede strchr, which would match a zero unit against the list's own
  // terminator.
  if (ch < 32 || ch > 127) return false;
  const char c = char(ch);
  if (std::strchr(kValidChars, c)) return true;
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool CXMLWriter::IsAllowedXMLChar(char32_t ch) {
  if (ch < 0x20) return ch == 0x09 || ch == 0x0A || ch == 0x0D;
  if (ch >= 0xD800 && ch <= 0xDFFF) return false;
  if (ch == 0xFFFE || ch == 0xFFFF) return false;
  return ch <= 0x10FFFF;
}

void CXMLWriter::EscapeCharAsCode(std::u16string& buffer, char32_t ch) {
  char code[16];
  // At least four hex digits are written: U+00E9 becomes &#x00e9; and U+1D11E becomes &#x1d11e;.
  std::snprintf(code, sizeof code, "&#x%04x;", unsigned(ch));
  for (size_t i = 0; code[i]; ++i) buffer.push_back(char16_t(code[i]));
}

void CXMLWriter::EscapeChar(std::u16string& buffer, char32_t ch) {
  switch (ch) {
    case u'"': buffer += u"&quot;"; break;
    case u'&': buffer += u"&amp;"; break;
    case u'<': buffer += u"&lt;"; break;
    case u'>': buffer += u"&gt;"; break;
    case u'\'': buffer += u"&apos;"; break;
    default: EscapeCharAsCode(buffer, ch); break;
  }
}

std::u16string CXMLWriter::EscapeXMLString(const char16_t* text) {
  std::u16string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) {
    const char16_t c = text[i];
    if (IsValidXMLChar(c)) {
      out.push_back(c);
      continue;
    }
    char32_t code = c;
    // a surrogate pair is one character: one reference to its code point
    if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      // For the pair D834 DD1E this gives 0x10000 + (0x34 << 10) + 0x11E = 0x1D11E. Looking one
      // unit ahead stays in bounds, as at worst it reads the terminator.
      code = 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
      ++i;
    }
    // An unpaired surrogate still has its own value here and is dropped by this test.
    if (IsAllowedXMLChar(code)) EscapeChar(out, code);
  }
  return out;
}

int32_t CXMLWriter::EscapeXMLString(char16_t* dst, const char16_t* src) {
  const std::u16string escaped = EscapeXMLString(src);
  if (dst) {
    std::memcpy(dst, escaped.data(), escaped.size() * sizeof(char16_t));
    dst[escaped.size()] = 0;
  }
  // The count is the same on both passes: "a<b" becomes "a&lt;b", so 7 units are needed and dst
  // must have room for them.
  return int32_t(escaped.size() + 1);
}

char CXMLWriter::UnicodeCharToAnsiChar(char16_t ch) { return ch < 128 ? char(ch) : '?'; }

std::string CXMLWriter::ToAnsi(const char16_t* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i]; ++i) out.push_back(UnicodeCharToAnsiChar(text[i]));
  return out;
}
