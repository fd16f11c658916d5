// Menu items by command number, items with 16-bit text on real host menus, and the wait cursor.
#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

#include "host/core/CoreFoundation.h"
#include "platform/MenuItems.h"
#include "tests/platform/WindowTestSupport.h"

using namespace windowtest;

namespace {

// Puts menu 238 in the menu bar with everything enabled before each test, and takes it out again
// afterwards.
class MenuItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramResources();
    ResetWindowLayer();
    file_ = GetMenu(238);
    ASSERT_NE(nullptr, file_);
    InsertMenu(file_, 0);
    // Item 0 stands for the menu as a whole, so the loop starts there. The :: form takes a menu
    // and an item, unlike the command-number form under test.
    for (MenuItemIndex i = 0; i <= CountMenuItems(file_); ++i) ::EnableMenuItem(file_, i);
  }
  void TearDown() override {
    DeleteMenu(238);
    ResetWindowLayer();
  }
  // The length counts 16-bit units, which is what the buffer holds. The copied string belongs to
  // the caller, hence the release.
  std::u16string ItemText(MenuRef menu, MenuItemIndex item) {
    CFStringRef text = nullptr;
    CopyMenuItemTextAsCFString(menu, item, &text);
    std::u16string out(size_t(CFStringGetLength(text)), u'\0');
    if (!out.empty()) CFStringGetCharacters(text, CFRangeMake(0, CFIndex(out.size())), reinterpret_cast<UniChar*>(out.data()));
    CFRelease(text);
    return out;
  }
  MenuRef file_ = nullptr;
};

TEST_F(MenuItemsTest, CommandNumbersNameAWholeMenuOrOneItem) {
  struct Case {
    unsigned command;
    bool menuEnabled;
    bool item5Enabled;
    bool item6Enabled;
  };
  // A command is the menu number times 100 plus the item: 23805 is menu 238, item 5. A bare 238
  // names the menu itself.
  const Case cases[] = {
      {23805, true, false, true},  // item 5 only
      {238, false, false, false},  // the whole menu, and with it every item
      {99905, true, true, true},   // no menu 999: nothing changes
      {500, true, true, true},     // no menu 500
  };
  for (const Case& c : cases) {
    // Enables everything again, or the disabled state of one case would carry over into the next.
    for (MenuItemIndex i = 0; i <= CountMenuItems(file_); ++i) ::EnableMenuItem(file_, i);
    EnableMenuItem(c.command, false);
    EXPECT_EQ(c.menuEnabled, bool(IsMenuItemEnabled(file_, 0))) << c.command;
    EXPECT_EQ(c.item5Enabled, bool(IsMenuItemEnabled(file_, 5))) << c.command;
    EXPECT_EQ(c.item6Enabled, bool(IsMenuItemEnabled(file_, 6))) << c.command;
  }
  EnableMenuItem(23805u, true);
  EXPECT_TRUE(IsMenuItemEnabled(file_, 5));
}

TEST_F(MenuItemsTest, UnicodeItemsAndSeparatorsCarryTheirCommands) {
  MenuRef menu = UniNewMenu(250, u"Fenêtres ♩");
  ASSERT_NE(nullptr, menu);
  EXPECT_EQ(250, GetMenuID(menu));
  UniAppendMenu(menu, u"Première", 25001);
  UniAppendMenu(menu, u"", 25077);
  UniAppendMenu(menu, u"Последняя", 25003);
  // The index names the item to insert after. Position 0 puts this one first; the next call, at 2,
  // then lands behind "Première", ahead of the separator already appended. Null and empty text
  // both give a separator, which still keeps its command.
  UniInsertMenu(menu, u"Ωmega", 0, 25099);
  UniInsertMenu(menu, nullptr, 2, 25098);
  struct Expect {
    const char16_t* text;
    MenuCommand command;
    bool separator;
  };
  const Expect expected[] = {{u"Ωmega", 25099, false},
                             {u"Première", 25001, false},
                             {u"", 25098, true},
                             {u"", 25077, true},
                             {u"Последняя", 25003, false}};
  ASSERT_EQ(std::size(expected), CountMenuItems(menu));
  for (MenuItemIndex i = 1; i <= CountMenuItems(menu); ++i) {
    const Expect& e = expected[i - 1];
    MenuCommand command = 0;
    GetMenuItemCommandID(menu, i, &command);
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(menu, i, &attributes);
    EXPECT_EQ(e.command, command) << i;
    EXPECT_EQ(e.separator, (attributes & kMenuItemAttrSeparator) != 0) << i;
    if (!e.separator) {
      EXPECT_EQ(std::u16string(e.text), ItemText(menu, i)) << i;
    }
  }
  CFStringRef title = nullptr;
  CopyMenuTitleAsCFString(menu, &title);
  // Ten 16-bit units, counting ê and ♩ as one each; a title passed on as UTF-8 bytes would come
  // out longer.
  EXPECT_EQ(10, CFStringGetLength(title));
  CFRelease(title);
  DisposeMenu(menu);
}

// The calls do not nest: after two Hourglass_On calls a single Hourglass_Off brings the arrow
// back. Hourglass_Smash is checked after one call to Hourglass_On and ends in the arrow as well.
TEST_F(MenuItemsTest, TheWaitCursorShowsUntilItIsTakenOff) {
  Hourglass_On();
  EXPECT_EQ(Qt::WaitCursor, Shape());
  Hourglass_On();
  EXPECT_EQ(Qt::WaitCursor, Shape());
  Hourglass_Off();
  EXPECT_EQ(Qt::ArrowCursor, Shape());
  Hourglass_On();
  Hourglass_Smash();
  EXPECT_EQ(Qt::ArrowCursor, Shape());
}

}  // namespace
