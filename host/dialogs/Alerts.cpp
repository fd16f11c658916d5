// Alerts: the resource alerts of the program (an 'ALRT' of the alert's number and its 'DITL', with
// ParamText), the standard alerts built from their texts, and the presenter behind host::RunAlert.
#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

#include "host/app/HostApp.h"
#include "host/controls/ControlWidget.h"
#include "host/controls/HostText.h"
#include "host/dialogs/DialogPrivate.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptRunner.h"
#include "host/windows/Windows.h"

namespace {

using host::text::FromCF;
using host::text::FromPString;
using host::text::ToQString;
using host::text::ToUtf8;

int IconIdForKind(host::AlertKind kind) {
  switch (kind) {
    case host::AlertKind::Stop: return 0;
    case host::AlertKind::Caution: return 2;
    case host::AlertKind::Note: return 1;
  }
  return 1;
}

// Marks a dialog as an alert with the icon of its kind; item 2, when it is a button, cancels.
void MakeAlert(DialogRef d, int iconId) {
  d->isAlert = true;
  d->alertKind = iconId;
  QStyle::StandardPixmap which = iconId == 0 ? QStyle::SP_MessageBoxCritical
                                 : iconId == 2 ? QStyle::SP_MessageBoxWarning
                                               : QStyle::SP_MessageBoxInformation;
  for (DialogItemRecord& r : d->items) {
    if ((r.type & ~itemDisable) != iconItem) continue;
    if (auto* label = qobject_cast<QLabel*>(r.picture.data()))
      label->setPixmap(QApplication::style()->standardIcon(which).pixmap(32, 32));
  }
  // A message longer than its box makes the box taller, and the items below it and the window
  // move down with it, so no text is cut.
  for (size_t i = 0; i < d->items.size(); ++i) {
    DialogItemRecord& r = d->items[i];
    if ((r.type & ~itemDisable) != statText || !r.control) continue;
    auto* label = qobject_cast<QLabel*>(host::ControlWidget(r.control));
    if (!label || r.rect.left > 8192) continue;
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    int width = r.rect.right - r.rect.left;
    int need = label->heightForWidth(width);
    int delta = need - (r.rect.bottom - r.rect.top);
    if (delta <= 0) continue;
    int16_t oldBottom = r.rect.bottom;
    for (size_t j = 0; j < d->items.size(); ++j) {
      DialogItemRecord& other = d->items[j];
      if (j == i || other.rect.top < oldBottom) continue;
      Rect moved = other.rect;
      moved.top = int16_t(moved.top + delta);
      moved.bottom = int16_t(moved.bottom + delta);
      SetDialogItem(d, DialogItemIndex(j + 1), other.type, nullptr, &moved);
    }
    Rect grown = r.rect;
    grown.bottom = int16_t(grown.bottom + delta);
    SetDialogItem(d, DialogItemIndex(i + 1), r.type, nullptr, &grown);
    Rect port;
    GetWindowPortBounds(d->window, &port);
    SizeWindow(d->window, int16_t(port.right - port.left), int16_t(port.bottom - port.top + delta), true);
  }
  if (!d->defaultSet) SetDialogDefaultItem(d, 1);
  if (d->cancelItem == 0 && d->items.size() >= 2 && (d->items[1].type & ~itemDisable) == kButtonDialogItem)
    SetDialogCancelItem(d, 2);
}

bool IsButton(DialogRef d, DialogItemIndex item) {
  if (item < 1 || size_t(item) > d->items.size()) return false;
  const DialogItemRecord& r = d->items[size_t(item - 1)];
  int base = r.type & ~itemDisable;
  if (base == kButtonDialogItem) return true;
  return r.control && r.control->kind == kControlKindPushButton;
}

// Runs the alert until one of its buttons is hit; returns that button (the cancel or default item
// when the dialog goes away meanwhile).
DialogItemIndex RunAlertDialog(DialogRef d, ModalFilterUPP filter) {
  WindowRef window = GetDialogWindow(d);
  ShowWindow(window);
  SelectWindow(window);
  DialogItemIndex fallback = d->cancelItem ? d->cancelItem : d->defaultItem;
  for (;;) {
    DialogItemIndex hit = 0;
    host::ModalDialogFor(d, filter, &hit);
    if (!IsValidDialog(d)) return fallback;
    if (IsButton(d, hit) || hit == 0) return hit ? hit : fallback;
  }
}

// A standard alert laid out like a desktop message box: the icon at the top left, the message
// in bold with the explanation below it, and the buttons along the bottom right with the
// default button rightmost. Items: 1 default, 2 cancel, 3 other (placeholders keep the numbers
// when a button is missing), then the icon and the texts.
DialogRef BuildStandardAlert(int iconId, const std::u16string& error, const std::u16string& explanation,
                             const std::u16string& okText, const std::u16string& cancelText,
                             const std::u16string& otherText, bool movable) {
  host::EnsureApplication();
  const int margin = 16, iconSize = 32, gap = 12, textWidth = 360;
  const int textLeft = margin + iconSize + gap;
  QFont bold = QApplication::font();
  bold.setBold(true);
  QFontMetrics boldMetrics(bold), metrics(QApplication::font());
  QRect errorBox = boldMetrics.boundingRect(QRect(0, 0, textWidth, 4000), Qt::TextWordWrap, ToQString(error));
  int errorHeight = error.empty() ? 0 : errorBox.height() + 2;
  int explanationHeight = 0;
  if (!explanation.empty()) {
    QRect box = metrics.boundingRect(QRect(0, 0, textWidth, 4000), Qt::TextWordWrap, ToQString(explanation));
    explanationHeight = box.height() + 2;
  }
  int textBottom = margin + errorHeight + (errorHeight && explanationHeight ? 8 : 0) + explanationHeight;
  int buttonsTop = std::max(textBottom, margin + iconSize) + 20;
  QPushButton probe;
  int buttonHeight = std::max(probe.sizeHint().height(), 26);
  int width = textLeft + textWidth + margin;
  int height = buttonsTop + buttonHeight + margin;

  auto buttonWidth = [&](const std::u16string& text) {
    return std::max(88, metrics.horizontalAdvance(ToQString(text)) + 32);
  };
  std::vector<host::DialogItemSpec> items(3);
  int right = width - margin;
  const std::u16string* texts[3] = {&okText, &cancelText, &otherText};
  for (int i = 0; i < 3; ++i) {
    host::DialogItemSpec& item = items[size_t(i)];
    if (texts[i]->empty()) {
      item.type = DialogItemType(userItem | itemDisable);
      item.hidden = true;
      continue;
    }
    int w = buttonWidth(*texts[i]);
    item.type = kButtonDialogItem;
    item.text = ToUtf8(*texts[i]);
    if (i == 2) {
      item.rect = Rect{int16_t(buttonsTop), int16_t(margin), int16_t(buttonsTop + buttonHeight), int16_t(margin + w)};
    } else {
      item.rect = Rect{int16_t(buttonsTop), int16_t(right - w), int16_t(buttonsTop + buttonHeight), int16_t(right)};
      right -= w + 8;
    }
  }
  host::DialogItemSpec icon;
  icon.type = DialogItemType(iconItem | itemDisable);
  icon.resourceID = int16_t(iconId);
  icon.rect = Rect{int16_t(margin), int16_t(margin), int16_t(margin + iconSize), int16_t(margin + iconSize)};
  if (iconId >= 0) items.push_back(icon);
  int top = margin;
  // A static text below the previous one; its item number, or 0 for an empty text.
  auto addText = [&](const std::u16string& value, int height) -> size_t {
    if (value.empty()) return 0;
    host::DialogItemSpec text;
    text.type = DialogItemType(kResourceControlDialogItem | itemDisable);
    text.controlKind = "static";
    text.text = ToUtf8(value);
    text.rect = Rect{int16_t(top), int16_t(textLeft), int16_t(top + height), int16_t(textLeft + textWidth)};
    items.push_back(text);
    top += height + 8;
    return items.size();
  };
  size_t errorItem = addText(error, errorHeight);
  size_t explanationItem = addText(explanation, explanationHeight);

  // An empty item list first, so the window is made at its final size before the items go in.
  Handle none = NewHandle(0);
  Rect bounds{0, 0, int16_t(height), int16_t(width)};
  Str255 title = {0};
  DialogRef d = NewColorDialog(nullptr, &bounds, title, false, movable ? 5 : 1, nullptr, false, 0, none);
  DisposeHandle(none);
  if (!d) return nullptr;
  host::AppendDialogItems(d, items, overlayDITL);
  for (size_t index : {errorItem, explanationItem}) {
    if (!index) continue;
    ControlRef c = nullptr;
    GetDialogItemAsControl(d, DialogItemIndex(index), &c);
    if (QLabel* label = qobject_cast<QLabel*>(host::ControlWidget(c))) {
      label->setWordWrap(true);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      if (index == errorItem) label->setFont(bold);
    }
  }
  return d;
}

std::u16string ButtonText(const unsigned char* text, const char16_t* standard) {
  if (!text) return std::u16string();
  if (text == reinterpret_cast<const unsigned char*>(-1)) return standard;
  return FromPString(text);
}
std::u16string ButtonText(CFStringRef text, const char16_t* standard) {
  if (!text) return std::u16string();
  if (text == reinterpret_cast<CFStringRef>(-1)) return standard;
  return FromCF(text);
}

// A standard alert from either form of the parameter record (length-prefixed or CF texts), with
// its default and cancel buttons set.
template <typename Params>
DialogRef StandardAlertFromParams(AlertType type, const std::u16string& error, const std::u16string& explanation,
                                  const Params& param) {
  DialogRef d = BuildStandardAlert(type == kAlertPlainAlert ? -1 : type, error, explanation,
                                   ButtonText(param.defaultText, u"OK"), ButtonText(param.cancelText, u"Cancel"),
                                   ButtonText(param.otherText, u"Don't Save"), param.movable);
  if (!d) return nullptr;
  d->isAlert = true;
  SetDialogDefaultItem(d, param.defaultButton ? param.defaultButton : 1);
  if (param.cancelButton) SetDialogCancelItem(d, param.cancelButton);
  return d;
}

DialogItemIndex RunResourceAlert(SInt16 alertID, ModalFilterUPP filter, int iconId) {
  int button = 0;
  if (host::script::TakeAlertAnswer(&button)) return DialogItemIndex(button);
  DialogRef d = host::GetNewAlert(alertID);
  if (!d) {
    // No layout for this number: a plain alert with ^0 as its message and an OK button.
    d = BuildStandardAlert(iconId, host::SubstituteParamText(u"^0"), u"", u"OK", u"", u"", true);
    if (!d) return 1;
  }
  MakeAlert(d, iconId);
  DialogItemIndex hit = RunAlertDialog(d, filter);
  DisposeDialog(d);
  return hit;
}

}  // namespace

