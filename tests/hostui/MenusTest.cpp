#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <filesystem>
#include <string>
#include <vector>

#include "host/events/CarbonEvents.h"
#include "host/memory/MacMemory.h"
#include "host/menus/Menus.h"
#include "host/resources/ResourceText.h"
#include "host/windows/WindowWidget.h"
#include "host/windows/Windows.h"
#include "hostui/HostCoreSupport.h"

namespace {

// What the application handler saw: the command numbers as the program computes them (menu id x
// 100 + item when the command comes from a menu item, else the command id).
struct Commands {
  std::vector<long> numbers;
  std::vector<MenuCommand> ids;
  std::vector<std::pair<MenuID, EventKind>> menuEvents;
  OSStatus answer = noErr;
};

OSStatus AppHandler(EventHandlerCallRef, EventRef event, void* data) {
  auto* c = static_cast<Commands*>(data);
  if (GetEventClass(event) == kEventClassMenu) {
    MenuRef menu = nullptr;
    GetEventParameter(event, kEventParamDirectObject, typeMenuRef, nullptr, sizeof menu, nullptr,
                      &menu);
    c->menuEvents.push_back({GetMenuID(menu), GetEventKind(event)});
    return eventNotHandledErr;
  }
  HICommand command;
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                    &command);
  long number = command.commandID;
  if ((command.attributes & kHICommandFromMenu) && command.menu.menuRef)
    number = long(GetMenuID(command.menu.menuRef)) * 100 + command.menu.menuItemIndex;
  c->numbers.push_back(number);
  c->ids.push_back(command.commandID);
  return c->answer;
}

// A key typed into a window and the command it must choose (0: none).
struct KeyCase {
  int qtKey;
  Qt::KeyboardModifiers mods;
  QString text;
  long expected;
};

class MenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hostcore::UseFixtureResources();
    static const EventTypeSpec kinds[] = {{kEventClassCommand, kEventCommandProcess},
                                          {kEventClassMenu, kEventMenuOpening},
                                          {kEventClassMenu, kEventMenuPopulate}};
    InstallApplicationEventHandler(AppHandler, 3, kinds, &commands_, &handler_);
    bar_ = GetNewMBar(600);
    ASSERT_NE(bar_, nullptr);
    SetMenuBar(bar_);
    InsertMenu(GetMenu(612), hierMenu);
    DrawMenuBar();
  }
  void TearDown() override {
    RemoveEventHandler(handler_);
    ClearMenuBar();
    DisposeMenuBar(bar_);
    // Menus loaded from resources stay loaded; each test starts from the files again.
    for (int16_t id : {610, 611, 612}) DisposeMenu(GetMenu(id));
    for (WindowRef w : host::AllWindows()) DisposeWindow(w);
  }
  bool Choose(long number, std::string* error = nullptr) {
    std::string e;
    bool ok = host::ChooseMenuCommand(number, &e);
    if (error) *error = e;
    return ok;
  }
  // Sends a key press to the front window the way Qt delivers a typed key.
  void Press(WindowRef w, int qtKey, Qt::KeyboardModifiers mods, const QString& text) {
    QWidget* target = host::WindowContentWidget(w);
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QCoreApplication::sendEvent(target, &press);
  }

  // Types each key into the window; each must choose its command, or none.
  template <size_t N>
  void ExpectCommandsOfKeys(WindowRef w, const KeyCase (&cases)[N]) {
    for (const KeyCase& c : cases) {
      size_t before = commands_.numbers.size();
      Press(w, c.qtKey, c.mods, c.text);
      if (c.expected == 0) {
        EXPECT_EQ(commands_.numbers.size(), before) << c.qtKey;
      } else {
        ASSERT_EQ(commands_.numbers.size(), before + 1) << c.qtKey;
        EXPECT_EQ(commands_.numbers.back(), c.expected) << c.qtKey;
      }
    }
  }

  Commands commands_;
  EventHandlerRef handler_ = nullptr;
  MenuBarHandle bar_ = nullptr;
};

