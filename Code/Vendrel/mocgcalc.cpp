// Type calculus of the fixed-size symbol codes and the stave positions of clefs and key-signature
// accidentals.
#include "mocgcalc.h"

#include "environ.h"
#include "findbarl.h"
#include "findbeam.h"
#include "findhead.h"
#include "findledg.h"
#include "findslur.h"
#include "findstem.h"
#include "findtext.h"
#include "fxdszsym.h"
#include "mocgraph.h"

namespace {

// Sorts symbol codes into classes by number, places clefs and accidentals on staves, and answers
// questions about stems, heads, beams and flags from the hypothesis graph. The range check behind
// the class tests counts both its ends. The graph queries hand object types and direction codes to
// mocgraph, which leaves out overlaps and needs the object asked about to have a vertex. Nothing
// is stored here, so an answer follows the finders' tables and the graph as they stand at the
// call.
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
  // The row comes from the symbol's focus, not from the middle of its box, because a flat's bowl
  // lies below the middle of its box. Only the column is taken from the box.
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
  // G and F clefs have a fixed position, so the measured row only chooses the stave, and a clef
  // found slightly too high or low still gives 2 or -2.
  if (type == 80) return findstav_pitchplace{stave, 2, 0};
  if (type == 81) return findstav_pitchplace{stave, -2, 0};
  findstav_pitchplace p = findstav_nearestpitchposn(row, column, stave);
  // Lines have even positions, so an odd one (a space) moves one step towards the side the
  // remainder points to: pitch 1 with remainder 3 becomes 2, with remainder 0 or less it becomes
  // 0. Testing against 0 also catches negative odd pitches, whose % 2 is -1.
  if (p.pitch % 2 != 0) p.pitch += p.remainder > 0 ? 1 : -1;
  return findstav_pitchplace{p.stave, p.pitch, 0};
}

// ---- Graph queries ----

bool nbrisrestorhead(int type, int, int) { return type == 2 || inrange(type, 40, 47); }
bool nbrisflag(int type, int, int) { return mocgcalc_typeisflag(type); }

int mocgcalc_stemofhead(int head, bool rightside) {
  // The direction is compared with the code kept at the head's end of the edge, so 6 and 4 are
  // sides of the head, not of the stem.
  return mocgraph_closestmatchingnbr(2, head, 1, rightside ? 6 : 4);
}

int mocgcalc_headsofstem(int stem, int out[mocgcalc_maxheadsofstem]) {
  // The search stops at the capacity, so a result of 10 means ten heads or more.
  return mocgraph_allmatchingnbrs(1, stem, 2, mocgraph_anydirection, out, mocgcalc_maxheadsofstem);
}

int mocgcalc_beamsofstem(int stem, int out[mocgcalc_maxbeamsofstem]) {
  return mocgraph_allmatchingnbrs(1, stem, 3, mocgraph_anydirection, out, mocgcalc_maxbeamsofstem);
}

int mocgcalc_stemsofbeam(int beam, int out[mocgcalc_maxstemsofbeam]) {
  return mocgraph_allmatchingnbrs(3, beam, 1, mocgraph_anydirection, out, mocgcalc_maxstemsofbeam);
}

int mocgcalc_nofflagsonstem(int stem) {
  const MusicObjectIndex flag = mocgraph_closestacceptablenbr(1, stem, nbrisflag);
  if (flag.type < 0) return 0;
  // The strongest flag settles the family, and flags of the other family on the same stem are not
  // counted.
  const int first = mocgcalc_typeisdownflag(flag.type) ? 61 : 71;
  int found[5];
  int n = 0;
  // A symbol of the k-th code stands for k + 1 tails, so a 61 and a 62 on one stem give 1 + 2 = 3.
  // Only the count is used, not the indices in found.
  for (int k = 0; k < 4; ++k)
    n += (k + 1) * mocgraph_allmatchingnbrs(1, stem, first + k, mocgraph_anydirection, found, 5);
  // Several symbols can add up to more than four tails: a 64 and a 61 make 5, which is returned as
  // 4.
  return n > 4 ? 4 : n;
}

MusicObjectIndex mocgcalc_audgowner(int type, int index) {
  return mocgraph_closestacceptablenbr(type, index, nbrisrestorhead);
}

geompoint mocgcalc_positionofobject(int type, int index) {
  auto mid = [](geompoint a, geompoint b) { return geompoint{(a.p1 + b.p1) / 2, (a.p2 + b.p2) / 2}; };
  // Boxes come column first (left, top, right, bottom) while the point returned is row first, so
  // the order is swapped here.
  auto boxcentre = [](int l, int t, int r, int b) { return geompoint{(t + b) / 2, (l + r) / 2}; };
  switch (type) {
    case 1: return mid(findstem_gettop(index), findstem_getbottom(index));
    case 3: return mid(findbeam_getleftend(index), findbeam_getrightend(index));
    case 5: return mid(findslur_getleft(index), findslur_getright(index));
    case 6: return mid(findbarl_gettop(index), findbarl_getbottom(index));
    case 2:
      return geompoint{findhead_getrposn(index), (findhead_getleftposn(index) + findhead_getrightposn(index)) / 2};
    case 7:
      return geompoint{findledg_getrposn(index), (findledg_getleftposn(index) + findledg_getrightposn(index)) / 2};
    case 29: {
      const geombox b = findtext_stavetextwordbbox(index);
      return boxcentre(b.left, b.top, b.right, b.bottom);
    }
    case 30: {
      const geombox b = findtext_lyricwordbbox(index);
      return boxcentre(b.left, b.top, b.right, b.bottom);
    }
    default: {
      // Any type without a case above must be a fixed-size symbol, since its index is looked up in
      // that table.
      KT_INSIST(fxdszsym_typeisfss(type));
      int box[4];
      fxdszsym_getboxofsymbol(index, box);
      return boxcentre(box[0], box[1], box[2], box[3]);
    }
  }
}
