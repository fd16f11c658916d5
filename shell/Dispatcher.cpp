// The application event handler: commands, menu enabling and key equivalents, the recent-file
// items of the file menus, activation, and the reading task's own events.
#include <cstring>

#include "dialogs/FindReplaceDlg.h"
#include "dialogs/PageListDlg.h"
#include "dialogs/HNPStyleDlg.h"
#include "dialogs/InstSetupDlg.h"
#include "dialogs/ZoomDlg.h"
#include "document/OpenFiles.h"
#include "document/ShellHooks.h"
#include "document/ManuscriptFile.h"
#include "document/UndoRing.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "platform/File.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "records/ScoreDocument.h"
#include "shell/Dispatchers.h"
#include "shell/Preferences.h"
#include "shell/Shell.h"
#include "shell/StepHooks.h"

namespace {

// The commands that create marks, lines and texts: the action and its argument.
struct CreationCommand {
  // The menu's number times 100 plus the item's position, the form ProcessCommand builds: 20904 is
  // item 4 of menu 209.
  unsigned command;
  CommandAction* action;
  // Handed to the action unchanged, so its meaning depends on the action: 0 is passed to
  // CreateNoteMark, CreateLine and CreateStaffText alike.
  int argument;
};
// The order of the rows is free, but a command must stand here once only, since the first match
// wins. A command that an earlier branch of RunCommand tests would never get as far as this table.
const CreationCommand kCreationCommands[] = {
    {20904, &CreateNoteMark, 0},    {20906, &CreateNoteMark, 1},    {20907, &CreateNoteMark, 2},
    // Menu 227: crescendo, diminuendo, slur below, slur above, first-time ending.
    {22701, &CreateLine, 0},        {22702, &CreateLine, 1},        {22703, &CreateLine, 2},
    {22704, &CreateLine, 3},        {22705, &CreateLine, 4},
    // Menu 228: page texts (title, subtitle, composer, lyricist, copyright) and staff texts.
    {22801, &CreateSystemText, 5},  {22802, &CreateSystemText, 6},  {22803, &CreateStaffText, 2},
    {22804, &CreateSystemText, 7},  {22805, &CreateSystemText, 8},  {22806, &CreateSystemText, 9},
    {22807, &CreateStaffText, 0},   {22809, &CreateStaffText, 3},   {22810, &CreateStaffText, 1},
    {22811, &CreateStaffText, 4},   {22812, &CreateStaffText, 256},
};

// A linear search of the table. The pointer leads into static storage and stays valid. Null tells
// RunCommand, which uses the result as the condition of a branch, to go on with its later tests.
const CreationCommand* creationCommand(unsigned command) {
  for (const CreationCommand& c : kCreationCommands)
    if (c.command == command) return &c;
  return nullptr;
}

// Something is selected in an editable score with pages.
bool Selected() { return NumPages > 0 && !uneditable && scoreSelectionExists(); }

void Enable(unsigned command, bool on) { EnableMenuItem(command, on); }

// The item is the last two digits of the command: 24901 sets item 1. The caller must pass the menu
// that the leading digits name, because the two are not compared. Carbon implies the Command key
// in a key equivalent unless kMenuNoCommandModifier is among the modifiers.
void KeyEquivalent(MenuRef menu, unsigned command, UInt8 modifiers, CharParameter ch) {
  MenuItemIndex item = MenuItemIndex(command % 100);
  SetItemCmd(menu, item, ch);
  SetMenuItemModifiers(menu, item, modifiers);
}

// A key equivalent given by its virtual key (and shown with a glyph, when one is given).
void VirtualKeyEquivalent(MenuRef menu, unsigned command, UInt8 modifiers, UInt16 virtualKey, int16_t glyph) {
  MenuItemIndex item = MenuItemIndex(command % 100);
  SetMenuItemModifiers(menu, item, modifiers);
  // A glyph of 0 leaves the item's glyph alone.
  if (glyph) SetMenuItemKeyGlyph(menu, item, glyph);
  SetMenuItemVirtualKey(menu, item, virtualKey);
}

// Runs on the populate event, which Carbon sends before a menu is shown and also before it is
// searched for a key equivalent. States set here therefore govern shortcuts as well as the visible
// menu.
void Populate(MenuRef menu, MenuID id) {
  bool editable = NumPages > 0 && !uneditable;
  switch (id) {
    case 207:
      VirtualKeyEquivalent(menu, 20707, kMenuNoCommandModifier, 0x7F, kMenuDeleteRightGlyph);
      VirtualKeyEquivalent(menu, 20709, kMenuNoCommandModifier, 0x1B, kMenuEscapeGlyph);
      for (unsigned c : {20704u, 20705u, 20707u, 20709u}) Enable(c, Selected());
      Enable(20708, editable);
      // The score window's activation disables Find and Replace…; it is there whenever the score
      // can be edited.
      Enable(20713, editable);
      Enable(20706, editable && cuttingBufferEntries() > 0);
      // Undo and redo depend on the undo state alone, not on whether a score is editable or
      // something is selected.
      Enable(20701, canUndo());
      Enable(20702, canRedo());
      break;
    case 247:
      VirtualKeyEquivalent(menu, 24706, kMenuNoModifiers, 0x45, 0);
      break;
    case 201:
      Enable(20101, imageexists && PageImageWindowExists());
      Enable(20102, ScoreWindowOpen());
      break;
    case 249:
      KeyEquivalent(menu, 24901, kMenuShiftModifier | kMenuNoCommandModifier, 'T');
      Enable(24901, editable);
      // A rescore reads the score's channels, not the page images' positions: a read score
      // (which opens uneditable) can be laid out again.
      Enable(24902, NumPages > 0);
      // 20301 and 20302 are items of menu 203, whose own case sets only their key equivalents, so
      // their enabled state is brought up to date when menu 249 is populated.
      for (unsigned c : {20301u, 20302u, 24905u}) Enable(c, Selected());
      break;
    case 203:
      KeyEquivalent(menu, 20301, kMenuShiftModifier, 0x1E);
      KeyEquivalent(menu, 20302, kMenuShiftModifier, 0x1F);
      break;
    case 213:
      KeyEquivalent(menu, 21302, kMenuOptionModifier | kMenuNoCommandModifier, 'B');
      break;
    case 228:
      KeyEquivalent(menu, 22803, kMenuOptionModifier, 'T');
      break;
    case 217:
      KeyEquivalent(menu, 21701, kMenuShiftModifier, 'R');
      Enable(21701, !PreviewMode);
      for (unsigned c : {21702u, 21703u, 21705u}) Enable(c, CurrentPage != 0);
      break;
    case 215:
      // These four stay off whatever the state of the page. The next line lets 21507 and 21509
      // through only with a stave selected and no preview.
      for (unsigned c : {21504u, 21505u, 21506u, 21508u}) Enable(c, false);
      for (unsigned c : {21507u, 21509u}) Enable(c, selectedStave() >= 0 && !PreviewMode);
      Enable(21501, canScannedUndo() && !PreviewMode);
      Enable(21502, canScannedRedo() && !PreviewMode);
      Enable(21511, !PreviewMode);
      break;
    case 238:
      Enable(23813, NumPages > 0);
      break;
    case 236:
      // The instruments dialogs name and order the staves and add or remove empty ones: they
      // need no scanned positions, so a score that cannot be edited on the page is named too.
      Enable(23606, NumPages > 0);
      break;
    case 209:
      KeyEquivalent(menu, 20904, kMenuShiftModifier | kMenuNoCommandModifier, 'K');
      // An item of menu 218, switched off while menu 209 is being populated.
      Enable(21804, false);
      // The score window's activation disables Symbol…, Fingering… and Chord Diagram…; they are
      // there whenever the score can be edited (with nothing selected the new mark waits to be
      // placed).
      for (unsigned c : {20906u, 20907u, 20908u}) Enable(c, editable);
      break;
    case 227:
      KeyEquivalent(menu, 22702, kMenuShiftModifier | kMenuNoCommandModifier, 'H');
      KeyEquivalent(menu, 22704, kMenuShiftModifier | kMenuNoCommandModifier, 'S');
      break;
    default:
      break;
  }
  // Menus 239 and 237 have no case in the switch, so these two items are switched off after it.
  if (id == 239) Enable(23914, false);
  if (id == 237) Enable(23713, false);
}

// Rebuilds the recent-file items after the anchor item of a file menu.
void RebuildRecentItems(MenuRef menu, int anchor, int* inserted) {
  // The count must belong to the menu now in the bar. The activation code sets it to zero whenever
  // it loads a new bar; a stale count would delete items of the fresh menu instead of old recent
  // files.
  if (*inserted > 0) DeleteMenuItems(menu, MenuItemIndex(anchor + 1), ItemCount(*inserted));
  *inserted = 0;
  // With no recent files the menu is left without any inserted item, and no command ID is assigned
  // below.
  if (g_NRecentFiles <= 0) return;
  // This leading item is counted like the file items, so the next rebuild removes it with them.
  UniInsertMenu(menu, u"", anchor, 0);
  (*inserted)++;
  for (int j = 0; j < g_NRecentFiles; j++) {
    char16_t text[kOpenPathUnits + 8];
    makeRecentFileMenuItem(j, text);
    // ProcessCommand turns the IDs 32007 to 32016 back into list positions, so the list must not
    // exceed ten files: an eleventh would receive 32017, the ID of quitting.
    UniInsertMenu(menu, text, anchor + *inserted, unsigned(32007 + j));
    (*inserted)++;
  }
  // The item after the inserted ones gets the quit ID. With anchor 13 and three files, the leading
  // item is 14, the files are 15 to 17, the count is 4, and item 18 receives 32017.
  if (!usingSysX) SetMenuItemCommandID(menu, MenuItemIndex(anchor + *inserted + 1), 32017);
}

// The flag changes first, so the check mark shows the new state. For 20806 that is item 6 of menu
// 208. If the menu is not in the current bar only the flag changes, and OutputActivated sets the
// marks from the flags when it next builds the bar.
void ToggleFlag(uint8_t& flag, unsigned command) {
  flag = !flag;
  if (MenuRef menu = GetMenuHandle(MenuID(command / 100))) CheckMenuItem(menu, MenuItemIndex(command % 100), flag);
  RedrawScoreWindow();
}

void OpenHelpFile(const char16_t* leaf) {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, leaf);
  // A missing file is reported with message 661 followed by the full path, so the user sees where
  // it was looked for.
  if (!File_Exists(path)) {
    char16_t text[300];
    Msgs_Lookup(661, text, 300);
    std::u16string whole = std::u16string(text) + path;
    Msgs_Report(0, whole.c_str());
    return;
  }
  OpenDocument(path);
}