DialogItemIndex Alert(SInt16 alertID, ModalFilterUPP filter) { return RunResourceAlert(alertID, filter, -1); }
DialogItemIndex StopAlert(SInt16 alertID, ModalFilterUPP filter) { return RunResourceAlert(alertID, filter, 0); }
DialogItemIndex NoteAlert(SInt16 alertID, ModalFilterUPP filter) { return RunResourceAlert(alertID, filter, 1); }
DialogItemIndex CautionAlert(SInt16 alertID, ModalFilterUPP filter) { return RunResourceAlert(alertID, filter, 2); }

OSErr GetStandardAlertDefaultParams(AlertStdCFStringAlertParamRec* param, UInt32 version) {
  if (!param || version != kStdCFStringAlertVersionOne) return paramErr;
  *param = AlertStdCFStringAlertParamRec();
  param->version = version;
  return noErr;
}

OSErr StandardAlert(AlertType type, ConstStr255Param error, ConstStr255Param explanation,
                    const AlertStdAlertParamRec* param, SInt16* outItemHit) {
  AlertStdAlertParamRec defaults;
  if (!param) param = &defaults;
  int button = 0;
  if (host::script::TakeAlertAnswer(&button)) {
    if (outItemHit) *outItemHit = SInt16(button);
    return noErr;
  }
  DialogRef d = StandardAlertFromParams(type, FromPString(error), FromPString(explanation), *param);
  if (!d) return memFullErr;
  DialogItemIndex hit = RunAlertDialog(d, param->filterProc);
  DisposeDialog(d);
  if (outItemHit) *outItemHit = hit;
  return noErr;
}

