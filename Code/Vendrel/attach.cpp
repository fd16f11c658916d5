/*
 * Binds slurs, syllables, dynamics, flow controls, floating symbols and texts to chords by
 * comparing columns, and writes the resulting indices into those objects. Point-like objects go
 * through nearest, which filters chords with eligible and minimises a measure given by the caller;
 * slur ends have their own cost, which also weighs rows. Slurs need a fixed order: attach within
 * each system, clear partners, partner across system breaks, then set tie flags, since each step
 * reads what the earlier ones wrote. Dynamics may change stave, so their arrays are rebuilt per
 * system. The results are positions in the bar and symbol arrays, so they hold only while those
 * arrays keep their order.
 */
#include "attach.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config.h"
#include "environ.h"
#include "heapmem.h"
#include "intmath.h"
#include "mscrutil.h"

namespace {

// The largest cost at which a slur end takes a chord.
constexpr int maxslurcost = 128;
// How far outside a slur's ends its candidate chords may lie, and how far a chord may lie on
// the wrong side of an end.
constexpr int slurmargin = 64;
// Serves twice in costslurtoheads: as the limit on the wrong side of an end, and as the shift of
// the ideal column away from that end.
constexpr int slurendslack = 10;
// The same double use for rows: the tolerated overlap of a head with the slur's end, and the ideal
// gap between them.
constexpr int slurrowslack = 8;
// The largest distance measure at which a syllable keeps its chord.
constexpr int maxsyllablemeasure = 64;
// Lies above maxslurcost, so the cost test in attachslurinsys rejects it without a separate check.
constexpr int infinite = INT_MAX;

bool everychordtimed() { return std::strcmp(config_outputformat(), "NIFF") == 0; }

// The tag is tested before the chord is read, because only a chord symbol has a meaningful chord.
// An unlisted kind takes nothing.
bool eligible(const MScriptSymbol& s, int kind) {
  if (s.tag != msym_chord || s.chord.nofnotes < 1) return false;
  const MScriptChord& c = s.chord;
  bool rest = mscrptio_chordisarest(&c);
  bool grace = mscrptio_chordisgrace(&c);
  // A grace chord needs only a voice, since its time is not looked at; other chords need a voice
  // and a possible time. With everychordtimed neither is asked for.
  bool timed = everychordtimed() || (c.voiceID >= 0 && (grace || !niffratisimpossible(c.time)));
  switch (kind) {
    case attach_kindlyric:
    case attach_kinddynamic: return timed && !rest && !grace;
    case attach_kindstavetext: return timed && !grace;
    case attach_kindflow:
    case attach_kindfloating: return timed;
    case attach_kindslurend: return timed && !rest;
    // The one kind that ignores timed, so it also accepts chords without a voice or a time.
    case attach_kindhyphen: return !rest && !grace;
    default: return false;
  }
}

int chordcolumn(const MScriptSymbol& s) { return mscrptio_xposnofchordforcmp(&s.chord); }

// The eligible chord with the least distance measure (the first in stave order on ties).
template <class F>
bool nearest(const MScriptStave* stave, int kind, int* bar, int* symbol, F&& measure) {
  *bar = *symbol = -1;
  // A negative measure excludes a chord, which lets the caller restrict the search as well as rank
  // it. The strict comparison below keeps the earliest chord on ties.
  long long best = LLONG_MAX;
  for (int b = 0; b < stave->nofbars; ++b)
    for (int i = 0; i < stave->bars[b].nofsymbols; ++i) {
      const MScriptSymbol& s = stave->bars[b].symbols[i];
      if (!eligible(s, kind)) continue;
      long long m = measure(chordcolumn(s));
      if (m >= 0 && m < best) {
        best = m;
        *bar = b;
        *symbol = i;
      }
    }
  // Both outputs were set to -1 at the start, so a failed search leaves them at none and callers
  // need not reset them.
  return *bar >= 0;
}

}  // namespace

