// The Control Manager calls the program makes: scroll bars with live tracking and an action
// procedure, push buttons, check boxes and radio buttons, static and edit texts (8-bit text in the
// application's encoding, UTF-8, or 16-bit text through a Core Foundation string), user panes and
// root controls for embedding, little arrows, separators and group boxes, keyboard focus and hit
// testing. Each control is a widget inside its window's content area; bounds are window-local
// QuickDraw rectangles.
#pragma once
#include "host/core/CoreFoundation.h"
#include "host/core/HostTypes.h"
#include "host/memory/MacMemory.h"
#include "host/quickdraw/QuickDraw.h"

typedef OSType ResType;
typedef int16_t ControlFocusPart;

// The procedure the Control Manager calls while a control is tracked (scroll bar parts, little
// arrows), with the part under the pointer.
typedef void (*ControlActionProcPtr)(ControlRef control, ControlPartCode part);
typedef ControlActionProcPtr ControlActionUPP;
// An edit field's key filter: called with each typed character before the field takes it; the
// character is dropped when it answers kControlKeyFilterBlockKey.
typedef int16_t ControlKeyFilterResult;
enum : ControlKeyFilterResult { kControlKeyFilterBlockKey = 0, kControlKeyFilterPassKey = 1 };
typedef ControlKeyFilterResult (*ControlKeyFilterProcPtr)(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                          EventModifiers* modifiers);
typedef ControlKeyFilterProcPtr ControlKeyFilterUPP;
inline ControlActionUPP NewControlActionUPP(ControlActionProcPtr proc) { return proc; }
inline void DisposeControlActionUPP(ControlActionUPP) {}

enum : ControlPartCode {
  kControlNoPart = 0,
  kControlEntireControl = 0,
  kControlLabelPart = 1,
  kControlMenuPart = 2,
  kControlEditTextPart = 5,
  kControlButtonPart = 10,
  kControlCheckBoxPart = 11,
  kControlRadioButtonPart = 11,
  kControlUpButtonPart = 20,
  kControlDownButtonPart = 21,
  kControlPageUpPart = 22,
  kControlPageDownPart = 23,
  kControlListBoxPart = 24,
  kControlIndicatorPart = 129,
  kControlDisabledPart = 254,
  kControlInactivePart = 255,
};

enum : ControlFocusPart {
  kControlFocusNoPart = 0,
  kControlFocusNextPart = -1,
  kControlFocusPrevPart = -2,
};

// Check box and radio button values.
enum : int32_t { kControlCheckBoxUncheckedValue = 0, kControlCheckBoxCheckedValue = 1, kControlCheckBoxMixedValue = 2 };

// Data tags of SetControlData / GetControlData.
enum : ResType {
  kControlEditTextTextTag = FOUR_CHAR_CODE("text"),       // 8-bit text (UTF-8), no terminator
  kControlEditTextCFStringTag = FOUR_CHAR_CODE("cfst"),   // a CFStringRef (set: copied; get: retained)
  kControlEditTextSelectionTag = FOUR_CHAR_CODE("sele"),  // ControlEditTextSelectionRec
  kControlEditTextPasswordTag = FOUR_CHAR_CODE("pass"),
  kControlEditTextKeyFilterTag = FOUR_CHAR_CODE("fltr"),  // a ControlKeyFilterUPP
  kControlStaticTextTextTag = FOUR_CHAR_CODE("text"),
  kControlStaticTextCFStringTag = FOUR_CHAR_CODE("cfst"),
  kControlFontStyleTag = FOUR_CHAR_CODE("font"),          // ControlFontStyleRec
};

struct ControlEditTextSelectionRec {
  int16_t selStart = 0;
  int16_t selEnd = 0;
};

// Font style of a control's text. `font` is a font family number of the drawing layer (0 the
// system font, 1 the small system font); `style` the QuickDraw face bits (1 bold, 2 italic,
// 4 underline); `just` 0 left, 1 centred, -1 right.
struct ControlFontStyleRec {
  int16_t flags = 0;
  int16_t font = 0;
  int16_t size = 0;
  int16_t style = 0;
  int16_t mode = 0;
  int16_t just = 0;
  RGBColor foreColor;
  RGBColor backColor;
};
enum : int16_t {
  kControlUseFontMask = 0x0001,
  kControlUseFaceMask = 0x0002,
  kControlUseSizeMask = 0x0004,
  kControlUseForeColorMask = 0x0008,
  kControlUseBackColorMask = 0x0010,
  kControlUseModeMask = 0x0020,
  kControlUseJustMask = 0x0040,
  kControlUseAllMask = 0x00FF,
  kControlAddFontSizeMask = 0x0100,
};
enum : int16_t { teJustLeft = 0, teJustCenter = 1, teJustRight = -1 };

