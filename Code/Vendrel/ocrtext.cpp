/*
 * Reads one line of text from a one-bit image into words with boxes, baselines, costs and style
 * costs. ocrtext_readimage turns the image into vertical runs, then readline_readline cuts these
 * into fragments, finds the best letter path, groups the letters into words and tries badly
 * scoring words again. The stages share module state: the run array behind lineim, the path sets,
 * and cost multipliers that are tuned to the line being read. ocrtext_init must have succeeded
 * before a line can be read, and ocrtext_tidyup releases everything and requires a new init.
 */
#include "ocrtext.h"

#include <bit>
#include <algorithm>
#include <cstring>
#include <vector>

#include "candlist.h"
#include "environ.h"
#include "findcuts.h"
#include "fragments.h"
#include "heapmem.h"
#include "intmath.h"
#include "lettersg.h"
#include "ocralloc.h"
#include "posnscal.h"
#include "readline.h"
#include "segspell.h"
#include "sort.h"
#include "spell.h"
#include "tclassif.h"
#include "textlref.h"
#include "wordseg.h"

namespace {

readline thereadline{};
bool ready = false;

resegpathset* lettersegs = nullptr;
resegpathset* experimentsegs = nullptr;
resegpathset* wordsegs = nullptr;
resegpathset* badwordsegs = nullptr;

// Multipliers for gap and cut costs, the bw pair being used when bad words are retried. 2560 and
// 1024 are the starting values that each line is reset to before tuning.
int lettergapcostmul = 2560;
int lettercutcostmul = 1024;
int bwlettergapcostmul = 2560;
int bwlettercutcostmul = 1024;
int bwwids[7] = {};
int bwenw = 1;
int averawdistforline = 0;
fraglineinfo lineinfo{};

// Owns the runs that lineim points to; freeruns therefore resets both together.
vseg* linevsegs = nullptr;

// Knots for letterwidthcost, with widths in 1/1024 of the text scale; 600 is the width that costs
// nothing. The slight costs are a tenth of the normal ones.
constexpr int letterwids[6] = {0, 100, 600, 960, 1200, 3000};
constexpr int letterwidcosts[6] = {4000, 500, 0, 500, 4000, 40000};
constexpr int slightletterwidcosts[6] = {400, 50, 0, 50, 400, 4000};
constexpr int gaplwids[4] = {0, 512, 896, 1024};
constexpr int gapmuls[4] = {100, 100, 900, 1024};
constexpr int cutlwids[4] = {1024, 1280, 1536, 1792};
constexpr int cutmuls[4] = {1024, 800, 200, 100};
// Knots in 1/1024 of the en width; setwidthgapcutcosts multiplies them by the line's en width to
// fill bwwids.
constexpr int bwwidfactors[7] = {60, 160, 400, 800, 1350, 1950, 2250};
constexpr int bwwidcosts[7] = {3000, 500, 0, 0, 0, 200, 5000};

// At least 1, as the cost functions divide by it.
int textscale() { return imax(1, lineinfo.textscale); }

void freewords() {
  heapmem_free(&thereadline.words);
  thereadline = readline{};
}

void freeruns() {
  heapmem_free(&linevsegs);
  lineim = lineimage{0, 0, 0, nullptr};
}

void freesets() {
  segpaths_freeset(&lettersegs);
  segpaths_freeset(&experimentsegs);
  segpaths_freeset(&wordsegs);
  segpaths_freeset(&badwordsegs);
}

// The widths and count of the letters of set's path taller than minheight.
bool tallletterwidths(const resegpathset* set, int minheight, long long* sum, long long* count) {
  *sum = 0;
  *count = 0;
  // Works on the first path alone. A true result guarantees a count above zero, which callers rely
  // on when they divide by it.
  if (set == nullptr || set->nofpaths < 1) return false;
  const resegpath& p = set->paths[0];
  for (int i = 0; i < p.nsteps; ++i) {
    geombox b = readline_findbox(p.bounds[i], p.bounds[i + 1]);
    if (b.bottom - b.top > minheight) {
      *sum += b.right - b.left;
      ++*count;
    }
  }
  return *count > 0;
}

// Walks letters and words together, as both paths have their bounds in fragments. With letter
// bounds 0, 2, 3, 5, 7 and word bounds 0, 3, 7 the first word takes letters 0 and 1, the second
// letters 2 and 3. Words whose cost exceeds 300 get a second attempt with the bw cost functions.
void retrybadwords(int kind) {
  thereadline.aBht = posnscal_getaBht();
  const resegpath& letters = lettersegs->paths[0];
  const resegpath& words = wordsegs->paths[0];
  int l = 0;
  const int nwords = imin(words.nsteps, segspell_maxwords);
  for (int i = 0; i < nwords; ++i) {
    int first = l;
    while (l < letters.nsteps && letters.bounds[l] < words.bounds[i + 1]) ++l;
    KT_INSIST(first < l);
    segspell_probbadseg(&letters, first, l, 100, &spelledwords[i], kind);
    if (spelledwords[i].badsegcost > 300)
      badwords_retry(badwordsegs, &spelledwords[i], bwwidthcost, bwcutcost, bwgapcost,
                     averawdistforline * candlist_rawtorelmul(), kind);
  }
}

// Uses the same limit on words as retrybadwords, which is what filled spelledwords, so no stale
// entry is copied.
void storewordsinline() {
  const resegpath& words = wordsegs->paths[0];
  const int n = imin(words.nsteps, segspell_maxwords);
  thereadline.nofwords = n;
  ocr_zallocarray(&thereadline.words, n);
  for (int i = 0; i < n; ++i) {
    const spelledword& s = spelledwords[i];
    readword& w = thereadline.words[i];
    int firstfrag = s.bounds[0];
    // One past the word's last fragment, hence the - 1 where the baseline is taken at the word's
    // middle column.
    int endfrag = s.bounds[s.nletters];
    geombox b = readline_findbox(firstfrag, endfrag);
    w.left = static_cast<std::int16_t>(b.left);
    w.top = static_cast<std::int16_t>(b.top);
    w.right = static_cast<std::int16_t>(b.right);
    w.bottom = static_cast<std::int16_t>(b.bottom);
    w.baseline = posnscal_getabot((fragments[firstfrag].left + fragments[endfrag - 1].right) / 2);
    // Makes the cost independent of length: 900 + 100 over 5 letters gives 1000 / 50 = 20.
    w.cost = (s.recogcost + s.spellcost) / imax(1, s.nletters * 10);
    // The text may fill its buffer without a terminator, so the length is bounded; w.text needs
    // room for one character more than spelledword_maxtext.
    std::size_t len = strnlen(s.text, spelledword_maxtext);
    std::memcpy(w.text, s.text, len);
    w.text[len] = '\0';
    tclassif_wordstylecosts(&s, w.stylecosts);
  }
}

}  // namespace

