// Start-up in its fixed order, the recognition tables, the loading screen, quitting and shut-down.
#include <cstring>
#include <string>

#include "Code/FileExporting/AudioExport.h"
#include "Code/Vendrel/getfpath.h"
#include "assembly/TextTypes.h"
#include "assembly/WordLists.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/HNPStyle.h"
#include "dialogs/HNPStyleDlg.h"
#include "dialogs/TextTypesDlg.h"
#include "dialogs/ZoomDlg.h"
#include "platform/DialogHelpers.h"
#include "dialogs/InstrumentCatalogue.h"
#include "dialogs/PreferencesDlg.h"
#include "document/ScoreWindowHooks.h"
#include "document/ShellHooks.h"
#include "document/StaveChannel.h"
#include "host/app/HostApp.h"
#include "host/dialogs/Dialogs.h"
#include "host/core/Toolbox.h"
#include "host/menus/Menus.h"
#include "host/quickdraw/QuickDraw.h"
#include "host/resources/HostResources.h"
#include "host/windows/Windows.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "pages/PageStoreProvider.h"
#include "document/PageListViewHooks.h"
#include "pages/ScoreDeletion.h"
#include "platform/File.h"
#include "platform/FileKinds.h"
#include "platform/Fonts.h"
#include "platform/Gfx.h"
#include "platform/Hook.h"
#include "platform/Mem.h"
#include "platform/MenuItems.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Sprite.h"
#include "platform/Time.h"
#include "reading/PageIntake.h"
#include "reading/ReadingState.h"
#include "reading/StemLines.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextBlockOcr.h"
#include "reading/TextCharacters.h"
#include "records/ScoreDocument.h"
#include "render/RendererStartup.h"
#include "shell/Playback.h"
#include "shell/RhythmErrorWindow.h"
#include "shell/DetailWindow.h"
#include "shell/PerformanceMode.h"
#include "shell/OwnToolbars.h"
#include "shell/DispatcherHooks.h"
#include "shell/EditorLinks.h"
#include "shell/InstrumentDialogLinks.h"
#include "shell/ScoreInput.h"
#include "shell/Dispatchers.h"
#include "shell/ProgramEntry.h"
#include "shell/Preferences.h"
#include "shell/ScoreFrame.h"
#include "dialogs/DialogFrame.h"
#include "dialogs/EditorObjectDlgs.h"
#include "dialogs/DialogHooks.h"
#include "dialogs/Warnings.h"
#include "shell/Shell.h"
#include "shell/ViewLinks.h"
#include "reading/ReadingTask.h"
#include "shell/ReadingLinks.h"
#include "shell/ScannedLinks.h"
#include "shell/StaveCalls.h"
#include "shell/StepHooks.h"
#include "shell/ViewPagesPane.h"
#include "shell/TransposeLinks.h"
#include "shell/RescoreLinks.h"
#include "shell/WindowTable.h"

namespace {

bool g_RestoreBackup = false;
PicHandle loadingpict = nullptr;
WindowRef loadingscreen = nullptr;
EventHandlerRef g_DispatcherRef = nullptr;

// Message `number` followed by a path, in the plain stop alert.
void ReportWithPath(int number, const char16_t* path) {
  char16_t text[600];
  Msgs_Lookup(number, text, 300);
  std::u16string whole = std::u16string(text) + path;
  Msgs_Report(0, whole.c_str());
}

}  // namespace

OSStatus Event_Dispatcher_Loader(EventHandlerCallRef, EventRef event, void*) {
  if (GetEventClass(event) != kEventClassWindow || GetEventKind(event) != kEventWindowUpdate)
    return eventNotHandledErr;
  WindowRef window = loadingscreen;
  GetEventParameter(event, kEventParamDirectObject, typeWindowRef, nullptr, sizeof(window), nullptr, &window);
  if (!window || !loadingpict) return noErr;
  GrafPtr old;
  GetPort(&old);
  SetPort(GetWindowPort(window));
  BeginUpdate(window);
  Rect frame = (*loadingpict)->picFrame;
  DrawPicture(loadingpict, &frame);
  char16_t name[256], suffix[256];
  Msgs_Lookup(561, name, 256);
  Msgs_Lookup(552, suffix, 256);
  std::u16string line = std::u16string(name) + u" 7.0.2 (" + suffix + u")";
  TextFont(kFontIDHelvetica);
  TextSize(9);
  TextFace(0);
  Wimp_SetColour(7);
  MoveTo(20, 318);
  host::DrawUnicodeText(reinterpret_cast<const UniChar*>(line.c_str()), long(line.size()));
  EndUpdate(window);
  SetPort(old);
  return noErr;
}

