// Placement of slurs, lyrics, stave texts, dynamics, flow controls and floating symbols on the
// staves of the manuscript model.
#include "slurtext.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "config.h"
#include "environ.h"
#include "findhead.h"
#include "findhpin.h"
#include "findskew.h"
#include "findslur.h"
#include "findstav.h"
#include "findstem.h"
#include "findtext.h"
#include "fxdszsym.h"
#include "heapmem.h"
#include "intmath.h"
#include "lnheadpt.h"
#include "mscript.h"
#include "onebpp.h"
#include "spell.h"

namespace {

// The objects of one point type inside columns left .. right and rows top .. bottom (both
// inclusive), ascending by index.
std::vector<int> pointsin(int type, int left, int top, int right, int bottom) {
  int* out = nullptr;
  // lnheadpt_search takes exclusive ends, hence the + 1 on both. It hands back an array that must
  // be freed here once copied.
  const int n = lnheadpt_search(type, left, top, right + 1, bottom + 1, &out);
  std::vector<int> v(out, out + n);
  heapmem_free(&out);
  // The fixed order makes results repeatable: where a caller keeps the first of equal scores, the
  // lowest index wins.
  std::sort(v.begin(), v.end());
  return v;
}

// The stave below a point: the one after the stave above it, the first when none lies above;
// -1 after the last stave.
int stavebelow(int row, int col) {
  const int s = findstav_staveabove(row, col) + 1;
  return s < findstav_nofstaves() ? s : -1;
}

// ---- Slurs ----

// The head nearest to one end of a slur: the heads' left points (type 4) for the left end, the
// right points (type 5) for the right end, in a box reaching 5 spacings beyond the end outwards,
// 1 inwards and 8 towards the notes. -1 when there is none.
int headatslurend(geompoint end, bool leftend, bool bowsup) {
  const int outer = findscal_percent(500), inner = findscal_percent(100), depth = findscal_percent(800);
  const int left = leftend ? end.p2 - outer : end.p2 - inner;
  const int right = leftend ? end.p2 + inner : end.p2 + outer;
  // Rows grow downwards, so a slur that bows up looks for its notes below its end and one that
  // bows down looks above.
  const int top = bowsup ? end.p1 : end.p1 - depth;
  const int bottom = bowsup ? end.p1 + depth : end.p1;
  int best = -1;
  long long bestscore = LLONG_MAX;
  for (int h : pointsin(leftend ? 4 : 5, left, top, right, bottom)) {
    const int col = (findhead_getleftposn(h) + findhead_getrightposn(h)) / 2;
    // Rows weigh four times as much as columns: a head 10 columns and 5 rows away scores 30 and
    // beats one straight in line but 8 rows away, which scores 32.
    const long long score = std::llabs(static_cast<long long>(col) - end.p2) +
                            4 * std::llabs(static_cast<long long>(findhead_getrposn(h)) - end.p1);
    if (score < bestscore) {
      bestscore = score;
      best = h;
    }
  }
  return best;
}

int staveofhead(int head) {
  int row = 0, stave = 0, posn = 0;
  findhead_getvertposn(head, &row, &stave, &posn);
  return stave;
}

// ---- Lyrics ----

// A word made only of hyphen characters (an empty word is not one).
bool ishyphenonly(const char* text) {
  if (text[0] == '\0') return false;
  for (const char* c = text; *c; ++c)
    if (!spell_charishyphenator(static_cast<unsigned char>(*c))) return false;
  return true;
}

// ---- Stave texts ----

// The vertical distance from the reference point to a candidate stave: to its nearest line,
// lowered to the distance of any of its heads near the text.
int distancetostave(int stave, bool isabove, int refrow, int midcol, int leftcol, int rightcol) {
  // A stave above the text is measured from its bottom line and one below from its top line, each
  // at the text's middle column.
  int d = std::abs(refrow - (isabove ? findstav_botlineposn(stave, midcol) : findstav_toplineposn(stave, midcol)));
  const int across = findscal_percent(500), updown = findscal_percent(1000);
  // The heads are sought within 5 spacings to the sides of the text and 10 above and below the
  // reference row.
  for (int h : pointsin(4, leftcol - across, refrow - updown, rightcol + across, refrow + updown)) {
    if (staveofhead(h) != stave) continue;
    // Zero while the head overlaps the text's columns, otherwise the gap between them. For a text
    // in columns 100 to 200, a head at 210 to 220 and 15 rows off is 10 + 15 = 25 away.
    const int outside = imax(0, imax(leftcol - findhead_getrightposn(h), findhead_getleftposn(h) - rightcol));
    d = imin(d, outside + std::abs(findhead_getrposn(h) - refrow));
  }
  return d;
}

// Whether a text from leftcol to rightcol overlaps the stave horizontally.
bool textoverlapsstave(int stave, int leftcol, int rightcol) {
  // The stave's right position is exclusive, so sr is its last column.
  const int sl = findstav_leftposn(stave), sr = findstav_rightposn(stave) - 1;
  const int reach = findscal_percent(1000);
  // Besides overlapping, the text may stick out by at most 10 spacings at either end of the stave.
  return rightcol > sl && leftcol < sr && leftcol >= sl - reach && rightcol <= sr + reach;
}

// ---- Dynamics ----

struct dynamicpair {
  int p, q, result;
};
// Two marks, left p and right q, that read as one.
constexpr dynamicpair dynamicpairs[] = {
    {mdyn_ppp, mdyn_p, mdyn_pppp}, {mdyn_pp, mdyn_p, mdyn_ppp},   {mdyn_pp, mdyn_pp, mdyn_pppp},
    {mdyn_p, mdyn_p, mdyn_pp},     {mdyn_p, mdyn_pp, mdyn_ppp},   {mdyn_p, mdyn_ppp, mdyn_pppp},
    {mdyn_f, mdyn_f, mdyn_ff},     {mdyn_f, mdyn_ff, mdyn_fff},   {mdyn_f, mdyn_fff, mdyn_ffff},
    {mdyn_f, mdyn_p, mdyn_fp},     {mdyn_ff, mdyn_f, mdyn_fff},   {mdyn_ff, mdyn_ff, mdyn_ffff},
    {mdyn_fff, mdyn_f, mdyn_ffff}, {mdyn_sf, mdyn_fz, mdyn_sffz}, {mdyn_sf, mdyn_p, mdyn_sfp},
    {mdyn_sf, mdyn_pp, mdyn_sfpp}, {mdyn_sfp, mdyn_p, mdyn_sfpp},
};

struct mark {
  int code;
  // Left, top, right, bottom, as in the other symbol boxes here.
  int box[4];
  // Cleared when a mark to the left has absorbed this one.
  bool live;
};

int centrecol(const int box[4]) { return (box[0] + box[2]) / 2; }
int centrerow(const int box[4]) { return (box[1] + box[3]) / 2; }

// The symbols a predicate picks, with their boxes and types.
struct symbolref {
  int type;
  int box[4];
};
std::vector<symbolref> listsymbols(fxdszsym_predicate predicate) {
  int* list = nullptr;
  const int n = fxdszsym_makelist(predicate, &list);
  std::vector<symbolref> out(n);
  for (int i = 0; i < n; ++i) {
    out[i].type = fxdszsym_gettypeofsymbol(list[i]);
    fxdszsym_getboxofsymbol(list[i], out[i].box);
  }
  heapmem_free(&list);
  return out;
}

// A stem spanning the ending's whole height, standing left of its box within one stave height
// of its left edge.
bool endinghasstem(const int box[4], int stave) {
  // The stave's height at the ending's left edge sets how far left the stem may stand.
  const int height = findstav_botlineposn(stave, box[0]) - findstav_toplineposn(stave, box[0]);
  // Type 6 points stand for stems. The search covers the rows above the box only, so a stem found
  // this way starts above the ending.
  for (int s : pointsin(6, box[0] - height, 0, box[0], box[1] - 1)) {
    const geompoint t = findstem_gettop(s), b = findstem_getbottom(s);
    const int col = (t.p2 + b.p2) / 2;
    // The search matched a single point, so the whole stem is checked here: top above the box,
    // bottom below it, and its middle column within reach.
    if (t.p1 < box[1] && b.p1 > box[3] && col <= box[0] && col >= box[0] - height) return true;
  }
  return false;
}

}  // namespace