// Stops at the first tag. Old path sets are freed before new ones are made, so init can be called
// again, and ready is set last.
errortag ocrtext_init(const char* language) {
  ocrmisc_init();
  if (errortag t = textlref_init()) return t;
  if (errortag t = spell_init(language)) return t;
  if (errortag t = textlref_setup()) return t;
  freesets();
  lettersegs = segpaths_makeset(300, 1);
  experimentsegs = segpaths_makeset(300, 1);
  wordsegs = segpaths_makeset(100, 1);
  badwordsegs = segpaths_makeset(32, 400);
  ready = true;
  return nullptr;
}

bool ocrtext_ready() { return ready; }

// Turns the image into vertical runs of black pixels. The first pass counts pixels with no black
// pixel above, which is the number of runs, so the array is allocated once at its exact size.
void onebpptolineim(const onebppimage* image) {
  KT_INSIST(image != nullptr);
  freeruns();
  const int h = onebpp_gen_getheight(image);
  const int words = onebpp_gen_getnofwordsinrow(image);
  const int w = onebpp_gen_getwidth(image);
  long long count = 0;
  for (int c = 0; c < words; ++c)
    for (int r = 0; r < h; ++r) {
      std::uint32_t cur = onebpp_gen_getrowptr(image, r)[c];
      std::uint32_t above = r > 0 ? onebpp_gen_getrowptr(image, r - 1)[c] : 0;
      count += std::popcount(cur & ~above);
    }
  ocr_zallocarray(&linevsegs, count);
  int n = 0;
  for (int c = 0; c < words; ++c) {
    // Start rows of the runs open in these 32 columns, carried from row to row.
    int start[32] = {};
    for (int r = 0; r < h; ++r) {
      std::uint32_t cur = onebpp_gen_getrowptr(image, r)[c];
      std::uint32_t above = r > 0 ? onebpp_gen_getrowptr(image, r - 1)[c] : 0;
      std::uint32_t below = r + 1 < h ? onebpp_gen_getrowptr(image, r + 1)[c] : 0;
      for (int bit = 0; bit < 32; ++bit) {
        std::uint32_t m = 1u << bit;
        if ((cur & m) && !(above & m)) start[bit] = r;
        // A run is stored when its last pixel is met, with the end exclusive: black in rows 3 to 5
        // gives 3 and 6. The lowest bit is the leftmost column.
        if ((cur & m) && !(below & m) && n < count) linevsegs[n++] = vseg{c * 32 + bit, start[bit], r + 1, 0, 0};
      }
    }
  }
  // Within a word of 32 columns the runs come out by their end row, not column by column, so they
  // still need sorting.
  insertionsortforvsegs(linevsegs, n);
  lineim = lineimage{w, h, n, linevsegs};
}

