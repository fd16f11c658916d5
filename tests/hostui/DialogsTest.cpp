// Dialogs from 'DLOG'/'DITL' resources: item numbers, types and rectangles, ModalDialog with and
// without a filter, edit texts, hidden items, shortening and appending item lists, ParamText.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/controls/ControlWidget.h"
#include "host/dialogs/DialogResources.h"
#include "host/dialogs/Dialogs.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/resources/HostResources.h"
#include "host/script/ScriptAnswers.h"
#include "host/windows/Windows.h"
#include "HostUiTestSupport.h"

namespace {

// Item numbers count from 1 and follow the order of the list in test dialog 200, so kOK is 1 and
// kNever is 11. kItemCount equals the last item; a new item belongs before kNever, in the same
// place as in the resource.
enum Item : DialogItemIndex {
  kOK = 1, kCancel, kEdit, kUnicodeEdit, kLoud, kFirst, kSecond, kLabel, kBar, kUser, kNever, kItemCount = kNever
};

using hostui::MakePString;
using hostui::PString;

// Runs `fn` from inside the event loop once ModalDialog waits.
void Soon(std::function<void()> fn) { QTimer::singleShot(0, qApp, std::move(fn)); }

class DialogsTest : public ::testing::Test {
 protected:
  // The resource set has to be chosen before GetNewDialog looks for number 200. A failed assertion
  // here skips the test body, but TearDown still runs, hence its check for null.
  void SetUp() override {
    hostui::UseTestResources("ui");
    dialog_ = GetNewDialog(200, nullptr, nullptr);
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    if (dialog_) DisposeDialog(dialog_);
    ParamText(nullptr, nullptr, nullptr, nullptr);
  }
  // Returns only the handle; the type and box are there because GetDialogItem fills all three. The
  // handle starts as null, so an item the call doesn't fill in shows up as null.
  Handle ItemHandle(DialogItemIndex item) {
    DialogItemType type;
    Handle handle = nullptr;
    Rect box;
    GetDialogItem(dialog_, item, &type, &handle, &box);
    return handle;
  }
  ControlRef ItemControl(DialogItemIndex item) {
    ControlRef c = nullptr;
    GetDialogItemAsControl(dialog_, item, &c);
    return c;
  }
  // Delivers one key press straight to the focused widget, or to kEdit's widget when nothing has
  // the focus. sendEvent handles the press before it returns and takes no ownership, which is why
  // the event can live on the stack. No release is sent.
  void SendKey(int key, const QString& text, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = host::ControlWidget(ItemControl(kEdit));
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(target, &press);
  }

