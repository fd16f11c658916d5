/*
 * Spells runs of letters and re-reads badly segmented words. segspell_probbadseg has runbeam build
 * candidate strings, picks the cheapest by letter and spelling cost, then fills in the word's
 * costs. badwords_retry builds a table of letter shapes over the word's fragments; readsegpaths
 * draws the cheapest paths from it, classifies their letters, spells each path and keeps the
 * winner of firstwordinterpbest. Between passes the shape costs are refilled from what has been
 * classified so far. Shapes, counters and best word are shared statics, so one retry must end
 * before another begins.
 */
#include "segspell.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "candlist.h"
#include "environ.h"
#include "fragments.h"
#include "heapmem.h"
#include "intmath.h"
#include "ocralloc.h"
#include "posnscal.h"
#include "spell.h"

spelledword spelledwords[segspell_maxwords];

namespace {

// The beam being read and the beam being written swap places after each letter. The extra entry
// leaves room for the end mark when the beam is full.
segspell_beamentry oddplace[segspell_maxbeam + 1];
segspell_beamentry evenplace[segspell_maxbeam + 1];
spelledword bestword{};
spelledword newword{};
bool hasbestword = false;
// Letter shapes of the word being retried: lettersg_maxspan levels of bwn items, where item 0 is
// fragment bwfirst. badwords_retry allocates and frees them.
segshape* bwshapes = nullptr;
int bwn = 0;
int bwfirst = 0;
int extrarecogs = 0;
int npathstried = 0;
bool bestwordissafelyseg = false;

constexpr int rejectcost = 60000;
constexpr int badwords_maxsteps = 31;  // letters per re-segmented word

// Appends c to a copy of text, keeping at most spelledword_maxtext characters.
void appendchar(char* to, const char* from, char c) {
  // A full text drops c and keeps its 31 characters; with the NUL they exactly fill a beam entry's
  // text.
  std::size_t n = std::strlen(from);
  if (n > static_cast<std::size_t>(spelledword_maxtext)) n = spelledword_maxtext;
  std::memmove(to, from, n);
  if (n < static_cast<std::size_t>(spelledword_maxtext)) to[n++] = c;
  to[n] = '\0';
}

void copytext(char* to, const char* from, std::size_t room) {
  std::size_t n = std::strlen(from);
  // room must be at least 1, since it is unsigned and room - 1 would wrap.
  if (n >= room) n = room - 1;
  std::memmove(to, from, n);
  to[n] = '\0';
}

// One step of the word and number machine: 0 is the start and 7 the dead end, which the default
// case never leaves. Within a case the later tests override the earlier ones, so their order
// matters. A lower-case must-be-word character leads from 0 to 3; an upper-case one that may stand
// inside a word then leads from 3 to 7.
int nextstate(int state, int c) {
  const bool mustword = spell_charmustbeword(c);
  const bool mustnumber = spell_charmustbenumber(c);
  const bool lower = spell_charislower(c);
  const bool upper = spell_charisupper(c);
  int next = state;
  switch (state) {
    case 0:
      next = 0;
      if (mustword) next = lower ? 3 : 1;
      if (mustnumber) next = 2;
      if (c == '~') next = 7;
      break;
    case 1:
      next = mustnumber ? 7 : 1;
      if (lower) next = 3;
      if (!spell_charisokwordmiddle(c)) next = 5;
      break;
    case 2:
      next = mustword ? 7 : 2;
      if (!spell_charisoknumbermiddle(c)) next = 4;
      break;
    case 3:
      next = mustnumber ? 7 : 3;
      if (upper) next = 7;
      if (!spell_charisokwordmiddle(c)) next = 6;
      break;
    case 4:
      next = mustword ? 7 : 4;
      if (!mustnumber) next = 7;
      break;
    case 5:
      next = mustword ? 7 : 5;
      if (!mustnumber) next = 7;
      if (lower) next = 6;
      break;
    case 6:
      next = mustword ? 7 : 6;
      if (!mustnumber) next = 7;
      if (upper) next = 7;
      break;
    default:
      break;
  }
  return next;
}

const candlist* letterlist(const resegpath* path, int i) { return candlist_candlist(path, i); }

int owncost(const candlist* l, int j) { return l->dist[j] + l->pdist[j]; }

// Step 3 of the spelling: the beam over the letters' candidates. Returns the current beam.
segspell_beamentry* runbeam(const resegpath* path, int first, int end, int beam) {
  segspell_beamentry* cur = oddplace;
  segspell_beamentry* nxt = evenplace;
  const candlist* l0 = letterlist(path, first);
  int made = 0;
  // The first letter's candidates seed the beam in list order, without a likelihood test.
  for (int j = 0; j < l0->ncands && made < beam; ++j) {
    cur[made].text[0] = l0->ch[j];
    cur[made].text[1] = '\0';
    cur[made].cost = owncost(l0, j);
    ++made;
  }
  cur[made].cost = segpaths_endcost;
  for (int i = first + 1; i < end; ++i) {
    const candlist* l = letterlist(path, i);
    // This is a merge: candidate j appends its character to the strings of cur in turn, and
    // entry[j] is the next string it takes. order keeps the candidates by the cost of their next
    // string, starting from the list's own order. Strings thus come out cheapest first without
    // forming every combination.
    int order[candlist_maxcands];
    int entry[candlist_maxcands];
    const int m = l->ncands;
    for (int j = 0; j < m; ++j) order[j] = j, entry[j] = 0;
    // The sum is long long because an exhausted candidate adds its own cost to the end mark.
    auto nextcost = [&](int j) { return static_cast<long long>(cur[entry[j]].cost) + owncost(l, j); };
    made = 0;
    while (m > 0 && made < beam) {
      int h = order[0];
      // The front candidate has run out of strings, and it sorts before the rest, so nothing is
      // left to extend.
      if (cur[entry[h]].cost == segpaths_endcost) break;
      appendchar(nxt[made].text, cur[entry[h]].text, l->ch[h]);
      nxt[made].cost = cur[entry[h]].cost + owncost(l, h);
      ++entry[h];
      // Move h back behind every candidate whose next string is strictly cheaper.
      long long hc = nextcost(h);
      int k = 0;
      while (k + 1 < m && nextcost(order[k + 1]) < hc) {
        order[k] = order[k + 1];
        ++k;
      }
      order[k] = h;
      // An unlikely string is not counted, so the next one overwrites it. The first string stays
      // whatever it looks like, which keeps the beam from running empty.
      if (made == 0 || wordlookslikely(nxt[made].text)) ++made;
    }
    nxt[made].cost = segpaths_endcost;
    segspell_beamentry* t = cur;
    cur = nxt;
    nxt = t;
  }
  return cur;
}

// Keeps p away from 0 and 1, so that the odds below neither divide by zero nor come out as 0.
double clampprob(double p) { return p < 0.00001 ? 0.00001 : (p > 0.99999 ? 0.99999 : p); }

// Takes one probability from the letter costs and one from the word length, and turns the
// geometric mean of their odds into a cost. Three letters with costsum 1024, not a lyric, give
// precog 0.368, pseg 0.9^5 = 0.590, odds 1.09 and a cost of about 756. text, nletters and
// spellcost must be set before the call.
void probbadseg(const resegpath* path, int first, spelledword* word, int kind) {
  long long costsum = 0;
  for (int i = 0; i < word->nletters; ++i)
    costsum += candlist_costletter(path, first + i, word->text[i] & 0xFF);
  double precog = clampprob(std::exp(-static_cast<double>(costsum) / 1024.0));
  double pseg = std::pow(0.9, word->nletters + 2);
  if (kind == spell_kindlyric) {
    // Lyrics lose confidence once spelling costs more than 3000 per letter: each further 1000
    // divides pseg by 4.
    double x = (static_cast<double>(word->spellcost / word->nletters) - 3000.0) / 1000.0;
    if (x < 0) x = 0;
    pseg *= std::pow(0.25, x);
  }
  pseg = clampprob(pseg);
  double odds = std::sqrt((1 - pseg) * (1 - precog) / (pseg * precog));
  word->badsegcost = nearestint(-1024.0 * std::log(1.0 / (odds + 1.0)));
}

int letterwidth(int firstfrag, int endfrag) {
  const fragment& a = fragments[firstfrag];
  const fragment& b = fragments[endfrag - 1];
  // Only the first and last fragments count; taking both edges of each gives the same width
  // whichever of the two lies further left.
  return imax(imax(a.right, b.right), imax(a.left, b.left)) - imin(imin(a.left, b.left), imin(a.right, b.right));
}

bool containsany(const char* text, const char* slots, int count) {
  // The strings lie in slots of 5 bytes. Empty slots are skipped because strstr finds an empty
  // string in every text.
  for (int k = 0; k < count; ++k)
    if (slots[5 * k] != '\0' && std::strstr(text, slots + 5 * k) != nullptr) return true;
  return false;
}

// Undoes the shape indexing: with bwfirst 10 and bwn 6, fragments 12 to 13 (end 14) give s = 2, k
// = 1 and index 8. Groups outside the word or wider than lettersg_maxspan give null.
segshape* shapeof(int firstfrag, int endfrag) {
  int s = firstfrag - bwfirst;
  int k = endfrag - firstfrag - 1;
  if (s < 0 || k < 0 || k >= lettersg_maxspan || s + k >= bwn) return nullptr;
  return &bwshapes[k * bwn + s];
}

void fillinwidthrecogcosts(int multiplier, segcostfunction widthcost, int scale) {
  const int enw = imax(1, posnscal_enwidth());
  for (int k = 0; k < lettersg_maxspan; ++k)
    for (int s = 0; s + k < bwn; ++s) {
      // Both costs are assigned, not added to, which also clears the penalties findunsafebits left
      // from the pass before.
      segshape& z = bwshapes[k * bwn + s];
      long long w = z.right - z.left;
      const candlist* l = candlist_fragsearch(z.first, z.end);
      if (l == nullptr) {
        z.widthcost = widthcost(static_cast<int>(w));
        // An unclassified shape pays by its width in ens: width 20, en width 10 and scale 1024
        // give 2048 * 1200 / 1024 = 2400.
        z.extracost = static_cast<int>(std::min<long long>(rejectcost, ((w * scale) / enw) * 1200 / 1024));
      } else {
        // A list without candidates has no best distance: it counts as the farthest one.
        long long rel = l->ncands > 0 ? candlist_getrel(l, 0) : 3072LL * candlist_rawtorelmul();
        // A classified shape is judged by its best candidate's distance, weighted by width,
        // instead of by its width cost.
        z.widthcost = 0;
        z.extracost =
            static_cast<int>(std::min<long long>(rejectcost, ((w * (rel * multiplier / 1024)) / enw) * 1200 / 1024));
      }
    }
}

void findunsafebits(const spelledword* w) {
  int count = 0;
  const char* slots = spell_getunsafestrings(&count);
  for (int k = 0; k < count; ++k) {
    const char* u = slots + 5 * k;
    std::size_t len = std::strlen(u);
    if (len == 0) continue;
    // The search resumes one character on, so overlapping finds count too: with "aa" as the unsafe
    // string, the middle letter of "aaa" gains 2000 and its neighbours 1000 each. The dearer
    // shapes steer the next search towards other cuts.
    for (const char* at = std::strstr(w->text, u); at != nullptr; at = std::strstr(at + 1, u)) {
      int pos = static_cast<int>(at - w->text);
      for (int i = pos; i < pos + static_cast<int>(len) && i < w->nletters; ++i) {
        segshape* z = shapeof(w->bounds[i], w->bounds[i + 1]);
        if (z != nullptr) z->extracost += 1000;
      }
    }
  }
}

// Reads up to K paths; true when the retry must stop (good enough, or the list table full).
bool readsegpaths(resegpathset* set, int K, int kind, int nletters) {
  segpaths_find(set, bwshapes, bwn, lettersg_maxspan, K, badwords_maxsteps);
  for (int p = 0; p < set->nofpaths; ++p) {
    const resegpath* path = &set->paths[p];
    bool hasreject = false;
    for (int i = 0; i < path->nsteps; ++i) {
      const candlist* l = candlist_candlist(path, i);
      // Only a list that exists and is empty counts as a reject; a letter not yet classified has
      // no list and may still turn out well.
      if (l != nullptr && l->ncands == 0) hasreject = true;
    }
    // Until there is a best word even a path with rejects is spelled, so that later paths have
    // something to beat.
    if (!hasbestword || !hasreject) {
      for (int i = 0; i < path->nsteps; ++i) {
        int r = candlist_insert(path, i);
        // -1 means that the list table is full, which ends the retry; 1 counts as a new
        // classification.
        if (r == -1) return true;
        if (r == 1) ++extrarecogs;
      }
      segspell_probbadseg(path, 0, path->nsteps, 30, &newword, kind);
      // segcost held the whole path cost. It is replaced by the join costs alone, because the
      // extra costs change between passes and words from different passes are compared with each
      // other.
      long long seg = 0;
      for (int i = 0; i < path->nsteps; ++i) {
        const segshape* z = shapeof(path->bounds[i], path->bounds[i + 1]);
        if (z != nullptr) seg += z->joincost;
      }
      newword.segcost = static_cast<int>(std::min<long long>(seg, 0x7FFFFFFF));
      if (!hasbestword || firstwordinterpbest(&newword, &bestword)) {
        bestword = newword;
        hasbestword = true;
        int count = 0;
        const char* slots = spell_getunsafeingoodword(&count);
        bestwordissafelyseg = !containsany(bestword.text, slots, count);
      }
    }
    ++npathstried;
    if (hasbestword) {
      // The more work already spent, the worse a word may be and still end the retry. Four
      // letters, 10 new lists and 10 paths give 400 / 5 = 80, then 80 * 9000 / 1024 = 703, plus
      // 300 or 400.
      int limit = ((extrarecogs * 30 + npathstried * 10) / (nletters + 1)) * 9000 / 1024 +
                  (bestwordissafelyseg ? 400 : 300);
      if (bestword.badsegcost < limit) return true;
    }
  }
  return false;
}

}  // namespace

