// Handwriting styles: the option catalogue ("HNPParameters" in the resources folder), the
// default styles ("HNPStyles", resources) and the user's own styles ("HNPStyles.txt" in the
// music-pages folder), the editing rules of a style's options and the parameter file
// "HNPC_Custom" made from the selected style.
//
// Both files are UTF-16 little-endian text with the byte-order mark FF FE and CR LF line ends.
// A line's first two columns are its command: "//" a remark, "<<" the end of the file, ">>" a
// style, "||" an object type, "--" an option; in the catalogue every other line is a parameter
// line of the current option. Each bad line is reported (Error_Report) with its line number and
// skipped.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "host/controls/Controls.h"

// ---- sizes ------------------------------------------------------------------------------------
constexpr int kHNPObjectTypeCount = 9;
constexpr int kHNPNameUnits = 64;            // option and type names: 63 units and a terminator
constexpr int kHNPMaxOptionsPerType = 512;   // options of one type in the catalogue
constexpr int kHNPMaxParameterLines = 512;   // parameter lines of one option
constexpr int kHNPParameterUnits = 256;      // one parameter line: 255 units and a terminator
constexpr int kHNPMaxStyles = 1024;
constexpr int kHNPStyleNameUnits = 256;      // a style's name: 255 units and a terminator
constexpr int kHNPStyleOptionsPerType = 32;  // options of one type in a style
constexpr int kHNPLineUnits = 4095;          // the longest line a reader takes
constexpr int kHNPOptionIdCount = 182;

// The object types, numbered 0-8.
enum : int {
  kHNPPresets = 0,
  kHNPNoteHeads = 1,
  kHNPAccidentals = 2,
  kHNPRests = 3,
  kHNPUnbeamedNotes = 4,
  kHNPBeamGroups = 5,
  kHNPLegerLines = 6,
  kHNPGeneral = 7,
  kHNPNotation = 8,
};
extern const char16_t HNPObjectTypes[kHNPObjectTypeCount][kHNPNameUnits];

// An option's name and its id, which is also the number of the message that labels it.
struct HNPOptionId {
  const char16_t* name;
  uint16_t id;
};
extern const HNPOptionId HNPOptionIds[kHNPOptionIdCount];

// One option of the catalogue with its parameter lines (owned).
struct HNPObjectOption {
  char16_t name[kHNPNameUnits];
  uint16_t id;
  uint16_t nLines;
  char16_t* lines[kHNPMaxParameterLines];
};
// The options of one object type (owned).
struct HNPObjectParameters {
  int count;
  HNPObjectOption* options[kHNPMaxOptionsPerType];
};
extern HNPObjectParameters g_HNPObjectParameters[kHNPObjectTypeCount];

// One style: its name and, per object type, indices into that type's options in the catalogue.
struct HNPStyle_Style {
  char16_t name[kHNPStyleNameUnits];
  uint16_t options[kHNPObjectTypeCount][kHNPStyleOptionsPerType];
  uint8_t nOptions[kHNPObjectTypeCount];
  uint8_t preset;  // came with the program (the default file); never written to the user's file
};

extern HNPStyle_Style g_HNPStyle[kHNPMaxStyles];
extern int g_HNPNStyles;
extern int g_HNPSelectedStyle;   // the style reading uses
extern int g_HNPEditStyle;       // the style the edit dialog works on
extern int g_HNPEditingNewStyle; // a style made by New and not yet applied, else -1
extern HNPStyle_Style g_HNPStyleEdit;  // the edit dialog's working copy

extern const char16_t HNPStyleFilename[];                   // "HNPStyles.txt"
extern const char16_t HNPDefaultStyleFilename[];            // "HNPStyles"
extern const char16_t HNPObjectOptionParametersFilename[];  // "HNPParameters"
extern const char16_t HNPTempParameterListFilename[];       // "HNPC_Custom"

// ---- files ------------------------------------------------------------------------------------
// Reads the catalogue from the resources folder (message 661 when it cannot be opened).
void HNPStyle_OpenObjectOptionParameters();
void HNPStyle_FreeObjectOptionParameters();
// Reads the default styles (preset) and then the user's styles of the music-pages folder, sorts
// them and keeps the selected index within the list. The catalogue must be read first.
void HNPStyle_OpenStyles();
// Writes the user's styles to "HNPStyles.txt" in the music-pages folder (message 661 when it
// cannot be made). False when nothing was written.
bool HNPStyle_SaveStyles();
// The readers on a program path: the catalogue, and styles (their preset flag as given).
void HNPStyle_ReadObjectOptionParameters(const char16_t* path);
void HNPStyle_ReadStyles(const char16_t* path, bool preset);

// ---- the list ---------------------------------------------------------------------------------
// Sorts the styles by name ignoring case (stable); with keepIndices the selected and edited
// indices follow their styles.
void HNPStyle_SortAlphabetically(bool keepIndices);
// Inserts a numbered user copy of style `source` after it, selects it, refills `stylePopup`
// (when given) and opens it for editing as a new style. Nothing at 1024 styles.
void HNPStyle_NewStyleWizard(int source, ControlRef stylePopup);
// Removes style `index`; the selected and edited indices follow their styles.
void HNPStyle_RemoveStyle(int index);
// Opens the edit dialog on style `index` (isNew: a style New has just made).
void HNPStyle_EditStyle(int index, bool isNew);
// Removes the style New made and not applied, and selects the style it was copied from.
void HNPStyle_DiscardNewStyle();
// The name of the style as a pop-up shows it: "<name>" for a preset.
void HNPStyle_PopupName(const HNPStyle_Style& style, char16_t* out, int units);

// The edit dialog, opened by HNPStyle_EditStyle (installed by the style dialogs).
extern void (*HNPStyle_OpenEditDialog)();
// Refills a style pop-up with every style's name; its value becomes the selected style + 1.
extern void (*HNPStyle_FillStylePopup)(ControlRef popup);

// ---- options ----------------------------------------------------------------------------------
// The option's group: the name up to the first '_' at index 1 or later (the whole name when
// there is none), copied into `prefix` (kHNPNameUnits units).
void HNPStyle_GetOptionPrefix(const char16_t* name, char16_t* prefix);
// The row of each option of a type: one row per run of options with the same prefix, in
// catalogue order. -1 for an index out of range.
int HNPStyle_OptionRow(int type, int option);
// Chooses option `option` of `type` in `style`: the other options of its row go, and a preset
// brings in the options its parameter lines name in types 1-8.
void HNPStyle_ChooseObjectOption(HNPStyle_Style& style, int type, int option);

// ---- parameter lists --------------------------------------------------------------------------
// Writes the engine parameter file of style `index` (8-bit text, CR LF); false for an index past
// the end or a file that cannot be made (message 661).
bool HNPStyle_CreateParameterFileFromStyle(const char16_t* path, int index);
// The parameter file of the selected style, written to "HNPC_Custom" in the music-pages folder
// and read back: a new[] buffer the caller deletes, with its length; null when there is none.
uint8_t* HNPStyle_CreateParameterListInMemoryForCurrentStyle(long* length);

// ---- look-ups (names ignoring case) -------------------------------------------------------------
int getObjectTypeFromString(const char16_t* name);  // 0-8, or -1
int getOptionIdFromString(const char16_t* name);    // the id, or 0
int getObjectOptionParametersIndex(int type, const char16_t* name);  // the index, or -1
