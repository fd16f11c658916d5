// Type calculus of the fixed-size symbol codes and the stave positions of clefs and key-signature
// accidentals.
#include "mocgcalc.h"

#include "environ.h"
#include "findhead.h"
#include "fxdszsym.h"

namespace {

bool inrange(int type, int lo, int hi) { return type >= lo && type <= hi; }

}  // namespace

bool mocgcalc_typeisarest(int type) {
  return inrange(type, 40, 46) || inrange(type, 700, 706) || inrange(type, 710, 716) || inrange(type, 720, 726);
}
bool mocgcalc_typeisdownflag(int type) { return inrange(type, 61, 64); }
bool mocgcalc_typeisupflag(int type) { return inrange(type, 71, 74); }
bool mocgcalc_typeisflag(int type) { return mocgcalc_typeisdownflag(type) || mocgcalc_typeisupflag(type); }
bool mocgcalc_typeisclef(int type) { return inrange(type, 80, 82); }
bool mocgcalc_typeisaccidental(int type) { return inrange(type, 90, 96); }
bool mocgcalc_typeisexpression(int type) { return inrange(type, 100, 110) || inrange(type, 120, 122); }
bool mocgcalc_typeisrepeatdot(int type) { return type == 140; }
bool mocgcalc_typeistimesig(int type) { return type == 490 || type == 491 || inrange(type, 1001, 1999); }
bool mocgcalc_typeissharpkeysig(int type) { return inrange(type, 500, 507); }
bool mocgcalc_typeisflatkeysig(int type) { return inrange(type, 510, 517); }
bool mocgcalc_typeiskeysig(int type) { return mocgcalc_typeissharpkeysig(type) || mocgcalc_typeisflatkeysig(type); }

int mocgcalc_nflagsinsymbol(int type) {
  if (mocgcalc_typeisdownflag(type)) return type - 60;
  if (mocgcalc_typeisupflag(type)) return type - 70;
  KT_INSIST(false);
  return -1;
}

bool mocgcalc_headisofstemmedtype(int head) {
  const int type = findhead_getnotetype(head);
  return type == 0 || type == 1 || type == 4;
}

findstav_pitchplace mocgcalc_noteposnofkeysigaccid(int symbol) {
  int box[4];
  fxdszsym_getboxofsymbol(symbol, box);
  const int row = fxdszsym_getfocusposnofaccidental(symbol);
  const int column = (box[0] + box[2]) / 2;
  if (findstav_nofstaves() == 0) return findstav_pitchplace{-1, 10, 0};
  const int stave = findstav_neareststave(row, column);
  if (stave < 0) return findstav_pitchplace{-1, 10, 0};
  return findstav_nearestpitchposn(row, column, stave);
}

findstav_pitchplace mocgcalc_noteposnofclef(int symbol) {
  const int type = fxdszsym_gettypeofsymbol(symbol);
  KT_INSIST(mocgcalc_typeisclef(type));
  int box[4];
  fxdszsym_getboxofsymbol(symbol, box);
  const int row = (box[1] + box[3]) / 2;
  const int column = (box[0] + box[2]) / 2;
  const int stave = findstav_neareststave(row, column);
  if (type == 80) return findstav_pitchplace{stave, 2, 0};
  if (type == 81) return findstav_pitchplace{stave, -2, 0};
  findstav_pitchplace p = findstav_nearestpitchposn(row, column, stave);
  if (p.pitch % 2 != 0) p.pitch += p.remainder > 0 ? 1 : -1;
  return findstav_pitchplace{p.stave, p.pitch, 0};
}