// Key k of the key-signature menus from the item: items 1-7 keys 0-6, item 9 key 7, items 11-17
// keys 8-14.
int KeyIndex(int item) { return item <= 7 ? item - 1 : item == 9 ? 7 : item - 3; }

// The command table; true when the command was taken.
bool RunCommand(long command) {
  // The chain below takes the first branch that matches. A false return means the command was
  // unknown or its condition failed, and ProcessCommand then removes it from its log.
  const int c = int(command);
  auto in = [c](std::initializer_list<int> list) {
    for (int v : list)
      if (v == c) return true;
    return false;
  };
  if (c == 20001) OpenAboutDlg();
  else if (c == 20101) {
    // The same condition by which Populate enables the item, tested again here because the command
    // can also arrive without the menu having been populated.
    if (!(imageexists && PageImageWindowExists())) return false;
    OpenPageImageWindow();
  } else if (c == 20102) {
    if (!ScoreWindowOpen()) return false;
    openOutput(0);
  } else if (c == 20301 || c == 20302) AdjustNotesStaff(c == 20301 ? -1 : 1);
  else if (in({20501, 20801, 21601})) ToggleMainToolbar(unsigned(c));
  else if (in({20503, 20813, 21612, 53003})) ToggleViewPagesPane();
  else if (in({20504, 20816, 21613})) OpenListDlg();
  else if (c >= 20701 && c <= 20709 && c != 20703) {
    // Indexed by the command's distance from 20701: 20704 picks entry 3, 0x18. The zero at index 2
    // only fills the place of 20703, which the condition shuts out.
    static const int codes[] = {0x1A, 0x19, 0, 0x18, 3, 0x16, 0x7F, 1, 0x1B};
    outputKey(codes[c - 20701]);
  } else if (c == 20711) DeletePage(0);
  else if (c == 20713) OpenFindAndReplaceDlg();
  else if (c == 20802 || c == 20803) ToggleToolWindow(unsigned(c));
  else if (c == 20806) ToggleFlag(DrawBeatCount, 20806);
  else if (c == 20807) ToggleFlag(ShowChannels, 20807);
  else if (c == 20808) ToggleFlag(DrawAttachment, 20808);
  else if (c == 20809) ToggleFlag(ShadeUnhighlightedObjects, 20809);
  else if (c == 20815) PerformanceMode(0);
  else if (in({20903, 20908, 20910, 20911})) OpenObjectDialog(c == 20903 ? 0 : c == 20908 ? 1 : c == 20910 ? 2 : 3);
  else if (c == 21004) OpenObjectDialog(4);
  else if ((c >= 21101 && c <= 21107) || c == 21109 || (c >= 21111 && c <= 21117)) CreateMajKeysig(KeyIndex(c - 21100));
  else if ((c >= 21201 && c <= 21207) || c == 21209 || (c >= 21211 && c <= 21217)) CreateMinKeysig(KeyIndex(c - 21200));
  else if (c == 21301) CreateRest(1);
  else if (c == 21302) OpenObjectDialog(5);
  else if (c >= 21501 && c <= 21509 && c != 21503) {
    // The same key codes as for the score window's commands, sent to the scanned page instead.
    // 21503 is the one left out here.
    static const int codes[] = {0x1A, 0x19, 0, 0x18, 3, 0x16, 0x7F, 1, 0x1B};
    scannedKey(codes[c - 21501]);
  } else if (c == 21511) TurnPage(0);
  else if (c == 21512 || c == 21513) TurnPage(c == 21512 ? 1 : 2);
  else if (c == 21514) FindStaves(0);
  else if (c == 21516) ScanCommand(2);
  else if (c == 21701) SetupScanToRead(0);
  else if (c == 21702 || c == 21703 || c == 21705) SetupScanToRead(c == 21702 ? 1 : c == 21703 ? 2 : 3);
  else if (c >= 21801 && c <= 21804) CreateBarline(c - 21801);
  else if (c >= 21806 && c <= 21808) CreateBarline(c - 21802);
  else if (const CreationCommand* creation = creationCommand(unsigned(c))) (*creation->action)(creation->argument);
  else if (c == 23601 || c == 23602) PlaybackCommand(c - 23601);
  else if (c == 23606) {
    if (NumPages <= 0) return false;
    OpenInstSetupDlg();
  }
  else if (in({23701, 23801, 23901})) FileOpen(23701);
  else if (in({23702, 23802, 23902})) FileOpen(23702);
  else if (c == 23803 || c == 23903) CloseDocumentWindow(c);
  else if (c == 23805 || c == 23905) {
    // A save that returns false falls through to Save As under the same command number.
    if (!FileSave(c)) FileSaveAs(c);
  } else if (c == 23806 || c == 23906) FileSaveAs(c);
  else if (in({23709, 23809, 23909, 53000})) OpenObjectDialog(8);
  else if (in({23710, 23810, 23910, 53001, 23711, 23811, 23911, 53002})) ScanCommand(in({23711, 23811, 23911, 53002}) ? 1 : 0);
  else if (c == 23813) PrintScore(0);
  else if (c == 24301 || c == 24302) SendToOutsideProgram(c - 24301);
  else if (c == 24701) ZoomScore(0);
  else if (c >= 24702 && c <= 24704) ZoomScore(c == 24702 ? 50 : c == 24703 ? 100 : 200);
  else if (c == 24706 || c == 24707) ZoomScore(c == 24706 ? -1 : -2);
  else if (c == 24801) ZoomScanned(0);
  else if (c >= 24802 && c <= 24804) ZoomScanned(c == 24802 ? 50 : c == 24803 ? 100 : 200);
  else if (c == 24806 || c == 24807) ZoomScanned(c == 24806 ? -1 : -2);
  else if (c == 24809) dlg::OpenZoomDlg();
  else if (c == 21707) dlg::OpenHNPStyleDlg();
  else if (c == 24901 || c == 24902) OpenObjectDialog(c == 24901 ? 6 : 7);
  else if (c == 24905) ToggleNotesVisibility(0);
  else if (c == 24907) {
    // The steps of ToggleFlag written out, with 24907 as item 7 of menu 249.
    g_PrintGuitarTabRhythm = !g_PrintGuitarTabRhythm;
    if (MenuRef menu = GetMenuHandle(249)) CheckMenuItem(menu, 7, g_PrintGuitarTabRhythm);
    RedrawScoreWindow();
  } else
    return false;
  return true;
}

