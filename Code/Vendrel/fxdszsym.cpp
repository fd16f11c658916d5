// The store of recognised fixed-size symbols and the predicates over their type codes.
#include "fxdszsym.h"

#include <cstddef>

#include "environ.h"
#include "heapmem.h"
#include "mocgcalc.h"
#include "sheapmem.h"

namespace {

// Keeps recognised symbols in one growing array and answers questions about them by index and type
// code. Storing appends and returns an index that stays valid, since removal only sets a flag. The
// predicates read the type through a helper that turns a deleted record into -1, so they answer
// false for it, while the accessors break an engine check. The array, its count and its capacity
// are shared file-wide state, and the tidy-up resets them together.
constexpr int symbolgrowth = 1000;

fxdszsymrec* fixedsizesymbols = nullptr;
int noffixedsizesymbols = 0;
int noffixedsizesymbolstheresroomfor = 0;

bool inrange(int type, int lo, int hi) { return type >= lo && type <= hi; }

// The record i; an index out of range breaks an engine check.
const fxdszsymrec& record(int i) {
  KT_INSIST(i >= 0 && i < noffixedsizesymbols);
  return fixedsizesymbols[i];
}

// The record i for an accessor: it must also not be deleted.
const fxdszsymrec& liverecord(int i) {
  const fxdszsymrec& r = record(i);
  KT_INSIST(!r.deleted);
  return r;
}

// The type of record i for a predicate; -1 (no type matches) for a deleted record.
int predicatetype(int i) {
  const fxdszsymrec& r = record(i);
  return r.deleted ? -1 : r.type;
}

bool typeisdynamic(int type) { return inrange(type, 300, 316); }
bool typeistupletnumber(int type) { return inrange(type, 352, 356); }

}  // namespace

bool fxdszsym_typeisfss(int type) { return type >= 32 && type < 2000; }

int fxdszsym_storeclassification(int left, int top, int right, int bottom, int type, int cost, int focus) {
  // Room is made before the reference below is taken, because growing may replace the array and
  // leave an earlier reference dangling.
  sheapmem_grow(&fixedsizesymbols, noffixedsizesymbols, &noffixedsizesymbolstheresroomfor, symbolgrowth);
  fxdszsymrec& r = fixedsizesymbols[noffixedsizesymbols];
  r.box[0] = left;
  r.box[1] = top;
  r.box[2] = right;
  r.box[3] = bottom;
  r.focus = focus;
  r.type = type;
  r.cost = cost;
  r.deleted = 0;
  // The index returned is the count before the increment, so the first symbol gets 0.
  return noffixedsizesymbols++;
}

int fxdszsym_nofsymbols() { return noffixedsizesymbols; }

int fxdszsym_makelist(fxdszsym_predicate predicate, int** list) {
  // The list has room for every record, so the loop needs no bound check on n.
  if (!heapmem_alloc(list, static_cast<std::size_t>(noffixedsizesymbols) * sizeof(int))) return 0;
  int n = 0;
  // The deleted flag is tested before the predicate, which therefore only sees live indices.
  for (int i = 0; i < noffixedsizesymbols; ++i)
    if (!fixedsizesymbols[i].deleted && predicate(i)) (*list)[n++] = i;
  return n;
}

void fxdszsym_remove(int i) {
  // Called only for its range check. Deleted records pass too, so removing one twice merely sets
  // the flag again.
  record(i);
  fixedsizesymbols[i].deleted = 1;
}

bool fxdszsym_shapesisdeleted(int i) { return record(i).deleted != 0; }

int fxdszsym_gettypeofsymbol(int i) { return liverecord(i).type; }

void fxdszsym_getboxofsymbol(int i, int box[4]) {
  const fxdszsymrec& r = liverecord(i);
  for (int k = 0; k < 4; ++k) box[k] = r.box[k];
}

int fxdszsym_getcomparablecost(int i) { return liverecord(i).cost; }

int fxdszsym_getfocusposnofaccidental(int i) { return liverecord(i).focus; }

bool fxdszsym_isexpression(int i) { return mocgcalc_typeisexpression(predicatetype(i)); }

bool fxdszsym_isanoteflag(int i) {
  const int t = predicatetype(i);
  return inrange(t, 61, 63) || inrange(t, 71, 73);
}