bool attach_findnearestchordtoxposn(const MScriptStave* stave, int x, int* bar, int* symbol, int kind) {
  // The difference is widened before subtracting so that extreme columns cannot overflow an int.
  // This measure is never negative, so the search fails only when the stave has no eligible chord
  // at all.
  return nearest(stave, kind, bar, symbol, [x](int c) { return std::llabs(static_cast<long long>(c) - x); });
}

bool attach_findnearestchordafterxposn(const MScriptStave* stave, int x, int* bar, int* symbol, int kind) {
  // The signed difference is negative for chords left of x, and nearest skips those; a chord
  // exactly at x measures 0 and wins.
  return nearest(stave, kind, bar, symbol, [x](int c) { return static_cast<long long>(c) - x; });
}

// The lowness of a chord for lyrics: its lowest head, pushed down by a real stem down and up by
// a real stem up.
static int lowness(const MScriptChord& c) {
  // Positions grow downwards, so the largest p is the lowest head. The 100 for a stem outweighs
  // ordinary head positions: a head at 4 with its stem up gives -96, one at 2 with its stem down
  // gives 102, so the second counts as lower.
  int p = -100;
  for (int i = 0; i < c.nofnotes; ++i) p = imax(p, c.notes[i].p);
  if (!c.virtualstem) p += c.stemup ? -100 : 100;
  return p;
}

// Works in three steps: the nearest chord fixes the bar and the timeslice, the lowest chord of
// that timeslice replaces it, and the distance is then judged from the replacement, whose column
// may differ.
bool attach_findnearestchordtosyllable(const MScriptStave* stave, int x, const char* text, int* bar, int* symbol) {
  if (!attach_findnearestchordtoxposn(stave, x, bar, symbol, attach_kindlyric)) return false;
  const MScriptBar& b = stave->bars[*bar];
  int slice = b.symbols[*symbol].chord.timesliceID;
  int best = *symbol;
  int bestlow = INT_MIN;
  for (int i = 0; i < b.nofsymbols; ++i) {
    const MScriptSymbol& s = b.symbols[i];
    if (!eligible(s, attach_kindlyric) || s.chord.timesliceID != slice) continue;
    int l = lowness(s.chord);
    // The first chord found has this timeslice itself, so at least one candidate passes; on equal
    // lowness the earlier one stays.
    if (l > bestlow) {
      bestlow = l;
      best = i;
    }
  }
  *symbol = best;
  long long d = std::llabs(static_cast<long long>(chordcolumn(b.symbols[best])) - x);
  long long n = static_cast<long long>(std::strlen(text));
  // Up to 8 columns a character the plain distance counts, beyond that it grows three times as
  // fast; both formulas meet at d = 8n. For two characters, d = 32 gives 96 - 32 = 64 and is
  // accepted, while d = 33 gives 67 and is refused. From eight characters on, the limit is simply
  // 64 columns.
  long long m = 8 * n < d ? 3 * d - 16 * n : d;
  if (m <= maxsyllablemeasure) return true;
  *bar = *symbol = -1;
  return false;
}

// ---- Slurs ----

