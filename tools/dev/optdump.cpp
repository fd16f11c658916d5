// optdump: prints the structure of score files (".opt", backups and undo snapshots).
//
//   optdump [--objects] FILE...
//
// For each file: tag, signature, version, page geometry, every channel section (descriptor
// fields, name, abbreviation, length, object and mark counts), the structure-mark section and,
// from version 2, the page tables and page records. With --objects every object of every channel
// is listed with its offset, bytes and meaning (a chord's or rest's same-time flag among them),
// and each stored page's object boxes: the box on the page image of each object drawn on the
// page, in drawing order, as the page's data links them. The file is read with the program's own reader,
// so a file the program would refuse is reported with the message number and the offset where
// reading stopped. For people debugging score files; not part of the program.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "pages/PageDataParse.h"
#include "records/ScoreDocument.h"
#include "document/StaveChannel.h"
#include "host/core/Utf8.h"

namespace {

std::string utf8(const std::u16string& text) { return host::Utf16ToUtf8(text); }

const char* className(int c) {
  static const char* const names[] = {"barline", "clef", "key", "time", "chord", "rest", "group", "text"};
  return names[c & 7];
}

std::string describe(const uint8_t* o, int32_t n, uint8_t version) {
  char line[160];
  const uint8_t first = o[0];
  switch (objectClass(first)) {
    case kClassBarline:
      if (first == kEndOfSystem) return "end of system";
      if (first == kEndOfPage) return "end of page";
      if (first == kEndOfData) return "end of data";
      std::snprintf(line, sizeof line, "barline subtype %d", objectSubtype(first));
      return line;
    case kClassClef:
      std::snprintf(line, sizeof line, "clef code %d shift %d", clefCode(o), clefOctaveShift(o));
      return line;
    case kClassKeySig:
      std::snprintf(line, sizeof line, "key %+d%s", keySignatureValue(first), (first & 0x80) ? " (bit 7)" : "");
      return line;
    case kClassTimeSig:
      std::snprintf(line, sizeof line, "time %d/%d%s%s", timeSigNumerator(o), timeSigDenominator(o),
                    timeSigSymbol(o) ? " symbol" : "", timeSigDeleted(o) ? " deleted" : "");
      return line;
    case kClassNote:
      std::snprintf(line, sizeof line, "chord of %d, beat code %d, dots %d, voice %d%s", noteCount(o), noteBeatCode(o),
                    noteDots(o), noteVoice(o) + 1, noteSameTime(o) ? ", same time" : "");
      return line;
    case kClassRest:
      if (restIsMultirest(o)) {
        std::snprintf(line, sizeof line, "multirest of %d bars, voice %d", multirestBars(o), restVoice(o) + 1);
      } else {
        std::snprintf(line, sizeof line, "rest beat code %d, dots %d, voice %d%s", restBeatCode(o), restDots(o),
                      restVoice(o) + 1, restSameTime(o) ? ", same time" : "");
      }
      return line;
    case kClassGroup:
      std::snprintf(line, sizeof line, "group kind %d, voice %d", groupKind(o), groupVoice(o) + 1);
      return line;
    default: {
      std::snprintf(line, sizeof line, "text subtype %d, length field %d", objectSubtype(first),
                    textLengthField(o, version));
      std::string s = line;
      int32_t at, count;
      if (textBytes(o, version, &at, &count) && at + count <= n) s += " \"" + utf8(visibleText(textOf(o, version))) + "\"";
      return s;
    }
  }
}

void printDescriptor(uint32_t bits) {
  const StaveDescriptor d = unpackStaveDescriptor(bits);
  std::printf("descriptor 0x%06x (brace %d, thick %d, thin %d, lines %d%s%s%s%s)", bits, d.curly, d.thick, d.thin,
              d.lines, d.small ? ", small" : "", d.invisible ? ", invisible" : "", d.tab ? ", tablature" : "",
              d.tabNoRhythm ? ", without rhythm" : "");
}

void printChannel(const ScoreDocument& doc, int c, uint8_t version, bool objects) {
  const uint8_t* data = doc.manuscriptArea[c];
  const int32_t length = doc.manuscriptPtr[c];
  const ChannelCheck check = checkChannel(data, length, version);
  int perClass[8] = {};
  ChannelWalker walker(data, length, version);
  while (!walker.atEnd() && walker.objectLength() > 0) {
    const int32_t n = walker.objectLength();
    ++perClass[objectClass(*walker.object())];
    if (objects) {
      std::printf("      %6d:", walker.offset());
      for (int32_t i = 0; i < n && i < 12; ++i) std::printf(" %02x", walker.object()[i]);
      std::printf("%s  %s\n", n > 12 ? " ..." : "", describe(walker.object(), n, version).c_str());
    }
    if (!walker.next()) break;
  }
  std::printf("    %d objects:", check.objects);
  for (int k = 0; k < 8; ++k) {
    if (perClass[k]) std::printf(" %s %d", className(k), perClass[k]);
  }
  std::printf("; systems %d, page ends %d\n", check.systems, check.pageMarks);
}

// The object boxes of a stored page's data, one line each.
void printBoxes(const std::vector<uint8_t>& data) {
  if (data.empty()) return;
  auto d = std::make_unique<PageDataContents>();
  if (!ParsePageData(std::vector<unsigned char>(data.begin(), data.end()), *d)) {
    std::printf("      page data not readable\n");
    return;
  }
  std::printf("      %d object boxes (left x, right x, top y, bottom y on the page image)\n", d->boxCount);
  for (int i = 0; i < d->boxCount; ++i)
    std::printf("      box %4d: %d %d %d %d\n", i, d->boxes[i][0], d->boxes[i][1], d->boxes[i][2], d->boxes[i][3]);
}

int dump(const char* file, bool objects) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "optdump: cannot open %s\n", file);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool backup = bytes.size() >= 7 && std::memcmp(bytes.data(), "Backup", 7) == 0;
  ScoreDocument doc;
  ManscrptParse info;
  // Read as an undo snapshot: voices and texts are shown as stored.
  const bool ok = parseManscrpt(bytes.data(), bytes.size(), backup, true, doc, info);

  std::printf("%s: %zu bytes\n", file, bytes.size());
  std::printf("  tag \"%s\"  signature \"%s\"  version %d\n", info.tag, info.signature.c_str(), info.version);
  if (info.version == 0 && !ok) {
    std::printf("  refused (message %d) at offset %ld\n", info.message, info.failOffset);
    return 2;
  }
  std::printf("  page %d x %d, stave size %d, stave width %d, %d channel sections\n", doc.DocPageSizeX,
              doc.DocPageSizeY, doc.StaveSize, doc.StaveWidth, info.channels);
  const uint8_t version = uint8_t(info.version);
  for (size_t c = 0; c < info.sections.size(); ++c) {
    const ManscrptChannelSection& s = info.sections[c];
    std::printf("  channel %zu at %ld: ", c, s.offset);
    printDescriptor(s.descriptor);
    std::printf("\n    name \"%s\", abbreviation \"%s\", %d bytes\n", utf8(s.name).c_str(), utf8(s.abbreviation).c_str(),
                s.length);
    if (ok) printChannel(doc, int(c), version, objects);
  }
  if (info.marksOffset >= 0) {
    std::printf("  structure marks at %ld: %zu:", info.marksOffset, info.marks.size());
    for (uint8_t m : info.marks) std::printf(" %02x", m);
    std::printf("\n");
  }
  if (info.pageTablesOffset >= 0 && ok) {
    std::printf("  page tables at %ld: %d pages from the marks, %d stored\n", info.pageTablesOffset, doc.NumPages,
                info.storedPages);
    for (int p = 0; p < doc.NumPages && p < kMaxPages; ++p) {
      std::printf("    page %d: id %d, score id %d", p + 1, doc.pageids[p], doc.ScoreId[p]);
      if (size_t(p) < info.pages.size()) {
        const ManscrptPageRecord& r = info.pages[size_t(p)];
        std::printf(", folder %u, value %u, record id %d, %zu bytes of page data", r.entry.folder, r.entry.value,
                    int32_t(r.entry.pageId), r.data.size());
      }
      std::printf("\n");
      if (objects && size_t(p) < info.pages.size()) printBoxes(info.pages[size_t(p)].data);
    }
  } else if (ok) {
    std::printf("  version 1: no page tables (%d pages from the marks)\n", doc.NumPages);
  }
  if (!ok) {
    std::printf("  refused (message %d) at offset %ld\n", info.message, info.failOffset);
    return 2;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool objects = false;
  int result = 0;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--objects") == 0) {
      objects = true;
      continue;
    }
    ++files;
    result = std::max(result, dump(argv[i], objects));
  }
  if (files == 0) {
    std::fprintf(stderr, "usage: optdump [--objects] FILE...\n");
    return 1;
  }
  return result;
}
