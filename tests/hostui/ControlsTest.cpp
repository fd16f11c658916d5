// Controls: scroll bars with live tracking and their action procedure, hit testing by part,
// 8-bit and Unicode edit texts with their selection, check boxes and radio buttons, embedding
// and keyboard focus.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <string>
#include <vector>

#include "host/app/HostApp.h"
#include "host/controls/ControlWidget.h"
#include "host/controls/Controls.h"
#include "host/events/CarbonEvents.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "HostUiTestSupport.h"

namespace {

// The action procedure receives just a control and a part, with no pointer of the test's own, so
// its calls are recorded in static storage that the tests read afterwards. Parts and Values grow
// in step: entry n of both belongs to the nth call of RecordingAction.
struct ActionLog {
  // The vector is built on first use and returned by reference, so the procedure, SetUp and the
  // tests all work on the same object.
  static std::vector<ControlPartCode>& Parts() {
    static std::vector<ControlPartCode> parts;
    return parts;
  }
  static std::vector<SInt32>& Values() {
    static std::vector<SInt32> values;
    return values;
  }
};

// Records each call; arrow and page parts move the value by 1 and 10, as the program's scroll
// procedure does (the thumb part leaves it where the thumb is).
void RecordingAction(ControlRef control, ControlPartCode part) {
  // The part is logged before the value changes and the value after it, so Values holds what the
  // control reports once the procedure has done its step.
  ActionLog::Parts().push_back(part);
  // A part that is neither an arrow nor a page area gives 0, which is how a thumb call is told
  // apart below.
  SInt32 step = part == kControlUpButtonPart ? -1 : part == kControlDownButtonPart ? 1
                : part == kControlPageUpPart ? -10 : part == kControlPageDownPart ? 10 : 0;
  // With step 0 the value is not written at all, so in a drag the logged value comes from the
  // control alone.
  if (step) SetControl32BitValue(control, GetControl32BitValue(control) + step);
  ActionLog::Values().push_back(GetControl32BitValue(control));
}

// Gives each test a fresh window and empty logs. Strings made through Text stay alive until the
// destructor, which runs after TearDown, so they outlast the window and its controls.
class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = hostui::NewShownDocumentWindow();
    // A fatal failure here skips the test body, but TearDown still runs, with window_ null.
    ASSERT_NE(window_, nullptr);
    // The logs are static and carry over between tests in one process. Without clearing them, the
    // exact comparisons would also see the calls of earlier tests.
    ActionLog::Parts().clear();
    ActionLog::Values().clear();
  }
  void TearDown() override {
    // window_ is null when SetUp failed or when a test disposed the window itself and reset the
    // pointer.
    if (window_) DisposeWindow(window_);
  }
  // The fixture owns the returned string. A test must not release it, because the destructor does
  // so once for each entry in strings_.
  CFStringRef Text(const char16_t* s) {
    CFStringRef cf = hostui::ToCF(s);
    strings_.push_back(cf);
    return cf;
  }
  ~ControlsTest() override {
    for (CFStringRef s : strings_) CFRelease(s);
  }

  WindowRef window_ = nullptr;
  std::vector<CFStringRef> strings_;
};

