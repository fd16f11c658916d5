/*
 * Plays both the TWAIN source manager and the source on top of SANE. DSM_Entry sends calls without
 * a destination to ToManager, which opens the session and the device, and the others to ToSource,
 * which shows the scan dialog, scans and gives out the page. They share file-wide state with a
 * fixed order: session, then scanner, then dialog, then scan. Repeated MSG_PROCESSEVENT calls
 * drive both dialog and scan; a finished page raises MSG_XFERREADY, and MSG_ENDXFER clears it
 * away.
 */
#include "lumvane/SaneSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/controls/Controls.h"
#include "host/core/CoreFoundation.h"
#include "host/core/Folders.h"
#include "host/dialogs/Dialogs.h"
#include "host/menus/Menus.h"
#include "host/windows/Windows.h"
#include "lumvane/ScanLog.h"
#include "lumvane/TwainSession.h"

namespace lumvane {

namespace {

constexpr int kSelectDialog = 200, kScanDialog = 201;
// The pop-up menus of the two dialogs (the menu bar's menus are 200 and 203).
constexpr MenuID kSourceMenu = 210, kResolutionMenu = 211;
// Items of the selection dialog.
constexpr DialogItemIndex kSelectOK = 1, kSelectCancel = 2, kSelectPopup = 4;
// Items of the scan dialog.
constexpr DialogItemIndex kScanButton = 1, kScanCancel = 2, kScanGrey = 3, kScanBlackAndWhite = 4,
                          kScanResolution = 6, kScanState = 7;

// Lives from MSG_OPENDSM to MSG_CLOSEDSM. Declared before g_scanner, so at program exit the
// scanner is destroyed first.
std::unique_ptr<sane::Session> g_session;
// Null while no source is open; ToSource refuses calls then, so the functions below it can use the
// pointer without a test.
std::unique_ptr<sane::Scanner> g_scanner;
// The device names handed out in identities: an identity's Id is its place here plus 1, so that
// names longer than an identity's product name still travel whole.
std::vector<std::string> g_names;
DialogRef g_scanDialog = nullptr;
// The resolutions in the order of the pop-up menu: the control's value minus 1 is the index here.
std::vector<int> g_resolutions;
// g_scanning holds from a successful Begin until the scan is done, fails or is stopped;
// g_imageReady from the end of a scan until MSG_ENDXFER or until a source is opened or closed.
bool g_scanning = false, g_imageReady = false;
sane::Image g_image;
// The resolution the device itself reported for the current scan; 0 when it reports none.
double g_dpi = 0;

// The list is asked first because the product name may be cut short. The fallback reads no further
// than the field, even when it has no closing zero.
std::string NameOf(const TW_IDENTITY& identity) {
  if (identity.Id >= 1 && identity.Id <= g_names.size()) return g_names[identity.Id - 1];
  return std::string(identity.ProductName, strnlen(identity.ProductName, sizeof identity.ProductName));
}

void SetIdentity(TW_IDENTITY* identity, const std::string& name) {
  auto it = std::find(g_names.begin(), g_names.end(), name);
  // The iterator is taken anew from insert, since growing the vector can invalidate the old one.
  // Names are not removed, so an Id once given out keeps its meaning: the second name has Id 2.
  if (it == g_names.end()) it = g_names.insert(g_names.end(), name);
  *identity = TW_IDENTITY{};
  identity->Id = TW_UINT32(it - g_names.begin() + 1);
  std::snprintf(identity->ProductName, sizeof identity->ProductName, "%s", name.c_str());
  std::snprintf(identity->Manufacturer, sizeof identity->Manufacturer, "%s", "SANE");
}

std::filesystem::path PreferencesFile() {
  return host::XdgFolder("XDG_CONFIG_HOME", ".config") / "Orvenda" / "Lumvane.prefs";
}

// A UTF-8 text as a CFString for the length of a call.
struct Text {
  explicit Text(const std::string& utf8)
      : ref(CFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t*>(utf8.data()), CFIndex(utf8.size()),
                                    kCFStringEncodingUTF8, false)) {}
  ~Text() {
    if (ref) CFRelease(ref);
  }
  // Copying is barred because two objects would release the same string.
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;
  // Lets a temporary Text be passed straight to a call; it lives until the end of that full
  // expression, so the reference must not be kept beyond it.
  operator CFStringRef() const { return ref; }
  CFStringRef ref;
};

// Makes the menu once and empties it on later calls, so entries of an earlier dialog do not
// remain.
MenuRef FreshMenu(MenuID id) {
  MenuRef menu = GetMenuHandle(id);
  if (!menu) {
    menu = NewMenu(id, reinterpret_cast<const unsigned char*>("\0"));
    // Inserted as a hierarchical menu, it can be found by its id but does not appear in the menu
    // bar.
    InsertMenu(menu, kInsertHierarchicalMenu);
  }
  DeleteMenuItems(menu, 1, CountMenuItems(menu));
  return menu;
}

ControlRef ItemControl(DialogRef dialog, DialogItemIndex item) {
  ControlRef control = nullptr;
  GetDialogItemAsControl(dialog, item, &control);
  return control;
}

void SetState(const std::string& text) {
  // A scan can outlive its dialog's text item only as state, so without a dialog there is nothing
  // to write to.
  if (!g_scanDialog) return;
  SetDialogItemTextWithCFString(g_scanDialog, kScanState, Text(text));
}

void CloseScanDialog() {
  if (g_scanDialog) DisposeDialog(g_scanDialog);
  // Set to null so that a second call does nothing and SetState and ProcessEvent see that the
  // dialog is gone.
  g_scanDialog = nullptr;
}

// Cancels only a scan under way; when idle it changes nothing, so the closing paths call it
// without a test.
void StopScan() {
  if (g_scanning && g_scanner) {
    g_scanner->Cancel();
    UpdateScanLog(2, "ScanDialog", "Scan cancelled");
  }
  g_scanning = false;
}

// The settings "Scanner options.txt" in the music-pages folder gives the open device (a page
// file for SANE's pnm scanner, a test picture for its test scanner). A refused one is logged.
void ApplyScannerOptions() {
  std::ifstream in(host::MusicPagesFolder() / "Scanner options.txt", std::ios::binary);
  // The file is optional: without it the device keeps its settings.
  if (!in) return;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A refused line does not stop the source from opening; it only leaves a line in the log.
  for (const std::string& refused : sane::ApplyOptionLines(*g_scanner, text))
    UpdateScanLog(2, "TWOpenDS", "%s", refused.c_str());
}

// Shows the scanner's own dialog for the open device.
void ShowScanDialog() {
  // Enabling twice replaces the dialog and does not leave a second one behind.
  CloseScanDialog();
  MenuRef menu = FreshMenu(kResolutionMenu);
  g_resolutions.clear();
  if (auto option = g_scanner->Find("resolution")) g_resolutions = DialogResolutions(*option);
  double now = 0;
  g_scanner->Get("resolution", &now);
  int chosen = 0;
  for (size_t i = 0; i < g_resolutions.size(); ++i) {
    AppendMenuItemTextWithCFString(menu, Text(std::to_string(g_resolutions[i]) + " dpi"), 0, 0, nullptr);
    if (std::lround(now) == g_resolutions[i] || (chosen == 0 && g_resolutions[i] == 300)) chosen = int(i);
  }
  g_scanDialog = GetNewDialog(kScanDialog, nullptr, reinterpret_cast<WindowRef>(-1));
  // g_scanDialog stays null here, and MSG_ENABLEDS turns that into a failure.
  if (!g_scanDialog) return;
  SetWindowTitleWithCFString(GetDialogWindow(g_scanDialog), Text(g_scanner->name()));
  SetDialogDefaultItem(g_scanDialog, kScanButton);
  SetDialogCancelItem(g_scanDialog, kScanCancel);
  std::string mode;
  // Taken as 8 when the device has no "depth", so plain "Gray" then counts as grey.
  double depth = 8;
  g_scanner->Get("depth", &depth);
  // 1-bit "Gray" is shown as black and white, matching what SetKind sets on devices without
  // "Lineart".
  const bool lineart = g_scanner->GetText("mode", &mode) && (mode == "Lineart" || (mode == "Gray" && depth == 1));
  SetControl32BitValue(ItemControl(g_scanDialog, kScanGrey), lineart ? 0 : 1);
  SetControl32BitValue(ItemControl(g_scanDialog, kScanBlackAndWhite), lineart ? 1 : 0);
  if (ControlRef popup = ItemControl(g_scanDialog, kScanResolution)) {
    SetControl32BitMaximum(popup, SInt32(g_resolutions.size()));
    // Control values count from 1, indexes from 0. With no resolutions the value is left alone,
    // and BeginScan finds no valid pick.
    if (!g_resolutions.empty()) SetControl32BitValue(popup, chosen + 1);
  }
  // Shown only after the controls are set, so the dialog does not appear with unset values.
  ShowWindow(GetDialogWindow(g_scanDialog));
  SelectWindow(GetDialogWindow(g_scanDialog));
}

// False also when the device has no "mode" at all.
bool OffersMode(const std::string& mode) {
  auto option = g_scanner->Find("mode");
  return option && std::find(option->constraint.strings.begin(), option->constraint.strings.end(), mode) !=
                       option->constraint.strings.end();
}

// Grey is 8-bit "Gray"; black and white is "Lineart" where the device has it, else 1-bit
// "Gray" (SANE's test scanner). A device without a "mode" (SANE's pnm scanner, which gives the
// frames of its file) scans as it is.
sane::Outcome SetKind(bool grey) {
  if (!g_scanner->Find("mode")) return sane::Outcome{};
  if (!grey && OffersMode("Lineart")) return g_scanner->Set("mode", "Lineart");
  sane::Outcome set = g_scanner->Set("mode", "Gray");
  // The depth follows the mode, and only when the mode was accepted, because in SANE setting one
  // option can change or enable others.
  if (set.ok() && g_scanner->Find("depth")) set = g_scanner->SetNumber("depth", grey ? 8 : 1);
  return set;
}

// Scan pressed: the dialog's settings go to the device and the scan begins.
void BeginScan() {
  // Only the grey button is read; the two are kept opposite by ProcessEvent.
  const bool grey = GetControl32BitValue(ItemControl(g_scanDialog, kScanGrey)) != 0;
  sane::Outcome set = SetKind(grey);
  const int pick = GetControl32BitValue(ItemControl(g_scanDialog, kScanResolution));
  // Without a valid pick the device's own resolution stands. A refusal from SetKind skips this
  // step, so its reason is the one shown.
  if (set.ok() && pick >= 1 && size_t(pick) <= g_resolutions.size())
    set = g_scanner->SetNumber("resolution", g_resolutions[size_t(pick) - 1]);
  // The dialog stays open after a refusal, here and below, so other settings can be tried.
  if (!set.ok()) {
    UpdateScanLog(2, "ScanDialog", "Settings refused: %s", set.text.c_str());
    SetState("The scanner refused the settings: " + set.text);
    return;
  }
  g_dpi = 0;
  // Read back and not taken from the menu, since a SANE device may round what it is given; this
  // value goes out with the image.
  g_scanner->Get("resolution", &g_dpi);
  sane::Outcome begun = g_scanner->Begin(&g_image);
  if (!begun.ok()) {
    UpdateScanLog(2, "ScanDialog", "Scan not started: %s", begun.text.c_str());
    SetState("The scan could not start: " + begun.text);
    return;
  }
  // Set only after Begin succeeded; from now on ProcessEvent reads data and no longer looks at the
  // dialog.
  g_scanning = true;
  UpdateScanLog(2, "ScanDialog", "Scan pressed: %s at %d dpi", grey ? "grey" : "black and white", int(std::lround(g_dpi)));
  SetState("Scanning...");
}

// One pass of the enabled source: the scan goes on, or the dialog is looked at.
TW_UINT16 ProcessEvent(TW_EVENT* event) {
  // Preset, so that the caller finds no message unless one is set below.
  if (event) event->TWMessage = MSG_NULL;
  if (g_scanning) {
    bool done = false;
    // Reads a limited portion, kScanPassBytes, on each pass, so that the program's loop keeps
    // running during a long scan.
    sane::Outcome read = g_scanner->Continue(&g_image, kScanPassBytes, &done);
    if (!read.ok()) {
      // The source stays enabled after a failure: the next pass looks at the dialog again, and
      // Scan can be pressed once more.
      g_scanning = false;
      UpdateScanLog(2, "ScanDialog", "Scan failed: %s", read.text.c_str());
      SetState("The scan failed: " + read.text);
      return TWRC_NOTDSEVENT;
    }
    if (!done) return TWRC_NOTDSEVENT;
    g_scanning = false;
    // Set before MSG_XFERREADY goes out, because image info and transfer are refused without it.
    g_imageReady = true;
    SetState("");
    if (event) event->TWMessage = MSG_XFERREADY;
    return TWRC_DSEVENT;
  }
  if (!g_scanDialog) return TWRC_NOTDSEVENT;
  DialogItemIndex item = 0;
  // Takes waiting hits until one needs an answer; clicks on the two kinds are dealt with here and
  // the loop goes on.
  while (host::TakeDialogItemHit(g_scanDialog, &item)) {
    if (item == kScanGrey || item == kScanBlackAndWhite) {
      // The pair is kept exclusive by hand: the comparison gives 1 for the button that was hit and
      // 0 for the other.
      SetControl32BitValue(ItemControl(g_scanDialog, kScanGrey), item == kScanGrey);
      SetControl32BitValue(ItemControl(g_scanDialog, kScanBlackAndWhite), item == kScanBlackAndWhite);
    } else if (item == kScanCancel) {
      // Only asks to be closed; the dialog goes when the program answers with MSG_DISABLEDS or
      // MSG_CLOSEDS.
      if (event) event->TWMessage = MSG_CLOSEDSREQ;
      return TWRC_DSEVENT;
    } else if (item == kScanButton) {
      BeginScan();
      return TWRC_DSEVENT;
    }
  }
  return TWRC_NOTDSEVENT;
}

// The selection dialog: the chosen device in *chosen; false when cancelled or none is found.
bool RunSelectionDialog(std::string* chosen) {
  std::vector<sane::Device> devices = g_session->Devices();
  MenuRef menu = FreshMenu(kSourceMenu);
  const std::string current = DefaultSource();
  // The first entry is chosen when the saved default is not among the devices.
  int pick = 1;
  for (size_t i = 0; i < devices.size(); ++i) {
    AppendMenuItemTextWithCFString(menu, Text(devices[i].name), 0, 0, nullptr);
    if (devices[i].name == current) pick = int(i) + 1;
  }
  DialogRef dialog = GetNewDialog(kSelectDialog, nullptr, reinterpret_cast<WindowRef>(-1));
  if (!dialog) return false;
  SetDialogDefaultItem(dialog, kSelectOK);
  SetDialogCancelItem(dialog, kSelectCancel);
  ControlRef popup = ItemControl(dialog, kSelectPopup);
  if (popup) {
    SetControl32BitMaximum(popup, SInt32(devices.size()));
    SetControl32BitValue(popup, pick);
  }
  ShowWindow(GetDialogWindow(dialog));
  DialogItemIndex item = 0;
  // The validity test ends the loop if the dialog is disposed of while it runs, when neither
  // button would come.
  do ModalDialog(nullptr, &item);
  while (item != kSelectOK && item != kSelectCancel && IsValidDialog(dialog));
  // Read before DisposeDialog, which takes the control away with the dialog.
  const int value = popup ? GetControl32BitValue(popup) : 0;
  DisposeDialog(dialog);
  // With no devices this is false for any value, so OK on an empty list counts as a cancel.
  if (item != kSelectOK || value < 1 || size_t(value) > devices.size()) return false;
  *chosen = devices[size_t(value) - 1].name;
  return true;
}

// Serves the calls for the manager. Opening and closing need no session; the identity messages
// need an open one and a place for the identity.
TW_UINT16 ToManager(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data) {
  if (group != DG_CONTROL) return TWRC_FAILURE;
  auto* identity = static_cast<TW_IDENTITY*>(data);
  if (type == DAT_PARENT && message == MSG_OPENDSM) {
    // A second open keeps the session that is there, and with it an open scanner.
    if (!g_session) g_session = std::make_unique<sane::Session>();
    if (g_session->ready()) return TWRC_SUCCESS;
    // Dropped again, so that the next MSG_OPENDSM makes a new attempt and other calls are refused
    // meanwhile.
    g_session.reset();
    return TWRC_FAILURE;
  }
  if (type == DAT_PARENT && message == MSG_CLOSEDSM) {
    // Taken down in the reverse order of opening: scan, dialog, scanner, session.
    StopScan();
    CloseScanDialog();
    g_scanner.reset();
    g_session.reset();
    return TWRC_SUCCESS;
  }
  if (!g_session || type != DAT_IDENTITY || !identity) return TWRC_FAILURE;
  switch (message) {
    case MSG_USERSELECT: {
      std::string chosen;
      if (!RunSelectionDialog(&chosen)) return TWRC_CANCEL;
      // Saved at once, so the choice also holds for a later run of the program.
      SetDefaultSource(chosen);
      SetIdentity(identity, chosen);
      return TWRC_SUCCESS;
    }
    case MSG_GETDEFAULT: {
      const std::string chosen = DefaultSource();
      // The name comes from the preferences and is not checked against the devices; a device that
      // is gone shows up when MSG_OPENDS fails.
      if (chosen.empty()) return TWRC_FAILURE;
      SetIdentity(identity, chosen);
      return TWRC_SUCCESS;
    }
    case MSG_OPENDS: {
      if (g_scanner) return TWRC_FAILURE;  // one source at a time
      // Id 0 names no source, and the first device found is then taken.
      std::string name = identity->Id == 0 ? std::string() : NameOf(*identity);
      if (name.empty()) {
        std::vector<sane::Device> devices = g_session->Devices();
        if (devices.empty()) return TWRC_FAILURE;
        name = devices.front().name;
      }
      sane::Outcome why;
      g_scanner = g_session->Open(name, &why);
      if (!g_scanner) return TWRC_FAILURE;
      // Applied before the dialog exists, so ShowScanDialog shows the mode and depth that these
      // settings leave.
      ApplyScannerOptions();
      // Gives the caller the name really opened, which matters when it asked with Id 0.
      SetIdentity(identity, name);
      g_imageReady = false;
      return TWRC_SUCCESS;
    }
    case MSG_CLOSEDS:
      if (!g_scanner) return TWRC_FAILURE;
      // Closing does not rely on an earlier MSG_DISABLEDS: it stops the scan and removes the
      // dialog itself.
      StopScan();
      CloseScanDialog();
      g_scanner.reset();
      g_imageReady = false;
      return TWRC_SUCCESS;
    default:
      return TWRC_FAILURE;
  }
}

// A mode that is not one of these names counts as colour.
TW_UINT32 PixelTypeOf(const std::string& mode) {
  if (mode == "Lineart" || mode == "Binary") return TWPT_BW;
  if (mode == "Gray") return TWPT_GRAY;
  return TWPT_RGB;
}

// Translates between TWAIN capabilities and SANE options. It uses g_scanner without a test, which
// ToSource has made.
TW_UINT16 Capability(TW_UINT16 message, TW_CAPABILITY* capability) {
  if (!capability || (message != MSG_GET && message != MSG_SET)) return TWRC_FAILURE;
  if (message == MSG_GET) {
    capability->ConType = TWON_ONEVALUE;
    capability->NumItems = 0;
    std::string mode;
    double value = 0;
    switch (capability->Cap) {
      case ICAP_PIXELTYPE: {
        // The kinds of image the device's "mode" offers, the current one among them.
        auto option = g_scanner->Find("mode");
        // A device without "mode" has no kinds to list, so this is a failure and no empty list.
        if (!option || !g_scanner->GetText("mode", &mode)) return TWRC_FAILURE;
        capability->ConType = TWON_ENUMERATION;
        capability->ItemType = TWTY_UINT16;
        capability->NumItems = 0;
        std::vector<TW_UINT32> types;
        for (const std::string& kind : option->constraint.strings) types.push_back(PixelTypeOf(kind));
        // 1-bit grey is black and white.
        auto depth = g_scanner->Find("depth");
        if (OffersMode("Gray") && depth &&
            std::find(depth->constraint.words.begin(), depth->constraint.words.end(), 1.0) != depth->constraint.words.end())
          types.push_back(TWPT_BW);
        double bits = 0;
        // The current kind follows the same rule as the list: "Gray" at depth 1 is black and
        // white, any other mode goes by its name.
        capability->Item = mode == "Gray" && g_scanner->Get("depth", &bits) && bits == 1 ? TW_UINT32(TWPT_BW) : PixelTypeOf(mode);
        // Drops repeats and whatever does not fit in Items. "Lineart", "Gray" and "Color" with
        // depths 1 and 8 give four types, and the second black and white falls out; with 8-bit
        // "Gray" current, CurrentIndex is 1.
        for (TW_UINT32 type : types) {
          if (std::find(capability->Items, capability->Items + capability->NumItems, type) !=
                  capability->Items + capability->NumItems ||
              capability->NumItems >= std::size(capability->Items))
            continue;
          if (type == capability->Item) capability->CurrentIndex = capability->NumItems;
          capability->Items[capability->NumItems++] = type;
        }
        return TWRC_SUCCESS;
      }
      case ICAP_BITDEPTH:
        if (!g_scanner->Get("depth", &value)) return TWRC_INFONOTSUPPORTED;
        capability->ItemType = TWTY_UINT16;
        capability->Item = TW_UINT32(std::lround(value));
        return TWRC_SUCCESS;
      case ICAP_XRESOLUTION: {
        if (!g_scanner->Get("resolution", &value)) return TWRC_INFONOTSUPPORTED;
        const TW_FIX32 fix = FloatToFIX32(float(value));
        capability->ItemType = TWTY_FIX32;
        // The whole part goes in the upper 16 bits and the fraction in the lower: 300 becomes
        // 0x012C0000. The cast to uint16_t keeps a negative whole part from spreading its sign.
        capability->Item = TW_UINT32(uint16_t(fix.Whole)) << 16 | fix.Frac;
        return TWRC_SUCCESS;
      }
      default:
        return TWRC_INFONOTSUPPORTED;
    }
  }
  sane::Outcome set;
  switch (capability->Cap) {
    case ICAP_PIXELTYPE:
      // TWPT_RGB is the highest of the three kinds handled, black and white 0, grey 1, colour 2.
      if (capability->Item > TWPT_RGB) return TWRC_FAILURE;
      set = capability->Item == TWPT_RGB ? g_scanner->Set("mode", "Color") : SetKind(capability->Item == TWPT_GRAY);
      break;
    case ICAP_BITDEPTH:
      set = g_scanner->SetNumber("depth", capability->Item);
      break;
    case ICAP_XRESOLUTION: {
      // A fixed-point value, or a whole number of dots per inch.
      TW_FIX32 fix;
      fix.Whole = TW_INT16(capability->Item >> 16);
      fix.Frac = TW_UINT16(capability->Item & 0xFFFF);
      // ItemType decides how the same 32 bits are read: 0x012C0000 as TWTY_FIX32 and 300 as a
      // plain number both give 300 dpi.
      const double dpi = capability->ItemType == TWTY_FIX32 ? FIX32ToFloat(fix) : double(capability->Item);
      set = g_scanner->SetNumber("resolution", dpi);
      break;
    }
    default:
      return TWRC_INFONOTSUPPORTED;
  }
  return set.ok() ? TWRC_SUCCESS : TWRC_FAILURE;
}

// Serves the calls for the open source and fails for each one while none is open.
TW_UINT16 ToSource(TW_UINT32 group, TW_UINT16 type, TW_UINT16 message, TW_MEMREF data) {
  if (!g_scanner) return TWRC_FAILURE;
  if (group == DG_CONTROL && type == DAT_USERINTERFACE) {
    auto* ui = static_cast<TW_USERINTERFACE*>(data);
    if (message == MSG_ENABLEDS) {
      if (ui) ui->ModalUI = 0;  // the dialog is modeless: the program's loop drives it
      ShowScanDialog();
      // A dialog that could not be made is the one reason for failure here.
      return g_scanDialog ? TWRC_SUCCESS : TWRC_FAILURE;
    }
    if (message == MSG_DISABLEDS) {
      StopScan();
      CloseScanDialog();
      return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
  }
  if (group == DG_CONTROL && type == DAT_EVENT && message == MSG_PROCESSEVENT)
    return ProcessEvent(static_cast<TW_EVENT*>(data));
  if (group == DG_CONTROL && type == DAT_PENDINGXFERS) {
    auto* pending = static_cast<TW_PENDINGXFERS*>(data);
    if (message == MSG_GET) {
      // One page at most is ever waiting, as the source scans single pages.
      if (pending) pending->Count = g_imageReady ? 1 : 0;
      return TWRC_SUCCESS;
    }
    if (message == MSG_ENDXFER) {
      g_imageReady = false;
      // Frees the pixels too, if no transfer has taken them.
      g_image = sane::Image{};
      if (pending) pending->Count = 0;
      return TWRC_SUCCESS;
    }
    return TWRC_FAILURE;
  }
  if (group == DG_CONTROL && type == DAT_CAPABILITY) return Capability(message, static_cast<TW_CAPABILITY*>(data));
  if (group == DG_IMAGE && type == DAT_IMAGEINFO && message == MSG_GET) {
    auto* info = static_cast<TW_IMAGEINFO*>(data);
    if (!g_imageReady || !info) return TWRC_FAILURE;
    *info = TW_IMAGEINFO{};
    // One resolution serves both directions, as the dialog sets only one.
    info->XResolution = FloatToFIX32(float(g_dpi));
    info->YResolution = info->XResolution;
    info->ImageWidth = g_image.width;
    info->ImageLength = g_image.height;
    info->SamplesPerPixel = g_image.colour ? 3 : 1;
    for (int i = 0; i < info->SamplesPerPixel; ++i) info->BitsPerSample[i] = TW_INT16(g_image.depth);
    // Colour at depth 8 gives 24, grey at depth 8 gives 8; ScanFinished tests this number.
    info->BitsPerPixel = TW_INT16(g_image.depth * info->SamplesPerPixel);
    info->PixelType = g_image.colour ? TWPT_RGB : g_image.depth == 1 ? TWPT_BW : TWPT_GRAY;
    return TWRC_SUCCESS;
  }
  if (group == DG_IMAGE && type == DAT_IMAGENATIVEXFER && message == MSG_GET) {
    auto* handle = static_cast<TW_HANDLE*>(data);
    // The pixels are moved into a new Picture that then belongs to the caller, who must give it
    // back to DisposePicture.
    if (!g_imageReady || !handle) return TWRC_FAILURE;
    *handle = new Picture{std::move(g_image), g_dpi};
    // Gives the moved-from image a known empty state; g_imageReady stays set until MSG_ENDXFER.
    g_image = sane::Image{};
    return TWRC_SUCCESS;
  }
  return TWRC_FAILURE;
}

}  // namespace

// A null destination means the manager itself. The calling program's identity is not used.
TW_UINT16 DSM_Entry(pTW_IDENTITY, pTW_IDENTITY destination, TW_UINT32 group, TW_UINT16 type, TW_UINT16 message,
                    TW_MEMREF data) {
  return destination ? ToSource(group, type, message, data) : ToManager(group, type, message, data);
}

// The cast matters: the handle is untyped, and only as a Picture does delete run the destructor
// that frees the pixels. Null does nothing.
void DisposePicture(TW_HANDLE picture) { delete static_cast<Picture*>(picture); }

// Reads the first line that starts with the key and a tab; a missing file or line gives an empty
// name, which callers treat as no default.
std::string DefaultSource() {
  std::ifstream in(PreferencesFile(), std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    const std::string key = "Default source\t";
    if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
  }
  return {};
}

// Writes a new file beside the old one and renames it over, so a failed write leaves the earlier
// choice in place. The file then holds this one line only, and failures are not reported.
void SetDefaultSource(const std::string& device) {
  std::error_code ec;
  const std::filesystem::path file = PreferencesFile();
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << "Default source\t" << device << "\n";
    // Forces the data out before the test, so that a full disk is noticed here and not in the
    // destructor.
    out.flush();
    if (!out) {
      std::filesystem::remove(temporary, ec);
      return;
    }
  }
  // The inner block has closed the stream by now, so the whole text is in the file that gets the
  // final name.
  std::filesystem::rename(temporary, file, ec);
  if (ec) std::filesystem::remove(temporary, ec);
}

