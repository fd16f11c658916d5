/*
 * Turns the parsed lines of dialog resources into plain specs, checking as it goes. The Read
 * functions fetch the lines of a numbered resource and hand them to a Parse function, which takes
 * the first word of a line as its keyword and the fields after it as arguments. Parsing stops at
 * the first bad line, with false and a message naming that line. Dialogs and alerts share one
 * parser; an item list has its own, and a dialog spec names its list only by number.
 */
#include "host/dialogs/DialogResources.h"

#include <climits>

#include "host/core/MacTypes.h"

namespace host {

namespace {

// IsKnownControlKind compares against these exactly, case included. A name added here also needs a
// branch in MakeControlItem in Dialogs.cpp, or the item becomes a plain user pane, as "pane" does.
const char* const kControlKinds[] = {"scrollbar", "button", "checkbox", "radio", "static", "edit",
                                     "unicode-edit", "popup", "separator", "group", "arrows", "pane",
                                     "progress"};

std::string LineError(const ResourceLine& line, const std::string& what) {
  return "line " + std::to_string(line.lineNumber) + ": " + what;
}

// Accepts only an unquoted word within low..high, both ends included. *out keeps its old value on
// failure.
bool Number(const ResourceField& field, long low, long high, long* out) {
  long v = 0;
  if (field.kind != ResourceField::Word || !field.ToLong(&v) || v < low || v > high) return false;
  *out = v;
  return true;
}

// Four numbers from `first` on: top, left, bottom, right.
bool ReadRect(const ResourceLine& line, size_t first, Rect* r, std::string* error) {
  // Field 0 is the keyword, so callers pass first = 1 and the line needs at least five fields.
  if (line.size() < first + 4) {
    *error = LineError(line, "a rectangle needs top, left, bottom and right");
    return false;
  }
  // The numbers are gathered here first, so *r stays untouched unless the whole rectangle is good.
  long v[4];
  for (int i = 0; i < 4; ++i)
    if (!Number(line[first + size_t(i)], -32768, 32767, &v[i])) {
      *error = LineError(line, "\"" + line[first + size_t(i)].text + "\" is not a coordinate");
      return false;
    }
  // Equal edges pass, so an empty rectangle such as 10 10 10 10 is accepted.
  if (v[2] < v[0] || v[3] < v[1]) {
    *error = LineError(line, "the rectangle's bottom or right lies before its top or left");
    return false;
  }
  r->top = int16_t(v[0]);
  r->left = int16_t(v[1]);
  r->bottom = int16_t(v[2]);
  r->right = int16_t(v[3]);
  return true;
}

}  // namespace

bool IsKnownControlKind(const std::string& kind) {
  for (const char* k : kControlKinds)
    if (kind == k) return true;
  return false;
}

// An empty list of lines gives no items and succeeds. On failure *items still holds the items of
// the lines before the bad one, so callers must look at the result first.
bool ParseDialogItems(const std::vector<ResourceLine>& lines, std::vector<DialogItemSpec>* items, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  items->clear();
  for (const ResourceLine& line : lines) {
    DialogItemSpec item;
    const std::string& type = line.Keyword();
    // The numbers are the Dialog Manager's item types. The "disabled" option later adds 128, so a
    // disabled checkbox ends as 5 | 128 = 133.
    if (type == "button") item.type = 4;
    else if (type == "checkbox") item.type = 5;
    else if (type == "radio") item.type = 6;
    else if (type == "control") item.type = 7;
    else if (type == "static") item.type = 8;
    else if (type == "edit") item.type = 16;
    else if (type == "icon") item.type = 32;
    else if (type == "picture") item.type = 64;
    else if (type == "user") item.type = 0;
    else {
      *error = LineError(line, "unknown item type \"" + (line.size() ? line[0].text : std::string()) + "\"");
      return false;
    }
    if (!ReadRect(line, 1, &item.rect, error)) return false;
    // Fields 1 to 4 were the rectangle. A control item spends field 5 on its kind; for other types
    // the options start right here.
    size_t i = 5;
    if (item.type == 7) {
      if (i >= line.size() || line[i].kind != ResourceField::Word || !IsKnownControlKind(line[i].text)) {
        *error = LineError(line, "a control item needs a known control kind");
        return false;
      }
      item.controlKind = line[i++].text;
    }
    // A flag rather than a test for empty text, because an item may be given "" and a second text
    // must still be refused.
    bool haveText = false;
    for (; i < line.size(); ++i) {
      const ResourceField& f = line[i];
      if (f.kind == ResourceField::String) {
        if (haveText) {
          *error = LineError(line, "an item has one text");
          return false;
        }
        item.text = f.text;
        haveText = true;
        continue;
      }
      long v = 0;
      // Reads the number after the current option and steps i onto it, so the loop's own ++i then
      // passes it. With "min" in field 6 and its number in field 7, i becomes 7 here and 8 at the
      // next round.
      auto valueOf = [&](long low, long high) {
        if (i + 1 >= line.size() || !Number(line[i + 1], low, high, &v)) {
          *error = LineError(line, "\"" + f.text + "\" needs a number");
          return false;
        }
        ++i;
        return true;
      };
      if (f.IsWord("disabled")) item.type = int16_t(item.type | 128);
      else if (f.IsWord("live")) item.live = true;
      else if (f.IsWord("hidden")) item.hidden = true;
      else if (f.IsWord("value")) { if (!valueOf(INT32_MIN, INT32_MAX)) return false; item.value = int32_t(v); }
      else if (f.IsWord("min")) { if (!valueOf(INT32_MIN, INT32_MAX)) return false; item.minimum = int32_t(v); }
      else if (f.IsWord("max")) { if (!valueOf(INT32_MIN, INT32_MAX)) return false; item.maximum = int32_t(v); }
      else if (f.IsWord("ref")) { if (!valueOf(INT32_MIN, INT32_MAX)) return false; item.reference = int32_t(v); }
      else if (f.IsWord("menu")) { if (!valueOf(-32768, 32767)) return false; item.menuID = int16_t(v); }
      else if (f.IsWord("id")) { if (!valueOf(-32768, 32767)) return false; item.resourceID = int16_t(v); }
      else {
        *error = LineError(line, "unknown item option \"" + f.text + "\"");
        return false;
      }
    }
    // Reached only once the whole line has parsed, so no half-read item gets into the list.
    items->push_back(item);
  }
  return true;
}

bool ParseDialogItemsText(const std::string& text, std::vector<DialogItemSpec>* items, std::string* error) {
  std::vector<ResourceLine> lines;
  if (!ParseResourceText(text, &lines, error)) return false;
  return ParseDialogItems(lines, items, error);
}

// Starts from the defaults in DialogSpec, so entries that are left out keep them. Entries may come
// in any order, and a repeated one replaces the earlier value.
bool ParseDialogSpec(const std::vector<ResourceLine>& lines, DialogSpec* spec, std::string* error) {
  std::string scratch;
  if (!error) error = &scratch;
  *spec = DialogSpec();
  // Flags are needed because a zero rectangle and item list 0 are both valid values and can't
  // stand for "not given".
  bool haveBounds = false, haveItems = false;
  for (const ResourceLine& line : lines) {
    const std::string& key = line.Keyword();
    long v = 0;
    if (key == "bounds") {
      if (!ReadRect(line, 1, &spec->bounds, error)) return false;
      haveBounds = true;
    } else if (key == "title") {
      if (line.size() != 2 || line[1].kind != ResourceField::String) {
        *error = LineError(line, "title needs one quoted text");
        return false;
      }
      spec->title = line[1].text;
    } else if (key == "kind") {
      // A line without exactly one argument leaves kind empty, which matches no name and ends in
      // the error below.
      std::string kind = line.size() == 2 ? line[1].text : std::string();
      if (kind == "modal") spec->windowClass = 3;
      else if (kind == "movable-modal") spec->windowClass = 4;
      else if (kind == "alert") spec->windowClass = 1;
      else if (kind == "movable-alert") spec->windowClass = 2;
      else if (kind == "modeless") {
        // Class 6 is the document window class, by which MakeDialog tells a modeless dialog. A
        // "no-close-box" entry has to come after this one to last, since the flag is set again
        // here.
        spec->windowClass = 6;
        spec->closeBox = true;
      } else {
        *error = LineError(line, "kind is modal, movable-modal, alert, movable-alert or modeless");
        return false;
      }
    } else if (key == "items") {
      if (line.size() != 2 || !Number(line[1], -32768, 32767, &v)) {
        *error = LineError(line, "items needs a 'DITL' number");
        return false;
      }
      spec->ditl = int(v);
      haveItems = true;
    } else if (key == "refcon") {
      if (line.size() != 2 || !Number(line[1], INT32_MIN, INT32_MAX, &v)) {
        *error = LineError(line, "refcon needs a number");
        return false;
      }
      spec->refCon = int32_t(v);
    } else if (key == "invisible" && line.size() == 1) {
      spec->visible = false;
    } else if (key == "no-close-box" && line.size() == 1) {
      spec->closeBox = false;
    } else {
      *error = LineError(line, "unknown entry \"" + (line.size() ? line[0].text : std::string()) + "\"");
      return false;
    }
  }
  // Checked after the last line because the order is free. The message has no line number, as the
  // fault is in no single line.
  if (!haveBounds || !haveItems) {
    *error = "a dialog needs bounds and items";
    return false;
  }
  return true;
}

bool ReadDialogItems(int number, std::vector<DialogItemSpec>* items, std::string* error) {
  std::vector<ResourceLine> lines;
  if (!ReadResourceText(FOUR_CHAR_CODE("DITL"), number, &lines, error)) return false;
  return ParseDialogItems(lines, items, error);
}

bool ReadDialogSpec(int number, DialogSpec* spec, std::string* error) {
  std::vector<ResourceLine> lines;
  if (!ReadResourceText(FOUR_CHAR_CODE("DLOG"), number, &lines, error)) return false;
  return ParseDialogSpec(lines, spec, error);
}

bool ReadAlertSpec(int number, DialogSpec* spec, std::string* error) {
  std::vector<ResourceLine> lines;
  if (!ReadResourceText(FOUR_CHAR_CODE("ALRT"), number, &lines, error)) return false;
  return ParseDialogSpec(lines, spec, error);
}

}  // namespace host