TEST_F(ControlsTest, ScrollBarKeepsItsRangeAndViewSize) {
  // Rect fields run top, left, bottom, right: this one is 16 wide and 200 high, and the longer
  // side makes the bar vertical.
  Rect r{10, 380, 210, 396};
  ControlRef bar = nullptr;
  // The numbers are value 5, minimum 0, maximum 100 and view size 20. The view size becomes the
  // widget's page step.
  ASSERT_EQ(CreateScrollBarControl(window_, &r, 5, 0, 100, 20, true, nullptr, &bar), noErr);
  auto* widget = qobject_cast<QScrollBar*>(host::ControlWidget(bar));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->orientation(), Qt::Vertical);
  EXPECT_EQ(widget->pageStep(), 20);

  SetControl32BitValue(bar, 150);
  EXPECT_EQ(GetControl32BitValue(bar), 100);  // clamped to the maximum
  SetControlValue(bar, -3);
  EXPECT_EQ(GetControlValue(bar), 0);
  // The value is 0 at this point, inside the new range, so it is the later attempt to set 60 that
  // shows the new maximum at work.
  SetControl32BitMaximum(bar, 40);
  SetControl32BitValue(bar, 60);
  EXPECT_EQ(GetControl32BitValue(bar), 40);
  EXPECT_EQ(widget->maximum(), 40);
  EXPECT_EQ(widget->value(), 40);
  SetControlViewSize(bar, 7);
  EXPECT_EQ(GetControlViewSize(bar), 7);
  EXPECT_EQ(widget->pageStep(), 7);
  // A maximum below the minimum pulls the minimum down with it.
  SetControl32BitMaximum(bar, -5);
  // The range shrinks to the single value -5, so the value, 40 until now, has to follow.
  EXPECT_EQ(GetControl32BitMinimum(bar), -5);
  EXPECT_EQ(GetControl32BitValue(bar), -5);
}

TEST_F(ControlsTest, ScrollBarArrowsAndPagesGoThroughTheActionProcedure) {
  Rect r{10, 380, 210, 396};
  ControlRef bar = nullptr;
  ASSERT_EQ(CreateScrollBarControl(window_, &r, 50, 0, 100, 20, true, RecordingAction, &bar), noErr);
  auto* widget = qobject_cast<QScrollBar*>(host::ControlWidget(bar));
  // triggerAction takes the path of a real click on the bar, which a plain setValue would not.
  widget->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  widget->triggerAction(QAbstractSlider::SliderPageStepSub);
  widget->triggerAction(QAbstractSlider::SliderSingleStepSub);
  widget->triggerAction(QAbstractSlider::SliderPageStepAdd);
  std::vector<ControlPartCode> expectedParts{kControlDownButtonPart, kControlPageUpPart, kControlUpButtonPart,
                                             kControlPageDownPart};
  EXPECT_EQ(ActionLog::Parts(), expectedParts);
  // The value is the one the procedure set, not the scroll bar's own step (1 and 20 here).
  std::vector<SInt32> expectedValues{51, 41, 40, 50};
  EXPECT_EQ(ActionLog::Values(), expectedValues);
  EXPECT_EQ(widget->value(), 50);
  EXPECT_EQ(GetControl32BitValue(bar), 50);
}

TEST_F(ControlsTest, DraggingTheThumbTracksLiveWithTheIndicatorPart) {
  // 290 wide and 16 high, so this bar is horizontal.
  Rect r{10, 10, 26, 300};
  ControlRef bar = nullptr;
  ASSERT_EQ(CreateScrollBarControl(window_, &r, 0, 0, 200, 50, true, RecordingAction, &bar), noErr);
  auto* widget = qobject_cast<QScrollBar*>(host::ControlWidget(bar));
  EXPECT_EQ(widget->orientation(), Qt::Horizontal);
  // Qt reports slider moves as a drag only while the slider is down, so the press has to come
  // before the positions are set.
  widget->setSliderDown(true);
  widget->setSliderPosition(40);
  widget->setSliderPosition(120);
  widget->setSliderDown(false);
  // Two moves give two calls. Neither the press nor the release adds one.
  std::vector<ControlPartCode> expectedParts{kControlIndicatorPart, kControlIndicatorPart};
  EXPECT_EQ(ActionLog::Parts(), expectedParts);
  std::vector<SInt32> expectedValues{40, 120};  // the value already follows the thumb in the call
  EXPECT_EQ(ActionLog::Values(), expectedValues);
  EXPECT_EQ(GetControl32BitValue(bar), 120);
}

TEST_F(ControlsTest, ScrollBarWithoutActionProcedureStepsByItself) {
  Rect r{10, 380, 210, 396};
  ControlRef bar = nullptr;
  ASSERT_EQ(CreateScrollBarControl(window_, &r, 10, 0, 100, 30, true, nullptr, &bar), noErr);
  auto* widget = qobject_cast<QScrollBar*>(host::ControlWidget(bar));
  // With no procedure the bar's own steps count: 10 + 1 = 11, then the page step, equal to the
  // view size, gives 11 + 30 = 41.
  widget->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(GetControl32BitValue(bar), 11);
  widget->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_EQ(GetControl32BitValue(bar), 41);
}