// ---- Slurs ----

void slurtext_interpretslurs() {
  for (int i : pointsin(10, 0, 0, onebpp_getwidth() - 1, onebpp_getheight() - 1)) {
    const bool bowsup = findslur_getabovecentre(i);
    // The sign of the radius carries the direction: negative for a slur that bows up.
    const int radius = bowsup ? -findslur_getradius(i) : findslur_getradius(i);
    const geompoint l = findslur_getleft(i), r = findslur_getright(i);
    const int lh = headatslurend(l, true, bowsup);
    const int rh = headatslurend(r, false, bowsup);
    int stave;
    if (lh >= 0 && rh >= 0) {
      stave = staveofhead(lh);
      // A slur whose ends find heads on different staves is left out. With a head at one end only,
      // that head's stave is used, and with none the slur is dropped.
      if (staveofhead(rh) != stave) continue;
    } else if (lh >= 0) {
      stave = staveofhead(lh);
    } else if (rh >= 0) {
      stave = staveofhead(rh);
    } else {
      continue;
    }
    mscript_addslur(stave, l.p1, l.p2, r.p1, r.p2, radius);
  }
}

// ---- Lyrics ----

int lyricstave(int row, int col, int lyricsposn) {
  // Position 1 puts the lyrics above their stave, so the stave below is taken; any other value
  // takes the stave above.
  if (lyricsposn == 1) return stavebelow(row, col);
  return findstav_staveabove(row, col);
}

