/*
 * Derives how a bar splits into beats and smaller parts from its numerator; the denominator here
 * only decides whether the metre is supported. Numerators other than 2, 3, 4, 6, 9 and 12 give 0
 * divisions and subdivisions.
 */
#include "relayout/Metre.h"

namespace Essence {

uint32_t CTimeSig::upperDivisions() const { return m_Numerator == 4 || m_Numerator == 12 ? 2 : 0; }

uint32_t CTimeSig::divisions() const {
  switch (m_Numerator) {
    case 2: case 4: case 6: case 12: return 2;
    case 3: case 9: return 3;
    default: return 0;
  }
}

uint32_t CTimeSig::subdivisions() const {
  switch (m_Numerator) {
    case 6: case 9: case 12: return 3;
    case 2: case 3: case 4: return 2;
    default: return 0;
  }
}

uint32_t CTimeSig::numBeats() const { return isCompound() ? numerator() / 3 : numerator(); }

uint32_t CTimeSig::beatDepth() const {
  const uint32_t beats = numBeats();
  if (beats == 2 || beats == 3) return 1;
  if (beats == 4) return 2;
  return 0;
}

// A numerator of 12 splits by 2, 2 and 3 at depths 0 to 2, and 6 by 2, 3 and 2. Deeper levels
// halve.
uint32_t CTimeSig::subdivisionsAtDepth(uint32_t depth) const {
  if (depth > 2) return 2;
  if (upperDivisions() != 0) return depth == 0 ? upperDivisions() : depth == 1 ? divisions() : subdivisions();
  return depth == 0 ? divisions() : depth == 1 ? subdivisions() : 2;
}

bool CTimeSig::numeratorSupported() const {
  switch (m_Numerator) {
    case 2: case 3: case 4: case 6: case 9: case 12: return true;
    default: return false;
  }
}

bool CTimeSig::denominatorSupported() const { return m_Denominator == 2 || m_Denominator == 4 || m_Denominator == 8; }

}  // namespace Essence