TEST_F(ControlsTest, FindControlReportsScrollBarParts) {
  Rect r{10, 380, 210, 396};  // vertical, 200 high
  ControlRef bar = nullptr;
  ASSERT_EQ(CreateScrollBarControl(window_, &r, 0, 0, 100, 10, true, RecordingAction, &bar), noErr);
  ControlRef found = nullptr;
  // Point holds the vertical coordinate first: 12 is 2 below the bar's top and 388 is the middle
  // of its width.
  EXPECT_EQ(FindControl(Point{12, 388}, window_, &found), kControlUpButtonPart);
  EXPECT_EQ(found, bar);
  EXPECT_EQ(FindControl(Point{207, 388}, window_, &found), kControlDownButtonPart);
  // At value 0 the thumb sits at the top, so a point far down the track lies behind it and counts
  // as page down.
  EXPECT_EQ(FindControl(Point{170, 388}, window_, &found), kControlPageDownPart);
  // The maximum sends the thumb to the bottom end, so a point near the top of the track now lies
  // before it.
  SetControl32BitValue(bar, 100);
  EXPECT_EQ(FindControl(Point{40, 388}, window_, &found), kControlPageUpPart);
  EXPECT_EQ(FindControl(Point{300, 50}, window_, &found), kControlNoPart);
  // found still held the bar from the calls above, so a miss must write null and not just leave
  // the variable alone.
  EXPECT_EQ(found, nullptr);

  // An inactive control is found but reports no part.
  DeactivateControl(bar);
  EXPECT_EQ(FindControl(Point{12, 388}, window_, &found), kControlNoPart);
  EXPECT_EQ(found, bar);
  EXPECT_FALSE(IsControlActive(bar));
  // Inactivity also shows in the hilite value, so both ways of asking must agree.
  EXPECT_EQ(GetControlHilite(bar), kControlInactivePart);
}

TEST_F(ControlsTest, HandleControlClickOnAnArrowCallsTheActionProcedure) {
  Rect r{10, 380, 210, 396};
  ControlRef bar = nullptr;
  ASSERT_EQ(CreateScrollBarControl(window_, &r, 50, 0, 100, 10, true, RecordingAction, &bar), noErr);
  EXPECT_EQ(HandleControlClick(bar, Point{207, 388}, 0, RecordingAction), kControlDownButtonPart);
  ASSERT_EQ(ActionLog::Parts().size(), 1u);  // the button is not held down: one step
  EXPECT_EQ(GetControl32BitValue(bar), 51);
  // (ControlActionUPP)-1 means the control's own procedure.
  EXPECT_EQ(HandleControlClick(bar, Point{12, 388}, 0, reinterpret_cast<ControlActionUPP>(-1)), kControlUpButtonPart);
  // The recorded step took 51 back to 50, which shows that the procedure given at creation ran.
  EXPECT_EQ(GetControl32BitValue(bar), 50);
  // The thumb is left alone.
  EXPECT_EQ(HandleControlClick(bar, Point{110, 388}, 0, RecordingAction), kControlIndicatorPart);
  // The two entries are from the two arrow clicks. The click on the thumb added none.
  EXPECT_EQ(ActionLog::Parts().size(), 2u);
}

