/*
 * Pins down the fraction arithmetic used for beat positions, then two things built on it: time
 * signatures and staff records. A beat count reduces what it is given or computes, apart from zero
 * and values set explicitly, so the checks look at the stored numerator and denominator as well as
 * at equality. A time signature is a beat count too, but it keeps its figures, compares them
 * exactly and converts to its own codes. Staff records carry both kinds of value, a list of bars
 * and the owning link to the next record.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Code/FileExporting/BeatCounter.h"
#include "document/NiffWriterError.h"
#include "Code/FileExporting/StaffInfo.h"

using FileExporting::CTimeSig;

namespace {

// Compares the stored pair, not the value: operator== treats 2/8 and 1/4 as equal, so it could not
// show whether a result was reduced. Each message prints the other half of the fraction.
void ExpectFraction(const CBeatCounter& c, int32_t n, int32_t d) {
  EXPECT_EQ(c.GetNumerator(), n) << "denominator " << c.GetDenominator();
  EXPECT_EQ(c.GetDenominator(), d) << "numerator " << c.GetNumerator();
}

RATIONAL AsRational(const CBeatCounter& c) { return c; }

}  // namespace

TEST(BeatCounterTest, ConstructionReducesExceptZero) {
  ExpectFraction(CBeatCounter(), 0, 1);
  ExpectFraction(CBeatCounter(2, 8), 1, 4);
  ExpectFraction(CBeatCounter(12, 18), 2, 3);
  ExpectFraction(CBeatCounter(-6, 8), -3, 4);
  ExpectFraction(CBeatCounter(7, 7), 1, 1);
  ExpectFraction(CBeatCounter(5, 3), 5, 3);

  // Zero keeps the denominator it was given, here 128, and still equals 0/1 and tests false,
  // because only the numerator decides.
  const CBeatCounter zero(0, 128);
  ExpectFraction(zero, 0, 128);
  EXPECT_FALSE(zero);
  EXPECT_EQ(zero, CBeatCounter(0, 1));
  EXPECT_FALSE(CBeatCounter());
  EXPECT_TRUE(CBeatCounter(1, 128));
  EXPECT_TRUE(CBeatCounter(-1, 1));  // the timing code's "invalid" is not zero
}

TEST(BeatCounterTest, CopyAndExplicitValuesAreNotReduced) {
  CBeatCounter c;
  // SetExplicit stores the pair as given and copies preserve it; Set with the same figures divides
  // out the common factor 4 and leaves 1/4.
  c.SetExplicit(4, 16);
  ExpectFraction(c, 4, 16);
  const CBeatCounter copy(c);
  ExpectFraction(copy, 4, 16);
  CBeatCounter assigned;
  assigned = c;
  ExpectFraction(assigned, 4, 16);
  c.Set(4, 16);
  ExpectFraction(c, 1, 4);
}

TEST(BeatCounterTest, ArithmeticReducesResults) {
  ExpectFraction(CBeatCounter(1, 3) + CBeatCounter(1, 4), 7, 12);
  ExpectFraction(CBeatCounter(3, 4) - CBeatCounter(3, 4), 0, 4);  // a zero keeps its denominator
  ExpectFraction(CBeatCounter(1, 4) / 2, 1, 8);
  ExpectFraction(CBeatCounter(1, 8) + CBeatCounter(1, 8), 1, 4);
  ExpectFraction(CBeatCounter(1, 4) - CBeatCounter(3, 8), -1, 8);
  ExpectFraction(CBeatCounter(3, 8) * CBeatCounter(2, 3), 1, 4);
  ExpectFraction(CBeatCounter(3, 4) / CBeatCounter(3, 8), 2, 1);
  // The sign ends up in the numerator even when the divisor is negative, so the denominator stays
  // positive.
  ExpectFraction(CBeatCounter(1, 4) / CBeatCounter(-1, 2), -1, 2);
  ExpectFraction(CBeatCounter(3, 4) / -3, -1, 4);
  ExpectFraction(CBeatCounter(2, 3) / 4, 1, 6);

  // The operators leave their operands alone.
  const CBeatCounter a(1, 2), b(1, 3);
  const CBeatCounter sum = a + b;
  ExpectFraction(sum, 5, 6);
  ExpectFraction(a, 1, 2);
  ExpectFraction(b, 1, 3);

  // The in-place forms run as one chain, each starting from the previous result: 1/2 + 1/6 = 2/3,
  // - 1/6 = 1/2, * 3 = 3/2, / (3/4) = 2/1, / 8 = 1/4. A wrong step therefore upsets the later ones
  // as well.
  CBeatCounter in(1, 2);
  in.Add(CBeatCounter(1, 6));
  ExpectFraction(in, 2, 3);
  in.Subtract(CBeatCounter(1, 6));
  ExpectFraction(in, 1, 2);
  in.Multiply(CBeatCounter(3, 1));
  ExpectFraction(in, 3, 2);
  in.Divide(CBeatCounter(3, 4));
  ExpectFraction(in, 2, 1);
  in.Divide(8);
  ExpectFraction(in, 1, 4);
}

TEST(BeatCounterTest, ComparisonMakesDenominatorsCompatible) {
  const CBeatCounter quarter(1, 4), eighth(1, 8);
  CBeatCounter twoEighths;
  twoEighths.SetExplicit(2, 8);
  // Compare returns a code, not a signed difference: 0 for equal, 1 when the object is the smaller
  // one, 2 when it is the larger.
  EXPECT_EQ(quarter.Compare(twoEighths), 0);
  EXPECT_EQ(eighth.Compare(quarter), 1);
  EXPECT_EQ(quarter.Compare(eighth), 2);
  EXPECT_EQ(CBeatCounter(-1, 1).Compare(CBeatCounter()), 1);

  EXPECT_TRUE(quarter == twoEighths);
  EXPECT_FALSE(quarter != twoEighths);
  EXPECT_TRUE(eighth < quarter);
  EXPECT_FALSE(quarter < quarter);
  EXPECT_TRUE(quarter <= twoEighths);
  EXPECT_TRUE(eighth <= quarter);
  EXPECT_FALSE(quarter <= eighth);
  EXPECT_TRUE(quarter > eighth);
  EXPECT_FALSE(eighth > quarter);
  EXPECT_TRUE(quarter >= twoEighths);
  EXPECT_FALSE(eighth >= quarter);
  // Over the common denominator 24 this is 16 against 15, so comparing numerators or denominators
  // alone would not settle it.
  EXPECT_TRUE(CBeatCounter(2, 3) > CBeatCounter(5, 8));
}

TEST(BeatCounterTest, StaticHelpers) {
  // The first argument is the divisor, so the order matters. Zero counts as a multiple of 5.
  EXPECT_TRUE(CBeatCounter::DividesInto(4, 12));
  EXPECT_FALSE(CBeatCounter::DividesInto(12, 4));
  EXPECT_FALSE(CBeatCounter::DividesInto(3, 8));
  EXPECT_TRUE(CBeatCounter::DividesInto(5, 0));

  EXPECT_EQ(CBeatCounter::FindLowestCommonDenominator(4, 6), 12);
  EXPECT_EQ(CBeatCounter::FindLowestCommonDenominator(8, 4), 8);
  EXPECT_EQ(CBeatCounter::FindLowestCommonDenominator(3, 128), 384);
  EXPECT_EQ(CBeatCounter::FindLowestCommonDenominator(1, 1), 1);

  // Both arguments are rewritten in place and left unreduced: with 12 as common denominator, 1/6
  // becomes 2/12 and 3/4 becomes 9/12.
  CBeatCounter x(1, 6), y(3, 4);
  CBeatCounter::MakeCompatible(x, y);
  ExpectFraction(x, 2, 12);
  ExpectFraction(y, 9, 12);
}

TEST(BeatCounterTest, ChangeDenominatorOnlyToAMultiple) {
  CBeatCounter c(3, 8);
  c.ChangeDenominator(32);
  ExpectFraction(c, 12, 32);
  c.ChangeDenominator(12);  // 32 does not divide 12
  ExpectFraction(c, 12, 32);
  // Zero needs its own refusal: DividesInto accepts 0 as a multiple, and a change to it would
  // leave a fraction with no value.
  c.ChangeDenominator(0);
  ExpectFraction(c, 12, 32);
  CBeatCounter zero;
  zero.ChangeDenominator(128);
  ExpectFraction(zero, 0, 128);
}

TEST(BeatCounterTest, RationalTruncatesToSixteenBits) {
  const CBeatCounter c(3, 8);
  RATIONAL r;
  c.Get(&r);
  EXPECT_EQ(r.numerator, 3);
  EXPECT_EQ(r.denominator, 8);
  const RATIONAL viaOperator = AsRational(c);
  EXPECT_EQ(viaOperator.numerator, 3);
  EXPECT_EQ(viaOperator.denominator, 8);
  EXPECT_EQ(RationalAsUInt32(r), 0x00080003u);  // numerator in the low half

  CBeatCounter wide;
  // Get keeps the low sixteen bits of each half: 0x12345 loses its leading 1, while -1 is still -1
  // in sixteen bits.
  wide.SetExplicit(0x12345, -1);
  wide.Get(&r);
  EXPECT_EQ(r.numerator, 0x2345);
  EXPECT_EQ(r.denominator, -1);
}

TEST(BeatCounterTest, BadValuesThrowTheDataError) {
  // Runs the operation and accepts nothing but a CNiffWriterError with class 0 and reason 0.
  // Returning normally is reported as a failure, and an exception of another type leaves the
  // lambda and fails the test.
  auto expectDataError = [](auto operation) {
    try {
      operation();
      ADD_FAILURE() << "no error thrown";
    } catch (const CNiffWriterError& e) {
      EXPECT_EQ(e.GetClass(), 0);
      EXPECT_EQ(e.GetReason(), 0);
    }
  };
  expectDataError([] { CBeatCounter(1, 4) / 0; });
  expectDataError([] { CBeatCounter(1, 4) / CBeatCounter(); });
  // SetExplicit takes the zero denominator without complaint; the error comes only when the
  // comparison needs a common denominator.
  expectDataError([] {
    CBeatCounter zeroDenominator;
    zeroDenominator.SetExplicit(1, 0);
    (void)(zeroDenominator < CBeatCounter(1, 4));
  });
  expectDataError([] { CBeatCounter::FindLowestCommonDenominator(-4, 4); });
  // A common denominator beyond 32 bits fails as soon as the search leaves that range.
  expectDataError([] { CBeatCounter::FindLowestCommonDenominator(2147483647, 2147483646); });
  // The common denominator would be 4294967294, too large for int32_t, so even a comparison can
  // throw.
  expectDataError([] { (void)(CBeatCounter(1, 2147483647) < CBeatCounter(1, 2)); });
  expectDataError([] { CBeatCounter(std::numeric_limits<int32_t>::max(), 1) + CBeatCounter(1, 1); });
  // 65537 squared is 4295098369; wrapped to 32 bits it would pass for the plausible value 131073.
  expectDataError([] { CBeatCounter(65537, 1) * CBeatCounter(65537, 1); });
}

TEST(TimeSigTest, KeepsItsFiguresAndComparesThemExactly) {
  const CTimeSig standard;
  ExpectFraction(standard, 4, 4);
  EXPECT_FALSE(standard.GetSymbol());

  // Construction, Set and an explicit Simplify all leave 6/8 alone, where a plain beat count would
  // turn it into 3/4.
  CTimeSig sixEight(6, 8, false);
  ExpectFraction(sixEight, 6, 8);
  sixEight.Set(6, 8, false);
  ExpectFraction(sixEight, 6, 8);
  sixEight.Simplify();
  ExpectFraction(sixEight, 6, 8);
  EXPECT_EQ(sixEight.Compare(CTimeSig(6, 8, true)), 0);  // the symbol takes no part
  // Different figures give 3, a code outside the 0, 1 and 2 seen for beat counts, even though both
  // bars last equally long.
  EXPECT_EQ(sixEight.Compare(CTimeSig(3, 4, false)), 3);
  EXPECT_TRUE(sixEight == CTimeSig(6, 8, false));
  EXPECT_TRUE(sixEight != CTimeSig(3, 4, false));
  EXPECT_TRUE(CTimeSig(2, 4, false) != CTimeSig(4, 8, false));
  // As beat counts, 6/8 and 3/4 are bars of the same length.
  EXPECT_TRUE(static_cast<const CBeatCounter&>(sixEight) == CTimeSig(3, 4, false));

  CTimeSig copy(CTimeSig(2, 2, true));
  EXPECT_TRUE(copy.GetSymbol());
  CTimeSig assigned;
  assigned = copy;
  ExpectFraction(assigned, 2, 2);
  EXPECT_TRUE(assigned.GetSymbol());

  // Arithmetic stores through the signature's own (empty) reduction.
  CTimeSig grown(2, 4, false);
  // The sum over the shared denominator is 4/4 and stays so; a plain beat count would have become
  // 1/1.
  grown.Add(CBeatCounter(2, 4));
  ExpectFraction(grown, 4, 4);
}

TEST(TimeSigTest, NoTimeSignatureIsZero) {
  const CTimeSig none(0, 1, false);
  EXPECT_FALSE(none);
  EXPECT_TRUE(CTimeSig());
}

TEST(TimeSigTest, SymbolsConvertToNiffCodes) {
  struct Case {
    int32_t n, d;
    bool symbol;
    int16_t rn, rd;
  };
  // The symbol flag yields negative codes for 4/4 and 2/2. For 3/4 it has no effect, and the
  // figures are passed on.
  const Case cases[] = {
      {4, 4, true, -1, -1}, {2, 2, true, -2, -1}, {3, 4, true, 3, 4},
      {4, 4, false, 4, 4},  {2, 2, false, 2, 2},  {6, 8, false, 6, 8},
  };
  for (const Case& c : cases) {
    const RATIONAL r = CTimeSig(c.n, c.d, c.symbol);
    EXPECT_EQ(r.numerator, c.rn) << c.n << "/" << c.d << " symbol " << c.symbol;
    EXPECT_EQ(r.denominator, c.rd) << c.n << "/" << c.d << " symbol " << c.symbol;
  }
  // Through a base reference the override still applies.
  const CTimeSig common(4, 4, true);
  const CBeatCounter& base = common;
  EXPECT_EQ(AsRational(base).numerator, -1);
}

TEST(StaffInfoTest, BarListAndEntryMatching) {
  EXPECT_FALSE(CBarInfo().GetTimeSig());
  CBarList bars;
  bars.emplace_back(CTimeSig(3, 4, false));
  for (int i = 0; i < 4; ++i) bars.emplace_back();
  // Only the address of this block matters, as the value GetScorePtr must hand back.
  uint8_t block[4] = {};
  CStaffInfo info(1, 2, 1, CTimeSig(3, 4, false), CBeatCounter(6, 4), 3, CBeatCounter(15, 4), 5,
                  PageOffset{100, 200}, block, bars);
  EXPECT_EQ(info.GetBarListLength(), 5);
  EXPECT_EQ(info.GetTimeSigAtBar(0), CTimeSig(3, 4, false));
  // Bars without a signature and indexes outside the list, negative ones included, give the same
  // zero signature, so a caller cannot tell these cases apart.
  EXPECT_FALSE(info.GetTimeSigAtBar(1));
  EXPECT_FALSE(info.GetTimeSigAtBar(5));  // the list has five entries
  EXPECT_EQ(info.GetTimeSigAtBar(5).GetDenominator(), 1);
  EXPECT_FALSE(info.GetTimeSigAtBar(-1));

  // The arguments match the constructor's second, third and first, in that order, and -1 in the
  // last place matches any value.
  EXPECT_TRUE(info.IsEntryFor(2, 1, -1));
  EXPECT_TRUE(info.IsEntryFor(2, 1, 1));
  EXPECT_FALSE(info.IsEntryFor(2, 1, 0));
  EXPECT_FALSE(info.IsEntryFor(2, 2, -1));
  EXPECT_FALSE(info.IsEntryFor(1, 1, -1));

  EXPECT_EQ(info.GetScorePtr(), block);
  EXPECT_EQ(info.GetOffset().h, 100);
  EXPECT_EQ(info.GetOffset().v, 200);

  // The start moves by both amounts: 6/4 + 3/4 = 9/4, and bar 3 + 1 = 4.
  info.IncreaseStartPos(CBeatCounter(3, 4), 1);
  ExpectFraction(info.GetStartPos(), 9, 4);
  EXPECT_EQ(info.GetStartBar(), 4);
  // The position given here replaces the old one: the result is 3/1, not 9/4 + 3/1.
  info.SetTimeSig(CTimeSig(6, 8, false), CBeatCounter(3, 1));
  ExpectFraction(info.GetTimeSig(), 6, 8);
  ExpectFraction(info.GetStartPos(), 3, 1);
  info.SetLength(CBeatCounter(3, 2));
  ExpectFraction(info.GetLength(), 3, 2);
  info.SetBarCount(2);
  EXPECT_EQ(info.GetBarCount(), 2);
  info.SetBarList(CBarList(2));
  EXPECT_EQ(info.GetBarListLength(), 2);
  EXPECT_FALSE(info.GetTimeSigAtBar(0));
}

TEST(StaffInfoTest, ChainOwnsItsTail) {
  auto make = [](int system) {
    return std::make_unique<CStaffInfo>(0, system, 1, CTimeSig(), CBeatCounter(), 1, CBeatCounter(1, 1), 1,
                                        PageOffset{}, nullptr, CBarList(1));
  };
  auto head = make(0);
  // Points at the empty owning pointer at the tail, so each new entry is stored through it without
  // walking the chain again.
  std::unique_ptr<CStaffInfo>* link = head->GetNextPtr();
  for (int s = 1; s < 20000; ++s) {  // long enough that a recursive destruction would be deep
    *link = make(s);
    link = (*link)->GetNextPtr();
  }
  int count = 0;
  // The running count doubles as the number expected in each entry, so this checks the order of
  // the chain as well as its length.
  for (CStaffInfo* e = head.get(); e; e = e->GetNext()) {
    EXPECT_TRUE(e->IsEntryFor(count, 1, 0));
    ++count;
  }
  EXPECT_EQ(count, 20000);
  head.reset();  // destroys the whole chain (checked by the sanitizer build)
}
