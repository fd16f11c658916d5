/*
 * Converts between colon-separated program paths and POSIX paths, builds the paths of the
 * program's own files, and creates, seeds or wipes the music-pages folder. Two global base paths
 * feed the builders for the program folder and the data folder, which fill them on first use, so
 * no explicit start-up call is needed before them. Functions that touch the disk turn their
 * program path into a POSIX path first and then call the C library or std::filesystem. The
 * File_Wipe functions check the text of the path, then resolve it and check that it lies in the
 * music-pages folder, and delete through the resolved path.
 */
#include "platform/Paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniPrintf.h"
#include "host/core/Folders.h"
#include "host/core/Utf8.h"
#include "host/resources/HostResources.h"
#include "platform/File.h"
#include "platform/Msgs.h"

namespace fs = std::filesystem;

// Kept with a trailing ':', so a leaf is joined to it directly, while DadodOdavaPath is kept
// without one and its users add the ':' themselves. An empty first unit in either means the paths
// are not set yet.
char16_t CurrentFilePath[kProgramPathBuffer];
char16_t DadodOdavaPath[kProgramPathBuffer];
// Name of one of the subfolders that initialiseDadodOdavaFolder creates in the music-pages folder.
char16_t WorkingFolder[64] = u"Working Documents";

namespace {

constexpr const char16_t* kMusicPagesFolder = u"DadodOdava_v5";
// Measured on the program path, not the POSIX one: a length of 19 is refused and 20 passes on to
// the folder check.
constexpr size_t kShortestWipePath = 20;  // shorter paths are never deleted
constexpr int kNumberedDataFiles = 32;

// Copies `text` into out (kProgramPathBuffer units), cut to the longest program path.
void CopyPath(char16_t* out, const std::u16string& text) {
  // A longer text is cut without any report, and out must have room for the closing zero after
  // kProgramPathUnits units.
  size_t n = std::min<size_t>(text.size(), kProgramPathUnits);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
}

// The swap is its own inverse, so one function serves both directions: a ':' inside a POSIX file
// name becomes '/' in the program path and comes back as ':'.
char16_t SwapSeparator(char16_t unit) {
  if (unit == u':') return u'/';
  if (unit == u'/') return u':';
  return unit;
}

// Program path of a POSIX path (folder paths get no trailing ':' here).
std::u16string ToProgramPath(const fs::path& posix) {
  char16_t out[kProgramPathBuffer];
  // An empty result means the POSIX name could not be converted; GetMacintoshPath tests for it.
  if (Filename_PosixToSemiPosix(posix.c_str(), out, kProgramPathBuffer) != noErr) return u"";
  return out;
}

// A null program path gives an empty POSIX path, which InMusicPages then refuses because it is not
// absolute.
fs::path ToPosix(const char16_t* path) {
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  return fs::path(posix);
}

// The user's desktop or documents folder from $XDG_CONFIG_HOME/user-dirs.dirs (lines such as
// XDG_DESKTOP_DIR="$HOME/Desktop"), else HOME + fallback.
fs::path UserDirectory(const std::string& key, const char* fallback) {
  // A missing or unreadable file simply yields no lines, so the search ends at the fallback below.
  std::ifstream in(host::XdgFolder("XDG_CONFIG_HOME", ".config") / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key + "=\"", 0) != 0) continue;
    // The 2 skips the =" that follows the key, so start is the first character of the quoted
    // value.
    size_t start = key.size() + 2;
    size_t end = line.find('"', start);
    if (end == std::string::npos) continue;
    std::string value = line.substr(start, end - start);
    // Five characters are the length of $HOME: "$HOME/Desktop" leaves "/Desktop", which is put
    // after the home folder.
    if (value.rfind("$HOME", 0) == 0) return host::HomeFolder().string() + value.substr(5);
    // Other relative values and empty ones are passed over, and the search goes on with the next
    // line.
    if (!value.empty() && value[0] == '/') return value;
  }
  return host::HomeFolder() / fallback;
}

void EnsureProgramPaths() {
  if (CurrentFilePath[0] == 0 || DadodOdavaPath[0] == 0) InitialiseProgramPaths();
}

