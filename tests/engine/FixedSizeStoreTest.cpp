// The fixed-size symbol store: storing, removal, lists, predicates and type conversions.
#include <gtest/gtest.h>

#include <vector>

#include "Code/Vendrel/fxdszsym.h"
#include "Code/Vendrel/mocgcalc.h"
#include "EngineTest.h"

namespace {

using enginetest::EngineTest;

// Exercises a store of fixed-size symbol records in which a record is known by the index returned
// when it was stored. The tests put in records whose box, type, cost and focus position they know,
// then query them by index; what a record answers follows mostly from its type number. Removal
// marks a record without shifting the others, so indices held elsewhere stay valid. The store
// outlives a single test object, so the teardown empties it before the engine's own teardown, and
// tests can count on the first index being 0.
class FixedSizeStoreTest : public EngineTest {
 protected:
  void TearDown() override {
    fxdszsym_tidyup();
    EngineTest::TearDown();
  }
  // For tests where only the type matters: box, cost 100 and focus position 25 are fixed. The
  // result is the new record's index, which the queries take, not the type.
  static int store(int type) { return fxdszsym_storeclassification(10, 20, 30, 40, type, 100, 25); }
};

TEST_F(FixedSizeStoreTest, StoresRecordsInOrderAndReadsThemBack) {
  EXPECT_EQ(fxdszsym_nofsymbols(), 0);
  // The arguments are four box values, then type, cost and focus position. They differ within each
  // record, so a mixed-up field would show.
  EXPECT_EQ(fxdszsym_storeclassification(1, 2, 3, 4, 90, 512, 3), 0);
  EXPECT_EQ(fxdszsym_storeclassification(5, 6, 7, 8, 140, 77, 7), 1);
  EXPECT_EQ(fxdszsym_nofsymbols(), 2);
  int box[4];
  fxdszsym_getboxofsymbol(1, box);
  EXPECT_EQ(std::vector<int>(box, box + 4), (std::vector<int>{5, 6, 7, 8}));
  EXPECT_EQ(fxdszsym_gettypeofsymbol(0), 90);
  EXPECT_EQ(fxdszsym_getcomparablecost(0), 512);
  EXPECT_EQ(fxdszsym_getfocusposnofaccidental(0), 3);
  EXPECT_EQ(fxdszsym_getfocusposnofaccidental(1), 7);
  EXPECT_FALSE(fxdszsym_shapesisdeleted(1));
}

TEST_F(FixedSizeStoreTest, GrowsPastItsFirstRoomAndKeepsEveryRecord) {
  // The types cycle through 40 to 46, so a record's index predicts its contents. The assertion
  // stops at the first wrong index, since the reads below rely on index and loop counter being
  // equal.
  for (int i = 0; i < 2500; ++i) ASSERT_EQ(fxdszsym_storeclassification(i, i + 1, i + 2, i + 3, 40 + i % 7, i, i), i);
  EXPECT_EQ(fxdszsym_nofsymbols(), 2500);
  // Besides the first and last record, these are the indices on either side of 1000 and 2000, to
  // show that growing loses or shifts nothing there.
  for (int i : {0, 999, 1000, 1999, 2000, 2499}) {
    int box[4];
    fxdszsym_getboxofsymbol(i, box);
    EXPECT_EQ(box[0], i);
    EXPECT_EQ(box[3], i + 3);
    EXPECT_EQ(fxdszsym_gettypeofsymbol(i), 40 + i % 7);
  }
  fxdszsym_tidyup();
  EXPECT_EQ(fxdszsym_nofsymbols(), 0);
  EXPECT_EQ(store(90), 0);  // usable again after the tidy-up
}

TEST_F(FixedSizeStoreTest, BadIndicesBreakChecks) {
  // With one record stored only index 0 is valid, so 1 is the first index past the end.
  store(90);
  EXPECT_BREAKS_CHECK(fxdszsym_gettypeofsymbol(1));
  EXPECT_BREAKS_CHECK(fxdszsym_gettypeofsymbol(-1));
  EXPECT_BREAKS_CHECK(fxdszsym_isaccidental(1));
  EXPECT_BREAKS_CHECK(fxdszsym_isakeytimeclef(-1));
  EXPECT_BREAKS_CHECK(fxdszsym_remove(1));
  EXPECT_BREAKS_CHECK(fxdszsym_shapesisdeleted(1));
  EXPECT_BREAKS_CHECK(fxdszsym_nofdotsonrest(5));
  EXPECT_BREAKS_CHECK(fxdszsym_numberoftuplet(5));
}

TEST_F(FixedSizeStoreTest, RemovedRecordKeepsItsIndexButAnswersNothing) {
  const int rest = store(43);
  const int tuplet = store(353);
  const int accid = store(90);
  fxdszsym_remove(rest);
  fxdszsym_remove(tuplet);
  EXPECT_TRUE(fxdszsym_shapesisdeleted(rest));
  EXPECT_EQ(fxdszsym_nofsymbols(), 3);
  // Once a record is removed, the yes/no queries say no and the number queries give a neutral
  // value (-1 for the tuplet, 0 for dots), whereas reading its type or cost, or adding a dot,
  // breaks a check.
  EXPECT_FALSE(fxdszsym_isarest(rest));
  EXPECT_FALSE(fxdszsym_isconfusablewithtext(rest));
  EXPECT_FALSE(fxdszsym_istupletnumber(tuplet));
  EXPECT_EQ(fxdszsym_numberoftuplet(tuplet), -1);
  EXPECT_EQ(fxdszsym_nofdotsonrest(rest), 0);
  EXPECT_BREAKS_CHECK(fxdszsym_gettypeofsymbol(rest));
  EXPECT_BREAKS_CHECK(fxdszsym_getcomparablecost(rest));
  EXPECT_BREAKS_CHECK(fxdszsym_adddottorest(rest));
  EXPECT_EQ(fxdszsym_gettypeofsymbol(accid), 90);
  EXPECT_EQ(store(92), 3);  // indices are never reused
}

// Accepts every index, so whatever is absent from the resulting list was left out by the list
// maker itself.
bool anything(int) { return true; }

TEST_F(FixedSizeStoreTest, ListHoldsLiveMatchingRecordsInAscendingOrder) {
  for (int type : {90, 43, 91, 80, 96, 150}) store(type);
  // Index 2 (type 91) would count as an accidental, so its absence from both lists is due to the
  // removal alone.
  fxdszsym_remove(2);
  int* list = nullptr;
  const int n = fxdszsym_makelist(fxdszsym_isaccidental, &list);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(std::vector<int>(list, list + n), (std::vector<int>{0, 4}));
  // The list belongs to the caller, who must free it before the pointer is reused for the next
  // one.
  heapmem_free(&list);
  const int all = fxdszsym_makelist(anything, &list);
  EXPECT_EQ(std::vector<int>(list, list + all), (std::vector<int>{0, 1, 3, 4, 5}));
  heapmem_free(&list);
}

// Which predicates hold for a type.
enum : unsigned {
  // One bit per predicate lets a single comparison check both the predicates that must hold and
  // those that must not.
  EXPR = 1u << 0, NOTEFLAG = 1u << 1, REST = 1u << 2, LONGREST = 1u << 3, REPDOT = 1u << 4,
  DYNAMIC = 1u << 5, FLOW = 1u << 6, FLOATING = 1u << 7, TUPLET = 1u << 8, CLEF = 1u << 9,
  KEYSIG = 1u << 10, ACCID = 1u << 11, AUGDOT = 1u << 12, KEYTIMECLEF = 1u << 13, TEXTLIKE = 1u << 14,
};

unsigned predicatesof(int i) {
  unsigned m = 0;
  if (fxdszsym_isexpression(i)) m |= EXPR;
  if (fxdszsym_isanoteflag(i)) m |= NOTEFLAG;
  if (fxdszsym_isarest(i)) m |= REST;
  if (fxdszsym_isalongrest(i)) m |= LONGREST;
  if (fxdszsym_isrepeatdot(i)) m |= REPDOT;
  if (fxdszsym_isdynamic(i)) m |= DYNAMIC;
  if (fxdszsym_isflowcontrol(i)) m |= FLOW;
  if (fxdszsym_isfloatingsymbol(i)) m |= FLOATING;
  if (fxdszsym_istupletnumber(i)) m |= TUPLET;
  if (fxdszsym_isclef(i)) m |= CLEF;
  if (fxdszsym_iskeysig(i)) m |= KEYSIG;
  if (fxdszsym_isaccidental(i)) m |= ACCID;
  if (fxdszsym_isaugdot(i)) m |= AUGDOT;
  if (fxdszsym_isakeytimeclef(i)) m |= KEYTIMECLEF;
  if (fxdszsym_isconfusablewithtext(i)) m |= TEXTLIKE;
  return m;
}

TEST_F(FixedSizeStoreTest, PredicatesFollowTheTypeRanges) {
  const struct {
    int type;
    unsigned expected;
  } cases[] = {
      {40, REST | LONGREST | TEXTLIKE}, {42, REST | LONGREST | TEXTLIKE}, {43, REST | TEXTLIKE},
      {46, REST | TEXTLIKE}, {47, 0}, {700, REST | TEXTLIKE}, {716, REST | TEXTLIKE}, {726, REST | TEXTLIKE},
      {707, 0}, {50, TEXTLIKE}, {51, TEXTLIKE}, {61, NOTEFLAG}, {63, NOTEFLAG}, {64, 0}, {71, NOTEFLAG},
      {73, NOTEFLAG}, {74, 0}, {80, CLEF | KEYTIMECLEF}, {82, CLEF | KEYTIMECLEF}, {83, 0},
      {90, ACCID | TEXTLIKE}, {96, ACCID | TEXTLIKE}, {97, 0}, {100, EXPR | TEXTLIKE},
      {110, EXPR | TEXTLIKE}, {111, 0}, {119, 0}, {120, EXPR | TEXTLIKE}, {122, EXPR | TEXTLIKE},
      {130, FLOW}, {135, FLOW}, {136, 0}, {140, REPDOT}, {150, AUGDOT}, {160, FLOATING},
      {162, FLOATING}, {163, 0}, {170, FLOATING}, {174, FLOATING}, {300, DYNAMIC | TEXTLIKE},
      {316, DYNAMIC | TEXTLIKE}, {317, 0}, {351, 0}, {352, TUPLET | TEXTLIKE}, {356, TUPLET | TEXTLIKE},
      {357, 0}, {404, 0}, {490, KEYTIMECLEF}, {491, KEYTIMECLEF}, {500, KEYSIG | KEYTIMECLEF},
      {507, KEYSIG | KEYTIMECLEF}, {508, 0}, {510, KEYSIG | KEYTIMECLEF}, {517, KEYSIG | KEYTIMECLEF},
      {518, 0}, {1000, 0}, {1001, KEYTIMECLEF}, {1999, KEYTIMECLEF},
  };
  // The cases sit mainly at the ends of type ranges and just outside them: 96 is still an
  // accidental, 97 matches nothing.
  for (const auto& c : cases) {
    const int i = store(c.type);
    EXPECT_EQ(predicatesof(i), c.expected) << "type " << c.type;
  }
}

TEST_F(FixedSizeStoreTest, SymbolCodeRange) {
  EXPECT_FALSE(fxdszsym_typeisfss(31));
  EXPECT_TRUE(fxdszsym_typeisfss(32));
  EXPECT_TRUE(fxdszsym_typeisfss(1999));
  EXPECT_FALSE(fxdszsym_typeisfss(2000));
  // This flag test is wider than the store's own predicate: 64 and 74 count as flags here, yet
  // match no predicate in the table above.
  EXPECT_TRUE(mocgcalc_typeisflag(64));
  EXPECT_TRUE(mocgcalc_typeisflag(74));
  EXPECT_FALSE(mocgcalc_typeisflag(65));
  EXPECT_EQ(mocgcalc_nflagsinsymbol(62), 2);
  EXPECT_EQ(mocgcalc_nflagsinsymbol(74), 4);
  EXPECT_BREAKS_CHECK(mocgcalc_nflagsinsymbol(70));
}

TEST_F(FixedSizeStoreTest, KeySignatureCodes) {
  // Codes from 500 count upwards and those from 510 downwards: 503 gives 3, 512 gives -2. Both 500
  // and 510 give 0, and 508 lies in the gap between the ranges.
  EXPECT_EQ(fxdszsym_keysigcode(500), 0);
  EXPECT_EQ(fxdszsym_keysigcode(503), 3);
  EXPECT_EQ(fxdszsym_keysigcode(507), 7);
  EXPECT_EQ(fxdszsym_keysigcode(510), 0);
  EXPECT_EQ(fxdszsym_keysigcode(512), -2);
  EXPECT_EQ(fxdszsym_keysigcode(517), -7);
  EXPECT_BREAKS_CHECK(fxdszsym_keysigcode(508));
  EXPECT_BREAKS_CHECK(fxdszsym_keysigcode(90));
}

TEST_F(FixedSizeStoreTest, TimeSignatureValues) {
  const struct {
    int type, num, den, issymbol;
  } cases[] = {{490, 4, 4, 1}, {491, 2, 2, 1}, {1043, 4, 8, 0}, {1062, 6, 4, 0}, {1032, 3, 4, 0}, {1001, 0, 2, 0}, {1120, 12, 1, 0}};
  for (const auto& c : cases) {
    // No case expects -1, so an output left unwritten fails the comparison.
    int num = -1, den = -1, sym = -1;
    fxdszsym_timesigvalues(c.type, &num, &den, &sym);
    EXPECT_EQ(num, c.num) << c.type;
    EXPECT_EQ(den, c.den) << c.type;
    EXPECT_EQ(sym, c.issymbol) << c.type;
  }
  int num, den, sym;
  EXPECT_BREAKS_CHECK(fxdszsym_timesigvalues(1000, &num, &den, &sym));
  EXPECT_BREAKS_CHECK(fxdszsym_timesigvalues(492, &num, &den, &sym));
  EXPECT_BREAKS_CHECK(fxdszsym_timesigvalues(2000, &num, &den, &sym));
}

TEST_F(FixedSizeStoreTest, DotsOnRests) {
  const int rest = store(44);
  EXPECT_EQ(fxdszsym_nofdotsonrest(rest), 0);
  // Dots are kept in the type itself: 44 becomes 704, then 714, with the last digit still naming
  // the rest.
  fxdszsym_adddottorest(rest);
  EXPECT_EQ(fxdszsym_gettypeofsymbol(rest), 704);
  EXPECT_EQ(fxdszsym_nofdotsonrest(rest), 1);
  fxdszsym_adddottorest(rest);
  EXPECT_EQ(fxdszsym_gettypeofsymbol(rest), 714);
  EXPECT_EQ(fxdszsym_nofdotsonrest(rest), 2);
  fxdszsym_adddottorest(rest);  // no third dot
  EXPECT_EQ(fxdszsym_gettypeofsymbol(rest), 714);
  EXPECT_EQ(fxdszsym_nofdotsonrest(rest), 2);

  const int triple = store(726);
  EXPECT_EQ(fxdszsym_nofdotsonrest(triple), 3);
  // A rest stored with three dots refuses another by breaking a check, unlike the two-dot rest
  // above, which is silently left as it is.
  EXPECT_BREAKS_CHECK(fxdszsym_adddottorest(triple));
  const int flag = store(61);
  EXPECT_BREAKS_CHECK(fxdszsym_adddottorest(flag));
  EXPECT_BREAKS_CHECK(fxdszsym_nofdotsonrest(flag));
}

TEST_F(FixedSizeStoreTest, TupletNumbers) {
  EXPECT_EQ(fxdszsym_numberoftuplet(store(352)), 2);
  EXPECT_EQ(fxdszsym_numberoftuplet(store(354)), 4);
  EXPECT_EQ(fxdszsym_numberoftuplet(store(356)), 6);
  // The record exists and is live, so the check breaks because of its type; a removed tuplet would
  // give -1 instead.
  const int other = store(357);
  EXPECT_BREAKS_CHECK(fxdszsym_numberoftuplet(other));
}

}  // namespace