// Works out the menu's entries from what the device allows, within the dialog's own limits. A
// constraint of another kind gives an empty list.
std::vector<int> DialogResolutions(const sane::Option& resolution) {
  std::vector<int> out;
  const sane::Constraint& c = resolution.constraint;
  if (c.kind == sane::Constraint::kWordList) {
    for (double w : c.words) {
      const int dpi = int(std::lround(w));
      // Compared after rounding, so 299.8 and 300.2 give a single 300.
      if (dpi >= kLowestDialogDpi && dpi <= kHighestDialogDpi && std::find(out.begin(), out.end(), dpi) == out.end())
        out.push_back(dpi);
    }
    std::sort(out.begin(), out.end());
  } else if (c.kind == sane::Constraint::kRange) {
    // A range is offered in steps of 100 only, not at each value the device could take.
    for (int dpi = kLowestDialogDpi; dpi <= kHighestDialogDpi; dpi += 100) {
      if (dpi < c.min || dpi > c.max) continue;
      // Steps count from the range's minimum: with minimum 50 and step 100, 300 is dropped,
      // because 250 is no multiple of 100. A step of 0 sets no such limit.
      if (c.quant > 0 && std::fmod(dpi - c.min, c.quant) != 0) continue;
      out.push_back(dpi);
    }
  }
  return out;
}

// Null when no scan dialog is up; the pointer stays the property of this code.
void* ScanDialogShown() { return g_scanDialog; }
std::string OpenDevice() { return g_scanner ? g_scanner->name() : std::string(); }

}  // namespace lumvane
