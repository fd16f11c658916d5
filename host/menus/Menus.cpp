/*
 * Keeps Mac menus in a model of its own and mirrors them in Qt menus. Menus come from MENU
 * resources or from calls, and a set of live menus tells valid references from stale ones. The
 * bar, the hierarchical list and the help menu together form the menu list that searches run over.
 * Edits touch only the model; Qt actions are rebuilt when the bar is drawn or a menu opens, after
 * the program has had its menu events and could update the items. Choices by mouse, key or script
 * end in a command event, while a pop-up returns its choice to the caller.
 */
#include "host/menus/Menus.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <set>

#include "host/app/HostApp.h"
#include "host/app/PascalText.h"
#include "host/core/Utf8.h"
#include "host/events/CarbonEvents.h"
#include "host/keys/KeyCodes.h"
#include "host/memory/MacMemory.h"
#include "host/resources/ResourceText.h"
#include "host/script/ScriptAnswers.h"
#include "host/script/ScriptInternal.h"
#include "host/windows/HostWindowWidget.h"
#include "host/windows/WindowInternal.h"

namespace {

// One row of a menu. Its number is its position counted from 1, so inserting or deleting renumbers
// the rows behind it.
struct MenuItem {
  std::u16string text;
  // Goes with kMenuItemAttrSeparator in attributes; drawing, key matching and command search look
  // at this field, so code that changes one must change both.
  bool separator = false;
  MenuCommand command = 0;
  bool enabled = true;
  CharParameter mark = noMark;
  // Counts only when neither glyph nor virtualKey names a key; see KeyOf.
  CharParameter cmdChar = 0;
  // Command is required unless kMenuNoCommandModifier is set, so the default means Command alone.
  UInt8 modifiers = kMenuNoModifiers;
  int16_t glyph = 0;
  int virtualKey = -1;  // matched instead of the character when set
  // Resolved by SubmenuOf at each use, so the menu with this id may be made or inserted later.
  MenuID submenuID = 0;
  // Takes precedence over submenuID. It holds no reference; DestroyMenu clears it when the menu
  // goes.
  MenuRef submenu = nullptr;
  UInt32 refCon = 0;
  // The disabled bit in here may be out of date; enabled decides, and GetMenuItemAttributes puts
  // the two together.
  MenuItemAttributes attributes = 0;
};

}  // namespace

// The object behind a MenuRef. It lives until its count reaches zero, whichever lists it is in,
// since the menu lists and sub-menu links hold no references.
struct OpaqueMenuRef {
  MenuID id = 0;
  std::u16string title;
  std::vector<MenuItem> items;
  bool enabled = true;
  int refs = 1;
  // Lets GetMenu hand out this menu again instead of reading the resource a second time.
  bool fromResource = false;
  EventTargetRef target = nullptr;
  // Made on demand by QtMenuOf. It turns null by itself if Qt deletes the menu, and the next use
  // makes another.
  QPointer<QMenu> qmenu;
};

namespace {

// Every menu that exists. The set is never freed, so calls made while statics are being destroyed
// still find it.
std::set<MenuRef>& Live() {
  static auto* live = new std::set<MenuRef>;
  return *live;
}

std::vector<MenuRef> g_bar;   // menus of the menu bar, left to right
std::vector<MenuRef> g_hier;  // hierarchical menus of the menu list
MenuRef g_help = nullptr;
// Item numbers for coming pop-ups in a scripted or offscreen run, used up from the front.
std::deque<int> g_popUpAnswers;
// True while a pop-up's own event loop runs. It stops ChooseFromQt from sending a command for a
// choice that PopUpMenuSelect returns, and stops the show handler from sending the menu events
// again.
bool g_inPopUp = false;

// Looks the address up without reading through it, so a reference to a disposed menu can be
// tested.
bool Ok(MenuRef m) { return m && Live().count(m) != 0; }

std::u16string Utf16(const std::string& utf8) {
  return QString::fromUtf8(utf8.c_str(), qsizetype(utf8.size())).toStdU16String();
}

std::u16string FromCF(CFStringRef s) {
  if (!s) return {};
  std::u16string out(size_t(CFStringGetLength(s)), u'\0');
  CFStringGetCharacters(s, CFRangeMake(0, CFIndex(out.size())),
                        reinterpret_cast<UniChar*>(out.data()));
  return out;
}

// The caller owns the new string and must release it.
CFStringRef ToCF(const std::u16string& s) {
  return CFStringCreateWithCharacters(nullptr, reinterpret_cast<const UniChar*>(s.data()),
                                      CFIndex(s.size()));
}

// Null for a stale menu, for item 0 and for numbers past the end. The pointer goes into the items
// vector, so it must not be used after items are inserted or deleted, or after an event that lets
// the program do so.
MenuItem* Item(MenuRef menu, MenuItemIndex item) {
  if (!Ok(menu) || item < 1 || item > menu->items.size()) return nullptr;
  return &menu->items[item - 1u];
}

// One field of an item, for the Set.../Get... calls of the item's command, reference constant,
// modifiers and key glyph.
template <typename Field, typename Value>
OSStatus SetItemField(MenuRef menu, MenuItemIndex item, Field MenuItem::*field, Value value) {
  MenuItem* i = Item(menu, item);
  if (!i) return menuItemNotFoundErr;
  i->*field = Field(value);
  return noErr;
}

template <typename Field, typename Out>
OSStatus GetItemField(MenuRef menu, MenuItemIndex item, Field MenuItem::*field, Out* out) {
  MenuItem* i = Item(menu, item);
  // A null out is reported the same way as a missing item.
  if (!i || !out) return menuItemNotFoundErr;
  *out = Out(i->*field);
  return noErr;
}

MenuRef NewMenuObject(MenuID id) {
  host::EnsureApplication();
  auto* m = new OpaqueMenuRef;
  m->id = id;
  m->target = host::NewEventTarget(GetApplicationEventTarget());
  Live().insert(m);
  return m;
}

void DestroyMenu(MenuRef m) {
  g_bar.erase(std::remove(g_bar.begin(), g_bar.end(), m), g_bar.end());
  g_hier.erase(std::remove(g_hier.begin(), g_hier.end(), m), g_hier.end());
  if (g_help == m) g_help = nullptr;
  // Direct links to the dying menu are cut here. Links by id stay and may later resolve to another
  // menu with that id.
  for (MenuRef other : Live())
    for (MenuItem& item : other->items)
      if (item.submenu == m) item.submenu = nullptr;
  // Taken out of the live set before the rest is torn down, so Ok already refuses it from here on.
  Live().erase(m);
  host::DisposeEventTarget(m->target);
  // The menu may be disposed of by a handler that runs inside this QMenu's own aboutToShow signal,
  // where deleting it at once would pull it from under Qt.
  if (m->qmenu) m->qmenu->deleteLater();
  delete m;
}

// A menu that an item opens: its own menu, else the hierarchical (or bar) menu with its id.
MenuRef SubmenuOf(const MenuItem& item) {
  if (item.submenu && Ok(item.submenu)) return item.submenu;
  if (item.submenuID == 0) return nullptr;
  // The hierarchical list comes first, so it wins when a bar menu has the same id.
  for (MenuRef m : g_hier)
    if (m->id == item.submenuID) return m;
  for (MenuRef m : g_bar)
    if (m->id == item.submenuID) return m;
  return nullptr;
}

// The menu and item that open `menu` as a sub-menu, searching the menu list.
bool ParentOf(MenuRef menu, MenuRef* parent, MenuItemIndex* index) {
  // menu must not be null, because SubmenuOf gives null for every plain item and the first of
  // those would match. The index handed back counts from 1.
  auto search = [&](const std::vector<MenuRef>& list) {
    for (MenuRef m : list)
      for (size_t i = 0; i < m->items.size(); ++i)
        if (SubmenuOf(m->items[i]) == menu) {
          *parent = m;
          *index = MenuItemIndex(i + 1);
          return true;
        }
    return false;
  };
  return search(g_bar) || search(g_hier) || (g_help && search({g_help}));
}

// Returns a copy, so callers can loop over it while event handlers change the lists. The order
// settles duplicates: bar menus come before hierarchical ones, and the help menu is last unless it
// was inserted into a list.
std::vector<MenuRef> MenuList() {
  std::vector<MenuRef> list = g_bar;
  list.insert(list.end(), g_hier.begin(), g_hier.end());
  if (g_help && std::find(list.begin(), list.end(), g_help) == list.end()) list.push_back(g_help);
  return list;
}

// --- Events ----------------------------------------------------------------------------------

void SendMenuEvent(MenuRef menu, EventKind kind, UInt32 context) {
  // The program's handlers run inside this call and may edit or dispose of the menu. Callers have
  // to test Ok again afterwards and look items up anew.
  if (!Ok(menu)) return;
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassMenu, kind, 0, kEventAttributeNone, &event);
  SetEventParameter(event, kEventParamDirectObject, typeMenuRef, sizeof(MenuRef), &menu);
  SetEventParameter(event, kEventParamMenuContext, typeMenuContext, sizeof(UInt32), &context);
  if (kind == kEventMenuOpening) {
    Boolean first = false;
    SetEventParameter(event, kEventParamMenuFirstOpen, typeBoolean, sizeof(Boolean), &first);
  }
  SendEventToEventTarget(event, menu->target);
  ReleaseEvent(event);
}