TEST_F(MenusTest, TheMenuBarComesFromItsMBARAndMENUResources) {
  std::vector<MenuRef> menus = host::MenuBarMenus();
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_EQ(GetMenuID(menus[0]), 610);
  EXPECT_EQ(GetMenuID(menus[1]), 611);
  MenuRef file = GetMenuHandle(610);
  EXPECT_EQ(CountMenuItems(file), 7);
  Str255 text;
  GetMenuItemText(file, 3, text);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "Save As\xE2\x80\xA6");  // UTF-8 …
  MenuCommand id = 0;
  GetMenuItemCommandID(file, 7, &id);
  EXPECT_EQ(id, 32017u);
  GetMenuItemCommandID(GetMenuHandle(611), 7, &id);
  EXPECT_EQ(id, kHICommandPreferences);
  MenuRef sub = nullptr;
  GetMenuItemHierarchicalMenu(file, 6, &sub);
  EXPECT_EQ(GetMenuID(sub), 612);
  CharParameter mark = 0;
  GetItemMark(GetMenuHandle(611), 5, &mark);
  EXPECT_EQ(mark, checkMark);
  EXPECT_FALSE(IsMenuItemEnabled(file, 5));
  // Loading a menu again gives the same menu, with its state.
  EXPECT_EQ(GetMenu(610), file);
  // A missing bar, a bar naming a missing menu and a broken menu load nothing.
  EXPECT_EQ(GetNewMBar(602), nullptr);
  EXPECT_EQ(GetNewMBar(601), nullptr);
  EXPECT_EQ(GetMenu(613), nullptr);
  EXPECT_EQ(GetMenu(698), nullptr);
}

TEST_F(MenusTest, ChoosingACommandReachesTheApplicationWithItsNumber) {
  EXPECT_TRUE(Choose(61002));
  ASSERT_EQ(commands_.numbers.size(), 1u);
  EXPECT_EQ(commands_.numbers[0], 61002);
  // The menu was opened and populated first, as a person opening it would.
  EXPECT_EQ(commands_.menuEvents,
            (std::vector<std::pair<MenuID, EventKind>>{{610, kEventMenuOpening},
                                                       {610, kEventMenuPopulate}}));
  // An item of a sub-menu: the parent menu opens first.
  commands_.menuEvents.clear();
  EXPECT_TRUE(Choose(61202));
  EXPECT_EQ(commands_.numbers.back(), 61202);
  ASSERT_EQ(commands_.menuEvents.size(), 4u);
  EXPECT_EQ(commands_.menuEvents[0].first, 610);
  EXPECT_EQ(commands_.menuEvents[2].first, 612);
  // An item carrying its own command id is found by it.
  EXPECT_TRUE(Choose(32017));
  EXPECT_EQ(commands_.ids.back(), 32017u);
  EXPECT_EQ(commands_.numbers.back(), 61007);
  EXPECT_TRUE(Choose(long(kHICommandPreferences)));
  EXPECT_EQ(commands_.ids.back(), kHICommandPreferences);
}

TEST_F(MenusTest, DisabledSeparatorAndMissingItemsCannotBeChosen) {
  struct Case {
    long number;
    const char* why;
  };
  const Case cases[] = {{61005, "disabled"}, {61004, "separator"}, {61009, "no such item"},
                        {62001, "no such item"}, {53099, "no such item"}};
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Choose(c.number, &error)) << c.number;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  EXPECT_TRUE(commands_.numbers.empty());
  // A whole menu disabled disables its items; its sub-menu's items too.
  DisableMenuItem(GetMenuHandle(610), 0);
  EXPECT_FALSE(Choose(61001));
  EXPECT_FALSE(Choose(61201));
  EnableMenuItem(GetMenuHandle(610), 0);
  EXPECT_TRUE(Choose(61201));
}

// Enables item 5 of menu 610 each time the menu is populated (as the program's handler does).
OSStatus EnableOnPopulate(EventHandlerCallRef, EventRef event, void*) {
  MenuRef menu = nullptr;
  GetEventParameter(event, kEventParamDirectObject, typeMenuRef, nullptr, sizeof menu, nullptr,
                    &menu);
  if (GetMenuID(menu) == 610) EnableMenuItem(menu, 5);
  return eventNotHandledErr;
}