// A path with its trailing separators taken off (the root stays "/").
fs::path WithoutTrailingSeparator(fs::path path) {
  // A trailing '/' would count as an empty last element of the path, which would leave filename()
  // empty and upset the element-by-element comparison in IsWithin. Normalising also folds "." and
  // ".." by text alone, without looking at links.
  path = path.lexically_normal();
  std::string text = path.string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return fs::path(text);
}

bool IsWithin(const fs::path& path, const fs::path& root, bool allowRoot) {
  // Whole path elements are compared, not characters, so /data/pages2 is not within /data/pages.
  // When every element of root has matched, whatever is left of path lies below it; nothing left
  // means path is root itself.
  auto [rootEnd, pathEnd] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  if (rootEnd != root.end()) return false;
  return allowRoot || pathEnd != path.end();
}

// The music-pages folder as a POSIX path.
fs::path MusicPagesPosix() {
  char16_t folder[kProgramPathBuffer];
  MakeDadodOdavaFileName(folder, u"");
  return WithoutTrailingSeparator(ToPosix(folder));
}

// True when `path` is the music-pages folder (when allowed) or lies inside it. With
// `followLeaf` the path is resolved whole (links included), as needed before walking into it;
// otherwise only its parent is resolved, so a link as the last element stands for itself.
bool InMusicPages(const fs::path& path, bool allowRoot, bool followLeaf, fs::path& resolved) {
  std::error_code ec;
  fs::path target = WithoutTrailingSeparator(path);
  // Relative paths and the bare root "/" are refused here, the latter because it has no file name.
  if (!target.is_absolute() || !target.has_filename()) return false;
  if (followLeaf) {
    // weakly_canonical resolves the part of the path that exists and keeps the rest, so a target
    // that is not there yet can be checked too. Callers act on `resolved`, not on the path they
    // passed in, so what was checked is what gets deleted; it has meaning only when the function
    // returns true.
    resolved = fs::weakly_canonical(target, ec);
  } else {
    fs::path parent = fs::weakly_canonical(target.parent_path(), ec);
    resolved = parent / target.filename();
  }
  if (ec) return false;
  resolved = resolved.lexically_normal();
  fs::path root = MusicPagesPosix();
  fs::path rootReal = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path rootParent = fs::weakly_canonical(root.parent_path(), ec);
  if (ec) return false;
  // The root is compared in two forms. If the music-pages folder is itself a link, a target with
  // an unresolved leaf matches the link's own path, while paths that run through the link resolve
  // to rootReal.
  fs::path rootItself = rootParent / root.filename();
  return IsWithin(resolved, rootReal, allowRoot) || IsWithin(resolved, rootItself, allowRoot);
}

// The guard every deletion passes first: no null, empty, '*'-led or short path.
bool AcceptableWipePath(const char16_t* path) {
  if (path == nullptr || path[0] == 0 || path[0] == u'*') return false;
  return Uni_strlen(path) >= kShortestWipePath;
}

// The mask keeps the number to four digits: 31 gives "Data001f" for the lead "Data". out must hold
// 32 bytes.
void HexName(char* out, const char* lead, unsigned value) {
  std::snprintf(out, 32, "%s%04x", lead, value & 0xffff);
}

// The four lower-case hexadecimal digits after `prefix` in `name`, as a number; -1 when the name
// is not of that form.
long NumberedSuffix(const std::string& name, const std::string& prefix) {
  // The exact length is required, so a longer number does not match. With the prefix "T", "T001f"
  // gives 1 * 16 + 15 = 31; upper-case digits give -1, in keeping with what HexName writes.
  if (name.size() != prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0) return -1;
  long value = 0;
  for (size_t i = prefix.size(); i < name.size(); i++) {
    char c = name[i];
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else return -1;
    value = value * 16 + digit;
  }
  return value;
}

// Removes folder/Data0000 .. folder/Data001f (each a file or an empty folder). False when one
// of them stays.
bool RemoveNumberedDataFiles(const fs::path& folder) {
  bool all = true;
  for (int j = 0; j < kNumberedDataFiles; j++) {
    char leaf[32];
    HexName(leaf, "Data", unsigned(j));
    std::error_code ec;
    // remove takes away a file or an empty folder only. A missing item counts as removed, while a
    // folder with contents gives an error; the loop still goes on to the remaining names.
    fs::remove(folder / leaf, ec);
    if (ec && ec != std::errc::no_such_file_or_directory) all = false;
  }
  return all;
}

