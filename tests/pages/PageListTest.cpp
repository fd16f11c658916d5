// The page list and its index file "!Index": the current form written and read back, the older
// forms read, limits, the name helpers, ids and removal of entries.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "PageStoreFixture.h"

namespace {

using namespace pagestest;

// Checks the page list in memory against the bytes of its index file. Tests fill ScanList, nScans
// and topId directly or write a hand-made index, then call updateScanned to save or setupScanned
// to load, and compare fields or whole files. Where a test loads after saving, ResetStore comes in
// between, so that the values seen can come from nowhere but the file. The list and its counters
// are globals shared by the tests; the fixture clears them before and after each one. The
// remaining tests call the name helpers, the id maker and removeScanned on a small list.
class PageListTest : public PageStoreTest {};

// The caller's array needs room for text.size() + 1 units, as nothing here checks the length and a
// zero unit is put after the text.
void SetName(char16_t* out, const std::u16string& text) {
  size_t i = 0;
  for (; i < text.size(); ++i) out[i] = text[i];
  out[i] = 0;
}

// Takes the next free slot and raises nScans, so entries land in call order and the first one is
// ScanList[0]. There is no check against the list's capacity. The reference points into the global
// array and stays usable until the slots are moved or cleared.
ScanListEntry& AddEntry(int folder, const std::u16string& name, int32_t id) {
  ScanListEntry& e = ScanList[nScans++];
  std::memset(&e, 0, sizeof e);
  e.folder = int16_t(folder);
  SetName(e.name, name);
  e.resolution = 300;
  e.uniqueId = id;
  return e;
}

// A hand-made index of the old forms: first integer (and version byte), count, topId, entries.
struct OldIndexEntry {
  // Wider than the 16-bit field of ScanListEntry, so that a test can write folder numbers such as
  // 0x10000 that the list cannot hold.
  int folder;
  std::u16string name;
  int resolution;
  int state;
  uint32_t flags;
  int32_t id;
};

// Builds the index in memory. Version 1 has no marker: its first integer is the count itself.
// Version 2 exists in two forms, one with the marker 0x0FFFFFFF and no version byte, one with
// 0x0FFFFFFE followed by the byte. An entry takes 57 bytes in version 1, 97 in version 2 and 383
// in version 3.
Bytes OldIndex(int version, bool withVersionByte, const std::vector<OldIndexEntry>& entries) {
  ByteBuilder b;
  if (version == 1) {
    b.le32(int64_t(entries.size()));
  } else if (withVersionByte) {
    b.le32(0x0FFFFFFE).u8(version).le32(int64_t(entries.size()));
  } else {
    b.le32(0x0FFFFFFF).le32(int64_t(entries.size()));
  }
  b.le32(77);  // topId
  for (const OldIndexEntry& e : entries) {
    b.le32(e.folder);
    // Version 1 gives the name 40 bytes, one per character; versions 2 and 3 give it 40 big-endian
    // 16-bit units. Both are padded with zeros, so a name of 40 characters has no terminator in
    // the file.
    if (version == 1) {
      char bytes[40] = {};
      for (size_t i = 0; i < e.name.size() && i < 40; ++i) bytes[i] = char(e.name[i]);
      b.raw(bytes, 40);
    } else {
      for (int i = 0; i < 40; ++i) b.be16(i < int(e.name.size()) ? e.name[size_t(i)] : 0);
    }
    b.le32(e.resolution).u8(e.state).le32(int64_t(e.flags)).le32(e.id);
    // Version 3 alone adds 16 reserved bytes, the removal time, a path of 130 little-endian units
    // and the page number. The reserved bytes count from 1 to 16, so the last one must be read
    // back as 16.
    if (version == 3) {
      for (int i = 0; i < 16; ++i) b.u8(i + 1);
      b.le64(1234567);
      for (int i = 0; i < 130; ++i) b.le16(i < 3 ? u"abc"[i] : 0);
      b.le16(4);
    }
  }
  return b.bytes;
}

TEST_F(PageListTest, CurrentIndexIsWrittenAndReadBackFieldByField) {
  ScanListEntry& a = AddEntry(0, u"Sonata page 1 \u00e9\u4e2d", 1001);
  a.state = kScanReadIntoScore;
  a.flags = 0xFFFF0000u | kScanHandwritten | kScanCollapsed | kScanReadNotEdited | kScanTargetPosition |
            kScanDottedStaves | kScanMarkedForReading | kScanSelected | kScanNewScoreOnName | kScanBeganAutoScore;
  for (int i = 0; i < 8; ++i) a.reserved[0][i] = uint8_t(i + 1), a.reserved[1][i] = uint8_t(0xF0 + i);
  a.removalTime = 0x0123456789ABCDEFLL;
  // The path is longer than the 130 units the file keeps for it, and its letters run through the
  // alphabet so that a cut or shift in the wrong place changes the text.
  std::u16string longPath(200, u'p');
  for (size_t i = 0; i < longPath.size(); ++i) longPath[i] = char16_t(u'a' + i % 26);
  SetName(a.scorePath, longPath);
  a.pageNumber = -3;
  AddEntry(37, u"second", -5);
  topId = 99;
  updateScanned();

  // The header is 4 + 1 + 4 + 4 = 13 bytes: marker, version, count, topId. An entry is 4 folder +
  // 512 name + 4 resolution + 1 state + 4 flags + 4 id + 16 reserved + 8 time + 260 path + 2 page
  // number = 815 bytes.
  EXPECT_EQ(ReadBytes(MusicPages(u"!Index")).size(), 13u + 2 * 815u);
  EXPECT_FALSE(std::filesystem::exists(MusicPages(u"!Index~new")));

  ResetStore();
  setupScanned();
  ASSERT_EQ(nScans, 2);
  EXPECT_EQ(topId, 99);
  const ScanListEntry& r = ScanList[0];
  EXPECT_EQ(r.folder, 0);
  EXPECT_EQ(std::u16string(r.name), u"Sonata page 1 \u00e9\u4e2d");
  EXPECT_EQ(r.resolution, 300);
  EXPECT_EQ(r.state, kScanReadIntoScore);
  // Marks for reading, selection and the automatic-score bits never survive a restart.
  EXPECT_EQ(r.flags, 0xFFFF0000u | kScanHandwritten | kScanCollapsed | kScanReadNotEdited | kScanTargetPosition |
                         kScanDottedStaves);
  EXPECT_EQ(r.uniqueId, 1001);
  // The last byte of the first row and the first byte of the second are neighbours in the file, so
  // a row length read wrongly shows here.
  EXPECT_EQ(r.reserved[0][7], 8);
  EXPECT_EQ(r.reserved[1][0], 0xF0);
  EXPECT_EQ(r.removalTime, 0x0123456789ABCDEFLL);
  // The 200 units come back as the first 130, which also shows that the loaded path is terminated
  // although the file's field is full.
  EXPECT_EQ(std::u16string(r.scorePath), longPath.substr(0, 130));
  EXPECT_EQ(r.pageNumber, -3);
  EXPECT_EQ(ScanList[1].folder, 37);
  EXPECT_EQ(ScanList[1].uniqueId, -5);
}

// A missing index is no error: loading writes a fresh one of just the 13-byte header, with version
// 4 and both count and topId zero. The marker 0x0FFFFFFE appears as FE FF FF 0F because integers
// are little-endian.
TEST_F(PageListTest, MissingIndexIsCreatedEmpty) {
  std::filesystem::remove(MusicPages(u"!Index"));
  setupScanned();
  EXPECT_EQ(nScans, 0);
  EXPECT_EQ(ReadBytes(MusicPages(u"!Index")), (Bytes{0xFE, 0xFF, 0xFF, 0x0F, 4, 0, 0, 0, 0, 0, 0, 0, 0}));
}

struct OldForm {
  const char* label;
  int version;
  bool versionByte;
};

class OldIndexTest : public PageListTest, public ::testing::WithParamInterface<OldForm> {};

TEST_P(OldIndexTest, OlderIndexFormsAreRead) {
  const OldForm form = GetParam();
  // 40 units of name, the first of them in the second entry's name.
  const std::u16string fortyUnits = u"A name of exactly forty units, 123456789";
  // A shorter name would be padded with zeros in the file and would no longer test a name that
  // fills its field.
  ASSERT_EQ(fortyUnits.size(), 40u);
  WriteBytes(MusicPages(u"!Index"),
             OldIndex(form.version, form.versionByte,
                      {{3, u"Etude", 200, 2, 0xFFFF1F37u, 42}, {5, fortyUnits, 600, 0, 0x2u, -1}}));
  setupScanned();
  ASSERT_EQ(nScans, 2);
  EXPECT_EQ(topId, 77);
  EXPECT_EQ(ScanList[0].folder, 3);
  EXPECT_EQ(std::u16string(ScanList[0].name), u"Etude");
  EXPECT_EQ(std::u16string(ScanList[1].name), fortyUnits);
  EXPECT_EQ(ScanList[0].resolution, 200);
  EXPECT_EQ(ScanList[0].state, 2);
  EXPECT_EQ(ScanList[0].uniqueId, 42);
  // The stored low byte is 0x37. Dropping the reading mark and the selection, bits 0x01 and 0x04,
  // leaves 0x32; version 3 keeps the higher bits too, apart from the two automatic-score ones.
  if (form.version <= 2) {
    // Only the low byte survives, without the reading mark and the selection.
    EXPECT_EQ(ScanList[0].flags, 0x32u);
  } else {
    EXPECT_EQ(ScanList[0].flags, 0xFFFF1F32u & ~(kScanNewScoreOnName | kScanBeganAutoScore));
  }
  if (form.version == 3) {
    EXPECT_EQ(std::u16string(ScanList[0].scorePath), u"abc");
    EXPECT_EQ(ScanList[0].pageNumber, 4);
    EXPECT_EQ(ScanList[0].removalTime, 1234567);
    EXPECT_EQ(ScanList[0].reserved[1][7], 16);
  } else {
    // Forms before version 3 do not store these fields, so they must load as empty or zero.
    EXPECT_EQ(ScanList[0].scorePath[0], 0);
    EXPECT_EQ(ScanList[0].pageNumber, 0);
    EXPECT_EQ(ScanList[0].removalTime, 0);
  }
}

// The label becomes the end of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Forms, OldIndexTest,
                         ::testing::Values(OldForm{"v1", 1, false}, OldForm{"v2old", 2, false},
                                           OldForm{"v2", 2, true}, OldForm{"v3", 3, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PageListTest, IndexClaimingMoreThanTheListHoldsKeepsTheFirst4096WithAMessage) {
  std::vector<OldIndexEntry> entries;
  // One entry more than fits. Ids are i + 1, so the last slot kept, 4095, holds id 4096.
  for (int i = 0; i < 4097; ++i) entries.push_back({i, u"p", 300, 0, 0, i + 1});
  WriteBytes(MusicPages(u"!Index"), OldIndex(2, true, entries));
  setupScanned();
  EXPECT_EQ(nScans, 4096);
  EXPECT_EQ(ScanList[4095].uniqueId, 4096);
  ASSERT_EQ(alerts_.Shown().size(), 1u);
}

TEST_F(PageListTest, TruncatedIndexKeepsItsWholeEntries) {
  Bytes bytes = OldIndex(2, true, {{1, u"one", 300, 0, 0, 1}, {2, u"two", 300, 0, 0, 2}});
  // The file is 13 + 2 * 97 = 207 bytes. Cutting 10 leaves the second entry with 87 of its 97
  // bytes, so it is dropped whole instead of being loaded half filled.
  bytes.resize(bytes.size() - 10);
  WriteBytes(MusicPages(u"!Index"), bytes);
  setupScanned();
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(std::u16string(ScanList[0].name), u"one");

  // A count beyond the list that the file does not hold is no full list: no message.
  bytes = OldIndex(2, true, {{1, u"one", 300, 0, 0, 1}, {2, u"two", 300, 0, 0, 2}});
  // The count starts at offset 5, after the marker and the version byte, low byte first: 0x88,
  // 0x13 gives 0x1388 = 5000.
  bytes[5] = 0x88;
  bytes[6] = 0x13;  // claims 5000 entries
  WriteBytes(MusicPages(u"!Index"), bytes);
  ResetStore();
  setupScanned();
  EXPECT_EQ(nScans, 2);
  EXPECT_TRUE(alerts_.Shown().empty());
}

TEST_F(PageListTest, IndexWithAVersionByteBelowTwoIsRefusedAndKeptAside) {
  for (int versionByte : {0, 1}) {
    Bytes bytes = OldIndex(2, true, {{1, u"one", 300, 0, 0, 1}});
    // Offset 4 is the version byte, directly after the 4-byte marker.
    bytes[4] = uint8_t(versionByte);
    WriteBytes(MusicPages(u"!Index"), bytes);
    setupScanned();
    EXPECT_EQ(nScans, 0) << versionByte;
    // The copy equals this round's bytes, so in the second round it has replaced the copy left by
    // the first.
    EXPECT_EQ(ReadBytes(MusicPages(u"!Index.damaged")), bytes) << versionByte;
  }
}

// Entries that would share a page folder with another (a folder number outside 0 .. 32767, which
// the 16-bit folder field would turn into another number, or one an earlier entry has) are left
// out and the index is kept aside: removing a page never deletes another page's files.
TEST_F(PageListTest, EntriesSharingAPageFolderAreRefused) {
  const Bytes bytes = OldIndex(2, true,
                               {{0, u"kept", 300, 0, 0, 1},
                                {-1, u"negative", 300, 0, 0, 2},
                                {0x10000, u"wraps to 0", 300, 0, 0, 3},
                                {0x8000, u"beyond 16 bits", 300, 0, 0, 4},
                                {0, u"same folder", 300, 0, 0, 5},
                                {2, u"other", 300, 0, 0, 6}});
  WriteBytes(MusicPages(u"!Index"), bytes);
  setupScanned();
  ASSERT_EQ(nScans, 2);
  EXPECT_EQ(std::u16string(ScanList[0].name), u"kept");
  EXPECT_EQ(std::u16string(ScanList[1].name), u"other");
  EXPECT_EQ(ScanList[1].folder, 2);
  EXPECT_EQ(ReadBytes(MusicPages(u"!Index.damaged")), bytes);

  // Removing the first page deletes its own files only.
  char16_t path[kProgramPathBuffer];
  // Loading the index does not supply the image files this check needs, so they are made by hand
  // for the two folders that were kept.
  for (int folder : {0, 2}) {
    MakePageFolderName(path, folder, false);
    std::filesystem::create_directories(Posix(path));
    MakePageFileName(path, kPageImageFile, folder, false);
    WriteBytes(Posix(path), {1, 2, 3});
  }
  EXPECT_EQ(removeScanned(0, false), 1);
  MakePageFileName(path, kPageImageFile, 0, false);
  EXPECT_FALSE(std::filesystem::exists(Posix(path)));
  MakePageFileName(path, kPageImageFile, 2, false);
  EXPECT_TRUE(std::filesystem::exists(Posix(path)));
}

// Compares the written file with bytes built independently, which a write and read back cannot
// replace: a mistake made the same way in both directions would cancel out there.
TEST_F(PageListTest, CurrentIndexIsLaidOutByteByByte) {
  ScanListEntry& a = AddEntry(37, u"Ab", 0x11223344);
  a.state = kScanReadIntoScore;
  a.flags = 0x00010042u;
  for (int i = 0; i < 16; ++i) a.reserved[i / 8][i % 8] = uint8_t(i + 1);
  a.removalTime = 0x0102030405060708LL;
  SetName(a.scorePath, u"xy");
  a.pageNumber = -2;
  topId = 0x55;
  updateScanned();

  ByteBuilder b;
  b.le32(0x0FFFFFFE).u8(4).le32(1).le32(0x55);
  b.le32(37);
  // The name and the path differ in byte order within the same entry; swapping either would break
  // existing files.
  for (int i = 0; i < 256; ++i) b.be16(i == 0 ? u'A' : i == 1 ? u'b' : 0);  // name, big-endian units
  b.le32(300).u8(3).le32(0x00010042).le32(0x11223344);
  for (int i = 0; i < 16; ++i) b.u8(i + 1);
  b.le64(0x0102030405060708LL);
  for (int i = 0; i < 130; ++i) b.le16(i == 0 ? u'x' : i == 1 ? u'y' : 0);  // path, little-endian units
  b.le16(-2);
  const Bytes written = ReadBytes(MusicPages(u"!Index"));
  EXPECT_EQ(written, b.bytes);

  // A version byte above the current one is read as the current form.
  Bytes later = b.bytes;
  later[4] = 5;
  WriteBytes(MusicPages(u"!Index"), later);
  ResetStore();
  setupScanned();
  ASSERT_EQ(nScans, 1);
  EXPECT_EQ(ScanList[0].folder, 37);
  EXPECT_EQ(std::u16string(ScanList[0].name), u"Ab");
  EXPECT_EQ(std::u16string(ScanList[0].scorePath), u"xy");
  EXPECT_EQ(ScanList[0].pageNumber, -2);
  EXPECT_EQ(ScanList[0].removalTime, 0x0102030405060708LL);
}

TEST_F(PageListTest, DamagedIndexesLoadWithoutFault) {
  ScanListEntry& a = AddEntry(0, u"first", 1);
  SetName(a.scorePath, u"/home/x/score.opt");
  AddEntry(1, u"second", 2);
  updateScanned();
  const Bytes good = ReadBytes(MusicPages(u"!Index"));
  // A fixed seed gives the same damage in each run, so a failure can be repeated.
  std::mt19937 random(8);
  for (int round = 0; round < 400; ++round) {
    Bytes bad = good;
    // Every fourth round cuts the file to a random length, possibly zero. The others overwrite 1 +
    // round % 5 bytes, for example three in round 7, at places that may coincide.
    if (round % 4 == 0) {
      bad.resize(random() % good.size());
    } else {
      for (int k = 0; k < 1 + round % 5; ++k) bad[random() % bad.size()] = uint8_t(random());
    }
    WriteBytes(MusicPages(u"!Index"), bad);
    ResetStore();
    setupScanned();
    ASSERT_GE(nScans, 0);
    ASSERT_LE(nScans, kScanListCapacity);
    for (int i = 0; i < nScans; ++i) {
      // Whatever the file held, the last unit of both text fields must be zero, so code that reads
      // them as strings stops inside the array.
      ASSERT_EQ(ScanList[i].name[kScanNameUnits - 1], 0);
      ASSERT_EQ(ScanList[i].scorePath[kScanScorePathUnits - 1], 0);
    }
  }
}

TEST_F(PageListTest, IndexThatCannotBeReplacedStaysAsItWas) {
  AddEntry(0, u"kept", 1);
  updateScanned();
  const Bytes before = ReadBytes(MusicPages(u"!Index"));
  // Something in the way of the scratch file: the write must fail without touching the index.
  std::filesystem::create_directory(MusicPages(u"!Index~new"));
  AddEntry(1, u"new", 2);
  // Cleared so that the message checked below comes from the failed write and not from an earlier
  // step.
  alerts_.Clear();
  updateScanned();
  EXPECT_EQ(ReadBytes(MusicPages(u"!Index")), before);
  EXPECT_FALSE(alerts_.Shown().empty());
}

// Cutting works from the end through blanks and digits, and a name made of digits alone becomes
// empty. In the third case the closing quote becomes an underscore and stays, since it is neither
// a digit nor a blank.
TEST_F(PageListTest, LoseEndNumbersCutsDigitsAndBlanksAndReplacesPathCharacters) {
  EXPECT_EQ(std::u16string(LoseEndNumbers(u"Sonata 12 ")), u"Sonata");
  EXPECT_EQ(std::u16string(LoseEndNumbers(u"a/b:c 3")), u"a_b_c");
  EXPECT_EQ(std::u16string(LoseEndNumbers(u"it's \"x\\y\" 2")), u"it_s _x_y_");
  EXPECT_EQ(std::u16string(LoseEndNumbers(u"123")), u"");
}

TEST_F(PageListTest, LoseEndPageAndNumbersCutsExtensionNumbersAndPunctuation) {
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"Minuet_03.tif")), u"Minuet");
  // A dot at the very start does not begin an extension, so the name is not cut down to nothing.
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u".hidden 2")), u".hidden");
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"Song, 4")), u"Song");
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"7")), u"7");  // keeps one character
  // A trailing page word ("page", else "pg") is cut when something longer than one character
  // is left before it.
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"Sonata Page 3.tif")), u"Sonata");
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"Etude_pg_2")), u"Etude");
  // Cutting the word here leaves the two characters "AB", which is enough; in the next two cases a
  // single "A" would be left, so the word stays.
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"ABpage")), u"AB");
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"Apage")), u"Apage");
  EXPECT_EQ(std::u16string(LoseEndPageAndNumbers(u"Apg")), u"Apg");
}