namespace {

// The distance of a stave's top below its system's top.
int stavedepth(const MScriptSystem& y, int k) { return y.staves[k].top - y.top; }

// The cost of a chord to one end of a slur (infinite when it cannot take it).
long long costslurtoheads(const MScriptSystem& y, int stave, const MScriptChord& chord, int column,
                          const MScriptSlurEtc& slur, bool leftend, int* note) {
  // The horizontal part is doubled, so a column off costs as much as two rows off. With the left
  // end at column 100, a chord at 90 costs 0, at 100 costs 20, at 110 costs 40, and at 111 it is
  // refused. The right end mirrors this.
  const MScriptPoint& end = leftend ? slur.leftpt : slur.rightpt;
  long long horizontal;
  if (leftend) {
    if (column > end.c + slurendslack) return infinite;
    horizontal = 2 * std::llabs(static_cast<long long>(end.c - slurendslack) - column);
  } else {
    if (column < end.c - slurendslack) return infinite;
    horizontal = 2 * std::llabs(static_cast<long long>(end.c + slurendslack) - column);
  }
  // The sign of the radius tells on which side of the slur the heads lie; zero gives no side, so
  // no chord can be taken.
  if (slur.radius == 0) return infinite;
  // Slur points count rows from the system's top while heads count from their stave's top, so the
  // end is brought to the stave's origin first.
  int endrow = end.r - stavedepth(y, stave);
  long long best = -1;
  for (int i = 0; i < chord.nofnotes; ++i) {
    int row = idiv(mscrptio_noteposntostaver(chord.notes[i].p) * y.staves[stave].size, 64);
    long long v;
    // A negative radius wants heads below the end, a positive one heads above it. With endrow 20
    // and a negative radius, a head at row 28 costs 0, one at 12 costs 16, and one at 11 is
    // skipped.
    if (slur.radius < 0) {
      if (row < endrow - slurrowslack) continue;
      v = std::llabs(static_cast<long long>(endrow) + slurrowslack - row);
    } else {
      if (row > endrow + slurrowslack) continue;
      v = std::llabs(static_cast<long long>(endrow) - slurrowslack - row);
    }
    // Here -1 means that no head has qualified yet, as real costs are not negative. The note is
    // written only for a qualifying head, so it means something only when the result is finite.
    if (best < 0 || v < best) {
      best = v;
      *note = i;
    }
  }
  return best < 0 ? infinite : best + horizontal;
}

void attachslurinsys(MScriptSystem& y, MScriptSlurEtc& slur) {
  // Cleared before the early return below, so a slur that cannot be attached does not keep an
  // older attachment.
  slur.leftattach = {-1, -1, -1, -1};
  slur.rightattach = {-1, -1, -1, -1};
  // A slur whose right end is not right of its left end has no shape the writers can draw.
  if (slur.rightpt.c <= slur.leftpt.c || y.nofstaves == 0) return;
  // The mean row of the two ends picks the staves to search: the last one whose top lies above it
  // and the next one down. With stave tops at 0, 100 and 200 and a mean of 120, s becomes 2 and
  // staves 1 and 2 are searched. Above the first top only stave 0 is tried, below the last top
  // only the last stave.
  int mean = (slur.leftpt.r + slur.rightpt.r) / 2;
  int s = 0;
  while (s < y.nofstaves && stavedepth(y, s) < mean) ++s;
  int first = s == y.nofstaves ? s - 1 : imax(s - 1, 0);
  int last = s == y.nofstaves ? s - 1 : s;
  // One best cost per end, kept across both staves, so the two ends may settle on different
  // staves.
  long long bestcost[2] = {infinite, infinite};
  for (int k = first; k <= last; ++k) {
    const MScriptStave& st = y.staves[k];
    for (int b = 0; b < st.nofbars; ++b)
      for (int i = 0; i < st.bars[b].nofsymbols; ++i) {
        const MScriptSymbol& sym = st.bars[b].symbols[i];
        if (!eligible(sym, attach_kindslurend)) continue;
        int column = chordcolumn(sym);
        // On the outer side this is tighter than the cost limit: a chord 74 columns left of the
        // left end could still cost exactly 128, but the margin stops at 64.
        if (column < slur.leftpt.c - slurmargin || column > slur.rightpt.c + slurmargin) continue;
        // The ends are judged independently, so one chord may win both; attach_slurisattached
        // turns such a slur down later.
        for (int end = 0; end < 2; ++end) {
          int note = 0;
          long long cost = costslurtoheads(y, k, sym.chord, column, slur, end == 0, &note);
          if (cost <= maxslurcost && cost < bestcost[end]) {
            bestcost[end] = cost;
            (end == 0 ? slur.leftattach : slur.rightattach) = {k, b, i, note};
          }
        }
      }
  }
}

// The column of the first (last) eligible chord of a stave; none: the lowest (highest) int.
int edgechordcolumn(const MScriptStave& st, bool lastone) {
  // Without a chord these defaults make the comparisons in partnerslurstonext succeed for ordinary
  // columns, so an empty stave does not stop a slur from being partnered.
  int column = lastone ? INT_MIN : INT_MAX;
  bool found = false;
  for (int b = 0; b < st.nofbars; ++b)
    for (int i = 0; i < st.bars[b].nofsymbols; ++i) {
      const MScriptSymbol& s = st.bars[b].symbols[i];
      // Every chord symbol counts here, rests and untimed chords included, because eligible is not
      // asked.
      if (s.tag != msym_chord) continue;
      int c = chordcolumn(s);
      if (!found || (lastone ? c > column : c < column)) column = c;
      found = true;
    }
  return column;
}

// Links are kept on both slurs, so the neighbours' halves that point into this system are cleared
// too. Their links to systems further away stay.
void resetpartners(MScriptScore* score, int page, int system) {
  MScriptSystem& y = score->pages[page].systems[system];
  for (int i = 0; i < y.nofslurs; ++i) y.slurs[i].prevpartner = y.slurs[i].nextpartner = -1;
  MScriptSystemIndex next = mscrutil_nextsystem(score, {page, system});
  if (next.page >= 0) {
    MScriptSystem& n = score->pages[next.page].systems[next.system];
    for (int i = 0; i < n.nofslurs; ++i) n.slurs[i].prevpartner = -1;
  }
  MScriptSystemIndex prev = mscrutil_prevsystem(score, {page, system});
  if (prev.page >= 0) {
    MScriptSystem& p = score->pages[prev.page].systems[prev.system];
    for (int i = 0; i < p.nofslurs; ++i) p.slurs[i].nextpartner = -1;
  }
}

// Joins slurs that run out of this system to slurs that run into the next one. Both systems must
// already be attached, because an open end is recognised by its missing attachment.
void partnerslurstonext(MScriptScore* score, int page, int system) {
  MScriptSystemIndex next = mscrutil_nextsystem(score, {page, system});
  if (next.page < 0) return;
  MScriptSystem& y = score->pages[page].systems[system];
  MScriptSystem& n = score->pages[next.page].systems[next.system];
  for (int a = 0; a < y.nofslurs; ++a) {
    MScriptSlurEtc& A = y.slurs[a];
    int k = A.leftattach.stave;
    // The slur must hold a chord on the left and none on the right, on a stave that is its own
    // stavelink and whose index also exists in the next system.
    if (k < 0 || A.rightattach.stave >= 0 || k >= y.nofstaves || y.staves[k].stavelink != k || k >= n.nofstaves)
      continue;
    // An open right end counts as running over the break only when it passes the stave's last
    // chord; the continuation must likewise start before the first chord.
    if (A.rightpt.c <= edgechordcolumn(y.staves[k], true)) continue;
    int firstcolumn = edgechordcolumn(n.staves[k], false);
    int arow = A.rightpt.r - stavedepth(y, k);
    int chosen = -1;
    long long best = LLONG_MAX;
    for (int b = 0; b < n.nofslurs; ++b) {
      const MScriptSlurEtc& B = n.slurs[b];
      if (B.leftattach.stave >= 0 || B.rightattach.stave != k || B.leftpt.c >= firstcolumn) continue;
      // Rows are taken from each system's own stave top, which makes them comparable. If this slur
      // ends 12 below its stave's top and two candidates start at 15 and 30, the distances are 3
      // and 18 and the first is chosen.
      long long d = std::llabs(static_cast<long long>(arow) - (B.leftpt.r - stavedepth(n, k)));
      if (d < best) {
        best = d;
        chosen = b;
      }
    }
    // The links are written as a pair and only when both slurs are free. Where the nearest
    // candidate is already taken, this slur stays without a partner; the second nearest is not
    // tried.
    if (chosen >= 0 && A.nextpartner < 0 && n.slurs[chosen].prevpartner < 0) {
      A.nextpartner = chosen;
      n.slurs[chosen].prevpartner = a;
    }
  }
}

bool sameend(const MScriptSymbolIndex& a, const MScriptSymbolIndex& b) {
  return a.page == b.page && a.system == b.system && a.stave == b.stave && a.bar == b.bar && a.symbol == b.symbol &&
         a.note == b.note;
}

void dotieflag(MScriptScore* score, int page, int system, int slur) {
  MScriptSystem& y = score->pages[page].systems[system];
  MScriptSymbolIndex left = mscrutil_findleftofslur(score, page, system, slur);
  MScriptSymbolIndex right = mscrutil_findrightofslur(score, page, system, slur);
  // A tie needs both end notes, and a slur with an unresolved end returns here with its flag as it
  // stood.
  if (left.page < 0 || right.page < 0) return;
  for (int i = 0; i < y.nofslurs; ++i) {
    // If another slur of the system is already a tie on either of the same notes, this slur's flag
    // is left as it stood.
    if (i == slur || !y.slurs[i].istie) continue;
    if (sameend(left, mscrutil_findleftofslur(score, page, system, i)) ||
        sameend(right, mscrutil_findrightofslur(score, page, system, i)))
      return;
  }
  bool tie = mscrutil_headsaretieable(score, left, right);
  y.slurs[slur].istie = tie;
  // Both halves of a broken slur get the same flag, so a tie over a system break reads alike from
  // either side.
  MScriptSlurIndex partner = mscrutil_findslurpartner(score, page, system, slur);
  if (partner.page >= 0) score->pages[partner.page].systems[partner.system].slurs[partner.slur].istie = tie;
}

void doalltieflagsinsys(MScriptScore* score, int page, int system) {
  for (int i = 0; i < score->pages[page].systems[system].nofslurs; ++i) dotieflag(score, page, system, i);
}

void attachallslursinsys(MScriptScore* score, int page, int system) {
  MScriptSystem& y = score->pages[page].systems[system];
  for (int i = 0; i < y.nofslurs; ++i) attachslurinsys(y, y.slurs[i]);
}

// Every slur of the score, to tell the change callback what changed.
std::vector<MScriptSlurEtc> allslurs(const MScriptScore* score) {
  // Copies slurs by page, system and index; reportchanges counts through the copy in the same
  // order.
  std::vector<MScriptSlurEtc> v;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& s = score->pages[p].systems[y];
      v.insert(v.end(), s.slurs, s.slurs + s.nofslurs);
    }
  return v;
}