// Returns the number of lyric lines found, including those skipped for want of a stave or of text.
int slurtext_interplyrics() {
  const int nlines = findtext_noflyriclines();
  for (int line = 0; line < nlines; ++line) {
    const geompoint bl = findtext_lyriclinebotlft(line), br = findtext_lyriclinebotrgt(line);
    // The stave is judged from the middle of the line's baseline, so a sloping line is placed by
    // its average height.
    const geompoint mid = geometry_midpoint(bl.p1, bl.p2, br.p1, br.p2);
    const int stave = lyricstave(mid.p1, mid.p2, config_lookforlyricsposn());
    if (stave < 0) continue;
    const int nwords = findtext_lyriclinenwords(line);
    bool anytext = false;
    // Looks for text first, so that a line whose words are all empty adds no empty line to the
    // manuscript.
    for (int w = 0; w < nwords; ++w) anytext = anytext || findtext_lyricwordtext(findtext_wordindex(line, w))[0] != '\0';
    if (!anytext) continue;

    // The result less 1 is the new line's index on its stave, which the elements below need.
    const int mline = mscript_addemptylyricline(stave, bl.p1, bl.p2, br.p1, br.p2, findtext_lyriclinepointsize(line),
                                                findtext_lyriclinestyle(line)) - 1;
    for (int k = 0; k < nwords;) {
      int next = k + 1;
      bool hyphen = false;
      // Hyphen words after a word are swallowed and become its hyphen flag: "Ky", "-", "-", "rie"
      // gives "Ky" with a hyphen and then "rie" without. Only followers are tested, so a line that
      // begins with a hyphen word keeps it as text.
      while (next < nwords && ishyphenonly(findtext_lyricwordtext(findtext_wordindex(line, next)))) {
        hyphen = true;
        ++next;
      }
      const int index = findtext_wordindex(line, k);
      const char* text = findtext_lyricwordtext(index);
      if (text[0] != '\0') {
        const int centre = findtext_lyricwordcentre(index);
        const geombox box = findtext_lyricwordbbox(index);
        mscript_addlyricelement(stave, mline, false, centre, centre, text, hyphen, centre, &box);
      }
      k = next;
    }
  }
  return nlines;
}

// ---- Stave texts ----

int staveforstavetext(const int botlft[2], const int botrgt[2], int height, int type, int leftcol, int rightcol,
                      int chordsposn) {
  const geompoint mid = geometry_midpoint(botlft[0], botlft[1], botrgt[0], botrgt[1]);
  // The reference row is raised from the baseline in proportion to the text height: a height of
  // 30720 lifts it by 10 rows.
  const int refrow = mid.p1 - height / 3072, refcol = mid.p2;
  int above = findstav_staveabove(refrow, refcol);
  int below = stavebelow(refrow, refcol);
  // A stave the text misses sideways is out of the running before any distance is measured.
  if (above >= 0 && !textoverlapsstave(above, leftcol, rightcol)) above = -1;
  if (below >= 0 && !textoverlapsstave(below, leftcol, rightcol)) below = -1;
  // For type 1 a configured side is final: that stave is returned, or -1, with neither the other
  // side nor the distance limit considered.
  if (type == 1 && chordsposn == 1) return below;
  if (type == 1 && chordsposn == -1) return above;

  const int far = findscal_percent(1000);
  // A missing stave counts as infinitely far, so it fails the limit and loses to any real one.
  const int da = above >= 0 ? distancetostave(above, true, refrow, mid.p2, leftcol, rightcol) : INT_MAX;
  const int db = below >= 0 ? distancetostave(below, false, refrow, mid.p2, leftcol, rightcol) : INT_MAX;
  if (da > far && db > far) return -1;
  // The nearer stave wins and a tie goes to the stave above. The check before this ensures that
  // the winner lies within 10 spacings.
  return db < da ? below : above;
}