namespace {

void CreateLoadingScreen() {
  if (loadingscreen) {
    ShowWindow(loadingscreen);
    SelectWindow(loadingscreen);
    return;
  }
  loadingscreen = GetNewCWindow(133, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!loadingscreen) return;
  InstallStandardEventHandler(GetWindowEventTarget(loadingscreen));
  static const EventTypeSpec kinds[] = {{kEventClassWindow, kEventWindowUpdate}};
  InstallWindowEventHandler(loadingscreen, NewEventHandlerUPP(Event_Dispatcher_Loader), 1, kinds, nullptr,
                            nullptr);
}

}  // namespace

void FillLookupTables() {
  FillScaleFactors(scfactors);
  for (int i = 0; i < 256; i++) {
    int bits = 0, lead = 8, trail = 0;
    for (int b = 0; b < 8; b++) bits += (i >> b) & 1;
    for (int b = 7; b >= 0; b--)
      if (i & (1 << b)) {
        lead = 7 - b;
        break;
      }
    for (int b = 0; b < 8; b++)
      if (i & (1 << b)) {
        trail = 8 - b;
        break;
      }
    Darkness[i] = uint8_t(bits);
    Leftmost[i] = uint8_t(lead);
    Rightmost[i] = uint8_t(trail);
  }
}

void OpticalMR_Initialise() {
  if (!Mem_Alloc2(reinterpret_cast<void**>(&scfactors), kScfactorsBytes, 455, 0) ||
      !Mem_Alloc2(reinterpret_cast<void**>(&outlTable), kOutlTableBytes, 455, 0)) {
    quit = true;
    return;
  }
  std::memset(outlTable, 0, kOutlTableBytes);
  NumPages = 0;
  CurrentPage = 0;
  fillPageNum();
  FillLookupTables();
  if (!createOMRSymbols()) {
    quit = true;
    return;
  }
  createLineData();
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, u"otable");
  if (File_LoadTo(path, outlTable, nullptr) != nullptr) ReportWithPath(661, path);
  outputSaved = false;
  setOutputSize(true);
  // The score file and file opening reach the page store through its hooks.
  ProvidePageStoreHooks();
  setupScanned();
  setupEditor();
  updateScanIcons();
  updateSelPageIcons();
  updatePageIcons();
  ConnectWindowHooks();
  for (int* font :
       {&channelfont,   &bserif10,      &sansserif12,  &sansserif14,  &sansserif18,  &bsansserif12,
        &bsansserif14,  &bsansserif18,  &isansserif12, &isansserif14, &isansserif18, &bisansserif12,
        &bisansserif14, &bisansserif18, &serif12,      &serif14,      &serif18,      &bserif12,
        &bserif14,      &bserif18,      &iserif12,     &iserif14,     &iserif18,     &biserif12,
        &biserif12j,    &biserif14,     &biserif18,    &clickfont,    &tabfont,      &smalltab,
        &bigtab,        &gtrfret,       &lyricfont})
    Font2_ClaimFont(font);
  getWaitScanned();
  std::u16string missing;
  if (!LoadInstrumentTables(&missing)) {
    MakeResourcesFileName(path, missing.c_str());
    ReportWithPath(661, path);
    quit = true;
    return;
  }
  // The handwriting option catalogue first: the styles name its options.
  HNPStyle_OpenObjectOptionParameters();
  HNPStyle_OpenStyles();
  loadNewTextDataFile();
  LoadInstructionWordLists();
  checkAvailableDRSLanguages();
}

void OpticalMR_ClearUp() {
  playback::ShutDownPlayback();
  DeinitialiseMIDIToWaveLib();
  deleteTempData();
  FreeInstructionWordLists();
  HNPStyle_FreeObjectOptionParameters();
  clearUpBackup();
  StopRenderer();
  twainfinit();
  updateScanned();
  char16_t pdf[kProgramPathBuffer];
  std::u16string folder = std::u16string(DadodOdavaPath) + u":PDF";
  std::memcpy(pdf, folder.c_str(), (folder.size() + 1) * 2);
  if (File_Exists(pdf)) File_WipeDirectory(pdf);
}