bool wordlookslikely(const char* text) {
  int state = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    if (state == 7) return false;
    state = nextstate(state, *p & 0xFF);
  }
  return true;
}

void segspell_probbadseg(const resegpath* path, int first, int end, int beam, spelledword* word, int kind) {
  KT_INSIST(path != nullptr && word != nullptr && first >= 0 && first < end && end <= path->nsteps);
  KT_INSIST(beam >= 1 && beam <= segspell_maxbeam);
  *word = spelledword{};
  // Words longer than a spelled word holds keep their first letters (the check above makes the
  // word at least one letter long; the clamp says so to the compiler too).
  const int n = std::clamp(end - first, 1, int(spelledword_maxtext));
  end = first + n;
  for (int i = 0; i <= n; ++i) word->bounds[i] = path->bounds[first + i];
  word->segcost = path->cost;
  word->nletters = n;
  bool reject = false;
  for (int i = 0; i < n; ++i) {
    const candlist* l = letterlist(path, first + i);
    KT_INSIST(l != nullptr);
    // The best candidates stand as the text until the beam replaces them; a letter without
    // candidates shows as '~'.
    word->text[i] = l->ncands > 0 ? l->ch[0] : '~';
    reject = reject || l->ncands == 0;
  }
  // The text's end: the record was cleared above, so the byte after the last letter is 0.
  if (reject) {
    // A word with a reject skips the beam and gets fixed high costs: 14336 is 14 * 1024, a
    // probability of e^-14, and three letters cost 15360 + 61440 = 76800 to spell.
    word->badsegcost = 14336;
    word->spellcost = n * 5120 + 61440;
  } else {
    const segspell_beamentry* b = runbeam(path, first, end, beam);
    long long best = 0;
    int besti = -1;
    for (int k = 0; b[k].cost != segpaths_endcost; ++k) {
      // The letter costs are raised by candlist_rawtorelmul to weigh against the spelling cost. On
      // equal sums the earlier string of the beam wins.
      long long c = spell_cost(b[k].text, kind) + static_cast<long long>(b[k].cost) * candlist_rawtorelmul();
      if (besti < 0 || c < best) best = c, besti = k;
    }
    if (besti >= 0) {
      copytext(word->text, b[besti].text, sizeof word->text);
      // Only the spelling part is stored; the letter costs enter through recogcost below.
      word->spellcost = spell_cost(word->text, kind);
    }
    probbadseg(path, first, word, kind);
  }
  long long weighted = 0;
  long long widths = 0;
  for (int i = 0; i < n; ++i) {
    int w = letterwidth(word->bounds[i], word->bounds[i + 1]);
    weighted += static_cast<long long>(w) * candlist_relcostfromresegp(path, first + i, word->text[i] & 0xFF);
    widths += w;
  }
  // The width-weighted mean letter cost times the letter count: widths 10 and 30 with costs 100
  // and 200 give 7000 / 40 = 175, then 350. A total width of 0 gives 0.
  word->recogcost = widths > 0 ? static_cast<int>(weighted / widths * n) : 0;
}