  DialogRef dialog_ = nullptr;
};

TEST(DialogResourcesTest, ItemListsParseAndBadLinesAreNamed) {
  std::vector<host::DialogItemSpec> items;
  std::string error;
  ASSERT_TRUE(host::ParseDialogItemsText(
      "button 1 2 3 4 \"OK\"\n"
      "# comment\n"
      "control 10 20 30 40 unicode-edit ref 912 \"x\" disabled\n"
      "icon 0 0 32 32 id 2\n",
      &items, &error))
      << error;
  // Four lines give three items, because the line starting with # is skipped.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].type, kButtonDialogItem);
  // The numbers stand in the order top, left, bottom, right: "1 2 3 4" gives left 2 and right 4.
  EXPECT_EQ(items[0].rect.left, 2);
  EXPECT_EQ(items[0].rect.right, 4);
  // The word "disabled" sets the itemDisable bit within the type, so code comparing types has to
  // mask that bit off or expect it.
  EXPECT_EQ(items[1].type, kResourceControlDialogItem | itemDisable);
  EXPECT_EQ(items[1].controlKind, "unicode-edit");
  EXPECT_EQ(items[1].reference, 912);
  EXPECT_EQ(items[2].resourceID, 2);

  struct Bad {
    const char* text;
    const char* says;
  } bad[] = {
      {"button 1 2 3 \"OK\"", "line 1"},
      {"\nknob 1 2 3 4", "line 2: unknown item type"},
      {"control 1 2 3 4 slider", "control kind"},
      {"static 1 2 3 4 \"a\" \"b\"", "one text"},
      {"edit 5 5 1 1", "before its top"},
      {"checkbox 1 2 3 4 value", "needs a number"},
      {"radio 1 2 3 4 shiny", "unknown item option"},
  };
  for (const Bad& b : bad) {
    // The string is reused, so it is emptied first; otherwise a message left from the previous row
    // could satisfy the search below.
    error.clear();
    EXPECT_FALSE(host::ParseDialogItemsText(b.text, &items, &error)) << b.text;
    EXPECT_NE(error.find(b.says), std::string::npos) << b.text << " -> " << error;
  }
}

TEST(DialogResourcesTest, AMissingOrBrokenDialogGivesNoDialog) {
  hostui::UseTestResources("ui");
  host::EnsureApplication();
  EXPECT_EQ(GetNewDialog(999, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetNewDialog(301, nullptr, nullptr), nullptr);  // no item list
  // Alerts and dialogs are numbered apart: 'ALRT' 300 makes no dialog, and no 'ALRT' 200.
  EXPECT_EQ(GetNewDialog(300, nullptr, nullptr), nullptr);
  // Number 200 exists as a dialog only, so asking for an alert of that number must fail just as
  // asking for dialog 300 does.
  EXPECT_EQ(host::GetNewAlert(200), nullptr);
  DialogRef alert = host::GetNewAlert(300);
  ASSERT_NE(alert, nullptr);
  // An alert reports 0 here instead of its own 300, so that number can't be taken for a 'DLOG'
  // number.
  EXPECT_EQ(host::DialogResourceNumber(alert), 0);
  DisposeDialog(alert);
}

// Reads the program's own resources instead of the test set, and only as far as the parsed specs:
// no dialog is built.
TEST(DialogResourcesTest, TheProgramsAlertLayoutsParse) {
  hostui::UseProgramResources();
  for (int id : {129, 130, 131, 132}) {
    host::DialogSpec spec;
    std::vector<host::DialogItemSpec> items;
    std::string error;
    ASSERT_TRUE(host::ReadAlertSpec(id, &spec, &error)) << id << ": " << error;
    // The alerts' item lists stay clear of the dialogs' numbers 128 to 191.
    EXPECT_TRUE(spec.ditl < 128 || spec.ditl > 191) << id;
    ASSERT_TRUE(host::ReadDialogItems(spec.ditl, &items, &error)) << id << ": " << error;
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].type, kButtonDialogItem) << id;  // OK is item 1
    if (id == 130) {
      EXPECT_EQ(items[1].type, kButtonDialogItem);  // the second answer is item 2
    }
    bool hasMessage = false;
    // The disable bit is masked off because a static text counts here whether or not it is
    // enabled. Its text must be exactly "^0", the placeholder that ParamText's first string
    // replaces; a longer text containing it would not do.
    for (const auto& item : items) hasMessage |= (item.type & ~itemDisable) == statText && item.text == "^0";
    EXPECT_TRUE(hasMessage) << id;
  }
}

