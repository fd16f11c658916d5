// Menu Manager calls over Qt menus. Menus come from 'MENU' resources and menu bars from 'MBAR'
// resources (text files under Resources/rsrc/). The menu bar is shown at the top of the screen,
// above the program's windows.
//
// Choosing an item (with the mouse, by its key equivalent or from a script) sends a command event
// ('cmds' kind 1, kEventCommandProcess) whose HICommand carries the item's command id, its menu and
// its item index, to the user focus target (the front non-floating window, whose unhandled events
// pass to the application target). The command number of the program is menu id x 100 + item
// unless the item carries its own command id. Before a menu opens, and before key equivalents are
// matched, the menus get their opening (kind 4) and populate (kind 9) events.
#pragma once
#include <string>
#include <vector>

#include "host/core/CoreFoundation.h"
#include "host/core/HostTypes.h"

typedef Handle MenuBarHandle;
typedef UInt32 MenuAttributes;
typedef UInt32 MenuItemAttributes;
typedef UInt32 MenuEventOptions;
typedef int16_t CharParameter;

// The system Help menu.
enum : MenuID { kHMHelpMenuID = -16490 };

// Modifiers of a key equivalent (SetMenuItemModifiers): Command is implied unless
// kMenuNoCommandModifier is given.
enum : UInt8 {
  kMenuNoModifiers = 0,
  kMenuShiftModifier = 1u << 0,
  kMenuOptionModifier = 1u << 1,
  kMenuControlModifier = 1u << 2,
  kMenuNoCommandModifier = 1u << 3,
};

// Key glyphs (SetMenuItemKeyGlyph) the program uses.
enum : int16_t {
  kMenuNullGlyph = 0x00,
  kMenuTabRightGlyph = 0x02,
  kMenuEnterGlyph = 0x04,
  kMenuShiftGlyph = 0x05,
  kMenuControlGlyph = 0x06,
  kMenuOptionGlyph = 0x07,
  kMenuSpaceGlyph = 0x09,
  kMenuDeleteRightGlyph = 0x0A,
  kMenuReturnGlyph = 0x0B,
  kMenuCommandGlyph = 0x11,
  kMenuDeleteLeftGlyph = 0x17,
  kMenuLeftArrowGlyph = 0x64,
  kMenuUpArrowGlyph = 0x68,
  kMenuRightArrowGlyph = 0x65,
  kMenuDownArrowGlyph = 0x6A,
  kMenuEscapeGlyph = 0x1B,
  kMenuPageUpGlyph = 0x62,
  kMenuPageDownGlyph = 0x6B,
  kMenuF1Glyph = 0x6F,
};

// Item attributes.
enum : MenuItemAttributes {
  kMenuItemAttrDisabled = 1u << 0,
  kMenuItemAttrIconDisabled = 1u << 1,
  kMenuItemAttrSubmenuParentChoosable = 1u << 2,
  kMenuItemAttrDynamic = 1u << 3,
  kMenuItemAttrNotPreviousAlternate = 1u << 4,
  kMenuItemAttrHidden = 1u << 5,
  kMenuItemAttrSeparator = 1u << 6,
  kMenuItemAttrSectionHeader = 1u << 7,
  kMenuItemAttrIgnoreMeta = 1u << 8,
  kMenuItemAttrAutoRepeat = 1u << 9,
  kMenuItemAttrUseVirtualKey = 1u << 10,
};

// Item marks.
enum : CharParameter { noMark = 0, checkMark = 0x12, diamondMark = 0x13 };
enum : int16_t { hMenuCmd = 0x1B };  // the item's mark is the id of its hierarchical menu

// InsertMenu's beforeID for hierarchical menus.
enum : MenuID { hierMenu = -1, kInsertHierarchicalMenu = -1 };

enum : OSStatus {
  menuPropertyInvalidErr = -5603,
  menuNotFoundErr = -5620,
  menuItemNotFoundErr = -5622,
  menuCommandNotFound = -5623,
};

// --- Menus ---------------------------------------------------------------------------------
// Reads 'MENU' resource menuID (Resources/rsrc/MENU/<id>); null when there is none. Returns the
// menu already loaded when one with this id is in the menu list.
MenuRef GetMenu(int16_t resourceID);
// A new empty menu; title Mac Roman length-prefixed.
MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle);
OSStatus CreateNewMenu(MenuID menuID, MenuAttributes attributes, MenuRef* outMenu);
void DisposeMenu(MenuRef menu);
OSStatus RetainMenu(MenuRef menu);
OSStatus ReleaseMenu(MenuRef menu);
MenuID GetMenuID(MenuRef menu);
void SetMenuID(MenuRef menu, MenuID menuID);
OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title);
OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef* outTitle);
UInt16 CountMenuItems(MenuRef menu);

// The menu list: InsertMenu(menu, 0) appends to the menu bar, InsertMenu(menu, id) puts it before
// the menu with that id, InsertMenu(menu, hierMenu) makes it available as a sub-menu.
void InsertMenu(MenuRef menu, MenuID beforeID);
inline void MacInsertMenu(MenuRef menu, MenuID beforeID) { InsertMenu(menu, beforeID); }
void DeleteMenu(MenuID menuID);
MenuRef GetMenuHandle(MenuID menuID);  // a menu in the menu list (bar or hierarchical), or null
inline MenuRef GetMenuRef(MenuID menuID) { return GetMenuHandle(menuID); }

