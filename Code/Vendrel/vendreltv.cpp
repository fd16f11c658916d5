/*
 * Divides the stems of one measure, or of the two measures of a grand staff, into voices with
 * start times, and can also estimate how long a measure lasts. The work begins with setup, which
 * clears earlier results in the caller's stems and gives stems that sound together one time index.
 * For voices, assign then groups stems into atoms, looks for sets of atoms that fill the bar
 * exactly, places leftovers as the flags allow, drops surplus voices and renumbers the rest. The
 * working state is file-wide and points into the caller's stems, so two calls must not overlap.
 */
#include "vendreltv.h"

#include <algorithm>
#include <cstdlib>

#include "environ.h"
#include "intmath.h"

namespace {

// ---- Working state, rebuilt by every call ----

vendreltv_measure* measures[2];
int nofmeasures = 0;
// Filled without a bounds check, so vendreltv_maxatoms must be at least twice vendreltv_maxstems.
// The same bound covers the atoms, as a stem opens at most one.
vendreltv_stem* all[vendreltv_maxatoms];  // the stems of both measures by stem column
int nofall = 0;
bool simultaneous = false;  // two stems share a time index

// Stems that stay together in one voice and follow one another in time: a beamed group or a single
// stem, either possibly joined by rests that mergerest moved in.
struct atom {
  int measure;
  int beamid;
  int n;
  vendreltv_stem* stems[vendreltv_maxatomstems];
  // A timed atom with voice -1 has been given its start but still waits for a voice; start and end
  // mean something only once this is set.
  bool timed;
  int voice;
  niffrat offsets[3][vendreltv_maxatomstems + 1];  // cumulative starts; [n] is the total
  bool barrest, islong, hasup, hasdown;
  niffrat start, end;
};

atom atoms[vendreltv_maxatoms];
int nofatoms = 0;
// Each new voice receives at least one atom at once, so this never exceeds nofatoms and arrays of
// vendreltv_maxatoms entries can be indexed by voice.
int nextvoice = 0;
// Voices up to this number fill the whole bar; earlieststart ignores them when it looks for the
// time a leftover atom can begin.
int lastfullvoice = -1;

niffrat zero() { return makeniffrat(0, 1); }
niffrat whole() { return makeniffrat(1, 1); }
bool known(niffrat r) { return !niffratisimpossible(r); }
int cmp(niffrat a, niffrat b) { return cmpniffrats(a, b); }

// An up stem stands at the right of its head and a down stem at the left, so the shift of 10
// brings both near the middle of the head. Chords at one time then line up whichever way their
// stems point.
int stemcolumn(const vendreltv_stem* s) {
  if (s->stemdir > 0) return s->column - 10;
  if (s->stemdir < 0) return s->column + 10;
  return s->column;
}

// Row of a staff step: step 8 is row 0, the top line.
int rowofstep(int step) { return (8 - step) * 8; }

int count(const vendreltv_measure* m) { return std::min(m->count, vendreltv_maxstems); }

bool valid(const vendreltv_measure* m) { return m != nullptr && m->count >= 0 && m->stems != nullptr; }

// ---- Set-up ----

struct separation {
  int head, stem;
};

// Longer notes are printed further apart, so the gap that still counts as the same moment grows
// with the shorter of the two durations: a quarter gives 14 and 9, a sixteenth 11 and 7.
separation separationsfor(niffrat shorter) {
  if (cmp(shorter, whole()) >= 0) return {25, 14};
  if (cmp(shorter, makeniffrat(1, 2)) >= 0) return {19, 14};
  if (cmp(shorter, makeniffrat(1, 4)) >= 0) return {14, 9};
  if (cmp(shorter, makeniffrat(1, 8)) >= 0) return {12, 8};
  if (cmp(shorter, makeniffrat(1, 16)) >= 0) return {11, 7};
  return {10, 6};
}

int lowesthead(const vendreltv_stem* s) {
  int low = s->headsteps[0];
  for (int i = 1; i < s->nofheads; ++i) low = std::min(low, s->headsteps[i]);
  return low;
}

int highesthead(const vendreltv_stem* s) {
  int high = s->headsteps[0];
  for (int i = 1; i < s->nofheads; ++i) high = std::max(high, s->headsteps[i]);
  return high;
}

// Some head of prev lies within one step of cur's head range.
bool headstouch(const vendreltv_stem* prev, const vendreltv_stem* cur) {
  // Without heads on both sides there is nothing to collide, and the gap alone decides in isahead.
  if (prev->nofheads == 0 || cur->nofheads == 0) return false;
  const int low = lowesthead(cur) - 1;
  const int high = highesthead(cur) + 1;
  for (int i = 0; i < prev->nofheads; ++i)
    if (prev->headsteps[i] >= low && prev->headsteps[i] <= high) return true;
  return false;
}

// Decides whether cur starts a new time index after prev, its left neighbour in sorted order.
// Equal beam ids within a measure settle it at once, whatever the gap.
bool isahead(const vendreltv_stem* prev, const vendreltv_stem* cur) {
  const bool samemeasure = prev->measure == cur->measure;
  if (samemeasure && prev->beamid == cur->beamid) return true;
  const niffrat shorter = cmp(prev->duration, cur->duration) <= 0 ? prev->duration : cur->duration;
  const separation sep = separationsfor(shorter);
  const int stemgap = std::abs(stemcolumn(cur) - stemcolumn(prev));
  if (stemgap <= sep.head) return false;
  if (!samemeasure) return true;
  if (!headstouch(prev, cur)) return true;
  if (cmp(shorter, whole()) >= 0) return stemgap > 24;
  // Touching heads of opposite stems are pushed sideways though they sound together, so the raw
  // stem columns decide. Example with quarters: an up stem at 30 and a down stem at 26 give
  // shifted columns 20 and 36, a gap of 16 above 14, but the stems are only 4 apart, not above 9,
  // so they share an index.
  return std::abs(cur->column - prev->column) > sep.stem;
}

// Overwrites the result fields of the caller's stems, so an earlier voice assignment is lost even
// when only a guess is wanted. A null lower measure means a single staff.
void setup(vendreltv_measure* upper, vendreltv_measure* lower) {
  measures[0] = upper;
  measures[1] = lower;
  nofmeasures = lower != nullptr ? 2 : 1;
  nofall = 0;
  for (int m = 0; m < nofmeasures; ++m)
    for (int i = 0; i < count(measures[m]); ++i) {
      vendreltv_stem* s = &measures[m]->stems[i];
      s->starttime = impossibleniffrat();
      s->voice = -1;
      s->timeindex = -1;
      s->likelytriplet = 0;
      s->measure = m;
      // Every later loop over headsteps relies on this clamp.
      s->nofheads = std::clamp(s->nofheads, 0, vendreltv_maxheads);
      all[nofall++] = s;
    }
  // Done before stemless chords receive a direction, so they are sorted by their plain column
  // here. The time indices rise or stay level along this order, which sharedindex and searchorder
  // need.
  std::stable_sort(all, all + nofall,
                   [](const vendreltv_stem* a, const vendreltv_stem* b) { return stemcolumn(a) < stemcolumn(b); });
  for (int i = 0; i < nofall; ++i)
    all[i]->timeindex = i == 0 ? 0 : all[i - 1]->timeindex + (isahead(all[i - 1], all[i]) ? 1 : 0);
  simultaneous = false;
  for (int i = 1; i < nofall; ++i) simultaneous = simultaneous || all[i]->timeindex == all[i - 1]->timeindex;
  // Stemless chords: up, unless another stem of the measure in the same column lies lower and
  // none of them points down.
  for (int i = 0; i < nofall; ++i) {
    vendreltv_stem* s = all[i];
    // Handled one at a time, and a direction already given counts for the next chord. With whole
    // notes on steps 6 and 2 at one time, the 6 sees a lower undirected chord and stays up; the 2
    // then sees only an up stem and turns down. Visiting them the other way round gives the same
    // result.
    if (s->stemdir != 0 || s->rest) continue;
    s->stemdir = 1;
    bool others = false;
    bool blocked = false;
    for (int j = 0; j < nofall; ++j) {
      const vendreltv_stem* o = all[j];
      if (o == s || o->measure != s->measure || o->timeindex != s->timeindex) continue;
      others = true;
      if (o->stemdir < 0) blocked = true;
      if (o->stemdir == 0 && !o->rest && o->nofheads > 0 && s->nofheads > 0 && o->headsteps[0] < s->headsteps[0])
        blocked = true;
    }
    if (others && !blocked) s->stemdir = -1;
  }
}

// ---- Duration guesses ----

bool wholerest(const vendreltv_stem* s) { return s->rest && cmp(s->duration, whole()) == 0; }

// Two or more of the stems the test admits share a time index.
template <class F>
bool sharedindex(F admits) {
  // Equal indices lie next to each other in the sorted order, so the inner loop can stop at the
  // first different one.
  for (int i = 0; i < nofall; ++i) {
    if (!admits(all[i])) continue;
    for (int j = i + 1; j < nofall && all[j]->timeindex == all[i]->timeindex; ++j)
      if (admits(all[j])) return true;
  }
  return false;
}

// Estimates the length from the written durations, without tuplet factors. Whole rests are left
// out because they may stand for a bar of any length. If no two counted stems share an index the
// measure is one voice and the sum of all is the answer; otherwise the up and down sides are
// summed as two voices.
niffrat guessduration() {
  niffrat up = zero(), down = zero(), neutral = zero(), total = zero();
  auto isup = [](const vendreltv_stem* s) { return s->rest ? s->stemstep > 5 : s->stemdir > 0; };
  auto isdown = [](const vendreltv_stem* s) { return s->rest ? s->stemstep < 3 : s->stemdir < 0; };
  for (int i = 0; i < nofall; ++i) {
    const vendreltv_stem* s = all[i];
    if (wholerest(s)) continue;
    if (isup(s)) up = addniffrats(up, s->duration);
    else if (isdown(s)) down = addniffrats(down, s->duration);
    else neutral = addniffrats(neutral, s->duration);
    total = addniffrats(total, s->duration);
  }
  auto counts = [](const vendreltv_stem* s) { return !wholerest(s); };
  if (!sharedindex(counts)) return total;
  auto isneutral = [&](const vendreltv_stem* s) { return counts(s) && !isup(s) && !isdown(s); };
  // Middle rests belong to a side only if they never sound against it. With four up quarters and a
  // down half followed by a middle half rest, the rest coincides with an up note, so up stays 1,
  // while down becomes 1/2 + 1/2 = 1.
  if (!sharedindex([&](const vendreltv_stem* s) { return counts(s) && (isup(s) || isneutral(s)); }))
    up = addniffrats(up, neutral);
  if (!sharedindex([&](const vendreltv_stem* s) { return counts(s) && (isdown(s) || isneutral(s)); }))
    down = addniffrats(down, neutral);
  const bool upshare = sharedindex([&](const vendreltv_stem* s) { return counts(s) && isup(s); });
  const bool downshare = sharedindex([&](const vendreltv_stem* s) { return counts(s) && isdown(s); });
  // A side whose own stems coincide holds more than one voice, so its sum is too long; the other
  // side is believed when it has no such clash.
  if (upshare && !downshare) return down;
  if (downshare && !upshare) return up;
  return cmp(up, down) > 0 ? up : down;
}

// In bars of 2 to 9 whole notes a whole rest keeps its written value instead of standing for the
// full bar. 2/1 qualifies; 1/1 and 3/2 do not. The denominator must not be zero, as it divides
// here.
bool wholesfromtwotonine(niffrat t) {
  const int top = getniffrattop(t);
  const int bottom = getniffratbottom(t);
  return top % bottom == 0 && top / bottom >= 2 && top / bottom <= 9;
}

// Like guessduration, but with tuplet factors applied, for one measure only, and never above
// nominal. Once stems coincide, rests on steps 3 to 5 count for neither side.
niffrat guesspartial(int measure, niffrat nominal) {
  niffrat up = zero(), down = zero(), total = zero();
  bool shared = false;
  const vendreltv_stem* prev = nullptr;
  for (int i = 0; i < nofall; ++i) {
    const vendreltv_stem* s = all[i];
    if (s->measure != measure) continue;
    if (prev != nullptr && prev->timeindex == s->timeindex) shared = true;
    prev = s;
    niffrat d = mulniffrats(s->duration, s->tuplettransform);
    if (wholerest(s) && !wholesfromtwotonine(nominal)) d = nominal;
    if (s->rest ? s->stemstep > 5 : s->stemdir > 0) up = addniffrats(up, d);
    if (s->rest ? s->stemstep <= 2 : s->stemdir < 0) down = addniffrats(down, d);
    total = addniffrats(total, d);
  }
  niffrat answer = shared ? (cmp(up, down) > 0 ? up : down) : total;
  return cmp(answer, nominal) > 0 ? nominal : answer;
}

// ---- Atoms ----

niffrat stemtime(const vendreltv_stem* s, int treatment) {
  switch (treatment) {
    case 1: return s->likelytriplet ? mulniffrats(s->duration, maketwothirdsniffrat()) : s->duration;
    case 2: return mulniffrats(s->duration, s->tuplettransform);
    default: return s->duration;
  }
}

niffrat atomlength(const atom& a, int treatment) { return a.offsets[treatment][a.n]; }
int firstindex(const atom& a) { return a.stems[0]->timeindex; }
int lastindex(const atom& a) { return a.stems[a.n - 1]->timeindex; }
bool onlyup(const atom& a) { return a.hasup && !a.hasdown; }
bool onlydown(const atom& a) { return a.hasdown && !a.hasup; }

bool atomholdsindex(const atom& a, int index) {
  for (int i = 0; i < a.n; ++i)
    if (a.stems[i]->timeindex == index) return true;
  return false;
}

// The two rows a stem spans: its free end and the head at the other end of it.
void stemrows(const vendreltv_stem* s, int* low, int* high) {
  // The far row is the head most distant from the free end, so the span covers the whole chord; a
  // stem without heads spans just its own row.
  const int end = rowofstep(s->stemstep);
  int far = end;
  if (s->nofheads > 0) {
    const int a = rowofstep(highesthead(s));
    const int b = rowofstep(lowesthead(s));
    far = std::abs(a - end) > std::abs(b - end) ? a : b;
  }
  *low = std::min(end, far);
  *high = std::max(end, far);
}

struct candidate {
  int atom = -1;
  int score = 0;
  int distance = 0;
  int dir = 0;
};

// A one-rest atom joins the atom whose stems beside it fit it best.
void mergerest(int r) {
  atom& R = atoms[r];
  const vendreltv_stem* rest = R.stems[0];
  const int rrow = rowofstep(rest->stemstep);
  const int rcol = stemcolumn(rest);
  candidate best[2];
  for (int side = 0; side < 2; ++side) {
    for (int a = 0; a < nofatoms; ++a) {
      const atom& A = atoms[a];
      if (a == r || A.n == 0 || A.measure != R.measure || A.voice >= 0) continue;
      if (A.n < 1 || A.n > vendreltv_maxatomstems - 1 || A.stems[0]->rest) continue;
      if (atomholdsindex(A, rest->timeindex)) continue;
      for (int i = 0; i < A.n; ++i) {
        const vendreltv_stem* s = A.stems[i];
        if (s->rest) continue;
        const int col = stemcolumn(s);
        if (side == 0 ? col >= rcol : col <= rcol) continue;
        int score = 0;
        const int distance = std::abs(col - rcol);
        if (s->timeindex != rest->timeindex) {
          int low, high;
          stemrows(s, &low, &high);
          // The score is high when the rest lies well inside the stem's rows and close by. For a
          // rest on row 32, a stem over rows 16 to 40 and a distance of 20: min(40, 48) - 5 = 35.
          score = std::max(0, std::min(high - rrow + 32, rrow - low + 32) - distance / 4);
        }
        candidate c{a, score, distance, s->stemdir};
        candidate& b = best[side];
        bool better;
        if (b.atom < 0) better = true;
        else if (simultaneous && c.dir != b.dir) better = c.score > b.score;
        else better = c.distance < b.distance;
        if (better) b = c;
      }
    }
  }
  int into = -1;
  if (best[0].atom >= 0 && best[1].atom >= 0) {
    const int take = best[0].score >= best[1].score ? 0 : 1;
    const candidate& t = best[take];
    const candidate& o = best[1 - take];
    // Equal beam ids on both sides need little evidence. Different ones must score above 23, or
    // lead by more than 8: 20 against 10 joins, 20 against 15 leaves the rest on its own.
    if (atoms[t.atom].beamid == atoms[o.atom].beamid) {
      if (t.score > 3) into = t.atom;
    } else if (t.score > 23 || (t.score > 3 && t.score - o.score > 8)) {
      into = t.atom;
    }
  } else {
    for (const candidate& c : best)
      if (c.atom >= 0 && c.score > 3) into = c.atom;
  }
  if (into < 0) return;
  atom& A = atoms[into];
  A.stems[A.n++] = R.stems[0];
  // The emptied atom stays in place so that indices hold while other rests are merged; makeatoms
  // squeezes it out afterwards.
  R.n = 0;
}

void fillatomflags(atom& a, niffrat duration) {
  if (a.n == 1 && wholerest(a.stems[0]) && !wholesfromtwotonine(duration)) {
    a.barrest = true;
    // Writes the bar's length into the caller's stem, so this must happen before fillatomoffsets
    // adds up the durations.
    a.stems[0]->duration = duration;
  }
  a.islong = a.n == 1 && cmp(a.stems[0]->duration, whole()) >= 0;
  for (int i = 0; i < a.n; ++i) {
    const vendreltv_stem* s = a.stems[i];
    // Rests lean to a side only when clearly off the middle: step 7 (row 8) or higher counts as
    // up, step 1 (row 56) or lower as down. Those between set neither flag and are admitted to
    // either side's voice.
    if (s->stemdir > 0 || (s->rest && rowofstep(s->stemstep) <= 15)) a.hasup = true;
    if (s->stemdir < 0 || (s->rest && rowofstep(s->stemstep) >= 49)) a.hasdown = true;
  }
}

void marklikelytriplets(atom& a) {
  for (int i = 0; i < a.n;) {
    int j = i + 1;
    while (j < a.n && cmp(a.stems[j]->duration, a.stems[i]->duration) == 0 && a.stems[j]->beamid == a.stems[i]->beamid)
      ++j;
    // Works on runs of equal duration and beam: a run of six is marked whole, as two triplets,
    // while a run of four is not marked at all.
    if ((j - i) % 3 == 0)
      for (int k = i; k < j; ++k) a.stems[k]->likelytriplet = 1;
    i = j;
  }
}

void fillatomoffsets(atom& a) {
  for (int t = 0; t < 3; ++t) {
    a.offsets[t][0] = zero();
    // For three eighths marked as triplets, treatment 0 gives 0, 1/8, 1/4, 3/8 and treatment 1
    // gives 0, 1/12, 1/6, 1/4.
    for (int i = 0; i < a.n; ++i) a.offsets[t][i + 1] = addniffrats(a.offsets[t][i], stemtime(a.stems[i], t));
  }
}

// The order of steps matters: rests are merged first, emptied atoms removed, stems sorted by
// column, and only then are flags, triplet marks and offsets computed, since each of these reads
// the final stem list.
void makeatoms(niffrat duration, bool triplets) {
  nofatoms = 0;
  for (int m = 0; m < nofmeasures; ++m)
    for (int i = 0; i < count(measures[m]); ++i) {
      vendreltv_stem* s = &measures[m]->stems[i];
      int a = 0;
      while (a < nofatoms && !(atoms[a].measure == m && atoms[a].beamid == s->beamid && s->beamid >= 0)) ++a;
      if (a == nofatoms) {
        atoms[nofatoms] = atom{};
        atoms[nofatoms].measure = m;
        atoms[nofatoms].beamid = s->beamid;
        atoms[nofatoms].voice = -1;
        ++nofatoms;
      }
      // A beamed group longer than an atom holds leaves its further stems unplaced.
      if (atoms[a].n < vendreltv_maxatomstems) atoms[a].stems[atoms[a].n++] = s;
    }
  for (int a = 0; a < nofatoms; ++a)
    if (atoms[a].n == 1 && atoms[a].stems[0]->rest && atoms[a].stems[0]->voice < 0) mergerest(a);
  int kept = 0;
  for (int a = 0; a < nofatoms; ++a)
    if (atoms[a].n > 0) atoms[kept++] = atoms[a];
  nofatoms = kept;
  for (int a = 0; a < nofatoms; ++a)
    std::stable_sort(atoms[a].stems, atoms[a].stems + atoms[a].n,
                     [](const vendreltv_stem* x, const vendreltv_stem* y) { return stemcolumn(x) < stemcolumn(y); });
  std::stable_sort(atoms, atoms + nofatoms,
                   [](const atom& x, const atom& y) { return stemcolumn(x.stems[0]) < stemcolumn(y.stems[0]); });
  for (int a = 0; a < nofatoms; ++a) {
    fillatomflags(atoms[a], duration);
    if (triplets) marklikelytriplets(atoms[a]);
    fillatomoffsets(atoms[a]);
  }
}

// ---- Matching sets and voices ----

struct matchset {
  int n = 0;
  int atoms[vendreltv_maxatoms];
  niffrat total;
  bool clash = false;
};

// A code packs two choices: code / 3 picks the atoms and code % 3 the treatment of durations. Code
// 5 is select 1, treatment 2: upper measure, nothing pointing down, carried tuplets. Code 17 is
// the lower measure with nothing pointing up, and codes from 18 take both measures.
bool admitted(const atom& a, int code) {
  const int select = code / 3;
  if (select < 6 && a.measure != (select < 3 ? 0 : 1)) return false;
  if (select == 1 || select == 4) return !a.hasdown;
  if (select == 2 || select == 5) return !a.hasup;
  return true;
}

double averagestep(const atom& a) {
  long sum = 0;
  int n = 0;
  for (int i = 0; i < a.n; ++i)
    for (int h = 0; h < a.stems[i]->nofheads; ++h) {
      sum += a.stems[i]->headsteps[h];
      ++n;
    }
  return n == 0 ? 0.0 : static_cast<double>(sum) / n;
}

bool indexrangesoverlap(const atom& a, const atom& b) {
  return firstindex(a) <= lastindex(b) && firstindex(b) <= lastindex(a);
}

// weed: 0 none, 1 towards the higher voice, -1 towards the lower.
void buildset(matchset& set, int code, int weed) {
  const int treatment = code % 3;
  set.n = 0;
  for (int a = 0; a < nofatoms; ++a)
    if (atoms[a].voice < 0 && !atoms[a].timed && admitted(atoms[a], code)) set.atoms[set.n++] = a;
  if (weed != 0) {
    bool gone[vendreltv_maxatoms] = {};
    for (int i = 0; i < set.n; ++i)
      for (int j = i + 1; j < set.n && !gone[i]; ++j) {
        if (gone[j]) continue;
        const atom& x = atoms[set.atoms[i]];
        const atom& y = atoms[set.atoms[j]];
        if (!indexrangesoverlap(x, y)) continue;
        const double ax = averagestep(x), ay = averagestep(y);
        bool keepfirst;
        if (ax == ay) keepfirst = weed > 0;
        else keepfirst = weed > 0 ? ax > ay : ax < ay;
        gone[keepfirst ? j : i] = true;
      }
    int kept = 0;
    for (int i = 0; i < set.n; ++i)
      if (!gone[i]) set.atoms[kept++] = set.atoms[i];
    set.n = kept;
    std::stable_sort(set.atoms, set.atoms + set.n, [](int x, int y) {
      return stemcolumn(atoms[x].stems[0]) < stemcolumn(atoms[y].stems[0]);
    });
  }
  set.total = zero();
  set.clash = false;
  for (int i = 0; i < set.n; ++i) {
    const atom& a = atoms[set.atoms[i]];
    for (int k = 0; k < a.n; ++k)
      if (known(a.stems[k]->starttime) &&
          cmp(a.stems[k]->starttime, addniffrats(set.total, a.offsets[treatment][k])) != 0)
        set.clash = true;
    set.total = addniffrats(set.total, atomlength(a, treatment));
  }
}

bool tupletidused(int measure, int id) {
  for (int i = 0; i < count(measures[measure]); ++i)
    if (measures[measure]->stems[i].tupletid == id) return true;
  return false;
}

// Passing voice -1 fixes only the times; givevoice must follow.
void placeatom(atom& a, niffrat start, int treatment, int voice) {
  a.timed = true;
  a.voice = voice;
  a.start = start;
  a.end = addniffrats(start, atomlength(a, treatment));
  for (int k = 0; k < a.n; ++k) {
    a.stems[k]->starttime = addniffrats(start, a.offsets[treatment][k]);
    a.stems[k]->voice = voice;
  }
}

// Lays the set's atoms end to end from the start of the bar. Treatment 2 keeps the stems' tuplet
// data, while the others clear it and treatment 1 writes new triplets.
void makevoice(const matchset& set, int treatment) {
  const int voice = nextvoice++;
  niffrat at = zero();
  for (int i = 0; i < set.n; ++i) {
    atom& a = atoms[set.atoms[i]];
    placeatom(a, at, treatment, voice);
    at = a.end;
    if (treatment == 2) continue;
    for (int k = 0; k < a.n; ++k) {
      a.stems[k]->tuplettransform = whole();
      a.stems[k]->tupletid = -1;
    }
    if (treatment == 0) continue;
    int inrun = 0;
    int id = -1;
    for (int k = 0; k < a.n; ++k) {
      if (!a.stems[k]->likelytriplet) continue;
      // Every third marked stem opens a new triplet with the lowest id free in the measure. Six
      // marked eighths become two groups of three, each stem lasting 1/8 x 2/3 = 1/12.
      if (inrun % 3 == 0) {
        id = 0;
        while (tupletidused(a.measure, id)) ++id;
      }
      a.stems[k]->tupletid = id;
      a.stems[k]->tuplettransform = maketwothirdsniffrat();
      ++inrun;
    }
  }
  lastfullvoice = voice;
}

// Makes full voices from the codes in order until no set fills the bar.
bool fullvoices(const int* codes, int nofcodes, niffrat duration, int weed) {
  bool made = false;
  matchset set;
  for (;;) {
    bool found = false;
    for (int c = 0; c < nofcodes && !found; ++c) {
      buildset(set, codes[c], weed);
      if (set.n == 0 || set.clash || cmp(set.total, duration) != 0) continue;
      makevoice(set, codes[c] % 3);
      found = made = true;
    }
    if (!found) return made;
  }
}

bool timesoverlap(const atom& a, const atom& b) { return cmp(a.start, b.end) < 0 && cmp(b.start, a.end) < 0; }

// The first voice the placed atom fits, preferring one of the same stem directions; else a new one.
int bestfittingvoice(const atom& x) {
  int first = -1;
  for (int v = 0; v < nextvoice; ++v) {
    bool any = false, fits = true, samedirs = true;
    for (int a = 0; a < nofatoms && fits; ++a) {
      const atom& A = atoms[a];
      if (&A == &x || A.voice != v) continue;
      any = true;
      if (A.islong || timesoverlap(A, x)) fits = false;
      else if (cmp(A.start, x.start) <= 0 ? lastindex(A) >= firstindex(x) : lastindex(x) >= firstindex(A)) fits = false;
      if ((x.hasup && !A.hasup) || (x.hasdown && !A.hasdown)) samedirs = false;
    }
    if (!any || !fits) continue;
    if (samedirs) return v;
    if (first < 0) first = v;
  }
  return first >= 0 ? first : nextvoice++;
}

void givevoice(atom& a) {
  const int v = bestfittingvoice(a);
  a.voice = v;
  for (int k = 0; k < a.n; ++k) a.stems[k]->voice = v;
}

// Anchors leftover atoms to voiced stems at the same time index. If the atom's second stem, at
// offset 1/8, matches a stem starting at 1/2, the atom starts at 3/8. Starts before the bar or
// ends beyond it are rejected and the next match is tried. Voices are handed out in a second pass.
void pinning(niffrat duration) {
  for (int x = 0; x < nofatoms; ++x) {
    atom& X = atoms[x];
    if (X.voice >= 0 || X.timed) continue;
    for (int k = 0; k < X.n && !X.timed; ++k) {
      for (int a = 0; a < nofatoms; ++a) {
        const atom& A = atoms[a];
        if (A.voice < 0) continue;
        const vendreltv_stem* match = nullptr;
        for (int j = 0; j < A.n && match == nullptr; ++j)
          if (A.stems[j]->timeindex == X.stems[k]->timeindex && known(A.stems[j]->starttime)) match = A.stems[j];
        if (match == nullptr) continue;
        if (cmp(match->starttime, X.offsets[2][k]) < 0) continue;
        const niffrat start = subniffrats(match->starttime, X.offsets[2][k]);
        if (cmp(addniffrats(start, atomlength(X, 2)), duration) > 0) continue;
        placeatom(X, start, 2, -1);
        break;
      }
    }
  }
  for (int x = 0; x < nofatoms; ++x)
    if (atoms[x].timed && atoms[x].voice < 0) givevoice(atoms[x]);
}

// The atom cannot begin before what stands wholly to its left. In the same measure that means the
// end of the earlier atom; for the other staff, or opposite stem directions when stems coincide,
// only its start, since the two may sound together.
niffrat earlieststart(const atom& x) {
  niffrat latest = zero();
  for (int a = 0; a < nofatoms; ++a) {
    const atom& A = atoms[a];
    if (A.voice <= lastfullvoice || !A.timed || lastindex(A) >= firstindex(x)) continue;
    const bool conflict = simultaneous && ((onlyup(A) && onlydown(x)) || (onlydown(A) && onlyup(x)));
    const niffrat t = (A.measure != x.measure || conflict) ? A.start : A.end;
    if (cmp(t, latest) > 0) latest = t;
  }
  return latest;
}

// Places just one atom and returns, so that assign can run pinning again with the new anchor.
// Without overspill, atoms that would run past the bar are skipped.
bool unclear(niffrat duration, bool overspill) {
  for (int x = 0; x < nofatoms; ++x) {
    atom& X = atoms[x];
    if (X.voice >= 0 || X.timed) continue;
    const niffrat start = earlieststart(X);
    if (!overspill && cmp(addniffrats(start, atomlength(X, 2)), duration) > 0) continue;
    placeatom(X, start, 2, -1);
    givevoice(X);
    return true;
  }
  return false;
}

// Builds one voice from the left by following time indices: an atom covering indices 0 to 2 must
// be followed by one starting at 3. It stops at the first gap, or when nothing at that index fits
// in the bar; the remaining stems keep voice -1.
void gathering(niffrat duration) {
  niffrat at = zero();
  int index = 0;
  int voice = -1;
  for (;;) {
    int take = -1;
    bool any = false;
    for (int a = 0; a < nofatoms; ++a) {
      const atom& A = atoms[a];
      if (A.voice >= 0 || A.timed || firstindex(A) != index) continue;
      any = true;
      if (cmp(addniffrats(at, atomlength(A, 2)), duration) <= 0) take = a;
    }
    if (!any || take < 0) return;
    if (voice < 0) voice = nextvoice++;
    placeatom(atoms[take], at, 2, voice);
    at = atoms[take].end;
    index = lastindex(atoms[take]) + 1;
  }
}

// ---- Search orders ----

struct codelist {
  const int* codes;
  int n;
};

template <int N>
codelist listof(const int (&codes)[N]) {
  return {codes, N};
}

// Earlier codes win, so each list begins with the likeliest division. A single staff without
// coinciding stems tries everything as one voice first (code 2); with them it splits by direction
// first (5, 8). On a grand staff, a staff without coinciding stems is tried whole before the other
// is split. The lists ending in n hold only treatment 2.
codelist searchorder(bool triplets) {
  static const int one0[] = {2, 1, 5, 8, 4, 7}, one0n[] = {2, 5, 8};
  static const int one1[] = {5, 8, 4, 7, 2, 1}, one1n[] = {5, 8, 2};
  static const int two0[] = {20, 19, 2, 11, 1, 10, 5, 8, 14, 17, 4, 7, 13, 16}, two0n[] = {20, 2, 11, 5, 8, 14, 17};
  static const int two1[] = {2, 11, 1, 10, 5, 14, 8, 17, 4, 13, 7, 16, 20, 19}, two1n[] = {2, 11, 5, 14, 8, 17, 20};
  static const int up[] = {11, 5, 8, 10, 4, 7, 14, 17, 2, 13, 16, 1}, upn[] = {11, 5, 8, 14, 17, 2};
  static const int low[] = {2, 14, 17, 1, 13, 16, 5, 8, 11, 4, 7, 10}, lown[] = {2, 14, 17, 5, 8, 11};
  static const int both[] = {5, 14, 8, 17, 4, 13, 7, 16, 2, 11, 1, 10}, bothn[] = {5, 14, 8, 17, 2, 11};
  if (nofmeasures == 1) {
    if (!simultaneous) return triplets ? listof(one0) : listof(one0n);
    return triplets ? listof(one1) : listof(one1n);
  }
  bool within[2] = {false, false};
  bool across = false;
  for (int i = 0; i < nofall; ++i)
    for (int j = i + 1; j < nofall && all[j]->timeindex == all[i]->timeindex; ++j) {
      if (all[i]->measure == all[j]->measure) within[all[i]->measure] = true;
      else across = true;
    }
  if (!within[0] && !within[1]) {
    if (!across) return triplets ? listof(two0) : listof(two0n);
    return triplets ? listof(two1) : listof(two1n);
  }
  if (within[0] && !within[1]) return triplets ? listof(up) : listof(upn);
  if (within[1] && !within[0]) return triplets ? listof(low) : listof(lown);
  return triplets ? listof(both) : listof(bothn);
}

// ---- The end of an assignment ----

void removevoicesfrom(int limit) {
  for (int i = 0; i < nofall; ++i)
    if (all[i]->voice >= limit) {
      all[i]->voice = -1;
      all[i]->starttime = impossibleniffrat();
      all[i]->timeindex = -1;
    }
}

// Orders the voices of each measure by average head step, highest first, counting from 0 in the
// first measure and from 4 in the second. A voice that crosses both staves therefore gets two
// numbers, for example 0 above and 4 below.
void renumber() {
  for (int m = 0; m < nofmeasures; ++m) {
    struct voicestep {
      int voice;
      double average;
    };
    voicestep order[vendreltv_maxatoms];
    int n = 0;
    for (int v = 0; v < nextvoice; ++v) {
      long sum = 0;
      int heads = 0;
      bool present = false;
      for (int i = 0; i < count(measures[m]); ++i) {
        const vendreltv_stem& s = measures[m]->stems[i];
        if (s.voice != v) continue;
        present = true;
        for (int h = 0; h < s.nofheads; ++h) {
          sum += s.headsteps[h];
          ++heads;
        }
      }
      if (present) order[n++] = {v, heads == 0 ? 0.0 : static_cast<double>(sum) / heads};
    }
    std::stable_sort(order, order + n, [](const voicestep& a, const voicestep& b) { return a.average > b.average; });
    int renamed[vendreltv_maxatoms];
    for (int v = 0; v < nextvoice; ++v) renamed[v] = -1;
    for (int k = 0; k < n; ++k) renamed[order[k].voice] = (m == 0 ? 0 : 4) + k;
    for (int i = 0; i < count(measures[m]); ++i) {
      vendreltv_stem& s = measures[m]->stems[i];
      if (s.voice >= 0) s.voice = renamed[s.voice];
    }
  }
}

void assign(niffrat duration, int voicelimit, int flags) {
  const bool triplets = (flags & vendreltv_triplets) != 0;
  makeatoms(duration, triplets);
  nextvoice = 0;
  lastfullvoice = -1;
  if (nofatoms > 0) {
    const codelist order = searchorder(triplets);
    bool full = fullvoices(order.codes, order.n, duration, 0);
    // The call stands before || so that the weeded passes run even when full voices were already
    // found.
    full = fullvoices(order.codes, order.n, duration, 1) || full;
    full = fullvoices(order.codes, order.n, duration, -1) || full;
    const bool partial = (flags & vendreltv_partialvoices) != 0;
    if (partial && (flags & vendreltv_optimistic) != 0) {
      // Ends because every successful unclear places one more atom.
      do pinning(duration);
      while (unclear(duration, (flags & vendreltv_overspill) != 0));
    } else if (partial) {
      if (full) pinning(duration);
      else gathering(duration);
    } else if (!full) {
      gathering(duration);
    }
  }
  // The limit is per staff, so a grand staff keeps twice as many voices in all.
  removevoicesfrom(nofmeasures == 2 ? 2 * voicelimit : voicelimit);
  renumber();
}

}  // namespace