int letterwidthcost(int w) { return piecewiselinear(letterwids, letterwidcosts, 6, w * 1024 / textscale()); }
int slightwidthcost(int w) { return piecewiselinear(letterwids, slightletterwidcosts, 6, w * 1024 / textscale()); }
// A real gap costs a fixed tenth of the multiplier plus a share by width: with 2560, scale 40 and
// gap 5 that is 320 + 256 = 576.
int lettergapcost(int g) { return g <= 0 ? 0 : g * lettergapcostmul / textscale() + lettergapcostmul / 10; }
int lettercutcost(int v) { return imax(0, v) * lettercutcostmul / 1024; }
// Beyond the outer knots the cost jumps to ten times the end value, 30000 or 50000. Testing in 64
// bits first means that the value narrowed to int lies within the knots.
int bwwidthcost(int w) {
  long long x = static_cast<long long>(w) * 1024;
  if (x < bwwids[0]) return 10 * bwwidcosts[0];
  if (x > bwwids[6]) return 10 * bwwidcosts[6];
  return piecewiselinear(bwwids, bwwidcosts, 7, static_cast<int>(x));
}
int bwcutcost(int v) { return imax(0, v) * bwlettercutcostmul / 1024; }
int bwgapcost(int g) { return g * bwlettergapcostmul / bwenw + (g > 0 ? bwlettergapcostmul / 10 : 0); }
void ocrtext_settextscale(int scale) { lineinfo.textscale = scale; }
int ocrtext_lettergapcostmul() { return lettergapcostmul; }
int ocrtext_lettercutcostmul() { return lettercutcostmul; }
int ocrtext_bwlettergapcostmul() { return bwlettergapcostmul; }
int ocrtext_bwlettercutcostmul() { return bwlettercutcostmul; }
int ocrtext_averawdistforline() { return averawdistforline; }
resegpathset* ocrtext_lettersegs() { return lettersegs; }
resegpathset* ocrtext_experimentsegs() { return experimentsegs; }

// Runs a trial segmentation with mild width costs and tunes the multipliers by the mean width c of
// its tall letters, in 1/1024 of the text scale. At c = 360 the gap multiplier drops to 2048; at c
// = 600 the cut multiplier drops to 682, with 256 as its floor. The trial path stays in
// experimentsegs, where setwidthgapcutcosts measures it again.
void findinitialgapcutcosts() {
  lettergapcostmul = 2560;
  lettercutcostmul = 1024;
  lettersg_fillshapesarray(slightwidthcost, lettercutcost, lettergapcost);
  lettersg_findseg(experimentsegs);
  long long sum = 0, count = 0;
  if (!tallletterwidths(experimentsegs, textscale() / 4, &sum, &count)) return;
  long long c = sum * 1024 / (count * textscale());
  if (c < 450) lettergapcostmul = static_cast<int>(c * 2560 / 450);
  if (c > 450) lettercutcostmul = static_cast<int>(std::max<long long>(256, (900 - c) * 1024 / 450));
}

// Does the same tuning for word retries, now against the en width. A mean width of 800/1024 en
// gives g = 1024 and changes nothing; 700/1024 gives g = 896 and a gap multiplier of 2250.
void setwidthgapcutcosts() {
  const int enw = imax(1, posnscal_enwidth());
  const int aBht = posnscal_getaBht();
  bwenw = enw;
  bwlettergapcostmul = 2560;
  bwlettercutcostmul = 1024;
  for (int k = 0; k < 7; ++k) bwwids[k] = enw * bwwidfactors[k];
  long long sum = 0, count = 0;
  if (!tallletterwidths(experimentsegs, aBht / 2, &sum, &count)) return;
  long long g = (sum * 1024 / (enw * count)) * 1024 / 800;
  if (g < 1024) bwlettergapcostmul = piecewiselinear(gaplwids, gapmuls, 4, static_cast<int>(g)) * 2560 / 1024;
  if (g > 1024)
    bwlettercutcostmul = piecewiselinear(cutlwids, cutmuls, 4, static_cast<int>(std::min<long long>(g, 1 << 30)));
}