OSStatus CreateStandardAlert(AlertType type, CFStringRef error, CFStringRef explanation,
                             const AlertStdCFStringAlertParamRec* param, DialogRef* outAlert) {
  if (!outAlert) return paramErr;
  AlertStdCFStringAlertParamRec defaults;
  if (!param) param = &defaults;
  DialogRef d = StandardAlertFromParams(type, FromCF(error), FromCF(explanation), *param);
  *outAlert = d;
  return d ? OSStatus(noErr) : OSStatus(memFullErr);
}

OSStatus RunStandardAlert(DialogRef alert, ModalFilterUPP filter, DialogItemIndex* outItemHit) {
  if (!IsValidDialog(alert)) return paramErr;
  int button = 0;
  DialogItemIndex hit;
  if (host::script::TakeAlertAnswer(&button)) hit = DialogItemIndex(button);
  else hit = RunAlertDialog(alert, filter);
  DisposeDialog(alert);
  if (outItemHit) *outItemHit = hit;
  return noErr;
}

namespace host {

int DialogAlertPresenter(AlertKind kind, int alertId, const std::u16string& text, int buttons) {
  int button = 0;
  // A scripted run, which nobody watches, also keeps the alert's text on standard error. The
  // alert takes the script's answer given beforehand; without one it is shown only for steps that
  // look at it or answer it next (a picture of it, then `answer-alert`), else it takes its
  // default button at once.
  const bool scripted = script::Running();
  if (scripted) TextAlertPresenter(kind, alertId, text, buttons);
  if (script::TakeAlertAnswer(&button)) return button;
  if (scripted && !script::NextStepsMeetAlert()) return 1;
  EnsureApplication();
  ParamText16(text, u"", u"", u"");
  DialogRef d = alertId > 0 ? GetNewAlert(SInt16(alertId)) : nullptr;
  if (!d) d = BuildStandardAlert(IconIdForKind(kind), text, u"", u"OK", buttons > 1 ? u"Cancel" : u"", u"", true);
  if (!d) return scripted ? 1 : TextAlertPresenter(kind, alertId, text, buttons);
  MakeAlert(d, IconIdForKind(kind));
  d->scriptedAlert = scripted;
  int hit = RunAlertDialog(d, nullptr);
  DisposeDialog(d);
  return hit;
}

void InstallAlertPresenter() {
  RegisterDialogScriptActions();
  SetAlertPresenter(&DialogAlertPresenter);
}

}  // namespace host
