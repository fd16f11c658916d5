// Learned reference patterns of music symbols and noteheads: loading the learned files (and
// refusing damaged ones), the queries against them and the time-signature digits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Code/Vendrel/edgefeat.h"
#include "Code/Vendrel/environ.h"
#include "Code/Vendrel/getfpath.h"
#include "Code/Vendrel/musfeat.h"
#include "Code/Vendrel/muslref.h"
#include "engine/EngineTest.h"
#include "engine/TextDataTest.h"
#include "support/TestEnv.h"

namespace enginetest {
namespace {

namespace fs = std::filesystem;

// A music-symbol pattern as the file holds it.
struct fsspatt {
  std::int32_t classcode = 0;
  std::int32_t header2 = 0;
  std::string name;  // up to 32 bytes
  std::int32_t fsstype = 0;
  // Two features to a word, 94 in all: the first 45 words hold edge features and the last two hold
  // size features.
  std::vector<std::int32_t> stats = std::vector<std::int32_t>(47, 0);
  // Least and greatest width, then least and greatest height, in percent of the spacing.
  std::int32_t bounds[4] = {0, 0, 0, 0};
};

// A notehead pattern as the file holds it: 51 words, or 204 bytes, with neither a name nor size
// bounds.
struct nhpatt {
  std::int32_t headtype = 0;
  // Element 1 is the category that muslref_categoryofnhref returns.
  std::int32_t header[5] = {0, 0, 0, 0, 0};
  std::vector<std::int32_t> stats = std::vector<std::int32_t>(45, 0);
};

// Writes the low byte first whatever the byte order of the host. The unsigned copy keeps the
// shifts well defined for negative words: -1 becomes four bytes of 255.
void putword(std::string& out, std::int32_t w) {
  auto u = static_cast<std::uint32_t>(w);
  for (int b = 0; b < 4; ++b) out += static_cast<char>((u >> (8 * b)) & 255u);
}

// The file is a count followed by records of 248 bytes: 12 for three words, 32 for the name, 188
// for the statistics and 16 for the bounds. The damage tests rely on that size.
std::string fssfile(const std::vector<fsspatt>& patts) {
  std::string out;
  putword(out, static_cast<std::int32_t>(patts.size()));
  for (const fsspatt& p : patts) {
    putword(out, p.classcode);
    putword(out, p.header2);
    std::string name = p.name;
    // Pads a short name with zero bytes and cuts a long one, so the fields after it stay at fixed
    // offsets.
    name.resize(32, '\0');
    out += name;
    putword(out, p.fsstype);
    for (std::int32_t w : p.stats) putword(out, w);
    for (std::int32_t w : p.bounds) putword(out, w);
  }
  return out;
}

// Same scheme as fssfile, but with 204-byte records. A file of one kind therefore has the wrong
// size when it is read as the other.
std::string nhfile(const std::vector<nhpatt>& patts) {
  std::string out;
  putword(out, static_cast<std::int32_t>(patts.size()));
  for (const nhpatt& p : patts) {
    putword(out, p.headtype);
    for (std::int32_t w : p.header) putword(out, w);
    for (std::int32_t w : p.stats) putword(out, w);
  }
  return out;
}

// A statistics word: mean and spread index of two features.
std::int32_t statword(int mean0, int spread0, int mean1, int spread1) {
  // Each argument must lie in 0 to 255, or it would run into its neighbour's byte. The casts come
  // before the shifts because a spread of 128 or more, shifted by 24, would not fit a signed int.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(mean0) | static_cast<std::uint32_t>(spread0) << 8 |
                                   static_cast<std::uint32_t>(mean1) << 16 | static_cast<std::uint32_t>(spread1) << 24);
}

std::vector<fsspatt> samplefss() {
  fsspatt clef;
  clef.classcode = 3;
  clef.header2 = 120;
  // The explicit length keeps the embedded zeros: 5 letters, 3 zero bytes and 11 more characters
  // make 19. The short name has to end at the first zero.
  clef.name = std::string("Gclef\0\0\0treble clef", 19);
  clef.fsstype = 80;
  for (int k = 0; k < 47; ++k) clef.stats[k] = statword(10 + k, 20, 200 - k, 4 + k);
  clef.bounds[0] = 50;
  clef.bounds[1] = 150;
  clef.bounds[2] = 200;
  clef.bounds[3] = 400;
  fsspatt digit;
  digit.classcode = 7;
  digit.name = "eightbottom-with-a-long-name";  // its short name is its first 8 bytes
  digit.fsstype = 0x7FFF0000 | 408;              // only the low 16 bits are the type
  // Puts the spread index at both ends of its range, 255 and 0, within the same word.
  for (int k = 0; k < 47; ++k) digit.stats[k] = statword(k, 255, 255 - k, 0);
  digit.bounds[0] = 40;
  digit.bounds[1] = 90;
  digit.bounds[2] = 80;
  digit.bounds[3] = 120;
  fsspatt fourEights;
  fourEights.classcode = 9;
  fourEights.name = "4over8";
  // This type also has a generated name, "4/8", so the sample can show that a loaded name takes
  // precedence.
  fourEights.fsstype = 1043;
  return {clef, digit, fourEights};
}

std::vector<nhpatt> samplenh() {
  nhpatt solid;
  solid.headtype = 0x100 | 0;  // only the low byte is the head type
  solid.header[1] = 0;
  solid.header[2] = 5000;
  for (int k = 0; k < 45; ++k) solid.stats[k] = statword(100, 30, 50, 10);
  nhpatt grace;
  grace.headtype = 4;
  grace.header[1] = 3;
  // The means run from 0 to 44, unlike the constant ones of the first pattern, so one vector
  // cannot match both patterns.
  for (int k = 0; k < 45; ++k) grace.stats[k] = statword(k, k, k, k);
  return {solid, grace};
}

// An application folder of its own with an empty "Learned" folder, registered as the engine's.
class MuslrefTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    app_ = testenv::MakeTempFolder("muslref");
    learned_ = app_ / "Resources" / "Vendrel" / "Learned";
    fs::create_directories(learned_);
    // Must come before environ_init, which is given the engine folder that getfpath derives from
    // this setting.
    getfpath_setappfolder(app_.c_str());
    // A null tag means that the guarded code ran without an error. A fatal failure here makes
    // googletest skip the test body.
    ASSERT_EQ(environ_guard([] {
                EXPECT_TRUE(environ_init(getfpath_appenginefolder()));
                return edgefeat_init();
              }),
              nullptr);
  }
  void TearDown() override {
    // The patterns are released before the base class cleans up, in the reverse order of SetUp.
    muslref_tidyup();
    EngineTest::TearDown();
  }

  void write(const char* name, const std::string& bytes) { writebytes(learned_ / name, bytes); }
  // Writes the pair of names that muslref_init reads under this configuration. Files from an
  // earlier call are replaced, so a test can go through several versions.
  void writeold(const std::string& fss, const std::string& nh) {
    write("fssOLD", fss);
    write("nhOLD", nh);
  }
  // Returns null on success and otherwise the error tag, which the tests compare as text.
  static errortag load() {
    return environ_guard([] { return muslref_init(); });
  }

  fs::path app_;
  fs::path learned_;
};