// A harmonic kind of mean, so small distances dominate. The 333 acts as one extra sample of about
// 300, which is also the result for an empty list. Distances 100 and 50 give (333 + 1000 + 2000) /
// 3 = 1111, hence 90.
int ocrtext_averawdist(const int* reldists, int n) {
  long long sum = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    // A best candidate at (or under) its reference's minimum distance is an exact match: it
    // counts at the least distance, 1, rather than dividing by zero.
    sum += 100000 / imax(1, reldists[i]);
    ++count;
  }
  return static_cast<int>(100000 / imax(1LL, (333 + sum) / (1 + count)));
}

// Expects lineim to be filled already. Costs are tuned before the real shapes array is filled,
// since filling it uses them.
void readline_readline(int kind) {
  candlist_init();
  candlist_setrawtorelmap(9);
  ocr_zallocarray(&lineimhproj, lineim.width);
  findcuts_findfrags(&lineinfo, maxnfragments);
  environ_mtask();
  lettersg_setupshapesarray();
  findinitialgapcutcosts();
  lettersg_fillshapesarray(letterwidthcost, lettercutcost, lettergapcost);
  lettersg_findseg(lettersegs);
  // Clears the previous line's result, so that the test further down fails when no letters are
  // found here.
  wordsegs->nofpaths = 0;
  if (lettersegs->nofpaths >= 1 && lettersegs->paths[0].nsteps >= 1) {
    const resegpath* letters = &lettersegs->paths[0];
    std::vector<int> rel;
    for (int i = 0; i < letters->nsteps; ++i) {
      int r = candlist_insert(letters, i);
      const candlist* l = candlist_candlist(letters, i);
      if (r == -1 || l == nullptr || l->ncands == 0) continue;
      // How far the best candidate lies above its reference's minimum distance; letters without
      // candidates are left out of the average.
      rel.push_back(l->dist[0] - l->mindist[0]);
    }
    averawdistforline = ocrtext_averawdist(rel.data(), static_cast<int>(rel.size()));
    environ_mtask();
    posnscal_weedout(letters, textscale());
    wordseg_findbest(wordsegs, letters, 1);
  }
  // Released here so that both the empty and the normal way out are covered.
  heapmem_free(&lineimhproj);
  if (wordsegs->nofpaths < 1) {
    thereadline.nofwords = 0;
    lettersg_linedone();
    posnscal_linedone();
    candlist_tidyup();
    return;
  }
  // Has to come before retrybadwords, which uses these costs, and before posnscal_linedone, as it
  // reads the line's measurements.
  setwidthgapcutcosts();
  lettersg_linedone();
  retrybadwords(kind);
  storewordsinline();
  posnscal_linedone();
  candlist_tidyup();
}

// The previous result's words are freed first, so a caller must finish with them before reading
// another line. The runs are needed only during the reading and go straight afterwards.
readline ocrtext_readimage(const onebppimage* image, int kind) {
  KT_INSIST(ready);
  freewords();
  onebpptolineim(image);
  readline_readline(kind);
  freeruns();
  return thereadline;
}

void ocrtext_tidyup() {
  badwords_tidyup();
  candlist_tidyup();
  findcuts_tidyup();
  fragments_tidyup();
  lettersg_tidyup();
  posnscal_tidyup();
  textlref_tidyup();
  freesets();
  wordseg_tidyup();
  heapmem_free(&lineimhproj);
  freeruns();
  freewords();
  // The cost multipliers and the line's scale belong to the last line read: put them back to
  // their starting values so that nothing of that line outlives the tidy-up.
  lettergapcostmul = 2560;
  lettercutcostmul = 1024;
  bwlettergapcostmul = 2560;
  bwlettercutcostmul = 1024;
  std::fill(std::begin(bwwids), std::end(bwwids), 0);
  bwenw = 1;
  averawdistforline = 0;
  lineinfo = fraglineinfo{};
  ready = false;
}