// --- Key equivalents -------------------------------------------------------------------------

// The key a glyph stands for, -1 for none.
int KeyOfGlyph(int16_t glyph) {
  switch (glyph) {
    case kMenuDeleteRightGlyph: return host::kMacKeyForwardDelete;
    case kMenuDeleteLeftGlyph: return host::kMacKeyDelete;
    case kMenuEscapeGlyph: return host::kMacKeyEscape;
    case kMenuReturnGlyph: return host::kMacKeyReturn;
    case kMenuEnterGlyph: return host::kMacKeyKeypadEnter;
    case kMenuTabRightGlyph: return host::kMacKeyTab;
    case kMenuSpaceGlyph: return host::kMacKeySpace;
    case kMenuLeftArrowGlyph: return host::kMacKeyLeft;
    case kMenuRightArrowGlyph: return host::kMacKeyRight;
    case kMenuUpArrowGlyph: return host::kMacKeyUp;
    case kMenuDownArrowGlyph: return host::kMacKeyDown;
    case kMenuPageUpGlyph: return host::kMacKeyPageUp;
    case kMenuPageDownGlyph: return host::kMacKeyPageDown;
    case kMenuF1Glyph: return host::kMacKeyF1;
    default: return -1;
  }
}

// The key an item answers to: a virtual key (>= 0) or a character.
struct ItemKey {
  // At most one of the two is set; with both at their defaults the item has no key.
  int virtualKey = -1;
  char16_t character = 0;
};

// A known glyph wins over a virtual key, and that over the command character: an item with 'A' and
// the Return glyph answers to Return. A glyph that KeyOfGlyph doesn't list is passed over.
ItemKey KeyOf(const MenuItem& item) {
  ItemKey key;
  int glyphKey = KeyOfGlyph(item.glyph);
  if (glyphKey >= 0) {
    key.virtualKey = glyphKey;
  } else if (item.virtualKey >= 0) {
    // 0x7F names no key of its own; it is the forward-delete character.
    key.virtualKey = item.virtualKey == 0x7F ? host::kMacKeyForwardDelete : item.virtualKey;
  } else if (item.cmdChar != 0) {
    // Only the low byte counts, and going through uint8_t keeps a negative value from filling the
    // high byte.
    key.character = char16_t(uint8_t(item.cmdChar));
  }
  return key;
}

bool HasKey(const MenuItem& item) {
  ItemKey k = KeyOf(item);
  return k.virtualKey >= 0 || k.character != 0;
}

UInt32 RequiredModifiers(const MenuItem& item) {
  UInt32 m = 0;
  // The Command bit works the other way round from the rest: modifiers of 0 give cmdKey, the shift
  // bit alone gives cmdKey and shiftKey, and the no-Command bit with the option bit gives
  // optionKey.
  if (!(item.modifiers & kMenuNoCommandModifier)) m |= cmdKey;
  if (item.modifiers & kMenuShiftModifier) m |= shiftKey;
  if (item.modifiers & kMenuOptionModifier) m |= optionKey;
  if (item.modifiers & kMenuControlModifier) m |= controlKey;
  return m;
}

// Changes ASCII letters only, so 'a' (97) becomes 'A' (65) while an accented letter stays as it
// is.
char16_t Upper(char16_t c) { return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c; }

// The character a key stands for on the Mac, for the arrows and editing keys whose menu items
// name a character (0x1E up arrow, 0x7F delete, 0x1B escape ...).
char16_t CharacterOfKey(int virtualKey) {
  switch (virtualKey) {
    case host::kMacKeyUp: return 0x1E;
    case host::kMacKeyDown: return 0x1F;
    case host::kMacKeyLeft: return 0x1C;
    case host::kMacKeyRight: return 0x1D;
    case host::kMacKeyForwardDelete: return 0x7F;
    case host::kMacKeyEscape: return 0x1B;
    case host::kMacKeyDelete: return 0x08;
    case host::kMacKeyReturn: return 0x0D;
    case host::kMacKeyTab: return 0x09;
    default: return 0;
  }
}

bool KeyMatches(const MenuItem& item, int virtualKey, char16_t character, UInt32 modifiers) {
  if (!HasKey(item) || item.separator) return false;
  // Bits outside these four, such as Caps Lock, are dropped so that they can't spoil a match. The
  // four must then agree exactly: Command-Shift-S doesn't trigger an item that asks for Command-S.
  UInt32 held = modifiers & (cmdKey | shiftKey | optionKey | controlKey);
  if (held != RequiredModifiers(item)) return false;
  ItemKey key = KeyOf(item);
  // When the item names a physical key, the typed character plays no part.
  if (key.virtualKey >= 0) return key.virtualKey == virtualKey;
  char16_t wanted = Upper(key.character);
  // Control codes mean arrows and editing keys. An item with 0x1E matches the up arrow by its key
  // code, or an event that carries 0x1E as its character.
  if (wanted < 0x20) return CharacterOfKey(virtualKey) == wanted || character == wanted;
  if (Upper(character) == wanted) return true;
  // A shifted key still matches its plain character ('=' for Shift-'=').
  if (virtualKey >= 0) {
    int qtKey = host::QtKeyFromMac(virtualKey);
    if (qtKey >= 0x20 && qtKey < 0x7f && Upper(char16_t(qtKey)) == wanted) return true;
  }
  return false;
}

// --- Qt menus --------------------------------------------------------------------------------