TEST_F(PageListTest, UniqueIdsAvoidEveryIdInUse) {
  const int32_t first = createUniqueGlobalScanId();
  // Occupy the id the clock gives now (and its neighbours) through both the score and the list.
  NumPages = 2;
  pageids[0] = first;
  PageList[1].pageId = uint32_t(first + 1);
  AddEntry(0, u"x", first + 2);
  // The ids returned are not recorded anywhere, so they may repeat one another; the test asks no
  // more than that none equals the three ids in use.
  for (int i = 0; i < 20; ++i) {
    const int32_t id = createUniqueGlobalScanId();
    EXPECT_NE(id, first);
    EXPECT_NE(id, first + 1);
    EXPECT_NE(id, first + 2);
  }
}

TEST_F(PageListTest, RemovingAnEntryDeletesItsFilesAndKeepsThePageShown) {
  AddEntry(0, u"zero", 1);
  // The folder number 33 differs from the list position 1, so the files are found only if removal
  // goes by the entry's folder.
  AddEntry(33, u"thirty-three", 2);
  AddEntry(2, u"two", 3);
  char16_t path[kProgramPathBuffer];
  MakePageFolderName(path, 33, false);
  std::filesystem::create_directories(Posix(path));
  MakePageFileName(path, kPageImageFile, 33, false);
  const std::string image = Posix(path);
  WriteBytes(image, {1});
  WriteBytes(image + ".tif", {1});
  MakePageFileName(path, kPageDataFile, 33, false);
  const std::string data = Posix(path);
  WriteBytes(data, {1});
  // The page shown lies after the one removed and moves from position 2 to 1, so currScan has to
  // move with it.
  currScan = 2;

  EXPECT_EQ(removeScanned(1, false), 1);
  EXPECT_EQ(nScans, 2);
  EXPECT_EQ(ScanList[1].uniqueId, 3);
  EXPECT_EQ(currScan, 1);  // the same page is still shown
  EXPECT_FALSE(std::filesystem::exists(image));
  EXPECT_FALSE(std::filesystem::exists(image + ".tif"));
  EXPECT_FALSE(std::filesystem::exists(data));

  // Removing the page shown leaves nothing shown; a refused question removes nothing.
  alerts_.SetAnswer(2);
  // With true as second argument the user is asked first: answer 2 refuses and gives 0, answer 1
  // agrees and gives 1.
  EXPECT_EQ(removeScanned(1, true), 0);
  EXPECT_EQ(nScans, 2);
  alerts_.SetAnswer(1);
  EXPECT_EQ(removeScanned(1, true), 1);
  EXPECT_EQ(currScan, -1);
  EXPECT_EQ(nScans, 1);
}

}  // namespace
