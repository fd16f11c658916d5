// The learned text reference file "Learned/Text": loading, the in-use flags, the questions the
// letter classifier and the position model ask, and the refusal of damaged files.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/sheapmem.h"
#include "engine/TextDataTest.h"
#include "engine/TextFileTest.h"

namespace {

using enginetest::TextDataTest;

using enginetest::textfile;

// Three classes 'a', 'b' and a second 'a'; '%' is a character the configuration refuses.
// Main references: 0 'a', 1 'b', 2 '%', 3 '%'. Fast: 0 -> mains 0..1, 1 -> mains 2..3.
// Very fast: 0 -> fast 0, 1 -> fast 1.
textfile samplefile() {
  textfile t;
  auto cls = [](std::uint8_t ch, int base) {
    textfile::cls c{};
    c.ascii = ch;
    for (int g = 0; g < 5; ++g)
      for (int i = 0; i < 4; ++i) c.groups[g][i] = base + 10 * g + i + 1;
    c.bold[0] = 500, c.bold[1] = 100, c.bold[2] = 800, c.bold[3] = 200;
    return c;
  };
  t.classes = {cls('a', 100), cls('b', 200), cls('a', 300)};
  t.mains = {
      {0, 'a', 250, 0x5, {1, 0, 0, 0, -2147483647 - 1}, 0, 10},
      {1, 'b', 260, 0x6, {0, 2, 0, 0, 0}, 0, 20},
      {2, '%', 270, 0x7, {0, 0, 0, 0, 0}, 1, 30},
      {2, '%', 280, 0x8, {0, 0, 0, 0, 0}, 1, 40},
  };
  t.fasts = {{0, 2, 300, 50, 0}, {2, 4, 400, 70, 1}};
  t.vfasts = {{0, 1, 500, 90, 0}, {1, 2, 600, 110, 1}};
  return t;
}

class OcrLrefTest : public TextDataTest {
 protected:
  void writetext(textfile t) { enginetest::writebytes(in("Learned/Text"), t.build()); }
  void writetext(const std::string& bytes) { enginetest::writebytes(in("Learned/Text"), bytes); }
  errortag setup() {
    return environ_guard([] { return textlref_setup(); });
  }
};

TEST_F(OcrLrefTest, LoadsAValidFile) {
  writetext(samplefile());
  ASSERT_EQ(textlref_init(), nullptr);
  EXPECT_STREQ(textlref_getdesc(), "test letters");
  ASSERT_EQ(setup(), nullptr);
  EXPECT_TRUE(textlref_loaded());
  EXPECT_EQ(textlref_nofmain(), 4);
  EXPECT_EQ(textlref_noffast(), 2);
  EXPECT_EQ(textlref_nofvfast(), 2);

  EXPECT_EQ(textlref_asciiofmref(1), 'b');
  EXPECT_EQ(textlref_classofmref(1), 1);
  EXPECT_EQ(textlref_mainrefmindist(2), 270);
  EXPECT_EQ(textlref_stylebitsofref(3), 0x8);
  EXPECT_EQ(textlref_adjustmaindist(1000, 0), 750);
  EXPECT_TRUE(textlref_refhasfont(0, 0));
  EXPECT_FALSE(textlref_refhasfont(0, 1));
  EXPECT_TRUE(textlref_refhasfont(0, 4 * 32 + 31));  // bit 31 of word 4
  EXPECT_TRUE(textlref_refhasfont(1, 33));           // bit 1 of word 1
  EXPECT_FALSE(textlref_refhasfont(1, 1));

  int first = -1, end = -1;
  textlref_mainoffast(1, &first, &end);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(end, 4);
  textlref_fastofvfast(1, &first, &end);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(end, 2);
  EXPECT_EQ(textlref_fastrefcutoff(0), (300 * 1024 + 50 * 14000) / 1024);
  EXPECT_EQ(textlref_vfastrefcutoff(1), (600 * 1024 + 110 * 14000) / 1024);

  textlref_posngroup g;
  read_top_Btop_ref(1, &g);
  EXPECT_EQ(g[0], 221);
  EXPECT_EQ(g[3], 224);
  read_enwdDIVwd_ref(2, &g);
  EXPECT_EQ(g[1], 342);
}

TEST_F(OcrLrefTest, ClassLookupMapsEachCharacterToItsLastClass) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  EXPECT_EQ(class_to_ascii(0), 'a');
  EXPECT_EQ(class_to_ascii(1), 'b');
  EXPECT_EQ(class_to_ascii(3), 0);
  EXPECT_EQ(ascii_to_class('a'), 2);  // classes 0 and 2 are both 'a'
  EXPECT_EQ(ascii_to_class('b'), 1);
  EXPECT_EQ(ascii_to_class('b' + 256), 1);  // codes are taken mod 256
  EXPECT_EQ(ascii_to_class('z'), 0);        // no class
  EXPECT_EQ(ascii_to_class(0), 255);        // every class past the last maps code 0
  EXPECT_BREAKS_CHECK(class_to_ascii(-1));
  EXPECT_BREAKS_CHECK(read_bot_abot_ref(3, nullptr));
}