TEST_F(MenusTest, PopulateHandlersDecideWhatIsEnabledBeforeAChoice) {
  EventTypeSpec kind{kEventClassMenu, kEventMenuPopulate};
  EventHandlerRef h = nullptr;
  InstallApplicationEventHandler(EnableOnPopulate, 1, &kind, nullptr, &h);
  EXPECT_TRUE(Choose(61005));
  EXPECT_EQ(commands_.numbers.back(), 61005);
  RemoveEventHandler(h);
}

TEST_F(MenusTest, KeyEquivalentsTypedInAWindowChooseTheirCommands) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  const KeyCase cases[] = {
      {Qt::Key_S, Qt::ControlModifier, "\x13", 61002},                   // Ctrl+S saves
      {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "S", 61003},  // Shift+Ctrl+S
      {Qt::Key_S, Qt::NoModifier, "s", 0},                               // plain S: a key
      {Qt::Key_Delete, Qt::NoModifier, "", 61102},                      // no Command needed
      {Qt::Key_T, Qt::ShiftModifier, "T", 61103},
      {Qt::Key_T, Qt::NoModifier, "t", 0},                               // Shift is part of it
      {Qt::Key_Plus, Qt::KeypadModifier, "+", 61104},                    // the keypad's plus
      {Qt::Key_Plus, Qt::ShiftModifier, "+", 0},                         // not the main one
      {Qt::Key_B, Qt::AltModifier, "b", 61202},                          // in a sub-menu
      {Qt::Key_D, Qt::ControlModifier, "\x04", 0},                       // disabled item
      {Qt::Key_Q, Qt::ControlModifier, "\x11", 61007},
  };
  ExpectCommandsOfKeys(w, cases);
}

TEST_F(MenusTest, KeyEquivalentsSetByCallsAnswerTheirKeys) {
  // The forms the program uses: a glyph with a virtual key and no Command key (forward delete,
  // Escape), a keypad virtual key with Command, and Shift-Command with an arrow character.
  MenuRef file = GetMenuHandle(610), edit = GetMenuHandle(611);
  SetMenuItemModifiers(edit, 1, kMenuNoCommandModifier);
  SetMenuItemKeyGlyph(edit, 1, kMenuDeleteRightGlyph);
  SetMenuItemVirtualKey(edit, 1, 0x7F);
  SetMenuItemModifiers(edit, 3, kMenuNoCommandModifier);
  SetMenuItemKeyGlyph(edit, 3, kMenuEscapeGlyph);
  SetMenuItemVirtualKey(edit, 3, 0x1B);
  SetMenuItemModifiers(edit, 4, kMenuNoModifiers);
  SetMenuItemVirtualKey(edit, 4, 0x45);
  SetMenuItemModifiers(file, 1, kMenuShiftModifier);
  SetItemCmd(file, 1, 0x1E);
  UInt8 modifiers = 0xFF;
  int16_t glyph = 0;
  EXPECT_EQ(GetMenuItemModifiers(edit, 3, &modifiers), noErr);
  EXPECT_EQ(modifiers, kMenuNoCommandModifier);
  EXPECT_EQ(GetMenuItemKeyGlyph(edit, 3, &glyph), noErr);
  EXPECT_EQ(glyph, kMenuEscapeGlyph);
  EXPECT_EQ(GetMenuItemKeyGlyph(edit, 99, &glyph), menuItemNotFoundErr);

  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  const KeyCase cases[] = {
      {Qt::Key_Delete, Qt::NoModifier, "\x7f", 61101},
      {Qt::Key_Escape, Qt::NoModifier, "\x1b", 61103},
      {Qt::Key_Minus, Qt::NoModifier, "-", 0},  // virtual key 0x1B of the minus key: the glyph rules
      {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+", 61104},
      {Qt::Key_Plus, Qt::KeypadModifier, "+", 0},
      {Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, "", 61001},
      {Qt::Key_Up, Qt::ControlModifier, "", 0},
      {Qt::Key_O, Qt::ControlModifier, "\x0f", 0},  // the key it had before
  };
  ExpectCommandsOfKeys(w, cases);
}

OSStatus WindowTakesCommands(EventHandlerCallRef, EventRef event, void* data) {
  HICommand command;
  GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                    &command);
  static_cast<std::vector<MenuItemIndex>*>(data)->push_back(command.menu.menuItemIndex);
  return command.menu.menuItemIndex == 1 ? OSStatus(noErr) : OSStatus(eventNotHandledErr);
}

