// The metre of a time signature for the re-layout: how a bar divides into beats and how the
// beats divide further. Distinct from the exporters' FileExporting::CTimeSig, a bar length.
#pragma once
#include <cstdint>

namespace Essence {

class CTimeSig {
 public:
  CTimeSig(int32_t numerator, int32_t denominator) : m_Numerator(numerator), m_Denominator(denominator) {}

  void setNumerator(int32_t n) { m_Numerator = n; }
  void setDenominator(int32_t d) { m_Denominator = d; }
  uint32_t numerator() const { return uint32_t(m_Numerator); }
  uint32_t denominator() const { return uint32_t(m_Denominator); }

  // 2 when the bar first splits into two halves (4 and 12), else 0.
  uint32_t upperDivisions() const;
  uint32_t divisions() const;
  uint32_t subdivisions() const;
  bool isCompound() const { return subdivisions() == 3; }
  uint32_t numBeats() const;
  uint32_t beatDepth() const;
  uint32_t subdivisionsAtDepth(uint32_t depth) const;
  bool numeratorSupported() const;
  bool denominatorSupported() const;
  bool isSupported() const { return numeratorSupported() && denominatorSupported(); }

 private:
  int32_t m_Numerator;
  int32_t m_Denominator;
};

}  // namespace Essence