TEST_F(DialogsTest, ItemsAreNumberedInListOrderWithTheirTypesAndRectangles) {
  EXPECT_EQ(CountDITL(dialog_), kItemCount);
  // Boxes are written top, left, bottom, right, so OK's {220, 320, 248, 404} is 28 high and 84
  // wide.
  struct Expect {
    DialogItemIndex item;
    DialogItemType type;
    Rect box;
  } expected[] = {
      {kOK, kButtonDialogItem, {220, 320, 248, 404}},
      {kEdit, editText, {16, 120, 40, 404}},
      {kUnicodeEdit, kResourceControlDialogItem, {48, 120, 72, 404}},
      {kLoud, kCheckBoxDialogItem, {80, 16, 100, 200}},
      {kSecond, kRadioButtonDialogItem, {128, 16, 148, 200}},
      {kLabel, statText, {16, 16, 40, 112}},
      {kUser, userItem, {160, 16, 200, 200}},
      {kNever, DialogItemType(kButtonDialogItem | itemDisable), {160, 224, 188, 308}},
  };
  for (const Expect& e : expected) {
    // No expected type is -1, so a call that leaves the variable alone fails the comparison.
    DialogItemType type = -1;
    Handle handle = nullptr;
    Rect box;
    GetDialogItem(dialog_, e.item, &type, &handle, &box);
    EXPECT_EQ(type, e.type) << e.item;
    EXPECT_EQ(box.top, e.box.top) << e.item;
    EXPECT_EQ(box.left, e.box.left) << e.item;
    EXPECT_EQ(box.bottom, e.box.bottom) << e.item;
    EXPECT_EQ(box.right, e.box.right) << e.item;
  }
  // Control items hand over their control; every item but icons and pictures has one.
  EXPECT_EQ(reinterpret_cast<ControlRef>(ItemHandle(kOK)), ItemControl(kOK));
  EXPECT_EQ(GetControlReference(ItemControl(kUnicodeEdit)), 912);
  EXPECT_EQ(GetControlValue(ItemControl(kLoud)), 1);
  EXPECT_EQ(GetControl32BitMaximum(ItemControl(kBar)), 50);
  EXPECT_EQ(GetWRefCon(GetDialogWindow(dialog_)), SRefCon(77));
  EXPECT_EQ(GetDialogFromWindow(GetDialogWindow(dialog_)), dialog_);
  // Point lists v before h: 230 down and 330 across lies inside OK's box, 220 to 248 by 320 to
  // 404.
  EXPECT_EQ(FindDialogItem(dialog_, Point{230, 330}), kOK - 1);  // 0-based
  // A point outside the items gives -1 and not 0, since 0 already means item 1.
  EXPECT_EQ(FindDialogItem(dialog_, Point{5, 5}), -1);
}

// Typing and clicking both happen in one callback, during the first ModalDialog call. That call
// returns the edit item, and the click has to be kept until the second call picks it up.
TEST_F(DialogsTest, ModalDialogReportsClicksAndTypingByItemNumber) {
  Soon([] {
    EXPECT_TRUE(host::TypeDialogItem(kEdit, u"Allegro"));
    EXPECT_TRUE(host::ClickDialogItem(kOK));
  });
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kEdit);  // typing into an edit item reports it
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kOK);

  Str255 text;
  GetDialogItemText(ItemHandle(kEdit), text);
  EXPECT_EQ(PString(text), "Allegro");
  // The Unicode edit text gives its 16-bit text.
  CFStringRef unicode = nullptr;
  ASSERT_EQ(CopyDialogItemTextAsCFString(dialog_, kUnicodeEdit, &unicode), noErr);
  // CFStringGetLength counts 16-bit units, which is what the buffer holds: the expected text needs
  // 7.
  std::u16string units(size_t(CFStringGetLength(unicode)), u'\0');
  CFStringGetCharacters(unicode, CFRangeMake(0, CFStringGetLength(unicode)), reinterpret_cast<UniChar*>(units.data()));
  // A Copy function hands its string over to the caller, who must release it.
  CFRelease(unicode);
  EXPECT_EQ(units, u"Grüße ♩");
  EXPECT_FALSE(host::TypeDialogItem(kLoud, u"x"));  // not an edit text
}

// Goes through the script entry points, which take no dialog argument and so have to find the
// front one themselves. Hits come back in the same order as for direct typing and clicking.
TEST_F(DialogsTest, ScriptActionsReachTheFrontDialog) {
  Soon([] {
    EXPECT_TRUE(host::script::TypeDialogItem(kUnicodeEdit, u"\U0001D11E clef"));
    EXPECT_TRUE(host::script::ClickDialogItem(kCancel));
  });
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kUnicodeEdit);
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kCancel);
  // U+1D11E lies outside the 16-bit range and takes two units, so these 6 characters are 7 units.
  // Both halves of the pair must survive the way into the control and back.
  EXPECT_EQ(host::DialogItemText16(dialog_, kUnicodeEdit), u"\U0001D11E clef");
}

