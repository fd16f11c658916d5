// The own score file: writing in versions 3 to 5 and reading versions 1 to 5 with their
// conversions, backups, page data, and refusal of damaged files without touching the open score.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "document/ManuscriptFile.h"
#include "host/resources/HostResources.h"
#include "records/ScoreDocument.h"
#include "document/ScoreMemory.h"
#include "document/StaveChannel.h"
#include "document/StavePositions.h"
#include "pages/PageData.h"
#include "pages/PageFolders.h"
#include "pages/PageList.h"
#include "records/PageRecord.h"
#include "platform/Msgs.h"
#include "platform/Paths.h"
#include "platform/Time.h"
#include "reading/ReadingState.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

// ---- building scores by hand ----

void setChannel(ScoreDocument& doc, int c, const Bytes& bytes) {
  DisposeManHandle(doc, c);
  doc.manuscriptPtr[c] = 0;
  ASSERT_TRUE(MoreManMem(doc, c, int32_t(bytes.size()) + 16));
  if (!bytes.empty()) std::memcpy(doc.manuscriptArea[c], bytes.data(), bytes.size());
  doc.manuscriptPtr[c] = int32_t(bytes.size());
}

Bytes channelOf(const ScoreDocument& doc, int c) {
  if (!doc.manuscriptArea[c]) return {};
  return Bytes(doc.manuscriptArea[c], doc.manuscriptArea[c] + doc.manuscriptPtr[c]);
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A text object of version 3 and above: header with a two-byte length, prefix, UTF-16 text.
Bytes text16(uint8_t first, const Bytes& prefix, const std::u16string& text) {
  const size_t length = prefix.size() + 2 * text.size();
  Bytes o{first, uint8_t(length), uint8_t(length >> 8)};
  o.insert(o.end(), prefix.begin(), prefix.end());
  for (char16_t u : text) {
    o.push_back(uint8_t(u));
    o.push_back(uint8_t(u >> 8));
  }
  return o;
}

// A text object below version 3: one-byte length, 8-bit text.
Bytes text8(uint8_t first, const Bytes& prefix, const std::string& text) {
  Bytes o{first, uint8_t(prefix.size() + text.size())};
  o.insert(o.end(), prefix.begin(), prefix.end());
  o.insert(o.end(), text.begin(), text.end());
  return o;
}

const Bytes kPageEnd{0x88};
const Bytes kSystemEnd{0x80};

// One page of a stave: clef, key, time, a chord in `voice`, a rest, a tuplet, a barline, a
// system end and a page end.
Bytes stavePage(int voice) {
  return Bytes{0x09, 0x00, 0x12, 0x23, 0x25,
               0x86, 0x60, uint8_t(voice << 6), 0x03, 0x02,
               0x0C, 0x14, 0x00, 0x00, uint8_t(voice << 3), 0x10,
               0x55, uint8_t(voice << 6), 0x00, 0x80} + kPageEnd;
}

// Objects the older versions do not know (stream version 5).
Bytes newObjectsPage() {
  return Bytes{0x51, 0x01,                     // percussion clef
               0x82,                           // key signature with bit 7
               0x0C, 0x14, 0x1C, 0x00, 0x18, 0x10,  // chord, voice 4, beside and cross-stave bits
               0x65, 0x3C,                     // rest with fermata and hidden bits, voice 1
               0xD6, 0, 0, 0, 0,               // pedal
               0xE6, 0, 0, 2, 0,               // ornament
               0x48} +                         // barline subtype 9
         text16(0x4F, {0, 7}, u"To Coda") + text16(0x67, {1, 2, 9}, u"ab") + kSystemEnd + kPageEnd;
}

struct ScoreShape {
  int pages = 2;
  bool highVoices = true;   // chords, rests and groups in voices 3 and 4
  bool newObjects = true;   // objects older versions do not know
  int channelsShown = 4;    // open page's channel count
};

// A version-5 score: titles in channel 0, music in channels 1 to 3, marks elsewhere.
void makeScore(ScoreDocument& doc, const ScoreShape& shape) {
  doc.clear();
  doc.CurrentScoreVersion = 5;
  doc.DocPageSizeX = 1050;
  doc.DocPageSizeY = 1485;
  doc.StaveSize = 40;
  doc.StaveWidth = 900;
  Bytes base, one, two, three, marks;
  for (int p = 0; p < shape.pages; ++p) {
    base = base + text16(0x2F, {10, 0, 20, 0}, u"Minuet") + kPageEnd;
    one = one + stavePage(0);
    two = two + stavePage(shape.highVoices ? 2 : 1);
    three = three + (shape.newObjects ? newObjectsPage() : stavePage(shape.highVoices ? 3 : 0));
    marks = marks + kSystemEnd + kPageEnd;
  }
  setChannel(doc, 0, base);
  setChannel(doc, 1, one);
  setChannel(doc, 2, two);
  setChannel(doc, 3, three);
  for (int c = 4; c < kScoreChannels; ++c) setChannel(doc, c, marks);
  const char16_t* names[] = {u"", u"Flöte", u"Violin", u"Guitar"};
  for (int c = 0; c < 4; ++c) std::u16string(names[c]).copy(doc.StaveInstrument[c], kStaveNameUnits - 1);
  doc.StaveNumLines[3] = 6;
  doc.TabStave[3] = true;
  doc.CurlyBracketId[1] = doc.CurlyBracketId[2] = 1;
  doc.SmallStave[2] = true;
  setPageStats(doc);
  for (int p = 0; p < shape.pages; ++p) {
    doc.pageids[p] = 5000 + p;
    doc.ScoreId[p] = 7000 + p;
    doc.PageList[p] = PageListEntry{uint16_t(40 + p), uint16_t(300), uint32_t(5000 + p)};
  }
  doc.CurrentPage = 1;
  openScan.scoreStaves = shape.channelsShown;
}

// ---- the test environment ----

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::u16string programPath(const fs::path& path) {
  char16_t out[kProgramPathBuffer];
  Filename_PosixToSemiPosix(path.c_str(), out, kProgramPathBuffer);
  return out;
}

fs::path posixPath(const char16_t* programPath) {
  char out[kPosixPathBytes];
  Filename_SemiPosixToPosix(programPath, out);
  return out;
}

fs::path pageDataFile(int folder) {
  char16_t path[kProgramPathBuffer];
  MakePageFileName(path, kPageDataFile, folder, true);
  return posixPath(path);
}

// The catalogue's text of a message; a message without one fails the test that compares with it.
std::u16string messageText(int number) {
  char16_t text[512];
  Msgs_Lookup(number, text, 512);
  EXPECT_NE(text[0], 0) << "message " << number << " has no text";
  return text;
}

// Everything a document holds, for "nothing changed" checks.
Bytes fingerprint(const ScoreDocument& doc) {
  Bytes out;
  auto add = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  for (int c = 0; c < kChannelEntries; ++c) {
    add(&doc.manuscriptPtr[c], sizeof(int32_t));
    if (doc.manuscriptArea[c]) add(doc.manuscriptArea[c], size_t(doc.manuscriptPtr[c]));
  }
  add(doc.PagePtr, sizeof(doc.PagePtr));
  add(&doc.NumPages, 4);
  add(&doc.CurrentPage, 4);
  add(doc.StaveInstrument, sizeof(doc.StaveInstrument));
  add(doc.StaveNumLines, sizeof(doc.StaveNumLines));
  add(doc.CurlyBracketId, sizeof(doc.CurlyBracketId));
  add(doc.TabStave, sizeof(doc.TabStave));
  add(&doc.DocPageSizeX, 4);
  add(&doc.StaveWidth, 4);
  add(&doc.CurrentScoreVersion, 1);
  add(doc.pageids, sizeof(doc.pageids));
  add(doc.ScoreId, sizeof(doc.ScoreId));
  add(doc.PageList, sizeof(doc.PageList));
  return out;
}

// Puts pages into the page store: page id -> folder.
void setStore(const std::map<int32_t, uint16_t>& pages) {
  nScans = 0;
  for (const auto& [id, folder] : pages) {
    ScanListEntry& e = ScanList[nScans++];
    e = ScanListEntry{};
    e.uniqueId = id;
    e.folder = int16_t(folder);
    e.resolution = 300;
  }
}

class ManuscriptFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The committed message catalogue, whatever catalogue a test before this one used.
    host::SetResourcesFolder(fs::path(KANTELO_SOURCE_DIR) / "Resources");
    InitialiseProgramPaths();
    initialiseDadodOdavaFolder(true);
    folder_ = testenv::MakeTempFolder("scores");
    setStore({});
    g_PrintGuitarTabRhythm = true;
    g_Document.clear();
    // The shell of these tests: the open score is saved, and deleting it is allowed.
    hooks_.set(scoreHasUnsavedChanges, [] { return false; });
    hooks_.set(DeleteScore, [](int, bool) { return true; });
  }
  void TearDown() override {
    Time_SetMicrosecondSource(nullptr);
    g_Document.clear();
  }

  HookGuard hooks_;

  std::u16string path(const std::string& leaf) const { return programPath(folder_ / leaf); }

  // Gives the score's pages their page-data files and puts them in the page store.
  void storePages(const ScoreDocument& doc) {
    std::map<int32_t, uint16_t> pages;
    for (int p = 0; p < doc.NumPages; ++p) pages[doc.pageids[p]] = doc.PageList[p].folder;
    setStore(pages);
    for (int p = 0; p < doc.NumPages; ++p) {
      writeFile(pageDataFile(doc.PageList[p].folder), Bytes{uint8_t(p + 1), 2, 3, 4, 5, 6, 7, 8});
    }
  }

  fs::path folder_;
};

