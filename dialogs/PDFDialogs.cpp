/*
 * Asks for one line of text in a modal dialog and turns the answer into import state: the password
 * is copied out as it stands, while the page range is parsed into one flag per page. Both public
 * dialogs share one runner, which fills field 3, waits for OK or Cancel and hands back the text.
 * Parsing cuts the text up in place, so it needs a writable buffer.
 */
#include "dialogs/PDFDialogs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "dialogs/DialogFrame.h"
#include "host/core/CoreFoundation.h"
#include "host/windows/Windows.h"
#include "pages/PdfImport.h"
#include "platform/DialogHelpers.h"

namespace {

constexpr DialogItemIndex kOK = 1;
constexpr DialogItemIndex kField = 3;
constexpr DialogItemIndex kCancel = 5;
constexpr int kFieldUnits = 257;            // 256 units and the terminator
constexpr uint64_t kSaturated = UINT32_MAX;  // every number read stops here

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v'; }

// A decimal number after optional white space, saturating; 0 when there are no digits.
uint64_t ReadNumber(const char16_t* p) {
  while (*p && IsSpace(*p)) ++p;
  uint64_t n = 0;
  // Capping after each digit keeps n at or below 4294967295, so n * 10 + 9 fits in 64 bits however
  // long the number is.
  for (; *p >= u'0' && *p <= u'9'; ++p) n = std::min<uint64_t>(kSaturated, n * 10 + uint64_t(*p - u'0'));
  return n;
}

// Marks one part between separators. With 10 pages, "3-5" marks 3 to 5, "-4" marks 1 to 4, "8-"
// marks 8 to 10 and a lone "-" marks 1 to 10.
void MarkPart(char16_t* part) {
  char16_t* dash = part;
  while (*dash && *dash != u'-') ++dash;
  uint64_t first = 0, last = 0;
  if (*dash == 0) {
    first = last = ReadNumber(part);
  } else {
    *dash = 0;
    first = dash == part ? 1 : ReadNumber(part);
    const char16_t* after = dash + 1;
    last = *after == 0 ? g_PDFNPages : ReadNumber(after);
  }
  // Text without digits reads as 0, like a typed 0; returning here also keeps page - 1 from
  // wrapping.
  if (first == 0 || last == 0) return;
  // Held to both the document and the flag array. A reversed range such as "5-3" runs the loop
  // zero times.
  uint64_t end = std::min<uint64_t>({last, g_PDFNPages, uint64_t(kPDFMostPages)});
  for (uint64_t page = first; page <= end; ++page) g_PDFPages[page - 1] = 1;
}

void TitleWithLeafName(DialogRef dialog) {
  std::u16string path(g_PDFFileName);
  size_t colon = path.find_last_of(u':');
  std::u16string leaf = colon == std::u16string::npos ? path : path.substr(colon + 1);
  CFStringRef title = CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(leaf.data()),
                                                   CFIndex(leaf.size()));
  SetWindowTitleWithCFString(GetDialogWindow(dialog), title);
  CFRelease(title);
}

// Runs a dialog of the two until OK or Cancel; true on OK, with field 3 in `field`.
bool RunFieldDialog(DialogRef* global, int resource, const char16_t* initial, char16_t* field) {
  DialogRef dialog = BeginModalDialog(global, resource, kOK, kCancel);
  if (!dialog) return false;
  ControlRef root = SetEditTextControls(dialog, short(resource));
  TitleWithLeafName(dialog);
  UniSetDlgItemText(dialog, kField, initial);
  SetControlFont(dialog, kField, 3, teJustCenter);
  ShowModalDialog(dialog, 0);
  SelectEditText(dialog, kField, 0, 32767);
  DialogItemIndex item = 0;
  while (item != kOK && item != kCancel) {
    item = NextModalItem(dialog);
    // The dialog can be gone when the wait returns; neither it nor its root control may be touched
    // then.
    if (*global != dialog) return false;
  }
  // Read before EndModalDialog, while the field still exists.
  if (item == kOK) UniGetDlgItemText(dialog, kField, field, kFieldUnits);
  if (root) DisposeControl(root);
  EndModalDialog(global);
  return item == kOK;
}

}  // namespace

void PDFConstructDefaultPageRange(char16_t* text, size_t size) {
  if (!text || size == 0) return;
  char narrow[32];
  std::snprintf(narrow, sizeof narrow, "1-%u", unsigned(g_PDFNPages));
  size_t i = 0;
  // Stops one unit short of size to leave room for the terminator: "1-120" in 4 units becomes
  // "1-1".
  for (; narrow[i] && i + 1 < size; ++i) text[i] = char16_t(narrow[i]);
  text[i] = 0;
}

void PDFSetPageRangeFromString(char16_t* text) {
  // Cleared ahead of the null check, so a null text leaves no page marked.
  std::fill(std::begin(g_PDFPages), std::end(g_PDFPages), uint8_t(0));
  if (!text) return;
  char16_t* part = text;
  while (*part) {
    char16_t* end = part;
    while (*end && *end != u',' && *end != u';') ++end;
    // Noted first, because the next step overwrites the separator with the same zero that ends the
    // text.
    bool last = *end == 0;
    *end = 0;
    if (end != part) MarkPart(part);
    if (last) break;
    part = end + 1;
  }
}

namespace dlg {

bool ShowPDFPasswordModalDlg() {
  char16_t field[kFieldUnits] = {};
  if (!RunFieldDialog(&pdfpasswordDlg, kPDFPasswordDialog, u"", field)) return false;
  std::copy(field, field + kFieldUnits, g_PDFPassword);
  g_PDFPassword[kPDFPasswordUnits - 1] = 0;
  return true;
}

bool ShowPDFPageRangeModalDlg() {
  char16_t range[kFieldUnits];
  PDFConstructDefaultPageRange(range, kFieldUnits);
  char16_t field[kFieldUnits] = {};
  if (!RunFieldDialog(&pdfpagerangeDlg, kPDFPageRangeDialog, range, field)) return false;
  PDFSetPageRangeFromString(field);
  return true;
}

}  // namespace dlg