// --- Menu bars -----------------------------------------------------------------------------
// Reads 'MBAR' resource menuBarID: the list of its menus (loaded with GetMenu); null when there is
// none. The bar is installed by SetMenuBar.
MenuBarHandle GetNewMBar(int16_t menuBarID);
void SetMenuBar(MenuBarHandle menuList);
MenuBarHandle GetMenuBar();          // a copy of the current menu list
OSStatus DisposeMenuBar(MenuBarHandle menuList);
void ClearMenuBar();                 // empties the menu list (the menus are not disposed)
void DrawMenuBar();
void InvalMenuBar();
void HiliteMenu(MenuID menuID);      // 0 removes the highlight

// --- Items ---------------------------------------------------------------------------------
// Appends items described Classic style (";" separates items, "(" disables one, "-" alone is a
// separator, "/X" a Command key); Mac Roman text.
void AppendMenu(MenuRef menu, ConstStr255Param data);
inline void MacAppendMenu(MenuRef menu, ConstStr255Param data) { AppendMenu(menu, data); }
void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem);
inline void MacInsertMenuItem(MenuRef menu, ConstStr255Param s, MenuItemIndex a) {
  InsertMenuItem(menu, s, a);
}
OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem);
OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID);
void DeleteMenuItem(MenuRef menu, MenuItemIndex item);
OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems);
OSStatus DeleteMenuItemsFromIndex(MenuRef menu, MenuItemIndex firstItem);

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param itemString);
void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 itemString);
OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text);
OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText);

// Item 0 means the whole menu.
void EnableMenuItem(MenuRef menu, MenuItemIndex item);
void DisableMenuItem(MenuRef menu, MenuItemIndex item);
inline void MacEnableMenuItem(MenuRef menu, MenuItemIndex item) { EnableMenuItem(menu, item); }
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked);
inline void MacCheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean c) {
  CheckMenuItem(menu, item, c);
}
void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar);
void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar);

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID);
OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID);
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, UInt32 refCon);
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, UInt32* outRefCon);
OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setThese,
                                  MenuItemAttributes clearThese);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes);

// Key equivalents: the character (SetItemCmd, 0 for none), the modifiers, a glyph to show and a
// virtual key code to match instead of the character.
void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar);
void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar);
OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8 modifiers);
OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8* outModifiers);
OSStatus SetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t glyph);
OSStatus GetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t* outGlyph);
OSStatus SetMenuItemVirtualKey(MenuRef menu, MenuItemIndex item, UInt16 virtualKey);

// Hierarchical menus: the item opens the menu with that id (which must be in the menu list as a
// hierarchical menu to show), or the given menu.
OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID);
OSStatus GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* outHierID);
OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef hierMenu);
OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outHierMenu);

// By command id: the first item (searching sub-menus too) whose command id is commandID.
OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 itemIndex,
                                     MenuRef* outMenu, MenuItemIndex* outIndex);
void EnableMenuCommand(MenuRef menu, MenuCommand commandID);   // null: the whole menu list
void DisableMenuCommand(MenuRef menu, MenuCommand commandID);
Boolean IsMenuCommandEnabled(MenuRef menu, MenuCommand commandID);
OSStatus SetMenuCommandMark(MenuRef menu, MenuCommand commandID, UniChar markCharacter);

// --- Choosing ------------------------------------------------------------------------------
// Shows the menu as a pop-up at a global point with `popUpItem` under it and waits for a choice:
// the result is menu id << 16 | item, 0 when nothing was chosen. Scripted runs: no menu is shown
// and the result is 0 unless host::QueuePopUpAnswer gave one.
SInt32 PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem);
// Help menu of the menu bar (made empty on first use, shown last) and its first free item.
OSStatus HMGetHelpMenu(MenuRef* outHelpMenu, MenuItemIndex* outFirstCustomItemIndex);

namespace host {

// Chooses a command the way a person would: finds the item (menu id = number / 100, item =
// number % 100 when the number is at least 12800; else an item carrying the command id), sends
// the menu's opening and populate events, and when the item is enabled sends the command event.
// *error says why when false: no such item, the item or its menu is disabled.
bool ChooseMenuCommand(long number, std::string* error);
// Matches a key with Mac modifiers against the key equivalents of the menu bar; when an enabled
// item matches, sends its command and returns true.
bool MatchMenuKey(int macVirtualKey, char16_t character, UInt32 macModifiers);
// Sends the command event for (menu, item) as a menu choice would.
OSStatus SendMenuItemCommand(MenuRef menu, MenuItemIndex item);
// Sends a command event carrying only a command id (as the toolbars do).
OSStatus SendCommand(MenuCommand commandID);
// The next PopUpMenuSelect answers this item (scripted runs).
void QueuePopUpAnswer(int item);
// Menus of the menu bar, left to right (without the hierarchical ones).
std::vector<MenuRef> MenuBarMenus();

}  // namespace host
