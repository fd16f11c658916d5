// The About box (DLOG 128): the About picture and the program's version, notice and credit lines,
// drawn by the dialog itself. Any click in it closes it.
//
// Main thread only.
#pragma once
#include <string>

#include "host/events/CarbonEvents.h"
#include "host/quickdraw/QuickDraw.h"

constexpr int kAboutDialog = 128;
constexpr int kAboutPicture = 158;
// The program's name, its edition, the label before the build date, and the words after the notice.
constexpr int kMsgProgramName = 561;
constexpr int kMsgProgramEdition = 552;
constexpr int kMsgBuildDateLabel = 553;
constexpr int kMsgNoticeEnd = 580;

// The About picture ('PICT' 158), loaded with the windows at start-up (or when the box first opens).
extern PicHandle aboutpict;

namespace dlg {
void OpenAboutDlg();
}  // namespace dlg
OSStatus AboutDlgProc(EventHandlerCallRef call, EventRef event, void* data);
// The version line: "NAME VERSION (EDITION)" followed by the build-date label and the date.
std::u16string AboutVersionLine();