// Concatenates parts into out as one program path.
void BuildPath(char16_t* out, std::initializer_list<const char16_t*> parts) {
  // The text is joined in a string of its own before out is written, so out may also be one of the
  // parts. Null parts are skipped.
  std::u16string text;
  for (const char16_t* part : parts)
    if (part != nullptr) text += part;
  CopyPath(out, text);
}

}  // namespace

void InitialiseProgramPaths() {
  std::u16string application = ToProgramPath(host::ApplicationFolder());
  CopyPath(CurrentFilePath, application + u":");
  std::u16string data = ToProgramPath(host::MakerDataFolder());
  CopyPath(DadodOdavaPath, data);
}

// --- Path builders ---

void MakeFullFileName(char16_t* out, const char16_t* leaf) {
  EnsureProgramPaths();
  BuildPath(out, {CurrentFilePath, leaf});
}

void MakeResourcesFileName(char16_t* out, const char16_t* leaf) {
  // The "Resources" folder beside the program, as the resource reader finds it.
  std::u16string resources = ToProgramPath(host::ResourcesFolder()) + u":";
  BuildPath(out, {resources.c_str(), leaf});
}

void MakeDadodOdavaFileName(char16_t* out, const char16_t* leaf) {
  // An empty leaf gives the folder itself with a trailing ':', which WithoutTrailingSeparator
  // takes off again where it matters.
  EnsureProgramPaths();
  BuildPath(out, {DadodOdavaPath, u":", kMusicPagesFolder, u":", leaf});
}

void MakeBackupFileName(char16_t* out) { MakeDadodOdavaFileName(out, u"_BackupFile_"); }

void MakeTQBackupFileName(char16_t* out) { MakeDadodOdavaFileName(out, u"_TQBackupFile_"); }

// --- Conversions ---

std::u16string Filename_SemiPosixToPosix(const char16_t* path) {
  if (path == nullptr) return std::u16string();
  const char16_t* rest = path;
  std::u16string posix;
  // A leading ':' stands for the file system root, so ":home:x" becomes "/home/x". Without it the
  // first name is taken as a volume: "Disk:a/b" becomes "/volumes/Disk/a:b".
  if (path[0] == u':') {
    posix = u"/";
    rest = path + 1;
  } else {
    posix = u"/volumes/";
  }
  for (const char16_t* p = rest; *p != 0; p++) posix += SwapSeparator(*p);
  return posix;
}

// location must hold kPosixPathBytes bytes. When the result is fnfErr it still contains the
// converted path of the item that was not found.
OSErr GetSemiPosixLocation(char* location, const char16_t* path) {
  if (location == nullptr) return paramErr;
  location[0] = 0;
  if (path == nullptr || path[0] == 0) return paramErr;
  Filename_SemiPosixToPosix(path, location);
  std::error_code ec;
  if (location[0] == 0 || !std::filesystem::exists(std::filesystem::path(location), ec)) return fnfErr;
  return noErr;
}

void Filename_SemiPosixToPosix(const char16_t* path, char* out) {
  out[0] = 0;
  if (path == nullptr) return;
  std::string posix = host::Utf16ToUtf8(Filename_SemiPosixToPosix(path));
  size_t n = host::Utf8CutLength(posix.data(), posix.size(), kPosixPathBytes - 1);
  std::memcpy(out, posix.data(), n);
  out[n] = 0;
}

OSErr Filename_PosixToSemiPosix(const char* posix, char16_t* out, int max) {
  if (posix == nullptr || out == nullptr || max < 1) return paramErr;
  std::u16string text;
  if (!DecodeBytes(posix, std::strlen(posix), -1, text)) {
    out[0] = 0;
    return paramErr;
  }
  // A path longer than max - 1 units is cut and still reported as noErr, so a caller that needs it
  // whole has to allow for that.
  size_t n = std::min<size_t>(text.size(), size_t(max - 1));
  for (size_t i = 0; i < n; i++) out[i] = SwapSeparator(text[i]);
  out[n] = 0;
  return noErr;
}