TEST_F(ControlsTest, EditTextHoldsEightBitAndUnicodeTextAndSelection) {
  Rect r{10, 10, 34, 300};
  ControlRef edit = nullptr;
  ASSERT_EQ(CreateEditTextControl(window_, &r, nullptr, false, true, nullptr, &edit), noErr);
  // The literal is split before the e because a hex escape takes in every hex digit that follows,
  // and e is one. The text is 7 bytes but 5 characters, so byte and character counts cannot be
  // confused below.
  const std::string bytes = "Gr\xC3\xBC\xC3\x9F" "e";  // "Grüße" in UTF-8, the application's encoding
  ASSERT_EQ(SetControlData(edit, kControlEditTextPart, kControlEditTextTextTag, Size(bytes.size()), bytes.data()), noErr);
  Size size = 0;
  ASSERT_EQ(GetControlDataSize(edit, kControlEditTextPart, kControlEditTextTextTag, &size), noErr);
  EXPECT_EQ(size, Size(bytes.size()));
  // The string gets its full length before the call, because GetControlData writes straight into
  // its storage.
  std::string back(size_t(size), '\0');
  ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextTextTag, size, back.data(), &size), noErr);
  EXPECT_EQ(back, bytes);
  EXPECT_EQ(host::ControlText16(edit), u"Grüße");

  // A buffer too small gets the start and the full size.
  char small[3] = {0, 0, 0};
  // Only 2 of the 7 bytes fit, yet the call succeeds. A caller notices the cut by comparing the
  // returned size with its buffer.
  ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextTextTag, 2, small, &size), noErr);
  EXPECT_EQ(size, Size(bytes.size()));
  EXPECT_EQ(std::string(small, 2), "Gr");

  ControlRef unicode = nullptr;
  Rect r2{40, 10, 64, 300};
  ASSERT_EQ(CreateEditUnicodeTextControl(window_, &r2, Text(u"x"), false, nullptr, &unicode), noErr);
  // The clef lies outside the 16-bit range and takes two UTF-16 units, so this text shows whether
  // surrogate pairs survive the round trip.
  CFStringRef music = Text(u"Clef \U0001D11E and \u2669");
  // For this tag the data is the string reference itself, so the size is that of the reference and
  // not of the text.
  ASSERT_EQ(SetControlData(unicode, kControlEditTextPart, kControlEditTextCFStringTag, sizeof music, &music), noErr);
  CFStringRef got = nullptr;
  ASSERT_EQ(GetControlData(unicode, kControlEditTextPart, kControlEditTextCFStringTag, sizeof got, &got, nullptr), noErr);
  ASSERT_NE(got, nullptr);
  // CFStringGetLength counts UTF-16 units, the same units as u16string, so the clef gets its two
  // places.
  std::u16string gotText(size_t(CFStringGetLength(got)), u'\0');
  CFStringGetCharacters(got, CFRangeMake(0, CFStringGetLength(got)), reinterpret_cast<UniChar*>(gotText.data()));
  // The caller owns the string returned for this tag. Its characters are copied out before the
  // release.
  CFRelease(got);
  EXPECT_EQ(gotText, u"Clef \U0001D11E and \u2669");

  // Offsets count characters, not bytes: 1 to 4 covers r, ü and ß, while bytes 1 to 4 would end
  // after ü.
  ControlEditTextSelectionRec sel{1, 4};
  ASSERT_EQ(SetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel), noErr);
  ControlEditTextSelectionRec back2;
  ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof back2, &back2, nullptr), noErr);
  EXPECT_EQ(back2.selStart, 1);
  EXPECT_EQ(back2.selEnd, 4);
  EXPECT_EQ(qobject_cast<QLineEdit*>(host::ControlWidget(edit))->selectedText(), QString::fromUtf8("r\xC3\xBC\xC3\x9F"));
  // "To the end" selections (32767) are cut at the text's end.
  sel = ControlEditTextSelectionRec{0, 32767};
  ASSERT_EQ(SetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof sel, &sel), noErr);
  ASSERT_EQ(GetControlData(edit, kControlEditTextPart, kControlEditTextSelectionTag, sizeof back2, &back2, nullptr), noErr);
  EXPECT_EQ(back2.selStart, 0);
  // The end is 5, the length in characters, and not the 7 bytes of the encoded text.
  EXPECT_EQ(back2.selEnd, 5);

  // Tags a control does not have are refused.
  ControlRef bar = nullptr;
  Rect r3{70, 10, 86, 300};
  CreateScrollBarControl(window_, &r3, 0, 0, 10, 1, true, nullptr, &bar);
  EXPECT_EQ(SetControlData(bar, 0, kControlEditTextTextTag, Size(bytes.size()), bytes.data()), errDataNotSupported);
}

