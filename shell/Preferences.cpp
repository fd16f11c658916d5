// Reading and writing the two preference groups, "General settings" and "Global settings".
#include "shell/Preferences.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "document/ManuscriptFile.h"
#include "document/OpenFiles.h"
#include "document/StavePositions.h"
#include "document/PageStoreLinks.h"
#include "platform/Choices.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Prefs.h"
#include "platform/ToolbarPictures.h"
#include "shell/Shell.h"

// The toolbar flag of the window layer (platform/WindowLayer.h, whose redraw declaration clashes
// with the scanned window's hook of the same name).
extern uint8_t ViewToolbar;

namespace {

// The outside notation program is never installed beside this program.
constexpr bool kQuenzelInstalled = false;

// Loads and stores two groups of settings, moving them between program globals and the preferences
// store. Each load or store opens its group with OpenOMKey, passes the keys one at a time through
// small typed helpers, and finishes with OpenOMKey(nullptr, 0). The helpers name no group
// themselves, so they belong between those two calls. A key's spelling has to match in the load
// and the store, or the value falls back to its default at the next load. Some options are set to
// fixed values after loading, whatever the store holds.
bool EqualsTrue(const char16_t* text) {
  static const char16_t kTrue[] = u"true";
  int i = 0;
  for (; kTrue[i] != 0; i++) {
    char16_t c = text[i];
    // Folds ASCII capitals only, which is enough because the text is compared with plain "true":
    // "TRUE" and "True" both match.
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
    // A shorter text such as "tr" fails here, because its terminating zero differs from the
    // expected letter, so the loop does not read past the end.
    if (c != kTrue[i]) return false;
  }
  // The text must end where "true" ends, so "trues" counts as false.
  return text[i] == 0;
}

// The default goes in as text and passes through the same comparison as a stored value. Only
// "true" in some mix of capitals gives true; stored texts such as "1" or "yes" read as false, even
// when the fallback is true.
bool ReadBool(const char16_t* key, bool fallback) {
  return EqualsTrue(ReadRegString(nullptr, key, fallback ? u"True" : u"False", true));
}
int32_t ReadInt(const char16_t* key, int32_t fallback) { return ReadRegInt(nullptr, key, fallback, true); }
// A stored text cut to `units` - 1 units.
void ReadTextKey(const char16_t* key, char16_t* out, size_t units) {
  std::u16string text = ReadRegString(nullptr, key, u"", true);
  // Leaves room for the terminating zero. With `units` 260, a stored text of 300 units is cut to
  // 259 and the zero lands at index 259. `units` must be at least 1, since 0 would wrap around in
  // the subtraction.
  if (text.size() >= units) text.resize(units - 1);
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
}
// Writes exactly the two words ReadBool passes as defaults, so a stored flag reads back unchanged.
void WriteBool(const char16_t* key, bool value) { SetRegString(nullptr, key, value ? u"True" : u"False", true); }
void WriteInt(const char16_t* key, int32_t value) { SetRegInt(nullptr, key, value, true); }
void WriteText(const char16_t* key, const char16_t* value) { SetRegString(nullptr, key, value, true); }

// Builds the key of one recent-file entry, counting from zero: index 0 gives "Recent file 0".
// loadGChoices and updateGChoices both use it, so their keys cannot drift apart. The 32-byte
// buffer holds the prefix and any int, and the text is plain ASCII, so widening it unit by unit is
// exact.
std::u16string RecentKey(int index) {
  char text[32];
  std::snprintf(text, sizeof text, "Recent file %d", index);
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

// Both default folders become the documents folder's default-folder path when either is empty.
void DefaultFolders() {
  // One empty folder is enough to replace both, so a stored open folder is overwritten too when
  // the save folder is empty.
  if (OpenDir[0] != 0 && SaveDir[0] != 0) return;
  for (char16_t* folder : {OpenDir, SaveDir}) {
    char16_t documents[kProgramPathBuffer];
    // When the documents folder cannot be found, this folder keeps the value it had, which may be
    // empty.
    if (!GetUserDocumentsFolder(documents)) continue;
    char16_t name[256];
    Msgs_Lookup(1194, name, 256);
    std::u16string path = std::u16string(documents) + u":" + name;
    // The folder arrays hold 260 units including the zero, so 259 is the longest path that fits. A
    // longer one is skipped rather than cut, because a cut path would name a different folder.
    if (path.size() >= 260) continue;
    std::copy(path.begin(), path.end(), folder);
    folder[path.size()] = 0;
    // Both passes build the same path, so the folder made for OpenDir is normally found already
    // there on the pass for SaveDir.
    if (!File_Exists(folder)) File_NewDir(folder);
  }
}

}  // namespace

// Fills the "General settings" globals, using the second argument of each read when nothing is
// stored. Values that need correcting are corrected right after their read, and the fixed options
// are set last.
void loadChoices() {
  OpenOMKey(u"General settings", 0);
  ReadSlursTies = ReadBool(u"Read slurs, hairpins and ties", true);
  AdvancedCorrection = ReadBool(u"Advanced Correction", true);
  g_AutoReadAfterScan = ReadBool(u"Auto Read Always", true);
  OneVoice = ReadBool(u"Read in one voice only", false);
  AutoRotate = ReadBool(u"Auto rotate", true);
  MoveOutImage = ReadBool(u"Move output scan", false);
  // One stored number sets both language globals, so they agree after loading; saveChoices stores
  // only Language.
  Language = instLang = ReadInt(u"Instrument language", 0);
  g_ScanningInterface = ReadInt(u"Scanning interface", 2);
  // A stored 0 is turned into 1, so loading never leaves interface 0 selected. With nothing stored
  // the value is 2.
  if (g_ScanningInterface == 0) g_ScanningInterface = 1;
  ReadTextKey(u"Selected scanner", g_SystemScannerName, 256);
  g_SystemScannerResolution = ReadInt(u"Scanner resolution", 300);
  g_SystemScannerPixelType = ReadInt(u"Scanner pixel type", 1);
  g_AutomaticScanFaster = ReadBool(u"Faster automatic scan 2", false);
  // kQuenzelInstalled is false, so the default drag mode is 1, and by the same constant the
  // extended palette below defaults to on.
  OutputDragMode = ReadInt(u"Output Drag Mode", kQuenzelInstalled ? 0 : 1);
  QuickPrefs = ReadBool(u"Quick Prefs", true);
  SplashScreen = ReadBool(u"Splash screen", true);
  g_PlaybackIgnoreRepeats = ReadBool(u"Playback Ignores repeats", false);
  g_PlaybackSystems = ReadBool(u"Playback systems", true);
  g_ExtendedPalette = ReadBool(u"Use Kantelo Keypad", !kQuenzelInstalled);
  g_AutoPageMargins = ReadBool(u"Automatic page margins", true);
  // The current score's copy starts from the general setting; updateChoices later changes the two
  // together.
  g_AutoPageMarginsCurrentScore = g_AutoPageMargins;
  g_AutoSavePeriod = ReadInt(u"Auto save period", defaultAutoSavePeriod);
  // A zero or negative stored period is replaced by the default, so the rest of the program starts
  // with a positive one. updateChoices applies the same rule to typed text.
  if (g_AutoSavePeriod <= 0) g_AutoSavePeriod = defaultAutoSavePeriod;
  OpenOMKey(nullptr, 0);
  // Options that always start the same way, whatever was stored.
  ReadText = ReadArticulation = ReadSmallNotes = ReadGuitarFrames = 0;
  std::fill(std::begin(ReadTextType), std::end(ReadTextType), uint8_t(0));
  g_ReadUsingHNP = g_TransposingStaves = 0;
  UseBriskoKeyPad = 0;
  // saveChoices writes keys for these two and for UseBriskoKeyPad, but they are not read here, so
  // each load starts them at these values.
  AntiAliase = WaitForUserBeforeScanning = 1;
  Accuracy = 4;
  // The height for reading without the HNP style, matching g_ReadUsingHNP being cleared above.
  // updateChoices picks the height again when that option changes.
  g_KTViewPagesReadModeHeight = kKTViewPagesReadModeHeight;
}

// Writes the current globals under the keys loadChoices reads, plus three it does not read.
// updateChoices calls this as its last step, once every control has been applied.
void saveChoices() {
  OpenOMKey(u"General settings", 0);
  WriteBool(u"Advanced Correction", AdvancedCorrection);
  WriteBool(u"Read in one voice only", OneVoice);
  WriteBool(u"Read slurs, hairpins and ties", ReadSlursTies);
  WriteBool(u"Auto rotate", AutoRotate);
  WriteBool(u"Move output scan", MoveOutImage);
  WriteBool(u"Anti aliase image", AntiAliase);
  WriteInt(u"Instrument language", Language);
  WriteInt(u"Scanning interface", g_ScanningInterface);
  WriteBool(u"Wait for user before scanning", WaitForUserBeforeScanning);
  WriteBool(u"Faster automatic scan 2", g_AutomaticScanFaster);
  WriteText(u"Selected scanner", g_SystemScannerName);
  WriteInt(u"Scanner resolution", g_SystemScannerResolution);
  WriteInt(u"Scanner pixel type", g_SystemScannerPixelType);
  WriteBool(u"Quick Prefs", QuickPrefs);
  WriteBool(u"Auto Read Always", g_AutoReadAfterScan);
  WriteInt(u"Output Drag Mode", OutputDragMode);
  WriteBool(u"Splash screen", SplashScreen);
  WriteBool(u"Playback Ignores repeats", g_PlaybackIgnoreRepeats);
  WriteBool(u"Playback systems", g_PlaybackSystems);
  WriteBool(u"Use Brisko Keypad", UseBriskoKeyPad);
  WriteBool(u"Use Kantelo Keypad", g_ExtendedPalette);
  WriteBool(u"Automatic page margins", g_AutoPageMargins);
  WriteInt(u"Auto save period", g_AutoSavePeriod);
  OpenOMKey(nullptr, 0);
}

// Fills the "Global settings" globals. For those declared in shell/Preferences.h, the defaults
// given here repeat the initial values there, so a changed default belongs in both places.
void loadGChoices() {
  OpenOMKey(u"Global settings", 0);
  detailToolWinWidth = ReadInt(u"Detail width", 200);
  detailToolWinHeight = ReadInt(u"Detail height", 300);
  rhythmerrorToolWinWidth = ReadInt(u"Rhythm errors width", 200);
  rhythmerrorToolWinHeight = ReadInt(u"Rhythm errors height", 300);
  DrawBeatCount = ReadBool(u"Show bad timing", true);
  DrawAttachment = ReadBool(u"Show attachment", true);
  ShowChannels = ReadBool(u"Show voice numbers", true);
  ShadeUnhighlightedObjects = ReadBool(u"Shade unhighlighted music", true);
  TranslucentWindows = ReadBool(u"Translucent Windows", true);
  // The store holds whole integers while the filter and anchor globals are single bytes, so only
  // the low eight bits of a stored number are kept.
  OpenFilter = uint8_t(ReadInt(u"Open Filter", 0));
  SaveFilter = uint8_t(ReadInt(u"Save Filter", 0));
  ReadTextKey(u"Open Directory", OpenDir, 260);
  ReadTextKey(u"Save Directory", SaveDir, 260);
  // Has to follow the reading of both folders, since it tests whether either came back empty.
  DefaultFolders();
  // Read, but the flag starts off whatever is stored (as do the two below).
  ReadBool(u"Print guitar tab rhythm", true);
  g_PrintGuitarTabRhythm = false;
  ReadTextKey(u"Web Browser File", WebBrowserFile, 512);
  ViewToolbar = ReadBool(u"View toolbar", true);
  // All four edges default to -1, the same value they have before loading.
  PreviewLeft = int16_t(ReadInt(u"Scanning preview area left", -1));
  PreviewRight = int16_t(ReadInt(u"Scanning preview area right", -1));
  PreviewTop = int16_t(ReadInt(u"Scanning preview area top", -1));
  PreviewBottom = int16_t(ReadInt(u"Scanning preview area bottom", -1));
  previewDpi = ReadInt(u"Preview resolution", 50);
  ViewPalette = ReadBool(u"View palette", true);
  ViewFullDetail = ReadBool(u"View full detail", true);
  ReadBool(u"View rhythm errors", true);
  ViewRhythmErrors = 0;
  DetailXOffset = ReadInt(u"Detail x-offset", -16);
  DetailYOffset = ReadInt(u"Detail y-offset", 0);
  PaletteXOffset = ReadInt(u"Palette x-offset", -16);
  PaletteYOffset = ReadInt(u"Palette y-offset", -16);
  RhythmErrorsXOffset = ReadInt(u"Rhythm errors x-offset", 16);
  RhythmErrorsYOffset = ReadInt(u"Rhythm errors y-offset", -16);
  DetailAnchor = uint8_t(ReadInt(u"Detail anchor", 1));
  PaletteAnchor = uint8_t(ReadInt(u"Palette anchor", 3));
  RhythmErrorsAnchor = uint8_t(ReadInt(u"Rhythm errors anchor", 2));
  DefaultDpi = ReadInt(u"Scan resolution", 300);
  ShowBWWarning = ReadBool(u"Show BWWarning dialog", true);
  ShowPBWarning = ReadBool(u"Show PBWarning dialog", true);
  OptimiseMIDIForPlayback = ReadBool(u"Optimise MIDI for playback", true);
  ReadBool(u"One voice per MIDI track", false);
  OneVoicePerMIDITrack = false;
  ShowBTWarning = ReadBool(u"Show BTWarning dialog", true);
  ShowAccuracyWarning = ReadBool(u"Show AccuracyWarning dialog", true);
  ShowHandwrittenWarning = ReadBool(u"Show HandwrittenWarning dialog", true);
  ShowDottedStavesWarning = ReadBool(u"Show DottedStavesWarning dialog", true);
  ShowBadStavesWarning = ReadBool(u"Show BadStavesWarning dialog", true);
  ShowProStavesWarning = ReadBool(u"Show Pro Staves Warning dialog", true);
  ShowPercussionStavesWarning = ReadBool(u"Show Percussion Staves Warning dialog", true);
  BracketTuplets = ReadBool(u"Bracket tuplets", true);
  InstallForMacOS9 = ReadBool(u"Install for MacOS9", true);
  ShowTWAINWarning = ReadBool(u"Show TWAIN Warning Dialog", true);
  ShowTigerScanWarning = ReadBool(u"Show Tiger Scan Warning dialog", true);
  // The stored count limits the loop below, so it is held between 0 and kRecentFileEntries: a
  // stored -3 becomes 0, and too large a number stops at the table's size instead of running past
  // it.
  g_NRecentFiles = std::clamp(ReadInt(u"Number of recent files", 0), 0, kRecentFileEntries);
  // The temporary key string lives until the end of the full expression, so its c_str() stays
  // valid for the whole call.
  for (int i = 0; i < g_NRecentFiles; i++) ReadTextKey(RecentKey(i).c_str(), g_RecentFileList[i], kOpenPathUnits);
  g_KTViewPagesPaneSizeX = ReadInt(u"View Pages Pane Size X", 260);
  OpenOMKey(nullptr, 0);
  // updateGChoices writes keys for this flag and the next, but they are not read here; both start
  // at fixed values.
  DefaultGrey = 1;
  ShowScannedPageWarning = 0;
}

// Writes the current globals back under the keys loadGChoices uses. Flags that loading forces off
// are stored with whatever value they hold now.
void updateGChoices() {
  OpenOMKey(u"Global settings", 0);
  WriteInt(u"Detail width", detailToolWinWidth);
  WriteInt(u"Detail height", detailToolWinHeight);
  WriteInt(u"Rhythm errors width", rhythmerrorToolWinWidth);
  WriteInt(u"Rhythm errors height", rhythmerrorToolWinHeight);
  WriteBool(u"Show bad timing", DrawBeatCount);
  WriteBool(u"Show voice numbers", ShowChannels);
  WriteBool(u"Show attachment", DrawAttachment);
  WriteBool(u"Shade unhighlighted music", ShadeUnhighlightedObjects);
  WriteBool(u"Translucent Windows", TranslucentWindows);
  WriteInt(u"Open Filter", OpenFilter);
  WriteInt(u"Save Filter", SaveFilter);
  WriteText(u"Open Directory", OpenDir);
  WriteText(u"Save Directory", SaveDir);
  WriteBool(u"Print guitar tab rhythm", g_PrintGuitarTabRhythm);
  WriteText(u"Web Browser File", WebBrowserFile);
  WriteBool(u"View toolbar", ViewToolbar);
  WriteInt(u"Scanning preview area left", PreviewLeft);
  WriteInt(u"Scanning preview area right", PreviewRight);
  WriteInt(u"Scanning preview area top", PreviewTop);
  WriteInt(u"Scanning preview area bottom", PreviewBottom);
  WriteInt(u"Preview resolution", previewDpi);
  WriteBool(u"View palette", ViewPalette);
  WriteBool(u"View full detail", ViewFullDetail);
  WriteBool(u"View rhythm errors", ViewRhythmErrors);
  WriteInt(u"Detail x-offset", DetailXOffset);
  WriteInt(u"Detail y-offset", DetailYOffset);
  WriteInt(u"Detail anchor", DetailAnchor);
  WriteInt(u"Palette x-offset", PaletteXOffset);
  WriteInt(u"Palette y-offset", PaletteYOffset);
  WriteInt(u"Palette anchor", PaletteAnchor);
  WriteInt(u"Rhythm errors x-offset", RhythmErrorsXOffset);
  WriteInt(u"Rhythm errors y-offset", RhythmErrorsYOffset);
  WriteInt(u"Rhythm errors anchor", RhythmErrorsAnchor);
  WriteBool(u"Scan in grey shades", DefaultGrey);
  WriteInt(u"Scan resolution", DefaultDpi);
  WriteBool(u"Show BWWarning dialog", ShowBWWarning);
  WriteBool(u"Show PBWarning dialog", ShowPBWarning);
  WriteBool(u"Show Scanned Page Warning dialog", ShowScannedPageWarning);
  WriteBool(u"Show Pro Staves Warning dialog", ShowProStavesWarning);
  WriteBool(u"Show Percussion Staves Warning dialog", ShowPercussionStavesWarning);
  WriteBool(u"Optimise MIDI for playback", OptimiseMIDIForPlayback);
  WriteBool(u"One voice per MIDI track", OneVoicePerMIDITrack);
  WriteBool(u"Show BTWarning dialog", ShowBTWarning);
  WriteBool(u"Show AccuracyWarning dialog", ShowAccuracyWarning);
  WriteBool(u"Show HandwrittenWarning dialog", ShowHandwrittenWarning);
  WriteBool(u"Show DottedStavesWarning dialog", ShowDottedStavesWarning);
  WriteBool(u"Show BadStavesWarning dialog", ShowBadStavesWarning);
  WriteBool(u"Bracket tuplets", BracketTuplets);
  WriteBool(u"Install for MacOS9", InstallForMacOS9);
  WriteBool(u"Show TWAIN Warning Dialog", ShowTWAINWarning);
  WriteBool(u"Show Tiger Scan Warning dialog", ShowTigerScanWarning);
  WriteInt(u"Number of recent files", g_NRecentFiles);
  // Writes just the entries in use and relies on the count staying within the table. Entries
  // stored earlier at higher indexes are left alone, and loading ignores them because it stops at
  // the stored count.
  for (int i = 0; i < g_NRecentFiles; i++) WriteText(RecentKey(i).c_str(), g_RecentFileList[i]);
  WriteInt(u"View Pages Pane Size X", g_KTViewPagesPaneSizeX);
  OpenOMKey(nullptr, 0);
}