void slurtext_interpstavetext() {
  const int nlines = findtext_nofstavetextlines();
  for (int line = 0; line < nlines; ++line) {
    const int nwords = findtext_stavetextlinenwords(line);
    // Words that are empty (removed) or would not fit are left out; the text's ends follow the
    // words used when the line's first or last words were left out.
    std::string joined;
    int firstused = -1, lastused = -1;
    for (int w = 0; w < nwords; ++w) {
      const char* text = findtext_stavetextwordtext(findtext_wordindex(line, w));
      const std::size_t len = std::strlen(text);
      // joined already ends in a space here, so the finished text has at most 99 characters. A
      // word that is too long is passed over, but a shorter one after it may still fit.
      if (len == 0 || joined.size() + len + 1 > 100) continue;
      joined += text;
      joined += ' ';
      if (firstused < 0) firstused = w;
      lastused = w;
    }
    if (joined.empty()) continue;
    // Drops the space after the last word used.
    joined.pop_back();

    const geompoint bl = findtext_stavetextlinebotlft(line), br = findtext_stavetextlinebotrgt(line);
    // The line's own end is kept when its first word is used; otherwise the text starts at the box
    // of the first word that is. The right end works the same way.
    const int leftcol = firstused > 0 ? findtext_stavetextwordbbox(findtext_wordindex(line, firstused)).left : bl.p2;
    const int rightcol =
        lastused < nwords - 1 ? findtext_stavetextwordbbox(findtext_wordindex(line, lastused)).right : br.p2;
    const int height = findtext_stavetextlinepointsize(line);
    const int type = findtext_stavetextlinetype(line);
    // Row first, then column, as staveforstavetext reads them.
    const int botlft[2] = {bl.p1, bl.p2}, botrgt[2] = {br.p1, br.p2};
    const int stave = staveforstavetext(botlft, botrgt, height, type, leftcol, rightcol, config_lookforchordsposn());
    if (stave < 0) continue;
    // Both ends get the mean baseline row, so the text is stored level even when the line slopes.
    const int row = (bl.p1 + br.p1) / 2;
    mscript_addstavetext(stave, row, leftcol, row, rightcol, height, findtext_stavetextlinestyle(line), type,
                         joined.c_str());
  }
}

// ---- Dynamics ----

int combineddynamic(int p, int q) {
  // The order of the marks counts: f followed by p gives fp, while p followed by f is not in the
  // table and gives -1.
  for (const dynamicpair& d : dynamicpairs)
    if (d.p == p && d.q == q) return d.result;
  return -1;
}

int stavefordynamic(int row, int col) {
  int above = findstav_staveabove(row, col);
  int below = stavebelow(row, col);
  const int da = above >= 0 ? row - findstav_botlineposn(above, col) : 0;
  const int db = below >= 0 ? findstav_toplineposn(below, col) - row : 0;
  // A dynamic may hang up to 12 spacings below its stave but stand only 6 above one.
  if (above >= 0 && da > findscal_percent(1200)) above = -1;
  if (below >= 0 && db > findscal_percent(600)) below = -1;
  // With one stave left that one is returned; with neither, below is already -1.
  if (above < 0 || below < 0) return above >= 0 ? above : below;
  // The stave below starts a new system, so the two staves are unrelated and the nearer one wins.
  if (findstav_staveinsystemnum(below) == 0) return db < da ? below : above;
  // Between staves of one system the upper is preferred. The lower wins only when closer than 3
  // spacings and the upper more than three times as far: with a spacing of 10 and db = 20, da = 61
  // gives the lower and da = 60 the upper.
  return db < findscal_percent(300) && da > 3 * db ? below : above;
}