TEST_F(MenusTest, TheFrontWindowSeesACommandBeforeTheApplication) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  std::vector<MenuItemIndex> seen;
  EventTypeSpec kind{kEventClassCommand, kEventCommandProcess};
  InstallWindowEventHandler(w, WindowTakesCommands, 1, &kind, &seen, nullptr);
  EXPECT_TRUE(Choose(61001));  // the window handles item 1
  EXPECT_TRUE(Choose(61002));  // and passes item 2 on
  EXPECT_EQ(seen, (std::vector<MenuItemIndex>{1, 2}));
  EXPECT_EQ(commands_.numbers, (std::vector<long>{61002}));
  // A command without a menu (as the toolbars send) goes the same way.
  host::SendCommand(53001);
  EXPECT_EQ(commands_.numbers.back(), 53001);
}

TEST_F(MenusTest, OnlyAMovableModalWindowOutsideAModalLoopLeavesTheMenusWorking) {
  struct Case {
    WindowClass windowClass;
    bool inModalLoop;
    bool menusWork;
  };
  const Case cases[] = {{kMovableModalWindowClass, false, true}, {kMovableModalWindowClass, true, false},
                        {kModalWindowClass, false, false},       {kAlertWindowClass, false, false},
                        {kMovableAlertWindowClass, false, false}, {kDocumentWindowClass, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowClass << (c.inModalLoop ? " in a modal loop" : ""));
    Rect bounds{40, 40, 140, 240};
    WindowRef w = nullptr;
    ASSERT_EQ(CreateNewWindow(c.windowClass, kWindowNoAttributes, &bounds, &w), noErr);
    ShowWindow(w);
    if (c.inModalLoop) {
      ASSERT_EQ(host::BeginAppModalStateForWindow(w), noErr);
    }
    commands_.numbers.clear();
    std::string error;
    EXPECT_EQ(Choose(61002, &error), c.menusWork) << error;
    Press(w, Qt::Key_Q, Qt::ControlModifier, "\x11");  // the key equivalent of item 7
    const std::vector<long> chosen = c.menusWork ? std::vector<long>{61002, 61007} : std::vector<long>{};
    EXPECT_EQ(commands_.numbers, chosen);
    if (c.inModalLoop) {
      EXPECT_EQ(host::EndAppModalStateForWindow(w), noErr);
    }
    DisposeWindow(w);
  }
  // A state that never began cannot end.
  EXPECT_EQ(host::EndAppModalStateForWindow(nullptr), host::windowNoAppModalStateErr);
}

TEST_F(MenusTest, PlainKeysInATextFieldAreTypedNotMatched) {
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  auto* field = new QLineEdit(host::WindowContentWidget(w));
  field->show();
  QKeyEvent shiftT(QEvent::KeyPress, Qt::Key_T, Qt::ShiftModifier, "T");
  QCoreApplication::sendEvent(field, &shiftT);
  EXPECT_TRUE(commands_.numbers.empty());
  EXPECT_EQ(field->text(), "T");
  QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, "\x13");
  QCoreApplication::sendEvent(field, &save);
  EXPECT_EQ(commands_.numbers, (std::vector<long>{61002}));
}