void ShowLoadingScreen(int) {
  loadingpict = GetPicture(128);
  CreateLoadingScreen();
  if (!loadingscreen || !loadingpict) return;
  Rect frame = (*loadingpict)->picFrame;
  int width = frame.right - 1, height = frame.bottom;
  Rect screen = HostMainScreenBounds();
  MoveWindow(loadingscreen, short((screen.right - width) / 2), short((screen.bottom - height) / 2), false);
  SizeWindow(loadingscreen, short(width), short(height), true);
  ShowWindow(loadingscreen);
  SelectWindow(loadingscreen);
  // Let the window appear and draw, then keep it up for two seconds in all.
  for (int i = 0; i < 8; i++) RunCurrentEventLoop(1.0 / 60);
  uint32_t start = Time_Monotonic();
  while (Time_Monotonic() - start < 200) {
    UpdateWindowNow(loadingscreen);
    RunCurrentEventLoop(1.0 / 60);
  }
  DisposeWindow(loadingscreen);
  loadingscreen = nullptr;
}

void clearLoader() {
  if (loadingpict) ReleaseResource(reinterpret_cast<Handle>(loadingpict));
  loadingpict = nullptr;
}

void CreateWindows(int) {
  ClearWindowHandles();
  ClearMenuBar();
  MenuBarHandle bar = GetNewMBar(166);
  if (bar) {
    SetMenuBar(bar);  // takes a copy of the list
    DisposeMenuBar(bar);
  }
  SetHelpMenu();
  for (unsigned command : {20101u, 20102u, 20404u, 20405u, 20407u, 20406u}) EnableMenuItem(command, false);
  if (MenuRef view = GetMenuHandle(205)) CheckMenuItem(view, 1, ToolbarShown());
  DrawMenuBar();
  if (!aboutpict) aboutpict = GetPicture(kAboutPicture);
}

bool AskAboutBackups() {
  char16_t backup[kProgramPathBuffer], tqBackup[kProgramPathBuffer];
  MakeBackupFileName(backup);
  MakeTQBackupFileName(tqBackup);
  bool hasBackup = File_Exists(backup), hasTQ = File_Exists(tqBackup);
  if (!hasBackup && !hasTQ) return false;
  bool keep = Msgs_ReportErrorR(515) == 1;
  // The answer covers both files: only the score backup can be restored, so a second file
  // without it is removed either way and the question does not come back at the next start.
  if (!keep || !hasBackup) {
    clearUpBackup();
    if (File_Exists(backup)) File_Delete(backup);
    if (File_Exists(tqBackup)) File_Delete(tqBackup);
  }
  return keep && hasBackup;
}

bool CheckDiscAndScreen() {
  // The program writes into the music-pages folder, so that is where the room is measured.
  int32_t space = freeDiscSpace(DadodOdavaPath);
  if (space <= 1048575) {
    clearLoader();
    Msgs_Report(0, 449);
    return false;
  }
  if (space <= 4194303) Msgs_Report(0, 451);
  deleteTempData();
  outputSaved = true;
  setSaved(true);
  if (SplashScreen) clearLoader();
  int depth = g_ScreenDepthProbe ? g_ScreenDepthProbe() : screen_bpp;
  if (depth <= 7) {
    Msgs_Report(0, 444);
    quit = true;
  }
  return true;
}

int QuitApplication() {
  if (ReadingThread.load() != 0) {
    Msgs_Report(0, 1226);
    return 1;
  }
  if (outputSaved || DeleteScore(0, true)) {
    QuitApplicationEventLoop();
    quit = true;
    return 0;
  }
  return 1;
}

