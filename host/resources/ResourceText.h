// The one reader of the program's resource text files (Resources/rsrc/<TYPE>/<number>): one entry
// per line, fields separated by white space, strings in double quotes (with \" \\ \n \t escapes),
// four-character codes in single quotes ('pref'), '#' starts a comment outside quotes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/core/MacTypes.h"

namespace host {

struct ResourceField {
  enum Kind { Word, String, Code };
  Kind kind = Word;
  std::string text;  // UTF-8, quotes and escapes removed

  bool IsWord(const char* word) const { return kind == Word && text == word; }
  // The field as a number: decimal or 0x hexadecimal with an optional sign, or a four-character
  // code. False for anything else (or when out of the long range).
  bool ToLong(long* value) const;
};

struct ResourceLine {
  int lineNumber = 0;  // 1-based line of the file
  std::vector<ResourceField> fields;

  size_t size() const { return fields.size(); }
  const ResourceField& operator[](size_t i) const { return fields[i]; }
  // The keyword of the line (its first field when that is a plain word), or "".
  const std::string& Keyword() const;
};

// Splits a resource text into lines of fields; blank and comment-only lines are left out. False
// (and *error, "line N: ...") on an unterminated string or code, or a code that is not four
// characters.
bool ParseResourceText(const std::string& text, std::vector<ResourceLine>* lines,
                       std::string* error);

// Reads resource (type, number) with host::GetResourceBytes and parses it. False when the
// resource does not exist or does not parse (*error says which).
bool ReadResourceText(OSType type, int number, std::vector<ResourceLine>* lines,
                      std::string* error = nullptr);

}  // namespace host