TEST_F(ControlsTest, StaticTextTakesTextAndFontStyle) {
  Rect r{10, 10, 30, 200};
  ControlFontStyleRec style;
  // The flags name the fields that apply. Only face, size and justification are filled in, so no
  // other flag may be set here without filling its field.
  style.flags = kControlUseFaceMask | kControlUseSizeMask | kControlUseJustMask;
  style.style = 1;  // bold
  style.size = 11;
  style.just = teJustRight;
  ControlRef label = nullptr;
  ASSERT_EQ(CreateStaticTextControl(window_, &r, Text(u"Page"), &style, &label), noErr);
  auto* widget = qobject_cast<QLabel*>(host::ControlWidget(label));
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->text(), "Page");
  EXPECT_TRUE(widget->font().bold());
  EXPECT_EQ(widget->font().pixelSize(), 11);
  // Qt's alignment is a set of flags that may also hold a vertical part, so the bit is tested
  // instead of comparing for equality.
  EXPECT_TRUE(widget->alignment() & Qt::AlignRight);
  const char* number = "12";
  // The size 2 counts the characters without the terminator.
  ASSERT_EQ(SetControlData(label, 0, kControlStaticTextTextTag, 2, number), noErr);
  EXPECT_EQ(widget->text(), "12");
  SetControlReference(label, 288);
  EXPECT_EQ(GetControlReference(label), 288);
}

// Control hit handler that appends the hit part to the vector passed as user data at installation.
// The part starts at 0, so a hit without the parameter would be logged as 0 and not as a random
// number.
OSStatus CountHits(EventHandlerCallRef, EventRef event, void* data) {
  ControlPartCode part = 0;
  GetEventParameter(event, kEventParamControlPart, typeControlPartCode, nullptr, sizeof part, nullptr, &part);
  static_cast<std::vector<ControlPartCode>*>(data)->push_back(part);
  return noErr;
}

TEST_F(ControlsTest, CheckBoxesAndRadioButtonsToggleOnlyWhenAskedTo) {
  Rect r{10, 10, 30, 200};
  ControlRef plain = nullptr, automatic = nullptr, radio = nullptr;
  // The flag before the result pointer selects automatic toggling: off for this box, on for the
  // other two controls.
  ASSERT_EQ(CreateCheckBoxControl(window_, &r, Text(u"Plain"), 0, false, &plain), noErr);
  r.top += 24;
  r.bottom += 24;
  ASSERT_EQ(CreateCheckBoxControl(window_, &r, Text(u"Auto"), 0, true, &automatic), noErr);
  r.top += 24;
  r.bottom += 24;
  ASSERT_EQ(CreateRadioButtonControl(window_, &r, Text(u"One"), 0, true, &radio), noErr);

  std::vector<ControlPartCode> hits;
  EventTypeSpec spec{kEventClassControl, kEventControlHit};
  // The handler keeps the address of hits, a local of this test, so clicks on the control belong
  // inside the test body.
  ASSERT_EQ(InstallControlEventHandler(plain, CountHits, 1, &spec, &hits, nullptr), noErr);
  EXPECT_TRUE(host::ClickControl(plain));
  EXPECT_EQ(GetControlValue(plain), 0);  // the program decides
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], kControlCheckBoxPart);
  SetControlValue(plain, 1);
  EXPECT_EQ(qobject_cast<QAbstractButton*>(host::ControlWidget(plain))->isChecked(), true);

  EXPECT_TRUE(host::ClickControl(automatic));
  EXPECT_EQ(GetControlValue(automatic), 1);
  EXPECT_TRUE(host::ClickControl(automatic));
  EXPECT_EQ(GetControlValue(automatic), 0);
  // Mixed is a third state beside 0 and 1, so it is checked through checkState and not isChecked,
  // which cannot tell it from checked.
  SetControlValue(automatic, kControlCheckBoxMixedValue);
  EXPECT_EQ(qobject_cast<QCheckBox*>(host::ControlWidget(automatic))->checkState(), Qt::PartiallyChecked);

  // Two clicks in a row: the first turns the button on, and the second must not turn it off as it
  // would a check box.
  EXPECT_TRUE(host::ClickControl(radio));
  EXPECT_TRUE(host::ClickControl(radio));
  EXPECT_EQ(GetControlValue(radio), 1);  // a radio button stays on

  // An inactive control takes no clicks.
  DeactivateControl(plain);
  EXPECT_FALSE(host::ClickControl(plain));
  // The count is still the 1 from the earlier click, so the refused click sent no event either.
  EXPECT_EQ(hits.size(), 1u);
}

