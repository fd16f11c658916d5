/*
 * Fills the character definition table NewChars from the packed resource file or a development
 * text, and packs it back into the same layout. Loading the resource empties the table first, so a
 * failure leaves no definitions, whereas the text builder keeps the old table when its file cannot
 * be opened. ReadFeature and WriteFeature use the same offsets, as do LoadTextCharBytes and
 * TextCharFileBytes, so a change of layout must be made on both sides.
 */
#include "reading/TextCharacters.h"

#include <cstring>

#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "reading/DataFiles.h"

namespace {

constexpr const char16_t* kTextCharFile = u"TextChrs";
constexpr int kTextCharFileType = 0xFFD;

// The 92 bytes hold three boxes at 0, 4 and 8, the minimums at 12 and 13, the modes at 16, the
// centre box at 20, four edges of 16 bytes from 24, and colour and kind at 88. Bytes 14 and 15 are
// not read.
void ReadFeature(const uint8_t* f, TextFeature& out) {
  std::memcpy(out.startBox, f, 4);
  std::memcpy(out.rowBox, f + 4, 4);
  std::memcpy(out.columnBox, f + 8, 4);
  out.minWidth = f[12];
  out.minHeight = f[13];
  // Two bits for each mode: a word of 6 gives xExtentMode 2 and yExtentMode 1.
  const uint32_t modes = Get32(f + 16);
  out.xExtentMode = int32_t(modes & 3);
  out.yExtentMode = int32_t((modes >> 2) & 3);
  std::memcpy(out.centreBox, f + 20, 4);
  for (int e = 0; e < 4; ++e) {
    const uint8_t* edge = f + 24 + 16 * e;
    std::memcpy(out.edges[e].limits, edge, 8);
    out.edges[e].directionClass = int32_t(Get32(edge + 8));
    out.edges[e].gapBridging = int32_t(Get32(edge + 12));
  }
  const uint32_t look = Get32(f + 88);
  out.colour = (look & 1) != 0;
  out.kind = int32_t((look >> 1) & 3);
}

void WriteFeature(const TextFeature& f, uint8_t* out) {
  std::memcpy(out, f.startBox, 4);
  std::memcpy(out + 4, f.rowBox, 4);
  std::memcpy(out + 8, f.columnBox, 4);
  out[12] = f.minWidth;
  out[13] = f.minHeight;
  // Stores the low byte first whatever the machine's own byte order.
  auto put = [](uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  };
  put(out + 16, uint32_t(f.xExtentMode & 3) | uint32_t(f.yExtentMode & 3) << 2);
  std::memcpy(out + 20, f.centreBox, 4);
  for (int e = 0; e < 4; ++e) {
    uint8_t* edge = out + 24 + 16 * e;
    std::memcpy(edge, f.edges[e].limits, 8);
    put(edge + 8, uint32_t(f.edges[e].directionClass));
    put(edge + 12, uint32_t(f.edges[e].gapBridging));
  }
  put(out + 88, uint32_t(f.colour ? 1 : 0) | uint32_t(f.kind & 3) << 1);
}

}  // namespace

// The size must be the four count bytes plus exactly 940 for each definition, so two definitions
// need 1,884 bytes. Feature counts are checked in a first pass and the copying is done by a second
// cursor, so a damaged file overwrites no entry of NewChars.
TextCharLoad LoadTextCharBytes(const uint8_t* data, size_t size) {
  nNewChars = 0;
  ByteCursor in(data, size);
  const int32_t count = int32_t(in.u32());
  if (!in.ok() || count < 0 || in.left() != size_t(count) * kTextCharFileBytes)
    return TextCharLoad::Damaged;
  const int kept = count > kMaxTextChars ? kMaxTextChars : count;
  for (int i = 0; i < kept; ++i) {
    const uint8_t* d = in.take(kTextCharFileBytes);
    if (d[929] > kTextFeatures) return TextCharLoad::Damaged;
  }
  ByteCursor again(data + 4, size - 4);
  for (int i = 0; i < kept; ++i) {
    const uint8_t* d = again.take(kTextCharFileBytes);
    TextCharDef& def = NewChars[i];
    def = TextCharDef{};
    def.code = d[0];
    def.secondCode = d[1];
    def.spare = d[4];
    // All ten slots are copied whatever featureCount says; they fill bytes 8 to 927, so the fields
    // after them start at 928.
    for (int f = 0; f < kTextFeatures; ++f) ReadFeature(d + 8 + f * kTextFeatureFileBytes, def.features[f]);
    def.priority = d[928];
    def.featureCount = d[929];
    def.minNum = d[932];
    def.minDen = d[933];
    def.maxNum = d[934];
    def.maxDen = d[935];
    def.firstPass = d[936] != 0;
  }
  nNewChars = kept;
  if (count > kMaxTextChars) Msgs_Report(0, u"Insufficient memory allocated to load all text definitions.");
  return TextCharLoad::Loaded;
}