void slurtext_interpdynamics() {
  std::vector<mark> marks;
  for (const symbolref& s : listsymbols(fxdszsym_isdynamic)) {
    KT_INSIST(s.type >= 300 && s.type <= 316);
    // Symbol types 300 to 316 map one to one onto the codes from mdyn_pppp on, so both must keep
    // the same order.
    mark m{s.type - 300 + mdyn_pppp, {s.box[0], s.box[1], s.box[2], s.box[3]}, true};
    marks.push_back(m);
  }
  const int gap = findscal_percent(100);
  // Repeated because a merge widens a mark's box and can bring another within reach. If three f
  // marks are listed first, third, second, the first joins the second in pass one and reaches the
  // third only in pass two, giving fff.
  for (int pass = 0; pass < 3; ++pass)
    for (mark& p : marks) {
      if (!p.live) continue;
      for (mark& q : marks) {
        if (&q == &p || !q.live) continue;
        // p must be the left mark of the pair, as the table expects.
        if (centrecol(p.box) >= centrecol(q.box)) continue;
        // Marks that share no row are not read as one.
        if (p.box[1] >= q.box[3] || q.box[1] >= p.box[3]) continue;
        // Less than one spacing may separate the boxes; overlapping boxes give a negative gap and
        // pass.
        if (q.box[0] - p.box[2] >= gap) continue;
        const int code = combineddynamic(p.code, q.code);
        if (code < 0) continue;
        p.code = code;
        // p takes over the joint box, so the tests against the remaining marks use its new extent.
        p.box[0] = imin(p.box[0], q.box[0]);
        p.box[1] = imin(p.box[1], q.box[1]);
        p.box[2] = imax(p.box[2], q.box[2]);
        p.box[3] = imax(p.box[3], q.box[3]);
        // The absorbed mark stays in the vector, since erasing it would upset the references both
        // loops hold.
        q.live = false;
      }
    }
  for (const mark& m : marks) {
    if (!m.live) continue;
    // Staves are chosen after merging, so a combined mark is placed by the centre of its whole
    // box.
    const int stave = stavefordynamic(centrerow(m.box), centrecol(m.box));
    if (stave >= 0) mscript_adddynamic(stave, m.code, m.box[0], m.box[1], m.box[2], m.box[3]);
  }
  const int nhairpins = findhpin_nofhpins();
  for (int i = 0; i < nhairpins; ++i) {
    const int left = findhpin_getleft(i), top = findhpin_gettop(i);
    const int right = findhpin_getright(i), bottom = findhpin_getbottom(i);
    // Hairpins take no part in the merging but follow the same stave rule.
    const int stave = stavefordynamic((top + bottom) / 2, (left + right) / 2);
    if (stave >= 0) mscript_adddynamic(stave, findhpin_getiscres(i) ? mdyn_Hairpincres : mdyn_Hairpindim, left, top, right, bottom);
  }
}

// ---- Flow controls ----

void slurtext_interpflowcontrol() {
  for (const symbolref& s : listsymbols(fxdszsym_isflowcontrol)) {
    KT_INSIST(s.type >= 130 && s.type <= 135);
    // Types 130 to 135 follow the order of the codes from mflow_Coda on; those from mflow_Ending1
    // upwards are endings and face stricter tests.
    const int code = s.type - 130 + mflow_Coda;
    const bool ending = code >= mflow_Ending1;
    const int row = centrerow(s.box), col = centrecol(s.box);
    const int stave = stavebelow(row, col);
    if (stave < 0) continue;
    // Measured from the symbol's centre to the top line of the stave under it; beyond 12 spacings
    // the symbol is ignored.
    const int fromtop = findstav_toplineposn(stave, col) - row;
    if (fromtop > findscal_percent(1200)) continue;
    if (ending) {
      // An ending must be within 4 spacings of the stave and its centre at least 4 from the
      // stave's left end.
      if (fromtop > findscal_percent(400) || col - findstav_leftposn(stave) < findscal_percent(400)) continue;
      if (!endinghasstem(s.box, stave)) continue;
    }
    mscript_addflowcontrol(stave, code, s.box[0], s.box[1], s.box[2], s.box[3]);
  }
}

// ---- Floating symbols ----

void slurtext_interpfloatingsymbols() {
  for (const symbolref& s : listsymbols(fxdszsym_isfloatingsymbol)) {
    int code;
    if (s.type >= 160 && s.type <= 162)
      code = s.type - 160 + mfloat_PedalEngage;
    else if (s.type >= 170 && s.type <= 174)
      code = s.type - 170 + mfloat_OrnamentTrill;
    else
      environ_kt_insist(__FILE__, __LINE__);
    const int row = centrerow(s.box), col = centrecol(s.box);
    int stave;
    // Pedal marks stand under their stave and the other symbols over theirs, each at most 12
    // spacings away. The comparison needs the pedal codes to come before the ornament codes.
    if (code <= mfloat_PedalVariable) {
      stave = findstav_staveabove(row, col);
      if (stave >= 0 && row - findstav_botlineposn(stave, col) > findscal_percent(1200)) stave = -1;
    } else {
      stave = stavebelow(row, col);
      if (stave >= 0 && findstav_toplineposn(stave, col) - row > findscal_percent(1200)) stave = -1;
    }
    if (stave >= 0) mscript_addfloatingsymbol(stave, code, s.box[0], s.box[1], s.box[2], s.box[3]);
  }
}

// Nothing to release: no state is kept here between calls, and the lists fetched are freed where
// they are copied.
void slurtext_tidyup() {}
