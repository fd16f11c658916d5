/*
 * Adds up how well a symbol fits its surroundings. dodgySymbBonus starts from the symbol's base
 * bonus, has rowBonus search its left and right neighbour rows, then adds fixed amounts for some
 * types. removeOverlaps subtracts the total from dodgy, so a larger bonus favours the symbol.
 */
#include "reading/SymbolBonus.h"

namespace {

// One row's bonus: each entry counts once when a record of its type lies within its distance.
int rowBonus(const symbol* symbols, int count, int index, int row, bool left) {
  const int16_t(*ids)[kNeighbourEntries] = left ? leftSymbolIds : rightSymbolIds;
  const int16_t(*dists)[kNeighbourEntries] = left ? leftSymbolDists : rightSymbolDists;
  const int16_t(*bonuses)[kNeighbourEntries] = left ? leftSymbolBonuses : rightSymbolBonuses;
  const int rows = left ? nleftSymbols : nrightSymbols;
  // Rows are numbered from 1, so a symbol with row 0 gets no neighbour bonus.
  if (row < 1 || row > rows || row > kNeighbourRows) return 0;
  const symbol& s = symbols[index];
  int bonus = 0;
  for (int e = 0; e < kNeighbourEntries && ids[row - 1][e] != 0; ++e) {
    const int reach = dists[row - 1][e] * s.gap;
    for (int o = 0; o < count; ++o) {
      const symbol& q = symbols[o];
      if (o == index || q.staveInGroup != s.staveInGroup || q.type != ids[row - 1][e]) continue;
      // A neighbour must stand clear of the symbol: with distance 3 and gap 20 its facing edge may
      // be 0 to 60 pixels away.
      const bool near = left ? (q.right >= s.left - reach && q.right <= s.left)
                             : (q.left >= s.right && q.left <= s.right + reach);
      if (near) {
        bonus += bonuses[row - 1][e];
        break;
      }
    }
  }
  return bonus;
}

}  // namespace

int dodgySymbBonus(const symbol* symbols, int count, int index) {
  if (!symbols || index < 0 || index >= count) return 0;
  const symbol& s = symbols[index];
  int bonus = s.baseBonus;
  bonus += rowBonus(symbols, count, index, s.leftNeighbours, true);
  bonus += rowBonus(symbols, count, index, s.rightNeighbours, false);
  if (s.type >= kSymBarlineFirst && s.type <= kSymBarlineLast) {
    bool atFour = false, elsewhere = false;
    for (int o = 0; o < count; ++o) {
      const symbol& q = symbols[o];
      if (q.staveInGroup != s.staveInGroup || !isDigit(q.type)) continue;
      if (q.left < s.left || q.left > s.right + s.gap) continue;
      if (q.top == 4) atFour = true; else elsewhere = true;
    }
    // One digit is not enough: one at top 4 and one elsewhere must both be found.
    if (atFour && elsewhere) bonus += 64;
  }
  if (s.type == 1 || s.type == 2) bonus += 10;
  return bonus;
}