// Two attachments to nothing are the same whatever their other fields hold.
bool sameattachment(const MScriptAttachment& a, const MScriptAttachment& b) {
  if (a.stave < 0 && b.stave < 0) return true;
  return a.stave == b.stave && a.bar == b.bar && a.symbol == b.symbol && a.note == b.note;
}

void reportchanges(const MScriptScore* score, const std::vector<MScriptSlurEtc>& before, attach_changefunction changed) {
  if (changed == nullptr) return;
  // k advances in step with the order of allslurs, which is right only as long as nothing in
  // between adds, removes or reorders slurs.
  std::size_t k = 0;
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) {
      const MScriptSystem& s = score->pages[p].systems[y];
      for (int i = 0; i < s.nofslurs; ++i, ++k) {
        const MScriptSlurEtc& a = before[k];
        const MScriptSlurEtc& b = s.slurs[i];
        if (!sameattachment(a.leftattach, b.leftattach) || !sameattachment(a.rightattach, b.rightattach) ||
            a.prevpartner != b.prevpartner || a.nextpartner != b.nextpartner || a.istie != b.istie)
          changed(p, y, i);
      }
    }
}

template <class F>
void forsystems(MScriptScore* score, F&& f) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y) f(p, y);
}

}  // namespace

// Each step runs over the whole score before the next begins. Partnering reads the attachments of
// the following system, so all must be attached first. Resetting also clears links in neighbouring
// systems, so mixing it with partnering would wipe links just made. Tie flags come last because
// their end notes may be reached through partners.
void attach_slurs(MScriptScore* score, attach_changefunction changed) {
  std::vector<MScriptSlurEtc> before = allslurs(score);
  forsystems(score, [&](int p, int y) { attachallslursinsys(score, p, y); });
  forsystems(score, [&](int p, int y) { resetpartners(score, p, y); });
  forsystems(score, [&](int p, int y) { partnerslurstonext(score, p, y); });
  forsystems(score, [&](int p, int y) { doalltieflagsinsys(score, p, y); });
  reportchanges(score, before, changed);
}