TEST_F(MenusTest, ItemsAreAddedRemovedAndEnabledByCommand) {
  MenuRef edit = GetMenuHandle(611);
  // The recent-files pattern: a separator and items with their own command ids after an anchor.
  CFStringRef empty = CFStringCreateWithCharacters(nullptr, nullptr, 0);
  InsertMenuItemTextWithCFString(edit, empty, 2, 0, 0);
  const UniChar name[] = {'a', '.', 'o', 'p', 't'};
  CFStringRef recent = CFStringCreateWithCharacters(nullptr, name, 5);
  InsertMenuItemTextWithCFString(edit, recent, 3, 0, 32007);
  EXPECT_EQ(CountMenuItems(edit), 9);
  MenuItemAttributes attributes = 0;
  GetMenuItemAttributes(edit, 3, &attributes);
  EXPECT_TRUE(attributes & kMenuItemAttrSeparator);
  EXPECT_TRUE(Choose(32007));
  EXPECT_EQ(commands_.numbers.back(), 61104);  // it is item 4 of menu 611 now
  DeleteMenuItems(edit, 3, 2);
  EXPECT_EQ(CountMenuItems(edit), 7);
  std::string error;
  EXPECT_FALSE(Choose(32007, &error));
  CFRelease(empty);
  CFRelease(recent);

  DisableMenuCommand(nullptr, kHICommandPreferences);
  EXPECT_FALSE(IsMenuCommandEnabled(nullptr, kHICommandPreferences));
  EXPECT_FALSE(Choose(long(kHICommandPreferences)));
  EnableMenuCommand(nullptr, kHICommandPreferences);
  EXPECT_TRUE(IsMenuCommandEnabled(nullptr, kHICommandPreferences));

  CheckMenuItem(edit, 1, true);
  CharParameter mark = 0;
  GetItemMark(edit, 1, &mark);
  EXPECT_EQ(mark, checkMark);
  SetMenuItemModifiers(edit, 1, kMenuShiftModifier | kMenuNoCommandModifier);
  SetItemCmd(edit, 1, 'U');
  WindowRef w = GetNewCWindow(500, nullptr, kFirstWindowOfClass);
  ShowWindow(w);
  Press(w, Qt::Key_U, Qt::ShiftModifier, "U");
  EXPECT_EQ(commands_.numbers.back(), 61101);
}

TEST_F(MenusTest, TheHelpMenuTakesTheHelpCommands) {
  MenuRef help = nullptr;
  MenuItemIndex first = 0;
  ASSERT_EQ(HMGetHelpMenu(&help, &first), noErr);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(GetMenuID(help), kHMHelpMenuID);
  const UniChar text[] = {'H', 'e', 'l', 'p'};
  CFStringRef s = CFStringCreateWithCharacters(nullptr, text, 4);
  AppendMenuItemTextWithCFString(help, s, 0, MenuCommand(-1648999), nullptr);
  const UniChar dash[] = {'-'};
  CFStringRef d = CFStringCreateWithCharacters(nullptr, dash, 1);
  AppendMenuItemTextWithCFString(help, d, 0, 0, nullptr);
  EXPECT_EQ(GetMenuHandle(kHMHelpMenuID), help);
  EXPECT_TRUE(Choose(-1648999));
  EXPECT_EQ(int32_t(commands_.ids.back()), -1648999);
  MenuItemAttributes attributes = 0;
  GetMenuItemAttributes(help, 2, &attributes);
  EXPECT_TRUE(attributes & kMenuItemAttrSeparator);
  // The menu bar may change; the Help menu stays.
  ClearMenuBar();
  EXPECT_EQ(GetMenuHandle(kHMHelpMenuID), help);
  HMGetHelpMenu(nullptr, &first);
  EXPECT_EQ(first, 3);
  CFRelease(s);
  CFRelease(d);
  // The Help menu lives as long as the process: leave it as this test found it.
  DeleteMenuItemsFromIndex(help, 1);
}

TEST_F(MenusTest, PopUpMenusAnswerWithMenuAndItem) {
  MenuRef options = GetMenuHandle(612);
  host::QueuePopUpAnswer(2);
  if (host::IsOffscreen()) {
    SInt32 result = PopUpMenuSelect(options, 100, 100, 1);
    EXPECT_EQ(result >> 16, 612);
    EXPECT_EQ(result & 0xFFFF, 2);
    // The choice of a pop-up is the caller's to act on: no command is sent.
    EXPECT_TRUE(commands_.numbers.empty());
    EXPECT_EQ(PopUpMenuSelect(options, 100, 100, 1), 0);
  }
}

TEST_F(MenusTest, MenuBarsKeepTheirMenusAcrossSwaps) {
  MenuBarHandle saved = GetMenuBar();
  EXPECT_NE(GetMenuHandle(612), nullptr);
  ClearMenuBar();
  EXPECT_EQ(GetMenuHandle(610), nullptr);
  EXPECT_FALSE(Choose(61001));
  SetMenuBar(saved);
  EXPECT_NE(GetMenuHandle(612), nullptr);
  DeleteMenu(612);
  EXPECT_EQ(GetMenuHandle(612), nullptr);
  // Without its sub-menu in the menu list, the parent item opens nothing.
  EXPECT_FALSE(Choose(61201));
  DisposeMenuBar(saved);
}

