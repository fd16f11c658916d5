/*
 * Does exact fraction arithmetic on 32-bit figures by widening them to 64 bits, checking the
 * result and then reducing it. Sums and value comparisons first bring both counters over one
 * denominator through Compatible; products and quotients multiply straight across. Results end in
 * the virtual Simplify, which a time signature overrides so that its own figures stay as written.
 * Range checks come before the stores, so a counter whose operation throws keeps its old value.
 */
#include "Code/FileExporting/BeatCounter.h"

#include <algorithm>
#include <limits>

#include "document/NiffWriterError.h"

namespace {

bool FitsIn32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Numerators of a and b rewritten over their lowest common denominator, computed without
// overflow; the caller decides whether the results must fit in 32 bits.
struct CompatibleValues {
  int64_t numeratorA;
  int64_t numeratorB;
  int32_t denominator;
};

// 1/4 and 1/6 meet over 12 as 3 and 2. The common denominator fits in 32 bits, so each product
// stays below 2^62 and the two can be added without overflow.
CompatibleValues Compatible(const CBeatCounter& a, const CBeatCounter& b) {
  const int32_t lcd = CBeatCounter::FindLowestCommonDenominator(a.GetDenominator(), b.GetDenominator());
  return {int64_t(a.GetNumerator()) * (lcd / a.GetDenominator()),
          int64_t(b.GetNumerator()) * (lcd / b.GetDenominator()), lcd};
}

// The range is checked before reduction: 50000/50001 times 50001/50000 equals 1, but its unreduced
// figures of 2500050000 are refused.
void SetChecked(CBeatCounter& counter, int64_t n, int64_t d) {
  NIFF_ASSERT(FitsIn32(n) && FitsIn32(d), NiffDataError(), "beat count out of range");
  counter.Set(int32_t(n), int32_t(d));
}

}  // namespace

CBeatCounter::CBeatCounter(int32_t n, int32_t d) { Set(n, d); }

void CBeatCounter::Set(int32_t n, int32_t d) {
  m_Numerator = n;
  m_Denominator = d;
  // Virtual, so a CTimeSig set to 6/8 stays 6/8 while a plain counter becomes 3/4.
  Simplify();
}

void CBeatCounter::Simplify() {
  // Candidates from the smaller of |numerator| and denominator downwards; the first that divides
  // both is their greatest common divisor. A zero numerator tries nothing.
  const int64_t n = m_Numerator;
  const int64_t d = m_Denominator;
  // In 64 bits the smallest 32-bit numerator can be negated. A zero or negative denominator makes
  // m less than 1, so the loop is skipped and the figures stay as they are.
  const int64_t m = std::min(n < 0 ? -n : n, d);
  // For 6/8 the candidates 6, 5, 4 and 3 fail and 2 divides both, giving 3/4.
  for (int64_t candidate = m; candidate >= 1; --candidate) {
    if (n % candidate == 0 && d % candidate == 0) {
      m_Numerator = int32_t(n / candidate);
      m_Denominator = int32_t(d / candidate);
      return;
    }
  }
}

CBeatCounter::operator RATIONAL() const {
  RATIONAL r;
  Get(&r);
  return r;
}

// 0/128 and 0/1 meet as 0 and 0 over 128, so the comparison finds them equal. It throws when the
// denominator is not positive.
CBeatCounter::operator bool() const { return *this != CBeatCounter(0, 1); }

void CBeatCounter::Get(RATIONAL* r) const {
  // The cast keeps the low 16 bits: 40000 becomes -25536.
  r->numerator = int16_t(m_Numerator);
  r->denominator = int16_t(m_Denominator);
}

// The numerators are compared in 64 bits, so only the common denominator has to fit in 32. 2/4
// against 4/8 becomes 4 against 4, which gives 0.
int CBeatCounter::Compare(const CBeatCounter& other) const {
  const CompatibleValues v = Compatible(*this, other);
  if (v.numeratorA > v.numeratorB) return 2;
  if (v.numeratorA < v.numeratorB) return 1;
  return 0;
}

void CBeatCounter::Add(const CBeatCounter& b) {
  const CompatibleValues v = Compatible(*this, b);
  SetChecked(*this, v.numeratorA + v.numeratorB, v.denominator);
}

void CBeatCounter::Subtract(const CBeatCounter& b) {
  // The smallest 32-bit value has no positive counterpart, so negating it below would overflow.
  NIFF_ASSERT(b.m_Numerator != std::numeric_limits<int32_t>::min(), NiffDataError(),
              "beat count out of range");
  Add(CBeatCounter(-b.m_Numerator, b.m_Denominator));
}

void CBeatCounter::Multiply(const CBeatCounter& b) {
  SetChecked(*this, int64_t(m_Numerator) * b.m_Numerator, int64_t(m_Denominator) * b.m_Denominator);
}

