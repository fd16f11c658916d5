#include "platform/Alerts.h"

#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "platform/NTThread.h"
#include "platform/WindowDrag.h"

AlertSurroundings g_AlertSurroundings = {nullptr, nullptr, nullptr, nullptr};

namespace {

constexpr int kApplicationEncoding = -1;

// The alert parameter back as 16-bit text for the presenter. A text cut at its byte limit may end
// inside a character; that incomplete character is left out.
std::u16string ParameterText(const unsigned char* pstr) {
  std::u16string text;
  if (!pstr || pstr[0] == 0) return text;
  const char* bytes = reinterpret_cast<const char*>(pstr + 1);
  size_t length = pstr[0];
  for (size_t keep = length; keep + 4 > length && keep > 0; --keep)
    if (DecodeBytes(bytes, keep, kApplicationEncoding, text)) return text;
  return std::u16string();
}

void ActivateFrontWindow(bool active) {
  const AlertSurroundings& s = g_AlertSurroundings;
  if (!s.frontNonFloatWindow || !s.activateWindow) return;
  if (void* window = s.frontNonFloatWindow()) s.activateWindow(window, active);
}

template <typename MakeParameter>
int RunSequence(host::AlertKind kind, int alertId, int buttons, MakeParameter makeParameter) {
  if (!InSafeThreadForGUI()) return 0;
  DragTesting = 0;
  Dragging = 0;
  if (g_AlertSurroundings.bringProcessToFront) g_AlertSurroundings.bringProcessToFront();
  ActivateFrontWindow(false);
  if (g_AlertSurroundings.setArrowCursor) g_AlertSurroundings.setArrowCursor();
  // Taken out of the converter's buffer before the alert runs, so a nested alert cannot change it.
  std::u16string text = ParameterText(makeParameter());
  int button = host::RunAlert(kind, alertId, text, buttons);
  ActivateFrontWindow(true);
  return button;
}

}  // namespace

int RunProgramAlert(host::AlertKind kind, int alertId, const char16_t* text, int buttons) {
  return RunSequence(kind, alertId, buttons, [text]() -> const unsigned char* {
    static const char16_t kNothing[1] = {0};
    return c2pstrnew(text ? text : kNothing);
  });
}