// Saves the open score with an explicit version (not quiet, so the version choice applies).
bool saveAs(const std::u16string& to, int version) {
  return SaveManscrptFile(to.c_str(), false, kTransferNone, false, false, version, true);
}

// ---- writing ----

TEST_F(ManuscriptFileTest, LayoutOfAOnePageTwoStaveScore) {
  ScoreShape shape;
  shape.pages = 1;
  shape.channelsShown = 3;
  makeScore(g_Document, shape);
  // Only channels 0..2 hold music.
  setChannel(g_Document, 3, kSystemEnd + kPageEnd);
  const auto file = path("one.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  const Bytes b = readFile(posixPath(file.c_str()));
  ASSERT_GT(b.size(), 44u);
  EXPECT_EQ(0, std::memcmp(b.data(), "Manscrpt\0Orvenda Kantelo Tessaline\0", 35));
  EXPECT_EQ(5, b[35]);
  EXPECT_EQ(1050, b[36] | b[37] << 8);
  EXPECT_EQ(1485, b[38] | b[39] << 8);
  EXPECT_EQ(40, b[40]);
  EXPECT_EQ(900, b[41] | b[42] << 8);
  EXPECT_EQ(3, b[43]);
  // Channel 0: descriptor, empty UTF-16 name and abbreviation, L, the bytes.
  const Bytes base = channelOf(g_Document, 0);
  EXPECT_EQ(5u << 18, uint32_t(b[44] | b[45] << 8 | b[46] << 16));
  EXPECT_EQ(0, b[47] | b[48]);
  EXPECT_EQ(0, b[49] | b[50]);
  EXPECT_EQ(base.size(), size_t(b[51] | b[52] << 8 | b[53] << 16 | b[54] << 24));
  EXPECT_TRUE(std::equal(base.begin(), base.end(), b.begin() + 55));
}

TEST_F(ManuscriptFileTest, WritesEveryChannelAnyPageUses) {
  ScoreShape shape;
  shape.channelsShown = 2;  // the page shown uses channel 1 only
  makeScore(g_Document, shape);
  setChannel(g_Document, 7, stavePage(0) + stavePage(0));
  const auto file = path("wide.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  EXPECT_EQ(8, readFile(posixPath(file.c_str()))[43]);
  EXPECT_EQ(8, channelsToWrite(g_Document));
  // A channel of marks only beyond the page's channels adds nothing.
  setChannel(g_Document, 7, kSystemEnd + kPageEnd + kSystemEnd + kPageEnd);
  EXPECT_EQ(4, channelsToWrite(g_Document));
}

TEST_F(ManuscriptFileTest, DescriptorAndNamesFollowTheVersion) {
  ScoreShape shape;
  makeScore(g_Document, shape);
  g_Document.StaveNumLines[2] = 1;
  g_PrintGuitarTabRhythm = false;
  StaveDescriptor d5 = staveDescriptorForVersion(g_Document, 3, 5, g_PrintGuitarTabRhythm);
  EXPECT_TRUE(d5.tab);
  EXPECT_TRUE(d5.tabNoRhythm);
  EXPECT_EQ(6, d5.lines);
  EXPECT_EQ((1u << 17) | (6u << 18) | (1u << 23), packStaveDescriptor(d5));
  EXPECT_EQ(1, staveDescriptorForVersion(g_Document, 2, 4, false).lines);
  EXPECT_EQ(5, staveDescriptorForVersion(g_Document, 2, 3, false).lines);
  EXPECT_EQ(5, staveDescriptorForVersion(g_Document, 3, 2, false).lines);
  EXPECT_FALSE(staveDescriptorForVersion(g_Document, 3, 2, false).tabNoRhythm);
  const StaveDescriptor back = unpackStaveDescriptor(packStaveDescriptor(staveDescriptorForVersion(g_Document, 1, 5, true)));
  EXPECT_EQ(1, back.curly);
  EXPECT_EQ(5, back.lines);
}

TEST_F(ManuscriptFileTest, LongNamesAreCutTo31Characters) {
  ScoreShape shape;
  makeScore(g_Document, shape);
  std::u16string longName(60, u'x');
  longName.copy(g_Document.StaveInstrument[1], kStaveNameUnits - 1);
  const auto file = path("long.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ(std::u16string(31, u'x'), std::u16string(g_Document.StaveInstrument[1]));
}

// Down-conversion of single objects: (object in stream version 5, version written, expected).
struct Conversion {
  Bytes in;
  int version;
  Bytes out;
};

TEST_F(ManuscriptFileTest, DownConversionTable) {
  const Conversion cases[] = {
      {{0x48}, 4, {0x00}},
      {{0x48}, 5, {0x48}},
      {{0x51, 0x01}, 3, {0x09, 0x01}},
      {{0x51, 0x01}, 4, {0x51, 0x01}},
      {{0x82}, 4, {0x02}},
      {{0x0C, 0x14, 0x1C, 0x00, 0x18, 0x10}, 3, {0x0C, 0x14, 0x00, 0x00, 0x10, 0x10}},
      {{0x0C, 0x14, 0x1C, 0x00, 0x18, 0x10}, 4, {0x0C, 0x14, 0x00, 0x00, 0x18, 0x10}},
      {{0x55, 0xFC}, 3, {0x55, 0x80 | 0x00}},
      {{0x55, 0xFC}, 4, {0x55, 0xC0}},
      {{0x5D, 0xC3}, 4, {0x5D, 0xC3}},  // multirest keeps byte 1
      {{0x5D, 0xC3}, 3, {0x5D, 0x83}},
      {{0x8E, 0x10, 0xC0, 64, 0x88}, 3, {0x8E, 0x10, 0x80, 64, 0x88}},
      {{0xD6, 0, 0, 1, 0}, 4, {0xFE, 0, 0, 1, 0}},
      {{0xE6, 0, 0, 2, 0}, 4, {0xFE, 0, 0, 2, 0}},
      {{0xE6, 0, 0, 2, 0}, 5, {0xE6, 0, 0, 2, 0}},
      {text16(0x4F, {0, 7}, u"C"), 4, text16(0x07, {0, 7}, u"C")},
      {text16(0x57, {0, 7}, u"S"), 3, text16(0x07, {0, 7}, u"S")},
      // Subtype 12: the extra byte after the offsets goes, the text moves up, a 0 byte follows.
      {text16(0x67, {1, 2, 9}, u"ab"), 4, Bytes{0x07, 7, 0, 1, 2, 'a', 0, 'b', 0, 0}},
  };
  for (const Conversion& c : cases) {
    Bytes out(c.in.size());
    downConvertObject(c.in.data(), int32_t(c.in.size()), c.version, 5, out.data());
    EXPECT_EQ(c.out, out) << "first byte " << int(c.in[0]) << " version " << c.version;
  }
  // In a stream of version 2 the header of subtype 12 is two bytes long.
  const Bytes old = text8(0x67, {1, 2, 9}, "ab");
  Bytes out(old.size());
  downConvertObject(old.data(), int32_t(old.size()), 2, 2, out.data());
  EXPECT_EQ((Bytes{0x07, 5, 1, 2, 'a', 'b', 0}), out);
}

TEST_F(ManuscriptFileTest, NoDownConversionWhenTheVersionStays) {
  // A version-2 score saved as version 2 keeps its objects as they are.
  g_Document.clear();
  g_Document.CurrentScoreVersion = 2;
  const Bytes stave = text8(0x4F, {0, 7}, "Coda") + text8(0x67, {1, 2, 9}, "ab") +
                      Bytes{0x0C, 0x14, 0x00, 0x00, 0x18, 0x10} + kSystemEnd + kPageEnd;
  setChannel(g_Document, 1, stave);
  for (int c = 2; c < kScoreChannels; ++c) setChannel(g_Document, c, kSystemEnd + kPageEnd);
  setChannel(g_Document, 0, kPageEnd);
  setPageStats(g_Document);
  Bytes written;
  ASSERT_TRUE(channelBytesForVersion(g_Document, 1, 2, written));
  EXPECT_EQ(stave, written);
  // A version-5 score written as version 4 is converted.
  makeScore(g_Document, ScoreShape{});
  ASSERT_TRUE(channelBytesForVersion(g_Document, 3, 4, written));
  EXPECT_NE(channelOf(g_Document, 3), written);
  EXPECT_EQ(channelOf(g_Document, 3).size(), written.size());
}

TEST_F(ManuscriptFileTest, VersionChoice) {
  g_Document.CurrentScoreVersion = 5;
  EXPECT_EQ(5, chooseWriteVersion(g_Document, false, 0, false, 0));
  EXPECT_EQ(4, chooseWriteVersion(g_Document, false, 0, false, 4));
  EXPECT_EQ(3, chooseWriteVersion(g_Document, false, 0, false, 3));
  EXPECT_EQ(5, chooseWriteVersion(g_Document, true, 1, false, 3));  // quiet keeps the version
  EXPECT_EQ(5, chooseWriteVersion(g_Document, false, 1, true, 0));  // keep version
  g_QuenzelVersionInstalled = 3.7;
  EXPECT_EQ(3, chooseWriteVersion(g_Document, false, kTransferQuenzel, false, 0));
  g_QuenzelVersionInstalled = 2.5;
  EXPECT_EQ(5, QuenzelBriskoFileFormatVersion(kTransferQuenzel));
  g_BriskoVersionInstalled = 2.2;
  EXPECT_EQ(3, QuenzelBriskoFileFormatVersion(kTransferBrisko));
  g_BriskoVersionInstalled = 9.0;
  EXPECT_EQ(5, QuenzelBriskoFileFormatVersion(kTransferBrisko));
  g_Document.CurrentScoreVersion = 2;
  EXPECT_EQ(2, QuenzelBriskoFileFormatVersion(kTransferBrisko));
  // A score still in 8-bit texts is never labelled with a 16-bit version.
  EXPECT_EQ(2, chooseWriteVersion(g_Document, false, 0, false, 4));
  g_QuenzelVersionInstalled = g_BriskoVersionInstalled = 0;
}

TEST_F(ManuscriptFileTest, TransferForAnOldOutsideProgram) {
  makeScore(g_Document, ScoreShape{});
  g_QuenzelVersionInstalled = 3.0;
  const auto file = path("transfer.opt");
  writeFile(posixPath(file.c_str()), Bytes{1, 2, 3});
  ASSERT_TRUE(createTransferFile(file.c_str(), kTransferQuenzel));
  g_QuenzelVersionInstalled = 0;
  const Bytes b = readFile(posixPath(file.c_str()));
  EXPECT_EQ(3, b[35]);
  // Read back as a backup-free version-3 file: percussion clef now treble, pedal and ornament
  // deleted, voice 4 became voice 3 in the file.
  ScoreDocument doc;
  ManscrptParse info;
  ASSERT_TRUE(parseManscrpt(b.data(), b.size(), false, true, doc, info));
  const Bytes three = channelOf(doc, 3);
  EXPECT_EQ(0x09, three[0]);
  EXPECT_EQ(0x02, three[2]);
  EXPECT_EQ(2, noteVoice(&three[3]));
  EXPECT_EQ(0xFE, three[11]);
  EXPECT_EQ(0xFE, three[16]);
  EXPECT_TRUE(scoreUsesVoices34(g_Document));
}

// ---- round trips ----

struct RoundTrip {
  int version;
  bool highVoices;
  bool newObjects;
};

void PrintTo(const RoundTrip& r, std::ostream* os) { *os << "version " << r.version; }

class ManuscriptRoundTrip : public ManuscriptFileTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ManuscriptRoundTrip, SaveLoadSaveIsByteIdentical) {
  const RoundTrip param = GetParam();
  ScoreShape shape;
  shape.highVoices = param.highVoices;
  shape.newObjects = param.newObjects;
  makeScore(g_Document, shape);
  storePages(g_Document);
  // Loading a score with a tablature stave turns the tablature-rhythm option off; both saves
  // are made with it off.
  g_PrintGuitarTabRhythm = false;
  const auto first = path("first.opt");
  const auto second = path("second.opt");
  ASSERT_TRUE(saveAs(first, param.version));
  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(first.c_str(), false, false));
  EXPECT_EQ(5, g_Document.CurrentScoreVersion);
  EXPECT_EQ(2, g_Document.NumPages);
  ASSERT_TRUE(saveAs(second, param.version));
  const Bytes a = readFile(posixPath(first.c_str()));
  const Bytes b = readFile(posixPath(second.c_str()));
  EXPECT_EQ(param.version, a[35]);
  EXPECT_EQ(a, b);
}

INSTANTIATE_TEST_SUITE_P(Versions, ManuscriptRoundTrip,
                         ::testing::Values(RoundTrip{3, false, false}, RoundTrip{4, true, true}, RoundTrip{5, true, true}),
                         [](const ::testing::TestParamInfo<RoundTrip>& info) {
                           return "Version" + std::to_string(info.param.version);
                         });

TEST_F(ManuscriptFileTest, LoadRestoresTheDocument) {
  makeScore(g_Document, ScoreShape{});
  storePages(g_Document);
  ScoreDocument original;
  makeScore(original, ScoreShape{});
  const auto file = path("score.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  for (int c = 0; c < kScoreChannels; ++c) EXPECT_EQ(channelOf(original, c), channelOf(g_Document, c)) << c;
  EXPECT_EQ(std::u16string(u"Flöte"), std::u16string(g_Document.StaveInstrument[1]));
  EXPECT_TRUE(g_Document.TabStave[3]);
  EXPECT_EQ(6, g_Document.StaveNumLines[3]);
  EXPECT_FALSE(g_PrintGuitarTabRhythm);  // a tablature stave turns the option off
  EXPECT_EQ(1, g_Document.CurrentPage);
  EXPECT_EQ(1050, openScan.pageWidth);
  for (int p = 0; p < 2; ++p) {
    EXPECT_EQ(original.pageids[p], g_Document.pageids[p]);
    EXPECT_EQ(original.ScoreId[p], g_Document.ScoreId[p]);
    EXPECT_EQ(original.PageList[p].folder, g_Document.PageList[p].folder);
    EXPECT_EQ(300, g_Document.PageList[p].value);
  }
  EXPECT_EQ(0, std::memcmp(original.PagePtr, g_Document.PagePtr, sizeof(original.PagePtr)));
  EXPECT_TRUE(g_JustOpened);
  EXPECT_EQ(std::u16string(file), std::u16string(ManFileChecked));
  EXPECT_EQ(2, lastclef[5]);
}

// Deleting the old score sees it with its pages (a score without pages is not deleted at all),
// and a deletion that is refused keeps the old score.
TEST_F(ManuscriptFileTest, TheOldScoreIsDeletedWithItsPages) {
  static int pagesSeen;
  static bool allow;
  pagesSeen = -1;
  allow = true;
  hooks_.set(DeleteScore, [](int message, bool resetUndo) {
    EXPECT_EQ(-1, message);
    EXPECT_TRUE(resetUndo);
    pagesSeen = g_Document.NumPages;
    return allow;
  });
  makeScore(g_Document, ScoreShape{});
  const auto file = path("score.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  ASSERT_EQ(2, g_Document.NumPages);
  EXPECT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ(2, pagesSeen);

  allow = false;
  g_Document.clear();
  makeScore(g_Document, ScoreShape{});
  g_Document.CurrentPage = 2;
  const Bytes before = fingerprint(g_Document);
  EXPECT_FALSE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ(before, fingerprint(g_Document));
}

// A folder, or an empty path (the folder the program runs in), is no score file: the load fails
// and the open score stays as it is (a folder's "length" once asked for an impossible block).
TEST_F(ManuscriptFileTest, AFolderOrAnEmptyPathLoadsNothing) {
  makeScore(g_Document, ScoreShape{});
  const Bytes before = fingerprint(g_Document);
  fs::create_directory(folder_ / "sub.opt");
  for (const std::u16string& p : {path("sub.opt"), std::u16string()}) {
    EXPECT_FALSE(LoadManscrptFile(p.c_str(), true, false));
    EXPECT_EQ(before, fingerprint(g_Document));
  }
}

// An undo load replaces the channels the snapshot holds; the names and settings of the channel
// positions beyond them stay as the open score has them.
TEST_F(ManuscriptFileTest, UndoLoadKeepsTheSettingsOfChannelsItDoesNotHold) {
  makeScore(g_Document, ScoreShape{});
  const auto file = path("Undo0000");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, true, true, 0, false));
  g_Document.StaveNumLines[8] = 3;
  g_Document.CurlyBracketId[8] = 2;
  g_Document.ThinSqBracketId[8] = 4;
  g_Document.InvisibleStave[8] = true;
  std::u16string(u"Oboe").copy(g_Document.StaveInstrument[8], kStaveNameUnits - 1);
  g_Document.StaveNumLines[1] = 2;  // held by the snapshot: comes back from it
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), true, true));
  EXPECT_EQ(3, g_Document.StaveNumLines[8]);
  EXPECT_EQ(2, g_Document.CurlyBracketId[8]);
  EXPECT_EQ(4, g_Document.ThinSqBracketId[8]);
  EXPECT_TRUE(g_Document.InvisibleStave[8]);
  EXPECT_EQ(std::u16string(u"Oboe"), std::u16string(g_Document.StaveInstrument[8]));
  EXPECT_EQ(5, g_Document.StaveNumLines[1]);
}