bool firstwordinterpbest(const spelledword* a, const spelledword* b) {
  KT_INSIST(a != nullptr && b != nullptr && a->nletters > 0 && b->nletters > 0);
  const long long enw = imax(1, posnscal_enwidth());
  auto score = [&](const spelledword* w) {
    long long width = fragments[w->bounds[w->nletters] - 1].right - fragments[w->bounds[0]].left;
    // Dividing by nletters turns recogcost back into a mean per letter, which is then charged per
    // en of word width, so readings with different letter counts compare fairly. The lower score
    // wins, and a tie is not better.
    return (width * w->recogcost / (w->nletters * enw)) * 1200 / 1024 + w->segcost + w->spellcost;
  };
  return score(a) < score(b);
}

void badwords_retry(resegpathset* set, spelledword* word, segcostfunction widthcost, segcostfunction cutcost,
                    segcostfunction gapcost, int relscale, int kind) {
  KT_INSIST(set != nullptr && word != nullptr && set->npaths >= 80 && set->maxsteps >= badwords_maxsteps);
  KT_INSIST(word->nletters >= 1);
  hasbestword = false;
  extrarecogs = 0;
  npathstried = 0;
  bestwordissafelyseg = false;
  bwfirst = word->bounds[0];
  bwn = word->bounds[word->nletters] - bwfirst;
  KT_INSIST(bwn >= 1 && bwfirst + bwn <= noffragments);
  // The table is static, so a block still held from a retry that did not reach its end is released
  // first.
  heapmem_free(&bwshapes);
  ocr_zallocarray(&bwshapes, static_cast<long long>(lettersg_maxspan) * bwn);
  lettersg_setupshapes(bwshapes, bwfirst, bwn);
  lettersg_fillshapes(bwshapes, bwn, widthcost, cutcost, gapcost);
  for (int k = 0; k < lettersg_maxspan; ++k)
    for (int s = 0; s + k < bwn; ++s) {
      segshape& z = bwshapes[k * bwn + s];
      const candlist* l = candlist_fragsearch(z.first, z.end);
      // The first pass charges only for shapes already known to be rejects.
      z.extracost = l != nullptr && l->ncands == 0 ? rejectcost : 0;
    }
  const int nletters = word->nletters;
  // The first pass tries 10 paths; the later ones try 80 each with refilled costs, the third
  // weighting recognition and width about three times as heavily as the second.
  bool stopped = readsegpaths(set, 10, kind, nletters);
  if (!stopped) {
    fillinwidthrecogcosts(256, widthcost, 2 * relscale);
    findunsafebits(hasbestword ? &bestword : word);
    stopped = readsegpaths(set, 80, kind, nletters);
    // The third pass therefore starts with the wider limit of 400, until a better word sets the
    // flag afresh.
    bestwordissafelyseg = true;
  }
  if (!stopped) {
    fillinwidthrecogcosts(784, widthcost, 6 * relscale);
    findunsafebits(hasbestword ? &bestword : word);
    readsegpaths(set, 80, kind, nletters);
  }
  // Without any interpretation, as when the list table fills up on the first path, the caller's
  // word stays as it was.
  if (hasbestword) *word = bestword;
  heapmem_free(&bwshapes);
}

void badwords_tidyup() {
  heapmem_free(&bwshapes);
  bestword = spelledword{};
  newword = spelledword{};
  hasbestword = false;
  extrarecogs = 0;
  npathstried = 0;
  bestwordissafelyseg = false;
}

int badwords_pathstried() { return npathstried; }
int badwords_extrarecogs() { return extrarecogs; }