// ClickDialogItem returns false for a disabled item, for numbers outside 1 to 11 and for a hidden
// item.
TEST_F(DialogsTest, DisabledAndHiddenItemsReportNothing) {
  EXPECT_FALSE(host::ClickDialogItem(kNever));
  EXPECT_FALSE(host::ClickDialogItem(0));
  EXPECT_FALSE(host::ClickDialogItem(kItemCount + 1));
  HideDialogItem(dialog_, kSecond);
  EXPECT_FALSE(host::ClickDialogItem(kSecond));
  // A user item has no widget: clicking it reports it.
  Soon([] { EXPECT_TRUE(host::ClickDialogItem(kUser)); });
  DialogItemIndex hit = 0;
  // Had one of the refused clicks been queued after all, this call would return that item instead
  // of the user item.
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kUser);
}

TEST_F(DialogsTest, CheckBoxesAndRadioButtonsAreLeftToTheProgram) {
  Soon([] { host::ClickDialogItem(kLoud); });
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kLoud);
  EXPECT_EQ(GetControlValue(ItemControl(kLoud)), 1);  // unchanged until the program toggles it
  // Setting the value must also reach the Qt button, whose checked state is read on the next line.
  SetControlValue(ItemControl(kLoud), 0);
  EXPECT_FALSE(qobject_cast<QAbstractButton*>(host::ControlWidget(ItemControl(kLoud)))->isChecked());

  Soon([] { host::ClickDialogItem(kSecond); });
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kSecond);
  // Qt radio buttons normally switch over by themselves when clicked. Here the click is only
  // reported, and both values stay as they were.
  EXPECT_EQ(GetControlValue(ItemControl(kFirst)), 1);
  EXPECT_EQ(GetControlValue(ItemControl(kSecond)), 0);
}

struct FilterLog {
  std::vector<EventRecord> events;
};
// A filter procedure gets no user-data pointer, so the log reaches it through this global. It must
// be set before ModalDialog is given TestFilter, and it is cleared at the end of the test because
// the log is a local there.
FilterLog* g_filterLog = nullptr;

// Logs a copy of each event and claims only the letter x. Returning true makes ModalDialog return
// with the item stored in itemHit; returning false lets the dialog handle the event itself.
Boolean TestFilter(DialogRef, EventRecord* event, DialogItemIndex* itemHit) {
  g_filterLog->events.push_back(*event);
  if ((event->what == keyDown || event->what == autoKey) && (event->message & charCodeMask) == 'x') {
    *itemHit = kSecond;
    return true;
  }
  return false;
}

TEST_F(DialogsTest, TheFilterSeesActivateUpdateAndKeysFirst) {
  FilterLog log;
  g_filterLog = &log;
  SelectWindow(GetDialogWindow(dialog_));
  // The range 0 to 32767 reaches past the end and selects the whole text. That is why typing q
  // further down leaves "q" and not "abcq".
  SelectDialogItemText(dialog_, kEdit, 0, 32767);
  Soon([this] { SendKey(Qt::Key_X, "x"); });
  DialogItemIndex hit = 0;
  ModalDialog(TestFilter, &hit);
  EXPECT_EQ(hit, kSecond);
  // Activate, update and the key make at least three. More events may come in between, so the key
  // is taken from the back of the log and not from index 2.
  ASSERT_GE(log.events.size(), 3u);
  EXPECT_EQ(log.events[0].what, activateEvt);
  EXPECT_TRUE(log.events[0].modifiers & activeFlag);
  EXPECT_EQ(log.events[0].window, GetDialogWindow(dialog_));
  EXPECT_EQ(log.events[1].what, updateEvt);
  const EventRecord& key = log.events.back();
  EXPECT_EQ(key.what, keyDown);
  EXPECT_EQ(key.message & charCodeMask, UInt32('x'));
  // The message holds the character in its low byte and the key code in the byte above, hence the
  // shift by 8.
  EXPECT_EQ((key.message & keyCodeMask) >> 8, UInt32(host::kMacKeyX));
  // The claimed key did not reach the edit text.
  Str255 text;
  GetDialogItemText(ItemHandle(kEdit), text);
  EXPECT_EQ(PString(text), "abc");

  // A key the filter leaves alone goes to the focused edit text (and reports it as hit).
  Soon([this] { SendKey(Qt::Key_Q, "q"); });
  ModalDialog(TestFilter, &hit);
  EXPECT_EQ(hit, kEdit);
  GetDialogItemText(ItemHandle(kEdit), text);
  EXPECT_EQ(PString(text), "q");
  g_filterLog = nullptr;
}