// Fixed command IDs (preferences, help, recent files, quitting) are tested first; anything else
// becomes a menu number for RunCommand. Most commands return eventNotHandledErr even after they
// have run, so the event travels on to the next handler. Only the saves and the scan commands end
// it here.
OSStatus ProcessCommand(EventRef event) {
  HICommand command;
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof(command), nullptr,
                        &command) != noErr)
    return eventNotHandledErr;
  // The unsigned 32-bit ID is read as signed before it is widened, so an ID with its top bit set
  // becomes negative, such as 0xFFFFFFFF to -1, and misses the positive ranges below.
  long id = long(int32_t(command.commandID));
  if (command.commandID == kHICommandPreferences || id == 53006) {
    DispatchedCommands().push_back(id);
    OpenPreferencesDlg();
    return eventNotHandledErr;
  }
  static const char16_t* const kHelpFiles[] = {u"OKT Help.pdf",   u"ScanTipsL.htm",   u"OKT Help_D.pdf",
                                               u"ScanTipsL_D.htm", u"OKT Help_F.pdf", u"ScanTipsL_F.htm"};
  // Six consecutive IDs index kHelpFiles in order, so the table and the ID range must keep the
  // same length.
  if (id >= kHelpCommandFirst && id < kHelpCommandFirst + 6) {
    DispatchedCommands().push_back(id);
    OpenHelpFile(kHelpFiles[id - kHelpCommandFirst]);
    return eventNotHandledErr;
  }
  if (id == kHelpCommandWeb) {
    DispatchedCommands().push_back(id);
    char16_t url[512];
    Msgs_Lookup(1002, url, 512);
    OpenWebPage(url);
    return eventNotHandledErr;
  }
  if (id >= 32007 && id <= 32016) {
    // 32009 stands for entry 2 of the list. An entry past the current count is dropped before it
    // is logged or queued.
    int j = int(id - 32007);
    if (j >= g_NRecentFiles) return eventNotHandledErr;
    DispatchedCommands().push_back(id);
    // QueuedFiles records the path only if the queue accepted it; the steps that follow run in
    // either case.
    if (QueueFileToOpen(g_RecentFileList[j], u"")) QueuedFiles().push_back(g_RecentFileList[j]);
    g_OpenMultipleFiles = false;
    OpenNextFile();
    FindStavesOfNewPage();
    return eventNotHandledErr;
  }
  // The application menu's own quit command is left to the standard handler, which sends the
  // program a 'quit' Apple event (HandleQuitApplication).
  if (id == 32017 || id == 53020) {
    DispatchedCommands().push_back(id);
    QuitApplication();
    return eventNotHandledErr;
  }
  long number = id;
  // A command from a menu is numbered by its place, not by its ID: item 5 of menu 238 becomes
  // 23805 whatever ID the item carries. Without a menu the ID itself is the number, which is how a
  // number such as 53003 can come in.
  if (command.menu.menuRef) {
    MenuID menu = GetMenuID(command.menu.menuRef);
    if (menu == 0) return eventNotHandledErr;
    number = long(menu) * 100 + command.menu.menuItemIndex;
    // From menu 200 only item 1, the About box, is run here; its other items are left to the next
    // handler.
    if (menu == 200 && number != 20001) return eventNotHandledErr;
  }
  // Logged before it runs, so commands set off by this one are listed after it. Taking it back
  // with pop_back works because a refusing branch of RunCommand returns before it adds anything to
  // the list.
  DispatchedCommands().push_back(number);
  if (!RunCommand(number)) {
    DispatchedCommands().pop_back();
    return eventNotHandledErr;
  }
  // Any result other than eventNotHandledErr stops a Carbon event, so after a save the value 1
  // keeps it from later handlers, as noErr does after a scan command.
  if (number == 23805 || number == 23905) return 1;
  if (number == 23710 || number == 23810 || number == 23910 || number == 53001 || number == 23711 ||
      number == 23811 || number == 23911 || number == 53002)
    return noErr;
  return eventNotHandledErr;
}

}  // namespace