TEST_F(ManuscriptFileTest, MissingPageDataIsWrittenAsTheDefault) {
  makeScore(g_Document, ScoreShape{});
  const auto file = path("nodata.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ((Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), readFile(pageDataFile(g_Document.PageList[0].folder)));
}

// ---- backups ----

uint64_t FixedClock() { return 1234567ull * 10000ull; }

TEST_F(ManuscriptFileTest, BackupTagAndFiller) {
  makeScore(g_Document, ScoreShape{});
  storePages(g_Document);
  Time_SetMicrosecondSource(FixedClock);
  const auto file = path("backup");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, true, true, 0, false));
  const Bytes b = readFile(posixPath(file.c_str()));
  EXPECT_EQ(0, std::memcmp(b.data(), "Backup\0Orvenda Kantelo Tessaline\0", 33));
  EXPECT_EQ(5, b[33]);
  const uint32_t clock = Time_Monotonic();
  for (uint32_t i = 0; i < 13; ++i) EXPECT_EQ((clock * i) & 0xFF, b[34 + i]) << i;
  EXPECT_EQ(1050, b[47] | b[48] << 8);

  // The backup loads only as a backup, and a score file not as one.
  testenv::AlertRecorder alerts;
  ScoreDocument before;
  makeScore(before, ScoreShape{});
  EXPECT_FALSE(LoadManscrptFile(file.c_str(), false, false));
  ASSERT_EQ(1u, alerts.Shown().size());
  EXPECT_EQ(messageText(kMsgBadScoreFile), alerts.Shown()[0].text);
  EXPECT_EQ(fingerprint(before), fingerprint(g_Document));
  const auto plain = path("plain.opt");
  ASSERT_TRUE(SaveManscrptFile(plain.c_str(), true, kTransferNone, false, true, 0, false));
  EXPECT_FALSE(LoadManscrptFile(plain.c_str(), false, true));

  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, true));
  EXPECT_EQ(channelOf(before, 2), channelOf(g_Document, 2));
}

