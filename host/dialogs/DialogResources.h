// Reading the 'DLOG' and 'DITL' resource files of dialogs and alerts (their format is described
// in host/dialogs/Dialogs.h). No Qt here: the descriptions are plain values.
#pragma once
#include <string>
#include <vector>

#include "host/core/HostTypes.h"
#include "host/resources/ResourceText.h"

namespace host {

struct DialogItemSpec {
  int16_t type = 0;          // Dialog Manager item type, with 128 for a disabled item
  Rect rect;
  std::string text;          // UTF-8
  std::string controlKind;   // for control items (type 7): scrollbar, edit, unicode-edit ...
  int32_t value = 0;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t reference = 0;
  int16_t menuID = 0;
  int16_t resourceID = 0;    // icon and picture items
  bool live = false;
  bool hidden = false;
};

struct DialogSpec {
  Rect bounds;
  std::string title;
  uint32_t windowClass = 4;  // kMovableModalWindowClass
  int ditl = 0;
  int32_t refCon = 0;
  bool visible = true;
  bool closeBox = false;     // kind modeless: a document window with a close box
};

// The control kinds a 'DITL' control item may name.
bool IsKnownControlKind(const std::string& kind);

bool ParseDialogItems(const std::vector<ResourceLine>& lines, std::vector<DialogItemSpec>* items, std::string* error);
bool ParseDialogItemsText(const std::string& text, std::vector<DialogItemSpec>* items, std::string* error);
bool ParseDialogSpec(const std::vector<ResourceLine>& lines, DialogSpec* spec, std::string* error);

// Reads 'DITL' / 'DLOG' resource `number`; false when missing or malformed (*error says why).
bool ReadDialogItems(int number, std::vector<DialogItemSpec>* items, std::string* error = nullptr);
bool ReadDialogSpec(int number, DialogSpec* spec, std::string* error = nullptr);
// Reads 'ALRT' resource `number`: the same entries as a 'DLOG'.
bool ReadAlertSpec(int number, DialogSpec* spec, std::string* error = nullptr);

}  // namespace host