// Every menu, menu bar and window resource of the program loads.
TEST(ProgramResourcesTest, AllMenusMenuBarsAndWindowsLoad) {
  hostcore::UseProgramResources();
  std::filesystem::path rsrc = std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "rsrc";
  int menus = 0;
  for (const auto& entry : std::filesystem::directory_iterator(rsrc / "MENU")) {
    int id = std::stoi(entry.path().filename().string());
    MenuRef m = GetMenu(int16_t(id));
    ASSERT_NE(m, nullptr) << id;
    EXPECT_GT(CountMenuItems(m), 0) << id;
    ++menus;
  }
  EXPECT_GE(menus, 29);
  for (int id : {166, 167, 168}) {
    MenuBarHandle bar = GetNewMBar(int16_t(id));
    ASSERT_NE(bar, nullptr) << id;
    SetMenuBar(bar);
    EXPECT_GE(host::MenuBarMenus().size(), 5u);
    EXPECT_EQ(GetMenuID(host::MenuBarMenus()[0]), 200);
    DisposeMenuBar(bar);
  }
  for (int id = 128; id <= 136; ++id) {
    WindowRef w = GetNewCWindow(int16_t(id), nullptr, kFirstWindowOfClass);
    ASSERT_NE(w, nullptr) << id;
    DisposeWindow(w);
  }
  // The commands the program's handlers expect are where they look for them.
  MenuRef file = GetMenu(238);
  MenuCommand id = 0;
  GetMenuItemCommandID(file, CountMenuItems(file), &id);
  EXPECT_EQ(id, 32017u);
  EXPECT_EQ(CountMenuItems(GetMenu(211)), 17);
  EXPECT_EQ(CountMenuItems(GetMenu(212)), 17);
  EXPECT_EQ(CountMenuItems(GetMenu(208)), 16);
  EXPECT_EQ(CountMenuItems(GetMenu(205)), 4);
  EXPECT_EQ(CountMenuItems(GetMenu(228)), 13);
  EXPECT_GE(CountMenuItems(GetMenu(216)), 12);
  EXPECT_GE(CountMenuItems(GetMenu(207)), 13);
  EXPECT_GE(CountMenuItems(GetMenu(237)), 13);
  EXPECT_GE(CountMenuItems(GetMenu(239)), 14);
  EXPECT_TRUE(IsMenuCommandEnabled(GetMenu(200), kHICommandPreferences));
}

TEST(ResourceTextTest, LinesSplitIntoWordsStringsAndCodes) {
  std::vector<host::ResourceLine> lines;
  std::string error;
  ASSERT_TRUE(host::ParseResourceText(
      "# comment\n\nitem \"Save \\\"all\\\" # here\" key cmd+S command 'pref'  # note\r\n"
      "  bounds -1 0x10 007 20\n",
      &lines, &error));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].lineNumber, 3);
  EXPECT_EQ(lines[0].Keyword(), "item");
  ASSERT_EQ(lines[0].size(), 6u);
  EXPECT_EQ(lines[0][1].kind, host::ResourceField::String);
  EXPECT_EQ(lines[0][1].text, "Save \"all\" # here");
  EXPECT_EQ(lines[0][5].kind, host::ResourceField::Code);
  long v = 0;
  EXPECT_TRUE(lines[0][5].ToLong(&v));
  EXPECT_EQ(v, long(FOUR_CHAR_CODE("pref")));
  EXPECT_FALSE(lines[0][1].ToLong(&v));
  EXPECT_FALSE(lines[0][3].ToLong(&v));  // cmd+S
  const long expected[] = {-1, 16, 7, 20};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(lines[1][i + 1].ToLong(&v));
    EXPECT_EQ(v, expected[i]);
  }
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad bad[] = {{"title \"open\n", "line 1: unterminated string"},
                     {"ok\ncommand 'abc'\n", "line 2: a code must have four characters"},
                     {"command 'abcd\n", "line 1: unterminated four-character code"}};
  for (const Bad& b : bad) {
    EXPECT_FALSE(host::ParseResourceText(b.text, &lines, &error));
    EXPECT_EQ(error, b.error);
  }
}

}  // namespace