bool fxdszsym_isarest(int i) { return mocgcalc_typeisarest(predicatetype(i)); }
bool fxdszsym_isalongrest(int i) { return inrange(predicatetype(i), 40, 42); }
bool fxdszsym_isrepeatdot(int i) { return mocgcalc_typeisrepeatdot(predicatetype(i)); }
bool fxdszsym_isdynamic(int i) { return typeisdynamic(predicatetype(i)); }
bool fxdszsym_isflowcontrol(int i) { return inrange(predicatetype(i), 130, 135); }

bool fxdszsym_isfloatingsymbol(int i) {
  const int t = predicatetype(i);
  return inrange(t, 160, 162) || inrange(t, 170, 174);
}

bool fxdszsym_istupletnumber(int i) { return typeistupletnumber(predicatetype(i)); }
bool fxdszsym_isclef(int i) { return mocgcalc_typeisclef(predicatetype(i)); }
bool fxdszsym_iskeysig(int i) { return mocgcalc_typeiskeysig(predicatetype(i)); }
bool fxdszsym_isaccidental(int i) { return mocgcalc_typeisaccidental(predicatetype(i)); }
bool fxdszsym_isaugdot(int i) { return predicatetype(i) == 150; }

bool fxdszsym_isakeytimeclef(int i) {
  const int t = predicatetype(i);
  return mocgcalc_typeistimesig(t) || mocgcalc_typeiskeysig(t) || mocgcalc_typeisclef(t);
}

bool fxdszsym_isconfusablewithtext(int i) {
  const int t = predicatetype(i);
  return typeisdynamic(t) || mocgcalc_typeisarest(t) || mocgcalc_typeisaccidental(t) ||
         mocgcalc_typeisexpression(t) || typeistupletnumber(t) || t == 50 || t == 51;
}

int fxdszsym_keysigcode(int type) {
  // 503 gives 3 and 513 gives -3: the sign tells sharps from flats, and 500 and 510 both give 0.
  if (mocgcalc_typeissharpkeysig(type)) return type - 500;
  if (mocgcalc_typeisflatkeysig(type)) return 510 - type;
  KT_INSIST(false);
  return 0;
}

void fxdszsym_timesigvalues(int type, int* num, int* den, int* issymbol) {
  // These two codes lie below 1001, so they must be handled before the range check that guards the
  // numeric decoding.
  if (type == 490 || type == 491) {
    *num = type == 490 ? 4 : 2;
    *den = *num;
    *issymbol = 1;
    return;
  }
  // Above 1000 the last digit is the power of two of the denominator and the digits before it are
  // the numerator. For example 1063 leaves 63, which gives 6 over 2^3, that is 6/8.
  KT_INSIST(inrange(type, 1001, 1999));
  *num = (type - 1000) / 10;
  *den = 1 << ((type - 1000) % 10);
  *issymbol = 0;
}

void fxdszsym_adddottorest(int i) {
  // Reading through liverecord makes a deleted rest break a check. The writes below go to the
  // array directly, because that helper returns a const record.
  const int t = liverecord(i).type;
  // The tests use the type read before any change, so one call adds exactly one dot: 43 becomes
  // 703, and only a second call makes it 713.
  if (inrange(t, 40, 46))
    fixedsizesymbols[i].type = t + 660;
  else if (inrange(t, 700, 706))
    fixedsizesymbols[i].type = t + 10;
  else
    KT_INSIST(inrange(t, 710, 716));  // a double-dotted rest gets no third dot
}

int fxdszsym_nofdotsonrest(int i) {
  // Uses record rather than liverecord, so that a deleted symbol can be answered with 0 instead of
  // breaking a check.
  const fxdszsymrec& r = record(i);
  if (r.deleted) return 0;
  if (inrange(r.type, 40, 46)) return 0;
  if (inrange(r.type, 700, 706)) return 1;
  if (inrange(r.type, 710, 716)) return 2;
  KT_INSIST(inrange(r.type, 720, 726));
  return 3;
}

int fxdszsym_numberoftuplet(int i) {
  const fxdszsymrec& r = record(i);
  if (r.deleted) return -1;
  // Checked before the subtraction, which is only meaningful for these codes: 353 gives 3.
  KT_INSIST(typeistupletnumber(r.type));
  return r.type - 350;
}

void fxdszsym_tidyup() {
  sheapmem_free(&fixedsizesymbols);
  // With the count at 0, indices handed out earlier fail the range check until new symbols are
  // stored.
  noffixedsizesymbols = 0;
  noffixedsizesymbolstheresroomfor = 0;
}
