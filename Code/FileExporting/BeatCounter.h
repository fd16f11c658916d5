// Exact fractions of a whole note, and time signatures.
//
// Every duration, position and bar length the export code handles is a CBeatCounter: 1/1 is a
// whole note, 1/4 a crotchet, 3/4 a bar of three crotchets. Results of arithmetic are reduced to
// lowest terms, except that a zero keeps its denominator (0/4 stays 0/4) and counts as zero.
// FileExporting::CTimeSig is a time signature kept as written (6/8 stays 6/8); as a beat count
// its value is the bar length.
//
// The NIFF rational a counter converts into is a pair of signed 16-bit numbers.
#pragma once
#include <cstdint>

// The NIFF rational: numerator, then denominator. As one 32-bit value the numerator is the low
// half (see RationalAsUInt32).
struct RATIONAL {
  int16_t numerator = 0;
  int16_t denominator = 0;
};
inline uint32_t RationalAsUInt32(const RATIONAL& r) {
  return uint32_t(uint16_t(r.numerator)) | (uint32_t(uint16_t(r.denominator)) << 16);
}

// A fraction of a whole note. A new counter is 0/1; -1/1 is what the timing code uses for an
// invalid value. Denominators are greater than 0 in every value built through arithmetic.
//
// Counters with a zero or negative denominator, a division by zero, or a result that does not fit
// in 32 bits are bad score data: those operations throw CNiffWriterError (class 0, reason 0)
// through NIFF_ASSERT, like every other data check of the export code.
class CBeatCounter {
 public:
  CBeatCounter() = default;
  // Stores n/d and reduces it (through this class's own reduction).
  CBeatCounter(int32_t n, int32_t d);
  CBeatCounter(const CBeatCounter& other) = default;  // copies as it stands, no reduction
  CBeatCounter& operator=(const CBeatCounter& other) = default;

  int32_t GetNumerator() const { return m_Numerator; }
  int32_t GetDenominator() const { return m_Denominator; }

  // Stores both values as given.
  void SetExplicit(int32_t n, int32_t d) {
    m_Numerator = n;
    m_Denominator = d;
  }
  // Stores both values, then reduces them with Simplify().
  void Set(int32_t n, int32_t d);

  // Reduces to lowest terms. A zero numerator is left as it is (0/128 stays 0/128).
  virtual void Simplify();
  // The NIFF rational: numerator and denominator, each truncated to 16 bits.
  virtual operator RATIONAL() const;
  // True unless the value is zero (any zero: 0/1, 0/128, ...).
  virtual explicit operator bool() const;
  virtual ~CBeatCounter() = default;

  void Get(RATIONAL* r) const;

  // 0 when equal, 1 when this is less than `other`, 2 when greater.
  int Compare(const CBeatCounter& other) const;
  bool operator==(const CBeatCounter& other) const { return Compare(other) == 0; }
  bool operator!=(const CBeatCounter& other) const { return Compare(other) != 0; }
  bool operator<(const CBeatCounter& other) const { return Compare(other) == 1; }
  bool operator<=(const CBeatCounter& other) const { return Compare(other) != 2; }
  bool operator>(const CBeatCounter& other) const { return Compare(other) == 2; }
  bool operator>=(const CBeatCounter& other) const { return Compare(other) != 1; }

  // In-place arithmetic; every result is stored with Set(), so it is reduced.
  void Add(const CBeatCounter& b);
  void Subtract(const CBeatCounter& b);
  void Multiply(const CBeatCounter& b);
  void Divide(const CBeatCounter& b);
  void Divide(int32_t k);

  CBeatCounter operator+(const CBeatCounter& b) const;
  CBeatCounter operator-(const CBeatCounter& b) const;
  CBeatCounter operator*(const CBeatCounter& b) const;
  CBeatCounter operator/(const CBeatCounter& b) const;
  CBeatCounter operator/(int32_t k) const;

  // True when b is a multiple of a.
  static bool DividesInto(int32_t a, int32_t b);
  // The smallest value both a and b divide, searched upwards from the larger of them.
  static int32_t FindLowestCommonDenominator(int32_t a, int32_t b);
  // Rewrites both counters over their lowest common denominator.
  static void MakeCompatible(CBeatCounter& x, CBeatCounter& y);

  // Rewrites the value over d when the present denominator divides d; otherwise (or for d <= 0)
  // leaves it unchanged.
  void ChangeDenominator(int32_t d);

 private:
  int32_t m_Numerator = 0;
  int32_t m_Denominator = 1;
};

namespace FileExporting {

// A time signature: a fraction that is never reduced, and whether it is drawn as a symbol
// (common time for 4/4, cut time for 2/2). 0/1 without symbol means "no time signature" wherever
// one is optional.
class CTimeSig : public CBeatCounter {
 public:
  // 4/4 without symbol.
  CTimeSig() { SetExplicit(4, 4); }
  CTimeSig(int32_t n, int32_t d, bool symbol) : m_Symbol(symbol) { SetExplicit(n, d); }
  CTimeSig(const CTimeSig& other) = default;
  CTimeSig& operator=(const CTimeSig& other) = default;

  using CBeatCounter::Set;
  void Set(int32_t n, int32_t d, bool symbol) {
    CBeatCounter::Set(n, d);
    m_Symbol = symbol;
  }
  bool GetSymbol() const { return m_Symbol; }
  void SetSymbol(bool symbol) { m_Symbol = symbol; }

  // A time signature keeps the figures it was written with.
  void Simplify() override {}
  // The figures as written; with the symbol flag, 4/4 gives (-1, -1) and 2/2 gives (-2, -1),
  // the NIFF codes for common and cut time.
  operator RATIONAL() const override;

  // 0 when both figures are equal, 3 otherwise: time signatures are not ordered, 2/4 differs
  // from 4/8, and the symbol flag takes no part.
  int Compare(const CTimeSig& other) const;
  bool operator==(const CTimeSig& other) const { return Compare(other) == 0; }
  bool operator!=(const CTimeSig& other) const { return Compare(other) != 0; }

 private:
  bool m_Symbol = false;
};

}  // namespace FileExporting
