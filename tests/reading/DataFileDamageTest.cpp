// The three data files of the page reader refused when damaged: a table of crafted damages per
// file, and start-up's handling of a damaged, an unopenable and the committed copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "host/resources/HostResources.h"
#include "reading/DataFiles.h"
#include "reading/NTupleClassifier.h"
#include "reading/SymbolBonus.h"
#include "reading/SymbolTemplates.h"
#include "reading/TextCharacters.h"
#include "support/AlertRecorder.h"
#include "support/TestEnv.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A sound template file: one 8 x 8 section of 8 records, one left neighbour row.
Bytes Templates() {
  // Byte 0 counts the sections, and a section opens with four bytes: its two sizes, then its
  // record count at byte 3 of the file. The damages below overwrite these bytes by position, so
  // the layout here must not shift.
  Bytes f{1, 8, 8, 8, 0};
  f.resize(f.size() + 8 * 40, 3);
  // After 5 header bytes and 8 records of 40 bytes, this table starts at 325, which puts the left
  // row count at 837, the place the 129-row damage computes as 5 + 320 + 512.
  f.resize(f.size() + 512, 1);
  f.push_back(1);
  f.resize(f.size() + 96, 2);
  // The right row count comes last and is zero, so f.back() reaches it and the sound file is 935
  // bytes long.
  f.push_back(0);
  return f;
}

// A sound classifier file: one block with a music item, a threshold item and one example.
Bytes Notation() {
  uint8_t grey[64] = {};
  for (int i = 16; i < 48; ++i) grey[i] = 12;
  Bytes example(512);
  makeNTuples(grey, 8, 8, -1, example.data());
  // makeNTuples leaves the example's own length in its first four bytes, so the 512-byte buffer is
  // cut to what was really written.
  example.resize(Get32(example.data()));
  // An item is a type byte, a length byte that counts the whole item, and its data: the music item
  // fills bytes 4 to 7, the threshold item 8 to 13. Four zero bytes follow, so the example count
  // appended next falls at 18 and the offset at 22.
  Bytes block{0, 0, 255, 1, kItemMusic, 4, 0, 0x10, kItemThreshold, 6, 20, 0, 90, 0, 0, 0, 0, 0};
  Put32(block, 1);
  Put32(block, 0);
  // The length is known only once both words are appended: 18 + 4 + 4 = 26.
  block[0] = uint8_t(block.size());
  Bytes f;
  Put32(f, 1);
  Put32(f, uint32_t(block.size()));
  f.insert(f.end(), block.begin(), block.end());
  Put32(f, 1);
  Put32(f, uint32_t(example.size()));
  f.insert(f.end(), example.begin(), example.end());
  f.resize(f.size() + 1024, 0);
  return f;
}

// Builds a sound definition file: a 32-bit count, then that many records of kTextCharFileBytes for
// the characters '0', '1' and so on. The length matches the count exactly, so one byte more or
// less is already damage.
Bytes TextChars(int count = 2) {
  Bytes f;
  Put32(f, uint32_t(count));
  for (int i = 0; i < count; ++i) {
    Bytes d(kTextCharFileBytes, 0);
    d[0] = uint8_t('0' + i);
    // Byte 929 holds the number of features. Ten is accepted here, while the damage that writes
    // eleven must be refused.
    d[929] = 10;
    f.insert(f.end(), d.begin(), d.end());
  }
  return f;
}

// One row of a damage table: `apply` edits a freshly built sound file in place, and `what` names
// the row when an expectation fails.
struct Damage {
  const char* what;
  std::function<void(Bytes&)> apply;
};