TEST_F(OcrLrefTest, ReferencesOfRefusedCharactersAreNeverInUse) {
  // The flags stored in the file say the opposite and are ignored.
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  EXPECT_TRUE(textlref_mainrefused(0));
  EXPECT_TRUE(textlref_mainrefused(1));
  EXPECT_FALSE(textlref_mainrefused(2));
  EXPECT_FALSE(textlref_mainrefused(3));
  EXPECT_TRUE(textlref_fastrefused(0));
  EXPECT_FALSE(textlref_fastrefused(1));  // all its characters refused
  EXPECT_TRUE(textlref_vfastrefused(0));
  EXPECT_FALSE(textlref_vfastrefused(1));
}

TEST_F(OcrLrefTest, AMainReferenceOutsideEveryFastRangeIsNotInUse) {
  textfile t = samplefile();
  t.fasts[0].end = 1;  // main 1 ('b') is no longer covered
  writetext(t);
  ASSERT_EQ(setup(), nullptr);
  EXPECT_TRUE(textlref_mainrefused(0));
  EXPECT_FALSE(textlref_mainrefused(1));
}

TEST_F(OcrLrefTest, PositionDistanceWeighsSquaredSpreadsAndCapsAt6000) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  // Class 0: group k has mean 100 + 10k + 3 and spread 100 + 10k + 4.
  textlref_posnpair v[5] = {};
  for (int k = 0; k < 5; ++k) v[k] = {100 + 10 * k + 3, 1024};  // every value on its mean
  EXPECT_EQ(textlref_posndist(0, v), 0);

  v[0] = {103 + 104, 1024};  // one spread off: z = 1024, term = 1024
  EXPECT_EQ(textlref_posndist(0, v), (1024 * 1024 / 1024) * 40 / 1024);
  v[0] = {103 - 2 * 104, 512};  // two spreads below at half weight: term 4096
  EXPECT_EQ(textlref_posndist(0, v), ((512 * 4096) / 1024) * 40 / 1024);
  // The weighted sum is cut to whole 1024ths before the final scaling: z = 5198, sum = 52772,
  // (52772 / 1024) * 40 / 1024 = 1 where one step would give 2.
  v[0] = {103 + 528, 2};
  EXPECT_EQ(textlref_posndist(0, v), 1);

  // Far beyond 6000/1024 spreads counts as exactly that far.
  textlref_posnpair at6000[5] = {};
  textlref_posnpair far[5] = {};
  for (int k = 0; k < 5; ++k) at6000[k] = far[k] = {100 + 10 * k + 3, 0};
  // A large weight keeps the cap visible through the final scaling.
  const int weight = 1 << 16;
  int spread3 = 134;
  at6000[3] = {133 + 6000 * spread3 / 1024 + 1, weight};
  far[3] = {133 - 1000000, weight};
  long long expected = (weight * (6000LL * 6000 / 1024) / 1024) * 40 / 1024;
  EXPECT_EQ(textlref_posndist(0, at6000), expected);
  EXPECT_EQ(textlref_posndist(0, far), expected);
  textlref_posnpair under[5] = {};
  for (int k = 0; k < 5; ++k) under[k] = at6000[k];
  under[3] = {133 + 5990 * spread3 / 1024, weight};  // z = 5985: not capped
  long long z = (5990LL * spread3 / 1024) * 1024 / spread3;
  EXPECT_EQ(textlref_posndist(0, under), (weight * (z * z / 1024) / 1024) * 40 / 1024);
}

TEST_F(OcrLrefTest, BoldnessDistancesOfBothStyleSets) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  int dA = -1, dB = -1;
  textlref_weightdists(700, 1, &dA, &dB);  // means 500 and 800, spreads 100 and 200
  EXPECT_EQ(dA, (2 * 1024) * (2 * 1024) / 1024);
  EXPECT_EQ(dB, (512 * 512) / 1024);
}