// ---- older versions, built byte by byte ----

struct FileChannel {
  uint32_t descriptor;
  Bytes name;  // as stored, terminator included
  Bytes channel;
};

Bytes le16(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes le32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes oldFile(int version, const std::vector<FileChannel>& channels, const Bytes& marks, const Bytes& tables) {
  Bytes b;
  const std::string head = std::string("Manscrpt", 9) + std::string("Orvenda Kantelo Tessaline", 26);
  b.insert(b.end(), head.begin(), head.end());
  b.push_back(uint8_t(version));
  b = b + le16(1050) + le16(1485) + Bytes{40} + le16(900) + Bytes{uint8_t(channels.size())};
  for (const FileChannel& c : channels) {
    b = b + Bytes{uint8_t(c.descriptor), uint8_t(c.descriptor >> 8), uint8_t(c.descriptor >> 16)} + c.name + c.name +
        le32(uint32_t(c.channel.size())) + c.channel;
  }
  return b + le32(uint32_t(marks.size())) + marks + tables;
}

TEST_F(ManuscriptFileTest, Version1And2KeepTheirTextsAndConvertNames) {
  const Bytes stave = text8(0x07, {0, 7}, "dolce") + Bytes{0x0C, 0x14, 0, 0, 0x18, 0x10} + kSystemEnd + kPageEnd;
  const Bytes name8{'F', 'l', 0xF6, 't', 'e', 0};  // Windows Latin 1
  const std::vector<FileChannel> channels{{5u << 18, Bytes{0}, text8(0x2F, {1, 0, 2, 0}, "Song") + kPageEnd},
                                          {5u << 18, name8, stave}};
  const Bytes marks = kSystemEnd + kPageEnd;

  const auto v1 = path("v1.opt");
  writeFile(posixPath(v1.c_str()), oldFile(1, channels, marks, {}));
  ASSERT_TRUE(LoadManscrptFile(v1.c_str(), false, false));
  EXPECT_EQ(1, g_Document.CurrentScoreVersion);
  EXPECT_EQ(std::u16string(u"Flöte"), std::u16string(g_Document.StaveInstrument[1]));
  EXPECT_EQ(-1, g_Document.pageids[0]);
  EXPECT_EQ(1, g_Document.NumPages);
  // Voice 4 of version 1 becomes voice 1; the texts stay 8-bit.
  EXPECT_EQ(0, noteVoice(&channelOf(g_Document, 1)[9]));
  EXPECT_EQ(u"dolce", textOf(channelOf(g_Document, 1).data(), 1));
  for (int c = 2; c < kScoreChannels; ++c) EXPECT_EQ(marks, channelOf(g_Document, c));

  const Bytes tables = le32(77) + le32(88) + le32(1) + le16(8) + le16(12) + le16(150) + le32(77) + le32(3) +
                       Bytes{9, 8, 7};
  const auto v2 = path("v2.opt");
  writeFile(posixPath(v2.c_str()), oldFile(2, channels, marks, tables));
  ASSERT_TRUE(LoadManscrptFile(v2.c_str(), false, false));
  EXPECT_EQ(2, g_Document.CurrentScoreVersion);
  EXPECT_EQ(77, g_Document.pageids[0]);
  EXPECT_EQ(88, g_Document.ScoreId[0]);
  EXPECT_EQ(12, g_Document.PageList[0].folder);
  EXPECT_EQ(150, g_Document.PageList[0].value);
  EXPECT_EQ((Bytes{9, 8, 7}), readFile(pageDataFile(12)));

  // Saved again, the version-2 score stays version 2 with its objects as they were.
  const auto again = path("v2again.opt");
  ASSERT_TRUE(SaveManscrptFile(again.c_str(), true, kTransferNone, false, true, 0, false));
  ScoreDocument doc;
  ManscrptParse info;
  const Bytes b = readFile(posixPath(again.c_str()));
  ASSERT_TRUE(parseManscrpt(b.data(), b.size(), false, true, doc, info));
  EXPECT_EQ(2, info.version);
  EXPECT_EQ(channelOf(g_Document, 1), channelOf(doc, 1));
  EXPECT_EQ(u"Flöte", info.sections[1].name);
}

TEST_F(ManuscriptFileTest, Version3MapsVoicesVersion4KeepsThem) {
  const Bytes stave = Bytes{0x0C, 0x14, 0, 0, 0x18, 0x10, 0x55, 0xC0, 0x8E, 0x10, 0x80, 64, 0x88} + kSystemEnd +
                      kPageEnd;
  const Bytes name16{'O', 0, 'b', 0, 'o', 0, 'e', 0, 0, 0};
  const std::vector<FileChannel> channels{{5u << 18, Bytes{0, 0}, kPageEnd}, {5u << 18, name16, stave}};
  const Bytes tables = le32(1) + le32(2) + le32(0);
  for (int version : {3, 4}) {
    const auto file = path("v" + std::to_string(version) + ".opt");
    writeFile(posixPath(file.c_str()), oldFile(version, channels, kSystemEnd + kPageEnd, tables));
    ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false)) << version;
    const Bytes one = channelOf(g_Document, 1);
    const int expected = version == 3 ? 0 : 3;
    EXPECT_EQ(expected, noteVoice(&one[0]));
    EXPECT_EQ(expected, restVoice(&one[6]));
    EXPECT_EQ(version == 3 ? 0 : 2, groupVoice(&one[8]));
    EXPECT_EQ(u"Oboe", std::u16string(g_Document.StaveInstrument[1]));
    EXPECT_EQ(5, g_Document.CurrentScoreVersion);
  }
}