TEST(DataFileDamage, TemplateFilesWithBadCountsAreRefused) {
  // Loading the sound file first proves that the refusals below come from the damage alone. It
  // also fills the tables, so the first refusal has to empty them for its checks to pass.
  ASSERT_EQ(LoadTemplateBytes(Templates().data(), Templates().size()), TemplateLoad::Loaded);
  const Damage damages[] = {
      {"truncated in the records", [](Bytes& f) { f.resize(100); }},
      {"truncated in the tables", [](Bytes& f) { f.resize(f.size() - 10); }},
      {"empty", [](Bytes& f) { f.clear(); }},
      {"a 16 x 8 section", [](Bytes& f) { f[1] = 16; }},
      {"a section of 12 x 12", [](Bytes& f) { f[1] = 12, f[2] = 12; }},
      {"a second 8 x 8 section", [](Bytes& f) {
         // The added section is well formed and has no records, and it goes in at 325, right after
         // the first section's records. Nothing is wrong with the file except that the 8 x 8 size
         // occurs twice.
         f[0] = 2;
         Bytes again{8, 8, 0, 0};
         f.insert(f.begin() + 5 + 8 * 40, again.begin(), again.end());
       }},
      {"more records than the file holds", [](Bytes& f) { f[3] = 200; }},
      {"129 left neighbour rows", [](Bytes& f) {
         // One row is present already, so 128 more of 96 bytes are inserted before the final right
         // row count. The file then really holds 129 rows, and only the limit on the count can
         // refuse it.
         f[5 + 320 + 512] = 129;
         f.insert(f.end() - 1, size_t(128 * 96), uint8_t(0));
       }},
      {"200 right neighbour rows", [](Bytes& f) { f.back() = 200; }},
      {"bytes after the tables", [](Bytes& f) { f.push_back(0); }},
  };
  for (const Damage& d : damages) {
    Bytes f = Templates();
    d.apply(f);
    EXPECT_EQ(LoadTemplateBytes(f.data(), f.size()), TemplateLoad::Damaged) << d.what;
    EXPECT_EQ(numS8x8, 0) << d.what;
    EXPECT_EQ(S8x8Area, nullptr) << d.what;
    EXPECT_EQ(nleftSymbols, 0) << d.what;
    EXPECT_EQ(NumComponents[0], 0) << d.what;
  }
  freeOMRSymbols();
}

TEST(DataFileDamage, ClassifierFilesThatPointOutsideTheirAreasAreRefused) {
  const Bytes sound = Notation();
  ASSERT_EQ(LoadNotationBytes(sound.data(), sound.size()), NotationLoad::Loaded);
  // Offsets in the sound file: counts at 0 and 4, the block from 8 (26 bytes, its example count at
  // 8 + 18 and offset at 8 + 22), then the node counts and the description from 8 + 26 + 8.
  const size_t block = 8, nodes = 8 + 26, description = nodes + 8;
  const Damage damages[] = {
      {"truncated", [](Bytes& f) { f.resize(f.size() - 1); }},
      {"character area larger than the file", [](Bytes& f) { f[4] = 0xFF, f[5] = 0xFF; }},
      {"node area larger than the file", [&](Bytes& f) { f[nodes + 6] = 0x10; }},
      {"more blocks than the area holds", [](Bytes& f) { f[0] = 3; }},
      {"block longer than the area", [&](Bytes& f) { f[block] = 200; }},
      {"block too short for its end", [&](Bytes& f) { f[block] = 6; }},
      {"item of length 0", [&](Bytes& f) { f[block + 5] = 0; }},
      {"threshold item too short", [&](Bytes& f) { f[block + 9] = 3, f[block + 11] = 0; }},
      {"item running past the block", [&](Bytes& f) { f[block + 9] = 40; }},
      {"more examples than offsets", [&](Bytes& f) { f[block + 18] = 2; }},
      {"example beyond the node area", [&](Bytes& f) { f[block + 22] = 0xF0; }},
      {"description longer than the area", [&](Bytes& f) { f[description] = 0xFF; }},
      {"description line running past it", [&](Bytes& f) { f[description + 8] = 200; }},
      {"description line of odd length", [&](Bytes& f) { f[description + 8] = 6; }},
      {"bytes after the intensity table", [](Bytes& f) { f.push_back(1); }},
  };
  for (const Damage& d : damages) {
    Bytes f = Notation();
    d.apply(f);
    EXPECT_EQ(LoadNotationBytes(f.data(), f.size()), NotationLoad::Damaged) << d.what;
    EXPECT_EQ(charArea, nullptr) << d.what;
    EXPECT_EQ(nCharBlocks, 0) << d.what;
  }
  freeNewOMRSymbols();
}

