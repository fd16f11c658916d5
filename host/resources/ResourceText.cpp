/*
 * Turns resource text into lines of typed fields and reads those fields back as numbers or
 * keywords. ReadResourceText fetches the bytes through GetResourceBytes and hands them to
 * ParseResourceText, which scans once from left to right and stops at the first malformed field.
 * Its error carries the line number, to which ReadResourceText adds the resource number.
 */
#include "host/resources/ResourceText.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "host/resources/HostResources.h"

namespace host {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string LineError(int line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

}  // namespace

// A code is packed with its first character in the high byte, so 'pref' gives 0x70726566. A quoted
// string is refused even if it holds digits. On failure *value is left as it was.
bool ResourceField::ToLong(long* value) const {
  if (kind == Code) {
    if (text.size() != 4) return false;
    *value = long((uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
                  (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3])));
    return true;
  }
  if (kind != Word || text.empty()) return false;
  const char* begin = text.c_str();
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(begin, &end, 0);
  if (errno != 0 || end == begin || *end != '\0') return false;
  // strtol's base 0 reads a leading 0 as octal; resource numbers are decimal.
  size_t digits = (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (text.size() > digits + 1 && text[digits] == '0' && text[digits + 1] != 'x' &&
      text[digits + 1] != 'X') {
    errno = 0;
    v = std::strtol(begin, &end, 10);
    if (errno != 0 || *end != '\0') return false;
  }
  *value = v;
  return true;
}

const std::string& ResourceLine::Keyword() const {
  // Static because the function returns a reference, which must outlive the call.
  static const std::string kEmpty;
  if (fields.empty() || fields[0].kind != ResourceField::Word) return kEmpty;
  return fields[0].text;
}

bool ParseResourceText(const std::string& text, std::vector<ResourceLine>* lines,
                       std::string* error) {
  // After a parse failure the entries before the bad line remain here, so callers must check the
  // result before using them.
  lines->clear();
  int lineNumber = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    // Blank and comment lines count too, which keeps the numbers in step with the file.
    ++lineNumber;
    ResourceLine line;
    line.lineNumber = lineNumber;
    size_t i = pos;
    while (i < end) {
      char c = text[i];
      if (IsSpace(c)) {
        ++i;
        continue;
      }
      if (c == '#') break;
      ResourceField field;
      if (c == '"') {
        field.kind = ResourceField::String;
        ++i;
        bool closed = false;
        while (i < end) {
          char d = text[i];
          if (d == '"') {
            closed = true;
            ++i;
            break;
          }
          // Taking both characters at once stops \" from closing the string.
          if (d == '\\' && i + 1 < end) {
            char e = text[i + 1];
            switch (e) {
              case 'n': field.text += '\n'; break;
              case 't': field.text += '\t'; break;
              case '"': field.text += '"'; break;
              case '\\': field.text += '\\'; break;
              // An unknown escape keeps its backslash: \q stays \q.
              default: field.text += '\\'; field.text += e; break;
            }
            i += 2;
            continue;
          }
          field.text += d;
          ++i;
        }
        if (!closed) {
          if (error) *error = LineError(lineNumber, "unterminated string");
          return false;
        }
      } else if (c == '\'') {
        field.kind = ResourceField::Code;
        size_t close = text.find('\'', i + 1);
        // The search runs over the whole text, so a quote found on a later line must be turned
        // down here.
        if (close == std::string::npos || close > end) {
          if (error) *error = LineError(lineNumber, "unterminated four-character code");
          return false;
        }
        field.text = text.substr(i + 1, close - i - 1);
        // The size is in bytes, so a character outside ASCII takes up more than one of the four.
        if (field.text.size() != 4) {
          if (error) *error = LineError(lineNumber, "a code must have four characters");
          return false;
        }
        i = close + 1;
      } else {
        field.kind = ResourceField::Word;
        // A quote or '#' ends a word without white space, so a"b" makes two fields. An apostrophe
        // inside a word does not end it.
        while (i < end && !IsSpace(text[i]) && text[i] != '"' && text[i] != '#') {
          field.text += text[i];
          ++i;
        }
      }
      line.fields.push_back(std::move(field));
    }
    if (!line.fields.empty()) lines->push_back(std::move(line));
    if (end == text.size()) break;
    pos = end + 1;
  }
  return true;
}

bool ReadResourceText(OSType type, int number, std::vector<ResourceLine>* lines,
                      std::string* error) {
  std::vector<uint8_t> bytes;
  if (!GetResourceBytes(type, number, bytes)) {
    if (error) *error = "no resource " + std::to_string(number);
    lines->clear();
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  std::string parseError;
  if (!ParseResourceText(text, lines, &parseError)) {
    if (error) *error = "resource " + std::to_string(number) + ", " + parseError;
    return false;
  }
  return true;
}

}  // namespace host