QString ShortcutText(const MenuItem& item) {
  if (!HasKey(item)) return {};
  ItemKey key = KeyOf(item);
  int qtKey = 0;
  if (key.virtualKey >= 0) {
    qtKey = host::QtKeyFromMac(key.virtualKey);
  } else {
    // Qt's key values for ASCII letters and digits are the uppercase character codes, so 'n'
    // becomes 0x4E, which is Qt::Key_N. The control codes have to be translated one by one.
    char16_t c = Upper(key.character);
    if (c == 0x1E) qtKey = Qt::Key_Up;
    else if (c == 0x1F) qtKey = Qt::Key_Down;
    else if (c == 0x1C) qtKey = Qt::Key_Left;
    else if (c == 0x1D) qtKey = Qt::Key_Right;
    else if (c == 0x7F) qtKey = Qt::Key_Delete;
    else if (c == 0x1B) qtKey = Qt::Key_Escape;
    else qtKey = int(c);
  }
  if (qtKey == 0) return {};
  int mods = host::QtModifiersFromMac(RequiredModifiers(item));
  QString text = QKeySequence(QKeyCombination(Qt::KeyboardModifiers(mods), Qt::Key(qtKey)))
                     .toString(QKeySequence::NativeText);
  // Without the prefix a keypad digit would read like the one in the main row; "Ctrl+5" becomes
  // "Ctrl+Num 5" here.
  if (key.virtualKey >= host::kMacKeyKeypadDecimal && key.virtualKey <= host::kMacKeyKeypad9)
    text.replace(QKeySequence(Qt::Key(qtKey)).toString(QKeySequence::NativeText),
                 QStringLiteral("Num ") + QKeySequence(Qt::Key(qtKey)).toString());
  return text;
}

QMenu* QtMenuOf(MenuRef menu);

void ChooseFromQt(MenuRef menu, MenuItemIndex index) {
  // The menu may have gone since its actions were built, because a QMenu is deleted only later;
  // hence the test of the captured reference.
  if (g_inPopUp || !Ok(menu)) return;
  host::SendMenuItemCommand(menu, index);
}

// Rebuilds the Qt actions of a menu from its items.
void Rebuild(MenuRef menu) {
  // Works down into sub-menus by recursion, so the links between menus must not form a loop.
  QMenu* q = QtMenuOf(menu);
  q->clear();
  q->setTitle(QString::fromStdU16String(menu->title));
  // The QMenu itself stays enabled. A disabled menu shows in its actions, each of which is greyed
  // below.
  q->setEnabled(true);
  for (size_t i = 0; i < menu->items.size(); ++i) {
    const MenuItem& item = menu->items[i];
    // Skipped rows still use up their number. If item 2 is hidden, item 3 is the second action but
    // carries 3 as its data, which is why item numbers are read from the data and not from the
    // action's place.
    if (item.attributes & kMenuItemAttrHidden) continue;
    if (item.separator) {
      q->addSeparator();
      continue;
    }
    QString text = QString::fromStdU16String(item.text);
    QString shortcut = ShortcutText(item);
    // The text after the tab is shown as the shortcut but not registered with Qt as one;
    // MatchMenuKey does the matching.
    if (!shortcut.isEmpty()) text += QLatin1Char('\t') + shortcut;
    QAction* action = nullptr;
    if (MenuRef sub = SubmenuOf(item)) {
      QMenu* subQ = QtMenuOf(sub);
      action = q->addMenu(subQ);
      action->setText(QString::fromStdU16String(item.text));
      Rebuild(sub);
    } else {
      action = q->addAction(text);
      MenuItemIndex index = MenuItemIndex(i + 1);
      QObject::connect(action, &QAction::triggered, [menu, index] { ChooseFromQt(menu, index); });
    }
    action->setData(int(i + 1));
    action->setEnabled(menu->enabled && item.enabled);
    // Any mark shows as a plain check, whatever its character.
    if (item.mark != noMark) {
      action->setCheckable(true);
      action->setChecked(true);
    }
  }
}

QMenu* QtMenuOf(MenuRef menu) {
  // On showing, the program first gets the opening event, then the populate event, and only then
  // are the actions rebuilt, so that its changes appear in the menu about to open. Ok is tested
  // between the steps because a handler may dispose of the menu.
  if (!menu->qmenu) {
    host::EnsureApplication();
    menu->qmenu = new QMenu;
    QObject::connect(menu->qmenu.data(), &QMenu::aboutToShow, [menu] {
      if (!Ok(menu) || g_inPopUp) return;
      SendMenuEvent(menu, kEventMenuOpening, kMenuContextMenuBarTracking);
      if (!Ok(menu)) return;
      SendMenuEvent(menu, kEventMenuPopulate, kMenuContextMenuBarTracking);
      if (Ok(menu)) Rebuild(menu);
    });
  }
  return menu->qmenu;
}

