/*
 * Translates between absolute POSIX paths and FSSpec records, which hold a numeric folder id and a
 * leaf name of at most 63 bytes. Making a spec from a path registers its folder and, for a long
 * leaf, a shortened name; the reverse call looks both up. Apart from the root's, ids and shortened
 * names therefore mean something only within the process that issued them. One mutex guards the
 * tables and the mark counter.
 */
#include "host/core/FileSpec.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "host/core/Utf8.h"

namespace host {

namespace {

constexpr size_t kMaxLeafBytes = 63;
constexpr int32_t kFirstFolderID = 1000;

std::mutex g_lock;
// Folder paths by id (id = kFirstFolderID + index) and ids by path.
std::vector<std::string>* g_folders = nullptr;
std::map<std::string, int32_t>* g_folderIDs = nullptr;
// Real leaf names behind shortened ones, by (folder id, shortened name), and back.
std::map<std::pair<int32_t, std::string>, std::string>* g_longNames = nullptr;
std::map<std::pair<int32_t, std::string>, std::string>* g_shortNames = nullptr;
uint32_t g_nextMark = 1;

// Called with g_lock held, as are the helpers that use the tables. g_folders stands for all four,
// which are created together and never freed.
void EnsureTables() {
  if (g_folders) return;
  g_folders = new std::vector<std::string>;
  g_folderIDs = new std::map<std::string, int32_t>;
  g_longNames = new std::map<std::pair<int32_t, std::string>, std::string>;
  g_shortNames = new std::map<std::pair<int32_t, std::string>, std::string>;
}

int32_t FolderID(const std::string& folder) {
  if (folder == "/") return 2;  // the root folder's own id
  auto it = g_folderIDs->find(folder);
  if (it != g_folderIDs->end()) return it->second;
  // The id is taken before the push, so the first folder gets 1000 and the second 1001. Entries
  // are never removed, so an id keeps its path for the life of the process.
  int32_t id = kFirstFolderID + int32_t(g_folders->size());
  g_folders->push_back(folder);
  (*g_folderIDs)[folder] = id;
  return id;
}

bool FolderPath(int32_t id, std::string* out) {
  if (id == 2) {
    *out = "/";
    return true;
  }
  if (id < kFirstFolderID || size_t(id - kFirstFolderID) >= g_folders->size()) return false;
  *out = (*g_folders)[size_t(id - kFirstFolderID)];
  return true;
}

// A name of at most 63 bytes for a longer leaf: the start of its stem, '#', a mark unique in this
// process, and its extension when that is short.
std::string ShortenedName(const std::string& leaf) {
  char mark[16];
  std::snprintf(mark, sizeof mark, "#%X", unsigned(g_nextMark++));
  std::string extension;
  size_t dot = leaf.rfind('.');
  // A leading dot does not begin an extension, and one over 16 bytes with its dot counts as part
  // of the stem.
  if (dot != std::string::npos && dot > 0 && leaf.size() - dot <= 16) extension = leaf.substr(dot);
  // Cannot underflow: the longest mark is 9 bytes and the longest extension 16, leaving 38. For an
  // 80-byte leaf ending in .txt with mark #1, the stem gets 63 - 2 - 4 = 57 bytes.
  size_t room = kMaxLeafBytes - std::strlen(mark) - extension.size();
  std::string stem = leaf.substr(0, dot == std::string::npos || extension.empty() ? leaf.size() : dot);
  stem.resize(Utf8CutLength(stem.data(), stem.size(), room));
  return stem + mark + extension;
}

bool IsLeafName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

OSErr FSSpecFromPath(const std::string& posixPath, FSSpec* out) {
  if (!out || posixPath.empty() || posixPath[0] != '/' ||
      posixPath.find('\0') != std::string::npos)
    return paramErr;
  // Purely textual: /a/b/../c/ becomes /a/c/, then /a/c below. Symbolic links are not resolved, so
  // two routes to one file can give different specs.
  std::string normal = std::filesystem::path(posixPath).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  *out = FSSpec{};
  out->vRefNum = kHostVolumeRefNum;
  if (normal == "/") {
    out->parID = kRootParentID;
  } else {
    size_t slash = normal.rfind('/');
    std::string folder = slash == 0 ? "/" : normal.substr(0, slash);
    std::string leaf = normal.substr(slash + 1);
    std::lock_guard<std::mutex> guard(g_lock);
    EnsureTables();
    // FSSpec is packed: its folder id is copied, never bound to a reference.
    const int32_t parent = FolderID(folder);
    out->parID = parent;
    std::string name = leaf;
    if (leaf.size() > kMaxLeafBytes) {
      auto key = std::make_pair(parent, leaf);
      // Reusing the earlier short name keeps specs for the same long leaf equal across calls.
      auto it = g_shortNames->find(key);
      if (it != g_shortNames->end()) {
        name = it->second;
      } else {
        name = ShortenedName(leaf);
        (*g_shortNames)[key] = name;
        (*g_longNames)[std::make_pair(parent, name)] = leaf;
      }
    }
    out->name[0] = uint8_t(name.size());
    std::memcpy(out->name + 1, name.data(), name.size());
  }
  struct stat info;
  // The spec is complete even when fnfErr is returned. lstat does not follow links, so a dangling
  // link counts as present.
  return lstat(normal.c_str(), &info) == 0 ? noErr : fnfErr;
}

OSErr PathFromFSSpec(const FSSpec& spec, std::string* out) {
  if (!out) return paramErr;
  if (spec.vRefNum != kHostVolumeRefNum) return nsvErr;
  // The cap bounds the read whatever the length byte says.
  std::string name(reinterpret_cast<const char*>(spec.name + 1),
                   std::min<size_t>(spec.name[0], kMaxLeafBytes));
  const int32_t parent = spec.parID;
  if (parent == kRootParentID) {
    if (!name.empty()) return bdNamErr;
    *out = "/";
    return noErr;
  }
  // Refuses separators and dot names, which would lead out of the parent folder.
  if (!IsLeafName(name)) return bdNamErr;
  std::lock_guard<std::mutex> guard(g_lock);
  EnsureTables();
  std::string folder;
  if (!FolderPath(parent, &folder)) return dirNFErr;
  // A name with no entry here is taken as the real leaf. The disk is not consulted, so success
  // does not mean the file exists.
  auto it = g_longNames->find(std::make_pair(parent, name));
  const std::string& leaf = it != g_longNames->end() ? it->second : name;
  *out = folder == "/" ? "/" + leaf : folder + "/" + leaf;
  return noErr;
}

}  // namespace host