void attach_slursinonesys(MScriptScore* score, int page, int system, attach_changefunction changed) {
  std::vector<MScriptSlurEtc> before = allslurs(score);
  attachallslursinsys(score, page, system);
  resetpartners(score, page, system);
  // resetpartners also cut the links from the previous system, so that system is partnered again,
  // using its attachments as they stand. The report covers the whole score because these
  // neighbours can change as well.
  MScriptSystemIndex prev = mscrutil_prevsystem(score, {page, system});
  if (prev.page >= 0) partnerslurstonext(score, prev.page, prev.system);
  partnerslurstonext(score, page, system);
  doalltieflagsinsys(score, page, system);
  reportchanges(score, before, changed);
}

bool attach_slurisattached(const MScriptScore* score, int page, int system, int slur) {
  MScriptSymbolIndex left = mscrutil_findleftofslur(score, page, system, slur);
  MScriptSymbolIndex right = mscrutil_findrightofslur(score, page, system, slur);
  if (left.page < 0 || right.page < 0) return false;
  // The note is left out of this comparison: two different heads of one chord are still one symbol
  // and do not make a slur.
  if (left.page == right.page && left.system == right.system && left.stave == right.stave && left.bar == right.bar &&
      left.symbol == right.symbol)
    return false;
  const MScriptStave& st = score->pages[left.page].systems[left.system].staves[left.stave];
  // The left end's stave decides whether the stem directions must agree.
  if (st.voicessplit) {
    const MScriptChord& a = mscrutil_symbolfromindex(score, left)->chord;
    const MScriptChord& b = mscrutil_symbolfromindex(score, right)->chord;
    if (a.stemup != b.stemup) return false;
  }
  return true;
}