void loadNewTextDataFile() {
  nNewChars = 0;
  std::vector<uint8_t> bytes;
  switch (ReadResourceFile(kTextCharFile, bytes)) {
    case DataFileRead::Missing: {
      char16_t path[kProgramPathBuffer];
      MakeResourcesFileName(path, kTextCharFile);
      File_ReportOpenFailure(path);
      return;
    }
    case DataFileRead::Unopenable: return;
    case DataFileRead::Read: break;
  }
  if (LoadTextCharBytes(bytes.data(), bytes.size()) == TextCharLoad::Damaged)
    ReportDamagedDataFile(kTextCharFile);
}

std::vector<uint8_t> TextCharFileBytes() {
  std::vector<uint8_t> out;
  Put32(out, uint32_t(nNewChars));
  for (int i = 0; i < nNewChars; ++i) {
    const TextCharDef& def = NewChars[i];
    // Zeroed because some bytes, such as 2, 3, 930 and 931, are not set below.
    uint8_t d[kTextCharFileBytes] = {};
    d[0] = def.code;
    d[1] = def.secondCode;
    d[4] = def.spare;
    for (int f = 0; f < kTextFeatures; ++f) WriteFeature(def.features[f], d + 8 + f * kTextFeatureFileBytes);
    d[928] = uint8_t(def.priority);
    d[929] = uint8_t(def.featureCount);
    d[932] = def.minNum;
    d[933] = def.minDen;
    d[934] = def.maxNum;
    d[935] = def.maxDen;
    d[936] = def.firstPass ? 1 : 0;
    out.insert(out.end(), d, d + kTextCharFileBytes);
  }
  return out;
}

bool saveNewTextDataFile() {
  char16_t path[kProgramPathBuffer];
  MakeResourcesFileName(path, kTextCharFile);
  return WriteDataFile(path, TextCharFileBytes(), kTextCharFileType);
}

// A written 0 and the end of the file both give 0, so callers cannot tell them apart.
int ReadDataEntry(File_Handle file) {
  for (;;) {
    int c = File_Read8(file);
    if (c < 0) return 0;
    if (c == '\'') {
      const int value = File_Read8(file);
      if (value < 0) return 0;
      // Up to and including the closing quote.
      for (int skip = File_Read8(file); skip >= 0 && skip != '\''; skip = File_Read8(file)) {}
      return value;
    }
    if (c == '/') {
      for (c = File_Read8(file); c >= 0 && c != '/'; c = File_Read8(file)) {}
      if (c < 0) return 0;
      continue;
    }
    if (c >= '0' && c <= '9') {
      int value = 0;
      // The character that ends the number is consumed with it, so a separator is needed before a
      // following quote or comment.
      while (c >= '0' && c <= '9') {
        // Reduced at each digit, so long numbers cannot overflow: 300 goes 3, 30, 44.
        value = (value * 10 + (c - '0')) % 256;
        c = File_Read8(file);
      }
      return value;
    }
  }
}

// Entries are taken strictly by position, so one missing number shifts all that follow. If the
// text ends inside a definition, its remaining entries read as 0 and it still counts.
bool createNewTextData(const char16_t* path) {
  File_Handle file = File_Open(path, kFileAccessRead, true, 0);
  if (file == nullptr) return false;
  nNewChars = 0;
  auto next = [&] { return ReadDataEntry(file); };
  for (;;) {
    const int code = next();
    if (code == 0) break;
    if (nNewChars == kMaxTextChars) {
      Msgs_Report(0, kMessageTooManyTextChars);
      break;
    }
    TextCharDef& def = NewChars[nNewChars];
    def = TextCharDef{};
    def.code = uint8_t(code);
    const int second = next();
    def.secondCode = uint8_t(second == 0 ? 16 : second == 1 ? 18 : second);
    const int features = next();
    def.priority = next();
    def.minNum = uint8_t(next());
    def.minDen = uint8_t(next());
    def.maxNum = uint8_t(next());
    def.maxDen = uint8_t(next());
    def.firstPass = next() != 0;
    // Features beyond the table's ten are read and dropped.
    def.featureCount = features > kTextFeatures ? kTextFeatures : features;
    for (int f = 0; f < features; ++f) {
      TextFeature scratch{};
      // Surplus features go to the scratch one so that their entries are consumed and the next
      // definition starts at its own code.
      TextFeature& feat = f < kTextFeatures ? def.features[f] : scratch;
      uint8_t head[14];
      for (uint8_t& b : head) b = uint8_t(next());
      std::memcpy(feat.startBox, head, 4);
      std::memcpy(feat.rowBox, head + 4, 4);
      std::memcpy(feat.columnBox, head + 8, 4);
      feat.minWidth = head[12];
      feat.minHeight = head[13];
      feat.xExtentMode = next() & 3;
      feat.yExtentMode = next() & 3;
      for (uint8_t& b : feat.centreBox) b = uint8_t(next());
      feat.colour = next() != 0;
      feat.kind = next() & 3;
      for (TextEdge& edge : feat.edges) {
        for (uint8_t& b : edge.limits) b = uint8_t(next());
        edge.directionClass = next();
        edge.gapBridging = next();
      }
    }
    ++nNewChars;
  }
  File_Close(file);
  return true;
}