TEST_F(ControlsTest, EmbeddedControlsFollowTheirContainer) {
  ControlRef root = nullptr;
  // The root control has to exist before the pane is made, since it is what new controls in the
  // window are placed in.
  ASSERT_EQ(CreateRootControl(window_, &root), noErr);
  ControlRef again = nullptr;
  EXPECT_EQ(CreateRootControl(window_, &again), errRootAlreadyExists);
  Rect paneRect{10, 10, 100, 300};
  ControlRef pane = nullptr;
  // The embedding feature is what allows the pane to take other controls in.
  ASSERT_EQ(CreateUserPaneControl(window_, &paneRect, kControlSupportsEmbedding, &pane), noErr);
  ControlRef parent = nullptr;
  ASSERT_EQ(GetSuperControl(pane, &parent), noErr);
  EXPECT_EQ(parent, root);  // made after the root control: inside it
  Rect editRect{20, 20, 44, 200};
  ControlRef edit = nullptr;
  ASSERT_EQ(CreateEditTextControl(window_, &editRect, nullptr, false, true, nullptr, &edit), noErr);
  ASSERT_EQ(EmbedControl(edit, pane), noErr);
  EXPECT_EQ(EmbedControl(pane, edit), paramErr);  // no loops
  UInt16 count = 0;
  CountSubControls(pane, &count);
  EXPECT_EQ(count, 1);

  HideControl(pane);
  // Nothing was called on the edit text itself. Its answer comes from the pane that contains it.
  EXPECT_FALSE(IsControlVisible(edit));
  // isVisibleTo the direct parent ignores whether that parent is shown, so false means the edit's
  // own widget was hidden, not just something above it.
  EXPECT_FALSE(host::ControlWidget(edit)->isVisibleTo(host::ControlWidget(edit)->parentWidget()));
  ShowControl(pane);
  EXPECT_TRUE(IsControlVisible(edit));
  DeactivateControl(pane);
  EXPECT_FALSE(IsControlActive(edit));
  EXPECT_FALSE(host::ControlWidget(edit)->isEnabled());
  ActivateControl(pane);
  EXPECT_TRUE(IsControlActive(edit));

  // Disposal goes down the tree and not up: the pane takes the embedded edit text with it, and the
  // root above stays valid.
  DisposeControl(pane);
  EXPECT_FALSE(IsValidControlHandle(pane));
  EXPECT_FALSE(IsValidControlHandle(edit));
  EXPECT_TRUE(IsValidControlHandle(root));
}

TEST_F(ControlsTest, KeyboardFocusMovesThroughTheFocusableControls) {
  Rect r{10, 10, 34, 200};
  ControlRef first = nullptr, second = nullptr, label = nullptr;
  ASSERT_EQ(CreateEditTextControl(window_, &r, nullptr, false, true, nullptr, &first), noErr);
  r.top += 30;
  r.bottom += 30;
  ASSERT_EQ(CreateStaticTextControl(window_, &r, Text(u"label"), nullptr, &label), noErr);
  r.top += 30;
  r.bottom += 30;
  ASSERT_EQ(CreateEditUnicodeTextControl(window_, &r, nullptr, false, nullptr, &second), noErr);
  SelectWindow(window_);
  ControlRef focus = nullptr;
  ASSERT_EQ(SetKeyboardFocus(window_, second, kControlEditTextPart), noErr);
  GetKeyboardFocus(window_, &focus);
  EXPECT_EQ(focus, second);
  // The focus order is first, then second, with the label between them. From second, the last,
  // advancing has to start again at the top.
  ASSERT_EQ(AdvanceKeyboardFocus(window_), noErr);
  GetKeyboardFocus(window_, &focus);
  EXPECT_EQ(focus, first);  // wraps round, skipping the label
  // Going back from the first control wraps the other way, to the last one.
  ASSERT_EQ(ReverseKeyboardFocus(window_), noErr);
  GetKeyboardFocus(window_, &focus);
  EXPECT_EQ(focus, second);
  EXPECT_EQ(SetKeyboardFocus(window_, label, kControlEditTextPart), errCouldntSetFocus);
  ClearKeyboardFocus(window_);
  GetKeyboardFocus(window_, &focus);
  EXPECT_EQ(focus, nullptr);
}