TEST(DataFileDamage, DefinitionFilesWithBadCountsAreRefused) {
  const Damage damages[] = {
      {"truncated", [](Bytes& f) { f.resize(f.size() - 1); }},
      {"one byte too many", [](Bytes& f) { f.push_back(0); }},
      {"count larger than the file", [](Bytes& f) { f[0] = 3; }},
      {"negative count", [](Bytes& f) { f[3] = 0x80; }},
      {"eleven features", [](Bytes& f) { f[4 + kTextCharFileBytes + 929] = 11; }},
      {"no count", [](Bytes& f) { f.resize(3); }},
  };
  for (const Damage& d : damages) {
    Bytes f = TextChars();
    d.apply(f);
    // A count left over from an earlier load stands in the global, so the zero expected below must
    // come from the refusal itself.
    nNewChars = 5;
    EXPECT_EQ(LoadTextCharBytes(f.data(), f.size()), TextCharLoad::Damaged) << d.what;
    EXPECT_EQ(nNewChars, 0) << d.what;
  }
}

// --- Start-up ------------------------------------------------------------------------------

class DataFileStartUp : public ::testing::Test {
 protected:
  // Other suites may have loaded the committed files; each case starts from nothing loaded.
  void SetUp() override { freeOMRSymbols(); }
  // The resources folder is a setting of the whole process, so the committed one is put back for
  // the suites that run after this.
  void TearDown() override {
    freeOMRSymbols();
    nNewChars = 0;
    host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  }
  std::filesystem::path resources = testenv::MakeTempFolder("resources");
  void write(const char* name, const Bytes& b) {
    std::ofstream(resources / name, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), long(b.size()));
  }
  // Messages.txt is copied in before the switch, so the folder already holds it when it takes
  // effect. Files under test must be written before this call too.
  void use() {
    std::filesystem::copy_file(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources" / "Messages.txt",
                               resources / "Messages.txt", std::filesystem::copy_options::overwrite_existing);
    host::SetResourcesFolder(resources);
  }
};

TEST_F(DataFileStartUp, DamagedFilesCountAsMissingAndUnopenableOnesStop) {
  Bytes damagedTemplates = Templates();
  // 99 records of 40 bytes would need 3960 bytes, but the whole file has 935.
  damagedTemplates[3] = 99;
  Bytes damagedNotation = Notation();
  // Byte 8 is the first block's length, 26 in the sound file; a length of 1 cannot even cover the
  // block's own fields.
  damagedNotation[8] = 1;
  struct Case {
    const char* name;
    bool templates, notation, directory;  // what the folder holds; `directory`: XxXData a folder
    Bytes templateBytes;
    bool goesOn;
    // Expected alerts, 8 x 8 records and classifier blocks. A missing file raises no alert, and a
    // refused template file leaves no blocks either, although a sound Notation lies beside it.
    int messages, records, blocks;
  } cases[] = {
      {"no files", false, false, false, {}, true, 0, 0, 0},
      {"both sound", true, true, false, Templates(), true, 0, 8, 1},
      {"damaged templates", true, true, false, damagedTemplates, true, 1, 0, 0},
      {"templates only", true, false, false, Templates(), true, 0, 8, 0},
      {"XxXData that cannot be read", false, false, true, {}, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case asks for a folder of its own: "templates only" must not find the Notation of the
    // case before, and the last case needs the name XxXData free for a directory.
    resources = testenv::MakeTempFolder("resources");
    if (c.templates) write("XxXData", c.templateBytes);
    if (c.notation) write("Notation", Notation());
    // A directory under the file's name exists but cannot be read as a file, which gives the
    // unopenable case without changing permissions.
    if (c.directory) std::filesystem::create_directory(resources / "XxXData");
    use();
    testenv::AlertRecorder alerts;
    EXPECT_EQ(createOMRSymbols(), c.goesOn);
    EXPECT_EQ(int(alerts.Shown().size()), c.messages);
    EXPECT_EQ(numS8x8, c.records);
    EXPECT_EQ(nCharBlocks, c.blocks);
    // Emptied here so that the next case's counts can come only from its own load.
    freeOMRSymbols();
  }
  // A damaged classifier file beside sound templates.
  resources = testenv::MakeTempFolder("resources");
  write("XxXData", Templates());
  write("Notation", damagedNotation);
  use();
  testenv::AlertRecorder alerts;
  EXPECT_TRUE(createOMRSymbols());
  // An assertion rather than an expectation, because the next line indexes the first alert.
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].text.find(u"Notation"), std::u16string::npos);
  // The damaged classifier costs only itself: the templates stay loaded and start-up goes on.
  EXPECT_EQ(numS8x8, 8);
  EXPECT_EQ(nCharBlocks, 0);
}