TEST_F(MuslrefTest, LoadsBothFilesRecordByRecord) {
  writeold(fssfile(samplefss()), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  // Fatal on a mismatch, since the queries below would break their own index check.
  ASSERT_EQ(muslref_nofmain(), 3);
  EXPECT_EQ(muslref_fsscodeofmref(0), 80);
  EXPECT_EQ(muslref_classofmref(0), 3);
  EXPECT_EQ(muslref_fsscodeofmref(1), 408);
  EXPECT_EQ(muslref_classofmref(1), 7);
  EXPECT_EQ(muslref_fsscodeofmref(2), 1043);
  ASSERT_EQ(muslref_nofnhrefs(), 2);
  EXPECT_EQ(muslref_nhtypeofnhref(0), 0);
  EXPECT_EQ(muslref_categoryofnhref(0), 0);
  EXPECT_EQ(muslref_nhtypeofnhref(1), 4);
  EXPECT_EQ(muslref_categoryofnhref(1), 3);

  // Distances: a vector equal to the means costs the least possible, the size features eight
  // times over.
  std::vector<fsspatt> fss = samplefss();
  for (int i = 0; i < 2; ++i) {
    std::uint8_t v[musfeat_length];
    // Takes the two means out of each word, from bits 0 to 7 and bits 16 to 23. For the first
    // pattern v starts with 10 and 200.
    for (int k = 0; k < 47; ++k) {
      auto w = static_cast<std::uint32_t>(fss[i].stats[k]);
      v[2 * k] = static_cast<std::uint8_t>(w & 255);
      v[2 * k + 1] = static_cast<std::uint8_t>((w >> 16) & 255);
    }
    // The first 45 words count once and the last two count eight times, so the expected minimum is
    // put together from two partial sums.
    int least = edgefeat_minrefdist(fss[i].stats.data(), 45) + 8 * edgefeat_minrefdist(fss[i].stats.data() + 45, 2);
    EXPECT_EQ(muslref_mainrefdist(v, i), least) << i;
    // Moving a size feature costs eight times what moving an edge feature by as much costs
    // when both have the same spread.
    std::uint8_t moved[musfeat_length];
    std::memcpy(moved, v, sizeof v);
    // Neither pattern overflows the byte: the means here are 200 - 45 = 155 and 255 - 45 = 210,
    // which become 185 and 240.
    moved[91] = static_cast<std::uint8_t>(moved[91] + 30);  // feature 91: spread of word 45's high half
    auto w45 = static_cast<std::uint32_t>(fss[i].stats[45]);
    int spread = static_cast<int>(w45 >> 24);
    // Only one feature changed, so the total must rise by eight times the difference between its
    // cost at distance 30 and at distance 0. Here the spread index is 49 for the first pattern and
    // 0 for the second.
    EXPECT_EQ(muslref_mainrefdist(moved, i),
              least + 8 * (edgefeat_vardist(spread, 30) - edgefeat_vardist(spread, 0)))
        << i;
  }
  std::vector<nhpatt> nh = samplenh();
  std::uint8_t heads[90];
  // These are exactly the means of the solid pattern, so pattern 0 gives its least distance.
  // Pattern 1 has other means and must cost more than its own minimum.
  for (int k = 0; k < 45; ++k) {
    heads[2 * k] = 100;
    heads[2 * k + 1] = 50;
  }
  EXPECT_EQ(muslref_nheadrefdist(heads, 0), edgefeat_minrefdist(nh[0].stats.data(), 45));
  EXPECT_EQ(muslref_nheadrefdist(heads, 1), edgefeat_refdist(heads, nh[1].stats.data(), 90));
  EXPECT_GT(muslref_nheadrefdist(heads, 1), edgefeat_minrefdist(nh[1].stats.data(), 45));
}

TEST_F(MuslrefTest, QueriesOutsideThePatternsBreakTheCheck) {
  writeold(fssfile(samplefss()), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  // Three music patterns and two noteheads are loaded, so 3 and 2 are the first indices past the
  // end.
  EXPECT_BREAKS_CHECK(muslref_fsscodeofmref(3));
  EXPECT_BREAKS_CHECK(muslref_classofmref(-1));
  EXPECT_BREAKS_CHECK(muslref_nhtypeofnhref(2));
  EXPECT_BREAKS_CHECK(muslref_withinsizebounds(10, 10, 10240, 3));
}

TEST_F(MuslrefTest, ShortNames) {
  // Without patterns: the generated names.
  EXPECT_STREQ(muslref_shortnamefromfsstype(1043), "4/8");
  EXPECT_STREQ(muslref_shortnamefromfsstype(1123), "12/8");
  EXPECT_STREQ(muslref_shortnamefromfsstype(1021), "2/2");
  EXPECT_STREQ(muslref_shortnamefromfsstype(1040), "4/1");
  EXPECT_STREQ(muslref_shortnamefromfsstype(1999), "99/512");
  // Key signatures use 500 + n for sharps and 510 + n for flats, with n from 0 to 7. Hence 508,
  // 509 and 518 have no name below.
  EXPECT_STREQ(muslref_shortnamefromfsstype(510), "ksig0b");
  EXPECT_STREQ(muslref_shortnamefromfsstype(503), "ksig3#");
  EXPECT_STREQ(muslref_shortnamefromfsstype(500), "ksig0#");
  EXPECT_STREQ(muslref_shortnamefromfsstype(513), "ksig3b");
  EXPECT_STREQ(muslref_shortnamefromfsstype(517), "ksig7b");
  for (int type : {508, 509, 518, 1000, 2000, 80, 0, -5})
    EXPECT_STREQ(muslref_shortnamefromfsstype(type), "??") << type;
  // A loaded pattern's own short name comes first: at most 8 bytes.
  writeold(fssfile(samplefss()), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  EXPECT_STREQ(muslref_shortnamefromfsstype(80), "Gclef");
  EXPECT_STREQ(muslref_shortnamefromfsstype(408), "eightbot");
  EXPECT_STREQ(muslref_shortnamefromfsstype(1043), "4over8");
  // No loaded pattern has this type, so the generated name still serves when patterns are present.
  EXPECT_STREQ(muslref_shortnamefromfsstype(1033), "3/8");
  // The buffer is shared: each call overwrites it.
  const char* first = muslref_shortnamefromfsstype(503);
  muslref_shortnamefromfsstype(80);
  EXPECT_STREQ(first, "Gclef");
}

TEST_F(MuslrefTest, TimeSignatureDigits) {
  std::vector<int> tops, bottoms;
  // Scanning past both ends of the range also shows which neighbouring types are refused. For
  // example, 408 and 416 are bottoms only, and 403 is a top only.
  for (int t = 390; t < 430; ++t) {
    if (muslref_symbolistoptimesig(t)) tops.push_back(t);
    if (muslref_symbolisbottimesig(t)) bottoms.push_back(t);
  }
  EXPECT_EQ(tops, (std::vector<int>{402, 403, 404, 405, 406, 407, 409, 412}));
  EXPECT_EQ(bottoms, (std::vector<int>{402, 404, 408, 416}));
  // Subtracting 400 gives the digits: 3 over 8 is 1000 + 10 * 3 + 3, as 8 is 2^3. With 16 below,
  // the last digit is 4, so 9 over 16 gives 1094.
  EXPECT_EQ(muslref_timesigtypefromtopbot(403, 408), 1033);
  EXPECT_EQ(muslref_timesigtypefromtopbot(412, 408), 1123);
  EXPECT_EQ(muslref_timesigtypefromtopbot(402, 402), 1021);
  EXPECT_EQ(muslref_timesigtypefromtopbot(404, 404), 1042);
  EXPECT_EQ(muslref_timesigtypefromtopbot(409, 416), 1094);
  // Both arguments must be valid for their own place: 408 is no top, 403 is no bottom and 416 is
  // no top.
  EXPECT_BREAKS_CHECK(muslref_timesigtypefromtopbot(408, 404));
  EXPECT_BREAKS_CHECK(muslref_timesigtypefromtopbot(403, 403));
  EXPECT_BREAKS_CHECK(muslref_timesigtypefromtopbot(416, 416));
}

TEST_F(MuslrefTest, SizeBoundsInPercentOfTheSpacing) {
  writeold(fssfile(samplefss()), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  // Pattern 0: width 50 .. 150 %, height 200 .. 400 % of the spacing; spacing 12 pixels.
  const int sp = 12 * 1024;
  struct box {
    int width, height;
    bool inside;
  };
  // At 12 pixels the width may be 6 to 18 and the height 24 to 48, both ends included. The refused
  // boxes lie one pixel outside, apart from the empty one.
  for (box b : {box{12, 36, true}, box{6, 24, true}, box{18, 48, true}, box{5, 36, false}, box{19, 36, false},
                box{12, 23, false}, box{12, 49, false}, box{0, 0, false}}) {
    EXPECT_EQ(muslref_withinsizebounds(b.width, b.height, sp, 0), b.inside) << b.width << "x" << b.height;
  }
  // A fractional spacing counts: at 12.5 pixels 6 pixels is under 50 %.
  EXPECT_FALSE(muslref_withinsizebounds(6, 36, 12 * 1024 + 512, 0));
  // Large images and spacings do not overflow.
  EXPECT_FALSE(muslref_withinsizebounds(499, 499, 12 * 1024, 0));
  // 400 pixels are 100 % of this spacing and 1000 are 250 %, so both are inside.
  EXPECT_TRUE(muslref_withinsizebounds(400, 1000, 400 * 1024, 0));
}

TEST_F(MuslrefTest, ReadsTheOldSymbolFiles) {
  // The configuration asks for the old-style symbol files: the standard ones alone do not do.
  write("fssSTD", fssfile(samplefss()));
  write("nhSTD", nhfile(samplenh()));
  EXPECT_STREQ(load(), "Xrdomrdat");
  EXPECT_EQ(muslref_nofmain(), 0);
  std::vector<fsspatt> old = samplefss();
  // Cut to one record, so that a count of 1 can only come from this file and not from the standard
  // one, which holds three.
  old.resize(1);
  writeold(fssfile(old), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  EXPECT_EQ(muslref_nofmain(), 1);
  EXPECT_EQ(muslref_nofnhrefs(), 2);
}

TEST_F(MuslrefTest, DamagedMusicSymbolFilesAreRefused) {
  const std::string good = fssfile(samplefss());
  std::string zero, negative, toomany, countsmore = good, countsless = good;
  putword(zero, 0);
  putword(negative, -1);
  // Keeps the valid records behind the bad count, so the count is the only thing wrong.
  negative += good.substr(4);
  // 4097 whole records: the size matches the count, the count is too large.
  std::vector<fsspatt> many(4097);
  toomany = fssfile(many);
  // The count is stored low byte first, so changing byte 0 turns 3 into 4, and below into 2, while
  // the records stay as they were.
  countsmore[0] = 4;
  countsless[0] = 2;
  struct damaged {
    const char* what;
    std::string bytes;
  };
  // A zero byte is appended as a char, since the string literal "\0" would add nothing. Removing
  // 248 bytes takes off exactly one record, leaving a whole number of records that disagrees with
  // the count.
  for (const damaged& d : {damaged{"one byte short", good.substr(0, good.size() - 1)},
                           damaged{"one byte over", good + '\0'},
                           damaged{"one record short", good.substr(0, good.size() - 248)},
                           damaged{"empty", ""},
                           damaged{"count only", good.substr(0, 4)},
                           damaged{"zero count", zero},
                           damaged{"negative count", negative},
                           damaged{"count above 4096", toomany},
                           damaged{"count above the records", countsmore},
                           damaged{"count below the records", countsless}}) {
    // The notehead file is good in every round, yet no noteheads may be present afterwards: a
    // failure in the music-symbol file ends the load before they count.
    writeold(d.bytes, nhfile(samplenh()));
    EXPECT_STREQ(load(), "Xrdomrdat") << d.what;
    EXPECT_EQ(muslref_nofmain(), 0) << d.what;
    EXPECT_EQ(muslref_nofnhrefs(), 0) << d.what;
    // A refused file must not leave a partly filled block behind.
    EXPECT_EQ(sheapmem_blocksinuse(), sblocks_) << d.what;
  }
  // Missing.
  fs::remove(learned_ / "fssOLD");
  EXPECT_STREQ(load(), "Xrdomrdat");
  EXPECT_EQ(muslref_nofmain(), 0);
  // 4096 patterns are accepted.
  std::vector<fsspatt> most(4096);
  // Marks the last record, so that reading it back shows that the largest accepted file was taken
  // in to its end.
  most.back().fsstype = 161;
  writeold(fssfile(most), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  EXPECT_EQ(muslref_nofmain(), 4096);
  EXPECT_EQ(muslref_fsscodeofmref(4095), 161);
}

TEST_F(MuslrefTest, NoteheadFileFailureKeepsTheMusicPatterns) {
  const std::string good = nhfile(samplenh());
  std::string bigcount;
  putword(bigcount, 5000);
  struct damaged {
    const char* what;
    std::string bytes;
  };
  // The music-symbol file has a plausible count of 3, but its 748 bytes differ from the 616 that
  // three notehead records would need.
  for (const damaged& d : {damaged{"one byte short", good.substr(0, good.size() - 1)},
                           damaged{"one byte over", good + "x"}, damaged{"a music-symbol file", fssfile(samplefss())},
                           damaged{"count above 4096", bigcount}}) {
    writeold(fssfile(samplefss()), d.bytes);
    EXPECT_STREQ(load(), "Xrdomrdat") << d.what;
    // The music symbols are loaded first and survive the later failure, so an error tag from
    // muslref_init does not mean that nothing is loaded.
    EXPECT_EQ(muslref_nofmain(), 3) << d.what;
    EXPECT_EQ(muslref_fsscodeofmref(2), 1043) << d.what;
    EXPECT_EQ(muslref_nofnhrefs(), 0) << d.what;
  }
  fs::remove(learned_ / "nhOLD");
  EXPECT_STREQ(load(), "Xrdomrdat");
  EXPECT_EQ(muslref_nofmain(), 3);
  EXPECT_EQ(muslref_nofnhrefs(), 0);
}

TEST_F(MuslrefTest, TidyUpFreesAndForgets) {
  writeold(fssfile(samplefss()), nhfile(samplenh()));
  ASSERT_EQ(load(), nullptr);
  // One block for each of the two files. The same number after the second load shows that the
  // earlier blocks were freed and not just forgotten.
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_ + 2);
  // Loading again replaces what was loaded.
  ASSERT_EQ(load(), nullptr);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_ + 2);
  muslref_tidyup();
  EXPECT_EQ(muslref_nofmain(), 0);
  EXPECT_EQ(muslref_nofnhrefs(), 0);
  EXPECT_EQ(sheapmem_blocksinuse(), sblocks_);
  // With the count back at 0 even the first index is out of range, so a query fails its check
  // before it can reach freed memory.
  EXPECT_BREAKS_CHECK(muslref_fsscodeofmref(0));
  EXPECT_BREAKS_CHECK(muslref_categoryofnhref(0));
  // The loaded names are gone too.
  EXPECT_STREQ(muslref_shortnamefromfsstype(80), "??");
  muslref_tidyup();  // a second tidy-up is harmless
}

}  // namespace
}  // namespace enginetest