// A stand-in for the edge-feature distance: which words and how many values were compared.
// The distances are the edge-feature distance over each level's own reference words: main
// reference 3 holds the words 40 + k (mean 40 + k, spread index 0, second half 0), the fast and
// very fast references the words 1000 + k (mean 232 + k, spread index 3, second half 0).
TEST_F(OcrLrefTest, DistancesCompareTheReferenceValuesOfEachLevel) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  ASSERT_EQ(edgefeat_init(), nullptr);
  std::uint8_t features[96] = {};
  for (int k = 0; k < 48; ++k) features[2 * k] = std::uint8_t(40 + k);
  int atmeans = 96 * edgefeat_vardist(0, 0);
  EXPECT_EQ(textlref_mainrefdist(features, 3), atmeans);
  features[10] += 7;  // one feature away from its mean costs its own table entry
  EXPECT_EQ(textlref_mainrefdist(features, 3), atmeans - edgefeat_vardist(0, 0) + edgefeat_vardist(0, 7));

  for (int k = 0; k < 20; ++k) features[2 * k] = std::uint8_t(232 + k), features[2 * k + 1] = 0;
  int fastatmeans = 20 * (edgefeat_vardist(3, 0) + edgefeat_vardist(0, 0));
  EXPECT_EQ(textlref_fastrefdist(features, 1), fastatmeans);
  EXPECT_EQ(textlref_vfastrefdist(features, 0), 6 * (edgefeat_vardist(3, 0) + edgefeat_vardist(0, 0)));
  features[38] = 0;  // the last word of the fast level is read: 251 away from its mean
  EXPECT_EQ(textlref_fastrefdist(features, 1), fastatmeans - edgefeat_vardist(3, 0) + edgefeat_vardist(3, 251));
}

TEST_F(OcrLrefTest, SecondSetupWithoutTidyUpIsRefused) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  EXPECT_STREQ(setup(), "Xnewldocr");
  EXPECT_EQ(textlref_nofmain(), 4);  // the loaded data stay usable
  textlref_tidyup();
  EXPECT_EQ(setup(), nullptr);
}

TEST_F(OcrLrefTest, MissingFileGivesXreaddat) {
  EXPECT_STREQ(textlref_init(), "Xreaddat");
  EXPECT_STREQ(setup(), "Xreaddat");
  char desc[56];
  EXPECT_STREQ(textlref_descfromfile(desc), "Xreaddat");
}

TEST_F(OcrLrefTest, DescriptionFromTheFileAlone) {
  textfile t = samplefile();
  t.desc = std::string(60, 'x');  // no NUL inside the 56 bytes
  writetext(t);
  char desc[56];
  ASSERT_EQ(textlref_descfromfile(desc), nullptr);
  EXPECT_EQ(std::string(desc), std::string(55, 'x'));
  ASSERT_EQ(textlref_init(), nullptr);
  EXPECT_EQ(std::string(textlref_getdesc()), std::string(55, 'x'));
}

TEST_F(OcrLrefTest, AnEmptyFileOfNoReferencesLoads) {
  textfile t;
  writetext(t);
  ASSERT_EQ(setup(), nullptr);
  EXPECT_EQ(textlref_nofmain(), 0);
  EXPECT_EQ(ascii_to_class('a'), 0);
}

TEST_F(OcrLrefTest, DamagedFilesAreRefusedAndLeaveNothingLoaded) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases;
  auto with = [](auto change) {
    textfile t = samplefile();
    change(t);
    return t.build();
  };
  std::string good = samplefile().build();
  cases.push_back({"one byte short", good.substr(0, good.size() - 1)});
  cases.push_back({"one byte over", good + '\0'});
  cases.push_back({"header only", good.substr(0, 80)});
  cases.push_back({"shorter than a header", good.substr(0, 20)});
  cases.push_back({"more classes than records", with([](textfile& t) { t.countoverride[0] = 4; })});
  cases.push_back({"negative main count", with([](textfile& t) { t.countoverride[1] = -1; })});
  cases.push_back({"huge fast count", with([](textfile& t) { t.countoverride[2] = 0x7FFFFFFF; })});
  cases.push_back({"class index -1", with([](textfile& t) { t.mains[1].classindex = -1; })});
  cases.push_back({"class index past the classes", with([](textfile& t) { t.mains[3].classindex = 3; })});
  cases.push_back({"fast range past the mains", with([](textfile& t) { t.fasts[1].end = 5; })});
  cases.push_back(
      {"fast range backwards", with([](textfile& t) { t.fasts[0].first = 2, t.fasts[0].end = 1; })});
  cases.push_back({"negative fast start", with([](textfile& t) { t.fasts[0].first = -1; })});
  cases.push_back({"very fast range past the fasts", with([](textfile& t) { t.vfasts[1].end = 3; })});
  cases.push_back({"zero feature spread", with([](textfile& t) { t.classes[2].groups[4][3] = 0; })});
  cases.push_back({"zero boldness spread", with([](textfile& t) { t.classes[0].bold[3] = 0; })});

  for (const Case& c : cases) {
    writetext(c.bytes);
    EXPECT_STREQ(setup(), "Xrdocrdat") << c.what;
    EXPECT_FALSE(textlref_loaded()) << c.what;
    EXPECT_EQ(textlref_nofmain(), 0) << c.what;
    EXPECT_BREAKS_CHECK(textlref_mainrefused(0)) << c.what;
    // Nothing stays allocated: a valid file loads straight after.
    writetext(samplefile());
    EXPECT_EQ(setup(), nullptr) << c.what;
    textlref_tidyup();
  }
}