// ---- Lyrics ----

void attach_lyricsinstave(MScriptStave* stave) {
  for (int l = 0; l < stave->noflyriclines; ++l) {
    MScriptLyricLine& line = stave->lyriclines[l];
    for (int e = 0; e < line.nofelements; ++e) {
      MScriptLyricElement& el = line.elements[e];
      el.attachbar = el.attachsymbol = -1;
      // An empty text stays unattached. For the others the search writes -1 itself when no chord
      // is close enough.
      if (el.text[0] != '\0') attach_findnearestchordtosyllable(stave, el.midc, el.text, &el.attachbar, &el.attachsymbol);
    }
    // One syllable a chord: the one whose middle is nearest the chord's column.
    for (int e = 0; e < line.nofelements; ++e) {
      MScriptLyricElement& el = line.elements[e];
      if (el.attachbar < 0) continue;
      // Each lyric line is settled by itself, so a chord can carry one syllable from every line.
      // With the chord at column 200 and middles at 190 and 204, the distances are 10 and 4 and
      // the second syllable stays.
      int column = chordcolumn(stave->bars[el.attachbar].symbols[el.attachsymbol]);
      int keep = -1;
      long long best = LLONG_MAX;
      for (int f = 0; f < line.nofelements; ++f) {
        const MScriptLyricElement& o = line.elements[f];
        if (o.attachbar != el.attachbar || o.attachsymbol != el.attachsymbol) continue;
        long long d = std::llabs(static_cast<long long>(o.midc) - column);
        if (d < best) {
          best = d;
          keep = f;
        }
      }
      // The losers become unattached and are not offered another chord; the outer loop then passes
      // over them.
      for (int f = 0; f < line.nofelements; ++f) {
        MScriptLyricElement& o = line.elements[f];
        if (f != keep && o.attachbar == el.attachbar && o.attachsymbol == el.attachsymbol) o.attachbar = o.attachsymbol = -1;
      }
    }
  }
}