// Unlike a missing template file, a missing TextChrs is reported. The damaged bytes announce one
// record and then hold a single byte of it; that case follows the sound one, so the three
// definitions loaded there must be gone.
TEST_F(DataFileStartUp, DefinitionsLoadOrAreReported) {
  struct Case { const char* name; bool present; Bytes bytes; int messages, loaded; } cases[] = {
      {"missing", false, {}, 1, 0},
      {"sound", true, TextChars(3), 0, 3},
      {"damaged", true, Bytes{1, 0, 0, 0, 9}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resources = testenv::MakeTempFolder("resources");
    if (c.present) write("TextChrs", c.bytes);
    use();
    testenv::AlertRecorder alerts;
    loadNewTextDataFile();
    EXPECT_EQ(int(alerts.Shown().size()), c.messages);
    EXPECT_EQ(nNewChars, c.loaded);
  }
}

TEST_F(DataFileStartUp, TheCommittedFilesLoad) {
  host::SetResourcesFolder(std::filesystem::path(KANTELO_SOURCE_DIR) / "Resources");
  testenv::AlertRecorder alerts;
  EXPECT_TRUE(createOMRSymbols());
  loadNewTextDataFile();
  EXPECT_EQ(alerts.Shown().size(), 0u);
  // 0-9, x and I, and 0-9, x and I again for numbers and strokes the tab line runs through,
  // tried first.
  EXPECT_EQ(nNewChars, 24);
  EXPECT_EQ(std::count_if(NewChars, NewChars + nNewChars, [](const TextCharDef& d) { return d.firstPass; }), 12);
  // The accidental templates from record 48 on, and the n-tuple examples loaded beside them.
  EXPECT_GE(numS8x8, 56);
  // The mask drops the two lowest bits of the record's first byte before the comparison.
  EXPECT_EQ(S8x8Area[48 * kRecord8x8Bytes] & 0xFC, 128);
  EXPECT_EQ(nCharBlocks, 2);
  EXPECT_GT(Intensity[1], 0);
  // Key-signature flats and sharps in blocks 1 to 4; the big-symbol templates, block 0's record 2
  // a clef, and a searched block for every clef component, small clef, time digit, cut time and
  // rest kind.
  for (int b = 1; b <= 4; ++b) EXPECT_EQ(S8x8Area[b * 8 * kRecord8x8Bytes], b <= 2 ? 16 : 17) << b;
  // Stops the test before the reads below if the first two blocks of eight records are not there.
  ASSERT_GE(numS8x16, 16);
  EXPECT_EQ(numS8x16 % 8, 0);
  EXPECT_EQ(S8x16Area[2 * kRecord8x16Bytes], 2);
  // A kind is the code times 4 plus the high four bits of the next byte, so code 2 with component
  // 1 is stored as 9 and a failure prints it as 2.1.
  std::set<int> kinds;
  for (int r = 8; r < numS8x16; r += 8) kinds.insert(S8x16Area[r * kRecord8x16Bytes] * 4 + (S8x16Area[r * kRecord8x16Bytes + 1] >> 4));
  for (int k : {2 * 4, 2 * 4 + 1, 2 * 4 + 2, 8 * 4, 8 * 4 + 1, 81 * 4, 87 * 4, 43 * 4})
    EXPECT_EQ(kinds.count(k), 1u) << k / 4 << "." << k % 4;
  for (int code = 34; code <= 41; ++code) EXPECT_EQ(kinds.count(code * 4), 1u) << code;  // digits 2 to 9
  for (int code = 64; code <= 74; ++code) EXPECT_EQ(kinds.count(code * 4), 1u) << code;
  // This is the number of the last component, not how many there are: code 2 was searched above
  // with components 0 to 2, code 8 with 0 and 1.
  EXPECT_EQ(NumComponents[2], 2);
  EXPECT_EQ(NumComponents[8], 1);
}

}  // namespace