// Splits at the last ':' and the last '.': ":a.b:page.tif" gives dir ":a.b:", name "page" and ext
// ".tif". The drive part is always empty. Null outputs are skipped, and each part is cut to
// kSplitPathPartUnits - 1 units.
void _wsplitpath(const char16_t* path, char16_t* drive, char16_t* dir, char16_t* name, char16_t* ext) {
  std::u16string text = path != nullptr ? path : u"";
  size_t colon = text.rfind(u':');
  size_t leafStart = colon == std::u16string::npos ? 0 : colon + 1;
  size_t dot = text.rfind(u'.');
  // A dot before the last ':' belongs to a folder name, so ":a.b:page" has no extension.
  bool dotInLeaf = dot != std::u16string::npos && dot >= leafStart;
  auto put = [](char16_t* out, const std::u16string& part) {
    if (out == nullptr) return;
    size_t n = std::min<size_t>(part.size(), kSplitPathPartUnits - 1);
    std::copy(part.begin(), part.begin() + n, out);
    out[n] = 0;
  };
  put(drive, u"");
  put(dir, text.substr(0, leafStart));
  put(name, text.substr(leafStart, (dotInLeaf ? dot : text.size()) - leafStart));
  put(ext, dotInLeaf ? text.substr(dot) : u"");
}

const char* UnicodeToUTF8(const char16_t* text) {
  // The one buffer is shared by all calls: the next call overwrites the result, so copy it if it
  // has to last, and do not call this from two threads at once.
  static char buffer[512];
  std::string utf8 = host::Utf16ToUtf8(text != nullptr ? std::u16string(text) : std::u16string());
  size_t n = host::Utf8CutLength(utf8.data(), utf8.size(), sizeof buffer - 1);
  std::memcpy(buffer, utf8.data(), n);
  buffer[n] = 0;
  return buffer;
}

// --- C library access by program path ---

FILE* Uni_fopen(const char16_t* path, const char16_t* mode) {
  if (path == nullptr || mode == nullptr) return nullptr;
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  return std::fopen(posix, UnicodeToAnsi(mode));
}

int Uni_remove(const char16_t* path) {
  if (path == nullptr) return -1;
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  return std::remove(posix);
}

int Uni_mkdir(const char16_t* path) {
  if (path == nullptr) return -1;
  char posix[kPosixPathBytes];
  Filename_SemiPosixToPosix(path, posix);
  // Makes one level only, so the parent must exist already; the process's umask may take further
  // permissions away.
  return mkdir(posix, 0755);
}

// --- Standard folders ---

bool GetMacintoshPath(char16_t* out, int16_t domain, OSType folderType) {
  constexpr OSErr kFolderNotFound = fnfErr;
  constexpr OSErr kFolderNotMade = -120;  // the folder could not be created
  fs::path folder;
  // The first failure is kept in error and skips the later steps, so all failures are reported in
  // one place below and out stays untouched.
  OSErr error = noErr;
  if (domain == kUserDomain && folderType == kTemporaryFolderType) {
    std::error_code ec;
    folder = fs::temp_directory_path(ec);
    if (ec) error = kFolderNotFound;
  } else if (domain == kUserDomain && folderType == kApplicationSupportFolderType) {
    folder = host::XdgFolder("XDG_DATA_HOME", ".local/share");
  } else if (domain == kLocalDomain && folderType == kApplicationSupportFolderType) {
    // The first folder of $XDG_DATA_DIRS, the place of data shared by all users.
    std::string dirs = std::getenv("XDG_DATA_DIRS") != nullptr ? std::getenv("XDG_DATA_DIRS") : "";
    // With no ':' in the list, find gives npos and the whole text is taken. "/a:/b" gives "/a"; an
    // empty or relative first entry falls back to /usr/local/share.
    std::string first = dirs.substr(0, dirs.find(':'));
    folder = !first.empty() && first[0] == '/' ? fs::path(first) : fs::path("/usr/local/share");
  } else if (domain == kUserDomain && folderType == kDesktopFolderType) {
    folder = UserDirectory("XDG_DESKTOP_DIR", "Desktop");
  } else if (domain == kUserDomain && folderType == kDocumentsFolderType) {
    folder = UserDirectory("XDG_DOCUMENTS_DIR", "Documents");
  } else {
    error = kFolderNotFound;
  }
  if (error == noErr) {
    std::error_code ec;
    // Asking for a folder therefore creates it when it is missing. The is_directory test then
    // catches anything else that occupies the name.
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) error = kFolderNotMade;
  }
  std::u16string programPath;
  if (error == noErr) {
    programPath = ToProgramPath(folder);
    if (programPath.empty() || programPath.size() > size_t(kProgramPathUnits)) error = kFolderNotFound;
  }
  if (error != noErr) {
    Error_Report(0, u"FSFoundFolder failed (SP)");
    char16_t text[128];
    _Uni_sprintf(text, 128, u"FSFindFolder returned error number %i", int(error));
    Error_Report(0, text);
    return false;
  }
  CopyPath(out, programPath);
  return true;
}