template <class F>
static void forstaves(MScriptScore* score, F&& f) {
  for (int p = 0; p < score->nofpages; ++p)
    for (int y = 0; y < score->pages[p].nofsystems; ++y)
      for (int s = 0; s < score->pages[p].systems[y].nofstaves; ++s) f(score->pages[p].systems[y].staves[s]);
}

void attach_lyrics(MScriptScore* score) {
  forstaves(score, [](MScriptStave& s) { attach_lyricsinstave(&s); });
}

// ---- Dynamics ----

namespace {

// A copy of a dynamic with the index of the stave it belongs to, which changes when the mark
// moves.
struct pooled {
  MScriptDynamic dynamic;
  int stave;
};

void attachdynamicsinsystem(MScriptSystem& y) {
  std::vector<pooled> pool;
  for (int s = 0; s < y.nofstaves; ++s)
    for (int i = 0; i < y.staves[s].nofdynamics; ++i) pool.push_back({y.staves[s].dynamics[i], s});
  if (pool.empty()) return;
  for (pooled& d : pool) {
    MScriptDynamic& m = d.dynamic;
    // The row within the stave picks the only neighbour that may be tried: on stave 1, row 10
    // looks to stave 0 and row 40 to stave 2. At the system's edge there may be none.
    int other = m.r < 32 ? d.stave - 1 : d.stave + 1;
    bool hasother = other >= 0 && other < y.nofstaves;
    m.startbar = m.startsymbol = m.endbar = m.endsymbol = -1;
    if (m.type == mdyn_Hairpindim || m.type == mdyn_Hairpincres) {
      const MScriptStave* own = &y.staves[d.stave];
      bool a = attach_findnearestchordtoxposn(own, m.c0, &m.startbar, &m.startsymbol, attach_kinddynamic);
      bool b = attach_findnearestchordtoxposn(own, m.c1, &m.endbar, &m.endsymbol, attach_kinddynamic);
      // The search has no distance limit, so it fails only where the own stave has no suitable
      // chord at all. A hairpin then moves as a whole, and only if the neighbour can take both
      // ends.
      if ((!a || !b) && hasother) {
        int sb, ss, eb, es;
        const MScriptStave* o = &y.staves[other];
        if (attach_findnearestchordtoxposn(o, m.c0, &sb, &ss, attach_kinddynamic) &&
            attach_findnearestchordtoxposn(o, m.c1, &eb, &es, attach_kinddynamic)) {
          m.startbar = sb;
          m.startsymbol = ss;
          m.endbar = eb;
          m.endsymbol = es;
          // Keeps the mark at the same place on the page by measuring its row from the new stave's
          // top: row -20 under a top of 300 becomes 80 under a top of 200. This must come before
          // d.stave changes.
          m.r += y.staves[d.stave].top - y.staves[other].top;
          d.stave = other;
          a = b = true;
        }
      }
      if (!a || !b) m.startbar = m.startsymbol = m.endbar = m.endsymbol = -1;
    } else {
      if (!attach_findnearestchordtoxposn(&y.staves[d.stave], m.c, &m.startbar, &m.startsymbol, attach_kinddynamic) &&
          hasother &&
          attach_findnearestchordtoxposn(&y.staves[other], m.c, &m.startbar, &m.startsymbol, attach_kinddynamic)) {
        m.r += y.staves[d.stave].top - y.staves[other].top;
        d.stave = other;
      }
    }
  }
  // Given back to their staves in pool order, into new arrays; when they cannot be had, the
  // system's dynamics stay as they were.
  std::vector<int> counts(static_cast<std::size_t>(y.nofstaves), 0);
  // Counted after the moves, so each new array has exactly the size its stave will fill.
  for (const pooled& d : pool) ++counts[static_cast<std::size_t>(d.stave)];
  std::vector<MScriptDynamic*> arrays(static_cast<std::size_t>(y.nofstaves), nullptr);
  auto freearrays = [&] {
    for (MScriptDynamic*& a : arrays) heapmem_free(&a);
  };
  // Memory can run out in two ways, a false return or an unwind tagged Xheapmem. Either way the
  // new arrays are freed before a stave has been touched; any other unwind is passed on after the
  // same release.
  try {
    for (int s = 0; s < y.nofstaves; ++s) {
      int n = counts[static_cast<std::size_t>(s)];
      if (n > 0 && !heapmem_zalloc(&arrays[static_cast<std::size_t>(s)], sizeof(MScriptDynamic) * static_cast<std::size_t>(n))) {
        freearrays();
        return;
      }
    }
  } catch (const environ_unwind& e) {
    freearrays();
    if (std::strcmp(e.tag(), "Xheapmem") != 0) throw;
    return;
  }
  // The pool holds copies, so the old arrays can go. The staves now own the new ones, and a stave
  // without dynamics gets a null array.
  for (int s = 0; s < y.nofstaves; ++s) {
    MScriptStave& st = y.staves[s];
    heapmem_free(&st.dynamics);
    st.dynamics = arrays[static_cast<std::size_t>(s)];
    st.nofdynamics = 0;
  }
  for (const pooled& d : pool) {
    MScriptStave& st = y.staves[d.stave];
    // The count set to zero above doubles as the write position. A mark that came down from stave
    // 0 stands before stave 1's own marks, as the pool runs by original stave.
    st.dynamics[st.nofdynamics++] = d.dynamic;
  }
}

}  // namespace