TEST_F(ManuscriptFileTest, MoreStoredPagesThanMarksReadsThePagesOfTheMarks) {
  const std::vector<FileChannel> channels{{5u << 18, Bytes{0, 0}, kPageEnd}};
  Bytes tables = le32(1) + le32(2) + le32(3);
  for (int p = 0; p < 3; ++p) tables = tables + le16(8) + le16(20 + p) + le16(0) + le32(1 + p) + le32(1) + Bytes{7};
  const auto file = path("stored.opt");
  writeFile(posixPath(file.c_str()), oldFile(5, channels, kSystemEnd + kPageEnd, tables));
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ(1, g_Document.NumPages);
  EXPECT_EQ(20, g_Document.PageList[0].folder);
  EXPECT_EQ(0xFFFF, g_Document.PageList[1].folder);
}

// ---- page data goes only where it belongs ----

TEST_F(ManuscriptFileTest, PageDataNeverOverwritesAnotherPagesFolder) {
  makeScore(g_Document, ScoreShape{});
  storePages(g_Document);
  const auto file = path("other.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  // On this computer folder 40 belongs to another page, and the file's pages are unknown.
  setStore({{999, 40}});
  const Bytes foreign{0xAA, 0xBB};
  writeFile(pageDataFile(40), foreign);
  fs::remove(pageDataFile(41));
  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ(foreign, readFile(pageDataFile(40)));
  EXPECT_NE(40, g_Document.PageList[0].folder);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), readFile(pageDataFile(g_Document.PageList[0].folder)));
  // Folder 41 is free, so page 2 keeps it.
  EXPECT_EQ(41, g_Document.PageList[1].folder);

  // A local page with the file's page id takes the data into its own folder.
  setStore({{5000, 61}});
  g_Document.clear();
  ASSERT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  EXPECT_EQ(61, g_Document.PageList[0].folder);
  EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), readFile(pageDataFile(61)));
  EXPECT_EQ(foreign, readFile(pageDataFile(40)));
}

// ---- failed saves ----

