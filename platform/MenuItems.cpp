/*
 * Turns command numbers and 16-bit text into Menu Manager calls. Appending and inserting share one
 * helper that builds the item, while enabling finds the menu by id on each call. No state is kept
 * here between calls.
 */
#include "platform/MenuItems.h"

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "host/quickdraw/QuickDraw.h"

namespace {

// The item text as a Core Foundation string; an empty text is a separator.
void AddItem(MenuRef menu, const char16_t* text, int afterItem, bool append, unsigned command) {
  if (!menu) return;
  const bool separator = !text || !text[0];
  CFStringRef item = TCHAR2CFnew(separator ? u"" : text);
  MenuItemAttributes attributes = separator ? MenuItemAttributes(kMenuItemAttrSeparator) : 0u;
  if (append)
    AppendMenuItemTextWithCFString(menu, item, attributes, command, nullptr);
  else
    InsertMenuItemTextWithCFString(menu, item, MenuItemIndex(afterItem), attributes, command);
  // The string is released here on both paths; CFRelease must not be given null.
  if (item) CFRelease(item);
}

}  // namespace

void EnableMenuItem(unsigned command, bool enable) {
  const bool wholeMenu = command < kFirstItemCommand;
  // Command 12805 gives menu 128, item 5; command 129 gives menu 129, item 0, which stands for the
  // whole menu, as does 12800.
  MenuID id = MenuID(wholeMenu ? int(command) : int(command / 100));
  MenuItemIndex item = MenuItemIndex(wholeMenu ? 0 : command % 100);
  MenuRef menu = GetMenuHandle(id);
  if (!menu) return;
  // The MenuRef argument selects the Menu Manager's overload, so this does not recurse.
  if (enable)
    EnableMenuItem(menu, item);
  else
    DisableMenuItem(menu, item);
}

void UniAppendMenu(MenuRef menu, const char16_t* text, unsigned command) { AddItem(menu, text, 0, true, command); }

void UniInsertMenu(MenuRef menu, const char16_t* text, int afterItem, unsigned command) {
  AddItem(menu, text, afterItem, false, command);
}

MenuRef UniNewMenu(short id, const char16_t* title) { return NewMenu(MenuID(id), c2pstrnew(title ? title : u"")); }

// Calls are not counted: one Hourglass_Off restores the arrow after several Hourglass_On calls.
void Hourglass_On() { SetThemeCursor(kThemeWatchCursor); }
void Hourglass_Off() { SetThemeCursor(kThemeArrowCursor); }
void Hourglass_Smash() { SetThemeCursor(kThemeArrowCursor); }