void ConnectShellHooks() {
  ShellHooks provided;
  provided.scoreHasUnsavedChanges = [] { return !outputSaved; };
  provided.DeleteScore = scoredeletion::DeleteScore;
  provided.makeBackup = scoredeletion::makeBackup;
  provided.setExportDefaultNames = SetExportDefaultNames;
  provided.setSaveFormatScoreFile = SetSaveFormatScoreFile;
  installShellHooks(provided);
  // The scanned-page window's immediate redraw exists below the shell.
  InstallScannedRedraw();
  clearUpBackup.set(scoredeletion::clearUpBackup);
  loadBackup.set(scoredeletion::loadBackup);
  DeletePage.set([](int) { scoredeletion::DeletePage(false, true); });
  // Page reading's part of opening a page: preparing the image and importing PDF documents.
  installPageIntakeHooks();
  // The dialogs the lower layers show, and what the dialogs ask of the shell.
  installDialogHooks();
  ModalEventFilterP.set(ModalEventFilter);
  ActivateHandlerProcP.set(ActivateHandlerProc);
  OpenHTMLHook.set(OpenHTML);
  OpenDocumentHook.set(OpenDocument);
  ShowScannedPageWarningModalDlg.set(dlg::ShowScannedPageWarningModalDlg);
  // The preferences dialog: its working copy is the shell's to fill and apply; the quick
  // preferences of the scanning stage open from the object-dialog command 8.
  FillPrefsWorkingCopy.set(setupChoices);
  ApplyPrefsWorkingCopy.set(updateChoices);
  RestorePrefsLanguage.set(cancelChoices);
  ::OpenPreferencesDlg.set(dlg::OpenPreferencesDlg);
  // The About box, and the zoom dialog of the scanned-page window with its buttons' way through
  // the window-click router.
  ::OpenAboutDlg.set(dlg::OpenAboutDlg);
  OpenWebPageHook.set(OpenWebPage);
  ::ZoomDlgProc.set([](EventRef event) { return dlg::ZoomDlgProc(nullptr, event, nullptr); });
  ZoomDialogClick.set(ZoomDialogRoute);
  // Of the object dialogs a closing score window closes, the handwriting-style, editor object,
  // instruments, instrument set-up, transpose and rescore dialogs are built.
  objectDialogOpen.set([](int dialog) {
    if (EditorObjectDialogOpen(dialog)) return true;
    if (InstrumentDialogOpen(dialog)) return true;
    if (TransposeDialogOpen(dialog)) return true;
    if (RescoreDialogOpen(dialog)) return true;
    return dialog == kHNPStyleDlg && hnpstyleDlg != nullptr;
  });
  ObjectDialogProc.set([](int dialog, EventRef event) {
    if (EditorObjectDialogOpen(dialog)) return EditorObjectDialogProc(dialog, event);
    if (dialog == kInstDlg || dialog == kInstSetupDlg) return InstrumentDialogProc(dialog, event);
    if (OSStatus r = TransposeDialogProc(dialog, event); r != eventNotHandledErr) return r;
    if (OSStatus r = RescoreDialogProc(dialog, event); r != eventNotHandledErr) return r;
    return dialog == kHNPStyleDlg ? HNPStyleDlgProc(nullptr, event, nullptr) : OSStatus(eventNotHandledErr);
  });
  InstallInstrumentDialogLinks();
  InstallRescoreLinks();
  OpenObjectDialog.set([](int which) {
    if (OpenEditorObjectDialog(which)) return;
    if (OpenTransposeObjectDialog(which)) return;
    if (OpenRescoreObjectDialog(which)) return;
    if (which == 8) dlg::OpenQuickPrefs(20, false);
  });
  // Stave finding: the list of pages with stave warnings, and the two warning preferences.
  InstallStaveFindingLinks();
  // Page reading and the page list: the reading task, batch reading and the list model.
  InstallReadingLinks();
  // The view-pages pane, which start-up creates before the windows' hooks are connected.
  viewpages::InstallViewPagesPane();
}

void ConnectWindowHooks() {
  StartRenderer();
  // The renderer's start puts the score window's hooks it does not provide back to their
  // defaults, so the window handlers and the frame connect theirs after it.
  InstallWindowDispatchers();
  InstallScoreFrame();
  InstallEditorLinks();
  InstallScoreInput();
  InstallToolbarsAndDialogs();
  InstallViewLinks();
  playback::InstallPlayback();
  InstallRhythmErrorWindow();
  InstallDetailWindow();
  InstallPerformanceMode();
}