// Kinds reported by GetControlKind (signature 'appl').
enum : OSType {
  kControlKindSignatureApple = FOUR_CHAR_CODE("appl"),
  kControlKindScrollBar = FOUR_CHAR_CODE("sbar"),
  kControlKindPushButton = FOUR_CHAR_CODE("push"),
  kControlKindCheckBox = FOUR_CHAR_CODE("cbox"),
  kControlKindRadioButton = FOUR_CHAR_CODE("rdio"),
  kControlKindStaticText = FOUR_CHAR_CODE("stxt"),
  kControlKindEditText = FOUR_CHAR_CODE("etxt"),
  kControlKindEditUnicodeText = FOUR_CHAR_CODE("eutx"),
  kControlKindUserPane = FOUR_CHAR_CODE("upan"),
  kControlKindLittleArrows = FOUR_CHAR_CODE("larr"),
  kControlKindSeparator = FOUR_CHAR_CODE("sepa"),
  kControlKindGroupBox = FOUR_CHAR_CODE("grpb"),
  kControlKindPopupButton = FOUR_CHAR_CODE("popb"),
  kControlKindProgressBar = FOUR_CHAR_CODE("prgb"),
};
struct ControlKind {
  OSType signature = 0;
  OSType kind = 0;
};

// User pane features (accepted and kept; every control here can embed).
enum : uint32_t { kControlSupportsEmbedding = 1u << 1, kControlSupportsFocus = 1u << 2, kControlGetsFocusOnClick = 1u << 8 };

// Creation. All return noErr and the new control in *outControl, or paramErr for a null window,
// rectangle or output (with *outControl null when given). A CFStringRef argument may be null.
OSStatus CreateScrollBarControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum,
                                SInt32 viewSize, Boolean liveTracking, ControlActionUPP liveTrackingProc,
                                ControlRef* outControl);
OSStatus CreatePushButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, ControlRef* outControl);
OSStatus CreateCheckBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt32 initialValue,
                               Boolean autoToggle, ControlRef* outControl);
OSStatus CreateRadioButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt32 initialValue,
                                  Boolean autoToggle, ControlRef* outControl);
OSStatus CreateStaticTextControl(WindowRef window, const Rect* bounds, CFStringRef text,
                                 const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateEditTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                               Boolean useInlineInput, const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateEditUnicodeTextControl(WindowRef window, const Rect* bounds, CFStringRef text, Boolean isPassword,
                                      const ControlFontStyleRec* style, ControlRef* outControl);
OSStatus CreateUserPaneControl(WindowRef window, const Rect* bounds, UInt32 features, ControlRef* outControl);
OSStatus CreateLittleArrowsControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum,
                                   SInt32 maximum, SInt32 increment, ControlRef* outControl);
OSStatus CreateSeparatorControl(WindowRef window, const Rect* bounds, ControlRef* outControl);
// A progress bar showing value within minimum..maximum (the indeterminate kind is drawn as a
// bar without a position).
OSStatus CreateProgressBarControl(WindowRef window, const Rect* bounds, SInt32 value, SInt32 minimum, SInt32 maximum,
                                  Boolean indeterminate, ControlRef* outControl);
OSStatus CreateGroupBoxControl(WindowRef window, const Rect* bounds, CFStringRef title, Boolean primary,
                               ControlRef* outControl);
// A pop-up button over the menu with that number ('MENU' resource, through the menu layer); the
// value is the chosen item (1-based).
OSStatus CreatePopupButtonControl(WindowRef window, const Rect* bounds, CFStringRef title, SInt16 menuID,
                                  Boolean variableWidth, SInt16 titleWidth, SInt16 titleJustification,
                                  Style titleStyle, ControlRef* outControl);

// The root control of a window holds every control made afterwards; errRootAlreadyExists when it
// has one, errNoRootControl from GetRootControl when it has none.
enum : OSStatus { errRootAlreadyExists = -30503, errNoRootControl = -30505, errControlIsNotEmbedder = -30590,
                  errInvalidPartCode = -30560, errDataNotSupported = -30591, errCouldntSetFocus = -30585 };
OSStatus CreateRootControl(WindowRef window, ControlRef* outControl);
OSStatus GetRootControl(WindowRef window, ControlRef* outControl);
OSStatus EmbedControl(ControlRef control, ControlRef container);
OSStatus GetSuperControl(ControlRef control, ControlRef* outParent);
OSStatus CountSubControls(ControlRef control, UInt16* outCount);
OSStatus GetIndexedSubControl(ControlRef control, UInt16 index, ControlRef* outSub);  // 1-based

void DisposeControl(ControlRef control);
void KillControls(WindowRef window);
bool IsValidControlHandle(ControlRef control);
WindowRef GetControlOwner(ControlRef control);
OSStatus GetControlKind(ControlRef control, ControlKind* outKind);

