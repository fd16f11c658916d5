#include "document/ManuscriptFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Code/MacOS_Specific/FloatingLib/TextConv.h"
#include "Code/MacOS_Specific/FloatingLib/UniCompare.h"
#include "document/Neighbours.h"
#include "document/OpenFiles.h"
#include "document/PageStoreHooks.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "document/UndoRing.h"
#include "records/PageRecord.h"
#include "platform/Alerts.h"
#include "platform/File.h"
#include "platform/Msgs.h"
#include "platform/ReplacingFile.h"
#include "platform/Time.h"
#include "records/PageStoreState.h"
#include "records/ReadingFlags.h"

namespace {

// The 8-bit form of stave names in versions 1 and 2: Windows Latin 1, one byte per character.
constexpr int kAnsiNameEncoding = 0;
// The save command of the shell that the unsaved-changes question saves with.
constexpr int kSaveCommand = 23805;
// Room beyond its length that each channel block gets on loading, so small edits need no resize.
constexpr int32_t kLoadSpareRoom = 128;
// The page-data file written for a page that has none: three 32-bit values 256, 0, 0.
constexpr uint8_t kDefaultPageData[12] = {0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// ---- bounded reading of a file held in memory ----

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t offset() const { return pos_; }
  size_t remaining() const { return size_ - pos_; }

  bool u8(uint32_t& v) { return number(1, v); }
  bool u16(uint32_t& v) { return number(2, v); }
  bool u24(uint32_t& v) { return number(3, v); }
  bool s32(int32_t& v) {
    uint32_t u;
    if (!number(4, u)) return false;
    v = int32_t(u);
    return true;
  }
  bool bytes(size_t n, const uint8_t*& out) {
    if (n > remaining()) return false;
    out = data_ + pos_;
    pos_ += n;
    return true;
  }
  bool skip(size_t n) {
    const uint8_t* ignored;
    return bytes(n, ignored);
  }
  // An 8-bit string up to and including its 0 byte, which must come within `limit` bytes.
  bool zeroStr(size_t limit, std::string& out) {
    out.clear();
    for (size_t i = 0; i < limit && pos_ + i < size_; ++i) {
      const uint8_t b = data_[pos_ + i];
      if (b == 0) {
        pos_ += i + 1;
        return true;
      }
      out.push_back(char(b));
    }
    return false;
  }
  // UTF-16 units up to and including a 0 unit; at most max - 1 of them are kept.
  bool zeroUniStr(char16_t* out, int max) {
    int kept = 0;
    for (;;) {
      uint32_t unit;
      if (!u16(unit)) return false;
      if (unit == 0) break;
      if (kept < max - 1) out[kept++] = char16_t(unit);
    }
    out[kept] = 0;
    return true;
  }

 private:
  bool number(int n, uint32_t& v) {
    if (size_t(n) > remaining()) return false;
    v = 0;
    for (int i = 0; i < n; ++i) v |= uint32_t(data_[pos_ + i]) << (8 * i);
    pos_ += size_t(n);
    return true;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// ---- writing into memory ----

struct ByteWriter {
  std::vector<uint8_t>& out;
  void u8(uint32_t v) { out.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v);
    u8(v >> 8);
  }
  void u24(uint32_t v) {
    u16(v);
    u8(v >> 16);
  }
  void u32(uint32_t v) {
    u16(v);
    u16(v >> 16);
  }
  void bytes(const uint8_t* p, size_t n) { out.insert(out.end(), p, p + n); }
  void zeroStr(const char* s) { bytes(reinterpret_cast<const uint8_t*>(s), std::strlen(s) + 1); }
};

size_t uniLength(const char16_t* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// A stave name or abbreviation in the form of version V: UTF-16 and a 0 unit from version 3,
// else one Windows Latin 1 byte per character and a 0 byte. At most 31 characters.
void writeName(ByteWriter& w, const char16_t* name, int version) {
  const size_t length = uniLength(name, kWrittenNameChars);
  if (version >= 3) {
    for (size_t i = 0; i < length; ++i) w.u16(name[i]);
    w.u16(0);
    return;
  }
  char bytes[kWrittenNameChars + 1] = {};
  const size_t n = SymbolAwareToBytes(name, length, kAnsiNameEncoding, bytes, kWrittenNameChars);
  w.bytes(reinterpret_cast<const uint8_t*>(bytes), n);
  w.u8(0);
}

// 8-bit name bytes from a file as UTF-16, at most 127 characters.
void ansiNameToUnicode(const std::string& bytes, char16_t* out) {
  std::u16string text;
  if (!DecodeBytes(bytes.data(), bytes.size(), kAnsiNameEncoding, text)) {
    text.clear();
    for (char c : bytes) text.push_back(char16_t(uint8_t(c)));
  }
  const size_t n = std::min(text.size(), size_t(kStaveNameUnits - 1));
  std::copy_n(text.begin(), n, out);
  out[n] = 0;
}

// Voice codes of chords (byte 4 bits 3-4), rests (byte 1 bits 6-7) and groups (byte 2 bits 6-7).
uint8_t* voiceByte(uint8_t* object, int& shift) {
  switch (objectClass(object[0])) {
    case kClassNote:
      shift = 3;
      return object + 4;
    case kClassRest:
      shift = 6;
      return object + 1;
    case kClassGroup:
      shift = 6;
      return object + 2;
    default:
      return nullptr;
  }
}

// Replaces voice codes 2 and 3 by `to` in one object.
void mapHighVoices(uint8_t* object, int to) {
  int shift = 0;
  uint8_t* b = voiceByte(object, shift);
  if (!b) return;
  const int voice = (*b >> shift) & 3;
  if (voice >= 2) *b = uint8_t((*b & ~(3 << shift)) | (to << shift));
}

// Pages described by a channel whose marks checked out: page 1, plus one after every page-end
// mark that is not the channel's last object.
int channelPages(const ChannelCheck& check) { return 1 + check.pageMarks - (check.endsPage ? 1 : 0); }

// A channel of a file is usable when it walks to exactly its length with valid marks, its last
// object ends a page (when it holds anything) and it describes no more pages than the table
// holds. The last object is what counts, not the last byte: a clef `81 88` ends in the page-end
// byte but leaves its page open, and such a score would save to a file that is then refused.
bool channelAcceptable(const uint8_t* data, int32_t length, int version) {
  const ChannelCheck check = checkChannel(data, length, uint8_t(version));
  if (!check.ok()) return false;
  if (length == 0) return true;
  return check.endsPage && channelPages(check) <= kMaxPages;
}

// Calls `visit` for every object of a channel walked in `version`; stops at a bad object.
template <typename Visit>
void forEachObject(uint8_t* data, int32_t length, int version, Visit visit) {
  if (!data) return;
  ChannelWalker walker(data, length, uint8_t(version));
  while (!walker.atEnd()) {
    const int32_t n = walker.objectLength();
    if (n <= 0) return;
    visit(data + walker.offset(), n);
    if (!walker.next()) return;
  }
}

void setFailure(ManscrptParse& info, const ByteReader& r, int message) {
  info.message = message;
  info.failOffset = long(r.offset());
}

// Makes `path` the leaf name of a program path.
void copyLeafName(char16_t* out, const char16_t* path) {
  const char16_t* leaf = Str_LeafName(path);
  const size_t n = uniLength(leaf, kProgramPathUnits);
  std::copy_n(leaf, n, out);
  out[n] = 0;
}

// Ends the name at the first point among its last `within` characters.
void cutExtension(char16_t* name, size_t within) {
  const size_t length = uniLength(name, kProgramPathUnits);
  for (size_t i = length >= within ? length - within : 0; i < length; ++i) {
    if (name[i] == u'.') {
      name[i] = 0;
      return;
    }
  }
}

void copyPath(char16_t* out, const char16_t* path) {
  const size_t n = uniLength(path, kProgramPathUnits);
  std::copy_n(path, n, out);
  out[n] = 0;
}

bool readWholeFile(const char16_t* path, std::vector<uint8_t>& out, bool report) {
  File_Handle file = File_Open(path, kFileAccessRead, report, 0);
  if (!file) return false;
  // A folder (an empty path names the folder the program runs in) opens for reading, but its
  // length is no length: reading it as a whole file would ask for an impossible block.
  struct stat info {};
  const bool folder = fstat(fileno(file), &info) == 0 && S_ISDIR(info.st_mode);
  const long extent = folder ? -1 : File_ReadExtent(file);
  bool ok = extent >= 0;
  if (ok) {
    out.resize(size_t(extent));
    ok = extent == 0 || File_ReadBytes(file, out.data(), extent) == 0;
  }
  File_Close(file);
  return ok;
}

// Writes `bytes` as the whole file at path, replacing any earlier file only once every byte is
// on the disc. With `report`, a file that cannot be made shows message 661 and a write that
// fails (a full disc, a file-size limit) message 664, each with the path; the earlier file
// stays as it was.
bool writeWholeFile(const char16_t* path, const std::vector<uint8_t>& bytes, bool report) {
  if (uniLength(path, kProgramPathBuffer) >= size_t(kProgramPathUnits)) {
    if (report) File_ReportOpenFailure(path, true);
    return false;
  }
  return ReplacingFile::WriteWhole(path, bytes.data(), bytes.size(), report, report ? kMsgNotWritten : 0);
}

}  // namespace

// ---- descriptor ----

uint32_t packStaveDescriptor(const StaveDescriptor& d) {
  uint32_t bits = uint32_t(d.curly & 0x1F) | uint32_t(d.thick & 0x1F) << 5 | uint32_t(d.thin & 0x1F) << 10;
  if (d.tabNoRhythm) bits |= 1u << 17;
  bits |= uint32_t(d.lines & 7) << 18;
  if (d.small) bits |= 1u << 21;
  if (d.invisible) bits |= 1u << 22;
  if (d.tab) bits |= 1u << 23;
  return bits;
}

StaveDescriptor unpackStaveDescriptor(uint32_t bits) {
  StaveDescriptor d;
  d.curly = int(bits & 0x1F);
  d.thick = int((bits >> 5) & 0x1F);
  d.thin = int((bits >> 10) & 0x1F);
  d.tabNoRhythm = (bits >> 17) & 1;
  d.lines = int((bits >> 18) & 7);
  d.small = (bits >> 21) & 1;
  d.invisible = (bits >> 22) & 1;
  d.tab = (bits >> 23) & 1;
  return d;
}

StaveDescriptor staveDescriptorForVersion(const ScoreDocument& doc, int c, int version, bool printTabRhythm) {
  StaveDescriptor d;
  d.curly = doc.CurlyBracketId[c];
  d.thick = doc.ThickSqBracketId[c];
  d.thin = doc.ThinSqBracketId[c];
  d.tab = doc.TabStave[c];
  d.small = doc.SmallStave[c];
  d.invisible = doc.InvisibleStave[c];
  d.tabNoRhythm = version >= 3 && d.tab && !printTabRhythm;
  int lines = doc.StaveNumLines[c];
  if (version <= 3 && lines >= 1 && lines <= 3) lines = 5;
  if (version <= 2 && lines >= 1) lines = 5;
  d.lines = lines;
  return d;
}

// ---- version choice ----

int QuenzelBriskoFileFormatVersion(int transferType) {
  int version = OutputScoreVersion;
  if (g_Document.CurrentScoreVersion <= 2) {
    version = g_Document.CurrentScoreVersion;
  } else if (transferType == kTransferQuenzel && g_QuenzelVersionInstalled >= 3.0) {
    version = int(g_QuenzelVersionInstalled);
  } else if (transferType == kTransferBrisko && g_BriskoVersionInstalled >= 2.0) {
    version = int(std::max(3.0, g_BriskoVersionInstalled));
  }
  return std::min(version, int(OutputScoreVersion));
}

int chooseWriteVersion(const ScoreDocument& doc, bool quiet, int transferType, bool keepVersion, int version) {
  const int current = doc.CurrentScoreVersion;
  if ((transferType == kTransferNone && version == 0) || quiet || keepVersion) return current;
  if (version != 0 && transferType == kTransferNone) {
    // Texts are never converted between their 8-bit and 16-bit forms, so a score still in
    // version 1 or 2 is written in its own version, and a newer one in no version below 3.
    if (current <= 2) return current;
    return std::clamp(version, 3, int(OutputScoreVersion));
  }
  return QuenzelBriskoFileFormatVersion(transferType);
}

// ---- writing ----

int channelsToWrite(const ScoreDocument& doc) {
  int n = std::clamp(OpenPageChannelCount(), 1, kMaxFileChannels);
  for (int c = kScoreChannels - 1; c >= n; --c) {
    bool content = false;
    uint8_t* data = doc.manuscriptArea[c];
    const int32_t length = doc.manuscriptPtr[c];
    if (!data || length <= 0) continue;
    const ChannelCheck check = checkChannel(data, length, doc.CurrentScoreVersion);
    // Anything beyond the structure marks, or bytes that do not walk, is kept.
    content = !check.ok() || check.objects > check.systems + check.pageMarks + check.dataMarks;
    if (content) return c + 1;
  }
  return n;
}

void downConvertObject(const uint8_t* object, int32_t length, int version, int streamVersion, uint8_t* out) {
  std::memcpy(out, object, size_t(length));
  const uint8_t first = object[0];
  switch (objectClass(first)) {
    case kClassBarline:
      if (version <= 4 && objectSubtype(first) == 9) out[0] = 0x00;
      break;
    case kClassClef:
      if (version <= 3 && clefCode(object) == 10) out[0] = 0x09;
      break;
    case kClassKeySig:
      if (version <= 4) out[0] = uint8_t(first & 0x7F);
      break;
    case kClassNote:
      if (version <= 3) mapHighVoices(out, 2);
      if (version <= 4) out[2] = uint8_t(out[2] & ~0x1C);
      break;
    case kClassRest:
      if (version <= 3) mapHighVoices(out, 2);
      if (version <= 4 && !restIsMultirest(object)) out[1] = uint8_t(out[1] & ~0x3C);
      break;
    case kClassGroup:
      if (version <= 3) mapHighVoices(out, 2);
      if (version <= 4 && (groupKind(object) == kGroupPedal || groupKind(object) == kGroupOrnament)) out[0] = 0xFE;
      break;
    case kClassText: {
      const int subtype = objectSubtype(first);
      if (version > 4) break;
      if (subtype == kTextCoda || subtype == kTextSegno) {
        out[0] = 0x07;
      } else if (subtype == kTextExtraByte) {
        // Header and the two offset bytes stay; the extra byte after them goes, the text moves
        // up one byte and a 0 byte keeps the length.
        out[0] = 0x07;
        const int32_t extra = textHeaderSize(uint8_t(streamVersion)) + 2;
        if (length > extra) {
          std::memmove(out + extra, object + extra + 1, size_t(length - extra - 1));
          out[length - 1] = 0;
        }
      }
      break;
    }
  }
}

bool channelBytesForVersion(const ScoreDocument& doc, int c, int version, std::vector<uint8_t>& out) {
  const uint8_t* data = doc.manuscriptArea[c];
  const int32_t length = data ? doc.manuscriptPtr[c] : 0;
  out.assign(data, data + std::max(length, 0));
  const int streamVersion = doc.CurrentScoreVersion;
  if (version >= OutputScoreVersion || version == streamVersion || length <= 0) return true;
  ChannelWalker walker(data, length, uint8_t(streamVersion));
  while (!walker.atEnd()) {
    const int32_t n = walker.objectLength();
    // Bytes that do not walk are written as they are.
    if (n <= 0) return false;
    downConvertObject(walker.object(), n, version, streamVersion, out.data() + walker.offset());
    if (!walker.next()) return false;
  }
  return true;
}

int writtenVersion(int streamVersion, int version) {
  // Text objects carry a one-byte length below version 3 and a two-byte length from version 3,
  // and texts are never converted between those forms: a file in the other form would claim
  // objects its bytes do not hold, and would be refused when opened again.
  if ((streamVersion < 3) != (version < 3)) return streamVersion;
  return version;
}

bool buildManscrptBytes(const ScoreDocument& doc, int requestedVersion, bool backupTag, uint32_t filler,
                        std::vector<uint8_t>& out) {
  const int version = writtenVersion(doc.CurrentScoreVersion, requestedVersion);
  out.clear();
  ByteWriter w{out};
  w.zeroStr(backupTag ? kBackupTag : kManscrptTag);
  w.zeroStr(kManscrptSignature);
  w.u8(uint32_t(version));
  if (backupTag) {
    for (uint32_t i = 0; i < kBackupFillerBytes; ++i) w.u8((filler * i) & 0xFF);
  }
  w.u16(uint32_t(doc.DocPageSizeX));
  w.u16(uint32_t(doc.DocPageSizeY));
  w.u8(uint32_t(std::clamp(doc.StaveSize, 0, 255)));
  w.u16(uint32_t(doc.StaveWidth));
  const int n = channelsToWrite(doc);
  w.u8(uint32_t(n));

  std::vector<uint8_t> channel;
  for (int c = 0; c < n; ++c) {
    w.u24(packStaveDescriptor(staveDescriptorForVersion(doc, c, version, g_PrintGuitarTabRhythm)));
    char16_t name[kWrittenNameChars + 1] = {};
    std::copy_n(doc.StaveInstrument[c], uniLength(doc.StaveInstrument[c], kWrittenNameChars), name);
    writeName(w, name, version);
    writeName(w, instAbbr(name), version);
    channelBytesForVersion(doc, c, version, channel);
    w.u32(uint32_t(channel.size()));
    w.bytes(channel.data(), channel.size());
  }

  // Structure marks of channel 1.
  std::vector<uint8_t> marks;
  if (doc.manuscriptArea[1]) {
    forEachObject(doc.manuscriptArea[1], doc.manuscriptPtr[1], doc.CurrentScoreVersion,
                  [&](const uint8_t* o, int32_t) {
                    if (isStructureMark(o[0])) marks.push_back(o[0]);
                  });
  }
  w.u32(uint32_t(marks.size()));
  w.bytes(marks.data(), marks.size());

  const int pages = std::clamp(doc.NumPages, 0, kMaxPages);
  for (int p = 0; p < pages; ++p) w.u32(uint32_t(doc.pageids[p]));
  for (int p = 0; p < pages; ++p) w.u32(uint32_t(doc.ScoreId[p]));
  w.u32(uint32_t(pages));
  for (int p = 0; p < pages; ++p) {
    const PageListEntry& entry = doc.PageList[p];
    w.u16(kPageRecordLength);
    w.u16(entry.folder);
    w.u16(entry.value);
    w.u32(entry.pageId);
    std::vector<uint8_t> data;
    if (!readPageData(entry.folder, data) || data.empty()) {
      data.assign(std::begin(kDefaultPageData), std::end(kDefaultPageData));
    }
    w.u32(uint32_t(data.size()));
    w.bytes(data.data(), data.size());
  }
  return true;
}

bool scoreUsesVoices34(const ScoreDocument& doc) {
  const int n = channelsToWrite(doc);
  bool uses = false;
  for (int c = 0; c < n && !uses; ++c) {
    forEachObject(doc.manuscriptArea[c], doc.manuscriptPtr[c], doc.CurrentScoreVersion,
                  [&](uint8_t* o, int32_t) {
                    int shift = 0;
                    const uint8_t* b = voiceByte(o, shift);
                    if (b && ((*b >> shift) & 2)) uses = true;
                  });
  }
  return uses;
}

bool scoreUsesVoices34() { return scoreUsesVoices34(g_Document); }

bool SaveManscrptFile(const char16_t* path, bool quiet, int transferType, bool backupTag, bool keepVersion,
                      int version, bool skipTimingCheck) {
  if (!path || !path[0]) return false;
  if (!quiet && !skipTimingCheck && !reportBadTiming(true)) return false;
  const int writeVersion = chooseWriteVersion(g_Document, quiet, transferType, keepVersion, version);

  std::vector<uint8_t> bytes;
  buildManscrptBytes(g_Document, writeVersion, backupTag, Time_Monotonic(), bytes);
  if (!writeWholeFile(path, bytes, true)) return false;
  File_SetType(path, kFileTypeScore);

  if (!quiet) {
    setSaved(true);
    if (transferType == kTransferNone) {
      char16_t previous[kProgramPathBuffer];
      if (IsTempManscrpt(nullptr) && !IsTempManscrpt(path) && GetCurrentFilenameFromScans(previous) &&
          IsTempManscrpt(previous) && _Uni_stricmp(previous, path) != 0) {
        File_Delete(previous);
      }
      addRecentFile(path);
      copyPath(ManFileChecked, path);
      copyFilenameOnlyTo(manscrptPath, path);
      UpdateViewPagesCurrentFilename(path, true);
      setOutputWindowTitle(path);
      NotEverSaved = false;
    }
    setScanStatusOutputSaved();
  }
  return true;
}

bool createTransferFile(const char16_t* path, int transferType) {
  if (File_Exists(path)) File_Delete(path);
  return SaveManscrptFile(path, false, transferType, false, false, 0, false);
}

// ---- reading ----

bool parseManscrpt(const uint8_t* data, size_t size, bool backup, bool undoLoad, ScoreDocument& doc,
                   ManscrptParse& info) {
  ByteReader r(data, size);
  std::string text;
  if (!r.zeroStr(kManscrptTagBytes, text) || text != (backup ? kBackupTag : kManscrptTag)) {
    setFailure(info, r, kMsgBadScoreFile);
    return false;
  }
  std::copy_n(text.c_str(), text.size() + 1, info.tag);

  uint32_t version, width, height, staveSize, staveWidth, channels;
  if (!r.zeroStr(kManscrptSignatureBytes, info.signature) || !r.u8(version) || (backup && !r.skip(kBackupFillerBytes)) ||
      !r.u16(width) || !r.u16(height) || !r.u8(staveSize) || !r.u16(staveWidth) || !r.u8(channels)) {
    setFailure(info, r, kMsgBadScoreFile);
    return false;
  }
  // Versions run from 1 to the one this program writes; any other byte is damage, or a file
  // from a newer program whose objects would be misread.
  if (version < 1 || version > OutputScoreVersion) {
    setFailure(info, r, kMsgBadScoreFile);
    return false;
  }
  info.version = int(version);
  doc.CurrentScoreVersion = uint8_t(version);
  doc.DocPageSizeX = int32_t(width);
  doc.DocPageSizeY = int32_t(height);
  doc.StaveSize = int32_t(staveSize);
  doc.StaveWidth = int32_t(staveWidth);
  if (channels > uint32_t(kMaxFileChannels)) {
    setFailure(info, r, kMsgTooManyChannels);
    return false;
  }
  info.channels = int(channels);

  const bool mapOldVoices = version <= 3 && !undoLoad && !backup;
  for (int c = 0; c < int(channels); ++c) {
    ManscrptChannelSection section;
    section.offset = long(r.offset());
    uint32_t bits;
    if (!r.u24(bits)) {
      setFailure(info, r, kMsgBadScoreFile);
      return false;
    }
    section.descriptor = bits;
    const StaveDescriptor d = unpackStaveDescriptor(bits);
    doc.CurlyBracketId[c] = d.curly;
    doc.ThickSqBracketId[c] = d.thick;
    doc.ThinSqBracketId[c] = d.thin;
    doc.TabStave[c] = d.tab;
    doc.StaveNumLines[c] = d.lines;
    doc.SmallStave[c] = d.small;
    doc.InvisibleStave[c] = d.invisible;
    if (d.tab) info.anyTabStave = true;

    bool namesRead;
    if (version >= 3) {
      char16_t abbreviation[kStaveNameUnits];
      namesRead = r.zeroUniStr(doc.StaveInstrument[c], kStaveNameUnits) &&
                  r.zeroUniStr(abbreviation, kStaveNameUnits);
      if (namesRead) section.abbreviation = abbreviation;
    } else {
      std::string abbreviation;
      namesRead = r.zeroStr(kAnsiNameBytes, text) && r.zeroStr(kAnsiNameBytes, abbreviation);
      if (namesRead) {
        ansiNameToUnicode(text, doc.StaveInstrument[c]);
        char16_t converted[kStaveNameUnits];
        ansiNameToUnicode(abbreviation, converted);
        section.abbreviation = converted;
      }
    }
    section.name = doc.StaveInstrument[c];
    int32_t length;
    const uint8_t* bytes;
    if (!namesRead || !r.s32(length)) {
      setFailure(info, r, kMsgBadScoreFile);
      return false;
    }
    section.length = length;
    info.sections.push_back(section);
    if (length < 0 || !r.bytes(size_t(length), bytes) || !channelAcceptable(bytes, length, int(version))) {
      setFailure(info, r, kMsgBadScoreFile);
      return false;
    }
    DisposeManHandle(doc, c);
    doc.manuscriptPtr[c] = 0;
    if (!MoreManMem(doc, c, length + kLoadSpareRoom)) {
      info.message = -1;  // MoreManMem has reported it
      return false;
    }
    if (length > 0) std::memcpy(doc.manuscriptArea[c], bytes, size_t(length));
    doc.manuscriptPtr[c] = length;
    if (mapOldVoices) {
      forEachObject(doc.manuscriptArea[c], length, int(version), [](uint8_t* o, int32_t) { mapHighVoices(o, 0); });
    }
  }

  int32_t markCount;
  const uint8_t* marks;
  info.marksOffset = long(r.offset());
  if (!r.s32(markCount) || markCount < 0 || !r.bytes(size_t(markCount), marks) ||
      !std::all_of(marks, marks + markCount, isStructureMark) || !channelAcceptable(marks, markCount, int(version))) {
    setFailure(info, r, kMsgBadScoreFile);
    return false;
  }
  // Every channel describes the same pages as the others and as the structure marks: the page
  // count of the score is the largest any channel gives, and a channel with pages of its own
  // would be saved with the marks of channel 1 standing for it, and the page tables would no
  // longer match. Empty channels and empty marks hold no pages yet.
  int filePages = markCount > 0 ? channelPages(checkChannel(marks, markCount, uint8_t(version))) : -1;
  for (int c = 0; c < int(channels); ++c) {
    const int32_t length = doc.manuscriptPtr[c];
    if (length <= 0) continue;
    const int channelPageCount = channelPages(checkChannel(doc.manuscriptArea[c], length, uint8_t(version)));
    if (filePages < 0) filePages = channelPageCount;
    if (channelPageCount != filePages) {
      info.failOffset = info.sections[size_t(c)].offset;
      info.message = kMsgBadScoreFile;
      return false;
    }
  }
  // A save writes the marks of channel 1 as the score's, and leaves out the channels past the open
  // page's that hold nothing but structure marks: pages that the marks or a later channel
  // describe while channel 1 of the file is empty would be lost.
  bool pagesBesideChannel1 = markCount > 0;
  for (int c = 2; c < int(channels); ++c) pagesBesideChannel1 = pagesBesideChannel1 || doc.manuscriptPtr[c] > 0;
  if (pagesBesideChannel1 && channels > 1 && doc.manuscriptPtr[1] <= 0) {
    info.failOffset = info.sections[1].offset;
    info.message = kMsgBadScoreFile;
    return false;
  }
  info.marks.assign(marks, marks + markCount);
  for (int c = int(channels); c < kScoreChannels; ++c) {
    DisposeManHandle(doc, c);
    doc.manuscriptPtr[c] = 0;
    if (!MoreManMem(doc, c, markCount + kLoadSpareRoom)) {
      info.message = -1;
      return false;
    }
    if (markCount > 0) std::memcpy(doc.manuscriptArea[c], marks, size_t(markCount));
    doc.manuscriptPtr[c] = markCount;
  }

  setPageStats(doc);
  for (PageListEntry& entry : doc.PageList) entry = PageListEntry{};
  if (version < 2) {
    for (int p = 0; p < kMaxPages; ++p) doc.pageids[p] = doc.ScoreId[p] = -1;
    return true;
  }

  info.pageTablesOffset = long(r.offset());
  const int pages = std::clamp(doc.NumPages, 0, kMaxPages);
  for (int32_t* table : {doc.pageids, doc.ScoreId}) {
    for (int p = 0; p < pages; ++p) {
      if (!r.s32(table[p])) {
        setFailure(info, r, kMsgBadScoreFile);
        return false;
      }
    }
  }
  if (!r.s32(info.storedPages)) {
    setFailure(info, r, kMsgBadScoreFile);
    return false;
  }
  if (info.storedPages < 1) return true;
  for (int p = 0; p < pages; ++p) {
    uint32_t recordLength, folder, value;
    int32_t pageId, dataSize;
    const uint8_t* pageData;
    if (!r.u16(recordLength) || recordLength < uint32_t(kPageRecordLength) || !r.u16(folder) || !r.u16(value) ||
        !r.s32(pageId) || !r.skip(recordLength - kPageRecordLength) || !r.s32(dataSize) || dataSize < 0 ||
        !r.bytes(size_t(dataSize), pageData)) {
      setFailure(info, r, kMsgBadScoreFile);
      return false;
    }
    ManscrptPageRecord record;
    record.entry.folder = uint16_t(folder);
    record.entry.value = uint16_t(value);
    record.entry.pageId = uint32_t(pageId);
    record.data.assign(pageData, pageData + dataSize);
    info.pages.push_back(std::move(record));
  }
  return true;
}

int storedPageWithId(int32_t pageId) {
  for (int i = 0; i < std::min(nScans, kScanListCapacity); ++i) {
    if (ScanList[i].uniqueId == pageId) return i;
  }
  return -1;
}

int pageDataFolderForLoad(const PageListEntry& fromFile, const std::vector<int>& takenThisLoad) {
  const int stored = storedPageWithId(int32_t(fromFile.pageId));
  if (stored >= 0) return uint16_t(ScanList[stored].folder);
  auto free = [&](int folder) {
    if (std::find(takenThisLoad.begin(), takenThisLoad.end(), folder) != takenThisLoad.end()) return false;
    for (int i = 0; i < std::min(nScans, kScanListCapacity); ++i) {
      if (uint16_t(ScanList[i].folder) == folder) return false;
    }
    char16_t path[kProgramPathBuffer];
    pagestore::MakePageFileName(path, kPageDataFile, folder, true);
    return !File_Exists(path);
  };
  if (fromFile.folder != 0xFFFF && free(fromFile.folder)) return fromFile.folder;
  for (int folder = 0; folder < 0xFFFF; ++folder) {
    if (free(folder)) return folder;
  }
  return -1;
}

void writePageData(int folder, const std::vector<uint8_t>& data) {
  char16_t path[kProgramPathBuffer];
  pagestore::MakePageFolderName(path, folder, true);
  if (!File_Exists(path)) File_NewDir(path);
  pagestore::MakePageFileName(path, kPageDataFile, folder, true);
  writeWholeFile(path, data, false);
}

bool readPageData(int folder, std::vector<uint8_t>& data) {
  char16_t path[kProgramPathBuffer];
  pagestore::MakePageFileName(path, kPageDataFile, folder, true);
  return readWholeFile(path, data, false);
}

namespace {

// Asks about unsaved changes before a score is opened: false when the user cancels.
bool askToSaveChanges() {
  if (!scoreHasUnsavedChanges()) return true;
  char16_t text[256];
  Msgs_Lookup(kMsgSaveChanges, text, 256);
  const int button = RunProgramAlert(host::AlertKind::Caution, kSaveChangesAlertId, text, 3);
  if (button == 2) return false;
  if (button == 1 && !FileSave(kSaveCommand)) FileSaveAs(kSaveCommand);
  return true;
}

}  // namespace

bool LoadManscrptFile(const char16_t* path, bool undoPage, bool backup) {
  if (!undoPage && ReadingThread.load() != 0) {
    Msgs_Report(0, kMsgReadingPage);
    return false;
  }
  if (!undoPage && !askToSaveChanges()) return false;

  std::vector<uint8_t> bytes;
  if (!path || !readWholeFile(path, bytes, false)) return false;

  // Everything is read and checked into a scratch score; the open score changes only after that.
  ScoreDocument scratch;
  ManscrptParse info;
  if (!parseManscrpt(bytes.data(), bytes.size(), backup, undoPage, scratch, info)) {
    if (info.message > 0) Msgs_Report(0, info.message);
    return false;
  }

  if (undoPage) {
    // An undo snapshot replaces the channels and tables; the page shown and the settings of
    // channels the snapshot does not hold stay.
    scratch.CurrentPage = g_Document.CurrentPage;
    for (int c = info.channels; c < kChannelSlots; ++c) {
      std::copy_n(g_Document.StaveInstrument[c], kStaveNameUnits, scratch.StaveInstrument[c]);
      scratch.copyStaveSettings(g_Document, c, c);
    }
  } else {
    // The old score is deleted while it still has its pages: deleting a score without pages
    // does nothing, which would leave playback, temporary data and the score window of the old
    // score behind. Message -1 asks nothing; a refusal keeps the old score as it is.
    if (!DeleteScore(-1, true)) return false;
    char16_t leaf[kProgramPathBuffer];
    copyLeafName(leaf, path);
    setExportDefaultNames(leaf);
    copyPath(manscrptPath, leaf);
    g_Document.NumPages = 0;
    setSaved(true);
    // No page is taken as shown yet, so that showing page 1 below loads its page data.
    scratch.CurrentPage = scratch.NumPages + 1;
  }
  g_Document.swap(scratch);

  openScan.pageWidth = g_Document.DocPageSizeX;
  openScan.pageHeight = g_Document.DocPageSizeY;
  // The page shown uses the channels the file holds (channel 0, the base stave, included);
  // without this a loaded score would be drawn with no staves. An undo snapshot brings back the
  // count it was stored with, so undoing an added or deleted stave restores the staves shown.
  openScan.scoreStaves = std::max(info.channels, 0);
  if (info.anyTabStave) g_PrintGuitarTabRhythm = false;
  if (!undoPage) fillPageNum();

  if (info.version >= 2) {
    for (int p = 0; p < std::clamp(g_Document.NumPages, 0, kMaxPages); ++p) {
      const int stored = storedPageWithId(g_Document.pageids[p]);
      if (stored >= 0) {
        g_Document.PageList[p] = PageListEntry{uint16_t(ScanList[stored].folder), uint16_t(ScanList[stored].resolution),
                                               uint32_t(g_Document.pageids[p])};
      }
    }
    std::vector<int> taken;
    for (size_t p = 0; p < info.pages.size(); ++p) {
      PageListEntry entry = info.pages[p].entry;
      const int folder = pageDataFolderForLoad(entry, taken);
      if (folder < 0) {
        g_Document.PageList[p] = PageListEntry{0xFFFF, entry.value, entry.pageId};
        continue;
      }
      taken.push_back(folder);
      entry.folder = uint16_t(folder);
      g_Document.PageList[p] = entry;
      if (!info.pages[p].data.empty()) writePageData(folder, info.pages[p].data);
    }
  }

  if (!undoPage) {
    resetUndoBuffer();
    setSaveFormatScoreFile();
    g_JustOpened = true;
    uneditable = true;
    openScan.nObjectRects = 0;
    clearDrawnObjects();
    pagenstaves = 0;
    imageexists = false;
    currScan = -1;
    if (!backup) {
      addRecentFile(path);
      copyPath(ManFileChecked, path);
    } else {
      char16_t scoreFile[kProgramPathBuffer];
      if (GetCurrentFilenameFromScans(scoreFile)) {
        UpdateViewPagesCurrentFilename(scoreFile, true);
      } else {
        Msgs_Report(0, kMsgNoScoreFileName);
      }
    }
    tidyPageListAfterLoad();
    char16_t title[kProgramPathBuffer];
    copyLeafName(title, path);
    // An extension of up to three characters goes, then trailing digits.
    cutExtension(title, 4);
    setOutputWindowTitle(pagestore::LoseEndNumbers(title));
    setSaved(true);
    DisplayPageInScore(1, false, false);
    showScoreWindowsAfterLoad();
    updatePageIcons();
    pagestore::setPTimeSig();
    redrawRhythmErrorWindow();
  }

  for (int c = 0; c < kScoreChannels; ++c) {
    lastclef[c] = 2;
    lastclefshift[c] = 0;
  }
  if (info.version >= 3 && !undoPage) g_Document.CurrentScoreVersion = OutputScoreVersion;
  return true;
}

bool LoadManscrpt(const void* messageBlock) {
  if (!messageBlock) return false;
  const auto* path = reinterpret_cast<const char16_t*>(static_cast<const uint8_t*>(messageBlock) + 40);
  return LoadManscrptFile(path, false, false);
}

// ---- defaults of the neighbouring operations the file code calls ----

bool DisplayPageInScoreDefault(int page, bool, bool) {
  const int clamped = std::clamp(page, 1, std::max(1, g_Document.NumPages));
  if (clamped == g_Document.CurrentPage) return false;
  g_Document.CurrentPage = clamped;
  return true;
}

void copyFilenameOnlyToDefault(char16_t* destination, const char16_t* path) {
  copyLeafName(destination, path);
  cutExtension(destination, 5);
}