TEST_F(ControlsTest, LittleArrowsStepByTheirIncrement) {
  Rect r{10, 10, 32, 24};
  ControlRef arrows = nullptr;
  // The numbers are value 5, minimum 0, maximum 6 and increment 2. The odd start makes the last
  // step overshoot the maximum.
  ASSERT_EQ(CreateLittleArrowsControl(window_, &r, 5, 0, 6, 2, &arrows), noErr);
  EXPECT_EQ(HandleControlClick(arrows, Point{12, 16}, 0, nullptr), kControlUpButtonPart);
  // The up arrow lowers the value, as on a scroll bar: 5 - 2 = 3.
  EXPECT_EQ(GetControlValue(arrows), 3);
  EXPECT_EQ(HandleControlClick(arrows, Point{30, 16}, 0, nullptr), kControlDownButtonPart);
  EXPECT_EQ(HandleControlClick(arrows, Point{30, 16}, 0, nullptr), kControlDownButtonPart);
  // 3 + 2 = 5, then 5 + 2 = 7, which is cut to 6.
  EXPECT_EQ(GetControlValue(arrows), 6);  // held at the maximum
}

TEST_F(ControlsTest, APopUpButtonOffersTheItemsOfItsMenu) {
  // The resources must be in place first, because the button fills its items from menu 240 when it
  // is created.
  hostui::UseTestResources("ui");
  Rect r{10, 10, 34, 200};
  ControlRef popup = nullptr;
  ASSERT_EQ(CreatePopupButtonControl(window_, &r, nullptr, 240, false, 0, teJustLeft, 0, &popup), noErr);
  auto* combo = qobject_cast<QComboBox*>(host::ControlWidget(popup));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->count(), 3);
  // Combo box indexes start at 0 and control values at 1, so index 1 is the second item and value
  // 1 below is the first.
  EXPECT_EQ(combo->itemText(1), "Page image");
  EXPECT_EQ(GetControl32BitMaximum(popup), 3);
  EXPECT_EQ(GetControlValue(popup), 1);
  std::vector<ControlPartCode> hits;
  EventTypeSpec spec{kEventClassControl, kEventControlHit};
  ASSERT_EQ(InstallControlEventHandler(popup, CountHits, 1, &spec, &hits, nullptr), noErr);
  // Qt emits activated for a person's choice. Emitting it by hand does not move the combo's own
  // index, so the control must take its value from the argument: 2 + 1 = 3.
  emit combo->activated(2);  // the person picks the third item
  EXPECT_EQ(GetControlValue(popup), 3);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0], kControlMenuPart);
  SetControlValue(popup, 2);
  // The other direction: a value set by the program moves the combo, and 2 becomes index 1.
  EXPECT_EQ(combo->currentIndex(), 1);
}

TEST_F(ControlsTest, DisposingTheWindowDisposesItsControls) {
  Rect r{10, 10, 30, 200};
  ControlRef button = nullptr;
  ASSERT_EQ(CreatePushButtonControl(window_, &r, Text(u"Go"), &button), noErr);
  // Checked before the disposal too, so that the false afterwards shows a change.
  EXPECT_TRUE(IsValidControlHandle(button));
  DisposeWindow(window_);
  // Keeps TearDown from disposing the same window a second time.
  window_ = nullptr;
  EXPECT_FALSE(IsValidControlHandle(button));
}

}  // namespace