int RunApplication() {
  ConnectShellHooks();
  // The program's numbered messages appear in alert windows (a scripted run also keeps their texts
  // on standard error, and shows an alert only to steps that look at it or answer it).
  host::InstallAlertPresenter();
  g_AppInitialised = false;
  FlushEvents(everyEvent, 0);
  InitialiseProgramPaths();
  if (CurrentFilePath[0] == 0) {
    Msgs_Report(0, 638);
    return 1;
  }
  // The engine finds its data folder below the application folder.
  getfpath_setappfolder(host::ApplicationFolder().string().c_str());
  initialiseDadodOdavaFolder(false);
  g_RestoreBackup = AskAboutBackups();
  InitCursor();
  // Playback needs a synthesizer with a soundfont loaded.
  CanPlaybackMIDI = playback::IsQuickTimeInstalled();
  long response = 0;
  if (Gestalt(FOUR_CHAR_CODE("sysv"), &response) != noErr || response <= 0x085F) {
    Msgs_Report(0, 639);
    return 1;
  }
  if (Gestalt(FOUR_CHAR_CODE("menu"), &response) == noErr) usingSysX = (response & 2) != 0;
  loadChoices();
  GFX_Setup();
  Event_Initialise();
  loadGChoices();
  CreateWindows(0);
  Screen_CacheModeInfo();
  CreateViewPagesPane();
  // The splash screen keeps the start waiting two seconds; nobody sees it offscreen or in a
  // scripted run.
  if (SplashScreen && !ScriptedRun() && !host::IsOffscreen()) ShowLoadingScreen(0);
  OpticalMR_Initialise();
#ifndef NDEBUG
  // Every provider has connected its hooks by now: a debug build names those still waiting.
  ReportHooksAtPlaceholders(stderr);
#endif
  if (!CheckDiscAndScreen()) return 1;
  updatePageIcons();
  Hourglass_Off();
  CreateMainWin();
  SetUpMainToolbar();
  if (usingSysX) {
    EnableMenuCommand(nullptr, kHICommandPreferences);
    EnableMenuCommand(nullptr, kHICommandQuit);
  }
  AEInstallEventHandler(kCoreEventClass, kAEOpenDocuments, NewAEEventHandlerUPP(HandleOpenDocuments), 0,
                        false);
  AEInstallEventHandler(kCoreEventClass, kAEQuitApplication, NewAEEventHandlerUPP(HandleQuitApplication), 0,
                        false);
  AEInstallEventHandler(kCoreEventClass, kAEOpenApplication, NewAEEventHandlerUPP(HandleOpenApplication), 0,
                        false);
  AEInstallEventHandler(kCoreEventClass, kAEPrintDocuments, NewAEEventHandlerUPP(HandlePrintDocuments), 0,
                        false);
  static const EventTypeSpec kinds[] = {{kEventClassCommand, kEventCommandProcess},
                                        {kEventClassApplication, kEventAppActivated},
                                        {kEventClassApplication, kEventAppDeactivated},
                                        {kEventClassMenu, kEventMenuPopulate},
                                        {kEventClassMenu, kEventMenuOpening},
                                        {kEventClassORdr, 1},
                                        {kEventClassORdr, 2},
                                        {kEventClassORdr, 3},
                                        {kEventClassORdr, 4},
                                        {kEventClassORdr, 5}};
  InstallApplicationEventHandler(NewEventHandlerUPP(Event_Dispatcher), 10, kinds, nullptr, &g_DispatcherRef);
  InstallEventLoopTimer(GetMainEventLoop(), 0.05, 0.05, NewEventLoopTimerUPP(EventLoopTimer), nullptr,
                        &eventLoopTimer);
  InstallReceiveHandler(NewDragReceiveHandlerUPP(DragAndDropReceiveHandler), nullptr, nullptr);
  g_AppInitialised = true;
  if (g_RestoreBackup) loadBackup();
  SortViewPages(true, -1);
  if (!quit) RunApplicationEventLoop();

  // Shut-down.
  readingtask::EndReadingForQuit(60);
  OpticalMR_ClearUp();
  updateGChoices();
  saveChoices();
  Mem_Free(reinterpret_cast<void**>(&scfactors));
  Mem_Free(reinterpret_cast<void**>(&outlTable));
  freeOMRSymbols();
  if (eventLoopTimer) RemoveEventLoopTimer(eventLoopTimer);
  eventLoopTimer = nullptr;
  RemoveReceiveHandler(DragAndDropReceiveHandler, nullptr);
  if (g_DispatcherRef) RemoveEventHandler(g_DispatcherRef);
  g_DispatcherRef = nullptr;
  return 0;
}