// The menu bar: a strip of its own across the top of the screen, above the program's windows.
class MenuBarWindow : public QWidget {
 public:
  // A tool window that neither takes focus nor activates when shown, so using the menus leaves the
  // program's front window active.
  MenuBarWindow()
      : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                             Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(QStringLiteral("Kantelo"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    bar_ = new QMenuBar(this);
    // Otherwise Qt could hand the menus to the desktop's own menu bar and leave this strip empty.
    bar_->setNativeMenuBar(false);
    layout->addWidget(bar_);
  }
  QMenuBar* bar() { return bar_; }
  int BarHeight() { return std::max(22, bar_->sizeHint().height()); }

 private:
  QMenuBar* bar_;
};

// Null until BarWindow is first called. Code that only asks about the bar or hides it tests this
// pointer, so as not to create the window.
MenuBarWindow* g_barWindow = nullptr;
bool g_barHidden = false;

MenuBarWindow* BarWindow() {
  if (!g_barWindow) {
    host::EnsureApplication();
    g_barWindow = new MenuBarWindow;
  }
  return g_barWindow;
}

void LayoutBarWindow() {
  MenuBarWindow* w = BarWindow();
  QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen a size of 1024 by 768 is assumed, so the bar still gets a usable width.
  QRect s = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
  w->setGeometry(s.left(), s.top(), s.width(), w->BarHeight());
}

// --- MENU resources --------------------------------------------------------------------------

bool ParseKeySpec(const std::string& spec, MenuItem* item, std::string* error) {
  // Takes the modifiers off the front of the text and reads the rest as a key name. If Command and
  // Shift were held and "s" remains, the item gets the shift bit and the character 'S'; without
  // Command, the no-Command bit is added. An unknown key leaves the item unchanged.
  std::string rest = spec;
  uint32_t held = host::TakeKeyModifiers(&rest);
  UInt8 mods = 0;
  if (held & shiftKey) mods |= kMenuShiftModifier;
  if (held & optionKey) mods |= kMenuOptionModifier;
  if (held & controlKey) mods |= kMenuControlModifier;
  if (!(held & cmdKey)) mods |= kMenuNoCommandModifier;
  int qtKey = 0;
  std::u16string text;
  bool keypad = false;
  if (!host::ParseKeyName(rest, &qtKey, &text, &keypad)) {
    *error = "unknown key '" + rest + "'";
    return false;
  }
  item->modifiers = mods;
  host::MacKeyStroke stroke = host::MacKeyFromQt(qtKey, text, keypad, false);
  // A single byte that isn't on the keypad is kept as a character. Longer names and keypad keys
  // have no character of their own to match, so they are kept as key codes.
  bool printable = !keypad && rest.size() == 1;
  if (printable) {
    item->cmdChar = CharParameter(Upper(char16_t(uint8_t(rest[0]))));
  } else {
    item->virtualKey = stroke.virtualKey;
    item->attributes |= kMenuItemAttrUseVirtualKey;
  }
  return true;
}

MenuRef ReadMenuResource(int id) {
  std::vector<host::ResourceLine> lines;
  std::string error;
  if (!host::ReadResourceText(FOUR_CHAR_CODE("MENU"), id, &lines, &error)) {
    // A resource that isn't there is reported by the null result alone; other errors are printed
    // too. The two are told apart by the words "no resource" in the message, so rewording it would
    // change what is printed.
    if (error.find("no resource") == std::string::npos)
      std::fprintf(stderr, "Kantelo: MENU %s\n", error.c_str());
    return nullptr;
  }
  std::u16string title;
  std::vector<MenuItem> items;
  bool enabled = true;
  for (const host::ResourceLine& line : lines) {
    auto fail = [&](const std::string& what) {
      std::fprintf(stderr, "Kantelo: MENU %d line %d: %s\n", id, line.lineNumber, what.c_str());
      return nullptr;
    };
    const std::string& key = line.Keyword();
    if (key == "title") {
      if (line.size() < 2 || line[1].kind != host::ResourceField::String)
        return fail("title needs a quoted text");
      title = Utf16(line[1].text);
      // Field 0 is the keyword and field 1 the quoted text, so options start at 2.
      for (size_t i = 2; i < line.size(); ++i) {
        if (line[i].IsWord("disabled")) enabled = false;
        else return fail("unknown option " + line[i].text);
      }
    } else if (key == "separator") {
      MenuItem item;
      item.separator = true;
      item.attributes |= kMenuItemAttrSeparator;
      items.push_back(item);
    } else if (key == "item") {
      if (line.size() < 2 || line[1].kind != host::ResourceField::String)
        return fail("item needs a quoted text");
      MenuItem item;
      item.text = Utf16(line[1].text);
      for (size_t i = 2; i < line.size(); ++i) {
        const host::ResourceField& f = line[i];
        long value = 0;
        if (f.IsWord("disabled")) {
          item.enabled = false;
        } else if (f.IsWord("checked")) {
          item.mark = checkMark;
        } else if (f.IsWord("hidden")) {
          item.attributes |= kMenuItemAttrHidden;
        } else if (f.IsWord("key") && i + 1 < line.size()) {
          std::string keyError;
          // The increment uses up the option's value, so that the loop doesn't read it as an
          // option. An option whose value is missing ends in the "unknown item option" branch.
          if (!ParseKeySpec(line[++i].text, &item, &keyError)) return fail(keyError);
        } else if (f.IsWord("command") && i + 1 < line.size() && line[i + 1].ToLong(&value)) {
          item.command = MenuCommand(value);
          ++i;
        } else if (f.IsWord("submenu") && i + 1 < line.size() && line[i + 1].ToLong(&value)) {
          item.submenuID = MenuID(value);
          ++i;
        } else {
          return fail("unknown item option " + f.text);
        }
      }
      items.push_back(item);
    } else {
      return fail("unknown entry '" + (key.empty() ? line[0].text : key) + "'");
    }
  }
  // Made only after every line has been read, so a mistake in the resource never leaves a
  // half-filled menu in the live set.
  MenuRef menu = NewMenuObject(MenuID(id));
  menu->title = title;
  menu->items = std::move(items);
  menu->enabled = enabled;
  menu->fromResource = true;
  return menu;
}

// --- Menu bar handles ------------------------------------------------------------------------

struct BarImage {
  // Start of the data in a menu bar handle. The MenuRefs follow directly, those of the bar first
  // and then the hierarchical ones.
  int32_t barCount;
  int32_t hierCount;
};

MenuBarHandle MakeBarHandle(const std::vector<MenuRef>& bar, const std::vector<MenuRef>& hier) {
  // With 8-byte pointers, three bar menus and two hierarchical ones need 8 + 5 * 8 = 48 bytes. The
  // handle stores bare references and doesn't keep the menus alive.
  Size size = Size(sizeof(BarImage) + (bar.size() + hier.size()) * sizeof(MenuRef));
  Handle h = NewHandle(size);
  if (!h) return nullptr;
  BarImage head{int32_t(bar.size()), int32_t(hier.size())};
  std::memcpy(*h, &head, sizeof head);
  char* p = *h + sizeof head;
  for (MenuRef m : bar) std::memcpy(p, &m, sizeof m), p += sizeof m;
  for (MenuRef m : hier) std::memcpy(p, &m, sizeof m), p += sizeof m;
  return h;
}

bool ReadBarHandle(MenuBarHandle h, std::vector<MenuRef>* bar, std::vector<MenuRef>* hier) {
  if (!h || GetHandleSize(h) < Size(sizeof(BarImage))) return false;
  BarImage head;
  std::memcpy(&head, *h, sizeof head);
  Size need = Size(sizeof head + size_t(head.barCount + head.hierCount) * sizeof(MenuRef));
  if (head.barCount < 0 || head.hierCount < 0 || GetHandleSize(h) < need) return false;
  const char* p = *h + sizeof head;
  for (int i = 0; i < head.barCount + head.hierCount; ++i) {
    MenuRef m;
    std::memcpy(&m, p, sizeof m);
    p += sizeof m;
    // Disposed menus still count in i, which keeps the split right: with barCount 2 and the first
    // menu gone, the second still goes to the bar.
    if (!Ok(m)) continue;  // disposed since
    (i < head.barCount ? bar : hier)->push_back(m);
  }
  return true;
}

}  // namespace

namespace host::internal {

// Climbs through the parents, so a child of the bar window counts as well. Any QMenu on the way
// counts too, pop-up menus included.
bool IsMenuBarWidget(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (w == g_barWindow) return true;
    if (qobject_cast<const QMenu*>(w)) return true;
  }
  return false;
}

// Makes the bar window if there is none yet, since the height comes from its QMenuBar.
int MenuBarHeight() { return BarWindow()->BarHeight(); }
bool MenuBarShown() { return !g_barHidden; }

QImage MenuBarPicture() {
  if (g_barHidden) return QImage();
  MenuBarWindow* w = BarWindow();
  return w->grab().toImage();
}

}  // namespace host::internal

// --- Menus ---------------------------------------------------------------------------------

MenuRef GetMenu(int16_t resourceID) {
  // Hands out the existing menu without adding a reference, so one release by any caller can end
  // it for all. The current id is compared: after SetMenuID, a resource menu is found under its
  // new number only.
  for (MenuRef m : Live())
    if (m->fromResource && m->id == resourceID) return m;
  return ReadMenuResource(resourceID);
}

MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle) {
  MenuRef m = NewMenuObject(menuID);
  m->title = host::PascalToUtf16(menuTitle);
  return m;
}

// The attributes are accepted but not kept.
OSStatus CreateNewMenu(MenuID menuID, MenuAttributes, MenuRef* outMenu) {
  if (!outMenu) return paramErr;
  *outMenu = NewMenuObject(menuID);
  return noErr;
}

// Gives up one reference; a menu that was retained elsewhere lives on.
void DisposeMenu(MenuRef menu) { ReleaseMenu(menu); }

OSStatus RetainMenu(MenuRef menu) {
  if (!Ok(menu)) return paramErr;
  ++menu->refs;
  return noErr;
}

OSStatus ReleaseMenu(MenuRef menu) {
  if (!Ok(menu)) return paramErr;
  if (--menu->refs <= 0) DestroyMenu(menu);
  return noErr;
}

