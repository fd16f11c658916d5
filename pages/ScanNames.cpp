#include "pages/ScanNames.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "pages/PageList.h"
#include "platform/Msgs.h"
#include "records/ScoreDocument.h"

namespace {

constexpr char16_t kUseDefault[] = u"!*Use*Default*!";
constexpr char16_t kBackupPrefix[] = u"_BackupFile_";

size_t Length(const char16_t* text) { return std::char_traits<char16_t>::length(text); }

bool BeginsWith(const char16_t* name, const char16_t* base) {
  size_t n = Length(base);
  return Length(name) >= n && std::char_traits<char16_t>::compare(name, base, n) == 0;
}

void CopyName(char16_t* out, const char16_t* from, size_t units) {
  size_t n = std::min(Length(from), units - 1);
  std::memcpy(out, from, n * sizeof(char16_t));
  out[n] = 0;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

// The decimal number at the start of `text` (at most `digits` digits; stops at a value too large
// to matter).
long ReadNumber(const char16_t* text, int digits) {
  long v = 0;
  for (int i = 0; i < digits && IsDigit(text[i]); i++) v = v * 10 + (text[i] - u'0');
  return v;
}

}  // namespace

bool allNumbers(const char16_t* text) {
  for (; *text; ++text)
    if (!IsDigit(*text)) return false;
  return true;
}

void getNextScanName(char16_t* out) {
  // 1. After a restored backup the base is that of the score's last page found in the list.
  if (BeginsWith(lastScName, kBackupPrefix)) {
    bool found = false;
    for (int p = kMaxPages - 1; p >= 0 && !found; p--) {
      for (int i = 0; i < nScans; i++) {
        if (ScanList[i].uniqueId != 0 && ScanList[i].uniqueId == pageids[p]) {
          CopyName(lastScName, LoseEndNumbers(ScanList[i].name), kLastScanNameUnits);
          found = true;
          break;
        }
      }
    }
    if (!found) CopyName(lastScName, kUseDefault, kLastScanNameUnits);
  }

  // 2. The default base, numbered past every page that already carries it.
  if (std::char_traits<char16_t>::compare(lastScName, kUseDefault, Length(kUseDefault) + 1) == 0) {
    char16_t base[33], middle[256], end[256];
    if (!Msgs_Lookup(1188, base, 33)) base[0] = 0;
    if (!Msgs_Lookup(1005, middle, 256)) middle[0] = 0;
    if (!Msgs_Lookup(636, end, 256)) end[0] = 0;
    long n = 1;
    size_t baseLength = Length(base);
    for (int i = 0; i < nScans; i++) {
      if (!BeginsWith(ScanList[i].name, base)) continue;
      long v = ReadNumber(ScanList[i].name + baseLength, 8);
      if (v >= n) n = v + 1;
    }
    char16_t made[41];
    _Uni_sprintf(made, 41, u"%s%d%s%s", base, int(n), middle, end);
    CopyName(lastScName, made, kLastScanNameUnits);
  }

  // 3. The highest number that follows the base in the list.
  size_t baseLength = Length(lastScName);
  long best = 0;
  int separators = 0;
  bool exact = false;
  for (int i = 0; i < nScans; i++) {
    const char16_t* name = ScanList[i].name;
    if (!BeginsWith(name, lastScName)) continue;
    const char16_t* rest = name + baseLength;
    int spaces = 0;
    while (IsSpace(rest[spaces])) spaces++;
    if (rest[spaces] == 0) {
      exact = true;
      continue;
    }
    long v = ReadNumber(rest + spaces, 9);
    if (v >= best && allNumbers(rest + spaces)) {
      best = v;
      separators = spaces;
    }
  }

  // 4. A name without a number counts as the first of its base.
  best = std::min(best, 999L);
  if (best == 0 && exact && lastScName[0] != 0) {
    best = 1;
    separators = 1;
  }

  // 5. Base, separators, number.
  char16_t separator[9];
  if (!Msgs_Lookup(615, separator, 9)) separator[0] = 0;
  CopyName(out, lastScName, kLastScanNameUnits);
  for (int k = 0; k < separators; k++) {
    size_t n = Length(out);
    CopyName(out + n, separator, kLastScanNameUnits - n);
  }
  size_t n = Length(out);
  char16_t number[16];
  _Uni_sprintf(number, 16, u"%d", int(best + 1));
  CopyName(out + n, number, kLastScanNameUnits - n);
}