TEST_F(DialogsTest, ReturnHitsTheDefaultItemAndEscapeTheCancelItem) {
  // Only the cancel item is named here. Return hits kOK without any call that sets a default item.
  SetDialogCancelItem(dialog_, kCancel);
  SelectWindow(GetDialogWindow(dialog_));
  SelectDialogItemText(dialog_, kEdit, 0, 0);
  DialogItemIndex hit = 0;
  Soon([this] { SendKey(Qt::Key_Return, "\r"); });
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kOK);
  Soon([this] { SendKey(Qt::Key_Escape, QString(QChar(27))); });
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kCancel);
  Soon([this] { SendKey(Qt::Key_Period, ".", Qt::ControlModifier); });  // Command-.
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kCancel);
  SetDialogDefaultItem(dialog_, kNever);  // a disabled default item takes no Return
  // Both actions run in one callback. If Return had hit the disabled item, the next ModalDialog
  // would report kNever before it got to kLoud.
  Soon([this] {
    SendKey(Qt::Key_Return, "\r");
    host::ClickDialogItem(kLoud);
  });
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kLoud);
}

TEST_F(DialogsTest, HiddenItemsMoveFarRightAndKeepTheirText) {
  HideDialogItem(dialog_, kLabel);
  Rect box;
  DialogItemType type;
  Handle handle;
  GetDialogItem(dialog_, kLabel, &type, &handle, &box);
  EXPECT_GT(box.left, 8192);
  // Hiding adds 16384 to the left edge: 16 becomes 16400, and showing the item takes the same
  // amount off again.
  EXPECT_EQ(box.left, 16 + 16384);
  EXPECT_FALSE(IsControlVisible(ItemControl(kLabel)));
  // The hidden item's text can carry a value, as the program's replacement controls use it.
  Str255 text;
  MakePString("123456", text);
  SetDialogItemText(handle, text);
  Str255 back;
  GetDialogItemText(handle, back);
  EXPECT_EQ(PString(back), "123456");
  // A second shift would give 32784, more than the 32767 a 16-bit Rect field can hold, and one
  // ShowDialogItem would no longer bring the item back to 16.
  HideDialogItem(dialog_, kLabel);  // twice is once
  GetDialogItem(dialog_, kLabel, &type, &handle, &box);
  EXPECT_EQ(box.left, 16 + 16384);
  ShowDialogItem(dialog_, kLabel);
  GetDialogItem(dialog_, kLabel, &type, &handle, &box);
  EXPECT_EQ(box.left, 16);
  EXPECT_TRUE(IsControlVisible(ItemControl(kLabel)));
}

TEST_F(DialogsTest, ParamTextFillsStaticTextsWhileTheItemKeepsItsOwnText) {
  Str255 p0;
  MakePString("Bach", p0);
  ParamText(p0, nullptr, nullptr, nullptr);
  auto* label = qobject_cast<QLabel*>(host::ControlWidget(ItemControl(kLabel)));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Name: Bach");
  // The label already reads "Name: Bach" and holds no placeholder any more. The second replacement
  // works only because the item keeps "Name: ^0" and the label is filled from that each time.
  host::ParamText16(u"Schütz", u"", u"", u"");
  EXPECT_EQ(label->text(), QString::fromUtf8("Name: Sch\xC3\xBCtz"));
  Str255 text;
  GetDialogItemText(ItemHandle(kLabel), text);
  EXPECT_EQ(PString(text), "Name: ^0");
}