MenuID GetMenuID(MenuRef menu) { return Ok(menu) ? menu->id : 0; }
void SetMenuID(MenuRef menu, MenuID menuID) {
  if (Ok(menu)) menu->id = menuID;
}

OSStatus SetMenuTitleWithCFString(MenuRef menu, CFStringRef title) {
  if (!Ok(menu)) return paramErr;
  menu->title = FromCF(title);
  return noErr;
}

OSStatus CopyMenuTitleAsCFString(MenuRef menu, CFStringRef* outTitle) {
  // On success the caller owns the string in outTitle.
  if (!Ok(menu) || !outTitle) return paramErr;
  *outTitle = ToCF(menu->title);
  return noErr;
}

UInt16 CountMenuItems(MenuRef menu) { return Ok(menu) ? UInt16(menu->items.size()) : 0; }

void InsertMenu(MenuRef menu, MenuID beforeID) {
  if (!Ok(menu)) return;
  if (beforeID == hierMenu) {
    if (std::find(g_hier.begin(), g_hier.end(), menu) == g_hier.end()) g_hier.push_back(menu);
    return;
  }
  if (std::find(g_bar.begin(), g_bar.end(), menu) != g_bar.end()) return;
  // An id that isn't in the bar gives end(), so the menu goes last. With ids 1, 2 and 3 in the
  // bar, inserting before 2 puts it second. A menu already in the bar keeps its place, and the
  // change shows at the next DrawMenuBar.
  auto it = std::find_if(g_bar.begin(), g_bar.end(), [&](MenuRef m) { return m->id == beforeID; });
  g_bar.insert(beforeID == 0 ? g_bar.end() : it, menu);
}

void DeleteMenu(MenuID menuID) {
  // Removes one menu from the lists, looking in the bar first, and leaves the menu itself alive
  // for its owner to release.
  auto bar = std::find_if(g_bar.begin(), g_bar.end(), [&](MenuRef m) { return m->id == menuID; });
  if (bar != g_bar.end()) {
    g_bar.erase(bar);
    return;
  }
  auto hier = std::find_if(g_hier.begin(), g_hier.end(), [&](MenuRef m) { return m->id == menuID; });
  if (hier != g_hier.end()) g_hier.erase(hier);
}

MenuRef GetMenuHandle(MenuID menuID) {
  for (MenuRef m : MenuList())
    if (m->id == menuID) return m;
  return nullptr;
}

// --- Menu bars -----------------------------------------------------------------------------

MenuBarHandle GetNewMBar(int16_t menuBarID) {
  std::vector<host::ResourceLine> lines;
  std::string error;
  if (!host::ReadResourceText(FOUR_CHAR_CODE("MBAR"), menuBarID, &lines, &error)) {
    if (error.find("no resource") == std::string::npos)
      std::fprintf(stderr, "Kantelo: MBAR %s\n", error.c_str());
    return nullptr;
  }
  std::vector<MenuRef> menus;
  for (const host::ResourceLine& line : lines) {
    long id = 0;
    if (line.Keyword() != "menu" || line.size() != 2 || !line[1].ToLong(&id)) {
      std::fprintf(stderr, "Kantelo: MBAR %d line %d: expected 'menu ID'\n", menuBarID,
                   line.lineNumber);
      return nullptr;
    }
    // Menus made here stay alive if a later line fails; the next GetMenu finds them again.
    MenuRef m = GetMenu(int16_t(id));
    if (!m) {
      std::fprintf(stderr, "Kantelo: MBAR %d names MENU %ld, which does not exist\n", menuBarID, id);
      return nullptr;
    }
    menus.push_back(m);
  }
  // Only describes the bar: SetMenuBar has to install it and DrawMenuBar to show it.
  return MakeBarHandle(menus, {});
}

void SetMenuBar(MenuBarHandle menuList) {
  std::vector<MenuRef> bar, hier;
  // A damaged handle leaves the present bar alone. On success the handle still belongs to the
  // caller, and the menus it replaces are not released.
  if (!ReadBarHandle(menuList, &bar, &hier)) return;
  g_bar = bar;
  g_hier = hier;
}

// A snapshot for the caller to dispose of. Handing it to SetMenuBar later restores both lists,
// less the menus disposed of in between.
MenuBarHandle GetMenuBar() { return MakeBarHandle(g_bar, g_hier); }

OSStatus DisposeMenuBar(MenuBarHandle menuList) {
  if (!menuList) return paramErr;
  DisposeHandle(menuList);
  return noErr;
}

void ClearMenuBar() {
  // The help menu is held apart from the lists, so it outlasts this.
  g_bar.clear();
  g_hier.clear();
}

void DrawMenuBar() {
  MenuBarWindow* w = BarWindow();
  QMenuBar* bar = w->bar();
  // Drops the bar's actions only; the QMenus belong to their menu objects and are added again
  // below.
  bar->clear();
  std::vector<MenuRef> shown = g_bar;
  if (g_help && !g_help->items.empty()) shown.push_back(g_help);
  for (MenuRef m : shown) {
    Rebuild(m);
    QMenu* q = QtMenuOf(m);
    QAction* a = bar->addMenu(q);
    a->setEnabled(m->enabled);
  }
  // Done after filling, because the height depends on what the bar holds.
  LayoutBarWindow();
  // A hidden bar is rebuilt all the same but stays hidden until ShowMenuBar.
  if (!g_barHidden && !w->isVisible()) w->show();
}

void InvalMenuBar() { DrawMenuBar(); }

void HiliteMenu(MenuID) {}

void HideMenuBar() {
  g_barHidden = true;
  if (g_barWindow) g_barWindow->hide();
}

void ShowMenuBar() {
  g_barHidden = false;
  DrawMenuBar();
}

Boolean IsMenuBarVisible() { return !g_barHidden; }

// --- Items ---------------------------------------------------------------------------------

namespace {

// Classic item text: "(" disables, "!x" marks, "/x" is the Command key, "-" alone separates.
MenuItem ParseClassicItem(const std::u16string& text) {
  // "(Save/S" gives a disabled item "Save" with the key 'S'. The character after '^' is dropped
  // along with it.
  MenuItem item;
  if (text == u"-" || text == u"(-") {
    item.separator = true;
    item.attributes |= kMenuItemAttrSeparator;
    item.enabled = false;
    return item;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c == u'(' ) {
      item.enabled = false;
    } else if ((c == u'/' || c == u'!' || c == u'^') && i + 1 < text.size()) {
      char16_t v = text[++i];
      if (c == u'/') item.cmdChar = CharParameter(Upper(v));
      if (c == u'!') item.mark = CharParameter(v);
    } else if (c == u'<' && i + 1 < text.size()) {
      ++i;  // style codes are not shown
    } else {
      item.text += c;
    }
  }
  return item;
}

// Takes the text literally, unlike ParseClassicItem: "Save/S" is shown in full. An empty text, a
// lone "-" or the separator attribute makes a separator, whose text is dropped.
MenuItem TextItem(const std::u16string& text, MenuItemAttributes attributes, MenuCommand command) {
  MenuItem item;
  item.text = text;
  item.command = command;
  item.attributes = attributes;
  if (text.empty() || text == u"-" || (attributes & kMenuItemAttrSeparator)) {
    item.separator = true;
    item.attributes |= kMenuItemAttrSeparator;
    item.text.clear();
  }
  if (attributes & kMenuItemAttrDisabled) item.enabled = false;
  return item;
}

