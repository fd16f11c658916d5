/*
 * Builds the paths of the engine's data and scratch files and wraps the calls that open, read,
 * rename and delete them. The caller sets the application folder, asks for the engine folder
 * derived from it and passes that to getfpath_init, as nothing here links these steps. Named
 * locations are then joined below the engine folder one component at a time. Failure travels as an
 * empty path: a failed join yields one, later joins keep it empty, and opening, removing and
 * renaming refuse it.
 */
#include "getfpath.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "environ.h"
#include "heapmem.h"

namespace {

// The application folder handed in by the application, and the engine folder registered by
// getfpath_init.
filelocation appfolder;
// All zero until getfpath_init runs, so a location built before that comes out empty.
filelocation enginefolder;

void clear(filelocation* loc) { std::memset(loc, 0, sizeof *loc); }

// Copies text into the location; an over-long path gives an all-zero location.
void setpath(filelocation* loc, const std::string& text) {
  clear(loc);
  // The strict comparison keeps at least one zero byte as terminator, so the longest path held is
  // 4095 bytes.
  if (text.size() < sizeof loc->path) std::memcpy(loc->path, text.data(), text.size());
}

// A name must be one plain component: not empty, not "." or "..", without a '/'.
bool plainname(const char* name) {
  if (name == nullptr || *name == 0) return false;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
  // A separator would let one name add several components and bypass the folder check made at each
  // step.
  return std::strchr(name, '/') == nullptr;
}

// The location of engine folder / a / b / c (c may be null), built one step at a time.
const filelocation* build(filelocation* out, const char* a, const char* b, const char* c = nullptr) {
  filelocation first;
  // Each step requires its folder to exist. If "Learned" is missing, for instance, first is
  // already empty and the next step returns an empty location too.
  pathfromdirfile(&first, &enginefolder, a);
  if (c == nullptr) {
    pathfromdirfile(out, &first, b);
  } else {
    filelocation second;
    pathfromdirfile(&second, &first, b);
    pathfromdirfile(out, &second, c);
  }
  return out;
}

}  // namespace

void getfpath_setappfolder(const char* appFolder) {
  if (appFolder == nullptr) {
    clear(&appfolder);
    return;
  }
  // Trailing slashes are stripped down to one character at the least, so the root folder "/"
  // survives. That is why getfpath_appenginefolder tests for a slash before adding one.
  std::string path = appFolder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  setpath(&appfolder, path);
}

const filelocation* getfpath_appenginefolder() {
  static filelocation loc;
  if (appfolder.path[0] == 0) return nullptr;
  std::string path = appfolder.path;
  if (path.back() != '/') path += '/';
  path += "Resources/Vendrel";
  setpath(&loc, path);
  return &loc;
}

errortag getfpath_init(const filelocation* location) {
  KT_INSIST(location != nullptr);
  enginefolder = *location;
  // Guarantees a terminator even when the caller's array is full, at the cost of its last byte.
  enginefolder.path[sizeof enginefolder.path - 1] = 0;
  return nullptr;
}

void pathfromdirfile(filelocation* out, const filelocation* folder, const char* name) {
  KT_INSIST(out != nullptr && folder != nullptr);
  // Copy first: out may be the folder itself.
  std::string dir(folder->path, strnlen(folder->path, sizeof folder->path));
  // Cleared before the checks, so that every early return leaves an empty location.
  clear(out);
  if (!plainname(name) || dir.empty()) return;
  std::error_code ec;
  // This overload reports an error through ec and returns false instead of throwing, so an
  // unreadable folder counts as a missing one.
  if (!std::filesystem::is_directory(dir, ec)) return;
  if (dir.back() != '/') dir += '/';
  setpath(out, dir + name);
}

const filelocation* getfpath_fsslearned(bool old) {
  static filelocation loc;
  return build(&loc, "Learned", old ? "fssOLD" : "fssSTD");
}

const filelocation* getfpath_nhlearned(bool old) {
  static filelocation loc;
  return build(&loc, "Learned", old ? "nhOLD" : "nhSTD");
}

const filelocation* getfpath_textlearned() {
  static filelocation loc;
  return build(&loc, "Learned", "Text");
}

const filelocation* getfpath_langdata(const char* language) {
  static filelocation loc;
  // The language must be a single plain component; null or a name with a slash gives an empty
  // location.
  return build(&loc, "Langs", language, "langdata.txt");
}

const filelocation* getfpath_sylngram(const char* language) {
  static filelocation loc;
  return build(&loc, "Langs", language, "sylngram.bin");
}

const filelocation* getfpath_userdict() {
  static filelocation loc;
  return build(&loc, "User", "dict.txt");
}

const filelocation* getfpath_vendrelmessages() {
  static filelocation loc;
  return build(&loc, "Res", "TagMsgs.txt");
}

const filelocation* getfpath_tempvendrelconfig() {
  static filelocation loc;
  // Only the folder has to exist. The last component is not looked up, so the path can name a file
  // still to be written.
  return build(&loc, "Scrap", "OMRcfg.ini");
}

const filelocation* getfpath_tempvendreloutput() {
  static filelocation loc;
  return build(&loc, "Scrap", "OMRout.qvx");
}

const filelocation* getfpath_tempvendrelimage() {
  static filelocation loc;
  return build(&loc, "Scrap", "OMRin.bmp");
}

const filelocation* getfpath_vdisttab() {
  static filelocation loc;
  return build(&loc, "DataTabs", "vdisttab");
}

const filelocation* getfpath_magangs() {
  static filelocation loc;
  return build(&loc, "DataTabs", "magangs");
}

std::FILE* getfpath_fopen(const filelocation* location, const char* mode) {
  if (location == nullptr || mode == nullptr) return nullptr;
  // An array without a terminator is refused, because fopen would read past its end.
  if (strnlen(location->path, sizeof location->path) == sizeof location->path) return nullptr;
  if (location->path[0] == 0) return nullptr;
  // fopen follows symbolic links (and chains of them) by itself.
  return std::fopen(location->path, mode);
}

int getfpath_fgetw(std::FILE* stream) {
  unsigned char b[4] = {0, 0, 0, 0};
  if (std::fread(b, 1, 4, stream) != 4) {
    // A short read leaves the missing bytes 0; the caller sees end of file on the stream.
  }
  // The bytes are combined as unsigned, since shifting a high byte into the sign bit of an int is
  // best avoided. Bytes 01 02 00 00 give 513, and four bytes FF give -1.
  return static_cast<int>(static_cast<unsigned int>(b[0]) | static_cast<unsigned int>(b[1]) << 8 |
                          static_cast<unsigned int>(b[2]) << 16 |
                          static_cast<unsigned int>(b[3]) << 24);
}

void getfpath_fgetwords(std::FILE* stream, std::int32_t* words, int n) {
  // Reading does not stop at end of file. The words past it are set to 0, so a caller must test
  // the stream to tell them from stored zeros.
  for (int i = 0; i < n; ++i) words[i] = getfpath_fgetw(stream);
}

void getfpath_freefilepath(filelocation** location) { heapmem_free(location); }

int getfpath_remove(const filelocation* location) {
  if (location == nullptr || location->path[0] == 0) return -1;
  return std::remove(location->path);
}

int getfpath_rename(const filelocation* from, const filelocation* to) {
  if (from == nullptr || to == nullptr || from->path[0] == 0 || to->path[0] == 0) return -1;
  std::error_code ec;
  // The error code form does not throw on a file system error; such a failure becomes -1.
  std::filesystem::rename(from->path, to->path, ec);
  return ec ? -1 : 0;
}