TEST_F(DialogsTest, ShortenAndAppendChangeTheItemList) {
  // Items go from the end of the list: kBar, kUser and kNever, leaving 8. Asking for kUser, number
  // 10, must then fail.
  ShortenDITL(dialog_, 3);
  EXPECT_EQ(CountDITL(dialog_), kItemCount - 3);
  ControlRef removed = nullptr;
  EXPECT_NE(GetDialogItemAsControl(dialog_, kUser, &removed), noErr);

  // The item list resource as the program loads it: a handle holding the resource's bytes.
  std::vector<uint8_t> list;
  ASSERT_TRUE(host::GetResourceBytes(FOUR_CHAR_CODE("DITL"), 201, list));
  Handle handle = NewHandle(Size(list.size()));
  std::memcpy(*handle, list.data(), list.size());
  AppendDITL(dialog_, handle, appendDITLBottom);
  // List 201 holds two items, so 8 becomes 10. They get the numbers 9 and 10, which are kItemCount
  // - 2 and kItemCount - 1.
  ASSERT_EQ(CountDITL(dialog_), kItemCount - 1);
  DialogItemType type;
  Handle itemHandle;
  Rect box;
  GetDialogItem(dialog_, kItemCount - 2, &type, &itemHandle, &box);
  EXPECT_EQ(type, kCheckBoxDialogItem);
  EXPECT_EQ(box.top, 248 + 8);  // below the lowest item (the OK button ends at 248)
  GetDialogItem(dialog_, kItemCount - 1, &type, &itemHandle, &box);
  EXPECT_EQ(type, kResourceControlDialogItem);
  EXPECT_EQ(GetControlReference(reinterpret_cast<ControlRef>(itemHandle)), 272);
  // The window grew to hold the new items.
  Rect port;
  GetWindowPortBounds(GetDialogWindow(dialog_), &port);
  EXPECT_GE(port.bottom - port.top, box.bottom);

  // The same handle is appended a second time, so AppendDITL must leave its contents intact and
  // the handle with the caller, who disposes of it below.
  AppendDITL(dialog_, handle, overlayDITL);
  GetDialogItem(dialog_, CountDITL(dialog_), &type, &itemHandle, &box);
  // Overlaying adds no offset: the last item keeps the top of 8 it has in the resource, where
  // appending at the bottom moved its list down by 248.
  EXPECT_EQ(box.top, 8);
  DisposeHandle(handle);

  // Asking for more than the 12 items now present empties the list and does not take the count
  // below 0.
  ShortenDITL(dialog_, 1000);
  EXPECT_EQ(CountDITL(dialog_), 0);
}

TEST_F(DialogsTest, ANestedDialogRunsInsideTheOuterOnesLoop) {
  DialogRef inner = nullptr;
  // The inner dialog comes from the same resource, so only the window order tells the two apart.
  // ClickDialogItem goes to the front dialog: the first click ends the inner loop, and the second
  // reaches the outer dialog because the inner one has been disposed of by then.
  Soon([&inner] {
    inner = GetNewDialog(200, nullptr, nullptr);
    ASSERT_NE(inner, nullptr);
    Soon([] { host::ClickDialogItem(kCancel); });
    DialogItemIndex innerHit = 0;
    ModalDialog(nullptr, &innerHit);
    EXPECT_EQ(innerHit, kCancel);
    DisposeDialog(inner);
    host::ClickDialogItem(kOK);  // now the outer dialog is in front again
  });
  DialogItemIndex hit = 0;
  ModalDialog(nullptr, &hit);
  EXPECT_EQ(hit, kOK);
}

}  // namespace