// after is the number of items that stay in front: 0 inserts at the top, and 99 in a menu of three
// is cut to 3 and appends.
void InsertItems(MenuRef menu, size_t after, const std::vector<MenuItem>& items) {
  after = std::min(after, menu->items.size());
  menu->items.insert(menu->items.begin() + long(after), items.begin(), items.end());
}

std::vector<std::u16string> SplitClassic(const std::u16string& data) {
  std::vector<std::u16string> parts;
  std::u16string current;
  for (char16_t c : data) {
    if (c == u';' || c == u'\r') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // The last part is added even when empty, so "Cut;" gives "Cut" and an empty text, and an empty
  // string gives one empty text.
  parts.push_back(current);
  return parts;
}

}  // namespace

void AppendMenu(MenuRef menu, ConstStr255Param data) {
  if (!Ok(menu)) return;
  std::vector<MenuItem> items;
  for (const std::u16string& part : SplitClassic(host::PascalToUtf16(data))) items.push_back(ParseClassicItem(part));
  InsertItems(menu, menu->items.size(), items);
}

void InsertMenuItem(MenuRef menu, ConstStr255Param itemString, MenuItemIndex afterItem) {
  if (!Ok(menu)) return;
  std::vector<MenuItem> items;
  for (const std::u16string& part : SplitClassic(host::PascalToUtf16(itemString)))
    items.push_back(ParseClassicItem(part));
  InsertItems(menu, afterItem, items);
}

OSStatus AppendMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemAttributes attributes,
                                        MenuCommand commandID, MenuItemIndex* outNewItem) {
  if (!Ok(menu)) return paramErr;
  menu->items.push_back(TextItem(FromCF(text), attributes, commandID));
  if (outNewItem) *outNewItem = MenuItemIndex(menu->items.size());
  return noErr;
}

OSStatus InsertMenuItemTextWithCFString(MenuRef menu, CFStringRef text, MenuItemIndex afterItem,
                                        MenuItemAttributes attributes, MenuCommand commandID) {
  if (!Ok(menu)) return paramErr;
  InsertItems(menu, afterItem, {TextItem(FromCF(text), attributes, commandID)});
  return noErr;
}

void DeleteMenuItem(MenuRef menu, MenuItemIndex item) {
  if (!Item(menu, item)) return;
  menu->items.erase(menu->items.begin() + (item - 1));
}

OSStatus DeleteMenuItems(MenuRef menu, MenuItemIndex firstItem, ItemCount numItems) {
  if (!Ok(menu) || firstItem < 1) return paramErr;
  size_t first = firstItem - 1u;
  if (first >= menu->items.size()) return menuItemNotFoundErr;
  // Cut off at the end of the menu: with five items, deleting 10 from item 4 gives first 3 and
  // last 5, so items 4 and 5 go.
  size_t last = std::min(menu->items.size(), first + numItems);
  menu->items.erase(menu->items.begin() + long(first), menu->items.begin() + long(last));
  return noErr;
}

OSStatus DeleteMenuItemsFromIndex(MenuRef menu, MenuItemIndex firstItem) {
  if (!Ok(menu) || firstItem < 1) return paramErr;
  // Starting past the last item deletes nothing and still succeeds, whereas DeleteMenuItems
  // reports menuItemNotFoundErr there.
  if (firstItem - 1u < menu->items.size())
    menu->items.erase(menu->items.begin() + (firstItem - 1), menu->items.end());
  return noErr;
}

void SetMenuItemText(MenuRef menu, MenuItemIndex item, ConstStr255Param itemString) {
  // The text is taken as it is, without the metacharacters that AppendMenu understands.
  if (MenuItem* i = Item(menu, item)) i->text = host::PascalToUtf16(itemString);
}

void GetMenuItemText(MenuRef menu, MenuItemIndex item, Str255 itemString) {
  if (!itemString) return;
  // Set first, so that a missing item yields an empty string and not old contents.
  itemString[0] = 0;
  if (MenuItem* i = Item(menu, item)) host::Utf16ToPascal(i->text, itemString);
}

OSStatus SetMenuItemTextWithCFString(MenuRef menu, MenuItemIndex item, CFStringRef text) {
  MenuItem* i = Item(menu, item);
  if (!i) return menuItemNotFoundErr;
  i->text = FromCF(text);
  return noErr;
}

OSStatus CopyMenuItemTextAsCFString(MenuRef menu, MenuItemIndex item, CFStringRef* outText) {
  MenuItem* i = Item(menu, item);
  if (!i || !outText) return menuItemNotFoundErr;
  *outText = ToCF(i->text);
  return noErr;
}

void EnableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (!Ok(menu)) return;
  // Item 0 stands for the menu as a whole. The items keep their own flags, so enabling the menu
  // again brings back their former states.
  if (item == 0)
    menu->enabled = true;
  else if (MenuItem* i = Item(menu, item))
    i->enabled = true;
}

void DisableMenuItem(MenuRef menu, MenuItemIndex item) {
  if (!Ok(menu)) return;
  if (item == 0)
    menu->enabled = false;
  else if (MenuItem* i = Item(menu, item))
    i->enabled = false;
}

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
  if (!Ok(menu)) return false;
  if (item == 0) return menu->enabled;
  MenuItem* i = Item(menu, item);
  return i && i->enabled && menu->enabled;
}

void CheckMenuItem(MenuRef menu, MenuItemIndex item, Boolean checked) {
  if (MenuItem* i = Item(menu, item)) i->mark = checked ? checkMark : noMark;
}

void SetItemMark(MenuRef menu, MenuItemIndex item, CharParameter markChar) {
  if (MenuItem* i = Item(menu, item)) i->mark = markChar;
}

void GetItemMark(MenuRef menu, MenuItemIndex item, CharParameter* markChar) {
  if (!markChar) return;
  MenuItem* i = Item(menu, item);
  *markChar = i ? i->mark : CharParameter(noMark);
}

OSStatus SetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand commandID) {
  return SetItemField(menu, item, &MenuItem::command, commandID);
}

OSStatus GetMenuItemCommandID(MenuRef menu, MenuItemIndex item, MenuCommand* outCommandID) {
  return GetItemField(menu, item, &MenuItem::command, outCommandID);
}

OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, UInt32 refCon) {
  return SetItemField(menu, item, &MenuItem::refCon, refCon);
}

OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, UInt32* outRefCon) {
  return GetItemField(menu, item, &MenuItem::refCon, outRefCon);
}

OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes setThese,
                                  MenuItemAttributes clearThese) {
  MenuItem* i = Item(menu, item);
  if (!i) return menuItemNotFoundErr;
  // Clearing comes after setting, so a bit named in both ends up clear; the enabled flag below
  // follows the same order.
  i->attributes = (i->attributes | setThese) & ~clearThese;
  if (setThese & kMenuItemAttrDisabled) i->enabled = false;
  if (clearThese & kMenuItemAttrDisabled) i->enabled = true;
  // Derived anew, since either mask may have changed the separator bit.
  i->separator = (i->attributes & kMenuItemAttrSeparator) != 0;
  return noErr;
}

// The disabled bit is taken from enabled and not from the stored attributes, because
// EnableMenuItem and DisableMenuItem change only that field.
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes) {
  MenuItem* i = Item(menu, item);
  if (!i || !outAttributes) return menuItemNotFoundErr;
  *outAttributes = (i->attributes & ~kMenuItemAttrDisabled) | (i->enabled ? 0u : UInt32(kMenuItemAttrDisabled));
  return noErr;
}

void SetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter cmdChar) {
  MenuItem* i = Item(menu, item);
  if (!i) return;
  if (cmdChar == hMenuCmd) return;  // the hierarchical marker, set through SetItemMark
  i->cmdChar = cmdChar;
}

void GetItemCmd(MenuRef menu, MenuItemIndex item, CharParameter* cmdChar) {
  if (!cmdChar) return;
  MenuItem* i = Item(menu, item);
  *cmdChar = i ? i->cmdChar : 0;
}

OSStatus SetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8 modifiers) {
  return SetItemField(menu, item, &MenuItem::modifiers, modifiers);
}

OSStatus GetMenuItemModifiers(MenuRef menu, MenuItemIndex item, UInt8* outModifiers) {
  return GetItemField(menu, item, &MenuItem::modifiers, outModifiers);
}

OSStatus SetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t glyph) {
  return SetItemField(menu, item, &MenuItem::glyph, glyph);
}

OSStatus GetMenuItemKeyGlyph(MenuRef menu, MenuItemIndex item, int16_t* outGlyph) {
  return GetItemField(menu, item, &MenuItem::glyph, outGlyph);
}

OSStatus SetMenuItemVirtualKey(MenuRef menu, MenuItemIndex item, UInt16 virtualKey) {
  MenuItem* i = Item(menu, item);
  if (!i) return menuItemNotFoundErr;
  // 0 is a real key code, which is why "not set" is -1. A known glyph on the item still wins over
  // this key.
  i->virtualKey = virtualKey;
  i->attributes |= kMenuItemAttrUseVirtualKey;
  return noErr;
}

OSStatus SetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID hierID) {
  MenuItem* i = Item(menu, item);
  if (!i) return menuItemNotFoundErr;
  i->submenuID = hierID;
  // Otherwise SubmenuOf would go on using the old direct link and ignore the new id.
  i->submenu = nullptr;
  return noErr;
}

OSStatus GetMenuItemHierarchicalID(MenuRef menu, MenuItemIndex item, MenuID* outHierID) {
  MenuItem* i = Item(menu, item);
  if (!i || !outHierID) return menuItemNotFoundErr;
  *outHierID = i->submenu ? i->submenu->id : i->submenuID;
  return noErr;
}

OSStatus SetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef hierMenu) {
  MenuItem* i = Item(menu, item);
  if (!i) return menuItemNotFoundErr;
  // A null or stale menu removes the link, by pointer and by id, and counts as success.
  i->submenu = Ok(hierMenu) ? hierMenu : nullptr;
  i->submenuID = i->submenu ? i->submenu->id : 0;
  return noErr;
}

OSStatus GetMenuItemHierarchicalMenu(MenuRef menu, MenuItemIndex item, MenuRef* outHierMenu) {
  MenuItem* i = Item(menu, item);
  if (!i || !outHierMenu) return menuItemNotFoundErr;
  *outHierMenu = SubmenuOf(*i);
  return noErr;
}

namespace {

// Finds the item that is number wanted, from 1, among those with the command; separators don't
// count. With a start menu the search covers it and all menus below it, otherwise the menu list.
// The outputs are written only on success.
bool FindCommand(MenuRef start, MenuCommand commandID, UInt32 wanted, MenuRef* outMenu,
                 MenuItemIndex* outIndex) {
  std::vector<MenuRef> search;
  if (start) {
    // The menu and the menus below it.
    std::vector<MenuRef> stack{start};
    std::set<MenuRef> seen;
    while (!stack.empty()) {
      MenuRef m = stack.back();
      stack.pop_back();
      // The seen set ends loops between menus and keeps a menu that several items open from being
      // counted twice.
      if (!Ok(m) || !seen.insert(m).second) continue;
      search.push_back(m);
      // The stack is emptied from the back, so of two sub-menus the later one is searched first.
      // This matters when several items share a command.
      for (const MenuItem& item : m->items)
        if (MenuRef sub = SubmenuOf(item)) stack.push_back(sub);
    }
  } else {
    search = MenuList();
  }
  UInt32 found = 0;
  for (MenuRef m : search) {
    for (size_t i = 0; i < m->items.size(); ++i) {
      if (m->items[i].command != commandID || m->items[i].separator) continue;
      // With wanted 2, the first match only raises the count and the second is returned.
      if (++found == wanted) {
        if (outMenu) *outMenu = m;
        if (outIndex) *outIndex = MenuItemIndex(i + 1);
        return true;
      }
    }
  }
  return false;
}

}  // namespace

OSStatus GetIndMenuItemWithCommandID(MenuRef menu, MenuCommand commandID, UInt32 itemIndex,
                                     MenuRef* outMenu, MenuItemIndex* outIndex) {
  // 0 is what items without a command carry, so searching for it would find those.
  if (commandID == 0) return menuCommandNotFound;
  return FindCommand(menu, commandID, std::max<UInt32>(1, itemIndex), outMenu, outIndex)
             ? OSStatus(noErr)
             : OSStatus(menuCommandNotFound);
}

void EnableMenuCommand(MenuRef menu, MenuCommand commandID) {
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  // Changes the first match only; if there is none, nothing happens and the caller isn't told.
  if (FindCommand(menu, commandID, 1, &m, &i)) EnableMenuItem(m, i);
}

void DisableMenuCommand(MenuRef menu, MenuCommand commandID) {
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  if (FindCommand(menu, commandID, 1, &m, &i)) DisableMenuItem(m, i);
}

Boolean IsMenuCommandEnabled(MenuRef menu, MenuCommand commandID) {
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  return FindCommand(menu, commandID, 1, &m, &i) && IsMenuItemEnabled(m, i);
}

OSStatus SetMenuCommandMark(MenuRef menu, MenuCommand commandID, UniChar markCharacter) {
  MenuRef m = nullptr;
  MenuItemIndex i = 0;
  if (!FindCommand(menu, commandID, 1, &m, &i)) return menuCommandNotFound;
  SetItemMark(m, i, CharParameter(markCharacter));
  return noErr;
}

// --- Choosing ------------------------------------------------------------------------------

SInt32 PopUpMenuSelect(MenuRef menu, int16_t top, int16_t left, int16_t popUpItem) {
  if (!Ok(menu)) return 0;
  // Sent before anything is chosen or shown, so that the program can fill the menu; the items are
  // only looked at after both events.
  SendMenuEvent(menu, kEventMenuOpening, kMenuContextPopUp);
  SendMenuEvent(menu, kEventMenuPopulate, kMenuContextPopUp);
  if (!Ok(menu)) return 0;
  if (host::script::Running() || host::IsOffscreen()) {
    // No person to choose: a script's answer, or nothing.
    if (g_popUpAnswers.empty()) return 0;
    int item = g_popUpAnswers.front();
    g_popUpAnswers.pop_front();
    // The range has to be tested as well, because IsMenuItemEnabled takes 0 as the whole menu and
    // sees only the low 16 bits of the number. A refused answer has already been taken from the
    // queue.
    if (!IsMenuItemEnabled(menu, MenuItemIndex(item)) || item < 1 ||
        size_t(item) > menu->items.size())
      return 0;
    // The menu's id goes in the high half and the item in the low half: item 3 of menu 128 gives
    // 0x00800003.
    return (SInt32(menu->id) << 16) | (item & 0xFFFF);
  }
  Rebuild(menu);
  QMenu* q = QtMenuOf(menu);
  QAction* under = nullptr;
  for (QAction* a : q->actions())
    if (a->data().toInt() == popUpItem) under = a;
  g_inPopUp = true;
  QAction* chosen = q->exec(QPoint(left, top), under);
  g_inPopUp = false;
  // The program's own code can run during exec, so the menu may be gone by now.
  if (!chosen || !Ok(menu)) return 0;
  // The chosen action may lie in a sub-menu.
  for (MenuRef m : Live()) {
    if (!m->qmenu) continue;
    // The menu whose actions hold the choice supplies the id, so a choice in a sub-menu is
    // reported under that sub-menu's id, not the pop-up's.
    if (m->qmenu->actions().contains(chosen))
      return (SInt32(m->id) << 16) | (chosen->data().toInt() & 0xFFFF);
  }
  return 0;
}