// Values. The 16-bit forms clamp to the 16-bit range; SetControlValue keeps min <= value <= max.
SInt16 GetControlValue(ControlRef control);
void SetControlValue(ControlRef control, SInt16 value);
SInt16 GetControlMinimum(ControlRef control);
void SetControlMinimum(ControlRef control, SInt16 value);
SInt16 GetControlMaximum(ControlRef control);
void SetControlMaximum(ControlRef control, SInt16 value);
SInt32 GetControl32BitValue(ControlRef control);
void SetControl32BitValue(ControlRef control, SInt32 value);
SInt32 GetControl32BitMinimum(ControlRef control);
void SetControl32BitMinimum(ControlRef control, SInt32 value);
SInt32 GetControl32BitMaximum(ControlRef control);
void SetControl32BitMaximum(ControlRef control, SInt32 value);
SInt32 GetControlViewSize(ControlRef control);
void SetControlViewSize(ControlRef control, SInt32 viewSize);
void SetControlAction(ControlRef control, ControlActionUPP action);
ControlActionUPP GetControlAction(ControlRef control);
SInt32 GetControlReference(ControlRef control);
void SetControlReference(ControlRef control, SInt32 reference);

// Titles of buttons, check boxes, radio buttons, group boxes and pop-up buttons.
void SetControlTitle(ControlRef control, ConstStr255Param title);  // UTF-8 length-prefixed
void GetControlTitle(ControlRef control, Str255 title);
OSStatus SetControlTitleWithCFString(ControlRef control, CFStringRef title);
OSStatus CopyControlTitleAsCFString(ControlRef control, CFStringRef* outTitle);

// Highlighting and activity: hilite 0 normal, a part number while pressed, 255 inactive.
void HiliteControl(ControlRef control, ControlPartCode part);
ControlPartCode GetControlHilite(ControlRef control);
OSStatus ActivateControl(ControlRef control);
OSStatus DeactivateControl(ControlRef control);
Boolean IsControlActive(ControlRef control);
OSStatus EnableControl(ControlRef control);
OSStatus DisableControl(ControlRef control);
Boolean IsControlEnabled(ControlRef control);

// Visibility, place and size. A control shows only while it and all its containers are visible.
void ShowControl(ControlRef control);
void HideControl(ControlRef control);
OSStatus SetControlVisibility(ControlRef control, Boolean visible, Boolean draw);
Boolean IsControlVisible(ControlRef control);
void MoveControl(ControlRef control, SInt16 h, SInt16 v);
void SizeControl(ControlRef control, SInt16 width, SInt16 height);
Rect* GetControlBounds(ControlRef control, Rect* bounds);
void SetControlBounds(ControlRef control, const Rect* bounds);

// Redrawing: the widgets repaint themselves; these ask for it at once.
void Draw1Control(ControlRef control);
void DrawControls(WindowRef window);
void UpdateControls(WindowRef window, RgnHandle region);
void DrawControlInCurrentPort(ControlRef control);

// Data by tag and part (see the tags above). errDataNotSupported for a tag the control lacks.
OSErr SetControlData(ControlRef control, ControlPartCode part, ResType tag, Size size, const void* data);
OSErr GetControlData(ControlRef control, ControlPartCode part, ResType tag, Size bufferSize, void* buffer,
                     Size* actualSize);
OSErr GetControlDataSize(ControlRef control, ControlPartCode part, ResType tag, Size* size);
OSErr SetControlFontStyle(ControlRef control, const ControlFontStyleRec* style);

// Keyboard focus within a window: edit texts, buttons, check boxes, radio buttons, scroll bars.
OSErr SetKeyboardFocus(WindowRef window, ControlRef control, ControlFocusPart part);
OSErr GetKeyboardFocus(WindowRef window, ControlRef* outControl);
OSErr AdvanceKeyboardFocus(WindowRef window);
OSErr ReverseKeyboardFocus(WindowRef window);
OSErr ClearKeyboardFocus(WindowRef window);

// Hit testing in window-local coordinates. FindControl returns the part and the topmost visible
// control under the point (null and 0 when there is none).
ControlPartCode FindControl(Point where, WindowRef window, ControlRef* outControl);
ControlRef FindControlUnderMouse(Point where, WindowRef window, ControlPartCode* outPart);
ControlPartCode TestControl(ControlRef control, Point where);

// Tracking a press at `where` (window-local). Presses made with the pointer are tracked by the
// widgets themselves, which call the action procedure live; these calls serve presses the program
// hands over itself: a scroll bar's arrow or page part calls the action procedure (the control's
// own when `action` is (ControlActionUPP)-1) once and then again while the button stays down; a
// check box or radio button made with auto-toggle changes its value; a push button flashes. The
// part under the pointer is returned (0 when the press is outside or the control is inactive).
ControlPartCode HandleControlClick(ControlRef control, Point where, EventModifiers modifiers, ControlActionUPP action);
ControlPartCode TrackControl(ControlRef control, Point where, ControlActionUPP action);