int vendreltv_dosinglemeasure(vendreltv_measure* measure, niffrat duration, int voicelimit, int flags) {
  if (!valid(measure)) return 1;
  setup(measure, nullptr);
  assign(duration, voicelimit, flags);
  return 0;
}

int vendreltv_dograndstaffmeasure(vendreltv_measure* upper, vendreltv_measure* lower, niffrat duration,
                                  int voicelimit, int flags) {
  if (!valid(upper) || !valid(lower)) return 0;
  setup(upper, lower);
  assign(duration, voicelimit, flags);
  return 0;
}

// On an invalid measure out is left untouched.
bool vendreltv_guessmeasureduration(vendreltv_measure* measure, niffrat* out) {
  if (!valid(measure)) return false;
  setup(measure, nullptr);
  *out = guessduration();
  return true;
}

bool vendreltv_guesspartialtime(vendreltv_measure* measure, niffrat nominal, niffrat* out) {
  if (!valid(measure)) return false;
  setup(measure, nullptr);
  *out = guesspartial(0, nominal);
  return true;
}

bool vendreltv_gs_guesspartialtime(vendreltv_measure* upper, vendreltv_measure* lower, niffrat nominal,
                                   niffrat* out) {
  if (!valid(upper) || !valid(lower)) return false;
  setup(upper, nullptr);
  const niffrat a = guesspartial(0, nominal);
  setup(lower, nullptr);
  const niffrat b = guesspartial(0, nominal);
  // The joint set-up comes last because each guess needs indices computed from its own staff
  // alone. If the staves have stems at a common index they sound together and the longer guess
  // holds; otherwise one continues the other and the lengths add up, 1/4 and 1/2 giving 3/4,
  // capped at nominal.
  setup(upper, lower);
  bool shared = false;
  for (int i = 1; i < nofall; ++i)
    shared = shared || (all[i]->timeindex == all[i - 1]->timeindex && all[i]->measure != all[i - 1]->measure);
  niffrat answer = shared ? (cmp(a, b) >= 0 ? a : b) : addniffrats(a, b);
  *out = cmp(answer, nominal) > 0 ? nominal : answer;
  return true;
}

// Nothing to free: the working state lives in fixed arrays that setup and makeatoms refill.
void vendreltv_tidyup() {}