// A save that fails - its scratch file cannot be made, or the disc is full - says so with the
// file's path, leaves the earlier file as it was and does not mark the score saved; a backup
// (quiet) as well as a plain save.
TEST_F(ManuscriptFileTest, AFailedSaveIsReportedWithItsPathAndKeepsTheEarlierFile) {
  const struct {
    const char* what;
    bool fullDisc, quiet;
  } cases[] = {{"full disc", true, false},
               {"full disc, backup", true, true},
               {"scratch file blocked", false, false},
               {"scratch file blocked, backup", false, true}};
  makeScore(g_Document, ScoreShape{});
  hooks_.set(setSaved, [](bool) { ADD_FAILURE() << "marked saved"; });
  const Bytes earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path target = folder_ / (std::string(c.fullDisc ? "full" : "blocked") + (c.quiet ? "-backup" : "") + ".opt");
    writeFile(target, earlier);
    const fs::path scratch = target.string() + "~new";
    if (c.fullDisc)
      fs::create_symlink("/dev/full", scratch);
    else
      fs::create_directory(scratch);
    testenv::AlertRecorder alerts;
    EXPECT_FALSE(SaveManscrptFile(programPath(target).c_str(), c.quiet, kTransferNone, c.quiet, false, 0, true));
    EXPECT_EQ(readFile(target), earlier);
    ASSERT_EQ(alerts.Shown().size(), 1u);
    // The file is named by the POSIX path the user knows; a file that cannot be made is a save
    // that failed.
    const std::u16string shown = Filename_SemiPosixToPosix(programPath(target).c_str());
    const std::u16string expected =
        c.fullDisc ? messageText(kMsgNotWritten) + u"\n" + shown : messageText(4076) + shown;
    EXPECT_EQ(alerts.Shown()[0].text, expected);
    if (c.fullDisc) {
      EXPECT_FALSE(fs::exists(fs::symlink_status(scratch)));
    }
  }
}

// ---- damaged files ----

TEST_F(ManuscriptFileTest, TooManyChannelsIsRefusedWithItsMessage) {
  std::vector<FileChannel> channels(14, FileChannel{5u << 18, Bytes{0, 0}, kPageEnd});
  const auto file = path("fourteen.opt");
  writeFile(posixPath(file.c_str()), oldFile(5, channels, kPageEnd, le32(1) + le32(1) + le32(0)));
  makeScore(g_Document, ScoreShape{});
  const Bytes before = fingerprint(g_Document);
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(LoadManscrptFile(file.c_str(), false, false));
  ASSERT_EQ(1u, alerts.Shown().size());
  EXPECT_EQ(messageText(kMsgTooManyChannels), alerts.Shown()[0].text);
  EXPECT_EQ(before, fingerprint(g_Document));
}

TEST_F(ManuscriptFileTest, VersionsOutsideOneToFiveAreRefused) {
  const Bytes stave = kSystemEnd + kPageEnd;
  for (int version : {0, 1, 5, 6, 255}) {
    const Bytes noName = version >= 3 ? Bytes{0, 0} : Bytes{0};
    const Bytes file = oldFile(version, {{5u << 18, noName, stave}}, stave,
                               version >= 2 ? le32(1) + le32(1) + le32(0) : Bytes{});
    ScoreDocument doc;
    ManscrptParse info;
    const bool known = version >= 1 && version <= 5;
    EXPECT_EQ(known, parseManscrpt(file.data(), file.size(), false, false, doc, info)) << version;
    if (!known) {
      EXPECT_EQ(kMsgBadScoreFile, info.message) << version;
    }
  }
}

TEST_F(ManuscriptFileTest, UnboundedStringsAreRefused) {
  const Bytes stave = kSystemEnd + kPageEnd;
  // An 8-bit name without its 0 byte within 32 bytes.
  const Bytes longName(40, 'n');
  const Bytes bad = oldFile(2, {{5u << 18, longName + Bytes{0}, stave}}, stave, {});
  ScoreDocument doc;
  ManscrptParse info;
  EXPECT_FALSE(parseManscrpt(bad.data(), bad.size(), false, false, doc, info));
  EXPECT_EQ(kMsgBadScoreFile, info.message);
  // A signature that runs on past its 26 bytes, the rest of the file being good.
  Bytes sig = oldFile(5, {{5u << 18, Bytes{0, 0}, stave}}, stave, le32(1) + le32(1) + le32(0));
  ScoreDocument good;
  ManscrptParse goodInfo;
  ASSERT_TRUE(parseManscrpt(sig.data(), sig.size(), false, false, good, goodInfo));
  sig.insert(sig.begin() + 9 + 25, {'1', '2', '3'});
  ScoreDocument doc2;
  ManscrptParse info2;
  EXPECT_FALSE(parseManscrpt(sig.data(), sig.size(), false, false, doc2, info2));
  EXPECT_EQ(kMsgBadScoreFile, info2.message);
}

TEST_F(ManuscriptFileTest, ChannelsMustWalkToTheirLength) {
  const Bytes tables = le32(1) + le32(1) + le32(0);
  const Bytes cases[] = {
      Bytes{0x0C, 0x14, 0, 0} + kPageEnd,                   // a chord runs over the page end
      Bytes{0x09, 0x00, 0x90} + kPageEnd,                   // end of data before the page ends
      Bytes{0x09, 0x00},                                    // no end of page
      text16(0x07, {0, 0}, u"x") + Bytes{0x88, 0x90, 0x88},  // data after the end of data
  };
  for (const Bytes& stave : cases) {
    const Bytes file = oldFile(5, {{5u << 18, Bytes{0, 0}, kPageEnd}, {5u << 18, Bytes{0, 0}, stave}},
                               kSystemEnd + kPageEnd, tables);
    ScoreDocument doc;
    ManscrptParse info;
    EXPECT_FALSE(parseManscrpt(file.data(), file.size(), false, false, doc, info));
    EXPECT_EQ(kMsgBadScoreFile, info.message);
  }
  // Marks that are not structure marks.
  const Bytes file = oldFile(5, {{5u << 18, Bytes{0, 0}, kPageEnd}}, Bytes{0x00, 0x88}, tables);
  ScoreDocument doc;
  ManscrptParse info;
  EXPECT_FALSE(parseManscrpt(file.data(), file.size(), false, false, doc, info));
  // 21 pages do not fit the page table.
  Bytes pages;
  for (int p = 0; p < 21; ++p) pages = pages + kPageEnd;
  const Bytes many = oldFile(5, {{5u << 18, Bytes{0, 0}, pages + kPageEnd}}, kPageEnd, tables);
  ScoreDocument doc3;
  ManscrptParse info3;
  EXPECT_FALSE(parseManscrpt(many.data(), many.size(), false, false, doc3, info3));
}

// Every truncation of a good file is refused with message 486 and leaves the open score as it was.
TEST_F(ManuscriptFileTest, EveryTruncationIsRefused) {
  ScoreShape shape;
  shape.pages = 2;
  makeScore(g_Document, shape);
  storePages(g_Document);
  const auto good = path("good.opt");
  ASSERT_TRUE(SaveManscrptFile(good.c_str(), true, kTransferNone, false, true, 0, false));
  const Bytes bytes = readFile(posixPath(good.c_str()));
  const Bytes before = fingerprint(g_Document);
  const auto cut = path("cut.opt");
  testenv::AlertRecorder alerts;
  for (size_t n = 0; n < bytes.size(); ++n) {
    writeFile(posixPath(cut.c_str()), Bytes(bytes.begin(), bytes.begin() + long(n)));
    alerts.Clear();
    ASSERT_FALSE(LoadManscrptFile(cut.c_str(), false, false)) << n;
    ASSERT_EQ(1u, alerts.Shown().size()) << n;
    EXPECT_EQ(messageText(kMsgBadScoreFile), alerts.Shown()[0].text) << n;
    ASSERT_EQ(before, fingerprint(g_Document)) << n;
  }
}