OSStatus HMGetHelpMenu(MenuRef* outHelpMenu, MenuItemIndex* outFirstCustomItemIndex) {
  // Made at the first request and then shared, without a new reference for the caller.
  if (!g_help) {
    g_help = NewMenuObject(kHMHelpMenuID);
    g_help->title = u"Help";
  }
  if (outHelpMenu) *outHelpMenu = g_help;
  // One past the present items, so 1 while the menu is empty.
  if (outFirstCustomItemIndex) *outFirstCustomItemIndex = MenuItemIndex(g_help->items.size() + 1);
  return noErr;
}

namespace {

// Sends the command-process event to the focus (the front window, then the application); a
// command chosen from a menu also carries the menu context.
OSStatus SendCommandEvent(const HICommand& command, bool fromMenu) {
  EventRef event = nullptr;
  CreateEvent(nullptr, kEventClassCommand, kEventCommandProcess, 0, kEventAttributeUserEvent, &event);
  SetEventParameter(event, kEventParamDirectObject, typeHICommand, sizeof(command), &command);
  if (fromMenu) {
    UInt32 context = kMenuContextMenuBar;
    SetEventParameter(event, kEventParamMenuContext, typeMenuContext, sizeof(context), &context);
  }
  OSStatus status = SendEventToEventTarget(event, GetUserFocusEventTarget());
  ReleaseEvent(event);
  return status;
}

}  // namespace

namespace host {

OSStatus SendMenuItemCommand(MenuRef menu, MenuItemIndex item) {
  MenuItem* i = Item(menu, item);
  // Only the item's existence is tested. Whether it is enabled or a separator is for the caller to
  // check first.
  if (!i) return menuItemNotFoundErr;
  HICommand command;
  command.attributes = kHICommandFromMenu;
  command.commandID = i->command;
  command.menu.menuRef = menu;
  command.menu.menuItemIndex = item;
  return SendCommandEvent(command, true);
}

OSStatus SendCommand(MenuCommand commandID) {
  HICommand command;
  command.commandID = commandID;
  return SendCommandEvent(command, false);
}

bool ChooseMenuCommand(long number, std::string* error) {
  auto fail = [&](const std::string& what) {
    if (error) *error = what;
    return false;
  };
  if (internal::ModalWindowInFront())
    return fail("menu command " + std::to_string(number) + ": a modal window is in front");
  MenuRef menu = nullptr;
  MenuItemIndex index = 0;
  // Numbers in this range are first read as menu id times 100 plus item: 12803 is item 3 of menu
  // 128. If that menu or item doesn't exist, the number is tried as a command code below.
  if (number >= 12800 && number <= 32767 * 100L + 99) {
    MenuRef m = GetMenuHandle(MenuID(number / 100));
    if (m && number % 100 >= 1 && size_t(number % 100) <= m->items.size()) {
      menu = m;
      index = MenuItemIndex(number % 100);
    }
  }
  if (!menu && !FindCommand(nullptr, MenuCommand(number), 1, &menu, &index))
    return fail("menu command " + std::to_string(number) + ": no such item in the menu bar");
  if (menu->items[index - 1u].separator)
    return fail("menu command " + std::to_string(number) + " is a separator");
  // Open the menus on the way as a person would: parents first.
  std::vector<MenuRef> path{menu};
  // parentItems[i] is the item of path[i] that opens path[i + 1], so this list is one shorter than
  // path.
  std::vector<MenuItemIndex> parentItems;
  MenuRef parent = nullptr;
  MenuItemIndex parentItem = 0;
  // The limit of 8 menus also ends the climb when sub-menus link back to each other.
  for (MenuRef m = menu; ParentOf(m, &parent, &parentItem) && path.size() < 8; m = parent) {
    path.insert(path.begin(), parent);
    parentItems.insert(parentItems.begin(), parentItem);
  }
  for (MenuRef m : path) {
    SendMenuEvent(m, kEventMenuOpening, kMenuContextMenuBarTracking);
    SendMenuEvent(m, kEventMenuPopulate, kMenuContextMenuBarTracking);
    if (!Ok(m)) return fail("menu command " + std::to_string(number) + ": the menu went away");
  }
  // Checked only after the events, because a program may enable or disable its items while
  // handling them. One disabled step on the way makes the item unreachable.
  for (size_t i = 0; i + 1 < path.size(); ++i)
    if (!IsMenuItemEnabled(path[i], parentItems[i]))
      return fail("menu command " + std::to_string(number) + " is disabled (its menu is)");
  if (!IsMenuItemEnabled(menu, index))
    return fail("menu command " + std::to_string(number) + " is disabled");
  // The status is dropped: true means that the command was sent, not that a handler took it.
  SendMenuItemCommand(menu, index);
  return true;
}

bool MatchMenuKey(int macVirtualKey, char16_t character, UInt32 macModifiers) {
  std::vector<MenuRef> menus = MenuList();
  // Items may get their keys and states only while the program handles this event, so all menus
  // are populated before any is compared. The list is then fetched again, since handlers may have
  // changed it.
  for (MenuRef m : menus) SendMenuEvent(m, kEventMenuPopulate, kMenuContextKeyMatching);
  for (MenuRef m : MenuList()) {
    for (size_t i = 0; i < m->items.size(); ++i) {
      const MenuItem& item = m->items[i];
      if (!KeyMatches(item, macVirtualKey, character, macModifiers)) continue;
      MenuRef parent = nullptr;
      MenuItemIndex parentItem = 0;
      // A menu in the bar or the help menu can be opened directly. A hierarchical one counts only
      // if the item that opens it, and the menu which holds that item, are enabled.
      bool reachable = std::find(g_bar.begin(), g_bar.end(), m) != g_bar.end() || m == g_help ||
                       (ParentOf(m, &parent, &parentItem) && IsMenuItemEnabled(parent, parentItem));
      // The search goes on after a disabled match, so a later item with the same key can still
      // take it.
      if (!reachable || !IsMenuItemEnabled(m, MenuItemIndex(i + 1))) continue;
      SendMenuItemCommand(m, MenuItemIndex(i + 1));
      // Returns at once, because the command's handler may have changed the menus this loop is
      // walking through.
      return true;
    }
  }
  return false;
}

// item counts from 1. PopUpMenuSelect reads the queue only in a scripted or offscreen run.
void QueuePopUpAnswer(int item) { g_popUpAnswers.push_back(item); }

std::vector<MenuRef> MenuBarMenus() { return g_bar; }

}  // namespace host

// The target belongs to the menu and is disposed of with it, so it must not be kept longer.
EventTargetRef GetMenuEventTarget(MenuRef inMenu) { return Ok(inMenu) ? inMenu->target : nullptr; }

// Drops leftover answers, which would otherwise be given to the next pop-ups.
void host::script::ClearPopUpAnswers() { g_popUpAnswers.clear(); }