// The list is created on first use, and callers get the list itself, not a copy.
std::vector<long>& DispatchedCommands() {
  static std::vector<long> commands;
  return commands;
}

// Puts the request on the main event queue, so the work is done when the main loop delivers the
// event to Event_Dispatcher, not in the caller's thread. Kinds 1 to 5 have an action there. If the
// event cannot be created the request is dropped without notice.
void PostReadingEvent(int kind) {
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kEventClassORdr, EventKind(kind), GetCurrentEventTime(), kEventAttributeNone, &event) != noErr)
    return;
  PostEventToQueue(GetMainEventQueue(), event, kEventPriorityStandard);
  // The queue keeps its own reference to a posted event, so only the creator's reference is given
  // up here.
  ReleaseEvent(event);
}

OSStatus Event_Dispatcher(EventHandlerCallRef, EventRef event, void*) {
  switch (GetEventClass(event)) {
    case kEventClassCommand:
      if (GetEventKind(event) == kEventCommandProcess) return ProcessCommand(event);
      return eventNotHandledErr;
    case kEventClassApplication:
      if (GetEventKind(event) == kEventAppActivated) ActivateApplication(true);
      else if (GetEventKind(event) == kEventAppDeactivated) ActivateApplication(false);
      return eventNotHandledErr;
    case kEventClassMenu: {
      MenuRef menu = nullptr;
      GetEventParameter(event, kEventParamDirectObject, typeMenuRef, nullptr, sizeof(menu), nullptr, &menu);
      // The menu stays null if the event carries no menu parameter, and nothing can be updated
      // then.
      if (!menu) return eventNotHandledErr;
      MenuID id = GetMenuID(menu);
      if (id == 0) return eventNotHandledErr;
      if (GetEventKind(event) == kEventMenuPopulate) {
        Populate(menu, id);
      } else if (GetEventKind(event) == kEventMenuOpening) {
        if (id == 208) Enable(20803, imageexists);
        if (id == 237) RebuildRecentItems(menu, 13, &nInitRecentItems);
        if (id == 238) RebuildRecentItems(menu, 14, &nOutputRecentItems);
        if (id == 239) RebuildRecentItems(menu, 13, &nScannedRecentItems);
      }
      return eventNotHandledErr;
    }
    case kEventClassORdr:
      // The kinds are those PostReadingEvent was called with. An unknown kind is passed on and not
      // recorded.
      switch (GetEventKind(event)) {
        case 1: FinishedRead(); break;
        case 2: CopyReadPageToOutput(); break;
        case 3: RedrawViewPagesPane(); break;
        case 4: ViewpagesTestReadNextsForReading(); break;
        case 5: Msgs_Report(0, 1244); break;
        default: return eventNotHandledErr;
      }
      // Recorded after the action has returned, so an entry means that the work for it is over.
      ReadingEventsSeen().push_back(int(GetEventKind(event)));
      return noErr;
    default:
      return eventNotHandledErr;
  }
}

std::vector<int>& ReadingEventsSeen() {
  static std::vector<int> kinds;
  return kinds;
}