// Every byte of good files of versions 2 and 5 changed in several ways: either refused with
// message 486, or read into a score whose every channel walks.
TEST_F(ManuscriptFileTest, MutatedFilesAreRefusedOrReadSafely) {
  makeScore(g_Document, ScoreShape{});
  storePages(g_Document);
  const auto good = path("good.opt");
  ASSERT_TRUE(SaveManscrptFile(good.c_str(), true, kTransferNone, false, true, 0, false));
  const Bytes stave = text8(0x07, {0, 7}, "dolce") + Bytes{0x0C, 0x14, 0, 0, 0x18, 0x10} + kSystemEnd + kPageEnd;
  const Bytes tables = le32(77) + le32(88) + le32(1) + le16(8) + le16(12) + le16(150) + le32(77) + le32(3) +
                       Bytes{9, 8, 7};
  const Bytes fixtures[] = {
      readFile(posixPath(good.c_str())),
      oldFile(2, {{5u << 18, Bytes{'a', 0}, kPageEnd}, {5u << 18, Bytes{'F', 0}, stave}}, kSystemEnd + kPageEnd,
              tables)};
  int refused = 0;
  int read = 0;
  for (const Bytes& fixture : fixtures) {
    for (size_t at = 0; at < fixture.size(); ++at) {
      for (int change = 0; change < 4; ++change) {
        Bytes m = fixture;
        const uint8_t values[] = {0x00, 0xFF, uint8_t(m[at] ^ 0x80), uint8_t(m[at] + 1)};
        if (m[at] == values[change]) continue;
        m[at] = values[change];
        ScoreDocument doc;
        ManscrptParse info;
        if (!parseManscrpt(m.data(), m.size(), false, false, doc, info)) {
          ++refused;
          ASSERT_TRUE(info.message == kMsgBadScoreFile || info.message == kMsgTooManyChannels) << at;
          continue;
        }
        ++read;
        ASSERT_LE(doc.NumPages, kMaxPages);
        for (int c = 0; c < kScoreChannels; ++c) {
          ASSERT_TRUE(checkChannel(doc.manuscriptArea[c], doc.manuscriptPtr[c], doc.CurrentScoreVersion).ok())
              << at << " channel " << c;
        }
      }
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(read, 0);
}

// The same through the loader: a refused file leaves the open score exactly as it was.
TEST_F(ManuscriptFileTest, RefusedMutationsLeaveTheOpenScore) {
  makeScore(g_Document, ScoreShape{});
  storePages(g_Document);
  const auto good = path("good.opt");
  ASSERT_TRUE(SaveManscrptFile(good.c_str(), true, kTransferNone, false, true, 0, false));
  const Bytes fixture = readFile(posixPath(good.c_str()));
  const auto damaged = path("damaged.opt");
  testenv::AlertRecorder alerts;
  int refused = 0;
  for (size_t at = 0; at < fixture.size(); ++at) {
    Bytes m = fixture;
    m[at] ^= 0x81;
    writeFile(posixPath(damaged.c_str()), m);
    makeScore(g_Document, ScoreShape{});
    const Bytes before = fingerprint(g_Document);
    alerts.Clear();
    if (LoadManscrptFile(damaged.c_str(), false, false)) continue;
    ++refused;
    ASSERT_EQ(1u, alerts.Shown().size()) << at;
    EXPECT_TRUE(alerts.Shown()[0].text == messageText(kMsgBadScoreFile) ||
                alerts.Shown()[0].text == messageText(kMsgTooManyChannels))
        << at;
    ASSERT_EQ(before, fingerprint(g_Document)) << at;
  }
  EXPECT_GT(refused, 0);
}

TEST_F(ManuscriptFileTest, AnUnopenableFileReturnsFalseQuietly) {
  makeScore(g_Document, ScoreShape{});
  const Bytes before = fingerprint(g_Document);
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(LoadManscrptFile(path("missing.opt").c_str(), false, false));
  EXPECT_TRUE(alerts.Shown().empty());
  EXPECT_EQ(before, fingerprint(g_Document));
}

TEST_F(ManuscriptFileTest, RefusedWhileAPageIsBeingRead) {
  makeScore(g_Document, ScoreShape{});
  const auto file = path("busy.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  ReadingThread = 1;
  testenv::AlertRecorder alerts;
  EXPECT_FALSE(LoadManscrptFile(file.c_str(), false, false));
  ReadingThread = 0;
  ASSERT_EQ(1u, alerts.Shown().size());
  EXPECT_EQ(messageText(kMsgReadingPage), alerts.Shown()[0].text);
}

TEST_F(ManuscriptFileTest, UnsavedChangesCanCancelTheOpen) {
  makeScore(g_Document, ScoreShape{});
  const auto file = path("ask.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  hooks_.set(scoreHasUnsavedChanges, [] { return true; });
  {
    testenv::AlertRecorder alerts(2);
    EXPECT_FALSE(LoadManscrptFile(file.c_str(), false, false));
    ASSERT_EQ(1u, alerts.Shown().size());
    EXPECT_EQ(kSaveChangesAlertId, alerts.Shown()[0].alertId);
  }
  {
    testenv::AlertRecorder alerts(3);
    EXPECT_TRUE(LoadManscrptFile(file.c_str(), false, false));
  }
}

// Without the shell, opening a score over the open one asks about unsaved changes, and the old
// score is not deleted: the open score stays as it was.
TEST_F(ManuscriptFileTest, WithoutTheShellTheOpenScoreIsKept) {
  makeScore(g_Document, ScoreShape{});
  const auto file = path("kept.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  hooks_.set(scoreHasUnsavedChanges, nullptr).set(DeleteScore, nullptr);
  g_Document.CurrentPage = 2;
  const Bytes before = fingerprint(g_Document);
  testenv::AlertRecorder alerts(3);  // go on without saving
  EXPECT_FALSE(LoadManscrptFile(file.c_str(), false, false));
  ASSERT_EQ(1u, alerts.Shown().size());
  EXPECT_EQ(kSaveChangesAlertId, alerts.Shown()[0].alertId);
  EXPECT_EQ(before, fingerprint(g_Document));
}

// ---- damaged files ----

fs::path damagedInput(const std::string& leaf) {
  return fs::path(KANTELO_TEST_DATA_DIR) / "document" / "damaged" / leaf;
}

// Files whose channels look finished byte by byte but are not object by object: their last
// object is a clef `81 88` (1, 2), or the marks describe 21 pages that way (4); or their marks
// describe two pages where channel 1, whose marks a save writes, describes one (6); or, with no
// marks, channel 1 describes one page and channel 4 twelve (7); or their marks describe two pages
// while channel 1 is empty (8); or, with no marks and channel 1 empty, channel 4 alone describes
// nine pages in page ends only (9). Each is refused with message 486 and the open score stays as
// it was.
TEST_F(ManuscriptFileTest, ChannelsMustEndWithAPageEndObject) {
  for (const char* leaf :
       {"manuscript-1.bin", "manuscript-2.bin", "manuscript-4.bin", "manuscript-6.bin", "manuscript-7.bin",
        "manuscript-8.bin", "manuscript-9.bin"}) {
    SCOPED_TRACE(leaf);
    makeScore(g_Document, ScoreShape{});
    const Bytes before = fingerprint(g_Document);
    const Bytes file = readFile(damagedInput(leaf));
    ASSERT_FALSE(file.empty());
    ScoreDocument doc;
    ManscrptParse info;
    EXPECT_FALSE(parseManscrpt(file.data(), file.size(), false, false, doc, info));
    EXPECT_EQ(kMsgBadScoreFile, info.message);

    const auto copy = path(std::string(leaf) + ".opt");
    writeFile(posixPath(copy.c_str()), file);
    testenv::AlertRecorder alerts;
    EXPECT_FALSE(LoadManscrptFile(copy.c_str(), false, false));
    ASSERT_EQ(1u, alerts.Shown().size());
    EXPECT_EQ(messageText(kMsgBadScoreFile), alerts.Shown()[0].text);
    EXPECT_EQ(before, fingerprint(g_Document));
  }
}

// A received score whose stored page carries a page offset near the 32-bit limits: the score
// loads, its page data goes to the page store, and showing the page (its staves shifted by the
// offset, then the automatic page margins moving the offset again) overflows nothing.
TEST_F(ManuscriptFileTest, PageOffsetsNearTheLimitsAreShownWithoutOverflow) {
  const Bytes file = readFile(damagedInput("manuscript-3.bin"));
  ASSERT_FALSE(file.empty());
  const auto copy = path("received.opt");
  writeFile(posixPath(copy.c_str()), file);
  testenv::AlertRecorder alerts;
  ASSERT_TRUE(LoadManscrptFile(copy.c_str(), false, false));
  ASSERT_GE(g_Document.NumPages, 1);
  ASSERT_NE(g_Document.PageList[0].folder, 0xFFFF);
  ASSERT_TRUE(fs::exists(pageDataFile(g_Document.PageList[0].folder)));

  const auto saved = std::make_unique<readscanattr>(openScan);
  g_Document.CurrentPage = 1;
  const int32_t savedCount = pagenstaves;
  loadPageData(false, false, nullptr, nullptr);
  ASSERT_GT(openScan.nStaves, 0);
  ASSERT_GT(openScan.nObjectRects, 0);
  EXPECT_EQ(openScan.pageOffsetX, 0x7FFFFFFF);
  g_AutoPageMarginsCurrentScore = true;
  applyDocumentBorders(g_Document, openScan, 1);
  g_AutoPageMarginsCurrentScore = false;
  EXPECT_NE(openScan.pageOffsetX, 0x7FFFFFFF);  // the margins moved it, wrapping round
  openScan = *saved;
  pagenstaves = savedCount;
}

// A channel is accepted when its last object ends a page (the last byte does not decide) and it
// has at most 20 pages; a score that loads saves to a file that loads again.
TEST_F(ManuscriptFileTest, ChannelsAreCheckedObjectByObject) {
  Bytes twenty;
  for (int p = 0; p < 20; ++p) twenty = twenty + kSystemEnd + kPageEnd;
  const Bytes clef = {0x81, 0x88};
  const struct {
    const char* what;
    Bytes channel;
    bool loads;
  } cases[] = {
      {"twenty pages", twenty, true},
      {"twenty pages and the end of data", twenty + Bytes{0x90}, true},
      {"twenty-one pages", twenty + kSystemEnd + kPageEnd, false},
      {"a clef last", twenty + clef, false},
      {"a clef last, then the end of data", twenty + clef + Bytes{0x90}, false},
      {"a page end, then a clef", kSystemEnd + kPageEnd + clef, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_Document.clear();
    for (int ch = 0; ch < kScoreChannels; ++ch) setChannel(g_Document, ch, c.channel);
    setPageStats(g_Document);
    const auto file = path("objects.opt");
    ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
    testenv::AlertRecorder alerts;
    ASSERT_EQ(c.loads, LoadManscrptFile(file.c_str(), false, false));
    if (!c.loads) continue;
    const auto again = path("again.opt");
    ASSERT_TRUE(SaveManscrptFile(again.c_str(), true, kTransferNone, false, true, 0, false));
    EXPECT_TRUE(LoadManscrptFile(again.c_str(), false, false));
    EXPECT_TRUE(alerts.Shown().empty());
  }
}

TEST_F(ManuscriptFileTest, LoadManscrptTakesThePathFromTheMessage) {
  makeScore(g_Document, ScoreShape{});
  const auto file = path("message.opt");
  ASSERT_TRUE(SaveManscrptFile(file.c_str(), true, kTransferNone, false, true, 0, false));
  std::vector<uint8_t> block(40 + 2 * (file.size() + 1), 0);
  block[36] = 315 & 0xFF;
  block[37] = 315 >> 8;
  std::memcpy(block.data() + 40, file.c_str(), 2 * (file.size() + 1));
  g_Document.clear();
  EXPECT_TRUE(LoadManscrpt(block.data()));
  EXPECT_EQ(2, g_Document.NumPages);
}

// A score is written in the version asked for unless its text objects would change their length
// field (one byte below version 3, two from version 3): then it is written in its own version,
// and the file loads again with its channels as they were. (stream version, asked, written)
TEST_F(ManuscriptFileTest, ScoresAreWrittenInAVersionTheirTextsFit) {
  const struct {
    int stream;
    int asked;
    int written;
  } cases[] = {
      {2, 5, 2}, {2, 3, 2}, {1, 4, 1}, {2, 1, 1}, {5, 2, 5}, {5, 1, 5}, {4, 3, 3}, {3, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stream) + " asked " + std::to_string(c.asked));
    EXPECT_EQ(c.written, writtenVersion(c.stream, c.asked));
    g_Document.clear();
    g_Document.CurrentScoreVersion = uint8_t(c.stream);
    const Bytes text = c.stream < 3 ? text8(0x17, {1, 2, 9}, "ab") : text16(0x17, {1, 2, 9}, u"ab");
    const Bytes stave = text + kSystemEnd + kPageEnd;
    for (int ch = 0; ch < kScoreChannels; ++ch) setChannel(g_Document, ch, kSystemEnd + kPageEnd);
    setChannel(g_Document, 1, stave);
    setPageStats(g_Document);
    Bytes saved;
    ASSERT_TRUE(buildManscrptBytes(g_Document, c.asked, false, 0, saved));
    EXPECT_EQ(c.written, saved[35]);
    ScoreDocument again;
    ManscrptParse info;
    ASSERT_TRUE(parseManscrpt(saved.data(), saved.size(), false, false, again, info)) << info.failOffset;
    EXPECT_EQ(stave, channelOf(again, 1));
  }
}

// Every damaged input that loads saves, in any version asked for, to a file that loads again.
// Input 5 is a version-2 score with a text object whose one-byte length, read with the two-byte
// length field of version 5, runs far past its channel.
TEST_F(ManuscriptFileTest, DamagedInputsThatLoadSaveToFilesThatLoadAgain) {
  int loaded = 0;
  for (const char* leaf :
       {"manuscript-1.bin", "manuscript-2.bin", "manuscript-3.bin", "manuscript-4.bin", "manuscript-5.bin",
        "manuscript-6.bin", "manuscript-7.bin", "manuscript-8.bin", "manuscript-9.bin"}) {
    SCOPED_TRACE(leaf);
    const Bytes file = readFile(damagedInput(leaf));
    ASSERT_FALSE(file.empty());
    ScoreDocument doc;
    ManscrptParse info;
    if (!parseManscrpt(file.data(), file.size(), false, false, doc, info)) continue;
    ++loaded;
    for (int version = 1; version <= OutputScoreVersion; ++version) {
      SCOPED_TRACE(version);
      Bytes saved;
      ASSERT_TRUE(buildManscrptBytes(doc, version, false, 0, saved));
      ScoreDocument again;
      ManscrptParse againInfo;
      EXPECT_TRUE(parseManscrpt(saved.data(), saved.size(), false, false, again, againInfo))
          << "message " << againInfo.message << " at " << againInfo.failOffset;
    }
  }
  EXPECT_EQ(2, loaded);  // inputs 3 and 5
}

}  // namespace
