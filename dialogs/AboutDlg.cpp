/*
 * Shows a modeless About box and paints it by hand. OpenAboutDlg loads the picture and opens the
 * dialog with AboutDlgProc as its handler, which centres and shows the window, calls DrawAbout on
 * each update and closes the box on a mouse press. DrawAbout borrows the shared GlobalDC under its
 * mutex, so whatever it changes there must be put back before the mutex is released.
 */
#include "dialogs/AboutDlg.h"

#include <string>

#include "dialogs/DialogFrame.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/windows/Windows.h"
#include "platform/DialogHelpers.h"
#include "platform/Gfx.h"
#include "platform/Msgs.h"
#include "platform/NTThread.h"
#include "records/ProgramVersion.h"

PicHandle aboutpict = nullptr;

namespace {

// Where the text lines go, and their look: 9-point Helvetica in colour 7 (black).
constexpr short kTextX = 31;
constexpr short kVersionY = 246, kNoticeY = 262, kCreditY1 = 303, kCreditY2 = 315;
constexpr short kTextSize = 9;
constexpr int kTextColour = 7;
constexpr int kTextUnits = 256;

constexpr char16_t kNotice[] = u"Copyright \u00a9 2026 Orvenda";
// The PDF library the program draws PDF pages with.
constexpr char16_t kCredit1[] = u"PDF pages are drawn with poppler (Debian libpoppler-cpp),";
constexpr char16_t kCredit2[] = u"free software under the GNU General Public License.";

std::u16string Message(int number) {
  char16_t text[kTextUnits];
  UniLoadString(nullptr, number, text, int(std::size(text)));
  return text;
}

// Widens byte by byte, which is right only for plain ASCII text.
std::u16string Ascii(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

void DrawLine(short y, const std::u16string& text) {
  MoveTo(kTextX, y);
  host::DrawUnicodeText(reinterpret_cast<const UniChar*>(text.c_str()), long(text.size()));
}

// The port, GlobalDC and the font settings are saved first and restored in reverse, with the font
// put back while this window is still the port. An early return in between would leave the mutex
// held and the update open.
void DrawAbout() {
  if (!GlobalDCMutex) NTCreateMutex(&GlobalDCMutex);
  WaitForSingleObject(&GlobalDCMutex, INFINITE_WAIT);
  WindowRef window = GetDialogWindow(aboutDlg);
  BeginUpdate(window);
  GrafPtr savedPort = nullptr;
  GetPort(&savedPort);
  const GrafPtr savedGlobal = GlobalDC;
  SetPortDialogPort(aboutDlg);
  GlobalDC = GetWindowPort(window);
  const short savedFont = GetPortTextFont(GlobalDC), savedSize = GetPortTextSize(GlobalDC);
  const Style savedFace = GetPortTextFace(GlobalDC);
  // Without the picture the text lines are still drawn.
  if (aboutpict) {
    Rect frame = (*aboutpict)->picFrame;
    DrawPicture(aboutpict, &frame);
  }
  TextFont(kFontIDHelvetica);
  TextSize(kTextSize);
  TextFace(0);
  Wimp_SetColour(kTextColour);
  DrawLine(kVersionY, AboutVersionLine());
  DrawLine(kNoticeY, std::u16string(kNotice) + u". " + Message(kMsgNoticeEnd));
  DrawLine(kCreditY1, kCredit1);
  DrawLine(kCreditY2, kCredit2);
  TextFont(savedFont);
  TextSize(savedSize);
  TextFace(savedFace);
  GlobalDC = savedGlobal;
  SetPort(savedPort);
  EndUpdate(window);
  ReleaseMutex(&GlobalDCMutex);
}

}  // namespace

// No space is added between the closing bracket and the build-date label, so the label must bring
// its own. __DATE__ is the day this source was compiled.
std::u16string AboutVersionLine() {
  return Message(kMsgProgramName) + u" " + Ascii(ProgramVersion()) + u" (" + Message(kMsgProgramEdition) + u")" +
         Message(kMsgBuildDateLabel) + Ascii(__DATE__);
}

// The picture is kept after closing; if loading failed, the next opening tries again.
void dlg::OpenAboutDlg() {
  if (!aboutpict) aboutpict = GetPicture(kAboutPicture);
  OpenModelessDialog(&aboutDlg, kAboutDialog, AboutDlgProc, DialogEvents::Standard);
}

OSStatus AboutDlgProc(EventHandlerCallRef, EventRef event, void*) {
  if (!aboutDlg) return eventNotHandledErr;
  const UInt32 cls = GetEventClass(event), kind = GetEventKind(event);
  if (cls == kEventClassWindow && kind == kEventWindowInitialise) {
    // Centring comes before showing, so the window does not jump.
    CentreDialog(aboutDlg);
    ShowWindow(GetDialogWindow(aboutDlg));
    return noErr;
  }
  if (cls == kEventClassWindow && kind == kEventWindowUpdate) {
    DrawAbout();
    return noErr;
  }
  if (cls == kEventClassMouse && kind == kEventMouseDown) {
    CloseModelessDialog(&aboutDlg);
    return noErr;
  }
  return eventNotHandledErr;
}
