// Voice assignment within one measure or a grand-staff pair, on measure records made by hand.
#include <string>
#include <vector>

#include "Code/Vendrel/intmath.h"
#include "Code/Vendrel/vendreltv.h"
#include "EngineTest.h"

namespace {

// The cases describe stems in short hand-written lists, turn them into measure records, run the
// voice assignment or a duration guess on them and compare the outcome. built.fill makes the
// records, the assignment writes start time, voice and time index back into those same records,
// and results prints them as one string in the order the stems were given. Because the calls write
// into the records, a case that uses the same measure twice fills it again first. Durations and
// times are fractions of a semibreve, so 1/4 is a crotchet.
struct stemspec {
  int column;
  int dir;  // 1 up, -1 down, 0 none
  int num, den;
  // Stems with the same number belong to one beamed group, and unbeamed stems each get a number of
  // their own.
  int beam;
  std::vector<int> heads;  // staff steps, highest first
  bool rest = false;
};

// Owns the stems that measure points at. A copy would still point into the first object's vector,
// so the cases pass it by reference or pointer.
struct built {
  std::vector<vendreltv_stem> stems;
  vendreltv_measure measure{};
  void fill(const std::vector<stemspec>& specs) {
    // Starts from zeroed records, so nothing that an earlier call assigned survives a second fill.
    stems.assign(specs.size(), vendreltv_stem{});
    for (std::size_t i = 0; i < specs.size(); ++i) {
      const stemspec& s = specs[i];
      vendreltv_stem& t = stems[i];
      t.rest = s.rest;
      t.column = s.column;
      t.stemdir = s.dir;
      t.duration = makeniffrat(s.num, s.den);
      t.tuplettransform = makeniffrat(1, 1);
      // Here -1 means no tuplet, and the 1/1 transform above leaves the written duration as it is.
      t.tupletid = -1;
      t.beamid = s.beam;
      t.nofheads = static_cast<int>(s.heads.size());
      for (int h = 0; h < t.nofheads; ++h) t.headsteps[h] = s.heads[static_cast<std::size_t>(h)];
      // The stem's tip lies seven steps beyond the outer head on its side: heads {4} with the stem
      // up give 11, and {2} with the stem down give -5. Without a stem it is the highest head, and
      // without heads it is 4.
      t.stemstep = s.heads.empty() ? 4 : (s.dir > 0 ? s.heads.front() + 7 : (s.dir < 0 ? s.heads.back() - 7 : s.heads.front()));
    }
    measure.count = static_cast<int>(stems.size());
    // Taken only after the vector has its final size, since resizing may move the storage.
    measure.stems = stems.data();
  }
};

std::string rat(niffrat r) {
  // Tested before the reduction, so an unplaced stem prints as a question mark and not as a
  // fraction.
  if (niffratisimpossible(r)) return "?";
  r = niffratreduce(r);
  return std::to_string(getniffrattop(r)) + "/" + std::to_string(getniffratbottom(r));
}

// "time@voice#index" of each stem.
std::string results(const built& b) {
  std::string out;
  for (const vendreltv_stem& s : b.stems) {
    if (!out.empty()) out += " ";
    out += rat(s.starttime) + "@" + std::to_string(s.voice) + "#" + std::to_string(s.timeindex);
  }
  return out;
}

// Every optional search of the assignment switched on.
constexpr int all4 = vendreltv_triplets | vendreltv_partialvoices | vendreltv_optimistic | vendreltv_overspill;

struct singlecase {
  const char* name;
  std::vector<stemspec> stems;
  int num, den;
  int flags;
  const char* expected;
};

class VoiceAssignTest : public enginetest::EngineTest {};

TEST_F(VoiceAssignTest, SingleMeasures) {
  // The expected text follows the order of the stems in the list, not their columns. In the second
  // case the stem at column 90 is listed after the one at 110, and both start at 0. In the fourth,
  // columns 110 and 121 count as one time, and the quaver goes to voice 1.
  const std::vector<singlecase> cases = {
      {"four crotchets, stems up",
       {{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 4, 1, {5}}, {310, 1, 1, 4, 2, {6}}, {410, 1, 1, 4, 3, {4}}},
       1, 1, all4, "0/1@0#0 1/4@0#1 1/2@0#2 3/4@0#3"},
      {"two voices of minims in chord columns: the higher voice is 0",
       {{110, 1, 1, 2, 0, {7}}, {90, -1, 1, 2, 1, {2}}, {310, 1, 1, 2, 2, {6}}, {290, -1, 1, 2, 3, {1}}},
       1, 1, all4, "0/1@0#0 0/1@1#0 1/2@0#1 1/2@1#1"},
      {"a whole-note rest alone in 3/4 lasts the bar",
       {{200, 0, 1, 1, 0, {4}, true}}, 3, 4, all4, "0/1@0#0"},
      {"stems 11 apart with a quaver the shorter share a time column",
       {{110, 1, 1, 8, 0, {4}}, {121, 1, 1, 4, 1, {5}}}, 1, 4, all4, "0/1@1#0 0/1@0#0"},
      {"stems that cannot fill the bar, partial voices off: one gathered voice from 0",
       {{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 4, 1, {5}}}, 1, 1, 0, "0/1@0#0 1/4@0#1"},
      {"partial voices, not optimistic, no full voice: gathering",
       {{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 2, 1, {5}}}, 1, 1, vendreltv_partialvoices, "0/1@0#0 1/4@0#1"},
      {"optimistic: an unclear atom is placed after the voices before it",
       {{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 4, 1, {5}}}, 1, 1, all4, "0/1@0#0 1/4@0#1"},
  };
  for (const singlecase& c : cases) {
    SCOPED_TRACE(c.name);
    built b;
    b.fill(c.stems);
    // A return of 0 means the measure was assigned. It is asserted because the results are only
    // worth comparing then.
    ASSERT_EQ(vendreltv_dosinglemeasure(&b.measure, makeniffrat(c.num, c.den), 4, c.flags), 0);
    EXPECT_EQ(results(b), c.expected);
  }
}

TEST_F(VoiceAssignTest, SixBeamedQuaversInTwoFourAreTwoTriplets) {
  built b;
  std::vector<stemspec> six;
  // One beam over six quavers. As written they last 6/8, more than the 2/4 bar. At two thirds each
  // lasts 1/12 and the six fill exactly 1/2.
  for (int i = 0; i < 6; ++i) six.push_back({110 + 40 * i, 1, 1, 8, 0, {4}});
  b.fill(six);
  ASSERT_EQ(vendreltv_dosinglemeasure(&b.measure, makeniffrat(2, 4), 4, all4), 0);
  EXPECT_EQ(results(b), "0/1@0#0 1/12@0#1 1/6@0#2 1/4@0#3 1/3@0#4 5/12@0#5");
  for (int i = 0; i < 6; ++i) {
    // Stems 0 to 2 belong to tuplet 0 and stems 3 to 5 to tuplet 1.
    EXPECT_EQ(b.stems[static_cast<std::size_t>(i)].tupletid, i / 3);
    EXPECT_EQ(b.stems[static_cast<std::size_t>(i)].tuplettransform, maketwothirdsniffrat());
  }
  // Without the triplet search the same quavers fill only 3/4 of the bar: no triplets.
  b.fill(six);
  ASSERT_EQ(vendreltv_dosinglemeasure(&b.measure, makeniffrat(2, 4), 4, 0), 0);
  EXPECT_EQ(b.stems[3].tupletid, -1);
  EXPECT_EQ(b.stems[3].tuplettransform, makeniffrat(1, 1));
}

TEST_F(VoiceAssignTest, StemlessChordsInOneColumnTakeOppositeDirections) {
  built b;
  b.fill({{100, 0, 1, 1, 0, {6}}, {100, 0, 1, 1, 1, {1}}});
  ASSERT_EQ(vendreltv_dosinglemeasure(&b.measure, makeniffrat(1, 1), 4, all4), 0);
  // The assignment also writes the direction it chose into stems given without one. The higher
  // chord turns up and takes voice 0.
  EXPECT_EQ(b.stems[0].stemdir, 1);
  EXPECT_EQ(b.stems[1].stemdir, -1);
  EXPECT_EQ(results(b), "0/1@0#0 0/1@1#0");
}

TEST_F(VoiceAssignTest, InvalidRecordsAssignNothing) {
  vendreltv_measure none{0, nullptr};
  vendreltv_stem one{};
  // The stem pointer is valid here, so it is the count alone that makes the record invalid.
  vendreltv_measure negative{-1, &one};
  EXPECT_NE(vendreltv_dosinglemeasure(nullptr, makeniffrat(1, 1), 4, all4), 0);
  EXPECT_NE(vendreltv_dosinglemeasure(&none, makeniffrat(1, 1), 4, all4), 0);
  EXPECT_NE(vendreltv_dosinglemeasure(&negative, makeniffrat(1, 1), 4, all4), 0);
  // Unlike the call for a single measure, the one for a pair returns 0 even when neither staff has
  // a usable record.
  EXPECT_EQ(vendreltv_dograndstaffmeasure(&negative, &none, makeniffrat(1, 1), 4, all4), 0);
  // Set to the impossible value first, so the check after the failed guess also shows that no
  // duration was put there.
  niffrat out = impossibleniffrat();
  EXPECT_FALSE(vendreltv_guessmeasureduration(&none, &out));
  EXPECT_TRUE(niffratisimpossible(out));
}

TEST_F(VoiceAssignTest, GrandStaffPairsNumberTheLowerVoicesFromFour) {
  built up, low;
  up.fill({{110, 1, 1, 2, 0, {4}}, {310, 1, 1, 2, 1, {4}}});
  low.fill({{110, 1, 1, 2, 0, {4}}, {310, 1, 1, 2, 1, {4}}});
  ASSERT_EQ(vendreltv_dograndstaffmeasure(&up.measure, &low.measure, makeniffrat(1, 1), 4, all4), 0);
  EXPECT_EQ(results(up), "0/1@0#0 1/2@0#1");
  // The lower staff's voices start at 4, while its time indexes start from 0 just as the upper
  // staff's do.
  EXPECT_EQ(results(low), "0/1@4#0 1/2@4#1");
}

TEST_F(VoiceAssignTest, TwoFullMeasuresOfUnbeamedStemsAreAllPlaced) {
  // 100 unbeamed semiquavers a measure, stems up: 200 atoms, each measure one voice of 100/16.
  built up, low;
  std::vector<stemspec> stems;
  // Columns 30 apart are separate times, and the beam number i keeps every stem out of a group
  // with its neighbours.
  for (int i = 0; i < vendreltv_maxstems; ++i) stems.push_back({110 + 30 * i, 1, 1, 16, i, {4}});
  up.fill(stems);
  low.fill(stems);
  ASSERT_EQ(vendreltv_dograndstaffmeasure(&up.measure, &low.measure, makeniffrat(100, 16), 4, all4), 0);
  for (const built* b : {&up, &low})
    for (int i = 0; i < vendreltv_maxstems; ++i) {
      const vendreltv_stem& s = b->stems[static_cast<std::size_t>(i)];
      EXPECT_EQ(s.timeindex, i);
      // Both sides are reduced before comparing, so 4/16 and 1/4 count as equal.
      EXPECT_EQ(rat(s.starttime), rat(makeniffrat(i, 16))) << i;
      EXPECT_EQ(s.voice, b == &up ? 0 : 4) << i;
    }
}

TEST_F(VoiceAssignTest, BeamedGroupBeyondFortyStemsLeavesTheRestUnplaced) {
  built b;
  std::vector<stemspec> stems;
  for (int i = 0; i < 45; ++i) stems.push_back({110 + 20 * i, 1, 1, 32, 0, {4}});
  b.fill(stems);
  // The bar holds exactly 40 of the 45 demisemiquavers, so the last stem placed has index 39 and
  // starts at 39/32.
  ASSERT_EQ(vendreltv_dosinglemeasure(&b.measure, makeniffrat(40, 32), 4, vendreltv_partialvoices), 0);
  EXPECT_EQ(rat(b.stems[39].starttime), "39/32");
  EXPECT_EQ(b.stems[39].voice, 0);
  // An unplaced stem keeps an impossible start time and voice -1.
  EXPECT_TRUE(niffratisimpossible(b.stems[40].starttime));
  EXPECT_EQ(b.stems[44].voice, -1);
}

struct guesscase {
  const char* name;
  std::vector<stemspec> stems;
  const char* measure;  // vendreltv_guessmeasureduration
  const char* partial;  // vendreltv_guesspartialtime against 4/4
};

TEST_F(VoiceAssignTest, DurationGuesses) {
  const std::vector<guesscase> cases = {
      {"three crotchets", {{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 4, 1, {4}}, {310, 1, 1, 4, 2, {4}}}, "3/4", "3/4"},
      {"an upbeat crotchet", {{110, 1, 1, 4, 0, {4}}}, "1/4", "1/4"},
      {"two voices: up minims over a down semibreve",
       {{110, 1, 1, 2, 0, {6}}, {90, -1, 1, 1, 1, {1}}, {310, 1, 1, 2, 2, {6}}},
       "1/1", "1/1"},
      {"five crotchets against 4/4", {{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 4, 1, {4}}, {310, 1, 1, 4, 2, {4}},
                                       {410, 1, 1, 4, 3, {4}}, {510, 1, 1, 4, 4, {4}}},
       "5/4", "1/1"},
  };
  for (const guesscase& c : cases) {
    SCOPED_TRACE(c.name);
    built b;
    b.fill(c.stems);
    niffrat out;
    ASSERT_TRUE(vendreltv_guessmeasureduration(&b.measure, &out));
    EXPECT_EQ(rat(out), c.measure);
    b.fill(c.stems);
    // Guessed on freshly filled records and against a full bar of 1/1, which caps the answer: five
    // crotchets give 5/4 above but 1/1 here.
    ASSERT_TRUE(vendreltv_guesspartialtime(&b.measure, makeniffrat(1, 1), &out));
    EXPECT_EQ(rat(out), c.partial);
  }
  // A pair sharing no time column adds its guesses; sharing one takes the larger.
  built up, low;
  up.fill({{110, 1, 1, 4, 0, {4}}});
  low.fill({{310, 1, 1, 4, 0, {4}}, {410, 1, 1, 4, 1, {4}}});
  niffrat out;
  ASSERT_TRUE(vendreltv_gs_guesspartialtime(&up.measure, &low.measure, makeniffrat(1, 1), &out));
  // No column is shared, so the second staff follows the first: 1/4 and 2/4 add up to 3/4.
  EXPECT_EQ(rat(out), "3/4");
  low.fill({{110, 1, 1, 4, 0, {4}}, {210, 1, 1, 4, 1, {4}}});
  up.fill({{110, 1, 1, 4, 0, {4}}});
  ASSERT_TRUE(vendreltv_gs_guesspartialtime(&up.measure, &low.measure, makeniffrat(1, 1), &out));
  // Both staves now have a stem at column 110, so they sound together and the longer guess, 2/4,
  // wins.
  EXPECT_EQ(rat(out), "1/2");
}

}  // namespace