bool GetUserTemporaryItemsFolder(char16_t* out) { return GetMacintoshPath(out, kUserDomain, kTemporaryFolderType); }

bool GetGlobalApplicationDataFolder(char16_t* out) {
  return GetMacintoshPath(out, kLocalDomain, kApplicationSupportFolderType);
}

bool GetUserApplicationDataFolder(char16_t* out) {
  return GetMacintoshPath(out, kUserDomain, kApplicationSupportFolderType);
}

bool GetUserDesktopFolder(char16_t* out) { return GetMacintoshPath(out, kUserDomain, kDesktopFolderType); }

bool GetUserDocumentsFolder(char16_t* out) { return GetMacintoshPath(out, kUserDomain, kDocumentsFolderType); }

// --- Working folders ---

void initialiseDadodOdavaFolder(bool wipe) {
  EnsureProgramPaths();
  // The per-user data folder, with any missing folders above it (a new account may not have
  // its data folder yet).
  if (!File_Exists(DadodOdavaPath)) {
    std::error_code ec;
    fs::create_directories(ToPosix(DadodOdavaPath), ec);
  }

  char16_t musicPages[kProgramPathBuffer];
  BuildPath(musicPages, {DadodOdavaPath, u":", kMusicPagesFolder});
  // Wiping removes the folder together with its !Index, so the steps below rebuild the folders and
  // go on to copy the seed again.
  if (wipe) File_Wipe(musicPages);

  if (!File_Exists(musicPages)) File_NewDir(musicPages);
  // The music-pages folder has to be there before its subfolders. The cast gives all the elements
  // one type, without which the type of the list could not be deduced.
  for (const char16_t* sub : {u"Saved", u"PDF", u"Transfers", static_cast<const char16_t*>(WorkingFolder)}) {
    char16_t folder[kProgramPathBuffer];
    MakeDadodOdavaFileName(folder, sub);
    if (!File_Exists(folder)) File_NewDir(folder);
  }

  char16_t index[kProgramPathBuffer];
  MakeDadodOdavaFileName(index, u"!Index");
  // An existing index means the page store is already set up. Stopping here matters because the
  // seed copy overwrites files of the same name.
  if (File_Exists(index)) return;

  // The seed: an old page store beside the program, else the unversioned one beside the
  // music-pages folder, else the default that ships with the resources.
  char16_t seed[kProgramPathBuffer];
  char16_t probe[kProgramPathBuffer];
  MakeFullFileName(probe, u"DadodOdava:!Index");
  if (File_Exists(probe)) {
    MakeFullFileName(seed, u"DadodOdava:");
  } else {
    BuildPath(probe, {DadodOdavaPath, u":DadodOdava:!Index"});
    if (File_Exists(probe))
      BuildPath(seed, {DadodOdavaPath, u":DadodOdava:"});
    else
      MakeResourcesFileName(seed, u"Default DadodOdava:");
  }
  char16_t target[kProgramPathBuffer];
  MakeDadodOdavaFileName(target, u"");
  Folder_CopyContents(seed, target);
  // An old page store beside the program is left where it is: deletions are only ever made
  // inside the music-pages folder, and the copy now holds everything it held.
}