// The OCR tidy-up at the end of a page's text frees the references; until they are loaded again
// no question may reach the freed tables.
TEST_F(OcrLrefTest, AfterTidyUpNothingReadsTheFreedTables) {
  writetext(samplefile());
  ASSERT_EQ(textlref_init(), nullptr);
  ASSERT_EQ(setup(), nullptr);
  textlref_tidyup();
  EXPECT_FALSE(textlref_loaded());
  EXPECT_EQ(textlref_nofmain(), 0);
  EXPECT_EQ(textlref_noffast(), 0);
  EXPECT_EQ(textlref_nofvfast(), 0);
  EXPECT_BREAKS_CHECK(textlref_mainrefused(0));
  EXPECT_BREAKS_CHECK(textlref_fastrefused(0));
  EXPECT_BREAKS_CHECK(textlref_vfastrefused(0));
  EXPECT_BREAKS_CHECK(textlref_asciiofmref(0));
  EXPECT_BREAKS_CHECK(ascii_to_class('a'));
  EXPECT_BREAKS_CHECK(class_to_ascii(0));
  textlref_posnpair v[5] = {};
  EXPECT_BREAKS_CHECK(textlref_posndist(0, v));
  int a, b;
  EXPECT_BREAKS_CHECK(textlref_weightdists(0, 0, &a, &b));
  EXPECT_BREAKS_CHECK(textlref_mainoffast(0, &a, &b));

  // Reading the header again (the next start-up's first step) does not make the tables usable.
  ASSERT_EQ(textlref_init(), nullptr);
  EXPECT_EQ(textlref_nofmain(), 0);
  EXPECT_BREAKS_CHECK(textlref_mainrefused(0));
  // Only a new load does.
  ASSERT_EQ(setup(), nullptr);
  EXPECT_TRUE(textlref_mainrefused(0));
}

TEST_F(OcrLrefTest, ReadingTheHeaderAgainKeepsTheLoadedCounts) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  writetext(textfile{});  // the file changes under the loaded tables
  ASSERT_EQ(textlref_init(), nullptr);
  EXPECT_EQ(textlref_nofmain(), 4);
  EXPECT_STREQ(setup(), "Xnewldocr");
  EXPECT_TRUE(textlref_mainrefused(1));
  EXPECT_FALSE(textlref_mainrefused(3));
}

TEST_F(OcrLrefTest, NoMemoryForTheTablesLeavesNothingLoaded) {
  writetext(samplefile());
  sheapmem_setlimit(sheapmem_bytesinuse() + 600);  // room for the classes, not the references
  EXPECT_STREQ(setup(), "Xsheapmem");
  EXPECT_FALSE(textlref_loaded());
  sheapmem_setlimit(0);
  EXPECT_EQ(setup(), nullptr);
  textlref_tidyup();

  // The engine's failure function unwinds out of the load: still nothing stays allocated, and
  // the next load is not taken for a second one.
  sheapmem_registerfailfunction(sheapoutofmemory);
  sheapmem_setlimit(sheapmem_bytesinuse() + 600);
  EXPECT_STREQ(setup(), "Xsheapmem");
  EXPECT_FALSE(textlref_loaded());
  sheapmem_setlimit(0);
  EXPECT_EQ(setup(), nullptr);
}

TEST_F(OcrLrefTest, IndexesOutsideTheTablesBreakACheck) {
  writetext(samplefile());
  ASSERT_EQ(setup(), nullptr);
  EXPECT_BREAKS_CHECK(textlref_mainrefused(4));
  EXPECT_BREAKS_CHECK(textlref_mainrefused(-1));
  EXPECT_BREAKS_CHECK(textlref_fastrefused(2));
  EXPECT_BREAKS_CHECK(textlref_vfastrefused(2));
  EXPECT_BREAKS_CHECK(textlref_refhasfont(0, 160));
}

}  // namespace