void CBeatCounter::Divide(const CBeatCounter& b) {
  NIFF_ASSERT(b.m_Numerator != 0, NiffDataError(), "division by a zero beat count");
  // The reciprocal keeps its denominator positive: the sign moves to its numerator.
  CBeatCounter reciprocal;
  if (b.m_Numerator < 0) {
    NIFF_ASSERT(b.m_Numerator != std::numeric_limits<int32_t>::min() &&
                    b.m_Denominator != std::numeric_limits<int32_t>::min(),
                NiffDataError(), "beat count out of range");
    // Dividing 3/8 by -3/4 multiplies by -4/3, giving -12/24 and then -1/2.
    reciprocal.Set(-b.m_Denominator, -b.m_Numerator);
  } else {
    reciprocal.Set(b.m_Denominator, b.m_Numerator);
  }
  Multiply(reciprocal);
}

void CBeatCounter::Divide(int32_t k) {
  NIFF_ASSERT(k != 0, NiffDataError(), "division of a beat count by zero");
  int64_t n = m_Numerator;
  // Dividing 3/4 by -2 gives 3/-8 here, which the sign change below turns into -3/8.
  int64_t d = int64_t(m_Denominator) * k;
  if (k < 0) {  // keep the denominator positive
    n = -n;
    d = -d;
  }
  NIFF_ASSERT(FitsIn32(n) && FitsIn32(d), NiffDataError(), "beat count out of range");
  m_Numerator = int32_t(n);
  m_Denominator = int32_t(d);
  Simplify();
}

// The result is a plain counter even when an operand is a CTimeSig, so it is reduced.
CBeatCounter CBeatCounter::operator+(const CBeatCounter& b) const {
  CBeatCounter result(b);
  result.Add(*this);
  return result;
}

CBeatCounter CBeatCounter::operator-(const CBeatCounter& b) const {
  CBeatCounter result(*this);
  result.Subtract(b);
  return result;
}

CBeatCounter CBeatCounter::operator*(const CBeatCounter& b) const {
  CBeatCounter result(*this);
  result.Multiply(b);
  return result;
}

CBeatCounter CBeatCounter::operator/(const CBeatCounter& b) const {
  CBeatCounter result(*this);
  result.Divide(b);
  return result;
}

CBeatCounter CBeatCounter::operator/(int32_t k) const {
  CBeatCounter result(*this);
  result.Divide(k);
  return result;
}

bool CBeatCounter::DividesInto(int32_t a, int32_t b) {
  // Avoids a remainder by zero; only zero counts as a multiple of zero.
  if (a == 0) return b == 0;
  return int64_t(b) % a == 0;
}

int32_t CBeatCounter::FindLowestCommonDenominator(int32_t a, int32_t b) {
  NIFF_ASSERT(a > 0 && b > 0, NiffDataError(), "beat count without a positive denominator");
  // Count upwards from the larger value; a * b is reached at the latest. The search stops as
  // soon as the candidate no longer fits in 32 bits, so large coprime denominators from bad score
  // data fail at once instead of counting towards a * b.
  for (int64_t candidate = std::max(a, b);; ++candidate) {
    NIFF_ASSERT(FitsIn32(candidate), NiffDataError(), "common denominator out of range");
    if (candidate % a == 0 && candidate % b == 0) return int32_t(candidate);
  }
}

// SetExplicit is needed because Set would reduce the figures again: 1/4 and 1/6 must stay 3/12 and
// 2/12. Both numerators are checked before either counter is written.
void CBeatCounter::MakeCompatible(CBeatCounter& x, CBeatCounter& y) {
  const CompatibleValues v = Compatible(x, y);
  NIFF_ASSERT(FitsIn32(v.numeratorA) && FitsIn32(v.numeratorB), NiffDataError(),
              "beat count out of range");
  x.SetExplicit(int32_t(v.numeratorA), v.denominator);
  y.SetExplicit(int32_t(v.numeratorB), v.denominator);
}

// 3/4 over 16 becomes 12/16; over 6 it stays 3/4, since 4 does not divide 6.
void CBeatCounter::ChangeDenominator(int32_t d) {
  if (d <= 0 || m_Denominator <= 0 || !DividesInto(m_Denominator, d)) return;
  const int64_t n = int64_t(m_Numerator) * (d / m_Denominator);
  NIFF_ASSERT(FitsIn32(n), NiffDataError(), "beat count out of range");
  m_Numerator = int32_t(n);
  m_Denominator = d;
}

namespace FileExporting {

CTimeSig::operator RATIONAL() const {
  RATIONAL r = CBeatCounter::operator RATIONAL();
  // The symbol flag changes nothing for other figures: 3/4 with the flag still gives (3, 4).
  if (m_Symbol) {
    if (GetNumerator() == 4 && GetDenominator() == 4) {
      r.numerator = -1;
      r.denominator = -1;
    } else if (GetNumerator() == 2 && GetDenominator() == 2) {
      r.numerator = -2;
      r.denominator = -1;
    }
  }
  return r;
}

// This hides the base Compare but does not override it: through a CBeatCounter reference, and in
// the inherited < and >, time signatures still compare by value.
int CTimeSig::Compare(const CTimeSig& other) const {
  return GetNumerator() == other.GetNumerator() && GetDenominator() == other.GetDenominator() ? 0 : 3;
}

}  // namespace FileExporting