int File_WipeDirectory(const char16_t* path) {
  if (!AcceptableWipePath(path)) return -1;
  fs::path folder;
  // The leaf is followed because the entries are listed through it: a link inside the music pages
  // that leads elsewhere is refused. The folder itself may be the music-pages root, and it is
  // kept; only its contents go.
  if (!InMusicPages(ToPosix(path), true, true, folder)) return -1;
  std::error_code ec;
  // A folder that is not there counts as already wiped.
  if (!fs::exists(fs::symlink_status(folder, ec))) return 0;
  int result = 0;
  fs::directory_iterator entries(folder, ec);
  if (ec) return -1;
  for (const fs::directory_entry& entry : entries) {
    // Links among the entries are removed themselves, not what they point to. One failure sets the
    // result to -1 but does not stop the others.
    std::error_code removeError;
    fs::remove_all(entry.path(), removeError);
    if (removeError) result = -1;
  }
  return result;
}

int File_Wipe(const char16_t* path) {
  if (!AcceptableWipePath(path)) return -1;
  fs::path target;
  // The leaf is not followed, so wiping a link deletes the link and leaves its destination alone.
  // The root is allowed because initialiseDadodOdavaFolder wipes the whole folder this way. A
  // target that does not exist gives 0.
  if (!InMusicPages(ToPosix(path), true, false, target)) return -1;
  std::error_code ec;
  fs::remove_all(target, ec);
  return ec ? -1 : 0;
}

int File_WipeNumberedDirs(const char16_t* prefix) {
  if (!AcceptableWipePath(prefix)) return -1;
  fs::path prefixPosix = WithoutTrailingSeparator(ToPosix(prefix));
  fs::path folder;
  if (!InMusicPages(prefixPosix.parent_path(), true, true, folder)) return -1;
  // The last element of the prefix is the start of the folder names and its parent is the folder
  // searched: a prefix ending ":PDF:T" looks in PDF for T0000 to Tfffe.
  std::string lead = prefixPosix.filename().string();
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  if (ec) return ec == std::errc::no_such_file_or_directory ? 0 : -1;
  int result = 0;
  for (const fs::directory_entry& entry : entries) {
    long id = NumberedSuffix(entry.path().filename().string(), lead);
    // Names of another form give -1 and are passed over, and so is the number ffff.
    if (id < 0 || id > 0xfffe) continue;
    std::error_code statusError;
    // symlink_status looks at the entry itself, so a link to a folder is left alone.
    if (!fs::is_directory(entry.symlink_status(statusError))) continue;
    if (!RemoveNumberedDataFiles(entry.path())) result = -1;
    std::error_code removeError;
    fs::remove(entry.path(), removeError);  // only when it is empty now
    // A folder that holds anything besides its numbered data files stays, and the result becomes
    // -1.
    if (removeError) result = -1;
  }
  return result;
}

int File_WipeNumberedFiles(const char16_t* prefix) {
  if (!AcceptableWipePath(prefix)) return -1;
  fs::path folder;
  // The argument is used as the folder that holds the Data files, not as the beginning of their
  // names. If that folder is missing, all its files count as removed and the result is 0.
  if (!InMusicPages(ToPosix(prefix), true, true, folder)) return -1;
  return RemoveNumberedDataFiles(folder) ? 0 : -1;
}

bool Folder_CopyContents(const char16_t* from, const char16_t* to) {
  if (from == nullptr || to == nullptr) return false;
  fs::path source = WithoutTrailingSeparator(ToPosix(from));
  fs::path target = WithoutTrailingSeparator(ToPosix(to));
  std::error_code ec;
  if (!fs::is_directory(source, ec)) return false;
  // With a folder as source, its contents go straight into target, not into a subfolder of it.
  // Links are copied as links, and an error part way leaves what was already copied in place.
  fs::copy(source, target,
           fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
  return !ec;
}

bool Mac_ChangeFileSize(const char16_t* path, off_t size) {
  // A negative size has to be stopped here, since the cast to an unsigned type below would turn it
  // into a huge one.
  if (path == nullptr || size < 0) return false;
  fs::path file = ToPosix(path);
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return false;
  // Shrinking drops the end of the file; growing fills the new part with zero bytes.
  fs::resize_file(file, uintmax_t(size), ec);
  return !ec;
}