void attach_dynamics(MScriptScore* score) {
  forsystems(score, [&](int p, int y) { attachdynamicsinsystem(score->pages[p].systems[y]); });
}

void attach_flowcontrols(MScriptScore* score) {
  forstaves(score, [](MScriptStave& st) {
    for (int i = 0; i < st.nofflowcontrols; ++i) {
      MScriptFlowControl& f = st.flowcontrols[i];
      f.startbar = f.startsymbol = f.endbar = f.endsymbol = -1;
      // Codas and segnos are points and take the nearest chord; other types span c0 to c1, and
      // each end takes the first chord at or right of it. With no chord right of c1 the end stays
      // -1 while the start may be set.
      if (f.type == mflow_Coda || f.type == mflow_Segno) {
        attach_findnearestchordtoxposn(&st, f.c, &f.startbar, &f.startsymbol, attach_kindflow);
      } else {
        attach_findnearestchordafterxposn(&st, f.c0, &f.startbar, &f.startsymbol, attach_kindflow);
        attach_findnearestchordafterxposn(&st, f.c1, &f.endbar, &f.endsymbol, attach_kindflow);
      }
    }
  });
}

void attach_floatingsymbols(MScriptScore* score) {
  forstaves(score, [](MScriptStave& st) {
    for (int i = 0; i < st.noffloatingsymbols; ++i) {
      MScriptFloatingSymbol& f = st.floatingsymbols[i];
      attach_findnearestchordafterxposn(&st, f.c, &f.bar, &f.symbol, attach_kindfloating);
    }
  });
}

void attach_stavetexts(MScriptScore* score) {
  forstaves(score, [](MScriptStave& st) {
    for (int i = 0; i < st.noftexts; ++i) {
      MScriptStaveText& t = st.texts[i];
      long long x = t.c0;
      // Type 1 is attached by a point further along the text: eight characters of height 20 add 8
      // * 20 / 4 = 40 columns. The sum is kept wide and clamped before it is narrowed to int.
      if (t.type == 1) x += static_cast<long long>(std::strlen(t.text)) * t.height / 4;
      if (x > INT_MAX) x = INT_MAX;
      if (x < INT_MIN) x = INT_MIN;
      attach_findnearestchordtoxposn(&st, static_cast<int>(x), &t.attachbar, &t.attachsymbol, attach_kindstavetext);
    }
  });
}

void attach_all(MScriptScore* score) {
  // No callback is passed, so slur changes made here are not reported.
  attach_slurs(score, nullptr);
  attach_lyrics(score);
  attach_dynamics(score);
  attach_flowcontrols(score);
  attach_floatingsymbols(score);
  attach_stavetexts(score);
}
